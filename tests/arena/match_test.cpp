// Whole matches with real processes: lockstep under late, crashing, garbage
// and silent bots, the replay and the results, the sparring bots and the
// command line.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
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
    const MatchResult r = play(su);
    EXPECT_EQ(r.ticks, 250);
    for (const SeatResult& s : r.seats) {
        EXPECT_EQ(s.timeouts, 250);
        EXPECT_EQ(s.answers, 0);
        EXPECT_FALSE(s.crashed);
    }
    EXPECT_EQ(r.seats[1].exit, "killed after the match");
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
