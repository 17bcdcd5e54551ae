#include <gtest/gtest.h>

#include "bot/bot.hpp"
#include "bot/model/dodge.hpp"
#include "bot/model/safe_move.hpp"
#include "bot/seg_dist.hpp"
#include "bot/tick.hpp"
#include "world.hpp"

using namespace kavro;
using namespace kavro::bot;
using botworld::make_info;
using botworld::make_map;

namespace {

struct Vec {
    std::int64_t x, y;
    bool operator==(const Vec&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Vec& d) { return os << "(" << d.x << ", " << d.y << ")"; }

Vec safe(const Bot& bot, const GameInfo& gi, std::int64_t x, std::int64_t y, std::int64_t dx, std::int64_t dy,
         std::int64_t tick = 0) {
    const Obs obs = botworld::make_obs(gi, tick);
    const Game g = botworld::make_game(gi, tick);
    const Dir d = safe_move_dir(bot.world, Tick(gi, obs, g), x, y, tick, {dx, dy});
    return {d.x, d.y};
}

}  // namespace

TEST(SafeMove, TurnsAwayFromAWallAheadInTableOrder) {
    // A wall cell right ahead of (2250, 2250) blocks the wish and the turns up
    // to 45 degrees either way; +67.5 degrees is the first clear one.
    GameInfo gi = make_info(make_map({"0000000000", "0000000000", "0000000000", "0000000000", "0000010000",
                                      "0000000000", "0000000000", "0000000000", "0000000000", "0000000000"}));
    gi.cfg.BODY_R = 100;
    auto bot = botworld::make_bot(gi);
    EXPECT_EQ(safe(*bot, gi, 2250, 2250, 1000, 0), (Vec{383, 924}));
    EXPECT_EQ(safe(*bot, gi, 2250, 2250, 7, 0), (Vec{383, 924}));  // the wish is only a direction
    // Open ground: the wish itself, scaled to 1000.
    EXPECT_EQ(safe(*bot, gi, 2250, 2250, -30, 40), (Vec{-600, 800}));
}

TEST(SafeMove, DeadEndTurnsAround) {
    GameInfo gi = make_info(make_map({"0000000000", "0000000000", "0000000000", "0000110000", "0000010000",
                                      "0000110000", "0000000000", "0000000000", "0000000000", "0000000000"}));
    gi.cfg.BODY_R = 100;
    auto bot = botworld::make_bot(gi);
    EXPECT_EQ(safe(*bot, gi, 2250, 2250, 1000, 0), (Vec{-1000, 0}));
}

TEST(SafeMove, PitsAheadCountAsUnsafe) {
    GameInfo gi = make_info(make_map({"00000000", "00000000", "00000200", "00000000", "00000000"}));
    gi.cfg.BODY_R = 100;
    auto bot = botworld::make_bot(gi);
    const Vec d = safe(*bot, gi, 2250, 1250, 1000, 0);
    EXPECT_NE(d, (Vec{1000, 0}));
    // Up to 45 degrees either way the half point or its node touches the pit.
    EXPECT_EQ(d, (Vec{383, 924}));
}

TEST(SafeMove, ZeroWishStaysOnStrictNodesAndSeeksThemOtherwise) {
    GameInfo gi =
        make_info(make_map({"0000000000", "0000000000", "0000000000"}, {"....0.....", "....0.....", "....0....."}));
    auto bot = botworld::make_bot(gi);
    EXPECT_EQ(safe(*bot, gi, 2250, 750, 0, 0), (Vec{0, 0}));
    Obs obs = botworld::make_obs(gi, 380);  // the wave is warned: its nodes are loose only
    bot->world.nav.build(gi, &obs);
    EXPECT_EQ(safe(*bot, gi, 2250, 750, 0, 0, 380), (Vec{-1000, 0}));
    EXPECT_EQ(safe(*bot, gi, 1000, 750, 0, 0, 380), (Vec{0, 0}));
}

TEST(SafeMove, NoPassableNodeNearbyGivesZero) {
    GameInfo gi = make_info(make_map({"111", "111", "111"}));
    auto bot = botworld::make_bot(gi);
    EXPECT_EQ(safe(*bot, gi, 750, 750, 1000, 0), (Vec{0, 0}));
    EXPECT_EQ(safe(*bot, gi, 750, 750, 0, 0), (Vec{0, 0}));
}

TEST(SegDist, PointToSegment) {
    EXPECT_EQ(pt_seg_dist2(3, 4, 0, 0, 0, 0), 25);    // A = B
    EXPECT_EQ(pt_seg_dist2(13, 4, 0, 0, 10, 0), 25);  // beyond B
    EXPECT_EQ(pt_seg_dist2(-3, 4, 0, 0, 10, 0), 25);  // before A
    EXPECT_EQ(pt_seg_dist2(5, 7, 0, 0, 10, 0), 49);
    EXPECT_EQ(pt_seg_dist2(1, 1, 0, 0, 2, 1), 0);      // foot (6/5, 3/5) rounds to (1, 1)
    EXPECT_EQ(pt_seg_dist2(-1, -1, 0, 0, -2, -1), 0);  // and (-6/5, -3/5) to (-1, -1)
}

TEST(SegDist, SweepFanTakesTheClosestSegment) {
    EXPECT_EQ(min_sweep_fan_dist2(500, 600, 0, 0, 1000, 0, 0, 0), 360000);
    // End points (1000, 300), (1000, 600), (1000, 900): the last one passes closest.
    EXPECT_EQ(min_sweep_fan_dist2(500, 600, 0, 0, 1000, 0, 1000, 900), 12514);
}

// The bot (seat 0, team 0) at (3000, 2500) on an open 24 x 10 map; seat 1 is
// an enemy whose knives and throws threaten it.
class Dodge : public ::testing::Test {
protected:
    GameInfo gi = make_info(botworld::open_map(24, 10));
    std::unique_ptr<Bot> bot = botworld::make_bot(gi);
    Game g = botworld::make_game(gi);

    void SetUp() override {
        botworld::put(g, 0, 3000, 2500);
        botworld::put(g, 1, 11500, 4500);
    }
    Knife& knife(int s, int k, KnifeState st, std::int64_t x, std::int64_t y, std::int64_t dx, std::int64_t dy) {
        return botworld::set_knife(g.knives[s][k], st, x, y, dx, dy);
    }
    Vec dodge(int me, bool want_found = true) {
        const Obs obs = botworld::make_obs(gi, g.tick);
        const Escape e = knife_dodge(Tick(gi, obs, g), bot->params, g, me);
        EXPECT_EQ(e.found, want_found);
        return {e.x, e.y};
    }
    void use_map(std::vector<std::string> rows) {
        gi.map = make_map(rows);
        g.map = gi.map;
        bot->init(gi);
    }
};

TEST_F(Dodge, HeadOnKnifeGoesToThePositiveSideWhenBothAreOpen) {
    knife(1, 0, KN_FLYING, 1000, 2500, 1000, 0);
    EXPECT_EQ(dodge(0), (Vec{0, 3000}));
}

TEST_F(Dodge, SideChoiceFollowsWhereTheRunStaysOnGround) {
    // Pits at row 6 (y 3000 to 3500) and, in the last map, row 3 (y 1500 to 2000).
    const std::string open(24, '0'), pit(24, '2');
    struct Case {
        bool pit_below, pit_above;
        std::int64_t fighter_y;
        Vec want;
    };
    const Case cases[] = {
        {true, false, 2500, {0, -3000}},  // only the negative side survives
        {true, true, 2500, {0, 3000}},    // neither: default +1 for side > -1000
        {true, true, 2499, {0, -3000}},   // side = -1000: default -1
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows(10, open);
        if (c.pit_below) rows[6] = pit;
        if (c.pit_above) rows[3] = pit;
        use_map(rows);
        botworld::put(g, 0, 3000, c.fighter_y);
        knife(1, 0, KN_FLYING, 1000, 2500, 1000, 0);
        EXPECT_EQ(dodge(0), c.want) << c.pit_below << c.pit_above << " y " << c.fighter_y;
    }
}

TEST_F(Dodge, ReachAndBehindLimits) {
    struct Case {
        std::int64_t knife_x;
        bool threat;
    };
    // The fighter at x = 3000; a flying knife heading +x reaches 5200 ahead
    // and still counts up to 350 units past.
    for (const Case c : {Case{3350, true}, Case{3351, false}, Case{-2200, true}, Case{-2201, false}}) {
        g.knives[1][0] = Knife{};
        knife(1, 0, KN_FLYING, c.knife_x, 2500, 1000, 0);
        const Vec d = dodge(0, c.threat);
        if (!c.threat) {
            EXPECT_EQ(d, (Vec{0, 0}));
        }
    }
}

TEST_F(Dodge, ThrowerLaneIsNarrowerThanAKnifeLane) {
    Fighter& thrower = g.fighters[1];
    botworld::put(g, 1, 1000, 2500);
    thrower[fs::phase] = PH_THROW_PRE;
    thrower[fs::dir_x] = 1000;
    botworld::put(g, 0, 3000, 3650);  // 1150 beside the aim line
    dodge(0, false);
    botworld::put(g, 0, 3000, 3649);
    EXPECT_EQ(dodge(0), (Vec{0, 2000}));  // weight 2
    botworld::put(g, 0, 3000, 3650);
    thrower[fs::phase] = PH_IDLE;
    knife(1, 0, KN_FLYING, 1000, 2500, 1000, 0);
    EXPECT_EQ(dodge(0), (Vec{0, 3000}));  // a flying knife's lane is 1200 wide
}

TEST_F(Dodge, OpposingThreatsCancelButStillCount) {
    knife(1, 0, KN_FLYING, 1000, 2500, 1000, 0);
    knife(1, 1, KN_FLYING, 5000, 2500, -1000, 0);
    EXPECT_EQ(dodge(0), (Vec{0, 0}));
}

TEST_F(Dodge, ReturningAndRecalledKnivesAimAtTheirOwner) {
    botworld::put(g, 1, 5000, 2500);
    // Its last displacement points up, but a visible owner pulls it along +x.
    Knife& k = knife(1, 0, KN_RETURNING, 1000, 2500, 0, 700);
    EXPECT_EQ(dodge(0), (Vec{0, 3000}));
    g.fighters[1][fs::visible] = 0;
    dodge(0, false);
    // Without a recorded displacement it aims at the owner after all.
    k[ks::dir_y] = 0;
    EXPECT_EQ(dodge(0), (Vec{0, 3000}));

    g.fighters[1][fs::visible] = 1;
    k = Knife{};
    knife(1, 0, KN_GROUND, 1000, 2500, 0, 0)[ks::recall_delay] = 5;
    EXPECT_EQ(dodge(0), (Vec{0, 3000}));
    k[ks::recall_delay] = 6;  // not about to return yet
    dodge(0, false);
}

TEST_F(Dodge, OwnerRewindingExtendsTheReturnReach) {
    botworld::put(g, 0, 10000, 2500);
    botworld::put(g, 1, 11500, 2500);
    knife(1, 0, KN_RETURNING, 900, 2500, 700, 0);
    dodge(0, false);  // 9100 ahead: beyond a returning knife's 6500
    g.fighters[1][fs::phase] = PH_REWIND;
    EXPECT_EQ(dodge(0), (Vec{0, 4000}));
}

TEST_F(Dodge, WallsBlockKnives) {
    std::vector<std::string> rows(10, std::string(24, '0'));
    rows[5][4] = '1';  // x 2000 to 2500 on the knife's line
    use_map(rows);
    botworld::put(g, 0, 3000, 2750);
    knife(1, 0, KN_FLYING, 1000, 2750, 1000, 0);
    dodge(0, false);
}

// Seats: 0 the bot and 1 its mate (team 0); 2 and 3 enemies (team 1).
class DodgeTeams : public ::testing::Test {
protected:
    GameInfo gi = two_teams();
    std::unique_ptr<Bot> bot = botworld::make_bot(gi);
    Game g = botworld::make_game(gi);

    static GameInfo two_teams() {
        GameInfo info = make_info(botworld::open_map(32, 10), 4);
        info.team[1] = 0;
        info.team[2] = 1;
        info.team[3] = 1;
        return info;
    }
};

TEST_F(DodgeTeams, ThreatsAreJudgedRelativeToTheBotsTeam) {
    for (int s = 0; s < 4; ++s) botworld::put(g, s, 9000 + 500 * s, 500);
    botworld::put(g, 2, 3000, 2500);
    auto shot_by = [&](int s) {
        for (auto& kn : g.knives)
            for (auto& k : kn) k = Knife{};
        botworld::set_knife(g.knives[s][0], KN_FLYING, 1000, 2500, 1000);
        const Obs obs = botworld::make_obs(gi, g.tick);
        return knife_dodge(Tick(gi, obs, g), bot->params, g, 2).found;
    };
    EXPECT_TRUE(shot_by(0));   // the bot
    EXPECT_FALSE(shot_by(1));  // the bot's mate never threatens
    EXPECT_TRUE(shot_by(3));   // another enemy of the bot, even a mate of seat 2
}

TEST_F(DodgeTeams, OneTicksSharedThreatsGiveEverySeatItsOwnDodge) {
    // The seats in a row on y = 2500; every seat's knives threaten some seats
    // and pass others.
    for (int s = 0; s < 4; ++s) botworld::put(g, s, 3000 + 3000 * s, 2500);
    botworld::set_knife(g.knives[2][0], KN_FLYING, 1000, 2400, 1000);    // at 0 and 1, beside 2
    botworld::set_knife(g.knives[0][0], KN_FLYING, 7000, 2600, 1000);    // at 2 and 3
    botworld::set_knife(g.knives[1][0], KN_FLYING, 14000, 2500, -1000);  // a mate's: at nobody
    botworld::set_knife(g.knives[3][0], KN_FLYING, 10000, 2300, 1000);   // at its own seat 3: skipped
    botworld::set_knife(g.knives[3][1], KN_RETURNING, 7500, 2700);       // home to 3, over 2 (weight 3)
    Fighter& thrower = g.fighters[3];
    thrower[fs::phase] = PH_THROW_PRE;  // aiming back at 2 and 1
    thrower[fs::dir_x] = -1000;

    struct Want {
        bool found;
        Vec d;
    };
    const Want want[4] = {{true, {0, 3000}}, {true, {0, 1000}}, {true, {-132, -7997}}, {true, {0, -3000}}};
    const Obs obs = botworld::make_obs(gi, g.tick);
    const Tick t(gi, obs, g);
    for (bool reverse : {false, true}) {
        KnifeThreats shared;  // filled by the first seat, read by the others
        for (int i = 0; i < 4; ++i) {
            const int s = reverse ? 3 - i : i;
            const Escape e = knife_dodge(t, bot->params, g, shared, s);
            const Escape fresh = knife_dodge(t, bot->params, g, s);
            EXPECT_EQ(e.found, fresh.found) << s;
            EXPECT_EQ((Vec{e.x, e.y}), (Vec{fresh.x, fresh.y})) << s;
            EXPECT_EQ(e.found, want[s].found) << s;
            EXPECT_EQ((Vec{e.x, e.y}), want[s].d) << s;
        }
    }
}
