#include <gtest/gtest.h>

#include "bot/bot.hpp"
#include "bot/model/enemy_model.hpp"
#include "bot/tick.hpp"
#include "world.hpp"

using namespace kavro;
using namespace kavro::bot;
using botworld::make_info;

// Seat 1 is the modelled fighter F at (3000, 2500); seat 0 is its only foe on
// an open 24 x 10 map. React 3 unless a test says otherwise.
class EnemyModel : public ::testing::Test {
protected:
    GameInfo gi = make_info(botworld::open_map(24, 10));
    std::unique_ptr<Bot> bot = botworld::make_bot(gi);
    Game g = botworld::make_game(gi);
    Obs obs = botworld::make_obs(gi, g.tick);

    void SetUp() override {
        botworld::put(g, 1, 3000, 2500);
        botworld::put(g, 0, 9000, 2500);
    }
    Fighter& f() { return g.fighters[1]; }
    Fighter& foe() { return g.fighters[0]; }
    void foe_at(std::int64_t dist, std::int64_t vx = 0) { botworld::put(g, 0, 3000 + dist, 2500, vx, 0); }
    Action act(int step) { return enemy_act(bot->world, Tick(gi, obs, g), bot->params, g, 1, step, 3); }
};

TEST_F(EnemyModel, DeadOrGhostFightersDoNothing) {
    f()[fs::vx] = 200;
    f()[fs::ghost] = 1;
    EXPECT_EQ(act(0).move_x, 0);
    f()[fs::ghost] = 0;
    f()[fs::alive] = 0;
    EXPECT_EQ(act(0).move_x, 0);
}

TEST_F(EnemyModel, ReactingFighterKeepsItsPreferredDistance) {
    struct Case {
        std::int64_t dist, foe_phase, mx, my;
    };
    const Case cases[] = {
        {2499, PH_IDLE, -1000, 0},      // back away
        {2500, PH_IDLE, 0, 1000},       // circle
        {4400, PH_IDLE, 0, 1000},       // still circle
        {4401, PH_IDLE, 1000, 0},       // close in
        {4401, PH_KICK_PRE, -1000, 0},  // a kick wind-up: back away at any distance
        {6000, PH_DASH, -1000, 0},
    };
    f()[fs::throw_cd] = 9;
    for (const Case& c : cases) {
        foe_at(c.dist);
        foe()[fs::phase] = c.foe_phase;
        const Action a = act(3);
        EXPECT_EQ(a.move_x, c.mx) << c.dist << " phase " << c.foe_phase;
        EXPECT_EQ(a.move_y, c.my) << c.dist << " phase " << c.foe_phase;
        EXPECT_EQ(a.kind, 0);
    }
}

TEST_F(EnemyModel, KickRangesAndLeadDependOnReaction) {
    struct Case {
        int step;
        std::int64_t dist, foe_vx;
        bool kick;
        std::int64_t dir_x;
    };
    const Case cases[] = {
        {0, 1680, 0, true, 1680},                                // first steps: KICK_REACH - 19
        {0, 1681, 0, false, 0},     {0, 1700, -10, true, 1680},  // two ticks of lead
        {3, 1650, -10, true, 1650},                              // reacting: KICK_REACH - 49, no lead
        {3, 1651, 0, false, 0},
    };
    f()[fs::throw_cd] = 9;
    for (const Case& c : cases) {
        foe_at(c.dist, c.foe_vx);
        const Action a = act(c.step);
        EXPECT_EQ(a.kind, c.kick ? ACT_KICK : 0) << c.step << " " << c.dist;
        EXPECT_EQ(a.dir_x, c.dir_x) << c.step << " " << c.dist;
    }
}

TEST_F(EnemyModel, DashKickStartsOneDashStepAhead) {
    f()[fs::phase] = PH_DASH;
    f()[fs::phase_timer] = 4;  // an active dash tick
    f()[fs::dir_x] = 1000;
    foe_at(2400);  // 1650 from the kick origin (3750, 2500)
    Action a = act(0);
    EXPECT_EQ(a.kind, ACT_KICK);
    EXPECT_EQ(a.dir_x, 1650);
    f()[fs::amp] = 5;  // an amped dash step is 375
    a = act(0);
    EXPECT_EQ(a.kind, 0);
    f()[fs::phase_timer] = 2;  // recovery: no dash kick
    f()[fs::amp] = 0;
    EXPECT_EQ(act(0).kind, 0);
}

TEST_F(EnemyModel, ThrowsOnlyWhenReactingUndisturbedAndInRange) {
    foe_at(3000, 0);
    foe()[fs::vy] = 100;
    Action a = act(3);
    EXPECT_EQ(a.kind, ACT_THROW);
    EXPECT_EQ(a.dir_x, 3000);
    EXPECT_EQ(a.dir_y, 300);    // three ticks of lead
    EXPECT_EQ(act(2).kind, 0);  // not yet reacting
    foe_at(5400);
    EXPECT_EQ(act(3).kind, 0);  // beyond 5399
    foe_at(5399);
    EXPECT_EQ(act(3).kind, ACT_THROW);
    // A knife flying at F makes it dodge, and a dodging fighter does not throw.
    foe_at(3000);
    botworld::set_knife(g.knives[0][0], KN_FLYING, 6000, 2500, -1000);
    a = act(3);
    EXPECT_EQ(a.kind, 0);
    EXPECT_EQ(a.move_x, 0);
    EXPECT_EQ(a.move_y, -1000);
}

TEST_F(EnemyModel, ProtectedFighterRecallsAndMovesButNeverStrikes) {
    foe_at(1000);
    f()[fs::safe] = 3;
    botworld::set_knife(g.knives[1][0], KN_GROUND, 3500, 3000);
    for (int step : {0, 3}) {
        const Action a = act(step);
        EXPECT_EQ(a.kind, 0) << step;
        EXPECT_EQ(a.skill, SKILL_RECALL) << step;
        EXPECT_EQ(a.knife, 0) << step;
    }
    EXPECT_EQ(act(3).move_x, -1000);
}

TEST_F(EnemyModel, RecallsAKnifeOnTheLaneWhileKicking) {
    foe_at(1000);
    // The foe is ~707 units from the knife's way home.
    Knife& k = botworld::set_knife(g.knives[1][1], KN_GROUND, 3500, 3000);
    Action a = act(0);
    EXPECT_EQ(a.kind, ACT_KICK);
    EXPECT_EQ(a.skill, SKILL_RECALL);
    EXPECT_EQ(a.knife, 1);
    // The way home from (1000, 4500) passes 1600 from the foe at (4600, 2500).
    foe_at(1600);
    k[ks::x] = 1000;
    k[ks::y] = 4500;
    a = act(0);
    EXPECT_EQ(a.kind, ACT_KICK);
    EXPECT_EQ(a.skill, 0);
    f()[fs::knives_in_hand] = 0;  // with no knife in hand any knife on the ground will do
    EXPECT_EQ(act(0).skill, SKILL_RECALL);
    f()[fs::recall_cd] = 1;
    EXPECT_EQ(act(0).skill, 0);
}

TEST_F(EnemyModel, ReturningKnifeIsAimedThroughTheFoe) {
    botworld::put(g, 1, 3000, 4000);
    foe_at(1000);  // foe at (4000, 2500)
    botworld::set_knife(g.knives[1][0], KN_RETURNING, 2000, 2500);
    // Stand where the knife, flying home, passes the foe first: the spot
    // (4202, 2500); the move toward it is (1202, -1500).
    const Action a = act(0);
    EXPECT_EQ(a.kind, 0);
    EXPECT_EQ(a.move_x, 625);
    EXPECT_EQ(a.move_y, -780);
}

TEST_F(EnemyModel, DriftFollowsTheVelocityHalvedWhenJinking) {
    foe_at(8000);
    f()[fs::vx] = 301;
    f()[fs::vy] = -3;
    bot->world.tracks[1].jink = 51;
    EXPECT_EQ(act(0).move_y, -7);  // unit1000(150, -1)
    bot->world.tracks[1].jink = 50;
    EXPECT_EQ(act(0).move_y, -10);  // unit1000(301, -3)
}

TEST_F(EnemyModel, WithoutFoesItDriftsThenStands) {
    foe()[fs::alive] = 0;
    f()[fs::vx] = 200;
    Action a = act(2);
    EXPECT_EQ(a.move_x, 1000);
    a = act(3);
    EXPECT_EQ(a.move_x, 0);
    EXPECT_EQ(a.move_y, 0);
    // A ghost is no foe either.
    foe()[fs::alive] = 1;
    foe()[fs::ghost] = 1;
    EXPECT_EQ(act(3).move_x, 0);
    EXPECT_EQ(act(3).kind, 0);
}
