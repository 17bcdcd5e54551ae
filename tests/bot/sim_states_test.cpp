/*
 * Checks how predict turns one observation and the bot's memory into two game states: one dated
 * DELAY ticks back and one for the observed tick, reached by replaying the ticks between. Each
 * test resets the fixture, edits the observation, the bot's own history or its track of the enemy,
 * then builds and compares both states. Edits have to come after the reset, which replaces the bot
 * and the observation, and before the build, which reads them.
 */
#include <gtest/gtest.h>

#include "bot/bot.hpp"
#include "bot/model/predict.hpp"
#include "world.hpp"

using namespace kavro;
using namespace kavro::bot;
using botworld::make_info;
using botworld::make_map;
using botworld::place;

namespace {

bool same_fighter(const Fighter& a, const Fighter& b) {
    for (int i = 0; i < kFighterSlots; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

// The bot (seat 0) at (1500, 1000) and an enemy (seat 1) on an open 16 x 10 map.
class SimStates : public ::testing::Test {
protected:
    GameInfo gi = make_info(botworld::open_map(16, 10));
    std::unique_ptr<Bot> bot;
    Obs obs;
    Game a, b;

    void SetUp() override { reset(2); }
    // Only DELAY changes in the match information; map and other settings carry over, so a test
    // that alters those must do so before calling this, as the new bot and observation are made
    // from them.
    void reset(std::int64_t delay) {
        gi.cfg.DELAY = delay;
        bot = botworld::make_bot(gi);
        obs = botworld::make_obs(gi, 100);
        place(obs.fighters[0], 1500, 1000);
        place(obs.fighters[1], 5000, 3000);
        obs.amp_present = 1;
        obs.amp_next_tick = -1;
    }
    // The reference points into the current bot, so it must be taken again after a reset.
    EnemyTrack& enemy() { return bot->world.tracks[1]; }
    void build() { predict(bot->world, bot->params, gi, obs, a, b); }
};

TEST_F(SimStates, NoDelayMeansNoReplay) {
    reset(0);
    enemy().svx = 250;  // would move the enemy if anything were replayed
    build();
    EXPECT_EQ(a.tick, 100);
    EXPECT_EQ(b.tick, 100);
    for (int s = 0; s < 2; ++s) {
        // With no ticks to replay, both states must agree in every fighter slot, not just in
        // position.
        EXPECT_TRUE(same_fighter(a.fighters[s], b.fighters[s])) << s;
        EXPECT_EQ(a.fighters[s][fs::team], s);
        EXPECT_EQ(a.fighters[s][fs::prev_x], obs.fighters[s][fs::x]);
        EXPECT_EQ(a.fighters[s][fs::ghost], 0);
    }
    EXPECT_EQ(b.fighters[1][fs::x], 5000);
    EXPECT_EQ(a.seat_count, 2);
    EXPECT_EQ(a.spawn_x[1], gi.spawn_x[1]);
    EXPECT_EQ(b.amp_present, 1);
    EXPECT_EQ(b.amp_next_tick, -1);
    EXPECT_EQ(a.wall_hp[0], kUnreportedWallHp);
    EXPECT_FALSE(b.over);
    EXPECT_TRUE(b.events.empty());
}

TEST_F(SimStates, DelayTwoStartsFromOwnHistoryAndReplaysTheGap) {
    // Two ticks ago the bot stood at (1000, 1000) and then ran east.
    Fighter past = obs.fighters[0];
    place(past, 1000, 1000);
    // Own history is indexed by tick modulo 32, so ticks 98 and 99 use entries 2 and 3. The first
    // supplies the starting fighter and knives, and both supply the moves that lead to tick 100.
    bot->world.own[98 % 32].fighter = past;
    bot->world.own[98 % 32].knives[0][ks::x] = 1000;
    bot->world.own[98 % 32].valid = true;
    for (int w : {98, 99}) {
        bot->world.own[w % 32].action.move_x = 1000;
        bot->world.own[w % 32].valid = true;
    }
    enemy().svx = 250;
    build();
    EXPECT_EQ(a.tick, 98);
    EXPECT_EQ(a.fighters[0][fs::x], 1000);
    EXPECT_EQ(a.fighters[0][fs::prev_x], 1000);
    EXPECT_EQ(a.knives[0][0][ks::x], 1000);
    EXPECT_EQ(a.fighters[1][fs::x], 5000);
    EXPECT_EQ(b.tick, 100);
    // The enemy ran east at full speed for the two replayed ticks.
    EXPECT_EQ(b.fighters[1][fs::x], 5500);
    EXPECT_EQ(b.fighters[1][fs::move_x], 1000);
    // The present own fighter and knives are the observed ones.
    EXPECT_EQ(b.fighters[0][fs::x], 1500);
    EXPECT_EQ(b.fighters[0][fs::prev_x], 1500);
    // The history entry put this knife at 1000; the observed 0 must replace it.
    EXPECT_EQ(b.knives[0][0][ks::x], 0);
}

TEST_F(SimStates, JinkingEnemyIsReplayedAtHalfItsSmoothedVelocity) {
    struct Case {
        std::int64_t jink, want_y;
    };
    // unit1000(150, -1) = (1000, -7); unit1000(301, -3) = (1000, -10).
    for (const Case c : {Case{51, -7}, Case{50, -10}}) {
        reset(2);
        // Above a jink of 50 the velocity is halved, truncating toward zero: 301 becomes 150 and
        // -3 becomes -1. That tilts the direction, since -1000 / 150 rounds to -7, while the
        // unhalved -3000 / 301 rounds to -10.
        enemy().svx = 301;
        enemy().svy = -3;
        enemy().jink = c.jink;
        build();
        EXPECT_EQ(b.fighters[1][fs::move_x], 1000);
        EXPECT_EQ(b.fighters[1][fs::move_y], c.want_y) << c.jink;
    }
}

TEST_F(SimStates, ReplayTurnsAwayFromAWallAhead) {
    gi = make_info(make_map({"0000000000", "0000000000", "0000000000", "0000000000", "0000010000", "0000000000",
                             "0000000000", "0000000000", "0000000000", "0000000000"}));
    gi.cfg.BODY_R = 100;
    reset(1);
    // Cells are 500 units wide, so the wall spans x 2500 to 3000 and y 2000 to 2500. The enemy
    // faces its middle, and the look-ahead point at x 2600 falls inside it. Both sideways
    // directions are equally open; the expected turn is toward larger y.
    place(obs.fighters[1], 2350, 2250);
    enemy().svx = 300;  // 250 units ahead lies the wall cell (5, 4)
    build();
    EXPECT_EQ(b.fighters[1][fs::move_x], 0);
    EXPECT_EQ(b.fighters[1][fs::move_y], 1000);
}

// A track is trusted for up to 3 unseen ticks and the enemy then still counts as visible. At 4
// ticks it becomes a ghost, unless one of its knives is being recalled, which places it as not
// visible.
TEST_F(SimStates, UnseenEnemiesArePlacedFromFreshTracksOrRecalls) {
    struct Case {
        std::int64_t unseen_for;
        bool recalling;
        bool placed;
        std::int64_t visible;
    };
    const Case cases[] = {
        {3, false, true, 1},
        {4, false, false, 0},
        {4, true, true, 0},
    };
    for (const Case& c : cases) {
        reset(0);
        Fighter& f = obs.fighters[1];
        // Clearing the observed slots ensures that the values checked below can only come from the
        // track.
        f = Fighter{};
        f[fs::visible] = 0;
        if (c.recalling) obs.knives[1][2][ks::recall_delay] = 4;
        EnemyTrack& t = enemy();
        t.last_seen = 100 - c.unseen_for;
        t.x = 4000;
        t.y = 3000;
        t.vx = 10;
        t.knives_in_hand = 2;
        t.throw_cd = 5;
        t.rewind_x = 3000;
        t.rewind_y = 2500;
        build();
        for (const Game* g : {&a, &b}) {
            const Fighter& e = g->fighters[1];
            EXPECT_EQ(e[fs::ghost], c.placed ? 0 : 1) << c.unseen_for << c.recalling;
            if (!c.placed) continue;
            EXPECT_EQ(e[fs::visible], c.visible);
            EXPECT_EQ(e[fs::x], 4000);
            EXPECT_EQ(e[fs::prev_y], 3000);
            EXPECT_EQ(e[fs::vx], 10);
            EXPECT_EQ(e[fs::knives_in_hand], 2);
            EXPECT_EQ(e[fs::throw_cd], 5);
            EXPECT_EQ(e[fs::mark_x], 3000);
            // The history is the rewind point followed by the track's current position: (3000,
            // 2500), then (4000, 3000).
            ASSERT_EQ(e[fs::hist_len], 2);
            EXPECT_EQ(e[fs::hist_x], 3000);
            EXPECT_EQ(e[fs::hist_y + 1], 3000);
        }
    }
}

TEST_F(SimStates, VisibleEnemyTakesTrailAndRewindPointFromItsTrack) {
    reset(0);
    EnemyTrack& t = enemy();
    t.trail.len = 3;
    for (int i = 0; i < 3; ++i) {
        t.trail.x[i] = 4000 + 100 * i;
        t.trail.y[i] = 3000;
    }
    t.rewind_x = 3900;
    t.rewind_y = 2900;
    t.kicked_by = 0;
    // The observed length of 2 must give way to the trail's 3.
    obs.fighters[1][fs::hist_len] = 2;
    build();
    const Fighter& e = a.fighters[1];
    EXPECT_EQ(e[fs::kicked_by], 0);
    ASSERT_EQ(e[fs::hist_len], 3);
    // The rewind point overwrites the oldest trail point, 4000 becoming 3900, while the newest
    // stays at 4200.
    EXPECT_EQ(e[fs::hist_x], 3900);
    EXPECT_EQ(e[fs::hist_y], 2900);
    EXPECT_EQ(e[fs::hist_x + 2], 4200);
    EXPECT_EQ(e[fs::mark_x], 3900);
}

TEST_F(SimStates, PendingMarkBecomesTheOnlyHistoryPoint) {
    reset(0);
    Fighter& me = obs.fighters[0];
    me[fs::mark_set] = 1;
    me[fs::mark_x] = 1200;
    me[fs::mark_y] = 900;
    build();
    ASSERT_EQ(a.fighters[0][fs::hist_len], 1);
    EXPECT_EQ(a.fighters[0][fs::hist_x], 1200);
    EXPECT_EQ(a.fighters[0][fs::hist_y], 900);
}

TEST_F(SimStates, OurKickCreditHoldsForTheStunAndTwoTicks) {
    // The bot's kick went active at tick 100 (KICK_STUN 12). The enemy is not
    // observed, so only the credit rule can set its kicker in the present.
    for (std::int64_t tick : {114, 115}) {
        reset(0);
        bot->world.last_kick_tick = 100;
        obs.tick = tick;
        Fighter& f = obs.fighters[1];
        f[fs::visible] = 0;
        f[fs::phase] = PH_KNOCKED;
        enemy().kicked_by = 0;
        // A track this stale leaves the enemy unplaced, so its kicker is not copied and the
        // earlier state keeps -1. The last credited tick is 100 + 12 + 2 = 114.
        enemy().last_seen = -100;
        build();
        EXPECT_EQ(a.fighters[1][fs::kicked_by], -1);
        EXPECT_EQ(b.fighters[1][fs::kicked_by], tick <= 114 ? 0 : -1) << tick;
    }
}

TEST_F(SimStates, AbsurdDelaysStayBounded) {
    struct Case {
        std::int64_t delay, tick;
    };
    // Unbounded, 5000 - 1000000 would give a negative starting tick, and 10 - INT64_MIN would
    // overflow. The present keeps the observed tick even at -5, while the starting tick stays at 0
    // or above.
    for (const Case c : {Case{1000000, 5000}, Case{-7, 50}, Case{2, -5}, Case{INT64_MIN, 10}}) {
        reset(c.delay);
        obs.tick = c.tick;
        build();
        EXPECT_EQ(b.tick, c.tick);
        EXPECT_GE(a.tick, 0);
    }
}
