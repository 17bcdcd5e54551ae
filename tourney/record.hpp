// The match record: a planned match as a self-contained job, the record of
// a played match (one JSON line of the results file), places and
// termination classes, and playing a job in this process.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "arena/report.hpp"
#include "tourney/plan.hpp"

namespace kavro::tourney {

// How a seat's match went, least severe first. A crash or a stall forfeits
// the match; timeouts and malformed answers are played as the null action,
// as the arena plays them, and the result stands. A bot that cannot start
// makes no match at all (play_job).
enum class Term { normal, timeout, malformed, stall, crash };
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

// The record of a played match.
nlohmann::json match_record(const nlohmann::json& job, const arena::MatchResult& r, const CpuTimes& times);

// Places (1 = best, ties share) from the rules' result and the seats' terms:
// the survivors first, then by death tick; a forfeiting seat is last; in
// MODE 2 the winning side places 1 and the other 2.
std::vector<int> placements(const arena::MatchResult& r, const std::vector<Term>& terms);

// Where run and run-job keep a match's replay and its bots' logs.
std::string replay_file(const std::string& dir, std::int64_t id);
std::string match_log_dir(const std::string& dir, std::int64_t id);

enum class KeepReplays { all, loss, crash };
// Whether a replay is kept: all, those that did not end normally (crash),
// or those where first_bot did not place first (loss).
bool keep_replay(const nlohmann::json& rec, KeepReplays keep, const std::string& first_bot);

struct PlayOptions {
    std::string replay_path;  // empty: no replay
    bool replay_io = false;   // the replay holds every seat's I/O and standard error per tick
    bool draw = false;        // the replay keeps the bots' drawing and trace lines per tick
    std::string log_dir;      // each seat's standard error as seat<N>.log; empty: discarded
};

// Why a job was not played. bot_unavailable: a bot could not start on this
// host or is not the program the plan was made with; that is the host's
// fault, never a game, and every later match would meet it too.
struct PlayError {
    std::string message;
    bool bot_unavailable = false;
};

// Plays a job in this process. False when there is no game to record: a
// malformed job, a changed map file, a replay that cannot be written, or a
// bot that cannot start or has changed.
bool play_job(const nlohmann::json& job, const PlayOptions& po, nlohmann::json& record, PlayError& pe);

}  // namespace kavro::tourney
