# Fails when code reads a process-wide setting where another thread may be changing it, or changes one
# after the program has started. The settings are the variables gif/GIFDefaults.h declares: each is a
# starting value that documents and options copy when they are made (in the files listed below); the
# library's calls go by those copies, and only a program's start-up (or a test) may set a default.
#   cmake -DROOT=<source tree> -P cmake/CheckSettings.cmake
if(NOT ROOT)
  set(ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# Where the library copies the defaults: the options' Defaults() and the document's constructor.
set(copiers gif/GIFDefaults.h gif/GIFDefaults.cpp gif/GIFReadOptions.cpp gif/GIFWriteOptions.cpp
    colour/ReductionOptions.cpp gif/GIFImage.cpp)

file(STRINGS ${ROOT}/gif/GIFDefaults.h declared REGEX "^extern ")
set(names)
foreach(line IN LISTS declared)
  if(line MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t]*;")
    list(APPEND names ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT names)
  message(FATAL_ERROR "gif/GIFDefaults.h declares no settings")
endif()
list(JOIN names "|" alternatives)
set(named "(^|[^A-Za-z0-9_])(${alternatives})([^A-Za-z0-9_]|$)")
set(assigned "(^|[^A-Za-z0-9_])(${alternatives})[ \t]*([-+*/|&^]?=[^=]|=$)")

set(faults)
foreach(top gif colour frames zandrel converter tools plugins launcher platform)
  file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${top}/*.h ${ROOT}/${top}/*.cpp)
  foreach(source IN LISTS found)
    # Code, not a comment, that names a setting.
    file(STRINGS ${ROOT}/${source} lines REGEX "^[^/]*${named}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" code)
      list(FIND copiers ${source} copier)
      if(code MATCHES "${assigned}" AND NOT source STREQUAL "gif/GIFDefaults.cpp")
        list(APPEND faults "${source}: changes a process-wide setting: ${code}")
      elseif(top MATCHES "^(gif|colour|frames)$" AND copier EQUAL -1)
        list(APPEND faults "${source}: reads a process-wide setting instead of its options: ${code}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Sources against the per-call settings:\n  ${text}")
endif()
