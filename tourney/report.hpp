// The HTML report of a results file: one self-contained page (the viewer's
// report bundle and the data) with the standings, Elo and LLR over the
// matches, score per map and per seat, and links to the replays.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tourney/stats.hpp"

namespace kavro::tourney {

// The page's data. Records in file order (the order matches ended); sprt
// null: the one the records carry, if any. Replay links are made relative
// to page_dir.
nlohmann::json report_data(const std::vector<nlohmann::json>& records, const SprtSetup* sprt,
                           const std::string& page_dir);

// Writes the page; false and err when the bundle is missing or the file
// cannot be written.
bool write_report(const std::string& results_path, const std::string& out_path, const SprtSetup* sprt,
                  std::string& err);

}  // namespace kavro::tourney
