# cmake --install: the three libraries, their headers in one folder (with the
# optional ready kernels of extras/, which no other header includes), a CMake
# package (find_package(PYXMMediaRasterProcessor CONFIG)) and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS PYXFramework PYXMMediaPixelImage PYXMMediaRasterProcessor
  EXPORT PYXMMediaRasterProcessorTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(layer Framework MultimediaPixelImage MultimediaRasterProcessor)
  install(DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${layer}/interfaces/"
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/PYXMMediaRasterProcessor FILES_MATCHING PATTERN "*.h")
endforeach()
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/extras/PYXMMReadyFilters.h"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/PYXMMediaRasterProcessor)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/PYXMMediaRasterProcessor)
install(EXPORT PYXMMediaRasterProcessorTargets NAMESPACE PYX:: DESTINATION ${config_dir})
configure_package_config_file("${CMAKE_CURRENT_SOURCE_DIR}/cmake/PYXMMediaRasterProcessorConfig.cmake.in"
  "${CMAKE_CURRENT_BINARY_DIR}/PYXMMediaRasterProcessorConfig.cmake" INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/PYXMMediaRasterProcessorConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/PYXMMediaRasterProcessorConfig.cmake"
  "${CMAKE_CURRENT_BINARY_DIR}/PYXMMediaRasterProcessorConfigVersion.cmake" DESTINATION ${config_dir})

# The pkg-config file finds the prefix from where it lies, so it stays right
# for `cmake --install --prefix ...` chosen after configuring.
file(RELATIVE_PATH pyx_pc_to_prefix "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" pyx_pc_to_prefix "${pyx_pc_to_prefix}")
file(RELATIVE_PATH pyx_pc_libdir "/prefix" "/prefix/${CMAKE_INSTALL_LIBDIR}")
file(RELATIVE_PATH pyx_pc_includedir "/prefix" "/prefix/${CMAKE_INSTALL_INCLUDEDIR}")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/cmake/PYXMMediaRasterProcessor.pc.in"
  "${CMAKE_CURRENT_BINARY_DIR}/PYXMMediaRasterProcessor.pc" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/PYXMMediaRasterProcessor.pc"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
