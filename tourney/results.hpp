// Everything about match results: the record, the results file, the tally
// and the summary.
#pragma once
#include "tourney/record.hpp"
#include "tourney/results_file.hpp"
#include "tourney/summary.hpp"
#include "tourney/tally.hpp"
