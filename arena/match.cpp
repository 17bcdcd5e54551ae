/*
 * Runs one match between bot processes that get observations on standard input and answer with one
 * line per tick. Starting checks the setup, opens the files and spawns the bots; each tick then
 * queues an observation for every seat, waits until all live seats have answered or time is up,
 * records the exchange and steps the game. A seat that breaks down is marked dead once and plays
 * default actions from then on. Pipes are served without blocking, so one bot cannot hold up the
 * others. The end closes the inputs, collects exit states, fills in the result and only then
 * finishes the replay.
 */
#include "arena/match.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include "arena/html.hpp"
#include "arena/leftovers.hpp"
#include "arena/observe.hpp"
#include "arena/proc.hpp"

namespace kavro::arena {

namespace {

using Clock = std::chrono::steady_clock;

// The type is one that a signal handler may write; the waiting and tick loops poll it.
volatile std::sig_atomic_t g_stop = 0;

constexpr std::size_t kMaxLine = kMaxAnswerLine;  // longer answer lines are malformed
constexpr std::size_t kMaxPending = 64u << 20;    // unread observations before a bot counts as stuck
constexpr int kSliceMs = 100;                     // how often a wait looks for ended processes
constexpr int kGraceMs = 1000;                    // time to exit after the input ends
constexpr int kReadRounds = 16;                   // reads per wake-up, so that a flood cannot hold us
constexpr std::int64_t kMaxDelay = 1023;          // ticks the snapshot ring may reach back
constexpr std::size_t kIoErrLines = 64;           // standard error kept per seat and tick in a replay
constexpr std::size_t kIoErrBytes = 8192;
constexpr auto kErrSettle = std::chrono::milliseconds(20);  // longest wait for standard error after an answer
// This is 0.2 ms, so about a hundred looks fit into kErrSettle.
constexpr int kErrSettleStepNs = 200000;

double ms_since(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Creates each prefix in turn: "a/b" makes "a", then "a/b". An entry that already exists is not an
// error, and the extra round at i == size handles the last part.
bool make_dir(const std::string& path, std::string& err) {
    std::string part;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
                err = "cannot create " + part + ": " + std::strerror(errno);
                return false;
            }
        }
        if (i < path.size()) part += path[i];
    }
    return true;
}

// The state of one bot. Fields marked as this tick's are reset before each observation, the others
// last the whole match. res points into the result's seat vector, which must not be resized while
// seats exist.
struct Seat {
    Child child;
    bool live = false;
    std::string pending;  // bytes the pipe has not taken yet
    // Everything before this offset has been written. Moving it is cheaper than erasing the front
    // of pending after each partial write.
    std::size_t pending_off = 0;
    std::string line;  // answer line being read
    bool line_long = false;
    std::int64_t lines = 0;          // complete lines read; line i answers observation i
    std::int64_t sent = 0;           // observations queued
    std::int64_t missed_in_row = 0;  // ticks without an answer in time, up to this one
    bool answered = false;
    Clock::time_point answered_at;
    bool act_malformed = false;
    Action act;
    std::ofstream log;
    std::size_t log_bytes = 0;
    std::ofstream rec_in, rec_out;
    double resp_sum = 0;
    SeatResult* res = nullptr;
    SeatIo io;                      // this tick's exchange, for replays with I/O
    std::string err_line;           // standard error line being read
    bool err_line_cut = false;      // the rest of an over-long line is skipped
    std::size_t io_err_bytes = 0;   // this tick's
    std::size_t io_err_total = 0;   // the whole match's, capped like the log
    std::vector<std::string> draw;  // this tick's drawing and trace lines
    std::size_t draw_bytes = 0;     // this tick's
    std::size_t draw_total = 0;     // the whole match's
    std::int64_t draw_dropped = 0;  // this tick's lines over the caps
};

// Serves a single match. It holds references to the setup and the result, so both must outlive it.
class Host {
public:
    Host(const MatchSetup& su, MatchResult& r) : su_(su), r_(r) {}
    bool run(std::string& err);

private:
    bool start(std::string& err);
    void queue(Seat& s, const std::string& data);
    void flush(Seat& s);
    void read_answers(Seat& s, std::int64_t tick, Clock::time_point start);
    void take_line(Seat& s, std::string_view line, std::int64_t tick, Clock::time_point start);
    void drain_err(Seat& s);
    void settle_err();
    void fail(Seat& s, const std::string& reason, std::int64_t tick);
    bool one_side_left() const;
    void wait_answers(std::int64_t tick, Clock::time_point start, Clock::time_point deadline);
    void finish_processes();
    void abandon_processes();
    void keep_err(Seat& s, const char* data, std::size_t n);
    void file_err_line(Seat& s, std::string line);
    void keep_draw(Seat& s, std::string line);

    const MatchSetup& su_;
    MatchResult& r_;
    std::vector<std::unique_ptr<Seat>> seats_;
    Seating st_;
    bool with_io_ = false;
    bool io_err_ = false;  // ordinary standard error goes into the I/O record
    bool draw_ = false;    // drawing and trace lines go into the replay
    Leftovers leftovers_;
};

void Host::queue(Seat& s, const std::string& data) {
    if (!s.live) return;
    // Recorded before it is written to the pipe, so the file also holds data that the bot never
    // took.
    if (s.rec_in.is_open()) s.rec_in << data << std::flush;
    s.pending.append(data);
    flush(s);
}

// Writes until the buffer is empty or the pipe is full. What remains goes out from wait_answers
// when the pipe takes data again. Other errors, such as EPIPE after the bot closed its end, fail
// the seat.
void Host::flush(Seat& s) {
    while (s.live && s.pending_off < s.pending.size()) {
        const ssize_t n = write(s.child.in, s.pending.data() + s.pending_off, s.pending.size() - s.pending_off);
        if (n > 0) {
            s.pending_off += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // This is the last observation counted as sent. While the header is going out it is -1,
        // which fail() raises to 0.
        fail(s, "closed its input", s.sent - 1);
        return;
    }
    if (s.pending_off == s.pending.size()) {
        s.pending.clear();
        // The offset belongs to the buffer, so both are reset together. The limit below counts
        // only unwritten bytes.
        s.pending_off = 0;
    } else if (s.pending.size() - s.pending_off > kMaxPending) {
        fail(s, "stopped reading its input", s.sent - 1);
        s.res->stalled = true;
    }
}

void Host::take_line(Seat& s, std::string_view line, std::int64_t tick, Clock::time_point start) {
    // Every line is recorded, also one that comes late or answers nothing.
    if (s.rec_out.is_open()) s.rec_out << line << '\n' << std::flush;
    // A line beyond the observations sent answers nothing.
    if (s.lines >= s.sent) {
        ++s.res->malformed;
        return;
    }
    // Answers are matched to ticks by counting, not by content. A bot that missed tick 5 and then
    // sends two lines during tick 6 has the first counted for 5 and dropped, and the second played
    // for 6.
    const std::int64_t idx = s.lines++;
    if (idx != tick) return;  // late: its tick was already played without it
    s.answered = true;
    s.answered_at = Clock::now();
    const double dt = ms_since(start, s.answered_at);
    if (with_io_) {
        s.io.answer.assign(line);
        // Milliseconds become whole microseconds, rounded: 1.2346 ms is stored as 1235.
        s.io.us = static_cast<std::int64_t>(dt * 1000.0 + 0.5);
    }
    s.resp_sum += dt;
    s.res->resp_max_ms = std::max(s.res->resp_max_ms, dt);
    ++s.res->answers;
    s.act_malformed = false;
    // A malformed line still counts as an answer in time, so it adds no timeout; the seat plays a
    // default action. line_long still describes this line, as read_answers clears it only after
    // the call.
    if (s.line_long || !parse_answer(line, s.act)) {
        ++s.res->malformed;
        s.act = Action{};
        s.act_malformed = true;
    }
}

// Collects bytes into s.line across calls, so an answer may arrive in pieces. It stops when the
// pipe is empty or after kReadRounds reads, and the rest waits for the next poll.
void Host::read_answers(Seat& s, std::int64_t tick, Clock::time_point start) {
    char buf[65536];
    for (int round = 0; s.live && round < kReadRounds; ++round) {
        const ssize_t n = read(s.child.out, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // Zero means the other end was closed and a negative value here is a real read error; both
        // end the seat.
        if (n <= 0) {
            fail(s, "closed its output", tick);
            return;
        }
        for (ssize_t i = 0; i < n && s.live; ++i) {
            const char c = buf[i];
            if (c != '\n') {
                // Bytes beyond the limit are dropped and only flagged, so a bot that never ends
                // its line cannot make the buffer grow.
                if (s.line.size() < kMaxLine) s.line += c;
                else s.line_long = true;
                continue;
            }
            take_line(s, s.line, tick, start);
            s.line.clear();
            s.line_long = false;
        }
    }
}

// Reads even when neither log nor replay wants the text, so that a bot does not block on a full
// pipe.
void Host::drain_err(Seat& s) {
    char buf[65536];
    for (int round = 0; s.child.err >= 0 && round < kReadRounds; ++round) {
        const ssize_t n = read(s.child.err, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            // Closing standard error is allowed and does not fail the seat, unlike closing
            // standard output.
            close_fd(s.child.err);
            return;
        }
        if (io_err_ || draw_) keep_err(s, buf, static_cast<std::size_t>(n));
        if (!s.log.is_open() || s.log_bytes >= su_.log_cap) continue;
        // With a cap of 100 bytes and 90 written, a chunk of 50 adds 10 and then the note. Later
        // chunks stop at the check above, so the note appears once.
        const std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(n), su_.log_cap - s.log_bytes);
        s.log.write(buf, static_cast<std::streamsize>(keep));
        s.log_bytes += keep;
        if (s.log_bytes >= su_.log_cap) s.log << "\n[log cut at " << su_.log_cap << " bytes]\n";
        s.log.flush();
    }
}

void Host::settle_err() {
    // Standard error written after the answer, until the bot next waits (for
    // its next observation, as a rule), still belongs to this tick. A bot
    // seen waiting has written all of that, so it is read after the look.
    std::vector<pollfd> fds;
    for (;;) {
        const auto now = Clock::now();
        fds.clear();
        for (auto& sp : seats_) {
            Seat& s = *sp;
            if (s.child.err < 0) continue;
            // The look at the process has to come before drain_err: text written between the two
            // is then still read, while the reverse order could miss the last lines. Only seats
            // that answered, and did so less than kErrSettle ago, are waited for.
            const bool busy = s.live && s.answered && now < s.answered_at + kErrSettle && child_busy(s.child);
            drain_err(s);
            if (busy && s.child.err >= 0) fds.push_back({s.child.err, POLLIN, 0});
        }
        if (fds.empty()) return;
        const timespec step{0, kErrSettleStepNs};
        // ppoll takes nanoseconds, which allows steps below a millisecond, and it returns early
        // when a bot writes something.
        ppoll(fds.data(), fds.size(), &step, nullptr);
    }
}

void Host::keep_err(Seat& s, const char* data, std::size_t n) {
    // Lines belong to the tick during which they end. An endless line is
    // cut, a drawing or trace line only at its own, longer limit.
    for (std::size_t i = 0; i < n; ++i) {
        if (data[i] == '\n') {
            if (!s.err_line_cut) file_err_line(s, std::move(s.err_line));
            // After the move the string's content is unspecified, so it has to be cleared before
            // it takes the next line.
            s.err_line.clear();
            s.err_line_cut = false;
        } else if (!s.err_line_cut) {
            s.err_line += data[i];
            // Decided anew for each byte, since the start of the line shows whether the longer
            // drawing limit applies.
            const bool drawing = draw_ && is_draw_line(s.err_line);
            if (s.err_line.size() < (drawing ? su_.draw_caps.line_bytes : kMaxLine)) continue;
            if (drawing) {
                ++s.draw_dropped;
            } else if (io_err_) {
                // The first part is filed at once with a mark, and err_line_cut makes the loop
                // skip the rest up to the next newline.
                file_err_line(s, std::move(s.err_line) + " [line cut]");
            }
            s.err_line.clear();
            s.err_line_cut = true;
        }
    }
}

void Host::file_err_line(Seat& s, std::string line) {
    if (draw_ && is_draw_line(line)) {
        keep_draw(s, std::move(line));
        return;
    }
    if (!io_err_) return;
    // Each tick and the whole match keep a bounded amount.
    const std::size_t len = line.size() + 1;
    // len includes the newline. Three limits apply together: lines per tick, bytes per tick and
    // bytes per match.
    if (s.io.err.size() < kIoErrLines && s.io_err_bytes + len <= kIoErrBytes && s.io_err_total + len <= su_.log_cap) {
        s.io.err.push_back(std::move(line));
        s.io_err_bytes += len;
        s.io_err_total += len;
    } else if (s.io_err_bytes <= kIoErrBytes) {
        s.io.err.push_back("[more standard error of this tick left out]");
        // One more than the limit makes both conditions fail for the rest of the tick, so the note
        // is added once.
        s.io_err_bytes = kIoErrBytes + 1;
    }
}

void Host::keep_draw(Seat& s, std::string line) {
    const std::size_t len = line.size() + 1;
    // A line is kept whole or counted as dropped. After a long line was refused, a shorter one may
    // still fit.
    if (s.draw.size() < su_.draw_caps.tick_lines && s.draw_bytes + len <= su_.draw_caps.tick_bytes &&
        s.draw_total + len <= su_.draw_caps.match_bytes) {
        s.draw.push_back(std::move(line));
        s.draw_bytes += len;
        s.draw_total += len;
    } else {
        ++s.draw_dropped;
    }
}

// Ends a seat for good: later calls return at once because live is cleared first. It reads the
// remaining standard error, waits up to about 100 ms for the process to exit, records the reason
// and then kills the group.
void Host::fail(Seat& s, const std::string& reason, std::int64_t tick) {
    if (!s.live) return;
    s.live = false;
    drain_err(s);
    // A bot that closed its output is usually about to exit: give it a moment
    // so that the result can say how it ended.
    for (int i = 0; i < 10 && !child_exited(s.child); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Taken before kill_child, so that the bot's own exit can be told from being killed here. If
    // it had ended, its status replaces the given reason.
    const bool ended = child_exited(s.child);
    s.res->crashed = true;
    s.res->crash_reason = ended ? describe_status(s.child.status) : reason;
    s.res->crash_tick = std::max<std::int64_t>(tick, 0);
    kill_child(s.child);
    s.res->exit = ended ? describe_status(s.child.status) : "killed";
    // What it started outside its group would go on using the machine.
    std::vector<pid_t> bots;
    for (auto& sp : seats_)
        if (!sp->child.reaped) bots.push_back(sp->child.pid);
    leftovers_.sweep(s.res->seat, bots, {s.child.pid});
}

bool Host::one_side_left() const {
    // -1 means that no live seat has been seen yet. With no live seat at all the answer is true as
    // well.
    std::int64_t side = -1;
    for (const auto& sp : seats_) {
        if (!sp->live) continue;
        if (side >= 0 && sp->res->team != side) return false;
        side = sp->res->team;
    }
    return true;
}

// Checks the setup before it touches files, and files before processes. After a failure the seats
// already made stay in seats_ for abandon_processes to clean up.
bool Host::start(std::string& err) {
    const int n = static_cast<int>(su_.bots.size());
    if (n < 1 || n > kMaxSeats) {
        err = "a match needs 1 to 8 bots";
        return false;
    }
    if (su_.map.spawn_count < n) {
        err = "the map has " + std::to_string(su_.map.spawn_count) + " spawn points for " + std::to_string(n) + " bots";
        return false;
    }
    // The snapshot ring holds DELAY + 1 ticks of every fighter.
    const std::int64_t longest = std::min(su_.max_ticks, std::max<std::int64_t>(su_.cfg.STEPS, 1));
    // A match cannot look back further than its own length, so a DELAY of 5000 passes when only
    // 200 ticks are played.
    if (std::min(su_.cfg.DELAY, longest) > kMaxDelay) {
        err = "DELAY above " + std::to_string(kMaxDelay) + " is not supported";
        return false;
    }
    st_.seats = n;
    assign_teams(su_.cfg, st_);
    for (int s = 0; s < n; ++s) {
        st_.spawn_x[s] = su_.map.spawn_x[s];
        st_.spawn_y[s] = su_.map.spawn_y[s];
    }
    if (!su_.log_dir.empty() && !make_dir(su_.log_dir, err)) return false;
    if (!su_.record_dir.empty() && !make_dir(su_.record_dir, err)) return false;

    r_ = MatchResult{};
    r_.team_mode = su_.cfg.MODE == 2;
    // Sized once, before the seats take pointers into it; growing it later would leave Seat::res
    // dangling.
    r_.seats.resize(static_cast<std::size_t>(n));
    for (int s = 0; s < n; ++s) {
        SeatResult& sr = r_.seats[static_cast<std::size_t>(s)];
        sr.seat = s;
        sr.team = st_.team[s];
        sr.name = su_.bots[static_cast<std::size_t>(s)].name;
        sr.command = su_.bots[static_cast<std::size_t>(s)].argv;
        auto seat = std::make_unique<Seat>();
        seat->res = &sr;
        const std::string tag = "/seat" + std::to_string(s);
        if (!su_.log_dir.empty()) seat->log.open(su_.log_dir + tag + ".log", std::ios::binary | std::ios::trunc);
        if (!su_.record_dir.empty()) {
            seat->rec_in.open(su_.record_dir + tag + ".in", std::ios::binary | std::ios::trunc);
            seat->rec_out.open(su_.record_dir + tag + ".out", std::ios::binary | std::ios::trunc);
            // Both record files are required, and a failure here stops the match before a bot is
            // spawned.
            if (!seat->rec_in || !seat->rec_out) {
                err = "cannot write into " + su_.record_dir;
                return false;
            }
        }
        seats_.push_back(std::move(seat));
    }
    leftovers_.start(n);
    for (int s = 0; s < n; ++s) {
        Seat& seat = *seats_[static_cast<std::size_t>(s)];
        if (!spawn_child(su_.bots[static_cast<std::size_t>(s)].argv, !su_.log_dir.empty() || draw_, seat.child, err,
                         leftovers_.env_entry(s))) {
            err = "seat " + std::to_string(s) + ": " + err;
            return false;
        }
        // Set only after a successful spawn, because queue, flush and fail all go by this flag.
        seat.live = true;
    }
    return true;
}

// Returns when each live seat has answered, the deadline has passed, a stop was requested or poll
// fails. Meanwhile it also writes pending input and reads standard error, so that no bot gets
// stuck on a full pipe.
void Host::wait_answers(std::int64_t tick, Clock::time_point start, Clock::time_point deadline) {
    std::vector<pollfd> fds;
    std::vector<Seat*> owner;
    while (!g_stop) {
        const bool waiting = std::any_of(seats_.begin(), seats_.end(), [](auto& s) { return s->live && !s->answered; });
        if (!waiting) return;
        const auto now = Clock::now();
        int slice = kSliceMs;
        if (!su_.no_timeout) {
            if (now >= deadline) return;
            // Rounded up: with 0.4 ms left, rounding down would give poll a timeout of 0 and the
            // loop would spin until the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            slice = static_cast<int>(std::min<std::int64_t>(left, kSliceMs));
        }
        fds.clear();
        owner.clear();
        for (auto& sp : seats_) {
            Seat& s = *sp;
            if (!s.live) continue;
            // Seats that have answered stay in the set too, so extra lines and a closed output are
            // noticed during the wait.
            fds.push_back({s.child.out, POLLIN, 0});
            owner.push_back(&s);
            // Watched only while bytes are left, since a pipe with room is always writable and
            // would wake poll at once each time.
            if (s.pending_off < s.pending.size()) {
                fds.push_back({s.child.in, POLLOUT, 0});
                owner.push_back(&s);
            }
            if (s.child.err >= 0) {
                fds.push_back({s.child.err, POLLIN, 0});
                owner.push_back(&s);
            }
        }
        const int rc = poll(fds.data(), fds.size(), slice);
        // An interrupted poll reports no events, so the loop below does nothing and the next round
        // looks at g_stop.
        if (rc < 0 && errno != EINTR) return;
        if (rc == 0) {
            // Quiet: look for bots that ended without closing their output
            // (something they started may still hold it open).
            for (auto& sp : seats_)
                if (sp->live && !sp->answered && child_exited(sp->child)) fail(*sp, "exited", tick);
            continue;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            Seat& s = *owner[i];
            // An earlier descriptor of the same seat may have failed it in this very pass, after
            // which its remaining entries are stale.
            if (!fds[i].revents || !s.live) continue;
            if (fds[i].fd == s.child.out) read_answers(s, tick, start);
            else if (fds[i].fd == s.child.in) flush(s);
            else if (fds[i].fd == s.child.err) drain_err(s);
        }
    }
}

void Host::finish_processes() {
    // Ending the input is how a bot learns the match is over; it gets a short
    // grace to exit on its own before the whole group is killed.
    for (auto& sp : seats_) close_fd(sp->child.in);
    // One deadline for all seats together, so the grace does not add up over the bots.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kGraceMs);
    while (Clock::now() < deadline) {
        bool running = false;
        for (auto& sp : seats_) {
            drain_err(*sp);
            // Output is still read so that a bot blocked on a full pipe can go on and exit. These
            // lines reach only the record file, not the game.
            if (sp->live && sp->child.out >= 0) {
                char buf[65536];
                ssize_t n = -1;
                for (int round = 0; round < kReadRounds && (n = read(sp->child.out, buf, sizeof buf)) > 0; ++round)
                    if (sp->rec_out.is_open()) sp->rec_out.write(buf, n);
                if (n == 0) close_fd(sp->child.out);
            }
            if (!child_exited(sp->child)) running = true;
        }
        if (!running) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<pid_t> groups;
    for (auto& sp : seats_) {
        Seat& s = *sp;
        // Asked before kill_child, so "killed after the match" is used only for a bot that was
        // still running.
        const bool ended = child_exited(s.child);
        drain_err(s);
        kill_child(s.child);
        // A seat that failed during the match keeps the exit text that fail() gave it.
        if (s.live) s.res->exit = ended ? describe_status(s.child.status) : "killed after the match";
        groups.push_back(s.child.pid);
    }
    leftovers_.sweep(-1, {}, groups);
    for (auto& sp : seats_) sp->res->leftovers = leftovers_.per_seat[static_cast<std::size_t>(sp->res->seat)];
    r_.leftovers_unknown = leftovers_.unknown;
}

void Host::abandon_processes() {
    std::vector<pid_t> groups;
    for (auto& sp : seats_) {
        kill_child(sp->child);
        // After a failed start some seats have no process yet, and those must not add a group to
        // the list.
        if (sp->child.pid > 0) groups.push_back(sp->child.pid);
    }
    leftovers_.sweep(-1, {}, groups);
}

bool Host::run(std::string& err) {
    // Without this, writing to a bot that has gone would end the arena itself; now write returns
    // EPIPE and flush fails that seat.
    std::signal(SIGPIPE, SIG_IGN);
    // The page is built from the replay text, so it needs a replay even when no replay file is
    // asked for.
    const bool want_replay = !su_.replay_path.empty() || !su_.html_path.empty();
    with_io_ = want_replay && su_.replay_io;
    io_err_ = with_io_ && !su_.log_dir.empty();
    // These flags must be set before start(), which reads draw_ when it spawns the bots.
    draw_ = want_replay && su_.draw;
    const bool started = start(err);
    if (!started) {
        abandon_processes();
        return false;
    }
    const Config& cfg = su_.cfg;
    auto map = std::make_shared<const Map>(su_.map.map);
    // The length is the smaller of max_ticks and STEPS, with STEPS counted as at least 1.
    Game g = initial_game(cfg, map, st_, std::min(su_.max_ticks, std::max<std::int64_t>(cfg.STEPS, 1)));

    ReplayWriter replay;
    if (want_replay && !replay.open(su_.replay_path, !su_.html_path.empty(), err)) {
        abandon_processes();
        return false;
    }
    const bool with_io = with_io_;
    if (draw_) replay.keep_draw(su_.draw_caps);
    r_.draw_kept = draw_;
    if (want_replay)
        replay.header(cfg, *map, st_, r_.seats, with_io, !su_.log_dir.empty(),
                      {!su_.no_timeout, su_.tick_ms, su_.first_tick_ms, su_.stall_after});
    std::vector<SeatIo> ios(static_cast<std::size_t>(st_.seats));
    std::vector<std::vector<std::string>> draws(static_cast<std::size_t>(st_.seats));
    std::vector<std::int64_t> draw_dropped(static_cast<std::size_t>(st_.seats));

    // The header is not counted in sent, so a bot's first line answers observation 0.
    for (int s = 0; s < st_.seats; ++s) queue(*seats_[static_cast<std::size_t>(s)], header_text(cfg, st_, *map, s));

    auto obs = std::make_unique<Obs>();
    std::string text;
    Action actions[kMaxSeats];
    while (!g.over && g.tick < su_.max_ticks && !g_stop) {
        const std::int64_t t = g.tick;
        // Taken once per tick, so all seats are shown the same past state.
        const Game::Snap& past = g.snapshot_at(seen_tick(cfg, t));
        for (int s = 0; s < st_.seats; ++s) {
            Seat& seat = *seats_[static_cast<std::size_t>(s)];
            build_obs(g, past, s, *obs);
            text.clear();
            append_obs(text, cfg, st_.seats, *obs);
            seat.answered = false;
            seat.act = Action{};
            // Reset before queue(), because a failure in there drains standard error into these
            // fields.
            if (with_io) {
                seat.io = SeatIo{};
                seat.io_err_bytes = 0;
                if (seat.live) read_ints(text, seat.io.obs);
            }
            seat.draw.clear();
            seat.draw_bytes = 0;
            seat.draw_dropped = 0;
            queue(seat, text);
            // Also counted for dead seats, so sent is t + 1 for every seat while tick t is being
            // answered.
            ++seat.sent;
        }
        // The clock starts after all observations are queued, so the seats share one start time
        // and one deadline.
        const auto begin = Clock::now();
        const auto deadline = begin + std::chrono::milliseconds(t == 0 ? su_.first_tick_ms : su_.tick_ms);
        wait_answers(t, begin, deadline);
        if (g_stop) break;  // an interrupted wait does not get to play its tick

        for (int s = 0; s < st_.seats; ++s) {
            Seat& seat = *seats_[static_cast<std::size_t>(s)];
            if (seat.live && !seat.answered) ++seat.res->timeouts;
            // Any answer in time sets the run back to 0, a malformed one included. Dead seats stay
            // at 0.
            seat.missed_in_row = seat.live && !seat.answered ? seat.missed_in_row + 1 : 0;
            actions[s] = seat.live && seat.answered ? seat.act : Action{};
        }
        if (want_replay) replay.begin_tick(g, actions);
        // Has to come before the fields below are moved out, as it may still add lines to this
        // tick's record and drawing.
        if (with_io || draw_) settle_err();
        if (with_io) {
            for (int s = 0; s < st_.seats; ++s) {
                Seat& seat = *seats_[static_cast<std::size_t>(s)];
                SeatIo& io = ios[static_cast<std::size_t>(s)];
                io = std::move(seat.io);
                // The answer is looked at first, so a seat that answered and then died in the same
                // tick still shows its answer.
                if (seat.answered) io.status = seat.act_malformed ? IO_MALFORMED : IO_ANSWERED;
                else io.status = seat.live ? IO_NO_ANSWER : IO_GONE;
                if (!seat.answered) io.us = -1;
            }
            replay.tick_io(t, ios);
        }
        if (draw_) {
            for (int s = 0; s < st_.seats; ++s) {
                Seat& seat = *seats_[static_cast<std::size_t>(s)];
                draws[static_cast<std::size_t>(s)] = std::move(seat.draw);
                seat.draw.clear();
                draw_dropped[static_cast<std::size_t>(s)] = seat.draw_dropped;
                seat.res->draw_dropped += seat.draw_dropped;
            }
            replay.tick_draw(draws, draw_dropped);
        }
        // Cleared before the step, so that end_tick gets the events of this tick only.
        g.events.clear();
        g.step(actions);
        if (want_replay) replay.end_tick(g.events);
        // wait_answers looks for ended processes only among seats that still owe an answer. One
        // that answered and then exited is found here.
        for (auto& sp : seats_)
            if (sp->live && child_exited(sp->child)) fail(*sp, "exited", t);
        for (auto& sp : seats_) {
            // A stall_after of 0 or less turns this off. With 50, the seat fails at the fiftieth
            // missed tick in a row.
            if (!sp->live || su_.stall_after <= 0 || sp->missed_in_row < su_.stall_after) continue;
            fail(*sp, "stalled: no answer in time for " + std::to_string(sp->missed_in_row) + " ticks", t);
            sp->res->stalled = true;
        }
        // Nobody is left to play against: the rest would only cost time.
        const bool any_stalled = std::any_of(seats_.begin(), seats_.end(), [](auto& sp) { return sp->res->stalled; });
        // Needs at least one stalled seat: when bots have only crashed, the match is played to its
        // normal end.
        if (any_stalled && !g.over && g.tick < su_.max_ticks && one_side_left()) {
            r_.stall_end = true;
            break;
        }
    }
    r_.interrupted = g_stop != 0;
    // Comes before the replay is finished, because it fills in the exit texts and leftovers of the
    // result that finish() is given.
    finish_processes();

    r_.ticks = g.tick;
    r_.over = g.over;
    r_.winner = g.winner;
    for (int s = 0; s < st_.seats; ++s) {
        SeatResult& sr = r_.seats[static_cast<std::size_t>(s)];
        const Seat& seat = *seats_[static_cast<std::size_t>(s)];
        sr.score = g.fighters[s][fs::score];
        sr.kills = g.fighters[s][fs::kills];
        sr.alive = g.fighters[s][fs::alive] != 0;
        // -1 marks a fighter that was still alive at the end.
        sr.death_tick = sr.alive ? -1 : g.fighters[s][fs::death_tick];
        // The mean covers only answers that came in time, and a seat without one gets 0.
        sr.resp_mean_ms = sr.answers > 0 ? seat.resp_sum / static_cast<double>(sr.answers) : 0.0;
    }
    if (want_replay && !replay.finish(g, r_, err)) return false;
    if (!su_.html_path.empty()) {
        std::string title = "Replay";
        // Gives "Replay: a vs b vs c" for three bots in seat order.
        for (std::size_t s = 0; s < r_.seats.size(); ++s) title += (s ? " vs " : ": ") + r_.seats[s].name;
        if (!write_text_file(su_.html_path, replay_page(su_.viewer_js, replay.text(), title), err)) return false;
    }
    return true;
}

}  // namespace

// Each call gets a fresh Host, but the stop flag is shared and not cleared here, so after
// request_stop a later match in the same process ends before its first tick.
bool run_match(const MatchSetup& setup, MatchResult& result, std::string& err) {
    Host host(setup, result);
    return host.run(err);
}

// Only sets the flag. A running match sees it at the latest after the current poll, which lasts at
// most kSliceMs, and then still ends its processes in order.
void request_stop() { g_stop = 1; }

}  // namespace kavro::arena
