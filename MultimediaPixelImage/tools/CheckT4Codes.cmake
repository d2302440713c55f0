# Regenerates PYXT4Codes.h from t4-codes.tsv and fails unless it is byte for
# byte the header in the tree.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${PYTHON}" "${TOOLS_DIR}/generate_t4_codes.py" "${TOOLS_DIR}/t4-codes.tsv"
  OUTPUT_FILE "${WORK_DIR}/PYXT4Codes.h" RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "generate_t4_codes.py failed: ${result}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/PYXT4Codes.h" "${HEADER}"
  RESULT_VARIABLE different)
if(different)
  execute_process(COMMAND diff -u "${HEADER}" "${WORK_DIR}/PYXT4Codes.h")
  message(FATAL_ERROR "${HEADER} is not what generate_t4_codes.py makes from t4-codes.tsv")
endif()
