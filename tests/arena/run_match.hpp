// Helpers for tests that play whole matches with real processes.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "arena/match.hpp"

namespace kavro::arena {

// A directory of the running test, for its files.
inline std::string temp_path(const std::string& name) {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = testing::TempDir() + "arena_" + info->name();
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

inline BotSpec fake(std::vector<std::string> args) {
    args.insert(args.begin(), KAVRO_FAKE_BOT);
    return {args, "fake " + args[1]};
}

// A short match on the default map with limits generous enough for any
// machine; the replay goes next to the test's other files.
inline MatchSetup setup(std::vector<BotSpec> bots, std::int64_t ticks) {
    MatchSetup su;
    su.map = default_map();
    su.bots = std::move(bots);
    su.max_ticks = ticks;
    su.tick_ms = 10000;
    su.first_tick_ms = 20000;
    su.replay_path = temp_path("replay.json");
    return su;
}

inline MatchResult play(const MatchSetup& su) {
    MatchResult r;
    std::string err;
    EXPECT_TRUE(run_match(su, r, err)) << err;
    return r;
}

inline nlohmann::json load_json(const std::string& path) {
    std::ifstream f(path);
    return nlohmann::json::parse(f);
}

}  // namespace kavro::arena
