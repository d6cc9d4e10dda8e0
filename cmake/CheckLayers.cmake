# Fails when a source file includes a header of a folder its own folder may not use. The folders are
# layers; each line below is one folder and the folders its files may include (besides its own).
# It also fails on per-thread storage (thread_local) anywhere in our code: the MinGW runtime frees a
# thread's storage before it destroys that thread's objects, so state kept per thread is freed twice
# or through a dangling pointer when a worker ends; what must outlive a frame goes in a shared pool.
#   cmake -DROOT=<source tree> -P cmake/CheckLayers.cmake
# Folders not listed (tests, bench, fuzz) may include anything.
set(layers
  "platform:platform"
  "gif:platform"
  "colour:gif platform"
  "frames:colour gif platform"
  "zandrel:frames colour gif platform"
  "converter:frames colour gif platform"
  "tools:converter frames colour gif platform"
  "plugins/shared:platform"
  "plugins:plugins/shared platform"
  "launcher:plugins/shared platform")
# The GIF library is portable: it uses neither platform/win32 nor platform/headless, and it has no
# compiler switch on the system.
set(portable gif colour frames)

if(NOT ROOT)
  set(ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# The folder of the first layer whose name starts the path; empty when none does.
function(layer_of path out)
  set(${out} "" PARENT_SCOPE)
  foreach(entry IN LISTS layers)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 folder)
    string(LENGTH "${folder}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${folder}/")
      set(${out} "${folder}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

function(allowed_for folder out)
  foreach(entry IN LISTS layers)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 name)
    if(name STREQUAL folder)
      list(GET parts 1 uses)
      string(REPLACE " " ";" uses "${uses}")
      set(${out} ${folder} ${uses} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

set(faults)
set(sources)
foreach(top platform gif colour frames zandrel converter tools plugins launcher)
  file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${top}/*.h ${ROOT}/${top}/*.cpp)
  list(APPEND sources ${found})
endforeach()
foreach(source IN LISTS sources)
  layer_of("${source}" folder)
  if(NOT folder)
    continue()
  endif()
  allowed_for(${folder} allowed)
  # Code, not a comment, that names it.
  file(STRINGS ${ROOT}/${source} perthread REGEX "^[^/]*(^|[^A-Za-z0-9_])thread_local([^A-Za-z0-9_]|$)")
  if(perthread)
    list(APPEND faults "${source}: keeps per-thread state (thread_local), which a MinGW thread frees before it ends")
  endif()
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*(include|if|ifdef|ifndef|elif)")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(target "${CMAKE_MATCH_1}")
      if(NOT target MATCHES "/")
        list(APPEND faults "${source}: \"${target}\" names no folder")
        continue()
      endif()
      if(target MATCHES "^\\.\\.?/")
        list(APPEND faults "${source}: \"${target}\" is relative")
        continue()
      endif()
      layer_of("${target}" used)
      if(NOT used)
        continue()  # a header of a folder outside the layers, such as tests/ fixtures
      endif()
      set(ok FALSE)
      foreach(a IN LISTS allowed)
        if(used STREQUAL a)
          set(ok TRUE)
        endif()
      endforeach()
      list(FIND portable ${folder} p)
      if(p GREATER -1 AND target MATCHES "^platform/(win32|headless)/")
        set(ok FALSE)
      endif()
      if(NOT ok)
        list(JOIN allowed " " names)
        list(APPEND faults "${source}: includes \"${target}\", but ${folder}/ may use only ${names}")
      endif()
    elseif(line MATCHES "_WIN32")
      list(FIND portable ${folder} p)
      if(p GREATER -1)
        list(APPEND faults "${source}: the GIF library tests for _WIN32")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Sources against the layering:\n  ${text}")
endif()
