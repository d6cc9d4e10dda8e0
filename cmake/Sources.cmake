# Each folder's sources are picked up by pattern, so that adding a file never needs a build edit.
function(zandrel_glob out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The path the tests use for ../shared/testdata; under Wine, Unix paths are reached through drive Z:.
function(zandrel_testdata_define target)
  if(WIN32)
    target_compile_definitions(${target} PRIVATE ZANDREL_TESTDATA="Z:${ZANDREL_TESTDATA}")
  else()
    target_compile_definitions(${target} PRIVATE ZANDREL_TESTDATA="${ZANDREL_TESTDATA}")
  endif()
endfunction()

# A Windows test program that faults ends at once, with the fault on standard error, instead of
# waiting for a debugger until its time limit.
function(zandrel_crash_exit target)
  if(WIN32)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/CrashExit_win32.cpp)
  endif()
endfunction()
