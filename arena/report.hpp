// Match results for people (a table) and for programs (JSON), and the replay
// file a viewer redraws a match from.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "arena/gz.hpp"
#include "arena/mapfile.hpp"
#include "arena/wire.hpp"
#include "rules/game.hpp"

namespace kavro::arena {

struct SeatResult {
    int seat = 0;
    std::int64_t team = 0;
    std::string name;
    std::vector<std::string> command;
    std::int64_t score = 0;
    std::int64_t kills = 0;
    bool alive = false;
    std::int64_t answers = 0;    // answers that arrived in time
    std::int64_t timeouts = 0;   // ticks played with the null action for want of an answer
    std::int64_t malformed = 0;  // answer lines that were not eight integers
    bool crashed = false;        // stopped playing before the match ended
    bool stalled = false;        // killed for want of answers (or for not reading its input)
    std::string crash_reason;
    std::int64_t crash_tick = -1;
    double resp_mean_ms = 0;
    double resp_max_ms = 0;
    std::int64_t leftovers = 0;     // processes it left outside its group, killed by the host
    std::string exit;               // how the process ended
    std::int64_t death_tick = -1;   // tick of the fighter's death, -1 while alive
    std::int64_t draw_dropped = 0;  // drawing and trace lines over the caps (with --draw)
};

struct MatchResult {
    std::int64_t ticks = 0;
    bool over = false;
    std::int64_t winner = -2;  // as the rules report it
    bool team_mode = false;
    bool interrupted = false;
    bool stall_end = false;              // ended early: a stall left at most one side playing
    std::int64_t leftovers_unknown = 0;  // processes left behind and killed, seat unknown
    bool draw_kept = false;              // the replay keeps the drawing and trace lines
    std::vector<SeatResult> seats;
};

// "seat 1", "team 0", "draw" or "none (not decided)".
std::string winner_text(const MatchResult& r);

nlohmann::json result_json(const MatchResult& r);
void print_table(std::ostream& out, const MatchResult& r);

// What one seat was sent and answered in one tick, for replays with I/O.
enum IoStatus : int { IO_ANSWERED = 0, IO_MALFORMED = 1, IO_NO_ANSWER = 2, IO_GONE = 3 };
struct SeatIo {
    int status = IO_GONE;
    std::int64_t us = -1;           // response time, microseconds; -1 without an answer in time
    std::string answer;             // the answer line as received (answered or malformed)
    std::vector<std::int64_t> obs;  // the observation's integers in wire order; empty when none was sent
    std::vector<std::string> err;   // standard error lines received during the tick
};

// Standard-error lines a bot writes for the viewer, kept apart (`--draw`):
// drawings and trace records. Bounded per line, per seat and tick and per
// seat and match, so that an 8-seat 1800-tick match whose every seat writes
// a 20 KiB trace record a tick fits; lines beyond are dropped and counted.
struct DrawCaps {
    std::size_t line_bytes = 64 << 10;   // longest line kept (a trace record included)
    std::size_t tick_lines = 512;        // per seat and tick
    std::size_t tick_bytes = 128 << 10;  // per seat and tick
    std::size_t match_bytes = 64 << 20;  // per seat and match
};
constexpr DrawCaps kDrawCaps{};
bool is_draw_line(std::string_view line);

// Writes the replay as the match goes: a header, one line per tick, the
// result at the end. The file is gzip-compressed when its name ends in
// ".gz"; with keep_text the writer also keeps the whole text (for a page).
struct AnswerLimits {
    bool timed = true;
    int answer_ms = 0, first_answer_ms = 0, stall_after = 0;
};

class ReplayWriter {
public:
    bool open(const std::string& path, bool keep_text, std::string& err);
    bool is_open() const { return out_.is_open() || keep_; }
    // with_io: the frames carry the seats' I/O; stderr_kept: and their
    // standard error (`--log-dir`), so that a tick without any had none.
    // limits: the answer time limits in ms (none with `--no-timeout`), so
    // that a viewer can draw them beside the response times.
    void header(const Config& cfg, const Map& m, const Seating& st, const std::vector<SeatResult>& seats, bool with_io,
                bool stderr_kept, const AnswerLimits& limits);
    // State at the start of a tick and the actions played in it; the seats'
    // I/O (with_io) and the events the step produced follow.
    void begin_tick(const Game& g, const Action* actions);
    void tick_io(std::int64_t tick, const std::vector<SeatIo>& io);
    // Header part: the drawing and trace lines are kept, and their caps.
    void keep_draw(const DrawCaps& caps) {
        draw_ = true;
        draw_caps_ = caps;
    }
    // One tick's drawing and trace lines per seat, and how many the caps
    // dropped (written only when some were).
    void tick_draw(const std::vector<std::vector<std::string>>& lines, const std::vector<std::int64_t>& dropped);
    void end_tick(const std::vector<Event>& events);
    // The final state and the result; closes the file.
    bool finish(const Game& g, const MatchResult& r, std::string& err);
    const std::string& text() const { return text_; }

private:
    void put(const std::string& s);
    OutFile out_;
    bool keep_ = false;
    bool draw_ = false;
    DrawCaps draw_caps_;
    std::string text_;
    nlohmann::json frame_;
    std::vector<std::vector<std::int64_t>> last_obs_;  // per seat, the base of the next delta
};

// Observations are stored whole every kIoKeyEvery ticks and as changes from
// the seat's previous observation in between, so that a viewer can seek.
constexpr std::int64_t kIoKeyEvery = 100;

// Integers per line of an observation (tick, fighters, knives, amp, walls),
// so that its text can be rebuilt from the integers exactly.
nlohmann::json io_obs_lines(const Config& cfg, const Map& m, int seats);

// The longest answer line kept whole; a longer one is malformed and kept cut.
constexpr std::size_t kMaxAnswerLine = 4096;

// A replay frame's state part: tick, fighters, knives, amp, walls.
nlohmann::json replay_state_json(const Game& g);

// JSON text of untrusted strings: invalid UTF-8 becomes U+FFFD instead of an
// exception.
std::string dump_json(const nlohmann::json& j, int indent = -1);

// The replay viewer with this replay inside, as one HTML file.
std::string replay_page(const std::string& viewer_js, const std::string& replay_text, const std::string& title);

}  // namespace kavro::arena
