# Configures, builds and runs a parent project that adds this one with
# add_subdirectory; the libraries must build from there and link.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${PARENT_DIR}" -B "${WORK_DIR}" -G Ninja
  "-DPYX_ROOT=${PYX_ROOT}" RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "configuring the parent failed: ${result}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}" --target consumer RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "building the parent failed: ${result}")
endif()
execute_process(COMMAND "${WORK_DIR}/consumer" RESULT_VARIABLE result OUTPUT_VARIABLE output)
if(result OR NOT output MATCHES "consumer ok")
  message(FATAL_ERROR "the consumer failed: ${result} ${output}")
endif()
