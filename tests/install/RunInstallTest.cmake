# Installs the built project into a scratch prefix and moves the prefix
# elsewhere, so that nothing can lean on the path it was installed to; then,
# by MODE:
#   tool        runs the installed pyxraster with no LD_LIBRARY_PATH;
#   find_package, pkg-config
#               builds the consumer program against the prefix that way,
#               runs it on gradient.png (resize to 12 x 8 with a ready
#               kernel, written as TIFF) and reads the TIFF back with tiffinfo.
# EMULATOR (a list, may be empty) runs what the compiler makes; COMPILER and
# TOOLCHAIN_FILE are the ones of the project's own build.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/staged"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(result)
  message(FATAL_ERROR "install failed: ${result}")
endif()
set(prefix "${WORK_DIR}/prefix")
file(RENAME "${WORK_DIR}/staged" "${prefix}")

function(run_checked what)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(result)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

file(STRINGS "${prefix}/${LIBDIR}/cmake/PYXMMediaRasterProcessor/PYXMMediaRasterProcessorTargets.cmake"
  exported REGEX "^add_library")
if(NOT exported MATCHES "PYX::PYXMMediaRasterProcessor" OR exported MATCHES "BuildFlags")
  message(FATAL_ERROR "the package should export the three libraries and nothing else:\n${exported}")
endif()

if(MODE STREQUAL "tool")
  run_checked("the installed pyxraster" ${EMULATOR} "${prefix}/bin/pyxraster" --help)
  if(NOT output MATCHES "resize")
    message(FATAL_ERROR "pyxraster --help does not list its commands:\n${output}")
  endif()
  return()
endif()

if(MODE STREQUAL "find_package")
  set(toolchain "")
  if(TOOLCHAIN_FILE)
    set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
  endif()
  run_checked("configuring the consumer" "${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${WORK_DIR}/build" -G Ninja
    "-DCMAKE_CXX_COMPILER=${COMPILER}" ${toolchain} "-DCMAKE_PREFIX_PATH=${prefix}")
  run_checked("building the consumer" "${CMAKE_COMMAND}" --build "${WORK_DIR}/build")
  set(consumer "${WORK_DIR}/build/consumer")
elseif(MODE STREQUAL "pkg-config")
  set(pc_path "PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig")
  run_checked("pkg-config" "${CMAKE_COMMAND}" -E env "${pc_path}"
    pkg-config --cflags --libs PYXMMediaRasterProcessor)
  separate_arguments(flags UNIX_COMMAND "${output}")
  run_checked("pkg-config" "${CMAKE_COMMAND}" -E env "${pc_path}"
    pkg-config --variable=libdir PYXMMediaRasterProcessor)
  string(STRIP "${output}" libdir)
  set(consumer "${WORK_DIR}/consumer")
  run_checked("compiling the consumer with pkg-config's flags" "${COMPILER}" -std=c++20
    "${CONSUMER_DIR}/main.cpp" ${flags} "-Wl,-rpath,${libdir}" -o "${consumer}")
else()
  message(FATAL_ERROR "MODE must be tool, find_package or pkg-config, not '${MODE}'")
endif()

run_checked("the consumer" ${EMULATOR} "${consumer}" "${CONSUMER_DIR}/gradient.png" "${WORK_DIR}/small.tif" 12 8)
if(NOT output MATCHES "consumer ok")
  message(FATAL_ERROR "the consumer did not finish: ${output}")
endif()
run_checked("tiffinfo" tiffinfo "${WORK_DIR}/small.tif")
if(NOT output MATCHES "Image Width: 12 Image Length: 8" OR NOT output MATCHES "Samples/Pixel: 3")
  message(FATAL_ERROR "the consumer's TIFF is not the 12 x 8 RGB image asked for:\n${output}")
endif()
