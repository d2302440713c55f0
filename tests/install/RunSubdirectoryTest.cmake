# Configures, builds and runs a parent project that adds this one with
# add_subdirectory; the libraries and the ready kernels must be reachable from
# there. The consumer resizes gradient.png into a 12 x 8 TIFF.
file(REMOVE_RECURSE "${WORK_DIR}")
set(toolchain "")
if(TOOLCHAIN_FILE)
  set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${PARENT_DIR}" -B "${WORK_DIR}" -G Ninja
  "-DPYX_ROOT=${PYX_ROOT}" "-DCMAKE_CXX_COMPILER=${COMPILER}" ${toolchain} RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "configuring the parent failed: ${result}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}" --target consumer RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "building the parent failed: ${result}")
endif()
execute_process(COMMAND ${EMULATOR} "${WORK_DIR}/consumer" "${PARENT_DIR}/../consumer/gradient.png"
  "${WORK_DIR}/small.tif" 12 8 RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(result OR NOT output MATCHES "consumer ok")
  message(FATAL_ERROR "the consumer failed: ${result} ${output} ${errors}")
endif()
execute_process(COMMAND tiffinfo "${WORK_DIR}/small.tif" OUTPUT_VARIABLE output RESULT_VARIABLE result)
if(result OR NOT output MATCHES "Image Width: 12 Image Length: 8")
  message(FATAL_ERROR "the consumer's TIFF is not 12 x 8:\n${output}")
endif()
