// Plays a tournament: up to N matches at once, each in a process of its own
// (`tourney play` running the arena's match code, which starts the bots),
// one results line per match as it ends, the SPRT stop rule, a progress line,
// and a clean stop on an interrupt.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "tourney/plan.hpp"
#include "tourney/record.hpp"
#include "tourney/stats.hpp"

namespace kavro::tourney {

enum class ProgressStyle { automatic, tty, plain };

struct RunSettings {
    std::string results_path;
    std::string summary_path;
    std::string replays_dir;  // empty: no replays
    KeepReplays keep = KeepReplays::all;
    bool replay_io = false;  // replays hold every seat's I/O and standard error
    bool draw = false;       // replays keep the bots' drawing and trace lines
    std::string log_dir;     // bots' standard error as DIR/match-<id>/seat<N>.log
    int concurrency = 1;
    bool sprt_on = false;
    SprtSetup sprt;
    ProgressStyle progress = ProgressStyle::automatic;
    std::string resume_command;  // printed after an interrupt
};

// Exit status: 0 when the tournament is complete or the SPRT decided, 130
// after an interrupt, 1 when matches could not be run or recorded, 2 when
// the results file belongs to another tournament.
int run_tournament(const Tournament& t, const RunSettings& rs);

// `tourney play`: reads a job (job_json) on standard input, plays it and
// writes its record as one line on standard output. With parent > 0 it
// ends its match when that process ends.
int play_from_stdin(pid_t parent, const PlayOptions& po);

// What the progress line says; the line keeps the most useful fields that
// fit in width columns (0: all of them).
struct ProgressParts {
    std::int64_t done = 0, total = 0;
    std::size_t running = 0;
    double rate = 0, eta_s = 0;  // matches per minute (0: not known yet) and seconds left
    bool has_elo = false;
    std::string label;
    double elo = 0, elo_err = 0;
    bool has_llr = false;
    double llr = 0, lower = 0, upper = 0;
};
std::string progress_line(const ProgressParts& p, std::size_t width);

// The command line as a shell would need it typed again.
std::string shell_quote_args(int argc, char** argv);

}  // namespace kavro::tourney
