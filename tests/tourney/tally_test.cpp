// The tally read from records alone: which comparison the headline and the
// SPRT are about, how many distinct games the records hold, timeouts per
// bot, and records that are no games.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tourney/summary.hpp"
#include "tourney/tally.hpp"

using nlohmann::json;
using namespace kavro::tourney;

namespace {

// A two-seat gauntlet record: `first` in seat 0 places 1 when first_wins,
// else both share first place (a draw).
json game(std::int64_t id, const std::string& first, const std::string& second, bool first_wins, const std::string& key,
          const std::string& baseline = "", std::int64_t late = 0) {
    json seats = json::array();
    seats.push_back({{"bot", first}, {"place", 1}, {"class", "normal"}, {"timeouts", 0}});
    seats.push_back({{"bot", second},
                     {"place", first_wins ? 2 : 1},
                     {"class", late ? "timeout" : "normal"},
                     {"timeouts", late},
                     {"response_ms", {{"mean", 20.0}, {"max", late ? 180.0 : 30.0}}}});
    return {{"id", id},
            {"key", key},
            {"format", "gauntlet"},
            {"candidate", "new"},
            {"baseline", baseline},
            {"bots", {"new", "old", "spar"}},
            {"group", id / 2},
            {"rotation", id % 2},
            {"rotations", 2},
            {"termination", late ? "timeout" : "normal"},
            {"seats", seats}};
}

// The candidate crushes a sparring bot and draws with the old version: the
// pair new-old shows no difference, the candidate against all a large one.
std::vector<json> new_old_spar(const std::string& baseline) {
    std::vector<json> recs;
    std::int64_t id = 0;
    for (int round = 0; round < 40; ++round) {
        const std::string k = std::to_string(round);
        recs.push_back(game(id++, "new", "old", false, "o0-" + k, baseline));
        recs.push_back(game(id++, "old", "new", false, "o1-" + k, baseline));
        recs.push_back(game(id++, "new", "spar", true, "s0-" + k, baseline));
        recs.push_back(game(id++, "new", "spar", true, "s1-" + k, baseline));
    }
    return recs;
}

}  // namespace

TEST(TourneyTally, TheSprtTestsTheNamedPairOnly) {
    const SprtSetup sp{-5, 5, 0.05, 0.05};
    // With a baseline: only candidate-against-baseline games count.
    const Tally with = tally_records(new_old_spar("old"));
    Trinomial tri;
    Pentanomial penta;
    bool pairs = false;
    std::string label;
    ASSERT_TRUE(with.headline(tri, penta, pairs, label));
    EXPECT_EQ(label, "new vs old");
    EXPECT_TRUE(with.headline_is_pair());
    EXPECT_EQ(tri.games(), 80);
    EXPECT_EQ(tri.draws, 80);
    bool avail = false;
    const double llr = headline_llr(with, sp, avail);
    ASSERT_TRUE(avail);
    EXPECT_EQ(sprt_state(llr, sp), SprtState::running) << llr;
    const json sj = summary_json(with, &sp);
    EXPECT_EQ(sj["headline"]["sprt"]["state"], "running");

    // Without one, the candidate against all is an Elo figure, never a
    // test: pooled with the sparring bot it would accept H1 at once.
    const Tally pooled = tally_records(new_old_spar(""));
    ASSERT_TRUE(pooled.headline(tri, penta, pairs, label));
    EXPECT_EQ(label, "new vs all");
    EXPECT_FALSE(pooled.headline_is_pair());
    headline_llr(pooled, sp, avail);
    EXPECT_FALSE(avail);
    const json pj = summary_json(pooled, &sp);
    EXPECT_FALSE(pj["headline"].contains("sprt"));
    std::ostringstream out;
    print_summary(out, pooled, &sp);
    EXPECT_NE(out.str().find("SPRT: not computed"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("H1 accepted"), std::string::npos) << out.str();

    // The pair is known from the first record on, before the sparring bot
    // has played: the progress line's LLR never starts out pooled.
    const Tally first = tally_records({new_old_spar("").front()});
    EXPECT_FALSE(first.headline_is_pair());
}

TEST(TourneyTally, DistinctGamesTimeoutsAndNonGames) {
    std::vector<json> recs;
    // Four matches on two keys: the third and fourth replay the first two.
    for (std::int64_t id = 0; id < 4; ++id)
        recs.push_back(game(id, id % 2 ? "old" : "new", id % 2 ? "new" : "old", false, "k" + std::to_string(id % 2), "",
                            id == 3 ? 3 : 0));
    // An older tourney recorded a bot that could not start as a lost match.
    json not_started = game(4, "new", "old", true, "k9");
    not_started["termination"] = "could-not-start";
    recs.push_back(not_started);
    const Tally t = tally_records(recs);
    EXPECT_EQ(t.matches, 4);
    EXPECT_EQ(t.distinct_games(), 2);
    EXPECT_EQ(t.not_started, 1);
    const json sj = summary_json(t, nullptr);
    EXPECT_EQ(sj["distinct_games"], 2);
    std::ostringstream out;
    print_summary(out, t, nullptr);
    const std::string text = out.str();
    EXPECT_NE(text.find("4 matches (gauntlet), 2 distinct games"), std::string::npos) << text;
    EXPECT_NE(text.find("2 matches repeat a game"), std::string::npos) << text;
    EXPECT_NE(text.find("1 records of a bot that could not start"), std::string::npos) << text;
    // Timeouts per bot: how many, in how many matches, the slowest answer.
    for (const json& b : sj["bots"])
        if (b["name"] == "new") {
            EXPECT_EQ(b["timeouts"], 3);
            EXPECT_EQ(b["timeout_matches"], 1);
            EXPECT_EQ(sj["cpu"]["response_max_ms"]["new"], 180.0);
        }
    EXPECT_NE(text.find("  new: 3 in 1 of 4 matches, slowest answer 180 ms"), std::string::npos) << text;
}
