cmake_minimum_required(VERSION 3.20)
# Generates the library's reference with Doxygen; any warning fails the run (the Doxyfile says so).
#   cmake -DDOXYGEN=<doxygen> -DDOXYFILE=<configured Doxyfile> -DOUTPUT=<folder> -P Reference.cmake
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT})
execute_process(COMMAND ${DOXYGEN} ${DOXYFILE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "doxygen failed (${status}):\n${out}${err}")
endif()
foreach(page index.html zgif_8h.html ComposedFrames_8h.html)
  if(NOT EXISTS ${OUTPUT}/html/${page})
    message(FATAL_ERROR "the reference has no ${page}")
  endif()
endforeach()
