// Throws, kicks, knives in flight, kills and points, worked by hand from the
// rules with the default settings unless a case says otherwise.
#include <gtest/gtest.h>

#include "tests/rules/arena.hpp"

namespace kavro::test {
namespace {

// THROW_PRE 5: the knife leaves the hand in the fifth tick, stays at the
// thrower's position in that tick, then flies 750 per tick for RANGE 9000.
TEST(Throw, KnifeMovesFromTheTickAfterItsRelease) {
    Arena A(open_map(24, 6), {{1250, 1250}, {11000, 2750}});
    A.next[0] = act(ACT_THROW, 1, 0);
    A.run(4);
    EXPECT_EQ(A.f(0)[fs::phase], PH_THROW_PRE);
    EXPECT_EQ(A.knife(0, 0)[ks::state], KN_HAND);
    A.step();  // tick 4: released
    EXPECT_EQ(A.events(EV_RELEASE), (std::vector<Event>{{4, EV_RELEASE, 0, 0, 1250, 1250}}));
    EXPECT_EQ(A.f(0)[fs::phase], PH_THROW_POST);
    EXPECT_EQ(A.f(0)[fs::phase_timer], 2);
    EXPECT_EQ(A.f(0)[fs::knives_in_hand], 2);
    EXPECT_EQ(A.f(0)[fs::throw_cd], 15);
    const Knife& K = A.knife(0, 0);
    EXPECT_EQ(K[ks::state], KN_FLYING);
    EXPECT_EQ(K[ks::x], 1250);
    EXPECT_EQ(K[ks::range_left], 9000);
    EXPECT_EQ(K[ks::age], 0);
    EXPECT_EQ(K[ks::dir_x], 1000);
    A.step();  // tick 5: first flight
    EXPECT_EQ(K[ks::x], 2000);
    EXPECT_EQ(K[ks::range_left], 8250);
    EXPECT_EQ(K[ks::age], 1);
    A.run(10);  // ticks 6..15
    EXPECT_EQ(K[ks::state], KN_FLYING);
    EXPECT_EQ(K[ks::range_left], 750);
    EXPECT_EQ(A.f(0)[fs::phase], PH_IDLE);
    A.step();  // tick 16: the twelfth move uses up the range
    EXPECT_EQ(K[ks::state], KN_GROUND);
    EXPECT_EQ(K[ks::x], 10250);
    EXPECT_EQ(K[ks::age], 0);
    EXPECT_EQ(K[ks::dir_x], 0);
    EXPECT_EQ(A.events(EV_DROP), (std::vector<Event>{{16, EV_DROP, 0, 0, 10250, 1250}}));
}

// The lowest knife in hand is thrown; without one the wind-up ends in nothing.
TEST(Throw, ReleasesTheLowestKnifeInHand) {
    struct Case {
        i64 s0, s1, s2;
        int thrown;  // -1: none
    };
    const Case cases[] = {{KN_GROUND, KN_HAND, KN_HAND, 1},
                          {KN_HAND, KN_HAND, KN_HAND, 0},
                          {KN_GROUND, KN_ABSENT, KN_HAND, 2},
                          {KN_GROUND, KN_GROUND, KN_GROUND, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s0 << c.s1 << c.s2);
        Arena A(open_map(20, 20), {{2250, 2250}});
        const i64 states[3] = {c.s0, c.s1, c.s2};
        for (int k = 0; k < 3; ++k)
            if (states[k] != KN_HAND) A.fly(0, k, 8000, 8000 + 10 * k, 0, 0, states[k]);
        A.f(0)[fs::phase] = PH_THROW_PRE;
        A.f(0)[fs::phase_timer] = 1;
        A.f(0)[fs::dir_x] = 1000;
        A.step();
        EXPECT_EQ(A.f(0)[fs::phase], c.thrown >= 0 ? PH_THROW_POST : PH_IDLE);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(A.knife(0, k)[ks::state], k == c.thrown ? i64{KN_FLYING} : states[k]) << "knife " << k;
    }
}

// A centre in the middle of a wall cell gets four push-outs that cancel, so the
// body is still in the wall when the wind-up ends: the throw is lost, the knife
// stays in hand and the cooldown is not refunded.
TEST(Throw, LostFromInsideAWall) {
    Arena A(make_map({"00000", "00000", "00100", "00000", "00000"}), {{1250, 1250}});
    A.f(0)[fs::phase] = PH_THROW_PRE;
    A.f(0)[fs::phase_timer] = 1;
    A.f(0)[fs::dir_x] = 1000;
    A.f(0)[fs::throw_cd] = 10;
    A.step();
    EXPECT_EQ(A.f(0)[fs::x], 1250);
    EXPECT_EQ(A.f(0)[fs::phase], PH_IDLE);
    EXPECT_EQ(A.f(0)[fs::dir_x], 0);
    EXPECT_EQ(A.knife(0, 0)[ks::state], KN_HAND);
    EXPECT_EQ(A.f(0)[fs::knives_in_hand], 3);
    EXPECT_EQ(A.f(0)[fs::throw_cd], 9);
    EXPECT_TRUE(A.events(EV_RELEASE).empty());
}

struct KickCase {
    i64 dx, dy;
    bool hit;
};

// KICK_REACH 1700 between centres, KICK_COS 500 (60 degrees each side).
TEST(Kick, ReachAndCone) {
    const KickCase cases[] = {
        {1700, 0, true},   {1701, 0, false}, {1202, 1202, true},  // r = 1699 at 45 degrees
        {515, 857, true},                                         // 59 degrees: 515000 >= 999 * 500
        {485, 875, false},                                        // 61 degrees: 485000 < 1000 * 500
        {-1000, 0, false}, {0, 1000, false},
    };
    for (const KickCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "target at +" << c.dx << ", +" << c.dy);
        Arena A(open_map(16, 16), {{4000, 4000}, {4000 + c.dx, 4000 + c.dy}});
        A.next[0] = act(ACT_KICK, 1, 0);
        A.step();
        EXPECT_TRUE(A.events(EV_KICK_DONE).empty());
        A.step();  // KICK_PRE 2: the kick lands in the second tick
        EXPECT_EQ(A.events(EV_KICK_DONE), (std::vector<Event>{{1, EV_KICK_DONE, 0, c.hit ? 1 : 0, 0, 0}}));
        EXPECT_EQ(A.f(1)[fs::phase], c.hit ? PH_KNOCKED : PH_IDLE);
        EXPECT_EQ(A.f(0)[fs::phase], PH_KICK_POST);
        EXPECT_EQ(A.f(0)[fs::phase_timer], 5);
        EXPECT_EQ(A.f(0)[fs::n_kick_hits], c.hit ? 1 : 0);
        if (c.hit) {
            EXPECT_EQ(A.events(EV_KICK_HIT), (std::vector<Event>{{1, EV_KICK_HIT, 0, 1, 0, 0}}));
            EXPECT_EQ(A.f(1)[fs::phase_timer], 12);
            EXPECT_EQ(A.f(1)[fs::kicked_by], 0);
            EXPECT_EQ(A.f(1)[fs::kicked_tick], 1);
            EXPECT_EQ(A.f(1)[fs::exposed], 19);
        }
        if (c.hit && c.dy == 0) {
            EXPECT_EQ(A.f(1)[fs::vx], 600);
            EXPECT_EQ(A.f(1)[fs::vy], 0);
        }
    }
}

// A body touching the kicker (distance <= BODY_R) is hit from any side. Only a
// dashing body can be that close: dashing fighters are not separated.
TEST(Kick, TouchingBodyIsHitFromBehind) {
    Arena A(open_map(16, 16), {{5000, 3000}, {3950, 3000}});
    A.f(0)[fs::phase] = PH_KICK_PRE;
    A.f(0)[fs::phase_timer] = 1;
    A.f(0)[fs::dir_x] = 1000;
    A.f(1)[fs::phase] = PH_DASH;
    A.f(1)[fs::phase_timer] = 5;
    A.f(1)[fs::dir_x] = 1000;
    A.step();
    EXPECT_EQ(A.f(1)[fs::x], 4700);  // 300 behind the kicker
    EXPECT_EQ(A.f(1)[fs::phase], PH_KNOCKED);
    EXPECT_EQ(A.f(1)[fs::vx], -600);
    EXPECT_EQ(A.f(1)[fs::dashing], 0);
}

// A wall between kicker and target stops the kick; a destroyed one does not.
TEST(Kick, WallInBetween) {
    for (const i64 hp : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "wall hp " << hp);
        Arena A(make_map({"0000000000", "0000000000", "0000100000", "0000000000", "0000000000"}),
                {{1600, 1250}, {2900, 1250}});
        A.g.wall_hp[0] = hp;
        A.next[0] = act(ACT_KICK, 1, 0);
        A.run(2);
        EXPECT_EQ(A.f(1)[fs::phase], hp > 0 ? PH_IDLE : PH_KNOCKED);
    }
}

// Two kicks on one fighter add up, are capped at KICK_V and credit the lower seat.
TEST(Kick, TwoKickersAddUp) {
    Arena A(open_map(12, 12), {{2700, 4000}, {4000, 4000}, {4000, 5300}});
    A.next[0] = act(ACT_KICK, 1, 0);
    A.next[2] = act(ACT_KICK, 0, -1);
    A.run(2);
    // (600, 0) + (0, -600) has length 848: [600 * 600 / 848] = 425.
    EXPECT_EQ(A.f(1)[fs::vx], 425);
    EXPECT_EQ(A.f(1)[fs::vy], -425);
    EXPECT_EQ(A.f(1)[fs::kicked_by], 0);
    EXPECT_EQ(A.f(0)[fs::phase], PH_KICK_POST);
    EXPECT_EQ(A.f(2)[fs::phase], PH_KICK_POST);
    std::vector<Event> tick1;
    for (const Event& e : A.g.events)
        if (e.tick == 1) tick1.push_back(e);
    EXPECT_EQ(tick1,
              (std::vector<Event>{{1, EV_KICK_HIT, 0, 1, 0, 0},
                                  {1, EV_KICK_DONE, 0, 1, 0, 0},
                                  {1, EV_KICK_HIT, 2, 1, 0, 0},
                                  {1, EV_KICK_DONE, 2, 1, 0, 0}}));
    A.step();  // knocked back: moves by its velocity, then keeps 800 per mille
    EXPECT_EQ(A.f(1)[fs::x], 4425);
    EXPECT_EQ(A.f(1)[fs::vx], 340);
}

// Fighters knocked back or in their grace at the start of the tick, protected
// by `safe` or by a fresh amp (AMP_SAFE 20 of AMP_DUR 300) cannot be kicked.
TEST(Kick, ProtectedTargets) {
    struct Case {
        const char* what;
        int slot;
        i64 value, timer;
        bool hit;
    };
    const Case cases[] = {
        {"idle", fs::phase, PH_IDLE, 0, true},   {"knocked back", fs::phase, PH_KNOCKED, 5, false},
        {"grace", fs::phase, PH_IDLE, 1, false}, {"safe", fs::safe, 1, 0, false},
        {"fresh amp", fs::amp, 281, 0, false},   {"older amp", fs::amp, 280, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Arena A(open_map(16, 16), {{3000, 3000}, {4500, 3000}});
        A.f(0)[fs::phase] = PH_KICK_PRE;
        A.f(0)[fs::phase_timer] = 1;
        A.f(0)[fs::dir_x] = 1000;
        A.f(1)[c.slot] = c.value;
        A.f(1)[fs::phase_timer] = c.timer;
        A.step();
        EXPECT_EQ(A.events(EV_KICK_DONE)[0].b, c.hit ? 1 : 0);
    }
}

// A knocked-back body stopped by a wall loses 600 >= DAZE_V: it is dazed for at
// least WALL_DAZE + 1 ticks and its kicker counts a wall slam.
TEST(Kick, WallDaze) {
    struct Case {
        i64 daze;
        const char* map_row;
        i64 x, vx, timer;
        bool dazed;
    };
    const Case cases[] = {
        {15, "0000100000", 1600, 0, 15, true},
        {0, "0000100000", 1600, 0, 11, false},
        {15, "0000000000", 2200, 480, 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "WALL_DAZE " << c.daze << " row " << c.map_row);
        Config cfg;
        cfg.WALL_DAZE = c.daze;
        Arena A(make_map({"0000000000", "0000000000", c.map_row, "0000000000", "0000000000"}),
                {{1250, 2250}, {1600, 1250}}, cfg);
        A.f(1)[fs::phase] = PH_KNOCKED;
        A.f(1)[fs::phase_timer] = 12;
        A.f(1)[fs::vx] = 600;
        A.f(1)[fs::kicked_by] = 0;
        A.step();
        EXPECT_EQ(A.f(1)[fs::x], c.x);
        EXPECT_EQ(A.f(1)[fs::vx], c.vx);
        EXPECT_EQ(A.f(1)[fs::phase_timer], c.timer);
        EXPECT_EQ(A.f(0)[fs::n_wall_slams], c.dazed ? 1 : 0);
        const std::vector<Event> dazed = {{0, EV_DAZED, 1, 0, 1600, 1250}};
        EXPECT_EQ(A.events(EV_DAZED), c.dazed ? dazed : std::vector<Event>{});
    }
}

struct ClashCase {
    const char* what;
    i64 clash;
    int owner_b;  // owner of the second knife (knife 1 when it is seat 0)
    i64 ax, ay, bx, by;
    i64 eax, eay, ebx, eby;
    bool stopped;
};

// Knife 0 of seat 0 flies +x, the other knife -x, both at KNIFE_V 750; they
// clash within 2 KNIFE_R = 500 and stop at the earliest such time in the tick.
TEST(Knives, ClashTiming) {
    const ClashCase cases[] = {
        // Passing through each other: closest approach at 900/1500 of the tick.
        {"head-on", 1, 1, 1000, 1000, 1900, 1000, 1450, 1000, 1450, 1000, true},
        // 400 apart sideways: still within 500 at the closest approach.
        {"offset 400", 1, 1, 1000, 1000, 1900, 1400, 1450, 1000, 1450, 1400, true},
        {"offset 600", 1, 1, 1000, 1000, 1900, 1600, 1750, 1000, 1150, 1600, false},
        // Touching at the end: the clash time is min(W, -dot) / W = 1200/1500.
        {"touching at the end", 1, 1, 1000, 1000, 2200, 1000, 1600, 1000, 1600, 1000, true},
        // Approach beyond the tick: cut at t = 1, i.e. where they end.
        {"approaching", 1, 1, 1000, 1000, 2800, 1000, 1750, 1000, 2050, 1000, true},
        {"touching at the start", 1, 1, 1000, 1000, 1500, 1000, 1750, 1000, 750, 1000, false},
        {"CLASH off", 0, 1, 1000, 1000, 1900, 1000, 1750, 1000, 1150, 1000, false},
        {"same owner", 1, 0, 1000, 1000, 1900, 1000, 1750, 1000, 1150, 1000, false},
    };
    for (const ClashCase& c : cases) {
        SCOPED_TRACE(c.what);
        Config cfg;
        cfg.CLASH = c.clash;
        Arena A(open_map(20, 10), {{1250, 4250}, {8750, 4250}}, cfg);
        const int kb = c.owner_b == 0 ? 1 : 0;
        A.fly(0, 0, c.ax, c.ay, 1000, 0);
        A.fly(c.owner_b, kb, c.bx, c.by, -1000, 0);
        A.step();
        const Knife &a = A.knife(0, 0), &b = A.knife(c.owner_b, kb);
        EXPECT_EQ(a[ks::x], c.eax);
        EXPECT_EQ(a[ks::y], c.eay);
        EXPECT_EQ(b[ks::x], c.ebx);
        EXPECT_EQ(b[ks::y], c.eby);
        const i64 state = c.stopped ? KN_GROUND : KN_FLYING;
        EXPECT_EQ(a[ks::state], state);
        EXPECT_EQ(b[ks::state], state);
        EXPECT_EQ(A.f(0)[fs::n_clashes], c.stopped ? 1 : 0);
        EXPECT_EQ(A.f(1)[fs::n_clashes], c.stopped ? 1 : 0);
        EXPECT_EQ(A.events(EV_CLASH).size(), c.stopped ? 2u : 0u);
    }
}

// A knife passes through fighters: it hits both on its path and flies on.
TEST(Knives, PassesThroughTwoFighters) {
    Arena A(open_map(20, 10), {{1250, 4250}, {1100, 1250}, {1950, 1250}});
    A.fly(0, 0, 1000, 1250, 1000, 0);
    A.step();
    EXPECT_EQ(A.events(EV_KNIFE_HIT),
              (std::vector<Event>{{0, EV_KNIFE_HIT, 0, 1, 0, KN_FLYING}, {0, EV_KNIFE_HIT, 0, 2, 0, KN_FLYING}}));
    EXPECT_EQ(A.knife(0, 0)[ks::state], KN_FLYING);
    EXPECT_EQ(A.knife(0, 0)[ks::x], 1750);
    EXPECT_EQ(A.knife(0, 0)[ks::hits], 2);
    EXPECT_EQ(A.f(0)[fs::kills], 2);
    EXPECT_EQ(A.f(0)[fs::score], 4);
    EXPECT_EQ(A.g.over, true);
    EXPECT_EQ(A.g.winner, 0);
}

// Several hits on one victim in a tick: the lowest owner gets the kill; one
// owner hitting twice is credited the kill type with the higher bonus.
TEST(Knives, CreditForSeveralHits) {
    {
        Config cfg;
        cfg.CLASH = 0;
        Arena A(open_map(16, 16), {{3000, 3000}, {1000, 6000}, {7000, 6000}, {4000, 7000}}, cfg);
        A.fly(1, 0, 2000, 3000, 1000, 0);
        A.fly(2, 0, 4000, 3000, -1000, 0);
        A.step();
        EXPECT_EQ(A.events(EV_KNIFE_HIT).size(), 2u);
        EXPECT_EQ(A.f(0)[fs::killer], 1);
        EXPECT_EQ(A.f(1)[fs::kills], 1);
        EXPECT_EQ(A.f(2)[fs::kills], 0);
    }
    {
        Arena A(open_map(16, 16), {{1000, 3000}, {4000, 3000}, {4000, 7000}});
        A.fly(0, 0, 3000, 3000, 1000, 0);
        A.fly(0, 1, 5000, 3000, 0, 0, KN_RETURNING);
        A.step();
        EXPECT_EQ(A.events(EV_KNIFE_HIT).size(), 2u);
        EXPECT_EQ(A.events(EV_SCORE), (std::vector<Event>{{0, EV_SCORE, 0, 3, KILL_RECALL, 1}}));
        EXPECT_EQ(A.f(0)[fs::n_return_kills], 1);
    }
}

struct KillCase {
    const char* what;
    i64 knife_state, swept, victim_phase, kicked_by, victim_team;
    i64 type, points;  // points -1: a team kill, no points
    Config cfg;
};

Config with(void (*edit)(Config&)) {
    Config c;
    edit(c);
    return c;
}

// Seat 0's knife hits seat 1; the kill type follows the knife and the kick.
TEST(Scoring, KillTypesAndPoints) {
    const KillCase cases[] = {
        {"plain", KN_FLYING, 0, PH_IDLE, -1, 1, KILL_PLAIN, 2, {}},
        {"recall", KN_RETURNING, 0, PH_IDLE, -1, 1, KILL_RECALL, 3, {}},
        {"sweep", KN_RETURNING, 1, PH_IDLE, -1, 1, KILL_SWEEP, 3, {}},
        {"kick and knife", KN_FLYING, 0, PH_KNOCKED, 0, 1, KILL_KICK, 4, {}},
        {"kick and return", KN_RETURNING, 0, PH_KNOCKED, 0, 1, KILL_KICKBACK, 5, {}},
        {"kick and sweep", KN_RETURNING, 1, PH_KNOCKED, 0, 1, KILL_KICKBACK, 5, {}},
        {"kicked by another", KN_FLYING, 0, PH_KNOCKED, 2, 1, KILL_PLAIN, 2, {}},
        {"kick bonus 0 still wins a tie", KN_FLYING, 0, PH_KNOCKED, 0, 1, KILL_KICK, 2,
         with([](Config& c) { c.SCORE_KICK = 0; })},
        {"kickback bonus below recall", KN_RETURNING, 0, PH_KNOCKED, 0, 1, KILL_RECALL, 3,
         with([](Config& c) { c.SCORE_KICKBACK = 0; })},
        {"team mate", KN_FLYING, 0, PH_IDLE, -1, 0, KILL_PLAIN, -1, {}},
    };
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.what);
        Arena A(open_map(16, 16), {{1000, 3000}, {5000, 3000}, {5000, 7000}}, c.cfg);
        A.f(1)[fs::team] = c.victim_team;
        A.f(1)[fs::phase] = c.victim_phase;
        A.f(1)[fs::phase_timer] = c.victim_phase == PH_IDLE ? 0 : 5;
        A.f(1)[fs::kicked_by] = c.kicked_by;
        if (c.knife_state == KN_FLYING) A.fly(0, 0, 4000, 3000, 1000, 0);
        else A.fly(0, 0, 6000, 3000, 0, 0, KN_RETURNING);
        A.knife(0, 0)[ks::swept] = c.swept;
        A.step();
        const Fighter &K = A.f(0), &V = A.f(1);
        EXPECT_EQ(A.events(EV_KNIFE_HIT), (std::vector<Event>{{0, EV_KNIFE_HIT, 0, 1, 0, c.knife_state}}));
        EXPECT_EQ(V[fs::alive], 0);
        EXPECT_EQ(V[fs::phase], PH_DEAD);
        EXPECT_EQ(V[fs::death_tick], 0);
        EXPECT_EQ(V[fs::death_cause], DEATH_KNIFE);
        EXPECT_EQ(V[fs::killer], 0);
        EXPECT_EQ(V[fs::knives_in_hand], 0);
        EXPECT_EQ(A.knife(1, 0)[ks::state], KN_ABSENT);
        EXPECT_EQ(K[fs::kills], 1);
        EXPECT_EQ(K[fs::n_knife_kills], 1);
        EXPECT_EQ(K[fs::n_return_kills], c.knife_state == KN_RETURNING ? 1 : 0);
        if (c.points < 0) {
            EXPECT_EQ(K[fs::score], 0);
            EXPECT_EQ(K[fs::n_team_kills], 1);
            EXPECT_TRUE(A.events(EV_SCORE).empty());
        } else {
            EXPECT_EQ(K[fs::score], c.points);
            EXPECT_EQ(K[fs::kills_by_type + c.type], 1);
            EXPECT_EQ(A.events(EV_SCORE), (std::vector<Event>{{0, EV_SCORE, 0, c.points, c.type, 1}}));
        }
        EXPECT_EQ(A.events(EV_DEATH), (std::vector<Event>{{0, EV_DEATH, 1, 1, 0, 0}}));
    }
}

// A rewinding, `safe` or freshly amped fighter in a knife's path is not hit.
TEST(Knives, DodgesWhileProtected) {
    struct Case {
        const char* what;
        int slot;
        i64 value;
    };
    const Case cases[] = {{"safe", fs::safe, 1}, {"fresh amp", fs::amp, 300}, {"rewinding", fs::phase, PH_REWIND}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Arena A(open_map(16, 16), {{1000, 3000}, {5000, 3000}, {5000, 7000}});
        A.history(1, 1, [](int) { return std::pair<i64, i64>{5000, 3000}; });
        A.f(1)[c.slot] = c.value;
        if (c.slot == fs::phase) A.f(1)[fs::phase_timer] = 5;
        A.fly(0, 0, 4000, 3000, 1000, 0);
        A.step();
        EXPECT_EQ(A.f(1)[fs::alive], 1);
        EXPECT_EQ(A.f(1)[fs::n_dodges], 1);
        EXPECT_TRUE(A.events(EV_KNIFE_HIT).empty());
        EXPECT_EQ(A.knife(0, 0)[ks::hits], 0);
    }
}

// Two fighters killing each other in one tick leave a free-for-all without
// a winner.
TEST(Scoring, MutualKill) {
    Arena A(open_map(16, 16), {{1000, 1000}, {1000, 3000}});
    A.fly(0, 0, 300, 3000, 1000, 0);
    A.fly(1, 0, 300, 1000, 1000, 0);
    A.step();
    EXPECT_EQ(A.f(0)[fs::alive], 0);
    EXPECT_EQ(A.f(1)[fs::alive], 0);
    EXPECT_EQ(A.f(0)[fs::score], 2);
    EXPECT_EQ(A.f(1)[fs::score], 2);
    EXPECT_TRUE(A.g.over);
    EXPECT_EQ(A.g.winner, -1);
    EXPECT_EQ(A.events(EV_MATCH_OVER), (std::vector<Event>{{0, EV_MATCH_OVER, -1, 0, 0, 0}}));
    // A dead owner's flying knife flies on and vanishes when it stops.
    EXPECT_EQ(A.knife(0, 0)[ks::vanish], 1);
    EXPECT_EQ(A.knife(0, 0)[ks::state], KN_FLYING);
}

// A returning knife stops at a wall; a wall object at 1 hit point breaks.
TEST(Knives, ReturningKnifeMeetsAWall) {
    for (const i64 hp : {i64{1}, kUnreportedWallHp}) {
        SCOPED_TRACE(testing::Message() << "hp " << hp);
        Arena A(make_map({"00000000000", "00000000000", "00000100000", "00000000000"}), {{1000, 1250}});
        A.g.wall_hp[0] = hp;
        A.fly(0, 0, 3500, 1250, 0, 0, KN_RETURNING);
        A.step();
        // From 3500 toward 1000 by 700 would end at 2800; the wall face at 3000
        // stops it one unit outside.
        EXPECT_EQ(A.knife(0, 0)[ks::state], KN_GROUND);
        EXPECT_EQ(A.knife(0, 0)[ks::x], 3001);
        EXPECT_EQ(A.events(EV_WALL_STOP), (std::vector<Event>{{0, EV_WALL_STOP, 0, 0, 3001, 1250}}));
        EXPECT_EQ(A.f(0)[fs::n_wall_hits], 1);
        EXPECT_EQ(A.g.wall_hp[0], hp - 1);
        if (hp == 1) {
            EXPECT_EQ(A.events(EV_WALL_BROKEN), (std::vector<Event>{{0, EV_WALL_BROKEN, 0, 0, 3001, 1250}}));
            EXPECT_EQ(A.g.map_rev, 1);
            EXPECT_EQ(A.f(0)[fs::n_walls_broken], 1);
        } else {
            EXPECT_EQ(A.events(EV_WALL_DAMAGE), (std::vector<Event>{{0, EV_WALL_DAMAGE, 0, hp - 1, 3001, 1250}}));
            EXPECT_EQ(A.g.map_rev, 0);
        }
    }
}

// A returning knife is caught within CATCH_R of the owner's path, even before
// it reaches the owner's centre.
TEST(Knives, CatchWithinReach) {
    for (const bool approach : {true, false}) {
        SCOPED_TRACE(approach ? "owner runs toward it" : "owner stands");
        Arena A(open_map(20, 10), {{1000, 1250}});
        A.fly(0, 0, 2500, 1250, 0, 0, KN_RETURNING);
        A.knife(0, 0)[ks::hits] = 2;
        if (approach) A.next[0] = move_to(1000, 0);
        A.step();
        const Knife& K = A.knife(0, 0);
        if (approach) {
            // Owner at 1250, knife end 2500 - 700 = 1800: 550 <= 600.
            EXPECT_EQ(K[ks::state], KN_HAND);
            EXPECT_EQ(K[ks::x], 1250);
            EXPECT_EQ(A.f(0)[fs::knives_in_hand], 3);
            EXPECT_EQ(A.f(0)[fs::n_catches], 1);
            EXPECT_EQ(A.events(EV_CATCH), (std::vector<Event>{{0, EV_CATCH, 0, 0, 2, 0}}));
        } else {
            EXPECT_EQ(K[ks::state], KN_RETURNING);
            EXPECT_EQ(K[ks::x], 1800);
            EXPECT_EQ(A.f(0)[fs::knives_in_hand], 2);
        }
    }
}

// A wall object at 1 hit point hit by two knives in one tick breaks once,
// credited to the first, and stays solid until the next tick.
TEST(Knives, WallBrokenOnceAndSolidUntilTheNextTick) {
    Arena A(make_map({"00000000000000000000", "00000000000000000000", "00000000001000000000", "00000000000000000000",
                      "00000000000000000000", "00000000000000000000", "00000000000000000000", "00000000000000000000",
                      "00000000000000000000", "00000000000000000000"}),
            {{1250, 4250}, {8750, 4250}});
    A.fly(0, 0, 4500, 1100, 1000, 0);
    A.fly(1, 0, 6000, 1400, -1000, 0);
    A.step();
    EXPECT_EQ(A.knife(0, 0)[ks::x], 4999);
    EXPECT_EQ(A.knife(1, 0)[ks::x], 5501);
    EXPECT_EQ(A.knife(1, 0)[ks::state], KN_GROUND);
    EXPECT_EQ(A.events(EV_WALL_BROKEN), (std::vector<Event>{{0, EV_WALL_BROKEN, 0, 0, 4999, 1100}}));
    EXPECT_TRUE(A.events(EV_WALL_DAMAGE).empty());
    EXPECT_EQ(A.f(0)[fs::n_walls_broken], 1);
    EXPECT_EQ(A.f(1)[fs::n_walls_broken], 0);
    EXPECT_EQ(A.f(0)[fs::n_wall_hits], 1);
    EXPECT_EQ(A.f(1)[fs::n_wall_hits], 1);
    EXPECT_EQ(A.g.wall_hp[0], 0);
    EXPECT_EQ(A.g.map_rev, 1);
    // Next tick the cell is floor: a knife flies through.
    A.fly(0, 1, 4500, 1250, 1000, 0);
    A.step();
    EXPECT_EQ(A.knife(0, 1)[ks::x], 5250);
    EXPECT_EQ(A.knife(0, 1)[ks::state], KN_FLYING);
    EXPECT_EQ(A.g.map->tile[2 * 20 + 10], TILE_WALL);
    EXPECT_EQ(A.g.current_map()->tile[2 * 20 + 10], TILE_FLOOR);
}

// A knocked-back fighter over a pit falls only when the knock-back ends, and
// its kicker gets a pit kill: SCORE_KILL + SCORE_PIT.
TEST(Pits, FallWhenTheKnockBackEnds) {
    Arena A(make_map({"00000000", "00000000", "00022000", "00000000", "00000000", "00000000", "00000000"}),
            {{1250, 3250}, {1750, 1250}});
    A.f(1)[fs::phase] = PH_KNOCKED;
    A.f(1)[fs::phase_timer] = 2;
    A.f(1)[fs::kicked_by] = 0;
    A.step();
    EXPECT_EQ(A.f(1)[fs::alive], 1);
    EXPECT_TRUE(A.events(EV_OVER_PIT).empty());
    A.step();
    EXPECT_EQ(A.f(1)[fs::alive], 0);
    EXPECT_EQ(A.f(1)[fs::death_tick], 1);
    EXPECT_EQ(A.f(1)[fs::death_cause], DEATH_PIT);
    EXPECT_EQ(A.f(1)[fs::killer], 0);
    EXPECT_EQ(A.f(0)[fs::score], 3);
    EXPECT_EQ(A.f(0)[fs::n_pit_kills], 1);
    EXPECT_EQ(A.f(0)[fs::kills_by_type + static_cast<int>(KILL_PIT)], 1);
    EXPECT_EQ(A.events(EV_OVER_PIT), (std::vector<Event>{{1, EV_OVER_PIT, 1, 0, 1750, 1250}}));
    EXPECT_EQ(A.events(EV_SCORE), (std::vector<Event>{{1, EV_SCORE, 0, 3, KILL_PIT, 1}}));
    EXPECT_EQ(A.events(EV_DEATH), (std::vector<Event>{{1, EV_DEATH, 1, 2, 0, 0}}));
}

// The whole chain: kicked at tick 1 over a wide pit, knocked back for
// KICK_STUN 12 ticks (2..13), falls in tick 13 and scores for the kicker.
TEST(Pits, KickedIntoAPit) {
    Arena A(make_map({"00000000000000000000", "00000000000000000000", "00000222222220000000", "00000000000000000000",
                      "00000000000000000000", "00000000000000000000"}),
            {{1000, 1250}, {2000, 1250}, {9250, 2750}});
    A.next[0] = act(ACT_KICK, 1, 0);
    A.run(2);
    EXPECT_EQ(A.f(1)[fs::phase], PH_KNOCKED);
    A.run(11);  // ticks 2..12, on the pit from tick 2 on
    EXPECT_GE(A.f(1)[fs::x], 2500);
    EXPECT_EQ(A.f(1)[fs::alive], 1);
    A.step();
    EXPECT_EQ(A.f(1)[fs::alive], 0);
    EXPECT_EQ(A.f(1)[fs::death_tick], 13);
    EXPECT_EQ(A.f(1)[fs::killer], 0);
    EXPECT_EQ(A.f(0)[fs::score], 3);
}

// A dash does not fall over a pit in its active ticks except the last; ending
// beyond the pit counts a pit jump, ending over it is a fall without a killer.
TEST(Pits, DashOverAPit) {
    struct Case {
        const char* row;
        bool survives;
    };
    const Case cases[] = {{"00002222000000000000", true}, {"00002222200000000000", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Arena A(make_map({"00000000000000000000", "00000000000000000000", c.row, "00000000000000000000",
                          "00000000000000000000", "00000000000000000000"}),
                {{1100, 1250}, {9250, 2750}});
        A.next[0] = act(ACT_DASH, 1, 0);
        A.run(5);  // active ticks 2..4 end at 1850, 2600 (pit) and 3350 (pit)
        EXPECT_EQ(A.f(0)[fs::alive], 1);
        EXPECT_EQ(A.f(0)[fs::dash_pit], 1);
        A.step();  // last active tick: 4100
        EXPECT_EQ(A.f(0)[fs::x], 4100);
        EXPECT_EQ(A.f(0)[fs::alive], c.survives ? 1 : 0);
        EXPECT_EQ(A.f(0)[fs::n_pit_jumps], c.survives ? 1 : 0);
        if (!c.survives) {
            EXPECT_EQ(A.f(0)[fs::death_cause], DEATH_PIT);
            EXPECT_EQ(A.f(0)[fs::killer], -1);
            EXPECT_TRUE(A.events(EV_SCORE).empty());
        }
    }
}

}  // namespace
}  // namespace kavro::test
