// The arena around the fighters: the amp, the collapse waves, and who sees
// whom through walls and grass; worked by hand from the rules.
#include <gtest/gtest.h>

#include "tests/rules/arena.hpp"

namespace kavro::test {
namespace {

// A 10 x 10 map has its centre, and the amp, at (2500, 2500).
TEST(Amp, HoldPickUpAndRespawn) {
    Arena A(open_map(10, 10), {{2500, 2500}, {750, 750}});
    A.g.amp_present = 1;
    for (int t = 0; t < 19; ++t) {
        A.step();
        ASSERT_EQ(A.f(0)[fs::amp_hold], t + 1);
        ASSERT_EQ(A.g.amp_present, 1);
    }
    A.step();  // tick 19: the 20th consecutive tick alone in the zone
    EXPECT_EQ(A.f(0)[fs::amp], 300);
    EXPECT_EQ(A.f(0)[fs::amp_hold], 0);
    EXPECT_EQ(A.f(0)[fs::n_amps], 1);
    EXPECT_EQ(A.g.amp_present, 0);
    EXPECT_EQ(A.g.amp_next_tick, 420);  // 19 + 1 + AMP_DUR + AMP_RESPAWN
    EXPECT_EQ(A.events(EV_AMP_TAKEN), (std::vector<Event>{{19, EV_AMP_TAKEN, 0, 2500, 2500, 0}}));
    A.run(300);  // ticks 20..319
    EXPECT_EQ(A.f(0)[fs::amp], 0);
    A.run(99);  // ticks 320..418
    EXPECT_EQ(A.g.amp_present, 0);
    EXPECT_TRUE(A.events(EV_AMP_SPAWN).empty());
    A.step();  // tick 419: placed for tick 420
    EXPECT_EQ(A.g.amp_present, 1);
    EXPECT_EQ(A.g.amp_next_tick, -1);
    EXPECT_EQ(A.events(EV_AMP_SPAWN), (std::vector<Event>{{419, EV_AMP_SPAWN, 2500, 2500, 0, 0}}));
}

// The pick-up scales the running cooldowns by AMP_CD 50 after this tick's
// countdown; a spent rewind (1,000,000) stays spent.
TEST(Amp, PickUpScalesCooldowns) {
    struct Case {
        i64 amp_dash, amp_throw;
        i64 rewind, recall, dash, thr;      // before the tick
        i64 erewind, erecall, edash, ethr;  // after it
    };
    const Case cases[] = {
        {1, 1, 6, 61, 21, 21, 3, 30, 10, 10},
        {0, 0, 1000000, 61, 21, 21, 1000000, 30, 20, 20},
        {1, 1, 999999, 0, 0, 0, 499999, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rewind_cd " << c.rewind);
        Config cfg;
        cfg.AMP_DASH = c.amp_dash;
        cfg.AMP_THROW = c.amp_throw;
        Arena A(open_map(10, 10), {{2500, 2500}, {750, 750}}, cfg);
        A.g.amp_present = 1;
        Fighter& F = A.f(0);
        F[fs::amp_hold] = 19;
        F[fs::rewind_cd] = c.rewind;
        F[fs::recall_cd] = c.recall;
        F[fs::dash_cd] = c.dash;
        F[fs::throw_cd] = c.thr;
        A.step();
        EXPECT_EQ(F[fs::amp], 300);
        EXPECT_EQ(F[fs::rewind_cd], c.erewind);
        EXPECT_EQ(F[fs::recall_cd], c.erecall);
        EXPECT_EQ(F[fs::dash_cd], c.edash);
        EXPECT_EQ(F[fs::throw_cd], c.ethr);
    }
}

// Two in the zone hold their counts; once one leaves the other goes on from
// its count; a knocked-back holder keeps its count; without the amp every
// count is reset.
TEST(Amp, ContestedZone) {
    Arena A(open_map(10, 10), {{2000, 2500}, {3000, 2500}, {750, 750}});
    A.g.amp_present = 1;
    A.f(0)[fs::amp_hold] = 5;
    A.f(1)[fs::amp_hold] = 3;
    A.f(2)[fs::amp_hold] = 9;
    A.step();
    EXPECT_EQ(A.f(0)[fs::amp_hold], 5);
    EXPECT_EQ(A.f(1)[fs::amp_hold], 3);
    EXPECT_EQ(A.f(2)[fs::amp_hold], 0);
    A.place(1, 4500, 2500);
    A.step();
    EXPECT_EQ(A.f(0)[fs::amp_hold], 6);
    EXPECT_EQ(A.f(1)[fs::amp_hold], 0);
    A.f(0)[fs::phase] = PH_KNOCKED;
    A.f(0)[fs::phase_timer] = 5;
    A.step();
    EXPECT_EQ(A.f(0)[fs::amp_hold], 6);
    A.g.amp_present = 0;
    A.step();
    EXPECT_EQ(A.f(0)[fs::amp_hold], 0);
}

// The collapse waves are announced COL_WARN ticks ahead and when they fall, in
// the step of the tick before; the cells of a fallen wave are pits.
TEST(Collapse, WarningsFallsAndLiveMap) {
    struct Case {
        i64 warn;
        std::vector<Event> want;
    };
    const Case cases[] = {
        {30,
         {{369, EV_COL_WARN, 0, 0, 0, 0},
          {399, EV_COLLAPSE, 0, 0, 0, 0},
          {409, EV_COL_WARN, 1, 0, 0, 0},
          {439, EV_COLLAPSE, 1, 0, 0, 0}}},
        // Without a lead time the warning tick is the fall tick: the warning
        // comes first, and again after the fall.
        {0,
         {{399, EV_COL_WARN, 0, 0, 0, 0},
          {399, EV_COLLAPSE, 0, 0, 0, 0},
          {399, EV_COL_WARN, 0, 0, 0, 0},
          {439, EV_COL_WARN, 1, 0, 0, 0},
          {439, EV_COLLAPSE, 1, 0, 0, 0},
          {439, EV_COL_WARN, 1, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "COL_WARN " << c.warn);
        Config cfg;
        cfg.COL_WARN = c.warn;
        const std::vector<std::string> tiles(6, "0000000000");
        std::vector<std::string> waves(6, "..........");
        waves[0] = "00........";
        waves[1] = "11........";
        Arena A(make_map(tiles, waves), {{250, 250}, {4250, 2250}, {4250, 750}}, cfg);
        A.g.tick = 360;
        std::vector<Event> seen;
        while (A.g.tick < 445) {
            const Map& live = *A.g.current_map();
            if (A.g.tick == 399) {
                EXPECT_EQ(live.tile[0], TILE_FLOOR);
            } else if (A.g.tick == 400) {
                EXPECT_EQ(live.tile[1], TILE_PIT);
                EXPECT_EQ(live.tile[10], TILE_FLOOR);
            } else if (A.g.tick == 440) {
                EXPECT_EQ(live.tile[10], TILE_PIT);
            }
            A.step();
            for (const Event& e : A.g.events)
                if (e.kind == EV_COL_WARN || e.kind == EV_COLLAPSE) seen.push_back(e);
            A.g.events.clear();
            if (A.g.tick == 400) {
                EXPECT_EQ(A.f(0)[fs::alive], 1);
            }
        }
        EXPECT_EQ(seen, c.want);
        EXPECT_EQ(A.f(0)[fs::alive], 0);
        EXPECT_EQ(A.f(0)[fs::death_tick], 400);
        EXPECT_EQ(A.f(0)[fs::death_cause], DEATH_PIT);
        EXPECT_EQ(A.f(1)[fs::alive], 1);
        EXPECT_EQ(A.g.map->tile[0], TILE_FLOOR);  // the match map never changes
    }
}

// Sight test map: grass cells (5..7, 2), a wall (10, 5) and a wall (10, 7) that
// falls with wave 0.
MapPtr sight_map() {
    std::vector<std::string> tiles(10, "00000000000000000000");
    std::vector<std::string> waves(10, "....................");
    tiles[2] = "00000333000000000000";
    tiles[5] = "00000000001000000000";
    tiles[7] = "00000000001000000000";
    waves[7] = "..........0.........";
    return make_map(tiles, waves);
}

TEST(Sight, LineSamples) {
    struct Case {
        const char* what;
        i64 ax, ay, bx, by;
        i64 see_r, tick, wall_hp;
        int ab, ba;  // sight_block(0, 1), sight_block(1, 0)
    };
    const Case cases[] = {
        {"99 apart in grass", 3000, 1250, 3099, 1250, 0, 0, 1, 0, 0},
        {"100 apart in grass", 3000, 1250, 3100, 1250, 0, 0, 1, 2, 2},
        {"wall", 4000, 2750, 6500, 2750, 2500, 0, 1, 1, 1},
        {"fallen wall object", 4000, 2750, 6500, 2750, 2500, 0, 0, 0, 0},
        {"collapsing wall before its wave", 4000, 3750, 6500, 3750, 2500, 399, 1, 1, 1},
        {"collapsed wall", 4000, 3750, 6500, 3750, 2500, 400, 1, 0, 0},
        {"along the wall face", 4000, 2500, 6500, 2500, 2500, 0, 1, 0, 0},
        {"one unit into the wall row", 4000, 2501, 6500, 2501, 2500, 0, 1, 1, 1},
        {"grass near the first fighter", 2000, 1250, 8000, 1250, 2500, 0, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Config cfg;
        cfg.SEE_R = c.see_r;
        Arena A(sight_map(), {{c.ax, c.ay}, {c.bx, c.by}}, cfg);
        A.g.tick = c.tick;
        A.g.wall_hp[0] = A.g.wall_hp[1] = c.wall_hp;
        EXPECT_EQ(A.g.sight_block(0, 1), c.ab);
        EXPECT_EQ(A.g.sight_block(1, 0), c.ba);
    }
}

struct VisCase {
    const char* what;
    i64 tx, ty, ox, oy;  // target seat 0, observer seat 1
    void (*setup)(Arena&);
    bool seen;
};

void nothing(Arena&) {}

// Seat 1 looks at seat 0: walls hide first, then exposure, moving knives and
// rewinding reveal, then grass hides beyond SEE_R.
TEST(Sight, WhoSeesWhom) {
    const VisCase cases[] = {
        {"in grass, 2500 away", 3250, 1250, 3250, 3750, nothing, true},
        {"in grass, 2600 away", 3250, 1250, 3250, 3850, nothing, false},
        {"in grass, exposed", 3250, 1250, 3250, 3850, [](Arena& A) { A.f(0)[fs::exposed] = 1; }, true},
        {"in grass, knife flying", 3250, 1250, 3250, 3850, [](Arena& A) { A.fly(0, 2, 9000, 4000, 1000, 0); }, true},
        {"in grass, knife returning", 3250, 1250, 3250, 3850,
         [](Arena& A) { A.fly(0, 2, 9000, 4000, 0, 0, KN_RETURNING); }, true},
        {"in grass, recall pending", 3250, 1250, 3250, 3850,
         [](Arena& A) {
             A.fly(0, 2, 9000, 4000, 0, 0, KN_GROUND);
             A.knife(0, 2)[ks::recall_delay] = 2;
         },
         true},
        {"in grass, knife lying", 3250, 1250, 3250, 3850, [](Arena& A) { A.fly(0, 2, 9000, 4000, 0, 0, KN_GROUND); },
         false},
        {"in grass, rewinding", 3250, 1250, 3250, 3850, [](Arena& A) { A.f(0)[fs::phase] = PH_REWIND; }, true},
        {"in grass, grass line off", 3250, 1250, 3250, 3850, [](Arena& A) { A.g.cfg.LOS_GRASS = 0; }, false},
        {"in grass, all lines off", 3250, 1250, 3250, 3850, [](Arena& A) { A.g.cfg.LOS_GRASS = A.g.cfg.LOS_WALL = 0; },
         false},
        {"in grass, all lines off, 2500 away", 3250, 1250, 3250, 3750,
         [](Arena& A) { A.g.cfg.LOS_GRASS = A.g.cfg.LOS_WALL = 0; }, true},
        {"behind a wall", 4000, 2750, 6500, 2750, nothing, false},
        {"behind a wall, exposed", 4000, 2750, 6500, 2750, [](Arena& A) { A.f(0)[fs::exposed] = 5; }, false},
        {"behind a wall, knife flying", 4000, 2750, 6500, 2750, [](Arena& A) { A.fly(0, 2, 9000, 4000, 1000, 0); },
         false},
        {"behind a wall, rewinding", 4000, 2750, 6500, 2750, [](Arena& A) { A.f(0)[fs::phase] = PH_REWIND; }, false},
        {"behind a wall, team mate", 4000, 2750, 6500, 2750, [](Arena& A) { A.f(1)[fs::team] = 0; }, true},
        {"behind a wall, dead", 4000, 2750, 6500, 2750, [](Arena& A) { A.f(0)[fs::alive] = 0; }, true},
        {"behind a wall, amp vision", 4000, 2750, 6500, 2750,
         [](Arena& A) {
             A.g.cfg.AMP_VISION = 1;
             A.f(1)[fs::amp] = 10;
         },
         true},
        {"behind a wall, amp without vision", 4000, 2750, 6500, 2750, [](Arena& A) { A.f(1)[fs::amp] = 10; }, false},
        {"behind a wall, dead amp vision", 4000, 2750, 6500, 2750,
         [](Arena& A) {
             A.g.cfg.AMP_VISION = 1;
             A.f(1)[fs::amp] = 10;
             A.f(1)[fs::alive] = 0;
         },
         false},
        {"behind a wall, wall line off", 4000, 2750, 6500, 2750, [](Arena& A) { A.g.cfg.LOS_WALL = 0; }, true},
        {"behind a fallen wall", 4000, 2750, 6500, 2750, [](Arena& A) { A.g.wall_hp[0] = 0; }, true},
    };
    for (const VisCase& c : cases) {
        SCOPED_TRACE(c.what);
        Arena A(sight_map(), {{c.tx, c.ty}, {c.ox, c.oy}});
        c.setup(A);
        const i64 mask = A.g.vis_mask(0);
        EXPECT_EQ(mask & 1, 1);  // everybody sees itself
        EXPECT_EQ((mask >> 1) & 1, c.seen ? 1 : 0);
        EXPECT_EQ(mask >> 2, 0);  // only seats in play
    }
    Arena none(sight_map(), {});
    EXPECT_EQ(none.g.vis_mask(0), 0);
}

}  // namespace
}  // namespace kavro::test
