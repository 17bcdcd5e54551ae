# A small tournament with SPRT and replays, its report, and the page in
# headless Chromium.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(
  COMMAND ${TOURNEY} run -o ${OUT}/results.jsonl --ticks 150 -r 6 -j 2 --no-timeout --progress plain
    --gen-maps 1..6 --baseline --sprt 0 50 --replays ${OUT}/replays --replays-on all
    ${BOTS}/heuristic "${BOTS}/random --seed 3" ${BOTS}/idle --name "<b>bold</b>"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tourney run failed (${rc}): ${err}")
endif()
execute_process(COMMAND ${TOURNEY} report ${OUT}/results.jsonl -o ${OUT}/report.html
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tourney report failed (${rc}): ${err}")
endif()
execute_process(COMMAND ${NODE} ${CMAKE_CURRENT_LIST_DIR}/report_e2e.mjs ${VIEWER_DIR} ${OUT}/report.html ${OUT}/report.png
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the report page failed its checks")
endif()
