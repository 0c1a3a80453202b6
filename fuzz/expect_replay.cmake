# Runs a replay and checks its outcome: EXPECT "pass", or the text of the
# failure it must report (a planted fault that the fuzzer must catch).
#   cmake -DREPLAY=program [-DRUNNER=emulator] -DCORPUS=dir -DEXPECT=pass|text -P expect_replay.cmake
execute_process(COMMAND ${RUNNER} ${REPLAY} ${CORPUS} OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE status)
if(EXPECT STREQUAL "pass")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the replay failed (${status}), and should pass:\n${out}${err}")
  endif()
else()
  if(status EQUAL 0)
    message(FATAL_ERROR "the replay passed, and should fail with \"${EXPECT}\":\n${out}${err}")
  endif()
  string(FIND "${err}" "${EXPECT}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the replay failed (${status}) without \"${EXPECT}\":\n${out}${err}")
  endif()
endif()
message("${out}")
