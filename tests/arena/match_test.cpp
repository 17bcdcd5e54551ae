// Whole matches with real processes: lockstep under late, crashing, garbage
// and silent bots, the replay and the results, the sparring bots and the
// command line.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "arena/mapgen.hpp"
#include "arena/match.hpp"
#include "arena/proc.hpp"
#include "tests/arena/run_match.hpp"

namespace kavro::arena {
namespace {

using nlohmann::json;

// The message each seat played at each tick, from the replay.
std::vector<std::vector<std::int64_t>> messages(const json& replay) {
    std::vector<std::vector<std::int64_t>> out;
    for (const json& fr : replay["frames"]) {
        std::vector<std::int64_t> m;
        for (const json& a : fr["actions"]) m.push_back(a[7].get<std::int64_t>());
        if (!m.empty()) out.push_back(m);
    }
    return out;
}

// Seat 0 oversleeps one tick by far: its answers keep arriving, each for the
// tick it was asked, and the late ones are thrown away instead of being
// played one tick later.
TEST(Lockstep, LateAnswersStayWithTheirTick) {
    MatchSetup su = setup({fake({"late", "3", "1500"}), fake({"echo"})}, 25);
    su.tick_ms = 300;
    const MatchResult r = play(su);
    EXPECT_EQ(r.ticks, 25);
    const auto msg = messages(load_json(su.replay_path));
    ASSERT_EQ(msg.size(), 25u);
    std::int64_t missed = 0;
    for (std::size_t t = 0; t < msg.size(); ++t) {
        const auto want = static_cast<std::int64_t>(t) + 1;
        EXPECT_TRUE(msg[t][0] == want || msg[t][0] == 0) << "tick " << t << " played " << msg[t][0];
        if (msg[t][0] == 0) ++missed;
        EXPECT_EQ(msg[t][1], want);
    }
    EXPECT_EQ(msg[3][0], 0);
    EXPECT_EQ(msg[24][0], 25) << "the late bot never caught up";
    EXPECT_EQ(r.seats[0].timeouts, missed);
    EXPECT_GE(missed, 2);
    EXPECT_EQ(r.seats[0].answers, 25 - missed);
    EXPECT_EQ(r.seats[0].malformed, 0);
    EXPECT_FALSE(r.seats[0].crashed);
    EXPECT_EQ(r.seats[1].timeouts, 0);
    EXPECT_GE(r.seats[0].resp_max_ms, r.seats[0].resp_mean_ms);
}

TEST(Robustness, BotsThatStopPlayNullActionsToTheEnd) {
    struct Case {
        const char* mode;
        const char* reason;
    };
    for (const Case c : {Case{"crash", "signal 6"}, Case{"exit", "exit 3"}, Case{"close", "closed its output"}}) {
        const MatchSetup su = setup({fake({c.mode, "5"}), fake({"echo"})}, 20);
        const MatchResult r = play(su);
        EXPECT_EQ(r.ticks, 20) << c.mode;
        const SeatResult& s = r.seats[0];
        EXPECT_TRUE(s.crashed) << c.mode;
        EXPECT_EQ(s.crash_tick, 5) << c.mode;
        EXPECT_NE(s.crash_reason.find(c.reason), std::string::npos) << c.mode << ": " << s.crash_reason;
        EXPECT_EQ(s.answers, 5);
        EXPECT_EQ(s.timeouts, 0) << c.mode;
        EXPECT_FALSE(s.exit.empty());
        EXPECT_FALSE(r.seats[1].crashed);
        const auto msg = messages(load_json(su.replay_path));
        for (std::size_t t = 0; t < msg.size(); ++t) {
            EXPECT_EQ(msg[t][0], t < 5 ? static_cast<std::int64_t>(t) + 1 : 0) << c.mode << " tick " << t;
            EXPECT_EQ(msg[t][1], static_cast<std::int64_t>(t) + 1);
        }
    }
}

TEST(Robustness, GarbageAnswersAreNullAndCounted) {
    MatchSetup su = setup({fake({"garbage"}), fake({"echo"})}, 20);
    su.log_dir = temp_path("logs");
    su.log_cap = 10000;
    const MatchResult r = play(su);
    const SeatResult& s = r.seats[0];
    EXPECT_EQ(s.malformed, 16);  // four ticks in five
    EXPECT_EQ(s.answers, 20);
    EXPECT_EQ(s.timeouts, 0);
    EXPECT_FALSE(s.crashed);
    const auto msg = messages(load_json(su.replay_path));
    for (std::size_t t = 0; t < msg.size(); ++t)
        EXPECT_EQ(msg[t][0], t % 5 == 4 ? static_cast<std::int64_t>(t) + 1 : 0);
    // Its flood of standard error was kept up to the cap.
    const auto size = std::filesystem::file_size(su.log_dir + "/seat0.log");
    EXPECT_GE(size, 10000u);
    EXPECT_LT(size, 10100u);
    EXPECT_EQ(std::filesystem::file_size(su.log_dir + "/seat1.log"), 0u);
}

// A bot that never answers and one that never even reads: every tick times
// out, the arena never blocks writing to them, and both are killed at the end.
TEST(Robustness, SilentBotsCannotStallTheMatch) {
    MatchSetup su = setup({fake({"mute"}), fake({"deaf"})}, 250);
    su.tick_ms = 2;
    su.first_tick_ms = 2;
    su.stall_after = 0;
    const MatchResult r = play(su);
    EXPECT_EQ(r.ticks, 250);
    for (const SeatResult& s : r.seats) {
        EXPECT_EQ(s.timeouts, 250);
        EXPECT_EQ(s.answers, 0);
        EXPECT_FALSE(s.crashed);
    }
    EXPECT_EQ(r.seats[1].exit, "killed after the match");
}

// A bot without an answer in time for stall_after ticks in a row is stalled:
// killed, never waited for again, null actions from then on. The match ends
// there once at most one side (a seat, a team in MODE 2) has a bot playing;
// with more sides left the others play on.
TEST(Robustness, StalledBotsAreKilledAndEndTheMatchWhenNoContestIsLeft) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> bots;
        std::int64_t mode;
        int stall_after;
        std::int64_t ticks;        // the match's length
        std::vector<int> stalled;  // seats
    };
    const std::vector<std::string> mute{"mute"}, deaf{"deaf"}, echo{"echo"}, late{"late", "2", "150"};
    const Case cases[] = {
        {"two seats", {mute, echo}, 0, 4, 4, {0}},
        {"never reads", {echo, deaf}, 0, 4, 4, {1}},
        {"three seats play on", {echo, mute, echo}, 0, 4, 30, {1}},
        {"two stalls of three", {mute, echo, mute}, 0, 3, 3, {0, 2}},
        {"a team keeps a bot", {mute, echo, echo, echo}, 2, 4, 30, {0}},
        {"a whole team stalled", {mute, echo, mute, echo}, 2, 4, 4, {0, 2}},
        {"stalls off", {mute, echo}, 0, 0, 30, {}},
        {"late, not stalled", {late, echo}, 0, 4, 30, {}},
    };
    for (const Case& c : cases) {
        std::vector<BotSpec> bots;
        for (const auto& b : c.bots) bots.push_back(fake(b));
        MatchSetup su = setup(bots, 30);
        su.cfg.MODE = c.mode;
        su.tick_ms = 100;
        su.first_tick_ms = 300;
        su.stall_after = c.stall_after;
        su.replay_io = true;
        const MatchResult r = play(su);
        EXPECT_EQ(r.ticks, c.ticks) << c.what;
        EXPECT_EQ(r.stall_end, c.ticks < 30) << c.what;
        EXPECT_FALSE(r.over) << c.what;
        const json rep = load_json(su.replay_path);
        for (std::size_t s = 0; s < r.seats.size(); ++s) {
            const SeatResult& sr = r.seats[s];
            const bool want = std::count(c.stalled.begin(), c.stalled.end(), static_cast<int>(s)) > 0;
            EXPECT_EQ(sr.stalled, want) << c.what << " seat " << s;
            if (!want) continue;
            EXPECT_TRUE(sr.crashed) << c.what;
            EXPECT_EQ(sr.crash_tick, c.stall_after - 1) << c.what;
            EXPECT_NE(sr.crash_reason.find("stalled"), std::string::npos) << c.what << ": " << sr.crash_reason;
            EXPECT_EQ(sr.exit, "killed") << c.what;
            // Not waited for after the stall: no more timeouts, and the
            // replay shows the seat out of play.
            EXPECT_EQ(sr.timeouts, c.stall_after) << c.what;
            for (std::int64_t t = c.stall_after; t < r.ticks; ++t)
                EXPECT_EQ(rep["frames"][t]["io"][s][0], 3) << c.what << " tick " << t;
        }
    }
}

// Endless output on both streams neither stalls the arena nor shifts the
// other seat's answers.
TEST(Robustness, FloodingBotCannotStallTheMatch) {
    MatchSetup su = setup({fake({"flood"}), fake({"echo"})}, 20);
    su.log_dir = temp_path("logs");
    su.log_cap = 1000;
    su.tick_ms = 300;
    const MatchResult r = play(su);
    EXPECT_EQ(r.ticks, 20);
    EXPECT_GE(r.seats[0].malformed, 20);
    EXPECT_EQ(r.seats[1].timeouts, 0);
    const auto msg = messages(load_json(su.replay_path));
    for (std::size_t t = 0; t < msg.size(); ++t) {
        EXPECT_EQ(msg[t][0], 0);
        EXPECT_EQ(msg[t][1], static_cast<std::int64_t>(t) + 1);
    }
    EXPECT_LT(std::filesystem::file_size(su.log_dir + "/seat0.log"), 1100u);
}

// Processes a bot starts outside its group (a setsid child, a double fork,
// one that also clears its environment) do not outlive the match: those its
// environment ties to the seat die with a crash at once, the rest at the end,
// and the result counts them, by seat where the environment tells.
TEST(Robustness, ProcessesLeftBehindAreKilledAndCounted) {
    for (const int crash_at : {-1, 3}) {
        SCOPED_TRACE(crash_at);
        const std::string file = temp_path("orphans" + std::to_string(crash_at));
        std::filesystem::remove(file);
        // Seat 0 takes its time at tick 6, well after the crash.
        MatchSetup su = setup({fake({"late", "6", "600"}), fake({"orphans", std::to_string(crash_at), file})}, 10);
        const MatchResult r = play(su);
        const auto end =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        std::vector<pid_t> left;
        std::int64_t last_beat = 0;
        std::ifstream in(file);
        for (std::string word; in >> word;) {
            std::int64_t v = 0;
            in >> v;
            if (word == "left") left.push_back(static_cast<pid_t>(v));
            else last_beat = std::max(last_beat, v);
        }
        ASSERT_EQ(left.size(), 3u);
        for (const pid_t p : left) EXPECT_TRUE(kill(p, 0) != 0 && errno == ESRCH) << p << " outlived the match";
        EXPECT_EQ(r.seats[1].crashed, crash_at >= 0);
        EXPECT_EQ(r.seats[1].leftovers, 2);
        EXPECT_EQ(r.seats[0].leftovers, 0);
        EXPECT_EQ(r.leftovers_unknown, 1);  // the one that cleared its environment
        if (crash_at >= 0) {
            EXPECT_LT(last_beat, end - 400) << "a child outlived its bot's crash";
        }
        const json j = result_json(r);
        EXPECT_EQ(j["seats"][1]["leftovers_killed"], 2);
        EXPECT_EQ(j["leftovers_killed_unknown_seat"], 1);
    }
}

TEST(Robustness, UnstartableBotIsAnError) {
    MatchSetup su = setup({fake({"echo"}), {{"/nonexistent/bot"}, "ghost"}}, 5);
    MatchResult r;
    std::string err;
    EXPECT_FALSE(run_match(su, r, err));
    EXPECT_NE(err.find("seat 1"), std::string::npos) << err;
}

// The three sparring bots on a generated map: a clean match whose replay
// redraws it tick by tick and ends in the same result.
TEST(Sparring, FullMatchWithReplayAndResults) {
    MatchSetup su = setup({{{KAVRO_IDLE_BOT}, "idle"},
                           {{KAVRO_RANDOM_BOT, "--seed", "5"}, "random"},
                           {{KAVRO_HEURISTIC_BOT}, "heuristic"}},
                          300);
    std::string err;
    ASSERT_TRUE(generate_map({11, 3, 0, 0}, su.map, err)) << err;
    su.cfg.COL_START = 150;
    su.cfg.AMP_START = 10;
    su.record_dir = temp_path("record");
    const MatchResult r = play(su);
    ASSERT_GE(r.ticks, 1);
    EXPECT_LE(r.ticks, 300);
    for (const SeatResult& s : r.seats) {
        EXPECT_FALSE(s.crashed) << s.name << ": " << s.crash_reason;
        EXPECT_EQ(s.timeouts, 0) << s.name;
        EXPECT_EQ(s.malformed, 0) << s.name;
        EXPECT_EQ(s.answers, r.ticks) << s.name;
        EXPECT_EQ(s.exit, "exit 0") << s.name;
    }

    const json rep = load_json(su.replay_path);
    EXPECT_EQ(rep["format"], "kavro-replay");
    EXPECT_EQ(rep["settings"]["COL_START"], 150);
    EXPECT_EQ(rep["map"]["width"], su.map.map.width);
    EXPECT_EQ(rep["map"]["tiles"].size(), static_cast<std::size_t>(su.map.map.height));
    ASSERT_EQ(rep["seats"].size(), 3u);
    EXPECT_EQ(rep["seats"][2]["name"], "heuristic");
    const json& frames = rep["frames"];
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(r.ticks + 1));
    const std::size_t nf = rep["fields"]["fighter"].size(), nk = rep["fields"]["knife"].size();
    std::set<std::int64_t> kinds;
    bool heuristic_acted = false;
    for (std::size_t t = 0; t < frames.size(); ++t) {
        const json& fr = frames[t];
        EXPECT_EQ(fr["tick"], static_cast<std::int64_t>(t));
        ASSERT_EQ(fr["fighters"].size(), 3u);
        for (const json& f : fr["fighters"]) EXPECT_EQ(f.size(), nf);
        for (const json& ks : fr["knives"]) {
            EXPECT_EQ(ks.size(), static_cast<std::size_t>(knife_count(su.cfg)));
            for (const json& k : ks) EXPECT_EQ(k.size(), nk);
        }
        EXPECT_EQ(fr["walls"].size(), static_cast<std::size_t>(su.map.map.obj_count));
        EXPECT_EQ(fr["actions"].size(), t + 1 < frames.size() ? 3u : 0u);
        if (t + 1 < frames.size() && fr["actions"][2] != json::array({0, 0, 0, 0, 0, 0, 0, 0})) heuristic_acted = true;
        for (const json& e : fr["events"]) kinds.insert(e[0].get<std::int64_t>());
    }
    EXPECT_TRUE(heuristic_acted);
    EXPECT_TRUE(kinds.count(EV_THROW)) << "nobody threw in 300 ticks";
    EXPECT_TRUE(kinds.count(EV_AMP_SPAWN));
    for (std::int64_t k : kinds) EXPECT_LT(k, static_cast<std::int64_t>(rep["fields"]["event_kinds"].size()));

    // The last frame and the result agree with the match's own result.
    const json& last = frames.back()["fighters"];
    const std::size_t score_at = nf - 2;  // "score", then "seen_by"
    EXPECT_EQ(rep["fields"]["fighter"][score_at], "score");
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(last[s][score_at], r.seats[s].score);
        EXPECT_EQ(last[s][0], r.seats[s].alive ? 1 : 0);
    }
    EXPECT_EQ(rep["result"], result_json(r));
    EXPECT_EQ(rep["result"]["winner"], r.winner);

    // The record holds each seat's whole conversation.
    std::ifstream out(su.record_dir + "/seat2.out");
    std::int64_t lines = 0;
    for (std::string l; std::getline(out, l);) ++lines;
    EXPECT_EQ(lines, r.ticks);
    std::ifstream in(su.record_dir + "/seat0.in");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "KAVRO 1");
}

// Runs the arena program and returns its exit status and standard output.
int run_arena(const std::vector<std::string>& args, std::string& out) {
    std::vector<std::string> argv{KAVRO_ARENA};
    argv.insert(argv.end(), args.begin(), args.end());
    Child c;
    std::string err;
    EXPECT_TRUE(spawn_child(argv, false, c, err)) << err;
    close_fd(c.in);
    char buf[4096];
    for (;;) {
        pollfd p{c.out, POLLIN, 0};
        poll(&p, 1, 60000);
        const ssize_t n = read(c.out, buf, sizeof buf);
        if (n > 0) out.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EAGAIN) break;
    }
    while (!child_exited(c)) usleep(1000);
    kill_child(c);
    return WIFEXITED(c.status) ? WEXITSTATUS(c.status) : -1;
}

TEST(CommandLine, JsonResultsGeneratedMapsAndErrors) {
    std::string out;
    ASSERT_EQ(run_arena({"--json", "--ticks", "15", "--seed", "4", "--set", "KNIVES=1", "--mode", "2", "--timeout",
                         "10000", KAVRO_IDLE_BOT, std::string(KAVRO_RANDOM_BOT) + " --seed 2", KAVRO_IDLE_BOT},
                        out),
              0);
    const json j = json::parse(out);
    EXPECT_EQ(j["ticks"], 15);
    EXPECT_EQ(j["team_mode"], true);
    ASSERT_EQ(j["seats"].size(), 3u);
    EXPECT_EQ(j["seats"][1]["name"], "random");
    EXPECT_EQ(j["seats"][1]["command"], json::array({KAVRO_RANDOM_BOT, "--seed", "2"}));
    EXPECT_EQ(j["seats"][2]["team"], 0);
    for (const char* key : {"score", "kills", "alive", "timeouts", "malformed", "crashed", "response_ms"})
        EXPECT_TRUE(j["seats"][0].contains(key)) << key;

    out.clear();
    ASSERT_EQ(run_arena({"--gen-map", "--seed", "9", "--seats", "6"}, out), 0);
    std::istringstream text(out);
    MapFile mf;
    std::string err;
    ASSERT_TRUE(read_map_file(text, mf, err)) << err;
    EXPECT_EQ(mf.spawn_count, 6);

    out.clear();
    EXPECT_EQ(run_arena({"--set", "KNIFES=2", KAVRO_IDLE_BOT}, out), 2);
    EXPECT_EQ(run_arena({"--map", "/nonexistent.map", KAVRO_IDLE_BOT}, out), 2);
    EXPECT_EQ(run_arena({}, out), 2);
}

}  // namespace
}  // namespace kavro::arena
