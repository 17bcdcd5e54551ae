// The host's side of the text protocol: match header and observations out,
// action lines in; plus the strict settings parser of the command line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "match/config.hpp"
#include "match/map.hpp"
#include "match/protocol.hpp"

namespace kavro::arena {

struct Seating {
    int seats = 0;
    std::int64_t team[kMaxSeats] = {};
    std::int64_t spawn_x[kMaxSeats] = {};
    std::int64_t spawn_y[kMaxSeats] = {};
};

// Every setting as KEY=VALUE, blank separated, in key-table order.
std::string settings_text(const Config& cfg);

// The match header one seat reads: KAVRO, CFG, SEAT, TEAMS, map block, SPAWN.
std::string header_text(const Config& cfg, const Seating& st, const Map& m, int seat);

// Appends one observation (tick, fighters, knives, amp, walls) as the wire
// carries it: only the first `seats` fighters and the first knife_count()
// knives of each.
void append_obs(std::string& out, const Config& cfg, int seats, const Obs& o);

// The integers of an observation's text, in order (what replays with I/O
// keep of it).
void read_ints(std::string_view text, std::vector<std::int64_t>& out);

// One answer line: exactly eight integers separated by blanks or tabs, with
// optional surrounding white space. False for anything else.
bool parse_answer(std::string_view line, Action& a);

// Applies KEY=VALUE tokens separated by any white space; '#' starts a comment
// that runs to the end of its line. Unlike the protocol's lenient reader,
// unknown keys and malformed values are errors: a typo on the command line
// must not silently play a different match.
bool apply_settings_strict(Config& cfg, std::string_view text, std::string& err);

}  // namespace kavro::arena
