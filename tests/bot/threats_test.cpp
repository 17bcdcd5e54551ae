#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bot/bot.hpp"
#include "bot/rating/look_aheads.hpp"
#include "bot/tick.hpp"
#include "world.hpp"

using namespace kavro;
using namespace kavro::bot;
using botworld::make_info;
using botworld::make_map;

namespace {

Action aimed(int kind, std::int64_t dx, std::int64_t dy) {
    Action a;
    a.kind = kind;
    a.dir_x = dx;
    a.dir_y = dy;
    return a;
}

Action throw_at(std::int64_t dx, std::int64_t dy) { return aimed(ACT_THROW, dx, dy); }
Action kick_at(std::int64_t dx, std::int64_t dy) { return aimed(ACT_KICK, dx, dy); }

}  // namespace

// The bot (seat 0) and one enemy (seat 1). Maps are rows of 24 cells.
class Threats : public ::testing::Test {
protected:
    GameInfo gi;
    std::unique_ptr<Bot> bot;
    Game g;
    Obs obs;

    void SetUp() override { use({}); }
    // Rows of tiles; rows left out are open floor (6 rows by default).
    void use(std::vector<std::string> rows) {
        if (rows.empty()) rows.assign(10, std::string(24, '0'));
        gi = make_info(make_map(rows));
        bot = botworld::make_bot(gi);
        g = botworld::make_game(gi);
        obs = botworld::make_obs(gi, g.tick);
    }
    // The look-aheads start from g as the predicted present.
    Tick tick() const { return Tick(gi, obs, g); }
    DualDodge rewind_dodge() const { return eval_rewind_dual_dodge(bot->world, tick(), bot->params); }
    DualDodge throw_dodge(const Action& c) const { return eval_throw_dual_dodge(bot->world, tick(), bot->params, c); }
    int rewind_death(const Action& c) const { return enemy_rewind_death_step(bot->world, tick(), bot->params, c); }
    bool kick_lands(const Action& c) const { return kick_hits_retreating_enemy(bot->world, tick(), bot->params, c); }
    Fighter& me() { return g.fighters[0]; }
    Fighter& foe() { return g.fighters[1]; }
    // Rewind ready, back to the single history point (hx, 2500); knife 0 of
    // the seat lies on the ground at (6000, 2500).
    void ready_to_rewind(int seat, std::int64_t hx) {
        Fighter& f = g.fighters[seat];
        f[fs::rewind_cd] = 0;
        f[fs::hist_len] = 1;
        f[fs::hist_x] = hx;
        f[fs::hist_y] = 2500;
        botworld::set_knife(g.knives[seat][0], KN_GROUND, 6000, 2500);
    }
};

TEST_F(Threats, NoEnemyLeft) {
    botworld::put(g, 0, 3000, 2500);
    botworld::put(g, 1, 6000, 2500);
    foe()[fs::alive] = 0;
    foe()[fs::phase] = PH_DEAD;
    EXPECT_EQ(rewind_dodge(), DUAL_NO_KILL);
    EXPECT_EQ(throw_dodge(throw_at(1000, 0)), DUAL_NO_KILL);
    EXPECT_EQ(rewind_death(Action{}), -1);
    EXPECT_FALSE(kick_lands(kick_at(1000, 0)));
    // A ghost is no enemy either.
    foe()[fs::alive] = 1;
    foe()[fs::phase] = PH_IDLE;
    foe()[fs::ghost] = 1;
    EXPECT_EQ(rewind_dodge(), DUAL_NO_KILL);
}

TEST_F(Threats, DyingOnTheFirstTickIsStepZeroAndFailsBothDualTests) {
    std::vector<std::string> rows(10, std::string(24, '0'));
    rows[5][6] = '2';  // the bot stands on a pit (and cannot rewind yet)
    use(rows);
    botworld::put(g, 0, 3250, 2750);
    botworld::put(g, 1, 9000, 2750);
    EXPECT_EQ(rewind_death(Action{}), 0);
    EXPECT_EQ(rewind_dodge(), DUAL_LOST);
    EXPECT_EQ(throw_dodge(throw_at(1000, 0)), DUAL_LOST);
    // The source state is untouched.
    EXPECT_EQ(me()[fs::alive], 1);
    EXPECT_EQ(g.tick, 10);
}

TEST_F(Threats, ForcedEnemyRewindSweepsItsKnifeThroughTheBot) {
    // The enemy's knife lies beyond the bot; a rewind pulls it home through it.
    botworld::put(g, 0, 4000, 2500);
    botworld::put(g, 1, 2000, 2500);
    ready_to_rewind(1, 2000);
    Fighter& e = foe();
    EXPECT_EQ(rewind_death(Action{}), 0);
    // With a mark already set it is not forced and follows the enemy model,
    // which recalls the knife at once; with no recall delay it returns
    // through the bot at RECALL_V instead.
    e[fs::mark_set] = 1;
    e[fs::mark_timer] = 50;
    EXPECT_EQ(rewind_death(Action{}), -1);
    gi.cfg.RECALL_DELAY = g.cfg.RECALL_DELAY = 0;
    EXPECT_EQ(rewind_death(Action{}), 1);
    gi.cfg.RECALL_DELAY = g.cfg.RECALL_DELAY = 10;
    e[fs::mark_set] = 0;
    e[fs::rewind_cd] = 1;  // ready one tick later: the sweep comes a tick later
    EXPECT_EQ(rewind_death(Action{}), 1);
    e[fs::rewind_cd] = 100;
    EXPECT_EQ(rewind_death(Action{}), -1);
    // A header's own seat outside the table stays inside it.
    GameInfo outside = gi;
    outside.own_seat = 9;
    EXPECT_EQ(Tick(outside, obs, g).own, kMaxSeats - 1);
}

TEST_F(Threats, KickLandsOnlyWhileTheRetreatingEnemyIsInReach) {
    struct Case {
        std::int64_t enemy_x;
        bool lands;
    };
    // The kick lands after its two-tick wind-up; the enemy runs 500 away meanwhile.
    for (const Case c : {Case{3800, true}, Case{4500, false}}) {
        SetUp();
        botworld::put(g, 0, 3000, 2500);
        botworld::put(g, 1, c.enemy_x, 2500);
        EXPECT_EQ(kick_lands(kick_at(1000, 0)), c.lands) << c.enemy_x;
    }
    // Kicking the wrong way never lands.
    botworld::put(g, 1, 3800, 2500);
    EXPECT_FALSE(kick_lands(kick_at(-1000, 0)));
}

TEST_F(Threats, RewindThatSweepsAKnifeThroughTheEnemyKillsEitherWay) {
    botworld::put(g, 0, 4000, 2500);
    botworld::put(g, 1, 5000, 2500);
    ready_to_rewind(0, 2000);
    Knife& k = g.knives[0][0];
    EXPECT_EQ(rewind_dodge(), DUAL_TWO_KILLS);
    // A knife lying below the bot flies home far from the enemy.
    k[ks::x] = 4000;
    k[ks::y] = 4500;
    EXPECT_EQ(rewind_dodge(), DUAL_NO_KILL);
}

TEST_F(Threats, ThrowDownACorridorKillsWhicheverWayTheTargetSidesteps) {
    // A corridor two cells high (y 1000 to 2000): sidesteps turn into runs
    // along it, and the knife catches the target either way.
    const std::string wall(24, '1'), open(24, '0');
    struct Case {
        std::vector<std::string> rows;
        DualDodge want;
    };
    const Case cases[] = {
        {{wall, wall, open, open, wall, wall}, DUAL_TWO_KILLS},
        {{wall, wall, open, open, open, open}, DUAL_ONE_KILL},  // open below: one sidestep escapes
        {{open, open, open, open, open, open}, DUAL_NO_KILL},   // open both ways: no kill
    };
    for (const Case& c : cases) {
        use(c.rows);
        botworld::put(g, 0, 1500, 1500);
        botworld::put(g, 1, 5000, 1500);
        EXPECT_EQ(throw_dodge(throw_at(1000, 0)), c.want) << c.want;
    }
}

TEST_F(Threats, WindUpCheckOnlyForVisibleEnemiesInKickingDistance) {
    botworld::put(g, 0, 3000, 2500);
    botworld::put(g, 1, 5000, 2500);
    // Visible 2000 away (within KICK_REACH + 950): it presses in and kicks the
    // bot out of its wind-up.
    EXPECT_EQ(throw_dodge(throw_at(1000, 0)), DUAL_LOST);
    // Not visible: no wind-up check; the enemy sidesteps the knife.
    foe()[fs::visible] = 0;
    EXPECT_EQ(throw_dodge(throw_at(1000, 0)), DUAL_NO_KILL);
}

TEST_F(Threats, WindUpCheckPlaysALongWindUpToItsEnd) {
    // A 100-tick wind-up with a wall at the bot's back; the enemy, protected
    // for 70 more ticks, presses in and kicks the bot out of it only then.
    std::vector<std::string> rows(10, std::string(24, '0'));
    for (std::string& r : rows) r[4] = '1';  // x 2000 to 2500
    use(rows);
    gi.cfg.THROW_PRE = g.cfg.THROW_PRE = 100;
    botworld::put(g, 0, 2750, 2500);
    botworld::put(g, 1, 4750, 2500);
    foe()[fs::safe] = 70;
    EXPECT_EQ(throw_dodge(throw_at(1000, 0)), DUAL_LOST);
    // Protected for the whole wind-up, it never kicks.
    foe()[fs::safe] = 120;
    EXPECT_EQ(throw_dodge(throw_at(1000, 0)), DUAL_NO_KILL);
}
