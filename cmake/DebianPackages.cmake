# Debian packages as Debian splits a library: the runtime named after its
# SONAME, the -dev package to build against it, and the programs with the udev
# rule; camtrack in a package of its own, so that OpenCV comes only with it.
# Each carries the copyright and changelog Debian asks of every package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "ZAVcore developers <zavcore@example.org>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without it CPack would quietly leave the dependencies on libc and libstdc++ out.
find_program(ZAV_DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)
# The programs' libZAVcore is this build's, not an installed package's:
# dpkg-shlibdeps finds it here, and the programs depend on the runtime package.
get_target_property(ZAV_LIBRARY_DIR ZAVcore BINARY_DIR)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${ZAV_LIBRARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzavcore${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The loader's cache learns of the library through dpkg's trigger, not
# through the ldconfig scripts CPack would add.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/drop-ldconfig-scripts.cmake)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "drives a USB controller adapter for an Xbox 360 console
ZAVcore finds the adapter (HID device 10C4:8253), runs its handshake and
set-up, sends controller states and checks the adapter's echo, and turns
mouse-style movement into stick values.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libzavcore-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "drives a USB controller adapter for an Xbox 360 console - development files
The C header zavcore.h, the pkg-config file and the CMake package
(find_package(ZAVcore)) to build programs against ZAVcore.")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME zavcore-tools)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_PROGRAMS_DEPENDS runtime)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/cmake/debian/postinst ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION
  "padbridge and the tools for a USB controller adapter for an Xbox 360 console
padbridge turns console keys and motion-tracking lines into controller
states; padmap plays with keyboard, mouse or game controller through a
profile; trackfeed writes tracking lines; zavping measures the round trip;
zav-virtual-adapter and zav-uhid-adapter stand in for the hardware. The udev
rule gives the logged-in user access to the adapter.")

set(ZAV_DEBIAN_COMPONENTS runtime dev programs)
if(TARGET camtrack)
  list(APPEND ZAV_DEBIAN_COMPONENTS camtrack)
  set(CPACK_DEBIAN_CAMTRACK_PACKAGE_NAME camtrack)
  set(CPACK_DEBIAN_CAMTRACK_PACKAGE_SECTION video)
  # padbridge carries its lines to the console; the face tracker needs the
  # cascades of opencv-data, the marker and blob trackers do not.
  set(CPACK_DEBIAN_CAMTRACK_PACKAGE_RECOMMENDS "zavcore-tools, opencv-data")
  set(CPACK_COMPONENT_CAMTRACK_DESCRIPTION
    "steers an Xbox 360 console's sticks with a webcam, through padbridge
camtrack follows a printed marker, a bright or coloured spot or a face in a
camera's picture, or the nearest hand before a depth camera, and writes its
offset from where it rested as tracking lines into the shared region that
padbridge turns into stick movement.")
endif()

# The copyright file in Debian's machine-readable form, from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE ZAV_LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" ZAV_COPYRIGHT_LINE "${ZAV_LICENSE}")
set(ZAV_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" ZAV_LICENSE_TEXT "${ZAV_LICENSE}")
string(STRIP "${ZAV_LICENSE_TEXT}" ZAV_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" ZAV_LICENSE_TEXT "${ZAV_LICENSE_TEXT}")
string(REPLACE "\n" "\n " ZAV_LICENSE_TEXT " ${ZAV_LICENSE_TEXT}")
configure_file(cmake/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)

# SOURCE_DATE_EPOCH, when set, dates the entry (reproducible builds).
string(TIMESTAMP ZAV_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND gzip -n -9 -f ${CMAKE_BINARY_DIR}/debian/changelog COMMAND_ERROR_IS_FATAL ANY)

foreach(component IN LISTS ZAV_DEBIAN_COMPONENTS)
  string(TOUPPER ${component} ZAV_COMPONENT)
  install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${ZAV_COMPONENT}_PACKAGE_NAME}
    COMPONENT ${component})
endforeach()
install(FILES README.md
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME} COMPONENT programs)
# docs/ beside the README, so that its links lead somewhere.
install(DIRECTORY docs
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME} COMPONENT programs)
