# A small tournament with SPRT and replays, its report, and the page in
# headless Chromium. The run writes its replay paths relative to its own
# directory; the report is made from another one, into a directory that does
# not exist yet.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/run ${OUT}/elsewhere)
execute_process(
  COMMAND ${TOURNEY} run -o results.jsonl --ticks 150 -r 6 -j 2 --no-timeout --progress plain
    --gen-maps 1..6 --baseline --sprt 0 50 --replays replays --replays-on all
    ${BOTS}/heuristic "${BOTS}/random --seed 3" ${BOTS}/idle --name "<b>bold</b>"
  WORKING_DIRECTORY ${OUT}/run
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tourney run failed (${rc}): ${err}")
endif()
# A record that names a file other than a replay: the report links it but
# never copies it into a page.
file(WRITE ${OUT}/run/secret.txt "a private key\n")
file(READ ${OUT}/run/results.jsonl records)
string(REPLACE "\"replay\":\"replays/match-000001.json\"" "\"replay\":\"secret.txt\"" records "${records}")
file(WRITE ${OUT}/run/results.jsonl "${records}")
execute_process(COMMAND ${TOURNEY} report ../run/results.jsonl -o ../pages/sub/report.html
  WORKING_DIRECTORY ${OUT}/elsewhere
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tourney report failed (${rc}): ${err}")
endif()
if(NOT EXISTS ${OUT}/pages/sub/report.replays/match-0.html)
  message(FATAL_ERROR "no viewer page for match 0")
endif()
if(EXISTS ${OUT}/pages/sub/report.replays/match-1.html)
  message(FATAL_ERROR "a file that is not a replay was copied into a viewer page")
endif()
execute_process(COMMAND ${NODE} ${CMAKE_CURRENT_LIST_DIR}/report_e2e.mjs ${VIEWER_DIR} ${OUT}/pages/sub/report.html ${OUT}/report.png
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the report page failed its checks")
endif()
