# Install tree, CMake package, pkg-config file and the CPack packages: the
# relocatable archives (tar.gz, Windows zip) or, in the system layout, Debian
# packages split as Debian splits a library (runtime, -dev, programs).
include(CMakePackageConfigHelpers)
include(cmake/ManPages.cmake)

set(ZAV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZAVcore)
install(EXPORT ZAVcoreTargets NAMESPACE ZAVcore:: DESTINATION ${ZAV_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/ZAVcoreConfig.cmake.in
  ${CMAKE_BINARY_DIR}/ZAVcoreConfig.cmake INSTALL_DESTINATION ${ZAV_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZAVcoreConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZAVcoreConfig.cmake ${CMAKE_BINARY_DIR}/ZAVcoreConfigVersion.cmake
  DESTINATION ${ZAV_CMAKE_DIR} COMPONENT dev)

if(NOT WIN32)
  if(ZAV_SYSTEM_LAYOUT)
    set(ZAV_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  else()
    # Relocatable: paths are taken from where the file lies (prefix/lib/pkgconfig).
    set(ZAV_PC_PREFIX "\${pcfiledir}/../..")
  endif()
  configure_file(cmake/zavcore.pc.in ${CMAKE_BINARY_DIR}/zavcore.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/zavcore.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endif()

set(CPACK_PACKAGE_NAME zavcore)
set(CPACK_PACKAGE_VENDOR "ZAVcore developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

if(ZAV_SYSTEM_LAYOUT)
  include(cmake/DebianPackages.cmake)
else()
  # docs/ beside the README, so that its links lead somewhere.
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zavcore)
  install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zavcore)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ZAVcore library and padbridge")
  set(CPACK_PACKAGE_FILE_NAME zavcore-${PROJECT_VERSION}-${ZAV_PLATFORM}-x64)
  if(WIN32)
    set(CPACK_GENERATOR ZIP)
  else()
    set(CPACK_GENERATOR TGZ)
  endif()
endif()
include(CPack)

# The Debian packages come from a second tree of this project in the system
# layout, since the archive's lib/ and rpath are fixed when this one is configured.
# It is built with Debian's hardening flags (fortify, stack protector, relro,
# bindnow), as dpkg-buildflags gives them to every package.
find_program(ZAV_DPKG_BUILDFLAGS dpkg-buildflags)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT ZAV_SYSTEM_LAYOUT AND ZAV_DPKG_BUILDFLAGS)
  foreach(flags CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${ZAV_DPKG_BUILDFLAGS} --get ${flags}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE ZAV_DEB_${flags} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  set(ZAV_DEB_DIR ${CMAKE_BINARY_DIR}/deb)
  add_custom_target(deb
    COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${ZAV_DEB_DIR} -G ${CMAKE_GENERATOR}
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DZAV_SYSTEM_LAYOUT=ON
      -DZAV_BUILD_TESTS=OFF -DZAV_BUILD_BENCH=OFF -DZAV_WERROR=${ZAV_WERROR}
      -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
      "-DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}"
      "-DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}"
      "-DCMAKE_C_FLAGS=${ZAV_DEB_CPPFLAGS} ${ZAV_DEB_CFLAGS}"
      "-DCMAKE_CXX_FLAGS=${ZAV_DEB_CPPFLAGS} ${ZAV_DEB_CXXFLAGS}"
      "-DCMAKE_EXE_LINKER_FLAGS=${ZAV_DEB_LDFLAGS}" "-DCMAKE_SHARED_LINKER_FLAGS=${ZAV_DEB_LDFLAGS}"
    COMMAND ${CMAKE_COMMAND} --build ${ZAV_DEB_DIR} --target package
    COMMENT "Debian packages into ${ZAV_DEB_DIR}"
    USES_TERMINAL VERBATIM)
endif()
