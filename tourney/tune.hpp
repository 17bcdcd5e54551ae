// `tourney tune`: SPSA over a bot's parameters, each iteration a
// seat-swapped pair of theta+ against theta- on the next map, played by the
// runner's match processes (-j at once) or, batch by batch, as a job list
// for run-job anywhere and merged back. The state file after every batch
// makes an interrupted tune resume where it stood.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tourney/plan.hpp"
#include "tourney/runner.hpp"
#include "tourney/spsa.hpp"

namespace kavro::tourney {

struct TuneSettings {
    std::string params_path;          // the parameter list (name, start, min, max, c_end, r_end)
    std::vector<std::string> player;  // the bot command; each side runs it with --params FILE
    std::string dir = "tune";         // state.json, the parameter files, batch job lists
    spsa::Hyper hyper;
    bool A_given = false;        // else A = 0.1 * iterations
    std::uint64_t map_seed = 0;  // generated map of iteration k: seed k + map_seed
    Tournament match;            // settings, limits, the book (empty: generated maps)
    std::string map_size;        // of generated maps
    int concurrency = 1;
    ProgressStyle progress = ProgressStyle::automatic;
    std::string report_path;  // HTML report (default DIR/report.html)
    std::string resume_command;
    // Distributed: write the next batch's jobs, or apply a batch's records.
    bool plan_batch = false;
    std::vector<std::string> merge_batch;
};

// Exit status: 0 when the tune is complete (or the batch planned or
// merged), 130 after an interrupt, 1 when matches could not be played (or
// a merged batch misses matches), 2 for bad input or a state of another tune.
int tune_main(const TuneSettings& ts);

// A game's score for theta+ (bot "plus-K" against "minus-K"): 1 won, 0
// drawn, -1 lost; ok false when the record is not such a game.
int game_score(const nlohmann::json& rec, bool& ok);

// The result of theta+ over an iteration's pair of records: wins - losses.
// False when a record is not one of the pair.
bool pair_result(const std::vector<nlohmann::json>& records, double& result);

// The progress line of a tune: iteration/N, ETA, running result.
struct TuneProgress {
    std::int64_t done = 0, total = 0;
    double eta_s = -1;                             // < 0: not known yet
    double recent = 0;                             // mean pair result over the last iterations
    std::int64_t wins = 0, draws = 0, losses = 0;  // theta+ this run
};
std::string tune_progress_line(const TuneProgress& p, std::size_t width);

}  // namespace kavro::tourney
