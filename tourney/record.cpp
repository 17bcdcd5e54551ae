/*
 * Plays one match described by a JSON job and turns the outcome into a JSON record. job_json
 * writes a planned match as a job that carries its own settings, limits, map and bots. play_job
 * reads it back through job_setup, compares each bot's identity with the planned one, runs the
 * match and hands the result to match_record, which classes the seats with seat_term and ranks
 * them with placements. The field names are the contract between these steps, so a change in
 * job_json has to be matched in job_setup, base_record and play_job.
 */
#include "tourney/record.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>

#include "arena/html.hpp"
#include "arena/match.hpp"
#include "arena/wire.hpp"
#include "tourney/identity.hpp"

namespace kavro::tourney {

using nlohmann::json;

// Adds user and system time. The totals run from the start of the process, not of a match, and
// RUSAGE_CHILDREN counts only children that have ended and been waited for. If the call fails, the
// zeroed struct gives 0.
double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
        static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// These strings are stored in records, and keep_replay compares against "normal", so renaming one
// changes how records are read.
const char* term_name(Term t) {
    switch (t) {
        case Term::normal: return "normal";
        case Term::timeout: return "timeout";
        case Term::malformed: return "malformed";
        case Term::stall: return "stall";
        case Term::crash: return "crash";
    }
    return "?";
}

// Late or malformed answers alone do not cost a seat its place; placements puts only these two
// classes last.
bool forfeits(Term t) { return t == Term::stall || t == Term::crash; }

// The first test that fits decides, so the order is the ranking of causes. The crash reason is
// compared word for word with the arena's text; if that wording changed, a hung bot would be
// classed as a crash.
Term seat_term(const arena::SeatResult& s) {
    // A bot that stops reading its input or answers fewer ticks in time than
    // it misses has hung: told apart from one that died.
    if (s.stalled || (s.crashed && s.crash_reason == "stopped reading its input")) return Term::stall;
    if (s.crashed) return Term::crash;
    // With 5 timeouts and 5 answers the seat counts as hung; with 3 timeouts and 10 answers it
    // goes on to the milder classes. The first condition keeps a seat with neither from counting
    // as hung.
    if (s.timeouts > 0 && s.timeouts >= s.answers) return Term::stall;
    if (s.malformed > 0) return Term::malformed;
    if (s.timeouts > 0) return Term::timeout;
    return Term::normal;
}

// Gives each seat a place from 1, with ties sharing one. terms must run parallel to r.seats.
std::vector<int> placements(const arena::MatchResult& r, const std::vector<Term>& terms) {
    const std::size_t n = r.seats.size();
    std::vector<int> place(n, 1);
    if (r.team_mode) {
        // One forfeiting seat taints its whole side.
        bool fault[2] = {false, false};
        for (std::size_t s = 0; s < n; ++s)
            if (forfeits(terms[s])) fault[r.seats[s].team & 1] = true;
        std::int64_t winner = r.winner;
        // A fault on one side hands the win to the other, whatever the arena's winner says. Faults
        // on both sides make it a draw.
        if (fault[0] != fault[1]) winner = fault[0] ? 1 : 0;
        else if (fault[0]) winner = -1;
        // Sides place, not seats: 1 and 2 (1 for all after a draw).
        for (std::size_t s = 0; s < n; ++s)
            if (winner >= 0 && (r.seats[s].team & 1) != winner) place[s] = 2;
        return place;
    }
    // Without teams, seats rank by how long they lasted; score and kills play no part. Survivors
    // get the largest key and forfeits -2. The clamp to 0 keeps a seat with a negative death tick
    // above the forfeits.
    std::vector<std::int64_t> key(n);
    for (std::size_t s = 0; s < n; ++s) {
        const arena::SeatResult& sr = r.seats[s];
        if (forfeits(terms[s])) key[s] = -2;
        else if (sr.alive) key[s] = std::numeric_limits<std::int64_t>::max();
        else key[s] = std::max<std::int64_t>(sr.death_tick, 0);
    }
    // A place is one more than the number of better keys. A survivor, two deaths at tick 120 and a
    // forfeit give places 1, 2, 2, 4.
    for (std::size_t s = 0; s < n; ++s)
        for (std::size_t o = 0; o < n; ++o)
            if (key[o] > key[s]) ++place[s];
    return place;
}

json job_json(const Tournament& t, const PlannedMatch& m) {
    const BookMap& bm = t.book[static_cast<std::size_t>(m.map)];
    json map{{"name", bm.name}};
    // The three shapes here are what job_setup tells apart: "gen", "file", or neither for the
    // built-in map. An empty size is left out and reads back as empty.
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
        // The identity travels with the job so that play_job can tell whether the program on the
        // playing machine is the planned one; it refuses a seat without it.
        seats.push_back({{"bot", bot.name}, {"command", bot.argv}, {"identity", bot.identity}});
    }
    json names = json::array();
    for (const Bot& b : t.bots) names.push_back(b.name);
    // Candidate and baseline are empty strings where the format has none, so the fields are
    // present in every job. An empty bot list is not allowed outside round-robin, since bots[0] is
    // read.
    return {{"id", m.id},
            {"key", m.key},
            {"format", format_name(t.format)},
            {"candidate", t.format == Format::round_robin ? "" : t.bots[0].name},
            {"baseline", t.format != Format::round_robin && t.baseline ? t.bots[1].name : ""},
            {"bots", names},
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
    // Fields the job lacks stay out of the record instead of becoming null. Seats are not copied,
    // because match_record writes them anew with their results.
    json j = json::object();
    for (const char* k : {"id", "key", "format", "candidate", "baseline", "bots", "round", "group", "rotation",
                          "rotations", "map", "mode", "settings", "ticks_limit", "stall_after"})
        if (job.contains(k)) j[k] = job[k];
    return j;
}

std::string identity_of(const json& job, std::size_t seat) {
    const json& seats = job.at("seats");
    // A seat beyond the job's list gets an empty identity instead of an out-of-range access.
    return seat < seats.size() ? seats[seat].value("identity", "") : "";
}

// Logs of seats that wrote nothing are clutter among thousands of matches.
void drop_empty_logs(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_regular_file(ec) && e.file_size(ec) == 0) std::filesystem::remove(e.path(), ec);
    // The directory goes too once nothing is left in it. ec is not looked at: a log that cannot be
    // removed simply stays.
    if (std::filesystem::is_empty(dir, ec)) std::filesystem::remove(dir, ec);
}

json times_json(const CpuTimes& c) {
    return {{"start", c.start_unix}, {"wall_s", c.wall_s}, {"host_cpu_s", c.host_s}, {"bots_cpu_s", c.bots_s}};
}

// The job's match setup; false (err) for a job this program cannot play.
bool job_setup(const json& job, arena::MatchSetup& su, std::string& err) {
    // at() and get() throw on a missing field or a wrong type; the handler at the end turns that
    // into an error message. On failure su may be half filled and must not be played.
    try {
        for (auto& [k, v] : job.at("settings").items())
            if (!arena::apply_settings_strict(su.cfg, k + "=" + std::to_string(v.get<std::int64_t>()), err))
                return false;
        // Set after the settings, so the job's mode field wins over a MODE among them.
        su.cfg.MODE = job.at("mode").get<std::int64_t>();
        const json& seats = job.at("seats");
        // Checked before any bot is added, so su.bots ends up with one entry per seat in the same
        // order, which play_job relies on when it indexes both.
        if (!seats.is_array() || seats.empty() || seats.size() > static_cast<std::size_t>(kMaxSeats)) {
            err = "a job needs 1 to 8 seats";
            return false;
        }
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
            // The comparison is made only if the job holds a hash; job_json writes one for every
            // file map.
            if (m.contains("hash") && hash_hex(text) != m.at("hash").get<std::string>()) {
                err = bm.file + " changed since the tournament was planned";
                return false;
            }
            std::istringstream in(text);
            if (!arena::read_map_file(in, su.map, err)) {
                err = bm.file + ": " + err;
                return false;
            }
            if (su.map.spawn_count < static_cast<int>(seats.size())) {
                err = bm.file + " has too few spawn points";
                return false;
            }
        } else if (!load_book_map(bm, static_cast<int>(seats.size()), su.map, err)) {
            return false;
        }
        const std::int64_t ticks = job.at("ticks_limit").get<std::int64_t>();
        // A negative limit, the default in Tournament, leaves the setup's own value in place.
        if (ticks >= 0) su.max_ticks = ticks;
        // Null switches the time limits off; otherwise the pair is the limit per tick, then the
        // one for the first tick, both in milliseconds.
        const json& to = job.at("timeout");
        su.no_timeout = to.is_null();
        if (!su.no_timeout) {
            // Read as 64-bit and checked before the cast to int, so a huge number is refused
            // instead of being cut down to one that looks valid. stall_after below is treated the
            // same way.
            const std::int64_t a = to.at(0).get<std::int64_t>(), b = to.at(1).get<std::int64_t>();
            if (a < 1 || a > 3600000 || b < 1 || b > 3600000) {
                err = "time limits must be 1 to 3600000 ms";
                return false;
            }
            su.tick_ms = static_cast<int>(a);
            su.first_tick_ms = static_cast<int>(b);
        }
        // A job without the field gets the arena's default, but a value of the wrong type still
        // throws.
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

// Expects r.seats in the job's seat order, since identities are looked up by position. Classes are
// worked out first because placements needs them to push forfeits to the bottom.
json match_record(const json& job, const arena::MatchResult& r, const CpuTimes& times) {
    json j = base_record(job);
    std::vector<Term> terms;
    for (const arena::SeatResult& s : r.seats) terms.push_back(seat_term(s));
    const std::vector<int> place = placements(r, terms);
    Term worst = Term::normal;
    json seats = json::array();
    for (std::size_t i = 0; i < r.seats.size(); ++i) {
        const arena::SeatResult& s = r.seats[i];
        // Compares enum values, so the order of Term's enumerators decides which seat's class
        // becomes the termination of the whole match.
        worst = std::max(worst, terms[i]);
        seats.push_back({{"seat", s.seat},
                         {"team", s.team},
                         {"bot", s.name},
                         {"command", s.command},
                         {"identity", identity_of(job, i)},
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
    // These three fields are written only when set, so a reader must take a missing one as false
    // or zero.
    if (r.interrupted) j["interrupted"] = true;
    if (r.stall_end) j["stall_end"] = true;
    if (r.leftovers_unknown) j["leftovers_killed_unknown_seat"] = r.leftovers_unknown;
    j["time"] = times_json(times);
    return j;
}

// Zero padding makes file names sort by id: 42 becomes match-000042.json. Longer ids just use more
// digits, and even the longest 64-bit value, 20 characters with its sign, fits the 32 bytes with
// the terminator.
std::string replay_file(const std::string& dir, std::int64_t id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "match-%06lld.json", static_cast<long long>(id));
    return (std::filesystem::path(dir) / buf).string();
}

// Same stem as the replay file but no extension, so both can sit side by side in one directory.
std::string match_log_dir(const std::string& dir, std::int64_t id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "match-%06lld", static_cast<long long>(id));
    return (std::filesystem::path(dir) / buf).string();
}

bool keep_replay(const json& rec, KeepReplays keep, const std::string& first_bot) {
    if (keep == KeepReplays::all) return true;
    // Keeps any match that did not end normally, so late and malformed answers count here as well
    // as crashes.
    if (keep == KeepReplays::crash) return rec.value("termination", "normal") != "normal";
    // The remaining mode drops a match as soon as one seat of first_bot has place 1. A team draw
    // gives everyone place 1, so it is dropped too. rec must hold "seats", because a const lookup
    // does not check for the key.
    for (const json& s : rec["seats"])
        if (s.value("bot", "") == first_bot && s.value("place", 1) == 1) return false;
    return true;
}

// Returns true with record filled, or false with pe filled and record untouched. The flag in pe is
// true when a bot cannot be started here or is not the planned program, and false for a bad job or
// trouble in the runner.
bool play_job(const json& job, const PlayOptions& po, json& record, PlayError& pe) {
    // The steady clock measures the duration, since the system clock may be set during a match;
    // the system clock only stamps the start. The wall time includes setup and the identity
    // checks.
    const auto t0 = std::chrono::steady_clock::now();
    CpuTimes times;
    times.start_unix =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    pe = PlayError{};
    arena::MatchSetup su;
    if (!job_setup(job, su, pe.message)) return false;
    // Every seat runs the program the plan was made with, on every host.
    const json& seats = job.at("seats");
    for (std::size_t s = 0; s < seats.size(); ++s) {
        const std::string name = su.bots[s].name;
        std::string id, err;
        // Done for all seats before the match starts, so a missing or replaced program gives no
        // record at all instead of a lost game.
        if (!bot_identity(su.bots[s].argv, id, err)) {
            pe = {"bot '" + name + "' cannot start here: " + err, true};
            return false;
        }
        const json* ident = seats[s].contains("identity") ? &seats[s]["identity"] : nullptr;
        const std::string planned = ident && ident->is_string() ? ident->get<std::string>() : "";
        // Also true for an identity that is not a string, which was turned into an empty one
        // above.
        if (planned.empty()) {
            pe.message =
                "malformed job: seat " + std::to_string(s) + " has no bot identity (a job of an older tourney?)";
            return false;
        }
        if (id != planned) {
            pe = {"bot '" + name + "' is not the program the tournament was planned with (rebuilt or replaced: " +
                      su.bots[s].argv[0] + ")",
                  true};
            return false;
        }
    }
    su.replay_path = po.replay_path;
    // Recorded I/O and drawing belong to the replay, so both are off without a replay path.
    su.replay_io = po.replay_io && !po.replay_path.empty();
    su.draw = po.draw && !po.replay_path.empty();
    // The replay's I/O record holds standard error only when it is read,
    // which the arena does for a log directory: lend it a temporary one.
    std::string temp_logs;
    if (!po.log_dir.empty()) {
        su.log_dir = po.log_dir;
    } else if (su.replay_io) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tourney-logs-XXXXXX").string();
        // mkdtemp writes the real name over the X's in tmpl. temp_logs is set only on success and
        // later marks the directory for removal; if creation fails, the match is still played.
        if (mkdtemp(tmpl.data())) su.log_dir = temp_logs = tmpl;
    }

    arena::MatchResult r;
    std::string merr;
    const bool ok = arena::run_match(su, r, merr);
    // Read after run_match, because the children's time is counted only once they have been waited
    // for.
    times.host_s = cpu_seconds(RUSAGE_SELF);
    times.bots_s = cpu_seconds(RUSAGE_CHILDREN);  // the bots, reaped by now
    times.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Runs after failed matches too. A borrowed directory goes with all its contents, while the
    // caller's own loses just its empty logs.
    if (!temp_logs.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(temp_logs, ec);
    } else if (!su.log_dir.empty()) {
        drop_empty_logs(su.log_dir);
    }
    if (ok) {
        record = match_record(job, r, times);
        return true;
    }
    // "seat N: ..." names a bot that could not start: the host's fault, not
    // the bot's, so no game; anything else is the runner's own trouble (a
    // replay that cannot be written, ...).
    int seat = -1;
    // Skips the five characters of "seat " and reads the number: "seat 3: ..." gives 3. Without
    // that prefix seat stays -1, and that or a number beyond the bots falls through to the
    // runner's case.
    if (merr.rfind("seat ", 0) == 0) seat = std::atoi(merr.c_str() + 5);
    if (seat >= 0 && seat < static_cast<int>(su.bots.size()))
        pe = {"bot '" + su.bots[static_cast<std::size_t>(seat)].name + "' could not start: " + merr, true};
    else pe = {merr, false};
    return false;
}

}  // namespace kavro::tourney
