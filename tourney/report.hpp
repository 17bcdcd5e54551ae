// The HTML report of a results file: one self-contained page (the viewer's
// report bundle and the data) with the standings, Elo and LLR over the
// matches, score per map and per seat, and links to the replays, each also
// written as one page of the viewer beside the report.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tourney/stats.hpp"

namespace kavro::tourney {

// The page's data. Records in file order (the order matches ended), the
// match list in id order; sprt null: the one the records carry, if any.
// Replay paths are found as locate_replay does (relative to the current
// directory, else beside the results in results_dir) and linked relative
// to page_dir; with views_dir, each match with a replay also links to its
// viewer page there (match-ID.html).
nlohmann::json report_data(const std::vector<nlohmann::json>& records, const SprtSetup* sprt,
                           const std::string& page_dir, const std::string& results_dir = {},
                           const std::string& views_dir = {});

// The directory of the viewer pages beside a report: r.html -> r.replays.
std::string viewer_page_dir(const std::string& out_path);

// Writes the page (making its directory) and a viewer page per replay;
// false and err when a bundle is missing or a file cannot be written.
bool write_report(const std::string& results_path, const std::string& out_path, const SprtSetup* sprt,
                  std::string& err);

// Writes a page of the report bundle with this data (a tune's report:
// data with a "tune" object).
bool write_report_page(const std::string& title, const nlohmann::json& data, const std::string& out_path,
                       std::string& err);

}  // namespace kavro::tourney
