// One match between bot programs, with the rules model as the authority.
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "arena/mapfile.hpp"
#include "arena/report.hpp"

namespace kavro::arena {

struct BotSpec {
    std::vector<std::string> argv;  // program and arguments, run without a shell
    std::string name;
};

// 2 s of silence at the default 100 ms a tick, as long as the start-up
// allowance: far beyond a hiccup of a working bot, a small part of a match.
constexpr int kDefaultStallAfter = 20;

struct MatchSetup {
    Config cfg;
    MapFile map;
    std::vector<BotSpec> bots;  // one seat each, 1 to 8
    std::int64_t max_ticks = std::numeric_limits<std::int64_t>::max();
    int tick_ms = 100;         // time for an answer
    int first_tick_ms = 2000;  // the first answer also covers start-up
    bool no_timeout = false;   // wait for every answer however long it takes
    // Consecutive ticks without an answer in time after which a bot counts
    // as stalled: it is killed and plays the null action without being
    // waited for. 0: never.
    int stall_after = kDefaultStallAfter;
    std::string log_dir;  // each bot's standard error, capped; empty: discarded
    std::size_t log_cap = 1 << 20;
    std::string record_dir;   // seat<s>.in / seat<s>.out: everything sent and received
    std::string replay_path;  // ".gz": gzip-compressed
    bool replay_io = false;   // the replay also carries every seat's I/O per tick
    bool draw = false;        // the replay keeps the "#draw " and "#trace " lines per seat and tick
    DrawCaps draw_caps = kDrawCaps;
    std::string html_path;  // the viewer with the replay inside, as one file
    std::string viewer_js;  // the viewer bundle for html_path
};

// Plays the match. False (and err) only when it cannot start; everything a
// bot does wrong is part of the result. Once a bot has stalled, the match
// ends as soon as at most one side (a seat, or a team in MODE 2) still has a
// bot playing; otherwise the others play on. Every process that comes to be
// below the caller during the match counts as something the bots left
// behind and is killed by the end: the caller starts no other children
// meanwhile (those it had before are left alone).
bool run_match(const MatchSetup& setup, MatchResult& result, std::string& err);

// Ends the running match at the next tick; safe to call from a signal handler.
void request_stop();

}  // namespace kavro::arena
