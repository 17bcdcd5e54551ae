# The player against each sparring bot, both seats on two maps, short matches.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(
  COMMAND ${TOURNEY} run -o ${OUT}/results.jsonl --ticks 200 -r 2 -j 2 --progress plain
    -m ${MAPS}/bridges.map -m ${MAPS}/default.map
    ${PLAYER} ${BOTS}/heuristic "${BOTS}/random --seed 3" ${BOTS}/idle
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tourney failed (${rc}): ${err}")
endif()
file(STRINGS ${OUT}/results.jsonl lines)
list(LENGTH lines n)
if(NOT n EQUAL 12)
  message(FATAL_ERROR "expected 12 match records, got ${n}")
endif()
if(NOT out MATCHES "player vs all: Elo")
  message(FATAL_ERROR "no Elo line for the player")
endif()
# A late answer on a loaded machine is no fault; a crash or a stall is.
string(REGEX MATCH "terminations:[^\n]*" terms "${out}")
if(terms MATCHES "crash|stall|could-not-start|malformed")
  message(FATAL_ERROR "a bot misbehaved: ${terms}")
endif()
