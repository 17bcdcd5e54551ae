#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bot/bot.hpp"
#include "bot/rating/rating.hpp"
#include "bot/params.hpp"
#include "scene.hpp"

using namespace kavro;
using namespace kavro::bot;

using botworld::i64;
using botworld::make_action;
using botworld::rows_of;

namespace {

// The standard parameter set, whose weights the expectations are built from.
const Params P{};

}  // namespace

// The bot (seat 0) on a 40 x 30 cell map at tick 100. Most tests rate the
// same candidate twice, changing one thing, and look at the difference.
class Rating : public ::testing::Test {
protected:
    botworld::Scene sc{botworld::open_map(40, 30)};

    Rated rate(const Action& cand, int target = -1, i64 engage = 3050, bool dodge = false) {
        sc.search();
        Situation st;
        st.target = target;
        st.engage_range = engage;
        st.dodge = dodge;
        return evaluate_cand(sc.bot->world, sc.tick(), sc.bot->params, st, cand);
    }
    // Seat s dead in the predicted state and forgotten by the bot.
    void gone(int s) {
        sc.pred.fighters[s][fs::alive] = 0;
        sc.pred.fighters[s][fs::phase] = PH_DEAD;
        sc.bot->world.tracks[s].alive = false;
    }
};

TEST_F(Rating, DeathStepSetsTheRating) {
    // The whole map falls with wave 0 at COL_START: the bot dies in the step
    // whose tick (100 + step) reaches it, unless that lies past the horizon
    // (P.horizon_one_enemy = 14 steps with one enemy, P.horizon = 11 with two).
    struct Case {
        i64 col_start;
        int seats;
        i64 penalty;
    };
    const Case cases[] = {
        {100 + P.horizon_one_enemy - 1, 2, P.death_per_step * (P.horizon_one_enemy - 1) + P.death},
        {100 + P.horizon_one_enemy, 2, 0},
        {100 + P.horizon - 1, 3, P.death_per_step * (P.horizon - 1) + P.death},
        {100 + P.horizon, 3, 0},
    };
    for (const Case& c : cases) {
        Config cfg;
        cfg.COL_START = c.col_start;
        cfg.COL_WARN = 0;
        sc.reset(botworld::make_map(rows_of('0'), rows_of('0')), c.seats, 100, cfg);
        sc.at(0, 2250, 7250);
        for (int s = 1; s < c.seats; ++s) sc.at(s, 17250, 2250 + 10000 * (s - 1));
        const Rated r = rate(Action{});
        SCOPED_TRACE(testing::Message() << "COL_START " << c.col_start << " seats " << c.seats);
        EXPECT_EQ(r.died, c.penalty < 0);
        if (c.penalty < 0) {
            EXPECT_EQ(r.rating, c.penalty);  // nothing else is rated
        } else {
            EXPECT_GT(r.rating, -1000000);
        }
    }
}

TEST_F(Rating, DeathAtTheFirstStepStillCountsThePointsWon) {
    // The bot stands on a pit. So does an enemy whose knock-back (by the
    // bot) ends in this very step: it falls with the bot, a pit kill worth
    // SCORE_KILL + SCORE_PIT = 3.
    std::vector<std::string> rows = rows_of('0');
    rows[14][4] = rows[14][20] = '2';
    for (i64 kicked_by : {-1, 0}) {
        sc.reset(botworld::make_map(rows), 2, 100);
        sc.at(0, 2250, 7250);
        sc.at(1, 10250, 7250);
        Fighter& e = sc.pred.fighters[1];
        e[fs::phase] = PH_KNOCKED;
        e[fs::phase_timer] = 1;
        e[fs::kicked_by] = kicked_by;
        const Rated r = rate(Action{});
        EXPECT_TRUE(r.died) << kicked_by;
        EXPECT_EQ(r.rating, P.death + (kicked_by == 0 ? P.death_point * 3 : 0)) << kicked_by;
    }
}

TEST_F(Rating, KillRewardAndItsDiscountAgainstARewind) {
    // An enemy knocked back by the bot onto a pit falls when the knock-back
    // ends, in step 2: P.point * 3 - P.point_per_step_late * 2, cut to
    // P.rewindable_point_pct percent
    // when the kill comes no sooner than the reaction delay (DELAY + 1)
    // while the enemy could rewind (rewind_cd <= 3). The reward is the
    // difference to the same fall credited to nobody.
    std::vector<std::string> rows = rows_of('0');
    rows[14][20] = '2';
    struct Case {
        i64 delay, enemy_rewind_cd;
        bool visible;
        i64 gain;
    };
    const i64 full = P.point * 3 - P.point_per_step_late * 2;
    const i64 cut = full * P.rewindable_point_pct / 100;
    const Case cases[] = {
        {2, 3, true, full},  // reaction delay 3: the kill comes first
        {1, 3, true, cut},   // reaction delay 2
        {1, 4, true, full},  // no rewind ready
        {0, 0, true, cut},
        // A kill the bot could not see earns nothing; it is a quiet tick in
        // which the bot's kick sent someone flying.
        {2, 3, false, P.kick_landed},
    };
    for (const Case& c : cases) {
        i64 rating[2] = {};
        for (int credited = 0; credited < 2; ++credited) {
            Config cfg;
            cfg.DELAY = c.delay;
            sc.reset(botworld::make_map(rows), 2, 100, cfg);
            sc.at(0, 2250, 7250);
            sc.at(1, 10250, 7250);
            sc.set(0, fs::throw_cd, 50);  // no follow-up throw
            Fighter& e = sc.pred.fighters[1];
            e[fs::phase] = PH_KNOCKED;
            e[fs::phase_timer] = 3;
            e[fs::kicked_by] = credited ? 0 : -1;
            e[fs::rewind_cd] = c.enemy_rewind_cd;
            e[fs::visible] = c.visible;
            const Rated r = rate(Action{});
            EXPECT_FALSE(r.died);
            EXPECT_EQ(r.kicked_someone, credited == 1);
            rating[credited] = r.rating;
        }
        EXPECT_EQ(rating[1] - rating[0], c.gain)
            << "DELAY " << c.delay << " rewind_cd " << c.enemy_rewind_cd << " visible " << c.visible;
    }
}

TEST_F(Rating, EnemyKnifePassingClose) {
    // A knife of a seat that is out of the match flies east and passes the
    // bot after the first step at the given distance.
    auto rated = [&](i64 offset, bool knife) {
        sc.reset(botworld::open_map(40, 30), 2, 100);
        sc.at(0, 8000, 7000);
        gone(1);
        if (knife) {
            Knife& k = botworld::set_knife(sc.pred.knives[1][0], KN_FLYING, 8000 - 750, 7000 + offset, 1000, 0);
            k[ks::range_left] = 9000;
        }
        return rate(Action{}).rating;
    };
    const i64 base = rated(0, false);
    struct Case {
        i64 offset, cost;
    };
    const Case cases[] = {
        {P.pass_r + 1, 0},
        {P.pass_r, 0},
        {P.pass_r - 1, P.pass_slope},
        {P.pass_close_r, P.pass_slope * (P.pass_r - P.pass_close_r)},
        {P.pass_close_r - 1, P.pass_close_slope + P.pass_close_base},
        {-(P.pass_close_r - 1), P.pass_close_slope + P.pass_close_base},
    };
    for (const Case& c : cases) EXPECT_EQ(base - rated(c.offset, true), c.cost) << c.offset;
}

TEST_F(Rating, DashCostsHalfAMillionUnlessFreshlyAmped) {
    // A dash east (3000 units) and a stop. Freshly amped (observed amp above
    // AMP_DUR - AMP_SAFE = 280, safe above 9) with no enemy track within
    // KICK_REACH + P.dash_crowd_slack of where it ends, it costs P.dash_fresh_amp
    // instead of P.dash.
    struct Case {
        const char* what;
        i64 amp_safe, amp, safe, track_dx;
        bool fresh;
    };
    const Case cases[] = {
        {"fresh", 20, 281, 10, -5000, true},
        {"amp not fresh", 20, 280, 10, -5000, false},
        {"protection ending", 20, 281, 9, -5000, false},
        {"no amp protection", 0, 281, 10, -5000, false},
        {"enemy near the landing", 20, 281, 10, 3000, false},
    };
    const Action dash = make_action(0, 0, ACT_DASH, 1000, 0);
    i64 fresh = 0;
    for (const Case& c : cases) {
        Config cfg;
        cfg.AMP_SAFE = c.amp_safe;
        sc.reset(botworld::open_map(40, 30), 2, 100, cfg);
        sc.at(0, 6000, 7000);
        gone(1);
        EnemyTrack& t = sc.bot->world.tracks[1];
        t.alive = true;
        t.x = 6000 + c.track_dx;
        t.y = 8000;
        // Only the observation says amped: the rollout is the same each time.
        sc.obs.fighters[0][fs::amp] = c.amp;
        sc.obs.fighters[0][fs::safe] = c.safe;
        const i64 r = rate(dash).rating;
        if (c.fresh) {
            fresh = r;
        } else {
            EXPECT_EQ(fresh - r, P.dash_fresh_amp - P.dash) << c.what;
        }
    }
}

TEST_F(Rating, ThrowWithAnIdleEnemyInKickReach) {
    // The enemy stands 6000 east of the bot in the predicted state; only the
    // observed own position moves, so the rollout stays the same. Within
    // KICK_REACH + P.kick_bait_margin = 2050 of it, in clear view, an idle
    // unprotected enemy costs P.throw_invites_kick.
    std::vector<std::string> rows = rows_of('0');
    rows[14][27] = '1';  // a wall at (13500..14000, 7000..7500)
    struct Case {
        const char* what;
        i64 obs_x, obs_y, safe;
        int phase;
        i64 cost;
    };
    const Case cases[] = {
        {"2050 away", 12000 - 2050, 7250, 0, PH_IDLE, -P.throw_invites_kick},
        {"2051 away", 12000 - 2051, 7250, 0, PH_IDLE, 0},
        {"protected", 12000 - 1000, 7250, 1, PH_IDLE, 0},
        {"winding up a kick", 12000 - 1000, 7250, 0, PH_KICK_PRE, 0},
        {"behind a wall", 14000, 7250, 0, PH_IDLE, 0},
    };
    const Action thr = make_action(0, 0, ACT_THROW, 1000, 0);
    for (const Case& c : cases) {
        i64 rating[2] = {};
        for (int moved = 0; moved < 2; ++moved) {
            sc.reset(botworld::make_map(rows), 2, 100);
            sc.at(0, 6000, 7250);
            sc.at(1, 12000, 7250);
            sc.pred.fighters[1][fs::safe] = c.safe;
            sc.pred.fighters[1][fs::phase] = c.phase;
            sc.pred.fighters[1][fs::phase_timer] = c.phase == PH_IDLE ? 0 : 2;
            if (moved) botworld::place(sc.obs.fighters[0], c.obs_x, c.obs_y);
            rating[moved] = rate(thr).rating;
        }
        EXPECT_EQ(rating[0] - rating[1], c.cost) << c.what;
    }
}
