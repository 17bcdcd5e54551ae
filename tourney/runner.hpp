// Plays a tournament: up to N matches at once, each in a process of its own
// (`tourney play` running the arena's match code, which starts the bots),
// one results line per match as it ends, the SPRT stop rule, a progress line,
// and a clean stop on an interrupt.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// Matches played in `tourney play` processes, several at once: the part of
// the runner that `tourney tune` shares.
class MatchPool {
public:
    // Finds this program's executable; false (err) when it cannot.
    bool init(std::string& err);
    // Starts a job in a process of its own; tag names it to the caller.
    bool start(const nlohmann::json& job, const PlayOptions& po, std::size_t tag, std::string& err);
    std::size_t running() const { return running_.size(); }
    // A match whose process ended: its record, or why there is none.
    struct Ended {
        std::size_t tag = 0;
        nlohmann::json record;  // null when not played
        std::string error;      // why not ("" when abandoned after an interrupt)
        bool bot_unavailable = false;
        bool interrupted = false;  // stopped by an interrupt: no game
    };
    // Waits up to timeout_ms (or until a signal) and returns the matches
    // that ended meanwhile.
    std::vector<Ended> wait(int timeout_ms);
    // Asks every running match to stop (their processes end soon after).
    void stop_all();

private:
    struct Proc {
        pid_t pid = -1;
        int fd = -1;
        std::string out;
        std::size_t tag = 0;
        std::int64_t id = 0;
    };
    bool drain(Proc& p, Ended& e);
    std::string self_exe_;
    std::vector<Proc> running_;
};

// Ctrl-C, SIGTERM and SIGHUP while matches run: the first Ctrl-C asks for
// a stop after the running matches, a second one (or SIGTERM, SIGHUP) to
// abandon them. install() also wakes MatchPool::wait on every signal.
namespace interrupts {
bool install(std::string& err);
void restore();
int count();
bool abandon();
}  // namespace interrupts

// The progress line on standard error: on a terminal redrawn in place (at
// most a few times a second, within the terminal's width), elsewhere one
// plain line per forced update; messages go above it.
class ProgressDisplay {
public:
    explicit ProgressDisplay(ProgressStyle style);
    bool tty() const { return tty_; }
    // line(width) makes the line (width 0: no limit).
    void update(bool force, const std::function<std::string(std::size_t)>& line);
    void say(const std::string& msg);
    // Ends a line drawn in place.
    void close();

private:
    bool tty_ = false, shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// A duration as 1m05s or 2h03m; "?" when not known.
std::string duration_text(double seconds);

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
