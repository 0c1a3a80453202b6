# Runs one fuzzer for a bounded time from its seeds, keeping what it finds
# in a work corpus of the build; a failing input is left in WORK_DIR/artifacts/.
#   cmake -DFUZZER=program -DNAME=name -DSEEDS=dir -DWORK_DIR=dir -P run_fuzzer.cmake
# The environment variable VEXLO_FUZZ_SECONDS bounds the run (60 s),
# VEXLO_FUZZ_RUNS the inputs it tries (300,000), and VEXLO_FUZZ_SEED sets
# libFuzzer's seed (1): with a fixed seed and count the gate tries the same
# inputs each time, so that it passes or fails the same way on a slow
# machine and a fast one; set another seed or count to explore further.
set(runs 300000)
if(DEFINED ENV{VEXLO_FUZZ_RUNS})
  set(runs $ENV{VEXLO_FUZZ_RUNS})
endif()
set(seconds 60)
if(DEFINED ENV{VEXLO_FUZZ_SECONDS})
  set(seconds $ENV{VEXLO_FUZZ_SECONDS})
endif()
set(seed 1)
if(DEFINED ENV{VEXLO_FUZZ_SEED})
  set(seed $ENV{VEXLO_FUZZ_SEED})
endif()
set(work ${WORK_DIR}/corpus/${NAME})
set(log ${WORK_DIR}/${NAME}.log)
file(MAKE_DIRECTORY ${work} ${WORK_DIR}/artifacts)
execute_process(COMMAND ${FUZZER} -seed=${seed} -runs=${runs} -max_total_time=${seconds} -timeout=10 -rss_limit_mb=2048
                        -print_final_stats=1 -artifact_prefix=${WORK_DIR}/artifacts/${NAME}-
                        ${work} ${SEEDS}
                OUTPUT_FILE ${log} ERROR_FILE ${log} RESULT_VARIABLE status)
# The final statistics, or where it failed.
file(STRINGS ${log} lines)
list(LENGTH lines count)
math(EXPR first "${count} - 12")
if(first LESS 0)
  set(first 0)
endif()
list(SUBLIST lines ${first} -1 last_lines)
list(JOIN last_lines "\n" tail)
message("${tail}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NAME} fuzzer: ${status} (log: ${log})")
endif()
