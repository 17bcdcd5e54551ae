/*
 * Runs the planned matches of a tournament in child processes and turns their records into result
 * lines, statistics and an exit status. Runner::run reads the results file, queues the planned
 * matches it lacks, and then loops: MatchPool starts children up to the concurrency limit, wait()
 * collects those that ended, and finish() appends each record before counting it. Signal handlers
 * only set flags and write to a pipe that wait() polls; the loop reads those flags to stop
 * starting matches or to abandon the running ones. The child side is play_from_stdin, which reads
 * one job to the end of its input and answers with one JSON line.
 */
#include "tourney/runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "arena/match.hpp"
#include "arena/proc.hpp"
#include "tourney/results.hpp"

namespace kavro::tourney {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// The handler writes these two and ordinary code only reads them; sig_atomic_t is a type a handler
// may set without tearing.
volatile sig_atomic_t g_interrupts = 0;
volatile sig_atomic_t g_abandon = 0;
// Read end, then write end, of the pipe that wakes poll() in MatchPool::wait. Both stay -1 until
// install() makes it, and the handler and wait() each allow for that.
int g_wake[2] = {-1, -1};

// Does just what is allowed inside a signal handler: sets flags and calls write(). errno is put
// back because the interrupted code may be about to test it.
void on_signal(int sig) {
    const int saved = errno;
    if (sig == SIGINT) g_interrupts = g_interrupts + 1;
    else g_abandon = 1;
    // The first SIGINT leaves g_abandon at 0, so running matches finish; the second makes the
    // count 2 and sets it. SIGTERM and SIGHUP set it at once.
    if (g_interrupts >= 2) g_abandon = 1;
    if (g_wake[1] >= 0) {
        const char c = 1;
        // The result is ignored on purpose: the pipe does not block, and if it is full there are
        // already bytes enough to wake poll().
        [[maybe_unused]] ssize_t n = write(g_wake[1], &c, 1);
    }
    errno = saved;
}

// Fixed-point text with prec decimals, with NaN and the infinities spelled out.
std::string num(double v, int prec) {
    if (std::isnan(v)) return "n/a";
    if (!std::isfinite(v)) return v > 0 ? "inf" : "-inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", prec, v);
    // A value that rounds to zero has no sign.
    const std::string text = buf;
    // With one decimal, -0.04 prints as "-0.0", which holds nothing but sign, zeros and point, so
    // the sign goes and "0.0" is returned; -0.06 prints as "-0.1" and keeps it.
    return text.find_first_not_of("-0.") == std::string::npos && text[0] == '-' ? text.substr(1) : text;
}

}  // namespace

std::string duration_text(double s) {
    if (!std::isfinite(s) || s < 0) return "?";
    // Rounding comes before the choice of format, so 3599.6 becomes 3600 and prints as 1h00m, not
    // 60m00s. 65.4 gives 1m05s; from an hour up the seconds are dropped, so 7380 gives 2h03m.
    const long v = std::lround(s);
    char buf[32];
    if (v >= 3600) std::snprintf(buf, sizeof buf, "%ldh%02ldm", v / 3600, v / 60 % 60);
    else std::snprintf(buf, sizeof buf, "%ldm%02lds", v / 60, v % 60);
    return buf;
}

namespace interrupts {

bool install(std::string& err) {
    // The pipe is made once and reused by a later install(). O_NONBLOCK keeps the handler from
    // hanging on a full pipe and lets wait() read until it is empty; O_CLOEXEC keeps both ends out
    // of the match processes.
    if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        err = "pipe failed";
        return false;
    }
    // The zeroed flags leave out SA_RESTART, so a blocking read, write or waitpid may fail with
    // EINTR; the loops in this pool retry on it.
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
    // Writing a job to a match process that has already died must give an error from write(), not
    // kill the runner. So install() has to come before the first start().
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

// Gives the signals their default action again, so that one arriving during the final summary ends
// the program at once. The flags keep their values, since run() still needs them to choose its
// exit status.
void restore() {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
}

int count() { return g_interrupts; }
bool abandon() { return g_abandon != 0; }

}  // namespace interrupts

bool MatchPool::init(std::string& err) {
    std::error_code ec;
    // The link gives the path of the running program whatever argv[0] or the current directory
    // says. start() uses it for each match, so init() must come first.
    self_exe_ = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) err = "cannot find this program's own executable: " + ec.message();
    return !ec;
}

// A match runs in a process of its own: `tourney play` started afresh the
// way the arena starts bots (posix_spawn, so this process is not copied;
// its own process group, so the terminal's Ctrl-C comes here only), the job
// on its standard input and its record on its standard output.
bool MatchPool::start(const json& job, const PlayOptions& po, std::size_t tag, std::string& err) {
    // The child compares this pid with its real parent, to notice a runner that died before the
    // child could ask to be told of it.
    std::vector<std::string> argv = {self_exe_, "play", "--parent", std::to_string(getpid())};
    if (!po.replay_path.empty()) argv.insert(argv.end(), {"--replay", po.replay_path});
    // The replay options make sense only with a replay file, so they are not passed without one.
    if (!po.replay_path.empty() && po.replay_io) argv.push_back("--replay-io");
    if (!po.replay_path.empty() && po.draw) argv.push_back("--draw");
    if (!po.log_dir.empty()) argv.insert(argv.end(), {"--log-dir", po.log_dir});
    arena::Child c;
    if (!arena::spawn_child(argv, false, c, err)) {
        err = "cannot start a match process: " + err;
        return false;
    }
    // Jobs are a few kilobytes; the new process reads its job first.
    fcntl(c.in, F_SETFL, fcntl(c.in, F_GETFL) & ~O_NONBLOCK);
    const std::string text = job.dump();
    std::size_t off = 0;
    // A pipe may take fewer bytes than offered, so off moves on by what was really written until
    // the whole job is through.
    while (off < text.size()) {
        const ssize_t n = write(c.in, text.data() + off, text.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // it died at once: drain() reports how
        off += static_cast<std::size_t>(n);
    }
    // The child reads its input to the end before it parses the job; without this close it would
    // wait forever.
    arena::close_fd(c.in);
    Proc p;
    p.pid = c.pid;
    p.fd = c.out;
    p.tag = tag;
    // Kept to check the answer in drain(). A job without an id gets -1, the same default that
    // drain() uses for a record.
    p.id = job.value("id", std::int64_t{-1});
    running_.push_back(std::move(p));
    return true;
}

// Reads what the process wrote; true once it has ended, with e filled in.
bool MatchPool::drain(Proc& p, Ended& e) {
    char buf[65536];
    while (true) {
        const ssize_t n = read(p.fd, buf, sizeof buf);
        if (n > 0) {
            p.out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        // A failed read other than the two cases above also lands here and is treated like the
        // end.
        break;  // end of the pipe: the process is done
    }
    close(p.fd);
    // Marks the entry as finished; wait() removes entries with a negative fd after its loop.
    p.fd = -1;
    int status = 0;
    // Reaps the child so that no zombie is left, and gets the status used in the error text below.
    while (waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {}
    e = Ended{};
    e.tag = p.tag;
    // The false turns exceptions off: empty or broken output yields a discarded value, which the
    // next test catches.
    json rec = json::parse(p.out, nullptr, false);
    // A failure report from play_from_stdin is a valid object but carries no id, so it reads as
    // -1, differs from the job's id and takes this branch along with garbage and empty output.
    if (rec.is_discarded() || !rec.is_object() || rec.value("id", std::int64_t{-1}) != p.id) {
        // Once the matches were told to stop, a missing record is taken as the result of that, not
        // as a failure.
        if (g_abandon) {
            e.interrupted = true;
            return true;
        }
        const bool has_err = rec.is_object() && rec.contains("runner_error") && rec["runner_error"].is_string();
        e.error = has_err ? rec["runner_error"].get<std::string>()
                          : "the match process ended with " +
                std::string(WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                : "status " + std::to_string(WEXITSTATUS(status)));
        // A bot that cannot start here fails every later match too.
        e.bot_unavailable = has_err && rec.value("bot_unavailable", false);
        return true;
    }
    // The record of a match cut short is not passed on: e.record stays null, and finish() counts
    // the match as abandoned.
    if (rec.value("interrupted", false)) e.interrupted = true;
    else e.record = std::move(rec);
    return true;
}

std::vector<MatchPool::Ended> MatchPool::wait(int timeout_ms) {
    std::vector<Ended> ended;
    std::vector<pollfd> fds;
    // Slot 0 is the wake pipe, so slot i belongs to running_[i - 1]. Before install() the fd is
    // -1, which poll() skips, so the pool also works without the handlers.
    fds.push_back({g_wake[0], POLLIN, 0});
    for (const Proc& p : running_) fds.push_back({p.fd, POLLIN, 0});
    const int rc = poll(fds.data(), fds.size(), timeout_ms);
    // A signal during poll() ends here with EINTR and an empty list. The caller then looks at the
    // flags, and the byte left in the pipe is read on the next call.
    if (rc < 0) return ended;
    if (fds[0].revents && g_wake[0] >= 0) {
        char buf[64];
        // Empties the pipe; a byte left behind would make each later poll() return at once.
        while (read(g_wake[0], buf, sizeof buf) > 0) {}
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
        Ended e;
        // Any event counts, not just POLLIN: a child that closed its pipe without output may show
        // only POLLHUP.
        if (fds[i].revents && drain(running_[i - 1], e)) ended.push_back(std::move(e));
    }
    // Erasing waits until the slots above are done with, since it shifts the indexes they rely on.
    // Going backwards keeps the entries still to be checked in place.
    for (std::size_t i = running_.size(); i-- > 0;)
        if (running_[i].fd < 0) running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
    return ended;
}

void MatchPool::stop_all() {
    // The negative pid addresses the whole process group, which needs each child to lead its own.
    // The entries stay in running_ until wait() has seen their pipes end.
    for (const Proc& p : running_) kill(-p.pid, SIGTERM);
}

ProgressDisplay::ProgressDisplay(ProgressStyle style) {
    switch (style) {
        case ProgressStyle::tty: tty_ = true; break;
        case ProgressStyle::plain: tty_ = false; break;
        // The progress line goes to standard error, so that stream is tested; standard output may
        // be redirected without changing the display.
        default: tty_ = isatty(STDERR_FILENO) != 0;
    }
}

// Off a terminal, unforced updates print nothing, so the periodic calls of the main loop do not
// fill a log. On a terminal they are limited to one in 250 ms, while forced ones pass.
void ProgressDisplay::update(bool force, const std::function<std::string(std::size_t)>& line) {
    if (!tty_) {
        if (force) std::cerr << line(0) << '\n' << std::flush;
        return;
    }
    const auto now = Clock::now();
    if (!force && now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    // Within the terminal's width: a wrapped line cannot be redrawn in place.
    winsize ws{};
    const std::size_t width = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
    // The line is written over the old one, and the escape code then clears what a longer old line
    // left to the right.
    std::cerr << '\r' << line(width) << "\033[K" << std::flush;
    shown_ = true;
}

void ProgressDisplay::say(const std::string& msg) {
    // Clears the drawn line so that the message takes its place; the next update draws the
    // progress line again below it.
    if (tty_ && shown_) std::cerr << "\r\033[K";
    shown_ = false;
    std::cerr << "tourney: " << msg << '\n' << std::flush;
}

void ProgressDisplay::close() {
    if (tty_ && shown_) std::cerr << '\n';
    shown_ = false;
}

std::string progress_line(const ProgressParts& p, std::size_t width) {
    const std::string count = std::to_string(p.done) + "/" + std::to_string(p.total);
    const std::string running = p.running > 0 ? " (" + std::to_string(p.running) + " running)" : "";
    const std::string eta = p.rate > 0 ? "ETA " + duration_text(p.eta_s) : "";
    const std::string rate = p.rate > 0 ? num(p.rate, 1) + "/min, " : "";
    const std::string elo = p.has_elo ? "Elo " + num(p.elo, 1) + " +/- " + num(p.elo_err, 1) : "";
    const std::string llr = p.has_llr ? "LLR " + num(p.llr, 2) : "";
    const std::string bounds = p.has_llr ? " [" + num(p.lower, 2) + ", " + num(p.upper, 2) + "]" : "";
    // Adds a separator only when there is text after it, so a missing field leaves no stray " | ".
    auto part = [](const std::string& sep, const std::string& text) { return text.empty() ? "" : sep + text; };
    // From the whole line to the fewest fields: the count, then the LLR
    // (what decides the run), the Elo, the time left, the SPRT's bounds
    // (fixed for the run), the rest.
    const std::string levels[] = {
        count + " matches" + running + (eta.empty() ? "" : ", " + rate + eta) +
            part(" | ", p.has_elo ? p.label + ": " + elo : "") + part(" | ", llr + bounds),
        count + " matches" + part(", ", eta) + part(" | ", p.has_elo ? p.label + ": " + elo : "") +
            part(" | ", llr + bounds),
        count + " matches" + part(", ", eta) + part(" | ", elo) + part(" | ", llr + bounds),
        count + part(" ", eta) + part(" | ", elo) + part(" | ", llr + bounds),
        count + part(" ", eta) + part(" | ", elo) + part(" | ", llr),
        count + part(" | ", elo) + part(" | ", llr),
        count + part(" | ", p.has_llr ? llr : elo),
    };
    if (width == 0) return levels[0];
    // Strictly shorter than the width, which leaves the last column free: at width 80 a line of 79
    // characters fits and one of 80 falls to the next level.
    for (const std::string& l : levels)
        if (l.size() < width) return l;
    // Even the shortest level is too long, so it is cut to width - 1 characters; at width 1
    // nothing is left.
    return levels[std::size(levels) - 1].substr(0, width > 1 ? width - 1 : 0);
}

namespace {

// The bot of a record whose program or arguments are not the ones of this
// tournament (by identity), as "bot 'NAME'"; empty when every seat matches.
std::string changed_bot(const Tournament& t, const json& rec) {
    // A record without an identity reads as "", which differs from any bot that has one, hence the
    // hedged wording for that case. Seats whose bot name is not in this tournament are passed
    // over.
    for (const json& seat : rec["seats"]) {
        const std::string name = seat.value("bot", ""), ident = seat.value("identity", "");
        for (const Bot& b : t.bots)
            if (b.name == name && ident != b.identity)
                return ident.empty() ? "bot '" + name + "' (or not: the record, of an older tourney, does not say)"
                                     : "bot '" + name + "'";
    }
    return {};
}

// Holds the state of one run. The tournament and settings are kept by reference and must outlive
// it.
class Runner {
public:
    Runner(const Tournament& t, const RunSettings& rs) : t_(t), rs_(rs) {}
    int run();

private:
    bool start(std::size_t index);
    void finish(const MatchPool::Ended& e);
    void progress(bool force);
    std::string status_line(std::size_t width) const;
    void say(const std::string& msg) { display_.say(msg); }
    bool sprt_decided() const;

    const Tournament& t_;
    const RunSettings& rs_;
    std::vector<PlannedMatch> plan_;
    Tally tally_;
    std::vector<json> recs_;  // this plan's records, for the final summary
    int fd_ = -1;
    // Matches still to play, in plan order. The index into this list is the tag given to the pool,
    // which is how finish() finds the match again.
    std::vector<const PlannedMatch*> todo_;
    MatchPool pool_;
    std::int64_t total_ = 0, done_before_ = 0, done_now_ = 0, failed_ = 0, abandoned_ = 0;
    double host_s_ = 0, bots_s_ = 0;
    // Initialized from rs_, so rs_ has to stay declared above it.
    ProgressDisplay display_{rs_.progress};
    bool write_failed_ = false;
    std::string unavailable_;  // why a bot cannot play here; stops the run
    Clock::time_point t0_ = Clock::now();
};

bool Runner::sprt_decided() const {
    if (!rs_.sprt_on) return false;
    bool avail = false;
    // avail tells whether there is an LLR to judge; without one the test counts as still running.
    const double llr = headline_llr(tally_, rs_.sprt, avail);
    return avail && sprt_state(llr, rs_.sprt) != SprtState::running;
}

std::string Runner::status_line(std::size_t width) const {
    ProgressParts p;
    p.done = done_before_ + done_now_;
    p.total = total_;
    p.running = pool_.running();
    const double mins = std::chrono::duration<double>(Clock::now() - t0_).count() / 60;
    // The rate uses matches of this run only, as resumed ones took no time now. With 10 resumed,
    // 30 played in 10 minutes and 100 planned, the rate is 3 a minute and the 60 left give 60 / 3
    // * 60 = 1200 seconds.
    if (done_now_ > 0 && mins > 0) {
        p.rate = static_cast<double>(done_now_) / mins;
        p.eta_s = static_cast<double>(total_ - p.done) / p.rate * 60;
    }
    Trinomial tri;
    Pentanomial penta;
    bool pairs = false;
    if (tally_.headline(tri, penta, pairs, p.label) && tri.games() > 0) {
        const EloEstimate e = elo_trinomial(tri);
        p.has_elo = true;
        p.elo = e.elo;
        p.elo_err = e.err;
        if (rs_.sprt_on && tally_.headline_is_pair()) {
            p.has_llr = true;
            // Uses the pentanomial counts when the headline has pairs, otherwise the single-game
            // counts.
            p.llr = pairs ? llr_pentanomial(penta, rs_.sprt) : llr_trinomial(tri, rs_.sprt);
            p.lower = sprt_lower(rs_.sprt);
            p.upper = sprt_upper(rs_.sprt);
        }
    }
    return progress_line(p, width);
}

// On a terminal the line is redrawn in place; elsewhere every finished
// match prints one plain line.
void Runner::progress(bool force) {
    display_.update(force, [this](std::size_t width) { return status_line(width); });
}

// Name of a replay while its match is being played; finish() renames or removes it, so a
// half-written replay does not carry the final name. Empty when no replays are wanted.
std::string replay_part(const std::string& dir, std::int64_t id) {
    return dir.empty() ? "" : replay_file(dir, id) + ".part";
}

bool Runner::start(std::size_t index) {
    const PlannedMatch& m = *todo_[index];
    PlayOptions po;
    po.replay_path = replay_part(rs_.replays_dir, m.id);
    po.replay_io = rs_.replay_io;
    po.draw = rs_.draw;
    if (!rs_.log_dir.empty()) po.log_dir = match_log_dir(rs_.log_dir, m.id);
    std::string err;
    if (!pool_.start(job_json(t_, m), po, index, err)) {
        say(err);
        return false;
    }
    return true;
}

void Runner::finish(const MatchPool::Ended& e) {
    const PlannedMatch& m = *todo_[e.tag];
    const std::string replay_tmp = replay_part(rs_.replays_dir, m.id);
    auto drop_replay = [&] {
        if (!replay_tmp.empty()) std::remove(replay_tmp.c_str());
    };
    // No record means no game: nothing is written or tallied, so a later run finds the match
    // missing and plays it again.
    if (e.record.is_null()) {
        drop_replay();
        if (e.interrupted) {
            ++abandoned_;
            return;
        }
        ++failed_;
        say("match " + std::to_string(m.id) + " was not played: " + e.error);
        // A bot that cannot start here fails every later match too:
        // stop rather than count forfeits that are not games.
        if (e.bot_unavailable && unavailable_.empty()) unavailable_ = e.error;
        return;
    }
    json rec = e.record;
    if (!replay_tmp.empty()) {
        if (keep_replay(rec, rs_.keep, t_.bots[0].name)) {
            const std::string final_name = replay_file(rs_.replays_dir, m.id);
            // Renamed before the record is written, so that the line can name the final file; if
            // renaming fails, the record has no "replay" field.
            if (std::rename(replay_tmp.c_str(), final_name.c_str()) == 0) rec["replay"] = final_name;
        } else {
            drop_replay();
        }
    }
    if (rs_.sprt_on) rec["sprt"] = {rs_.sprt.elo0, rs_.sprt.elo1, rs_.sprt.alpha, rs_.sprt.beta};
    std::string err;
    // The line is written before anything is counted, so the totals hold no match that the file
    // lacks. A failure here makes run() abandon the other matches, whose records could not be kept
    // either.
    if (!append_record(fd_, rec, err)) {
        say(err);
        write_failed_ = true;
        return;
    }
    ++done_now_;
    if (rec.contains("time") && rec["time"].is_object()) {
        host_s_ += rec["time"].value("host_cpu_s", 0.0);
        bots_s_ += rec["time"].value("bots_cpu_s", 0.0);
    }
    tally_.add(rec);
    recs_.push_back(rec);
    const std::string term = rec.value("termination", "normal");
    if (term != "normal" && term != "timeout") {
        std::string who;
        for (const json& s : rec["seats"])
            if (s.value("class", "normal") == term) who += " " + s.value("bot", "?");
        say("match " + std::to_string(m.id) + ": " + term + " (" + who.substr(1) + ")");
    }
    // Forced, because off a terminal this is what prints the line for each finished match.
    progress(true);
}

int Runner::run() {
    std::string err;
    if (!pool_.init(err)) {
        say(err);
        return 1;
    }
    plan_ = make_plan(t_);
    total_ = static_cast<std::int64_t>(plan_.size());

    // Resume: matches already in the results file are not played again;
    // a record for this id made with other options stops everything.
    std::string warn;
    // Opened, and so locked, before reading: no other runner can append between the read and the
    // cut further down.
    fd_ = open_results(rs_.results_path, err);
    if (fd_ < 0) {
        say(err);
        return 2;
    }
    ResultsFile rf;
    if (!read_results(rs_.results_path, rf, warn, err)) {
        say(err);
        return 2;
    }
    if (!warn.empty()) say(warn);
    std::map<std::int64_t, const PlannedMatch*> by_id;
    for (const PlannedMatch& m : plan_) by_id[m.id] = &m;
    std::set<std::int64_t> done;
    std::int64_t foreign = 0;
    for (const json& rec : rf.records) {
        const std::int64_t id = rec["id"].get<std::int64_t>();
        auto it = by_id.find(id);
        if (it == by_id.end()) {
            ++foreign;
            continue;
        }
        // The same id is not enough: the key must match too, or games played under other options
        // would enter these statistics.
        if (rec.value("key", "") != it->second->key) {
            say(rs_.results_path + " holds match " + std::to_string(id) +
                " played with other options (bots, maps, settings or limits); use another results file");
            return 2;
        }
        // Records of an older tourney that scored a bot which could not
        // start: no game; the match is played again.
        if (rec.value("termination", "") == "could-not-start") continue;
        const std::string changed = changed_bot(t_, rec);
        if (!changed.empty()) {
            say(rs_.results_path + " holds match " + std::to_string(id) + " played by another build of " + changed +
                "; the results would mix two programs under one name: use another results file");
            return 2;
        }
        // If an id occurs twice, only its first accepted record counts.
        if (done.insert(id).second) {
            tally_.add(rec);
            recs_.push_back(rec);
        }
    }
    if (foreign > 0)
        say(std::to_string(foreign) + " records of " + rs_.results_path +
            " are beyond this plan (more rounds?) and are left out of the statistics");
    done_before_ = static_cast<std::int64_t>(done.size());
    if (done_before_ > 0 && done_before_ < total_)
        say("resuming: " + std::to_string(done_before_) + " of " + std::to_string(total_) + " matches already played");

    // Comes after the checks, so a file refused above is left as it was, and before the first
    // append, so that a new record does not join onto a partial last line.
    if (!cut_results(fd_, rf.good_bytes, err)) {
        say(err);
        return 1;
    }
    if (!rs_.replays_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(rs_.replays_dir, ec);
        if (ec) {
            say("cannot create " + rs_.replays_dir + ": " + ec.message());
            return 1;
        }
    }

    // Up to here a signal simply ends the program, as no match is running yet.
    if (!interrupts::install(err)) {
        say(err);
        return 1;
    }

    for (const PlannedMatch& m : plan_)
        if (!done.count(m.id)) todo_.push_back(&m);
    std::size_t next = 0;
    const double self0 = cpu_seconds(RUSAGE_SELF);
    // The resumed records alone may already decide the SPRT; then no match is started.
    bool told_stop = false, abandon_sent = false, decided = sprt_decided();
    progress(true);
    while (true) {
        const bool stopping =
            interrupts::count() > 0 || interrupts::abandon() || decided || write_failed_ || !unavailable_.empty();
        if (interrupts::count() > 0 && !told_stop && pool_.running() > 0 && !interrupts::abandon()) {
            say("interrupt: no new matches; finishing the " + std::to_string(pool_.running()) +
                " running (Ctrl-C again to abandon them)");
            told_stop = true;
        }
        // Sent once. The loop goes on afterwards until the stopped processes have been collected.
        // A decided SPRT or an unavailable bot does not come here: those running matches finish
        // and are recorded.
        if ((interrupts::abandon() || write_failed_) && !abandon_sent) {
            pool_.stop_all();
            abandon_sent = true;
        }
        while (!stopping && static_cast<int>(pool_.running()) < rs_.concurrency && next < todo_.size()) {
            // next does not move on a failed start, so the same match is tried again after the
            // next wait, provided others are running. With none running the loop ends and the
            // match counts as not played.
            if (!start(next)) break;
            ++next;
        }
        if (pool_.running() == 0) break;
        for (const MatchPool::Ended& e : pool_.wait(display_.tty() ? 250 : 1000)) finish(e);
        // Once true it stays true, even if matches that were still running move the LLR back
        // between the bounds.
        if (!decided) decided = sprt_decided();
        progress(false);
    }
    // RUSAGE_SELF leaves out child processes, so this is the runner's own cost; the matches' CPU
    // time comes from their records.
    const double runner_s = cpu_seconds(RUSAGE_SELF) - self0;
    display_.close();
    close(fd_);
    interrupts::restore();

    // The summary covers every match of this plan in the results file, in
    // the order of the plan, so that it does not depend on which match
    // happened to end first.
    const Tally final_tally = tally_records(recs_);
    json summary = summary_json(final_tally, rs_.sprt_on ? &rs_.sprt : nullptr);
    const double match_s = host_s_ + bots_s_;
    const double minutes = std::chrono::duration<double>(Clock::now() - t0_).count() / 60;
    summary["planned"] = total_;
    summary["runner"] = {{"matches_this_run", done_now_},
                         {"concurrency", rs_.concurrency},
                         {"runner_cpu_s", runner_s},
                         {"match_host_cpu_s", host_s_},
                         {"bots_cpu_s", bots_s_},
                         {"runner_share", match_s > 0 ? runner_s / match_s : 0.0},
                         {"matches_per_minute", minutes > 0 ? static_cast<double>(done_now_) / minutes : 0.0}};
    if (!rs_.summary_path.empty()) {
        std::ofstream sf(rs_.summary_path, std::ios::trunc);
        sf << summary.dump(2) << '\n';
        if (!sf) say("cannot write " + rs_.summary_path);
    }
    print_summary(std::cout, final_tally, rs_.sprt_on ? &rs_.sprt : nullptr);
    if (done_now_ > 0)
        std::cout << "runner: " << num(runner_s, 3) << " s CPU for " << done_now_ << " matches, "
                  << num(match_s > 0 ? 100 * runner_s / match_s : 0, 2) << "% of the matches' " << num(match_s, 2)
                  << " s (hosts " << num(host_s_, 2) << " s, bots " << num(bots_s_, 2) << " s); "
                  << num(minutes > 0 ? static_cast<double>(done_now_) / minutes : 0, 1)
                  << " matches/min at concurrency " << rs_.concurrency << '\n';
    std::cout << std::flush;

    const std::int64_t played = done_before_ + done_now_;
    // The order of these tests sets the exit status. A decided SPRT comes first, as the matches
    // left over are then not missing.
    if (decided) {
        std::cerr << "tourney: SPRT decided after " << played << " matches\n";
        return write_failed_ ? 1 : 0;
    }
    // An interrupt that came while the last matches finished leaves played equal to total_ and is
    // not reported as a stop.
    if (played < total_ && (interrupts::count() > 0 || interrupts::abandon())) {
        std::cerr << "tourney: stopped with " << played << " of " << total_ << " matches played";
        if (abandoned_ > 0) std::cerr << " (" << abandoned_ << " abandoned)";
        std::cerr << "; to resume:\n  " << rs_.resume_command << '\n';
        // The shell convention for a program ended by SIGINT: 128 + 2.
        return 130;
    }
    if (!unavailable_.empty()) {
        std::cerr << "tourney: stopped with " << played << " of " << total_ << " matches played: " << unavailable_
                  << "; no game was counted for it. Fix the bot and run the same command to resume:\n  "
                  << rs_.resume_command << '\n';
        return 1;
    }
    if (failed_ > 0 || write_failed_ || played < total_) {
        std::cerr << "tourney: " << (total_ - played)
                  << " matches were not played; run the same command to retry them\n";
        return 1;
    }
    return 0;
}

}  // namespace

int run_tournament(const Tournament& t, const RunSettings& rs) {
    Runner r(t, rs);
    return r.run();
}

namespace {

void on_play_signal(int) { arena::request_stop(); }

}  // namespace

int play_from_stdin(pid_t parent, const PlayOptions& po) {
    if (parent > 0) {
        // The match ends with the runner, however the runner ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that dies after the prctl call; if the runner was
        // gone before it, the parent pid has already changed and the process leaves here.
        if (getppid() != parent) return 3;
    }
    struct sigaction sa {};
    sa.sa_handler = on_play_signal;
    sigemptyset(&sa.sa_mask);
    // Both signals ask the arena to stop rather than kill the process, so it can still write an
    // answer. SIGTERM is what stop_all() sends and what the kernel sends when the runner dies.
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::ostringstream in;
    in << std::cin.rdbuf();
    const json job = json::parse(in.str(), nullptr, false);
    json rec;
    PlayError pe;
    if (job.is_discarded() || !job.is_object()) {
        pe.message = "the job on standard input is not a JSON object";
    } else if (play_job(job, po, rec, pe)) {
        std::cout << rec.dump() << '\n' << std::flush;
        // The state after the flush shows whether the record really went out; if not, the status
        // is 1.
        return std::cout ? 0 : 1;
    }
    // Carries no id, which is how drain() tells this report from a match record.
    json out{{"runner_error", pe.message}};
    if (pe.bot_unavailable) out["bot_unavailable"] = true;
    std::cout << out.dump() << '\n' << std::flush;
    if (parent <= 0) std::cerr << "tourney play: " << pe.message << '\n';  // the runner reports it otherwise
    return 1;
}

std::string shell_quote_args(int argc, char** argv) {
    std::string out;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (i) out += ' ';
        // Plain means made up of characters from this list alone; anything else is quoted. An
        // empty argument is not plain and becomes '', as it would otherwise vanish from the
        // command.
        const bool plain = !a.empty() &&
            a.find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                "0123456789_-+=/.,:@%") == std::string::npos;
        if (plain) {
            out += a;
            continue;
        }
        out += '\'';
        for (char c : a) {
            // A single quote cannot stand inside single quotes, so the quoting is closed, an
            // escaped quote added and the quoting opened again: it's becomes 'it'\''s'.
            if (c == '\'') out += "'\\''";
            else out += c;
        }
        out += '\'';
    }
    return out;
}

}  // namespace kavro::tourney
