# cmake -DPROGRAM=... -DARGS=a;b -DOUT=file -P run_to_file.cmake: the program's standard output
# into a file; a failing run fails the build.
execute_process(COMMAND ${PROGRAM} ${ARGS} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "${PROGRAM} ${ARGS} failed: ${status}")
endif()
