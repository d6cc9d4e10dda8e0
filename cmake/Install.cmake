# `cmake --install` puts the GIF library, its headers and the two programs under a prefix, with a CMake
# package (find_package(Zandrel) gives Zandrel::gif) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZANDREL_INCLUDE_SUBDIR zandrel)

# The public headers: those of the GIF library's folders, and every header of ours they include, found
# by following their includes, so that a header moving into or out of that set needs no edit here. The
# folder prefixes stay, so programs include "gif/GIFImage.h" against the installed tree as in this one.
function(zandrel_public_headers out)
  set(pending)
  foreach(folder gif colour frames)
    file(GLOB found RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    list(APPEND pending ${found})
  endforeach()
  set(seen ${pending})
  while(pending)
    list(POP_FRONT pending header)
    file(STRINGS ${CMAKE_SOURCE_DIR}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      if(EXISTS ${CMAKE_SOURCE_DIR}/${included} AND NOT included IN_LIST seen)
        list(APPEND seen ${included})
        list(APPEND pending ${included})
      endif()
    endforeach()
  endwhile()
  list(SORT seen)
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

zandrel_public_headers(zandrel_headers)
foreach(header IN LISTS zandrel_headers)
  if(header MATCHES "^platform/(win32|headless)/")
    message(FATAL_ERROR "${header} is a backend header and must not be reached from the GIF library")
  endif()
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${ZANDREL_INCLUDE_SUBDIR}/${folder}
          COMPONENT Development)
endforeach()

set_target_properties(zgiflib PROPERTIES EXPORT_NAME gif)
set_target_properties(zplatform PROPERTIES EXPORT_NAME platform)
install(TARGETS zgiflib zplatform EXPORT ZandrelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${ZANDREL_INCLUDE_SUBDIR} ${CMAKE_INSTALL_INCLUDEDIR})
# The C interface: zandrel/zgif.h and zandrel/version.h straight under the include folder, as C programs
# name them, and the shared library (on Windows a DLL with its import library).
install(FILES ${CMAKE_SOURCE_DIR}/zandrel/zgif.h ${CMAKE_SOURCE_DIR}/zandrel/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zandrel COMPONENT Development)
install(TARGETS zandrel_shared EXPORT ZandrelTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
foreach(program zandrel Zandrel zgif)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

set(ZANDREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zandrel)
install(EXPORT ZandrelTargets NAMESPACE Zandrel:: DESTINATION ${ZANDREL_CMAKE_DIR} COMPONENT Development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/ZandrelConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/ZandrelConfig.cmake INSTALL_DESTINATION ${ZANDREL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZandrelConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZandrelConfig.cmake ${CMAKE_BINARY_DIR}/ZandrelConfigVersion.cmake
        DESTINATION ${ZANDREL_CMAKE_DIR} COMPONENT Development)

# pkg-config gets the same libraries, in link order, with what they need of the system.
set(ZANDREL_PC_SYSTEM_LIBS "-pthread")
if(WIN32)
  string(APPEND ZANDREL_PC_SYSTEM_LIBS " -ladvapi32 -luser32 -lgdi32 -lcomdlg32 -lshell32")
endif()
# The file finds the prefix from its own place, so a tree installed with --prefix works as well.
file(RELATIVE_PATH ZANDREL_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" ZANDREL_PC_TO_PREFIX "${ZANDREL_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/zandrel.pc.in ${CMAKE_BINARY_DIR}/zandrel.pc @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/zgif.pc.in ${CMAKE_BINARY_DIR}/zgif.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zandrel.pc ${CMAKE_BINARY_DIR}/zgif.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT Development)
