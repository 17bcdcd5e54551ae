// Replays as evidence: the I/O they carry is exactly what went over the
// pipes, gzip replays read back, and `arena verify` re-plays every shipped
// map and names the first edited tick and field.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "arena/gz.hpp"
#include "arena/mapfile.hpp"
#include "arena/verify.hpp"
#include "tests/arena/run_match.hpp"

namespace kavro::arena {
namespace {

using nlohmann::json;

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream f(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(f, line);) out.push_back(line);
    return out;
}

std::vector<std::int64_t> ints_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::int64_t> out;
    for (std::int64_t v; in >> v;) out.push_back(v);
    return out;
}

// A garbage bot (malformed answers, a burst of standard error) against an
// echoing one: every tick's I/O in the replay equals what the record files
// hold, byte for byte.
TEST(ReplayIo, MatchesTheRecordedExchange) {
    MatchSetup su = setup({fake({"garbage"}), fake({"echo"})}, 40);
    su.replay_io = true;
    su.log_dir = temp_path("logs");
    su.record_dir = temp_path("rec");
    play(su);
    const json rep = load_json(su.replay_path);
    ASSERT_TRUE(rep.contains("io"));
    const std::size_t per_obs = rep["io"]["obs_lines"].size();  // lines per observation
    bool saw_malformed = false, saw_stderr = false;
    for (int s = 0; s < 2; ++s) {
        const auto in = lines_of(su.record_dir + "/seat" + std::to_string(s) + ".in");
        const auto out = lines_of(su.record_dir + "/seat" + std::to_string(s) + ".out");
        std::size_t at = 0;
        while (at < in.size() && in[at].rfind("SPAWN", 0) != 0) ++at;
        ++at;  // observations start after the header
        std::vector<std::int64_t> obs;
        for (int t = 0; t < 40; ++t) {
            const json& e = rep["frames"][t]["io"][s];
            std::string sent;
            for (std::size_t l = 0; l < per_obs; ++l) sent += in.at(at++) + "\n";
            if (!e[3].is_null()) {
                obs = e[3].get<std::vector<std::int64_t>>();
            } else {
                const json& d = e[4];
                for (std::size_t i = 0; i + 1 < d.size(); i += 2)
                    obs.at(d[i].get<std::size_t>()) = d[i + 1].get<std::int64_t>();
            }
            EXPECT_EQ(obs, ints_of(sent)) << "seat " << s << " tick " << t;
            EXPECT_EQ(e[2].get<std::string>(), out.at(static_cast<std::size_t>(t))) << "seat " << s << " tick " << t;
            EXPECT_GE(e[1].get<std::int64_t>(), 0);
            const int status = e[0].get<int>();
            EXPECT_EQ(status, s == 0 && ints_of(out[static_cast<std::size_t>(t)]).size() != 8 ? 1 : 0)
                << "seat " << s << " tick " << t << ": " << out[static_cast<std::size_t>(t)];
            saw_malformed |= status == 1;
            if (e.size() > 5) {
                saw_stderr = true;
                EXPECT_EQ(s, 0);
                EXPECT_LE(e[5].size(), 65u);  // a tick keeps a bounded share
            }
        }
    }
    EXPECT_TRUE(saw_malformed);
    EXPECT_TRUE(saw_stderr);
}

// Statuses per tick: a late answer is "no answer in time" (and no response
// time), a crashed bot is "not playing" from then on.
TEST(ReplayIo, StatusesOfLateAndCrashedBots) {
    MatchSetup su = setup({fake({"late", "3", "1500"}), fake({"crash", "5"}), fake({"echo"})}, 12);
    su.tick_ms = 300;
    su.replay_io = true;
    play(su);
    const json rep = load_json(su.replay_path);
    for (int t = 0; t < 12; ++t) {
        const json& io = rep["frames"][t]["io"];
        const int late = io[0][0].get<int>(), crashed = io[1][0].get<int>(), echo = io[2][0].get<int>();
        // The oversleeping bot misses tick 3 and the ticks its sleep covers,
        // then catches up.
        if (t < 3 || t == 11) {
            EXPECT_EQ(late, 0) << "tick " << t;
        }
        if (t == 3) {
            EXPECT_EQ(late, 2);
            EXPECT_EQ(io[0][1].get<std::int64_t>(), -1);
        }
        EXPECT_EQ(crashed, t < 5 ? 0 : 3) << "tick " << t;
        if (t > 5) {
            EXPECT_TRUE(io[1].size() < 4 || io[1][3].is_null()) << "nothing is sent to a bot that is gone";
        }
        EXPECT_EQ(echo, 0) << "tick " << t;
    }
}

// Standard error is filed under the tick the bot was answering, whether it
// writes its line before its answer or after it (once it has formatted it):
// eight seats, DELAY 4, every line under its own tick. The header says that
// standard error was kept, so that an empty tick means the bot wrote nothing.
TEST(ReplayIo, StandardErrorStaysWithItsTick) {
    const std::vector<std::vector<const char*>> lineups = {
        {"before", "after", "before", "after", "before", "after", "before", "after"},
        {"after", "after", "after", "after", "after", "after", "after", "after"},
    };
    for (const auto& lineup : lineups) {
        std::vector<BotSpec> bots;
        for (const char* order : lineup) bots.push_back(fake({"say", order}));
        MatchSetup su = setup(bots, 100);
        su.cfg.DELAY = 4;
        su.replay_io = true;
        su.log_dir = temp_path("logs");
        const MatchResult r = play(su);
        ASSERT_EQ(r.ticks, 100);
        const json rep = load_json(su.replay_path);
        EXPECT_EQ(rep["io"]["stderr_kept"], true);
        int misfiled = 0;
        for (int t = 0; t < 100; ++t)
            for (std::size_t s = 0; s < lineup.size(); ++s) {
                const json& e = rep["frames"][t]["io"][s];
                const json want = json::array({"tick " + std::to_string(t)});
                if (e.size() <= 5 || e[5] != want) {
                    ++misfiled;
                    ADD_FAILURE() << lineup[s] << " seat " << s << " tick " << t << ": " << e.dump();
                }
            }
        EXPECT_EQ(misfiled, 0);
        if (misfiled) break;
    }
    MatchSetup su = setup({fake({"say", "after"})}, 3);
    su.replay_io = true;
    play(su);
    EXPECT_EQ(load_json(su.replay_path)["io"]["stderr_kept"], false);
}

// The time limits travel with the replay, so that a viewer can draw them
// beside the response times; without limits there is none to draw.
TEST(ReplayIo, HeaderRecordsTheAnswerLimits) {
    struct Case {
        bool no_timeout;
        json answer, first;
    };
    for (const Case& c : {Case{false, 250, 3000}, Case{true, nullptr, nullptr}}) {
        MatchSetup su = setup({fake({"echo"})}, 2);
        su.tick_ms = 250;
        su.first_tick_ms = 3000;
        su.no_timeout = c.no_timeout;
        su.stall_after = 7;
        play(su);
        const json limits = load_json(su.replay_path)["limits"];
        EXPECT_EQ(limits["answer_ms"], c.answer) << limits;
        EXPECT_EQ(limits["first_answer_ms"], c.first) << limits;
        EXPECT_EQ(limits["stall_after"], 7) << limits;
    }
}

TEST(ReplayIo, GzipReplayReadsBackAndVerifies) {
    MatchSetup su = setup({fake({"echo"}), fake({"echo"})}, 30);
    su.replay_path = temp_path("replay.json.gz");
    su.replay_io = true;
    play(su);
    std::ifstream raw(su.replay_path, std::ios::binary);
    ASSERT_EQ(raw.get(), 0x1f);
    std::string text, err;
    ASSERT_TRUE(read_maybe_gzip(su.replay_path, text, err)) << err;
    const VerifyResult r = verify_replay(text);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.frames, 31);
}

// An edit of a replay and the verdict on it: still verifies (tick -1), or
// differs first at this tick and field.
struct EditCase {
    const char* what;
    std::function<void(json&)> edit;
    std::int64_t tick;
    std::string field;
};

template <std::size_t N>
void expect_verdicts(const json& original, const EditCase (&cases)[N]) {
    for (const EditCase& c : cases) {
        json edited = original;
        c.edit(edited);
        const VerifyResult r = verify_replay(edited.dump());
        EXPECT_TRUE(r.readable) << c.what << ": " << r.message;
        EXPECT_EQ(r.ok, c.tick < 0) << c.what << ": " << r.message;
        if (c.tick < 0) continue;
        EXPECT_EQ(r.tick, c.tick) << c.what << ": " << r.message;
        EXPECT_EQ(r.field, c.field) << c.what << ": " << r.message;
    }
}

// Drawing and trace lines: every kept line under its seat and tick in the
// order written, whether written before or after the answer; over a cap
// (line, lines or bytes a tick, bytes a match) lines are dropped and
// counted; ordinary standard error keeps its place in the I/O record.
TEST(ReplayDraw, LinesStayWithTheirSeatAndTickWithinTheCaps) {
    constexpr std::int64_t kTicks = 10;
    struct Case {
        const char* what;
        int n, bytes;  // the fake bot's "#draw" lines a tick and their length
        DrawCaps caps;
        bool draw, io;
        std::int64_t kept, dropped;  // lines of seat 0 over the match
    };
    const DrawCaps big{1 << 20, 1024, 1 << 20, 1 << 24};
    const Case cases[] = {
        {"a few lines around the answer", 3, 40, kDrawCaps, true, true, 40, 0},
        {"a line longer than an answer line", 1, 20000, kDrawCaps, true, false, 20, 0},
        {"lines a tick", 12, 40, {300, 8, 1000, 1 << 20}, true, false, 80, 50},
        {"bytes a tick", 5, 240, {300, 64, 1000, 1 << 20}, true, false, 50, 10},
        {"longest line", 3, 400, {300, 64, big.tick_bytes, big.match_bytes}, true, false, 10, 30},
        // 420 bytes a tick: seven ticks whole, then only the short traces fit.
        {"bytes a match", 2, 200, {300, 64, 1000, 3000}, true, false, 24, 6},
        {"without --draw they are ordinary standard error", 3, 40, kDrawCaps, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatchSetup su = setup({fake({"draw", std::to_string(c.n), std::to_string(c.bytes)}), fake({"echo"})}, kTicks);
        su.draw = c.draw;
        su.draw_caps = c.caps;
        su.replay_io = c.io;
        if (c.io) su.log_dir = temp_path("logs");
        const MatchResult r = play(su);
        ASSERT_EQ(r.ticks, kTicks);
        const json rep = load_json(su.replay_path);
        EXPECT_EQ(rep.contains("draw"), c.draw);
        if (c.draw) {
            EXPECT_EQ(rep["draw"]["tick_lines"], c.caps.tick_lines);
        }
        std::int64_t kept = 0, dropped = 0;
        for (std::int64_t t = 0; t < kTicks; ++t) {
            const json& f = rep["frames"][t];
            ASSERT_EQ(f.contains("draw"), c.draw) << t;
            if (c.io) {
                // Without --draw every line is ordinary standard error.
                const json& err = f["io"][0][5];
                ASSERT_EQ(err.size(), c.draw ? 1u : c.n + 2u) << err;
                EXPECT_EQ(err[c.draw ? 0 : c.n], "plain " + std::to_string(t));
            }
            if (!c.draw) continue;
            ASSERT_LE(f["draw"].size(), 1u) << "the silent seat's null is left out";
            dropped += f.value("draw_dropped", json::array({0}))[0].get<std::int64_t>();
            if (f["draw"].empty() || f["draw"][0].is_null()) continue;
            int last = -1;
            for (const json& l : f["draw"][0]) {
                const std::string line = l.get<std::string>();
                ++kept;
                if (line.starts_with("#trace ")) {
                    EXPECT_EQ(line, "#trace {\"tick\":" + std::to_string(t) + "}");
                    continue;
                }
                const std::string prefix = "#draw text 0 0 " + std::to_string(t) + ":";
                ASSERT_TRUE(line.starts_with(prefix)) << "tick " << t << ": " << line.substr(0, 40);
                const int i = std::stoi(line.substr(prefix.size()));
                EXPECT_GT(i, last) << "in the order written";
                last = i;
                const auto unpadded = static_cast<int>(line.find(' ', prefix.size())) + 1;
                EXPECT_EQ(line.size(), static_cast<std::size_t>(std::max(c.bytes, unpadded)));
            }
        }
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(r.seats[0].draw_dropped, c.dropped);
        EXPECT_EQ(r.seats[1].draw_dropped, 0);
        EXPECT_EQ(rep["result"]["seats"][0].contains("draw_dropped"), c.draw);
        const VerifyResult v = verify_replay(rep.dump());
        EXPECT_TRUE(v.ok) << v.message;
        EXPECT_EQ(v.draw, c.draw);
    }
}

// arena verify checks the drawing lines' form only: one entry per seat, each
// null or a list of such lines, within the caps the header states.
TEST(Verify, ChecksTheFormOfDrawingLines) {
    MatchSetup su = setup({fake({"draw", "2", "30"}), fake({"echo"})}, 5);
    su.draw = true;
    play(su);
    const json original = load_json(su.replay_path);
    ASSERT_TRUE(verify_replay(original.dump()).ok);
    auto d = [](json& rep, int tick) -> json& { return rep["frames"][tick]["draw"]; };
    const EditCase cases[] = {
        {"another seat's lines",
         [&](json& r) {
             d(r, 2).push_back({"#draw point 1 2", "#trace {}"});
         },
         -1, ""},
        {"nulls and nothing",
         [&](json& r) {
             d(r, 2) = {nullptr, nullptr};
             d(r, 3) = json::array();
         },
         -1, ""},
        {"no entry at all", [&](json& r) { r["frames"][1].erase("draw"); }, -1, ""},
        {"dropped counts",
         [&](json& r) {
             r["frames"][1]["draw_dropped"] = {3, 0};
         },
         -1, ""},
        {"more entries than seats",
         [&](json& r) {
             d(r, 2) = {nullptr, nullptr, nullptr};
         },
         2, "draw"},
        {"not a list", [&](json& r) { d(r, 2) = "#draw point 1 2"; }, 2, "draw"},
        {"an entry neither null nor a list", [&](json& r) { d(r, 2)[0] = 7; }, 2, "draw[0]"},
        {"a line that is no string", [&](json& r) { d(r, 3)[0][1] = 5; }, 3, "draw[0][1]"},
        {"an ordinary line", [&](json& r) { d(r, 3)[0][0] = "plain 3"; }, 3, "draw[0][0]"},
        {"two lines in one", [&](json& r) { d(r, 3)[0][0] = "#draw point 1 2\n#draw point 3 4"; }, 3, "draw[0][0]"},
        {"over the lines a tick",
         [&](json& r) {
             r["draw"]["tick_lines"] = 3;
             d(r, 4)[0].push_back("#draw point 0 0");
         },
         4, "draw[0]"},
        {"a line over the longest", [&](json& r) { d(r, 1)[0][0] = "#draw text 0 0 " + std::string(70000, 'x'); }, 1,
         "draw[0][0]"},
        {"over the bytes a match", [&](json& r) { r["draw"]["match_bytes"] = 150; }, 1, "draw[0]"},
        {"lines the header does not keep", [&](json& r) { r.erase("draw"); }, 0, "draw"},
        {"a cap that is no count", [&](json& r) { r["draw"]["tick_bytes"] = -1; }, 0, "draw"},
        {"a negative dropped count", [&](json& r) { r["frames"][1]["draw_dropped"] = {-1}; }, 1, "draw_dropped"},
    };
    expect_verdicts(original, cases);
}

// A match with random bots in every seat of a map, its replay as text.
std::string random_match(const MapFile& mf, const std::string& name) {
    MatchSetup su;
    su.map = mf;
    const int seats = std::min(mf.spawn_count, 8);
    for (int s = 0; s < seats; ++s) su.bots.push_back({{KAVRO_RANDOM_BOT, "--seed", std::to_string(s + 11)}, "random"});
    su.max_ticks = 600;
    su.tick_ms = 10000;
    su.first_tick_ms = 20000;
    su.replay_path = temp_path(name + ".json");
    play(su);
    std::string text, err;
    EXPECT_TRUE(read_maybe_gzip(su.replay_path, text, err)) << err;
    return text;
}

TEST(Verify, EveryShippedMapReplaysExactly) {
    int maps = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KAVRO_MAPS_DIR)) {
        if (entry.path().extension() != ".map") continue;
        MapFile mf;
        std::string err;
        ASSERT_TRUE(load_map_file(entry.path().string(), mf, err)) << err;
        const VerifyResult r = verify_replay(random_match(mf, entry.path().stem().string()));
        EXPECT_TRUE(r.ok) << entry.path() << ": " << r.message;
        EXPECT_GT(r.frames, 1);
        ++maps;
    }
    EXPECT_GE(maps, 5);
}

TEST(Verify, NamesTheFirstEditedTickAndField) {
    const json original = json::parse(random_match(default_map(), "edited"));
    const std::int64_t last = static_cast<std::int64_t>(original["frames"].size()) - 1;
    ASSERT_GT(last, 40);
    struct Case {
        std::int64_t tick;
        std::vector<std::string> path;  // inside the frame; numbers are indices
        std::string field;
    } cases[] = {
        {17, {"fighters", "1", "1"}, "fighters[1].x"},
        {30, {"fighters", "0", "26"}, "fighters[0].seen_by"},
        {23, {"knives", "2", "1", "0"}, "knives[2][1].state"},
        {5, {"amp", "1"}, "amp[1]"},
        {last, {"tick"}, "tick"},
    };
    for (const Case& c : cases) {
        json edited = original;
        json* v = &edited["frames"][static_cast<std::size_t>(c.tick)];
        for (const std::string& p : c.path)
            v = std::isdigit(static_cast<unsigned char>(p[0])) ? &(*v)[std::stoul(p)] : &(*v)[p];
        *v = v->get<std::int64_t>() + 1;
        const VerifyResult r = verify_replay(edited.dump());
        EXPECT_FALSE(r.ok) << c.field;
        EXPECT_TRUE(r.readable) << r.message;
        EXPECT_EQ(r.tick, c.tick) << c.field << ": " << r.message;
        EXPECT_EQ(r.field, c.field) << r.message;
    }
    // An event that did not happen, at a tick with none.
    json edited = original;
    std::size_t quiet = 1;
    while (!edited["frames"][quiet]["events"].empty()) ++quiet;
    edited["frames"][quiet]["events"].push_back({16, 0, 1, -1, 0});
    const VerifyResult r = verify_replay(edited.dump());
    EXPECT_EQ(r.tick, static_cast<std::int64_t>(quiet)) << r.message;
    EXPECT_EQ(r.field, "events[0]") << r.message;
}

// With an I/O record verify also checks what it can re-derive: each answer,
// read as the arena reads it, against the action played; each observation
// against what the arena builds from the rules' state for that seat and
// tick; the statuses. A forged entry fails at its tick and field; forged
// response times and standard error pass, as the verdict says they must.
TEST(Verify, ChecksTheIoRecord) {
    MatchSetup su = setup({fake({"garbage"}), fake({"late", "3", "1000"}), fake({"crash", "7"}), fake({"echo"})}, 150);
    su.tick_ms = 300;
    su.cfg.DELAY = 3;
    su.replay_io = true;
    su.log_dir = temp_path("logs");
    play(su);
    const json original = load_json(su.replay_path);
    const VerifyResult clean = verify_replay(original.dump());
    ASSERT_TRUE(clean.ok) << clean.message;
    EXPECT_TRUE(clean.io);
    EXPECT_NE(clean.message.find("cannot be checked"), std::string::npos) << clean.message;
    ASSERT_EQ(original["frames"][3]["io"][1][0], 2) << "the late bot answered tick 3 in time";
    ASSERT_EQ(original["frames"][0]["io"][0][0], 1);
    ASSERT_TRUE(original["frames"][20]["io"][3][3].is_null()) << "tick 20 is not stored as changes";

    auto io = [](json& rep, int tick, int seat) -> json& { return rep["frames"][tick]["io"][seat]; };
    const EditCase cases[] = {
        {"forged answer", [&](json& r) { io(r, 10, 3)[2] = "0 0 0 0 0 0 0 99"; }, 10, "io[3].answer"},
        {"forged answer and action",
         [&](json& r) {
             io(r, 10, 3)[2] = "0 0 0 0 0 0 0 99";
             r["frames"][10]["actions"][3][7] = 99;
         },
         11, "fighters[3].message"},
        {"malformed called answered", [&](json& r) { io(r, 0, 0)[0] = 0; }, 0, "io[0].answer"},
        {"valid called malformed", [&](json& r) { io(r, 12, 3)[0] = 1; }, 12, "io[3].answer"},
        {"no answer, yet an action", [&](json& r) { r["frames"][3]["actions"][1][7] = 4; }, 3, "io[1].status"},
        {"whole observation", [&](json& r) { io(r, 100, 3)[3][5] = io(r, 100, 3)[3][5].get<int>() + 1; }, 100,
         "io[3].obs[5]"},
        {"observation changes",
         [&](json& r) {
             io(r, 20, 3)[4].insert(io(r, 20, 3)[4].end(), {5, -777});
         },
         20, "io[3].obs (from delta)[5]"},
        {"changes at a key tick",
         [&](json& r) {
             io(r, 100, 3)[4] = json::array();
             io(r, 100, 3)[3] = nullptr;
         },
         100, "io[3].delta"},
        {"a crashed seat back", [&](json& r) { io(r, 9, 2)[0] = 2; }, 9, "io[2].status"},
        {"an observation for a crashed seat", [&](json& r) { io(r, 9, 2)[3] = io(r, 0, 2)[3]; }, 9, "io[2].obs"},
        {"response time of a timeout", [&](json& r) { io(r, 3, 1)[1] = 40; }, 3, "io[1].us"},
        {"missing entry", [&](json& r) { r["frames"][30]["io"].erase(1); }, 30, "io"},
        {"observation lines", [&](json& r) { r["io"]["obs_lines"][1] = 3; }, 0, "io.obs_lines"},
        {"response time", [&](json& r) { io(r, 10, 3)[1] = 5; }, -1, ""},
        {"standard error", [&](json& r) { io(r, 10, 0)[5] = json::array({"forged"}); }, -1, ""},
    };
    expect_verdicts(original, cases);
}

TEST(Verify, RefusesWhatIsNotAReplay) {
    const std::string text = random_match(default_map(), "cut");
    const std::pair<std::string, std::string> cases[] = {
        {"", "not a readable replay"},
        {text.substr(0, text.size() / 2), "not a readable replay"},
        {R"({"format":"kavro-replay","settings":{"NOPE":1},"map":{},"seats":[],"frames":[]})", "unknown setting"},
        {R"([1,2,3])", "not a replay"},
    };
    for (const auto& [input, message] : cases) {
        const VerifyResult r = verify_replay(input);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.readable);
        EXPECT_NE(r.message.find(message), std::string::npos) << r.message;
    }
}

}  // namespace
}  // namespace kavro::arena
