# The warnings our own code must be free of, and, with ZANDREL_WERROR, the switch that makes them
# errors. The project applies these to every folder of ours; tests/werror builds a small project with
# this same file to show that a warning really stops the build.
set(ZANDREL_WARNING_FLAGS)
if(MSVC)
  list(APPEND ZANDREL_WARNING_FLAGS /W4)
  if(ZANDREL_WERROR)
    list(APPEND ZANDREL_WARNING_FLAGS /WX)
  endif()
else()
  list(APPEND ZANDREL_WARNING_FLAGS -Wall -Wextra -Wno-unused-parameter)
  if(ZANDREL_WERROR)
    list(APPEND ZANDREL_WARNING_FLAGS -Werror)
  endif()
endif()
# g++ 12 at -O3 reports overlaps, over-reads, overflows and uninitialised members inside its own std::string,
# std::vector and std::copy code once tables of test cases are inlined into a test body: false
# alarms of that release (fixed in 13). They stay warnings there; every other warning stops the build.
if(ZANDREL_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND ZANDREL_WARNING_FLAGS -Wno-error=restrict -Wno-error=maybe-uninitialized
       -Wno-error=stringop-overread -Wno-error=stringop-overflow)
endif()
