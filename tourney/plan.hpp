// The tournament plan: every match of a tournament, numbered in a fixed
// order, so that a match id means the same match in every run (and in every
// shard of a distributed run) made with the same options. More rounds only
// append ids; the first rounds keep theirs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "arena/mapfile.hpp"
#include "arena/match.hpp"
#include "match/config.hpp"

namespace kavro::tourney {

struct Bot {
    std::string name;
    std::string command;            // as given
    std::vector<std::string> argv;  // split, never through a shell
    std::string identity;           // bot_identity: what the program is, by content
};

// One map of the book: a file, a generated map (seed, seats, size), or the
// built-in map (no file, not generated).
struct BookMap {
    std::string name;
    std::string file;
    bool generated = false;
    std::uint64_t seed = 0;
    std::string size;  // "WxH" or empty: the generator's choice
    std::string hash;  // of the file's bytes, so that an edited file is noticed
};

enum class Format { gauntlet, round_robin, ffa };

struct Tournament {
    Format format = Format::gauntlet;
    std::vector<Bot> bots;  // gauntlet and ffa: the first is the candidate
    bool baseline = false;  // gauntlet, ffa: the second bot is the baseline, the tested pair
    int seats = 2;          // per match
    Config cfg;             // settings, MODE included
    std::int64_t max_ticks = -1;
    int timeout_ms = 100, first_timeout_ms = 2000;
    bool no_timeout = false;
    int stall_after = arena::kDefaultStallAfter;
    std::vector<BookMap> book;  // in playing order
    int rounds = 1;
};

struct PlannedMatch {
    std::int64_t id = 0;
    int round = 0;
    // Matches that differ only by their seat rotation share a group: two
    // games with swapped seats (a pair) for two bots, K rotations for ffa.
    std::int64_t group = 0;
    int rotation = 0;
    int map = 0;                // index in the book
    std::vector<int> seat_bot;  // bot index per seat
    std::string key;            // hash of everything that decides the match
};

const char* format_name(Format f);
bool parse_format(const std::string& text, Format& f);

// Two-program formats: every seat belongs to one of two bots (teams in MODE 2).
bool two_sided(const Tournament& t);

// Number of rotations (matches) per group.
int rotations(const Tournament& t);

// Checks the tournament's shape; false with a reason.
bool check_tournament(const Tournament& t, std::string& err);

// The map book from files and directories (every *.map inside, by name),
// generated seeds from..to, then a shuffle (srand != 0) and a start index.
// Maps with fewer spawn points than seats are left out with a note in skipped.
bool build_book(const std::vector<std::string>& paths, bool gen, std::uint64_t gen_from, std::uint64_t gen_to,
                const std::string& gen_size, int seats, std::uint64_t srand, int start, std::vector<BookMap>& book,
                std::vector<std::string>& skipped, std::string& err);

std::vector<PlannedMatch> make_plan(const Tournament& t);

// Matches of the plan that replay an earlier one exactly (same key: map,
// bots in their seats, settings, limits): with deterministic bots the same
// game again, which is no new sample.
std::int64_t repeated_matches(const std::vector<PlannedMatch>& plan);

// Loads (or generates) a book map for a match of the given seat count.
bool load_book_map(const BookMap& m, int seats, arena::MapFile& mf, std::string& err);

// Settings that differ from the defaults, as KEY: value.
nlohmann::json settings_json(const Config& cfg);

// 64-bit FNV-1a, as 16 hex digits.
std::string hash_hex(const std::string& bytes);

}  // namespace kavro::tourney
