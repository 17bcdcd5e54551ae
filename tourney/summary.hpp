// The summary of a tally: the JSON summary file and the printed tables.
#pragma once
#include <ostream>

#include <nlohmann/json.hpp>

#include "tourney/stats.hpp"
#include "tourney/tally.hpp"

namespace kavro::tourney {

nlohmann::json summary_json(const Tally& t, const SprtSetup* sprt);
void print_summary(std::ostream& out, const Tally& t, const SprtSetup* sprt);

}  // namespace kavro::tourney
