# Install tree, CMake package, pkg-config file and the CPack archives.
include(CMakePackageConfigHelpers)

set(ZAV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZAVcore)
install(EXPORT ZAVcoreTargets NAMESPACE ZAVcore:: DESTINATION ${ZAV_CMAKE_DIR})
configure_package_config_file(cmake/ZAVcoreConfig.cmake.in
  ${CMAKE_BINARY_DIR}/ZAVcoreConfig.cmake INSTALL_DESTINATION ${ZAV_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZAVcoreConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZAVcoreConfig.cmake ${CMAKE_BINARY_DIR}/ZAVcoreConfigVersion.cmake
  DESTINATION ${ZAV_CMAKE_DIR})

if(NOT WIN32)
  configure_file(cmake/zavcore.pc.in ${CMAKE_BINARY_DIR}/zavcore.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/zavcore.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zavcore)

set(CPACK_PACKAGE_NAME zavcore)
set(CPACK_PACKAGE_VENDOR "ZAVcore developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ZAVcore library and padbridge")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME zavcore-${PROJECT_VERSION}-${ZAV_PLATFORM}-x64)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
include(CPack)
