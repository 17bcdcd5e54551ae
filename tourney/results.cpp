/*
 * Plays a planned match from its JSON job, keeps the outcome as one JSON line in a results file,
 * and turns such lines back into standings, Elo, SPRT and ratings. A job goes through job_setup
 * and the arena, and match_record or start_failure_record shapes what came out of it. On the way
 * back, read_results checks the lines, Tally::add folds them into per-bot and per-pair counts, and
 * summary_json and print_summary present one Tally in two forms. Continuing a file needs an order:
 * read_results finds good_bytes, cut_results drops what lies behind it, and then append_record may
 * write through the locked descriptor from open_results.
 */
#include "tourney/results.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>

#include "arena/html.hpp"
#include "arena/match.hpp"
#include "arena/wire.hpp"
#include "arena/rng.hpp"

namespace kavro::tourney {

using nlohmann::json;

// Seconds and microseconds are summed apart: 1 s 600000 us of user time and 2 s 700000 us of
// system time give 3 + 1.3 = 4.3. The figure is a running total, not the cost of one call, and
// RUSAGE_CHILDREN covers just those children that have ended and been waited for.
double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
        static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// These strings are stored in the records as class and termination, and Tally counts by them.
// Changing one splits the counts between older and newer lines of a results file, and
// print_summary compares against three of them by text.
const char* term_name(Term t) {
    switch (t) {
        case Term::normal: return "normal";
        case Term::timeout: return "timeout";
        case Term::malformed: return "malformed";
        case Term::stall: return "stall";
        case Term::crash: return "crash";
        case Term::no_start: return "could-not-start";
    }
    return "?";
}

bool forfeits(Term t) { return t == Term::stall || t == Term::crash || t == Term::no_start; }

// The order of the tests decides the class, since one seat can meet several of them. A hung bot
// may also be flagged as crashed, so the stall test has to come before the plain crash test.
Term seat_term(const arena::SeatResult& s) {
    // A bot that stops reading its input or answers fewer ticks in time than
    // it misses has hung: told apart from one that died.
    if (s.stalled || (s.crashed && s.crash_reason == "stopped reading its input")) return Term::stall;
    if (s.crashed) return Term::crash;
    // Equality counts as a stall: 5 timeouts against 5 answers is a stall and forfeits, while 4
    // against 5 falls through and is at worst malformed or timeout. The test for more than zero
    // timeouts keeps a seat with no answers and no timeouts out of it.
    if (s.timeouts > 0 && s.timeouts >= s.answers) return Term::stall;
    if (s.malformed > 0) return Term::malformed;
    if (s.timeouts > 0) return Term::timeout;
    return Term::normal;
}

// terms must hold one entry per seat, in the order of r.seats, because both are read with the same
// index. Team matches place sides, and the others rank seats through a single sortable key.
std::vector<int> placements(const arena::MatchResult& r, const std::vector<Term>& terms) {
    const std::size_t n = r.seats.size();
    std::vector<int> place(n, 1);
    if (r.team_mode) {
        bool fault[2] = {false, false};
        for (std::size_t s = 0; s < n; ++s)
            if (forfeits(terms[s])) fault[r.seats[s].team & 1] = true;
        // A fault on one side overrides the arena's winner: if a seat of side 0 forfeits and none
        // of side 1 does, winner becomes 1 and all seats of side 0 get place 2. Faults on both
        // sides cancel out to -1, which leaves everyone at place 1.
        std::int64_t winner = r.winner;
        if (fault[0] != fault[1]) winner = fault[0] ? 1 : 0;
        else if (fault[0]) winner = -1;
        // Sides place, not seats: 1 and 2 (1 for all after a draw).
        for (std::size_t s = 0; s < n; ++s)
            if (winner >= 0 && (r.seats[s].team & 1) != winner) place[s] = 2;
        return place;
    }
    // One number per seat, larger is better: the maximum for a survivor, the death tick for a dead
    // bot, -2 for a forfeit. Forfeits are tested first, so a stalled bot that is still alive at
    // the end ranks last. Clamping death ticks to 0 keeps every other seat above -2.
    std::vector<std::int64_t> key(n);
    for (std::size_t s = 0; s < n; ++s) {
        const arena::SeatResult& sr = r.seats[s];
        if (forfeits(terms[s])) key[s] = -2;
        else if (sr.alive) key[s] = std::numeric_limits<std::int64_t>::max();
        else key[s] = std::max<std::int64_t>(sr.death_tick, 0);
    }
    // A place is one plus the number of seats with a larger key, so ties share a place and the
    // next one is skipped. Two survivors, a death at tick 120 and a forfeit give places 1, 1, 3,
    // 4.
    for (std::size_t s = 0; s < n; ++s)
        for (std::size_t o = 0; o < n; ++o)
            if (key[o] > key[s]) ++place[s];
    return place;
}

json job_json(const Tournament& t, const PlannedMatch& m) {
    const BookMap& bm = t.book[static_cast<std::size_t>(m.map)];
    json map{{"name", bm.name}};
    if (bm.generated) {
        map["gen"] = bm.seed;
        if (!bm.size.empty()) map["size"] = bm.size;
    } else if (bm.file.empty()) {
        map["builtin"] = true;
    } else {
        map["file"] = bm.file;
        map["hash"] = bm.hash;
    }
    json seats = json::array();
    for (int b : m.seat_bot) {
        const Bot& bot = t.bots[static_cast<std::size_t>(b)];
        seats.push_back({{"bot", bot.name}, {"command", bot.argv}});
    }
    // The first bot is the candidate in every format but round robin, and the second is the
    // baseline in a free-for-all that has one. Otherwise these are empty strings, which Tally::add
    // and headline read as no such bot. A null timeout means no time limits, else it is the pair
    // of normal and first-tick limits.
    return {{"id", m.id},
            {"key", m.key},
            {"format", format_name(t.format)},
            {"candidate", t.format == Format::round_robin ? "" : t.bots[0].name},
            {"baseline", t.format == Format::ffa && t.baseline ? t.bots[1].name : ""},
            {"round", m.round},
            {"group", m.group},
            {"rotation", m.rotation},
            {"rotations", rotations(t)},
            {"map", map},
            {"mode", t.cfg.MODE},
            {"settings", settings_json(t.cfg)},
            {"ticks_limit", t.max_ticks},
            {"timeout", t.no_timeout ? json(nullptr) : json{t.timeout_ms, t.first_timeout_ms}},
            {"stall_after", t.stall_after},
            {"seats", seats}};
}

namespace {

// The fields a record repeats from its job.
json base_record(const json& job) {
    // A field the job lacks is left out, not written as null, because is_record refuses a null
    // where it expects a string or an integer. A new job field reaches the records just by being
    // added to this list.
    json j = json::object();
    for (const char* k : {"id", "key", "format", "candidate", "baseline", "round", "group", "rotation", "rotations",
                          "map", "mode", "settings", "ticks_limit", "stall_after"})
        if (job.contains(k)) j[k] = job[k];
    return j;
}

// Members of time must stay numbers: is_record refuses a line in which one of them is anything
// else.
json times_json(const CpuTimes& c) {
    return {{"start", c.start_unix}, {"wall_s", c.wall_s}, {"host_cpu_s", c.host_s}, {"bots_cpu_s", c.bots_s}};
}

// The job's match setup; false (err) for a job this program cannot play.
bool job_setup(const json& job, arena::MatchSetup& su, std::string& err) {
    // The at and get calls throw when a member is missing or has the wrong type. The handler at
    // the end turns that into err, so a malformed job ends as an ordinary false. su may be partly
    // filled by then and must not be played.
    try {
        // Settings go through the same strict key=value parser as text, so one it refuses stops
        // the job. MODE is set afterwards, so the job's mode member wins over a MODE among the
        // settings.
        for (auto& [k, v] : job.at("settings").items())
            if (!arena::apply_settings_strict(su.cfg, k + "=" + std::to_string(v.get<std::int64_t>()), err))
                return false;
        su.cfg.MODE = job.at("mode").get<std::int64_t>();
        const json& seats = job.at("seats");
        if (!seats.is_array() || seats.empty() || seats.size() > static_cast<std::size_t>(kMaxSeats)) {
            err = "a job needs 1 to 8 seats";
            return false;
        }
        // The order of the seats is kept, since the position in su.bots is the seat number that
        // play_job later matches against an error message.
        for (const json& s : seats) {
            arena::BotSpec b;
            b.name = s.at("bot").get<std::string>();
            b.argv = s.at("command").get<std::vector<std::string>>();
            if (b.argv.empty()) {
                err = "a seat without a command";
                return false;
            }
            su.bots.push_back(std::move(b));
        }
        // A job with neither gen nor file leaves bm.file empty and generated false, and the map is
        // then looked up by load_book_map from its name. The hash is compared if the job carries
        // one.
        const json& m = job.at("map");
        BookMap bm;
        bm.name = m.value("name", "");
        if (m.contains("gen")) {
            bm.generated = true;
            bm.seed = m.at("gen").get<std::uint64_t>();
            bm.size = m.value("size", "");
        } else if (m.contains("file")) {
            bm.file = m.at("file").get<std::string>();
        }
        if (!bm.file.empty()) {
            // Read once: the bytes that are checked are the bytes played.
            std::string text;
            if (!arena::read_text_file(bm.file, text, err)) return false;
            if (m.contains("hash") && hash_hex(text) != m.at("hash").get<std::string>()) {
                err = bm.file + " changed since the tournament was planned";
                return false;
            }
            std::istringstream in(text);
            if (!arena::read_map_file(in, su.map, err)) {
                err = bm.file + ": " + err;
                return false;
            }
            // A file can hold a map made for fewer players than the job has seats, so the spawn
            // points are counted here. For the other kinds load_book_map is given the seat count.
            if (su.map.spawn_count < static_cast<int>(seats.size())) {
                err = bm.file + " has too few spawn points";
                return false;
            }
        } else if (!load_book_map(bm, static_cast<int>(seats.size()), su.map, err)) {
            return false;
        }
        // A negative limit leaves the default of MatchSetup in place, while 0 is taken over as
        // given.
        const std::int64_t ticks = job.at("ticks_limit").get<std::int64_t>();
        if (ticks >= 0) su.max_ticks = ticks;
        const json& to = job.at("timeout");
        su.no_timeout = to.is_null();
        if (!su.no_timeout) {
            // The limits are read and checked as 64-bit values before the casts to int, so a huge
            // number is refused instead of wrapping into the valid range. Both ends count: 1 and
            // 3600000 are accepted.
            const std::int64_t a = to.at(0).get<std::int64_t>(), b = to.at(1).get<std::int64_t>();
            if (a < 1 || a > 3600000 || b < 1 || b > 3600000) {
                err = "time limits must be 1 to 3600000 ms";
                return false;
            }
            su.tick_ms = static_cast<int>(a);
            su.first_tick_ms = static_cast<int>(b);
        }
        const std::int64_t stall = job.value("stall_after", std::int64_t{arena::kDefaultStallAfter});
        if (stall < 0 || stall > 1000000) {
            err = "stall_after must be 0 to 1000000";
            return false;
        }
        su.stall_after = static_cast<int>(stall);
    } catch (const json::exception& e) {
        err = std::string("malformed job: ") + e.what();
        return false;
    }
    return true;
}

}  // namespace

// Works in two passes over the seats: placements needs the terms of all seats before the first
// place is known. terms, place and r.seats then run in parallel by index.
json match_record(const json& job, const arena::MatchResult& r, const CpuTimes& times) {
    json j = base_record(job);
    std::vector<Term> terms;
    for (const arena::SeatResult& s : r.seats) terms.push_back(seat_term(s));
    const std::vector<int> place = placements(r, terms);
    Term worst = Term::normal;
    json seats = json::array();
    for (std::size_t i = 0; i < r.seats.size(); ++i) {
        const arena::SeatResult& s = r.seats[i];
        // This compares enumerators by their order of declaration, so Term has to stay sorted from
        // least to most severe. Seats that ended normal, timeout and crash make the termination of
        // the match crash.
        worst = std::max(worst, terms[i]);
        seats.push_back({{"seat", s.seat},
                         {"team", s.team},
                         {"bot", s.name},
                         {"command", s.command},
                         {"place", place[i]},
                         {"class", term_name(terms[i])},
                         {"score", s.score},
                         {"kills", s.kills},
                         {"alive", s.alive},
                         {"death_tick", s.death_tick},
                         {"answers", s.answers},
                         {"timeouts", s.timeouts},
                         {"malformed", s.malformed},
                         {"crash_reason", s.crash_reason},
                         {"crash_tick", s.crash_tick},
                         {"exit", s.exit},
                         {"leftovers_killed", s.leftovers},
                         {"response_ms", {{"mean", s.resp_mean_ms}, {"max", s.resp_max_ms}}}});
    }
    j["seats"] = seats;
    j["ticks"] = r.ticks;
    j["over"] = r.over;
    j["winner"] = r.winner;
    j["termination"] = term_name(worst);
    // These flags are written when set and are otherwise absent, so a reader has to take a missing
    // one as false or zero.
    if (r.interrupted) j["interrupted"] = true;
    if (r.stall_end) j["stall_end"] = true;
    if (r.leftovers_unknown) j["leftovers_killed_unknown_seat"] = r.leftovers_unknown;
    j["time"] = times_json(times);
    return j;
}

// Builds a record without a MatchResult, from the job alone. The seat that failed gets place 2 and
// the others share place 1, so Tally::add scores it as a loss against each other bot. With
// bad_seat 1 in a two-seat job the places are 1 and 2.
json start_failure_record(const json& job, int bad_seat, const std::string& start_err, const CpuTimes& times) {
    json j = base_record(job);
    json seats = json::array();
    const json& js = job.at("seats");
    const std::int64_t mode = job.value("mode", std::int64_t{0});
    for (int s = 0; s < static_cast<int>(js.size()); ++s) {
        const bool bad = s == bad_seat;
        seats.push_back({{"seat", s},
                         {"team", mode == 2 ? s % 2 : s},
                         {"bot", js[static_cast<std::size_t>(s)].value("bot", "?")},
                         {"command", js[static_cast<std::size_t>(s)].value("command", json::array())},
                         {"place", bad ? 2 : 1},
                         {"class", bad ? "could-not-start" : "normal"},
                         {"error", bad ? start_err : ""}});
    }
    j["seats"] = seats;
    j["ticks"] = 0;
    j["over"] = false;
    j["winner"] = -2;
    j["termination"] = "could-not-start";
    j["error"] = start_err;
    j["time"] = times_json(times);
    return j;
}

// Returns true when record holds something to append, which includes a bot that could not start.
// It returns false with err when the job could not be set up or the arena failed for a reason not
// tied to a seat, and record is then left untouched.
bool play_job(const json& job, const std::string& replay_path, json& record, std::string& err) {
    // Durations come from the steady clock, which does not jump when the system time is set, and
    // the start stamp from the system clock. Measuring begins before job_setup, so loading the map
    // is part of wall_s.
    const auto t0 = std::chrono::steady_clock::now();
    CpuTimes times;
    times.start_unix =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    arena::MatchSetup su;
    if (!job_setup(job, su, err)) return false;
    su.replay_path = replay_path;

    arena::MatchResult r;
    std::string merr;
    const bool ok = arena::run_match(su, r, merr);
    times.host_s = cpu_seconds(RUSAGE_SELF);
    times.bots_s = cpu_seconds(RUSAGE_CHILDREN);  // the bots, reaped by now
    times.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (ok) {
        record = match_record(job, r, times);
        return true;
    }
    // "seat N: ..." names the bot that could not start; anything else is
    // the runner's own trouble (a replay that cannot be written, ...).
    int seat = -1;
    // atoi stops at the first character that is not a digit, so "seat 3: ..." gives 3. A message
    // without the prefix leaves seat at -1, and the range check below sends it back as a plain
    // error.
    if (merr.rfind("seat ", 0) == 0) seat = std::atoi(merr.c_str() + 5);
    if (seat < 0 || seat >= static_cast<int>(su.bots.size())) {
        err = merr;
        return false;
    }
    record = start_failure_record(job, seat, merr, times);
    return true;
}

namespace {

// The fields every statistic reads, with their types, so that a damaged or
// hand-edited line is refused instead of misread.
bool is_record(const json& r) {
    // Each contains test must come before the lookup of the same member: the [] operator on a
    // const json requires the key to exist. A line that failed to parse arrives here as a
    // discarded value.
    if (r.is_discarded() || !r.is_object() || !r.contains("id") || !r["id"].is_number_integer()) return false;
    if (!r.contains("seats") || !r["seats"].is_array()) return false;
    for (const json& s : r["seats"]) {
        if (!s.is_object() || !s.contains("bot") || !s["bot"].is_string() || !s.contains("place") ||
            !s["place"].is_number_integer())
            return false;
        // Optional members may be missing but not of a wrong type. Tally::add reads them through
        // value, which supplies a default for a missing key but throws on a member that does not
        // convert.
        for (const char* k : {"timeouts", "malformed"})
            if (s.contains(k) && !s[k].is_number_integer()) return false;
        if (s.contains("class") && !s["class"].is_string()) return false;
    }
    for (const char* k : {"format", "candidate", "baseline", "termination"})
        if (r.contains(k) && !r[k].is_string()) return false;
    for (const char* k : {"group", "rotation", "rotations"})
        if (r.contains(k) && !r[k].is_number_integer()) return false;
    if (r.contains("map") && (!r["map"].is_object() || (r["map"].contains("name") && !r["map"]["name"].is_string())))
        return false;
    if (r.contains("time")) {
        if (!r["time"].is_object()) return false;
        for (auto& [k, v] : r["time"].items())
            if (!v.is_number()) return false;
    }
    return true;
}

}  // namespace

// A missing file succeeds with an empty ResultsFile, so a first run needs no special case. The
// file itself is not changed here: a bad tail is reported through warn, dropped_tail and
// good_bytes, and cutting it is left to cut_results.
bool read_results(const std::string& path, ResultsFile& rf, std::string& warn, std::string& err) {
    rf = ResultsFile{};
    std::string text;
    if (access(path.c_str(), F_OK) != 0) return true;  // nothing played yet
    if (!arena::read_text_file(path, text, err)) return false;
    std::size_t pos = 0;
    std::int64_t line_no = 0;
    while (pos < text.size()) {
        ++line_no;
        const std::size_t nl = text.find('\n', pos);
        const bool complete = nl != std::string::npos;
        const std::string line = text.substr(pos, complete ? nl - pos : std::string::npos);
        json rec = json::parse(line, nullptr, false);
        const bool valid = is_record(rec);
        // A last line without its newline is dropped even if it parses, because the next appended
        // record would run on from it. A bad line is forgiven at the end of the file, where an
        // interrupted write leaves it, while one further up, even an empty one, is an error.
        if (!complete || !valid) {
            const bool last = !complete || nl + 1 == text.size();
            if (!last) {
                err = path + ":" + std::to_string(line_no) + ": not a match record; the file is damaged";
                return false;
            }
            warn = path + ":" + std::to_string(line_no) + ": dropping an incomplete last line (" +
                std::to_string(text.size() - pos) + " bytes); that match is played again";
            rf.dropped_tail = true;
            break;
        }
        rf.records.push_back(std::move(rec));
        pos = nl + 1;
        // Moves forward after a line has been accepted, so it is the length of the valid prefix.
        // Two records of 100 bytes with their newlines and a 30-byte tail give 202, and the
        // warning speaks of 30 bytes.
        rf.good_bytes = pos;
    }
    return true;
}

// The caller must keep the returned descriptor open for as long as it writes, since the lock goes
// when the descriptor is closed. O_CLOEXEC keeps programs started from this process from
// inheriting it and holding the lock on. O_APPEND puts writes at the current end, also after a
// cut.
int open_results(const std::string& path, std::string& err) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        err = "cannot open " + path + ": " + std::strerror(errno);
        return -1;
    }
    // Two runners appending to one file would play matches twice.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The message is built before close, which may change errno.
        err = errno == EWOULDBLOCK ? "another tourney is writing " + path
                                   : "cannot lock " + path + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// The size is compared first because ftruncate would also lengthen a shorter file and fill it with
// zero bytes. Call it while holding the lock and before the first append.
bool cut_results(int fd, std::uint64_t good_bytes, std::string& err) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > good_bytes &&
        ftruncate(fd, static_cast<off_t>(good_bytes)) != 0) {
        err = std::string("cannot cut the results file: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// dump without an indent puts no line break into the text, and breaks inside strings are escaped,
// so one record is exactly one line. write may take just part of it, hence the loop. If it fails
// midway, the partial line stays behind as the kind of tail that read_results drops.
bool append_record(int fd, const json& rec, std::string& err) {
    const std::string line = rec.dump() + '\n';
    std::size_t off = 0;
    while (off < line.size()) {
        const ssize_t n = write(fd, line.data() + off, line.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = std::string("cannot write the results file: ") + std::strerror(errno);
            return false;
        }
        off += static_cast<std::size_t>(n);
    }
    return true;
}

// The index is stable, as bots are added at the end and not reordered here. Adding one may move
// the vector's storage, so a BotRow reference must be taken after this call, as add does.
int Tally::bot_index(const std::string& name) {
    for (std::size_t i = 0; i < bots.size(); ++i)
        if (bots[i].name == name) return static_cast<int>(i);
    bots.push_back({});
    bots.back().name = name;
    return static_cast<int>(bots.size() - 1);
}

// Returns false and counts nothing for an id seen before, so a match that appears twice in a file
// scores once. Records without an id share -1, so just the first of them counts.
bool Tally::add(const json& rec) {
    const std::int64_t id = rec.value("id", std::int64_t{-1});
    if (!ids.insert(id).second) return false;
    ++matches;
    // The first record counted sets the format for the whole Tally; later ones are not compared
    // with it. Registering candidate and baseline at once gives them the lowest indexes whatever
    // seat they play, so their pair is stored from the candidate's side.
    if (format.empty()) {
        format = rec.value("format", "");
        candidate = rec.value("candidate", "");
        baseline = rec.value("baseline", "");
        rotations = rec.value("rotations", 2);
        if (!candidate.empty()) bot_index(candidate);
        if (!baseline.empty()) bot_index(baseline);
    }
    ++terms[rec.value("termination", "normal")];
    if (rec.contains("time")) {
        const json& tm = rec["time"];
        host_cpu_s += tm.value("host_cpu_s", 0.0);
        bots_cpu_s += tm.value("bots_cpu_s", 0.0);
        wall_s += tm.value("wall_s", 0.0);
    }
    const std::string map = rec.contains("map") ? rec["map"].value("name", "?") : "?";
    const json& seats = rec.contains("seats") ? rec["seats"] : json::array();
    std::vector<int> bot_of;
    std::vector<int> place;
    for (const json& s : seats) {
        const int b = bot_index(s.value("bot", "?"));
        bot_of.push_back(b);
        place.push_back(s.value("place", 1));
        BotRow& row = bots[static_cast<std::size_t>(b)];
        row.timeouts += s.value("timeouts", std::int64_t{0});
        row.malformed += s.value("malformed", std::int64_t{0});
        ++row.terms[s.value("class", "normal")];
    }
    // A bot plays one or more seats; it counts once per match, at its best place.
    std::map<int, int> best;
    for (std::size_t i = 0; i < bot_of.size(); ++i) {
        auto it = best.find(bot_of[i]);
        if (it == best.end() || place[i] < it->second) best[bot_of[i]] = place[i];
    }
    for (auto [b, p] : best) {
        BotRow& row = bots[static_cast<std::size_t>(b)];
        row.matches += 1;
        row.place_sum += p;
        if (p == 1) row.firsts += 1;
    }
    // Pairwise scores between different bots, averaged over their seats.
    std::map<std::pair<int, int>, std::pair<double, double>> cmp;
    // Compares seats of different bots in both directions, so cmp ends up with an entry for (a, b)
    // and one for (b, a). If one bot has places 1 and 3 and the other place 2, it scores 1 + 0
    // over 2 comparisons, which is 0.5 for the match.
    for (std::size_t i = 0; i < bot_of.size(); ++i)
        for (std::size_t j = 0; j < bot_of.size(); ++j) {
            if (bot_of[i] == bot_of[j]) continue;
            const double s = place[i] < place[j] ? 1.0 : (place[i] == place[j] ? 0.5 : 0.0);
            auto& c = cmp[{bot_of[i], bot_of[j]}];
            c.first += s;
            c.second += 1;
            BotRow& row = bots[static_cast<std::size_t>(bot_of[i])];
            auto& bs = row.by_seat[static_cast<int>(i)];
            bs.first += s;
            bs.second += 1;
            auto& bm = row.by_map[map];
            bm.first += s;
            bm.second += 1;
        }
    std::vector<std::tuple<int, int, double>> contrib;
    const std::int64_t group = rec.value("group", std::int64_t{-1});
    const int rotation = rec.value("rotation", 0);
    for (auto& [ab, c] : cmp) {
        // A match is a win or a loss when all comparisons between the two bots went one way, and
        // anything in between counts as a draw. Both directions update vs_all, while the pair row
        // and contrib take the one with the smaller index first, so that a match enters each pair
        // once.
        const double s = c.first / c.second;
        BotRow& row = bots[static_cast<std::size_t>(ab.first)];
        (s == 1 ? row.vs_all.wins : s == 0 ? row.vs_all.losses : row.vs_all.draws) += 1;
        if (ab.first > ab.second) continue;
        contrib.emplace_back(ab.first, ab.second, s);
        PairRow* pr = nullptr;
        for (PairRow& p : pairs)
            if (p.a == ab.first && p.b == ab.second) pr = &p;
        if (!pr) {
            pairs.push_back({});
            pr = &pairs.back();
            pr->a = ab.first;
            pr->b = ab.second;
        }
        (s == 1 ? pr->tri.wins : s == 0 ? pr->tri.losses : pr->tri.draws) += 1;
        // Seat-swapped pairs of a two-bot format make the pentanomial.
        if (rotations == 2 && format != "ffa" && group >= 0) {
            // The first game of a group waits here until the one with the other rotation arrives,
            // so other matches may finish in between. The sum of both scores runs from 0 to 2 and
            // is doubled into a slot from 0 to 4: a win and a draw give 1.5 and slot 3. Erasing
            // the group leaves just the unfinished ones.
            auto& g = pr->open_groups[group];
            g[rotation] = s;
            if (g.size() == 2) {
                const double sum = g.begin()->second + std::next(g.begin())->second;
                pr->penta.n[static_cast<std::size_t>(std::lround(sum * 2))] += 1;
                pr->open_groups.erase(group);
            }
        }
    }
    // One entry is added per counted match, even an empty one when a single bot held all seats.
    // ratings relies on this to draw whole matches.
    contributions.push_back(std::move(contrib));
    return true;
}

// Picks the one comparison that speaks for the tournament and sums its pair rows from the first
// bot's side. When it returns false the counts are empty and must not be used. has_pairs follows
// from the format alone and does not promise that a swapped pair is complete.
bool Tally::headline(Trinomial& tri, Pentanomial& penta, bool& has_pairs, std::string& label) const {
    tri = {};
    penta = {};
    has_pairs = format != "ffa";
    auto name_idx = [&](const std::string& n) {
        for (std::size_t i = 0; i < bots.size(); ++i)
            if (bots[i].name == n) return static_cast<int>(i);
        return -1;
    };
    // A row stored the other way round is turned over: wins and losses swap and the pentanomial is
    // mirrored, so 1 0 2 3 4 becomes 4 3 2 0 1. An index of -1 for an unknown name matches no row
    // and adds nothing.
    auto add_pair = [&](int a, int b) {
        for (const PairRow& p : pairs) {
            const bool fwd = p.a == a && p.b == b, rev = p.a == b && p.b == a;
            if (!fwd && !rev) continue;
            tri.wins += fwd ? p.tri.wins : p.tri.losses;
            tri.losses += fwd ? p.tri.losses : p.tri.wins;
            tri.draws += p.tri.draws;
            for (std::size_t k = 0; k < 5; ++k) penta.n[k] += fwd ? p.penta.n[k] : p.penta.n[4 - k];
        }
    };
    if (format == "gauntlet" && !candidate.empty()) {
        const int c = name_idx(candidate);
        for (std::size_t i = 0; i < bots.size(); ++i)
            if (static_cast<int>(i) != c) add_pair(c, static_cast<int>(i));
        label = candidate + " vs all";
        return c >= 0 && bots.size() >= 2;
    }
    if (format == "ffa" && !baseline.empty()) {
        add_pair(name_idx(candidate), name_idx(baseline));
        label = candidate + " vs " + baseline;
        return true;
    }
    // With three or more bots a round robin has no single comparison to report, so it falls
    // through to false.
    if (format == "round-robin" && bots.size() == 2) {
        add_pair(0, 1);
        label = bots[0].name + " vs " + bots[1].name;
        return true;
    }
    return false;
}

// Takes its own copy to sort. In id order the bot indexes, and with them the direction of each
// pair, do not depend on which match finished first. The stable sort lets the earlier line in the
// file win among equal ids.
Tally tally_records(std::vector<json> records) {
    std::stable_sort(records.begin(), records.end(), [](const json& a, const json& b) {
        return a.value("id", std::int64_t{-1}) < b.value("id", std::int64_t{-1});
    });
    Tally t;
    for (const json& r : records) t.add(r);
    return t;
}

// An LLR of 0 is also a valid result, so callers must look at available before using the value.
double headline_llr(const Tally& t, const SprtSetup& s, bool& available) {
    Trinomial tri;
    Pentanomial penta;
    bool pairs = false;
    std::string label;
    available = t.headline(tri, penta, pairs, label);
    if (!available) return 0;
    return pairs ? llr_pentanomial(penta, s) : llr_trinomial(tri, s);
}

namespace {

// Fills both halves of the two tables: a score of 0.5 for a adds 0.5 to b as well, and each adds
// one game. Taking pointers lets a resample name the same match several times without copying it.
std::vector<double> fit(const std::vector<const std::vector<std::tuple<int, int, double>>*>& matches, std::size_t n) {
    std::vector<std::vector<double>> score(n, std::vector<double>(n, 0)), games(n, std::vector<double>(n, 0));
    for (const auto* m : matches)
        for (auto [a, b, s] : *m) {
            score[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] += s;
            score[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)] += 1 - s;
            games[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] += 1;
            games[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)] += 1;
        }
    return bradley_terry(score, games, 1.0);
}

// JSON has no infinity or NaN, so an estimate or bound without a finite value becomes null.
json elo_json(const EloEstimate& e) {
    auto num = [](double v) { return std::isfinite(v) ? json(v) : json(nullptr); };
    return {{"n", e.games},    {"score", e.score}, {"elo", num(e.elo)},
            {"lo", num(e.lo)}, {"hi", num(e.hi)},  {"err", num(e.err)}};
}

json tri_json(const Trinomial& t) { return {{"wins", t.wins}, {"losses", t.losses}, {"draws", t.draws}}; }

// Formats in a stream of its own, so that std::fixed and the precision do not stick to the output
// stream, where print_summary prints plain counts.
std::string fixed(double v, int prec) {
    if (std::isnan(v)) return "n/a";
    if (!std::isfinite(v)) return v > 0 ? "inf" : (v < 0 ? "-inf" : "nan");
    std::ostringstream ss;
    ss << std::fixed << std::setprecision(prec) << v;
    return ss.str();
}

std::string elo_text(const EloEstimate& e) {
    if (e.games <= 0) return "n/a";
    return fixed(e.elo, 1) + " +/- " + fixed(e.err, 1) + " [" + fixed(e.lo, 1) + ", " + fixed(e.hi, 1) + "]";
}

}  // namespace

// Fits all matches once for the rating, then refits random draws of as many matches, with repeats,
// for the interval. Fewer than two bots give an empty list.
std::vector<Rating> ratings(const Tally& t, int resamples) {
    const std::size_t n = t.bots.size();
    std::vector<Rating> out(n);
    if (n < 2) return {};
    std::vector<const std::vector<std::tuple<int, int, double>>*> all;
    for (const auto& c : t.contributions) all.push_back(&c);
    const std::vector<double> base = fit(all, n);
    // Matches are resampled whole, so that the pairs of one free-for-all
    // match (which are not independent) stay together.
    std::vector<std::vector<double>> samples(n);
    // The seed is fixed, so the same Tally prints the same intervals each time. Without matches
    // the loop below does not run, which also avoids a modulo by zero, and the bounds fall back to
    // the rating itself.
    arena::SplitMix rng{0x5eed};
    std::vector<const std::vector<std::tuple<int, int, double>>*> pick(all.size());
    for (int r = 0; r < resamples && !all.empty(); ++r) {
        for (auto& p : pick) p = all[rng.next() % all.size()];
        const std::vector<double> e = fit(pick, n);
        for (std::size_t i = 0; i < n; ++i) samples[i].push_back(e[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        out[i].name = t.bots[i].name;
        out[i].elo = base[i];
        auto& s = samples[i];
        std::sort(s.begin(), s.end());
        // The lower index rounds down and the upper one up, so the interval errs on the wide side.
        // With 1000 samples 24.975 becomes 24 and 974.025 becomes 975, which leaves 24 samples
        // outside at either end.
        out[i].lo = s.empty() ? base[i] : s[static_cast<std::size_t>(0.025 * static_cast<double>(s.size() - 1))];
        out[i].hi =
            s.empty() ? base[i] : s[static_cast<std::size_t>(std::ceil(0.975 * static_cast<double>(s.size() - 1)))];
    }
    // Sorting comes last because until here a position in out is also the index of the bot in
    // t.bots and samples.
    std::sort(out.begin(), out.end(), [](const Rating& a, const Rating& b) { return a.elo > b.elo; });
    return out;
}

json summary_json(const Tally& t, const SprtSetup* sprt) {
    json j;
    j["format"] = t.format;
    j["matches"] = t.matches;
    j["terminations"] = t.terms;
    json bots = json::array();
    for (const Tally::BotRow& b : t.bots) {
        json seat = json::object(), map = json::object();
        // Object keys in JSON are strings, so the seat number is written as text. by_seat and
        // by_map hold sums and counts, which become averages here.
        for (auto& [s, v] : b.by_seat) seat[std::to_string(s)] = v.second > 0 ? v.first / v.second : 0.0;
        for (auto& [m, v] : b.by_map) map[m] = v.second > 0 ? v.first / v.second : 0.0;
        // A candidate or baseline is registered from the record's header and may have no seat in
        // any match so far. The checks for zero matches and zero games keep such a row from
        // dividing by zero. In score a draw is worth half a win.
        bots.push_back({{"name", b.name},
                        {"matches", b.matches},
                        {"firsts", b.firsts},
                        {"mean_place", b.matches > 0 ? b.place_sum / b.matches : 0.0},
                        {"pairwise", tri_json(b.vs_all)},
                        {"score", b.vs_all.games() > 0 ? (b.vs_all.wins + b.vs_all.draws / 2) / b.vs_all.games() : 0.0},
                        {"timeouts", b.timeouts},
                        {"malformed", b.malformed},
                        {"classes", b.terms},
                        {"score_by_seat", seat},
                        {"score_by_map", map}});
    }
    j["bots"] = bots;
    json pairs = json::array();
    for (const Tally::PairRow& p : t.pairs) {
        json pj{{"a", t.bots[static_cast<std::size_t>(p.a)].name},
                {"b", t.bots[static_cast<std::size_t>(p.b)].name},
                {"results", tri_json(p.tri)},
                {"elo", elo_json(elo_trinomial(p.tri))},
                {"los", likelihood_of_superiority(p.tri)},
                {"draw_ratio", draw_ratio(p.tri)}};
        // The pair statistics are left out until one swapped pair is complete, so a reader has to
        // test for these members.
        if (p.penta.pairs() > 0) {
            pj["pentanomial"] = p.penta.n;
            pj["elo_pairs"] = elo_json(elo_pentanomial(p.penta));
            pj["normalized_elo"] = elo_json(normalized_elo(p.penta));
        }
        pairs.push_back(pj);
    }
    j["pairs"] = pairs;
    Trinomial tri;
    Pentanomial penta;
    bool has_pairs = false;
    std::string label;
    if (t.headline(tri, penta, has_pairs, label)) {
        json h{{"label", label},
               {"results", tri_json(tri)},
               {"elo", elo_json(elo_trinomial(tri))},
               {"los", likelihood_of_superiority(tri)},
               {"draw_ratio", draw_ratio(tri)}};
        if (has_pairs) {
            h["pentanomial"] = penta.n;
            h["elo_pairs"] = elo_json(elo_pentanomial(penta));
            h["normalized_elo"] = elo_json(normalized_elo(penta));
        }
        // The choice between pentanomial and trinomial must stay the same as in headline_llr and
        // print_summary, or one Tally would show different LLRs in different places.
        if (sprt) {
            const double llr = has_pairs ? llr_pentanomial(penta, *sprt) : llr_trinomial(tri, *sprt);
            const SprtState st = sprt_state(llr, *sprt);
            h["sprt"] = {{"elo0", sprt->elo0},
                         {"elo1", sprt->elo1},
                         {"alpha", sprt->alpha},
                         {"beta", sprt->beta},
                         {"statistic", has_pairs ? "pentanomial" : "trinomial"},
                         {"llr", llr},
                         {"lower", sprt_lower(*sprt)},
                         {"upper", sprt_upper(*sprt)},
                         {"state", st == SprtState::running ? "running" : (st == SprtState::accept_h1 ? "H1" : "H0")}};
        }
        j["headline"] = h;
    }
    json rt = json::array();
    for (const Rating& r : ratings(t)) rt.push_back({{"name", r.name}, {"elo", r.elo}, {"lo", r.lo}, {"hi", r.hi}});
    j["ratings"] = rt;
    j["cpu"] = {{"match_wall_s", t.wall_s}, {"host_cpu_s", t.host_cpu_s}, {"bots_cpu_s", t.bots_cpu_s}};
    return j;
}

// Shows the same figures as summary_json for a terminal. The first column is as wide as the
// longest name plus two, and at least 6, so that the table and the ratings below it line up.
void print_summary(std::ostream& out, const Tally& t, const SprtSetup* sprt) {
    std::size_t w = 4;
    for (const auto& b : t.bots) w = std::max(w, b.name.size());
    const int nw = static_cast<int>(w + 2);
    out << t.matches << " matches (" << t.format << ")\n\n";
    out << std::left << std::setw(nw) << "bot" << std::right << std::setw(8) << "matches" << std::setw(8) << "wins"
        << std::setw(8) << "losses" << std::setw(8) << "draws" << std::setw(8) << "score" << std::setw(8) << "firsts"
        << std::setw(8) << "place" << std::setw(10) << "timeouts" << std::setw(10) << "malformed"
        << "  faults\n";
    for (const auto& b : t.bots) {
        std::string faults;
        // Names the classes that cost a bot its match. The three skipped here do not forfeit, and
        // timeouts and malformed answers have columns of their own.
        for (auto& [k, v] : b.terms)
            if (k != "normal" && k != "timeout" && k != "malformed") faults += k + " " + std::to_string(v) + " ";
        const double g = b.vs_all.games();
        // std::left and std::right stay in force until changed, while setw holds for one value, so
        // each row sets the alignment anew and each column its width.
        out << std::left << std::setw(nw) << b.name << std::right << std::setw(8) << b.matches << std::setw(8)
            << b.vs_all.wins << std::setw(8) << b.vs_all.losses << std::setw(8) << b.vs_all.draws << std::setw(8)
            << fixed(g > 0 ? (b.vs_all.wins + b.vs_all.draws / 2) / g : 0, 3) << std::setw(8) << b.firsts
            << std::setw(8) << fixed(b.matches > 0 ? b.place_sum / b.matches : 0, 2) << std::setw(10) << b.timeouts
            << std::setw(10) << b.malformed << "  " << (faults.empty() ? "-" : faults) << '\n';
    }
    out << "(wins, losses, draws and score are pairwise: every other bot in a match is one comparison)\n\n";
    for (const Tally::PairRow& p : t.pairs) {
        out << t.bots[static_cast<std::size_t>(p.a)].name << " vs " << t.bots[static_cast<std::size_t>(p.b)].name
            << ": +" << p.tri.wins << " -" << p.tri.losses << " =" << p.tri.draws << "  Elo "
            << elo_text(elo_trinomial(p.tri)) << "  LOS " << fixed(100 * likelihood_of_superiority(p.tri), 1)
            << "%  draws " << fixed(100 * draw_ratio(p.tri), 1) << "%";
        if (p.penta.pairs() > 0) out << "  nElo " << elo_text(normalized_elo(p.penta));
        out << '\n';
    }
    Trinomial tri;
    Pentanomial penta;
    bool has_pairs = false;
    std::string label;
    if (t.headline(tri, penta, has_pairs, label)) {
        out << '\n'
            << label << ": Elo " << elo_text(elo_trinomial(tri)) << ", LOS "
            << fixed(100 * likelihood_of_superiority(tri), 1) << "%, draw ratio " << fixed(100 * draw_ratio(tri), 1)
            << "%\n";
        // Besides has_pairs this needs a finished pair, as five zeros would say nothing. The five
        // counts run from two losses to two wins, in the slot order that Tally::add fills.
        if (has_pairs && penta.pairs() > 0) {
            out << "  pairs [LL LD DD/WL WD WW]: [";
            for (std::size_t k = 0; k < 5; ++k) out << (k ? " " : "") << penta.n[k];
            out << "]  Elo " << elo_text(elo_pentanomial(penta)) << "  nElo " << elo_text(normalized_elo(penta))
                << '\n';
        }
        if (sprt) {
            const double llr = has_pairs ? llr_pentanomial(penta, *sprt) : llr_trinomial(tri, *sprt);
            const SprtState st = sprt_state(llr, *sprt);
            out << "  SPRT elo0 " << sprt->elo0 << " elo1 " << sprt->elo1 << " alpha " << sprt->alpha << " beta "
                << sprt->beta << ": LLR " << fixed(llr, 2) << " (" << fixed(sprt_lower(*sprt), 2) << ", "
                << fixed(sprt_upper(*sprt), 2) << ") "
                << (st == SprtState::running         ? "undecided"
                        : st == SprtState::accept_h1 ? "H1 accepted"
                                                     : "H0 accepted")
                << '\n';
        }
    }
    const auto rt = ratings(t);
    if (!rt.empty()) {
        out << "\nratings (Bradley-Terry on pairwise placements, 95% interval by resampling matches):\n";
        for (const Rating& r : rt)
            out << "  " << std::left << std::setw(nw) << r.name << std::right << std::setw(8) << fixed(r.elo, 1)
                << "  [" << fixed(r.lo, 1) << ", " << fixed(r.hi, 1) << "]\n";
    }
    out << "\nterminations:";
    for (auto& [k, v] : t.terms) out << ' ' << k << ' ' << v;
    out << '\n';
}

}  // namespace kavro::tourney
