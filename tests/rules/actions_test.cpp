// Action intake, action starts, skills and fighter movement, worked by hand
// from the rules with the default settings unless a case says otherwise.
#include <gtest/gtest.h>

#include "tests/rules/arena.hpp"

namespace kavro::test {
namespace {

// One field out of range nulls the whole action: no move, no throw, message 0.
TEST(Intake, MalformedActionIsNulledAsAWhole) {
    struct Case {
        const char* what;
        void (*spoil)(Action&);
    };
    const Case cases[] = {
        {"move_x", [](Action& a) { a.move_x = 1000001; }},
        {"move_y", [](Action& a) { a.move_y = -1000001; }},
        {"dir_x", [](Action& a) { a.dir_x = 1000001; }},
        {"dir_y", [](Action& a) { a.dir_y = -1000001; }},
        {"kind high", [](Action& a) { a.kind = 4; }},
        {"kind negative", [](Action& a) { a.kind = -1; }},
        {"skill", [](Action& a) { a.skill = 3; }},
        {"knife high", [](Action& a) { a.knife = 5; }},
        {"knife negative", [](Action& a) { a.knife = -1; }},
        {"message negative", [](Action& a) { a.message = -1; }},
        {"message above MSG_MAX", [](Action& a) { a.message = 65536; }},
        {"not valid", [](Action& a) { a.valid = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Arena A(open_map(10, 10), {{2250, 2250}, {4250, 4250}});
        A.f(0)[fs::message] = 99;
        Action a = act(ACT_THROW, 1, 0);
        a.move_x = 1000;
        a.message = 7;
        c.spoil(a);
        A.next[0] = a;
        A.step();
        EXPECT_EQ(A.f(0)[fs::phase], PH_IDLE);
        EXPECT_EQ(A.f(0)[fs::message], 0);
        EXPECT_EQ(A.f(0)[fs::move_x], 0);
        EXPECT_EQ(A.f(0)[fs::vx], 0);
        EXPECT_EQ(A.f(0)[fs::n_throws], 0);
        EXPECT_TRUE(A.g.events.empty());
    }
}

// The limits themselves are valid; a move of a million runs like a move of 1000,
// here at THROW_MOVE 50 % because the throw starts before the movement.
TEST(Intake, BoundaryValuesAreAccepted) {
    Arena A(open_map(10, 10), {{2250, 2250}});
    Action a = act(ACT_THROW, 1000000, 0);
    a.move_x = 1000000;
    a.message = 65535;
    a.knife = 4;
    A.next[0] = a;
    A.step();
    EXPECT_EQ(A.f(0)[fs::phase], PH_THROW_PRE);
    EXPECT_EQ(A.f(0)[fs::message], 65535);
    EXPECT_EQ(A.f(0)[fs::move_x], 1000000);
    EXPECT_EQ(A.f(0)[fs::vx], 125);  // [1000 * 250 * 50 / 100000]
    EXPECT_EQ(A.f(0)[fs::x], 2375);
}

// A frozen seat acts as if it sent nothing and stops on the spot, except while
// dashing or rewinding; a knocked-back frozen seat keeps its flight.
TEST(Intake, FrozenSeatIsStoppedAndIgnored) {
    Arena A(open_map(10, 10), {{2250, 2250}, {4250, 4250}});
    A.f(0)[fs::frozen] = 1;
    A.f(0)[fs::vx] = 200;
    A.f(1)[fs::frozen] = 1;
    A.f(1)[fs::phase] = PH_KNOCKED;
    A.f(1)[fs::phase_timer] = 5;
    A.f(1)[fs::vx] = 100;
    Action a = act(ACT_THROW, 1, 0);
    a.move_x = 1000;
    a.message = 3;
    A.next[0] = A.next[1] = a;
    A.step();
    EXPECT_EQ(A.f(0)[fs::x], 2250);
    EXPECT_EQ(A.f(0)[fs::vx], 0);
    EXPECT_EQ(A.f(0)[fs::phase], PH_IDLE);
    EXPECT_EQ(A.f(0)[fs::message], 0);
    EXPECT_EQ(A.f(1)[fs::x], 4350);
    EXPECT_EQ(A.f(1)[fs::vx], 80);  // knocked back: [100 * 800 / 1000]
}

// A throw the fighter may not start changes nothing at all, not even the facing.
TEST(StartAction, RefusedThrowChangesNothing) {
    struct Case {
        const char* what;
        int slot;
        i64 value;
    };
    const Case cases[] = {
        {"no knife in hand", fs::knives_in_hand, 0},
        {"throw cooldown", fs::throw_cd, 1},
        {"safe", fs::safe, 1},
        {"busy", fs::phase, PH_KICK_POST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Arena A(open_map(10, 10), {{2250, 2250}});
        A.f(0)[fs::facing] = 9000;
        A.f(0)[c.slot] = c.value;
        if (c.slot == fs::phase) A.f(0)[fs::phase_timer] = 3;
        A.next[0] = act(ACT_THROW, 1, 0);
        A.step();
        EXPECT_EQ(A.f(0)[fs::facing], 9000);
        EXPECT_EQ(A.f(0)[fs::dir_x], 0);
        EXPECT_EQ(A.f(0)[fs::exposed], 0);
        EXPECT_EQ(A.f(0)[fs::n_throws], 0);
        EXPECT_NE(A.f(0)[fs::phase], PH_THROW_PRE);
        EXPECT_TRUE(A.events(EV_THROW).empty());
    }
}

// The action direction is unit1000 of the request, or the facing when it is zero.
TEST(StartAction, DirectionIsScaledToLength1000) {
    struct Case {
        i64 dx, dy, facing, ex, ey, efacing;
    };
    const Case cases[] = {
        {3, 4, 0, 600, 800, 5313},         {-3, 4, 0, -600, 800, 12687},
        {200000, 0, 9000, 1000, 0, 0},  // too long to pre-multiply: 1000 * 200000 / 200000
        {1, 1, 0, 707, 707, 4500},      // [1000000 / 1414]
        {0, -1000000, 0, 0, -1000, 27000}, {0, 0, 9000, 0, 1000, 9000},  // current facing: (isin(18000), isin(9000))
        {0, 0, 4500, 707, 707, 4500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy << " facing " << c.facing);
        Arena A(open_map(10, 10), {{2250, 2250}});
        A.f(0)[fs::facing] = c.facing;
        A.next[0] = act(ACT_KICK, c.dx, c.dy);
        A.step();
        EXPECT_EQ(A.f(0)[fs::phase], PH_KICK_PRE);
        EXPECT_EQ(A.f(0)[fs::dir_x], c.ex);
        EXPECT_EQ(A.f(0)[fs::dir_y], c.ey);
        EXPECT_EQ(A.f(0)[fs::facing], c.efacing);
        EXPECT_EQ(A.f(0)[fs::exposed], 19);  // EXPOSE 20, counted down once
        ASSERT_EQ(A.events(EV_KICK).size(), 1u);
        EXPECT_EQ(A.events(EV_KICK)[0], (Event{0, EV_KICK, 0, c.ex, c.ey, 0}));
    }
}

// Dash with the defaults: wind-up at timer 8 and 7, active ticks at 6, 5, 4, 3,
// recovery at 2 and 1. The last active tick scales the velocity down to RUN_V.
TEST(Dash, Timeline) {
    Arena A(open_map(20, 6), {{1250, 1250}, {9250, 2750}});
    struct Row {
        i64 x, vx, timer, dashing, phase;
    };
    const Row rows[] = {
        {1250, 0, 7, 0, PH_DASH},   {1250, 0, 6, 0, PH_DASH},   {2000, 750, 5, 1, PH_DASH}, {2750, 750, 4, 1, PH_DASH},
        {3500, 750, 3, 1, PH_DASH}, {4250, 250, 2, 0, PH_DASH}, {4250, 0, 1, 0, PH_DASH},   {4250, 0, 0, 0, PH_IDLE},
    };
    for (i64 t = 0; t < 8; ++t) {
        SCOPED_TRACE(testing::Message() << "tick " << t);
        A.next[0] = move_to(1000, 0);  // ignored outside the active ticks: the target is rest
        if (t == 0) A.next[0] = act(ACT_DASH, 1, 0);
        A.step();
        EXPECT_EQ(A.f(0)[fs::x], rows[t].x);
        EXPECT_EQ(A.f(0)[fs::vx], rows[t].vx);
        EXPECT_EQ(A.f(0)[fs::phase_timer], rows[t].timer);
        EXPECT_EQ(A.f(0)[fs::dashing], rows[t].dashing);
        EXPECT_EQ(A.f(0)[fs::phase], rows[t].phase);
    }
    EXPECT_EQ(A.f(0)[fs::n_dash_ticks], 4);
    EXPECT_EQ(A.f(0)[fs::n_dashes], 1);
    EXPECT_EQ(A.f(0)[fs::dash_cd], 12);  // DASH_CD 20 set at tick 0, 8 countdowns
    ASSERT_EQ(A.events(EV_DASH_END).size(), 1u);
    EXPECT_EQ(A.events(EV_DASH_END)[0], (Event{5, EV_DASH_END, 0, 4250, 1250, 0}));
    EXPECT_EQ(A.events(EV_DASH)[0], (Event{0, EV_DASH, 0, 1000, 0, 0}));
}

// A kick cancels a dash only in its active ticks (timer 6..3 at intake), and
// only with DASH_KICK on and without `safe`.
TEST(Dash, KickCancelsOnlyActiveTicks) {
    struct Case {
        int kick_tick;
        i64 dash_kick, safe;
        bool cancelled;
    };
    const Case cases[] = {
        {1, 1, 0, false}, {2, 1, 0, true},  {3, 1, 0, true},   {5, 1, 0, true},
        {6, 1, 0, false}, {3, 0, 0, false}, {3, 1, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kick at tick " << c.kick_tick << " DASH_KICK " << c.dash_kick << " safe "
                                        << c.safe);
        Config cfg;
        cfg.DASH_KICK = c.dash_kick;
        Arena A(open_map(20, 6), {{1250, 1250}, {9250, 2750}}, cfg);
        A.f(0)[fs::safe] = c.safe;
        A.next[0] = act(ACT_DASH, 1, 0);
        for (int t = 0; t < c.kick_tick; ++t) A.step();
        A.next[0] = act(ACT_KICK, 0, 1);
        A.step();
        EXPECT_EQ(A.f(0)[fs::phase], c.cancelled ? PH_KICK_PRE : PH_DASH);
        EXPECT_EQ(A.f(0)[fs::n_dash_kicks], c.cancelled ? 1 : 0);
        EXPECT_EQ(A.f(0)[fs::n_kicks], c.cancelled ? 1 : 0);
        if (c.cancelled) {
            EXPECT_EQ(A.f(0)[fs::phase_timer], 1);  // KICK_PRE 2, counted down once
            EXPECT_EQ(A.f(0)[fs::dir_y], 1000);
        }
    }
}

// With AMP_CD 50 and an active amp the cooldowns are halved (rounded up);
// throw and dash only with their switches on, recall always.
TEST(StartAction, AmpShortensCooldowns) {
    struct Case {
        Action a;
        int slot;
        i64 amp_dash, amp_throw, amp, expect;  // after the end-of-tick countdown
    };
    const Case cases[] = {
        {act(ACT_THROW, 1, 0), fs::throw_cd, 1, 1, 50, 9},    {act(ACT_THROW, 1, 0), fs::throw_cd, 1, 0, 50, 19},
        {act(ACT_THROW, 1, 0), fs::throw_cd, 1, 1, 0, 19},    {act(ACT_DASH, 1, 0), fs::dash_cd, 1, 1, 50, 9},
        {act(ACT_DASH, 1, 0), fs::dash_cd, 0, 1, 50, 19},     {skill(SKILL_RECALL, 1), fs::recall_cd, 0, 0, 50, 29},
        {skill(SKILL_RECALL, 1), fs::recall_cd, 0, 0, 0, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " amp " << c.amp << " switches " << c.amp_dash
                                        << c.amp_throw);
        Config cfg;
        cfg.AMP_DASH = c.amp_dash;
        cfg.AMP_THROW = c.amp_throw;
        Arena A(open_map(10, 10), {{2250, 2250}}, cfg);
        A.f(0)[fs::amp] = c.amp;
        A.fly(0, 1, 4000, 4000, 0, 0, KN_GROUND);
        A.next[0] = c.a;
        A.step();
        EXPECT_EQ(A.f(0)[c.slot], c.expect);
    }
}

// A recall needs a knife in flight or on the ground without a pending recall.
TEST(CastSkill, RecallOnlyOfFlyingOrLyingKnives) {
    struct Case {
        const char* what;
        i64 state, delay, knife;
        bool ordered;
    };
    const Case cases[] = {
        {"on the ground", KN_GROUND, 0, 1, true},  {"flying", KN_FLYING, 0, 1, true},
        {"in hand", KN_HAND, 0, 1, false},         {"returning", KN_RETURNING, 0, 1, false},
        {"absent", KN_ABSENT, 0, 1, false},        {"already recalled", KN_GROUND, 4, 1, false},
        {"beyond KNIVES", KN_GROUND, 0, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Arena A(open_map(20, 10), {{1250, 1250}});
        A.fly(0, c.knife, 6000, 3000, 1000, 0, c.state);
        A.knife(0, c.knife)[ks::recall_delay] = c.delay;
        A.next[0] = skill(SKILL_RECALL, c.knife);
        A.step();
        EXPECT_EQ(A.f(0)[fs::n_recalls], c.ordered ? 1 : 0);
        EXPECT_EQ(A.f(0)[fs::recall_cd], c.ordered ? 59 : 0);
        EXPECT_EQ(A.events(EV_RECALL).size(), c.ordered ? 1u : 0u);
        // The knife phase of the same tick already counts the delay down once.
        if (c.ordered) {
            EXPECT_EQ(A.knife(0, c.knife)[ks::recall_delay], 10);
        }
    }
}

// A recall at tick t starts the return at tick t + RECALL_DELAY, and the knife
// moves at RECALL_V in that same tick.
TEST(CastSkill, RecallTimeline) {
    Arena A(open_map(20, 10), {{1000, 1250}, {9000, 4250}});
    A.fly(0, 0, 6000, 1250, 0, 0, KN_GROUND);
    A.next[0] = skill(SKILL_RECALL, 0);
    A.step();
    EXPECT_EQ(A.events(EV_RECALL)[0], (Event{0, EV_RECALL, 0, 0, 6000, 1250}));
    A.run(9);
    EXPECT_EQ(A.knife(0, 0)[ks::state], KN_GROUND);
    EXPECT_EQ(A.knife(0, 0)[ks::recall_delay], 1);
    A.step();
    EXPECT_EQ(A.events(EV_RETURN)[0], (Event{10, EV_RETURN, 0, 0, 6000, 1250}));
    EXPECT_EQ(A.knife(0, 0)[ks::state], KN_RETURNING);
    EXPECT_EQ(A.knife(0, 0)[ks::x], 5300);
    EXPECT_EQ(A.knife(0, 0)[ks::dir_x], -700);
    EXPECT_EQ(A.knife(0, 0)[ks::age], 1);
}

// Mark mode: the first cast places the mark; a second cast counts only once the
// mark is REWIND_MIN ticks old, and either starts the rewind (REWIND_PRE < 1) or
// cuts the timer; an unused mark fires by itself after REWIND_T ticks.
TEST(CastSkill, MarkModeRewind) {
    struct Case {
        i64 min, pre;
        std::vector<int> casts;
        i64 start_tick;
    };
    const Case cases[] = {
        {40, 0, {0, 39}, 80}, {40, 0, {0, 39, 40}, 40}, {0, 0, {0, 40}, 80},
        {40, 5, {0, 40}, 45}, {40, 5, {0, 77}, 80},  // the timer is already below REWIND_PRE
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "REWIND_MIN " << c.min << " REWIND_PRE " << c.pre << " start "
                                        << c.start_tick);
        Config cfg;
        cfg.REWIND_BACK = 0;
        cfg.REWIND_MIN = c.min;
        cfg.REWIND_PRE = c.pre;
        Arena A(open_map(20, 10), {{2250, 2250}, {9000, 4250}}, cfg);
        for (int t = 0; t <= c.start_tick; ++t) {
            A.next[0] = move_to(100, 0);
            for (int when : c.casts)
                if (when == t) A.next[0].skill = SKILL_REWIND;
            A.step();
            if (t == 0) {
                EXPECT_EQ(A.f(0)[fs::mark_set], 1);
                EXPECT_EQ(A.f(0)[fs::mark_x], 2250);
                EXPECT_EQ(A.f(0)[fs::mark_timer], 79);
                EXPECT_EQ(A.f(0)[fs::hist_len], 2);  // the mark, then this tick's position
                EXPECT_EQ(A.f(0)[fs::hist_x], 2250);
                EXPECT_EQ(A.f(0)[fs::hist_x + 1], 2275);
            }
            EXPECT_EQ(A.f(0)[fs::phase], t < c.start_tick ? PH_IDLE : PH_REWIND) << "tick " << t;
        }
        ASSERT_EQ(A.events(EV_REWIND_CAST).size(), 1u);
        EXPECT_EQ(A.events(EV_REWIND_CAST)[0], (Event{0, EV_REWIND_CAST, 0, 2250, 2250, 0}));
        ASSERT_EQ(A.events(EV_REWIND_START).size(), 1u);
        EXPECT_EQ(A.events(EV_REWIND_START)[0].tick, c.start_tick);
        A.run(9);
        EXPECT_EQ(A.f(0)[fs::phase], PH_IDLE);
        EXPECT_EQ(A.f(0)[fs::x], 2250);
        EXPECT_EQ(A.f(0)[fs::y], 2250);
        EXPECT_EQ(A.f(0)[fs::mark_set], 0);
        EXPECT_EQ(A.f(0)[fs::hist_len], 0);
    }
}

// History mode with REWIND_ANY: a rewind cast in any phase starts at once; out
// of a knock-back it is an escape that names the kicker.
TEST(CastSkill, HistoryRewindInterruptsActions) {
    struct Case {
        i64 phase, any;
        bool starts;
    };
    const Case cases[] = {
        {PH_THROW_PRE, 1, true},  {PH_KNOCKED, 1, true},  {PH_DASH, 1, true},
        {PH_THROW_PRE, 0, false}, {PH_KNOCKED, 0, false}, {PH_IDLE, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << " REWIND_ANY " << c.any);
        Config cfg;
        cfg.REWIND_ANY = c.any;
        Arena A(open_map(20, 10), {{2250, 2250}, {7250, 2250}, {2250, 4250}}, cfg);
        A.history(0, 3, [](int i) { return std::pair<i64, i64>{2000 + 100 * i, 2250}; });
        A.f(0)[fs::phase] = c.phase;
        A.f(0)[fs::phase_timer] = c.phase == PH_IDLE ? 0 : 5;
        if (c.phase == PH_KNOCKED) A.f(0)[fs::kicked_by] = 2;
        A.next[0] = skill(SKILL_REWIND);
        A.step();
        EXPECT_EQ(A.f(0)[fs::phase], c.starts ? i64{PH_REWIND} : c.phase);
        const bool escape = c.starts && c.phase == PH_KNOCKED;
        EXPECT_EQ(A.f(0)[fs::n_kick_escapes], escape ? 1 : 0);
        if (escape) {
            EXPECT_EQ(A.kinds(), (std::vector<i64>{EV_REWIND_CAST, EV_KICK_ESCAPE, EV_REWIND_START}));
            EXPECT_EQ(A.events(EV_KICK_ESCAPE)[0], (Event{0, EV_KICK_ESCAPE, 0, 2, 0, 0}));
            EXPECT_EQ(A.f(0)[fs::kicked_by], -1);
        }
    }
}

// Running: the target speed is the move length (capped at 1000) times RUN_V,
// reached within ACC per tick; facing follows the velocity above speed 19.
TEST(Movement, Running) {
    struct Case {
        i64 mx, my, vx0, vy0, amp, evx, evy, efacing;
    };
    const Case cases[] = {
        {1000, 0, 0, 0, 0, 250, 0, 0},          // e = 250 = ACC: the target is reached
        {300, 0, 0, 0, 0, 75, 0, 0},            // [300 * 250 * 100 / 100000]
        {3000, 4000, 0, 0, 0, 150, 200, 5313},  // length 5000 counts as 1000
        {0, 1000, 0, 0, 0, 0, 250, 9000},
        {-1000, 0, 250, 0, 0, 0, 0, 0},    // reversing: one ACC step, rest keeps the facing
        {-1000, 0, 200, 0, 0, -50, 0, 0},  // speed 50 > 19 but facing 0 -> 18000
        {0, 0, 100, 0, 0, 0, 0, 0},
        {1000, 0, 0, 0, 10, 375, 0, 0},  // amp: RUN_V and ACC at 150 %
        {0, 1000, 0, -250, 0, 0, 0, 0},  // e = 500 > ACC: a 250 step lands on rest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "move " << c.mx << "," << c.my << " from " << c.vx0 << "," << c.vy0);
        Arena A(open_map(20, 20), {{5000, 5000}});
        A.f(0)[fs::vx] = c.vx0;
        A.f(0)[fs::vy] = c.vy0;
        A.f(0)[fs::amp] = c.amp;
        A.next[0] = move_to(c.mx, c.my);
        A.step();
        EXPECT_EQ(A.f(0)[fs::vx], c.evx);
        EXPECT_EQ(A.f(0)[fs::vy], c.evy);
        EXPECT_EQ(A.f(0)[fs::x], 5000 + c.evx);
        EXPECT_EQ(A.f(0)[fs::y], 5000 + c.evy);
        const i64 facing = c.evx < 0 ? 18000 : c.efacing;
        EXPECT_EQ(A.f(0)[fs::facing], facing);
    }
}

// A throwing fighter runs at THROW_MOVE percent; kicking and dash recovery
// decelerate toward rest whatever the input.
TEST(Movement, ActionPhasesLimitRunning) {
    struct Case {
        i64 phase, throw_move, evx;
    };
    const Case cases[] = {
        {PH_THROW_PRE, 50, 125}, {PH_THROW_POST, 50, 125}, {PH_THROW_PRE, 0, 0},
        {PH_KICK_PRE, 50, 0},    {PH_KICK_POST, 50, 0},    {PH_DASH, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << " THROW_MOVE " << c.throw_move);
        Config cfg;
        cfg.THROW_MOVE = c.throw_move;
        Arena A(open_map(20, 20), {{5000, 5000}}, cfg);
        A.f(0)[fs::phase] = c.phase;
        A.f(0)[fs::phase_timer] = c.phase == PH_DASH ? 8 : 3;  // dash wind-up
        A.f(0)[fs::vx] = 0;
        A.next[0] = move_to(1000, 0);
        A.step();
        EXPECT_EQ(A.f(0)[fs::vx], c.evx);
    }
}

// Two fighters on one point with the same start move apart along the spawn
// difference, each by BODY_R.
TEST(Movement, SeparationFallsBackToSpawns) {
    Arena A(open_map(20, 20), {{1000, 3000}, {5000, 3000}});
    A.place(0, 3000, 3000);
    A.place(1, 3000, 3000);
    A.step();
    EXPECT_EQ(A.f(0)[fs::x], 2600);
    EXPECT_EQ(A.f(1)[fs::x], 3400);
    EXPECT_EQ(A.f(0)[fs::y], 3000);
    EXPECT_EQ(A.f(0)[fs::vx], 0);  // separation never touches the velocity
}

}  // namespace
}  // namespace kavro::test
