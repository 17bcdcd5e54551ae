# A short tune of the stand-in bot, its report, and the page in headless
# Chromium.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/params.txt "x, 0, -100, 100, 10, 0.1\ny, 20, -100, 100, 10, 0.1\nlong.parameter_name, 5, 0, 10, 1, 0.01\n")
execute_process(
  COMMAND ${TOURNEY} tune params.txt --player "${BOT} --optimum x=30 --optimum y=-10 --width 30" -n 24 --ticks 3
    --no-timeout -j 2 --progress plain -d tune
  WORKING_DIRECTORY ${OUT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tourney tune failed (${rc}): ${err}")
endif()
execute_process(COMMAND ${NODE} ${CMAKE_CURRENT_LIST_DIR}/report_e2e.mjs ${VIEWER_DIR} ${OUT}/tune/report.html ${OUT}/tune.png tune
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the tune's report page failed its checks")
endif()
