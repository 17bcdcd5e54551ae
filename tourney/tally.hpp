// The tally of match records: per bot, per pair and the headline
// comparison, built from records alone (the results file is the only
// input), and the Bradley-Terry ratings of all bots.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "tourney/stats.hpp"

namespace kavro::tourney {

// Everything the summary says, built record by record.
struct Tally {
    struct BotRow {
        std::string name;
        double matches = 0, firsts = 0, place_sum = 0;
        Trinomial vs_all;  // pairwise against every other bot
        std::int64_t timeouts = 0, malformed = 0;
        std::int64_t timeout_matches = 0;  // matches with at least one late answer
        double resp_max_ms = 0;
        std::map<std::string, std::int64_t> terms;
        std::map<int, std::pair<double, double>> by_seat;         // seat -> score, comparisons
        std::map<std::string, std::pair<double, double>> by_map;  // map -> score, comparisons
    };
    struct PairRow {
        int a = 0, b = 0;  // bot indices, a listed first
        Trinomial tri;     // from a's side
        Pentanomial penta;
        std::map<std::int64_t, std::map<int, double>> open_groups;  // group -> rotation -> a's score
    };
    std::string format;
    std::string candidate, baseline;
    int rotations = 2;
    std::vector<BotRow> bots;
    std::vector<PairRow> pairs;
    std::map<std::string, std::int64_t> terms;  // per match
    std::int64_t matches = 0;
    std::set<std::int64_t> ids;
    // Distinct games: matches with distinct keys (map, bots by seat,
    // settings, limits). A match whose key came before replays a game that
    // deterministic bots play identically: no new sample.
    std::set<std::string> keys;
    std::int64_t not_started = 0;  // records of an older tourney that scored a bot that could not start
    double host_cpu_s = 0, bots_cpu_s = 0, wall_s = 0;
    // Per match: the bot pairs and a's score, for the ratings' resampling.
    std::vector<std::vector<std::tuple<int, int, double>>> contributions;

    // False for a duplicate id and for a record of a bot that could not
    // start (not a game), both ignored.
    bool add(const nlohmann::json& rec);
    int bot_index(const std::string& name);
    std::int64_t distinct_games() const { return static_cast<std::int64_t>(keys.size()); }
    // The comparison the Elo, LLR and progress line are about: candidate
    // against baseline (gauntlet or ffa with a baseline), the two bots of a
    // two-bot gauntlet or round-robin, or candidate against all (a gauntlet
    // of more bots, Elo only). Empty when there is none.
    bool headline(Trinomial& tri, Pentanomial& penta, bool& has_pairs, std::string& label) const;
    // Whether the headline is one tested pair, the only comparison the SPRT
    // is about: the candidate against a mix of bots has no single Elo.
    bool headline_is_pair() const;
};

// A tally of records in the order of their ids.
Tally tally_records(std::vector<nlohmann::json> records);

struct Rating {
    std::string name;
    double elo = 0, lo = 0, hi = 0;
};
// Bradley-Terry on pairwise placements, intervals by resampling matches.
std::vector<Rating> ratings(const Tally& t, int resamples = 200);

// Headline LLR (pentanomial when pairs exist, else trinomial); available
// only for a tested pair.
double headline_llr(const Tally& t, const SprtSetup& s, bool& available);

}  // namespace kavro::tourney
