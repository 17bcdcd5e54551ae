// Match records (one JSON line per match in the results file), the file
// itself, and the tallies and summary computed from records alone.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "arena/report.hpp"
#include "tourney/plan.hpp"
#include "tourney/stats.hpp"

namespace kavro::tourney {

// How a seat's match went, least severe first. A crash, a stall or a start
// failure forfeits the match; timeouts and malformed answers are played as
// the null action, as the arena plays them, and the result stands.
enum class Term { normal, timeout, malformed, stall, crash, no_start };
const char* term_name(Term t);
bool forfeits(Term t);
Term seat_term(const arena::SeatResult& s);

// User and system CPU seconds of RUSAGE_SELF or RUSAGE_CHILDREN.
double cpu_seconds(int who);

struct CpuTimes {
    double wall_s = 0, host_s = 0, bots_s = 0;
    std::int64_t start_unix = 0;
};

// A match as a self-contained job: everything needed to play it (bot
// commands, map, settings, limits) and the fields its record repeats (id,
// key, format, roles, round, group, rotation). The runner hands jobs to
// `tourney play`; the same line can be played anywhere with the same bot
// programs and map files.
nlohmann::json job_json(const Tournament& t, const PlannedMatch& m);

// The record of a played match, and of one that could not start because of
// seat bad_seat.
nlohmann::json match_record(const nlohmann::json& job, const arena::MatchResult& r, const CpuTimes& times);
nlohmann::json start_failure_record(const nlohmann::json& job, int bad_seat, const std::string& start_err,
                                    const CpuTimes& times);

// Places (1 = best, ties share) from the rules' result and the seats' terms:
// the survivors first, then by death tick; a forfeiting seat is last; in
// MODE 2 the winning side places 1 and the other 2.
std::vector<int> placements(const arena::MatchResult& r, const std::vector<Term>& terms);

// Plays a job in this process. False only when the job cannot be played at
// all (err: a malformed job, a changed map file, a replay that cannot be
// written); a bot that fails to start is part of the record.
bool play_job(const nlohmann::json& job, const std::string& replay_path, nlohmann::json& record, std::string& err);

// The results file: complete lines only. A last line without its line end
// (a write cut short) is dropped with a warning; a broken line before it is
// an error, so that nothing is lost by accident.
struct ResultsFile {
    std::vector<nlohmann::json> records;
    std::uint64_t good_bytes = 0;  // length of the complete lines
    bool dropped_tail = false;
};
bool read_results(const std::string& path, ResultsFile& rf, std::string& warn, std::string& err);
// Opens for appending (created if missing) and locks it for this process;
// -1 (err) when another runner holds it.
int open_results(const std::string& path, std::string& err);
// Cuts the file to its complete lines.
bool cut_results(int fd, std::uint64_t good_bytes, std::string& err);
// One line, one write: never a partial line unless the disk fails.
bool append_record(int fd, const nlohmann::json& rec, std::string& err);

// Everything the summary says, built record by record.
struct Tally {
    struct BotRow {
        std::string name;
        double matches = 0, firsts = 0, place_sum = 0;
        Trinomial vs_all;  // pairwise against every other bot
        std::int64_t timeouts = 0, malformed = 0;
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
    double host_cpu_s = 0, bots_cpu_s = 0, wall_s = 0;
    // Per match: the bot pairs and a's score, for the ratings' resampling.
    std::vector<std::vector<std::tuple<int, int, double>>> contributions;

    // False for a duplicate id (ignored).
    bool add(const nlohmann::json& rec);
    int bot_index(const std::string& name);
    // The comparison the Elo, LLR and progress line are about: candidate
    // against all (gauntlet), candidate against baseline (ffa), or the two
    // bots of a two-bot round-robin. Empty when there is none.
    bool headline(Trinomial& tri, Pentanomial& penta, bool& has_pairs, std::string& label) const;
};

// A tally of records in the order of their ids.
Tally tally_records(std::vector<nlohmann::json> records);

struct Rating {
    std::string name;
    double elo = 0, lo = 0, hi = 0;
};
// Bradley-Terry on pairwise placements, intervals by resampling matches.
std::vector<Rating> ratings(const Tally& t, int resamples = 200);

// Headline LLR (pentanomial when pairs exist, else trinomial).
double headline_llr(const Tally& t, const SprtSetup& s, bool& available);

nlohmann::json summary_json(const Tally& t, const SprtSetup* sprt);
void print_summary(std::ostream& out, const Tally& t, const SprtSetup* sprt);

}  // namespace kavro::tourney
