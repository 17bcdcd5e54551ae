#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bot/bot.hpp"
#include "scene.hpp"

using namespace kavro;
using namespace kavro::bot;
using botworld::count_kind;
using botworld::i64;
using botworld::describe;
using botworld::make_action;
using botworld::same_action;

namespace {

// A 40 x 30 cell floor (centre (10000, 7500)); the bot stands near the middle.
constexpr i64 kX = 8000, kY = 7000;

}  // namespace

class Candidates : public ::testing::Test {
protected:
    botworld::Scene sc{botworld::open_map(40, 30)};
    Situation st;

    void SetUp() override { use(botworld::open_map(40, 30)); }
    void use(MapPtr map, int seats = 2, i64 tick = 100, const Config& cfg = {}) {
        sc.reset(std::move(map), seats, tick, cfg);
        sc.at(0, kX, kY);
        for (int s = 1; s < seats; ++s) sc.at(s, kX + 6000, kY - 3000 + 1500 * s);
        st = Situation{};
    }
    CandList gen() { return sc.candidates(st); }
    // Rewind ready, back to (x, y).
    void rewind_ready(i64 x, i64 y) {
        sc.set(0, fs::rewind_cd, 0);
        sc.set(0, fs::mark_x, x);
        sc.set(0, fs::mark_y, y);
    }
};

TEST_F(Candidates, BusyPhasesOfferIdleAfterARewindWhenOneIsAllowed) {
    struct Case {
        int phase;
        i64 rewind_any;
        bool rewind;
    };
    const Case cases[] = {
        {PH_KICK_PRE, 1, true},  {PH_KICK_POST, 1, true},  {PH_KNOCKED, 1, true},  {PH_REWIND, 1, false},
        {PH_KICK_PRE, 0, false}, {PH_KICK_POST, 0, false}, {PH_KNOCKED, 0, false}, {PH_REWIND, 0, false},
    };
    for (const Case& c : cases) {
        Config cfg;
        cfg.REWIND_ANY = c.rewind_any;
        use(botworld::open_map(40, 30), 2, 100, cfg);
        // An enemy in kick reach and dashes ready: none of it is offered.
        sc.at(1, kX + 1000, kY);
        sc.set(0, fs::phase, c.phase);
        sc.set(0, fs::phase_timer, 3);
        rewind_ready(kX - 2000, kY);
        const CandList l = gen();
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << " REWIND_ANY " << c.rewind_any << '\n'
                                        << describe(l));
        ASSERT_EQ(l.n, c.rewind ? 2 : 1);
        if (c.rewind) {
            EXPECT_TRUE(same_action(l.items[0], make_action(0, 0, 0, 0, 0, SKILL_REWIND)));
        }
        EXPECT_TRUE(same_action(l.items[l.n - 1], Action{}));
    }
}

TEST_F(Candidates, RewindLeadsOnlyWhenEveryConditionHolds) {
    // The destination cell (column 15, row 15) is grass; cell (10, 15) a pit;
    // cell (30, 15) falls with wave 0 at COL_START.
    std::vector<std::string> rows = botworld::rows_of('0'), waves(30, std::string(40, '.'));
    rows[15][15] = '3';
    rows[15][10] = '2';
    waves[15][30] = '0';
    struct Case {
        const char* what;
        i64 tick, col_start, rewind_cd, mark_set, mark_x, mark_y;
        int phase;
        bool rewind;
    };
    const Case cases[] = {
        {"ready, on grass", 100, 400, 0, 0, 7750, 7750, PH_IDLE, true},
        {"throw wind-up", 100, 400, 0, 0, 7750, 7750, PH_THROW_PRE, true},
        {"tick 0", 0, 400, 0, 0, 7750, 7750, PH_IDLE, false},
        {"cooldown 1", 100, 400, 1, 0, 7750, 7750, PH_IDLE, false},
        {"mark being set", 100, 400, 0, 1, 7750, 7750, PH_IDLE, false},
        {"no destination", 100, 400, 0, 0, 0, 0, PH_IDLE, false},
        {"destination x only", 100, 400, 0, 0, 7750, 0, PH_IDLE, true},
        {"pit", 100, 400, 0, 0, 5250, 7750, PH_IDLE, false},
        // REWIND_DUR 10: the destination must still stand at tick 110.
        {"falls when the rewind ends", 100, 110, 0, 0, 15250, 7750, PH_IDLE, false},
        {"falls a tick later", 100, 111, 0, 0, 15250, 7750, PH_IDLE, true},
    };
    for (const Case& c : cases) {
        Config cfg;
        cfg.COL_START = c.col_start;
        use(botworld::make_map(rows, waves), 2, c.tick, cfg);
        sc.set(0, fs::phase, c.phase);
        sc.set(0, fs::rewind_cd, c.rewind_cd);
        sc.set(0, fs::mark_set, c.mark_set);
        sc.set(0, fs::mark_x, c.mark_x);
        sc.set(0, fs::mark_y, c.mark_y);
        const CandList l = gen();
        SCOPED_TRACE(testing::Message() << c.what << '\n' << describe(l));
        ASSERT_GE(l.n, 2);
        EXPECT_EQ(l.items[0].skill == SKILL_REWIND, c.rewind);
        // The idle candidate follows at once.
        EXPECT_TRUE(same_action(l.items[c.rewind ? 1 : 0], Action{}));
    }
}

TEST_F(Candidates, DashingOffersKicksOnlyDuringTheMovingTicks) {
    // DASH_POST 2, DASH_T 4: the dash moves while its timer is 3 to 6.
    struct Case {
        i64 timer, safe;
        bool kicks;
    };
    const Case cases[] = {{2, 0, false}, {3, 0, true}, {6, 0, true}, {7, 0, false}, {4, 1, false}};
    for (const Case& c : cases) {
        use(botworld::open_map(40, 30), 4);
        sc.at(1, kX + 2350, kY);         // KICK_REACH + 650: in reach
        sc.at(2, kX, kY - 2351);         // one unit too far
        sc.at(3, kX - 1000, kY + 1000);  // in reach, but a ghost
        sc.pred.fighters[3][fs::ghost] = 1;
        sc.set(0, fs::phase, PH_DASH);
        sc.set(0, fs::phase_timer, c.timer);
        sc.set(0, fs::safe, c.safe);
        const CandList l = gen();
        SCOPED_TRACE(testing::Message() << "timer " << c.timer << " safe " << c.safe << '\n' << describe(l));
        ASSERT_EQ(l.n, c.kicks ? 2 : 1);
        EXPECT_TRUE(same_action(l.items[0], Action{}));
        if (c.kicks) {
            EXPECT_TRUE(same_action(l.items[1], make_action(0, 0, ACT_KICK, 2350, 0)));
        }
    }
}

TEST_F(Candidates, ThrowWindUpOnlyMovesWithoutRider) {
    use(botworld::open_map(40, 30), 2);
    sc.at(1, kX + 1500, kY);  // in throw range and close enough to kick
    sc.knife(1, KN_RETURNING, kX + 1500, kY + 1500);
    sc.obs.amp_present = 1;
    st.target = 1;
    st.dodge = true;
    st.dodge_x = 0;
    st.dodge_y = 3;
    st.recall_knife = 0;
    // The same tick while idle: the rider on every move, then kicks, throws
    // and dashes.
    CandList idle = gen();
    sc.set(0, fs::phase, PH_THROW_PRE);
    sc.set(0, fs::phase_timer, 3);
    const CandList l = gen();
    SCOPED_TRACE(describe(l));
    // Idle, 16 moves, dodge, chase, one strike position, amp.
    ASSERT_EQ(l.n, 21);
    for (int i = 0; i < l.n; ++i) {
        const Action& a = l.items[i];
        EXPECT_EQ(a.kind, ACT_NONE) << i;
        EXPECT_EQ(a.skill, 0) << i;
        EXPECT_EQ(a.knife, 0) << i;
        // The same moves as when idle, less the rider.
        const Action& b = idle.items[i];
        EXPECT_EQ(a.move_x, b.move_x) << i;
        EXPECT_EQ(a.move_y, b.move_y) << i;
        EXPECT_EQ(b.skill, SKILL_RECALL) << i;
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(l.items[1 + i].move_x, sc.bot->world.dir_cos[i]);
        EXPECT_EQ(l.items[1 + i].move_y, sc.bot->world.dir_sin[i]);
    }
    EXPECT_TRUE(same_action(l.items[17], make_action(0, 1000)));  // the dodge
    EXPECT_TRUE(same_action(l.items[18], make_action(1000, 0)));  // the chase
    EXPECT_GT(count_kind(idle, ACT_KICK), 0);
    EXPECT_GT(count_kind(idle, ACT_THROW), 0);
    EXPECT_EQ(count_kind(idle, ACT_DASH), 8);
}

TEST_F(Candidates, ProtectedBotStillDashesButNeitherKicksNorThrows) {
    struct Case {
        i64 safe, dash_cd;
        bool attacks;
        int dashes;
    };
    for (const Case c : {Case{0, 0, true, 8}, Case{1, 0, false, 8}, Case{1, 1, false, 0}, Case{0, 1, true, 0}}) {
        use(botworld::open_map(40, 30), 2);
        sc.at(1, kX + 1000, kY);
        st.target = 1;
        sc.set(0, fs::safe, c.safe);
        sc.set(0, fs::dash_cd, c.dash_cd);
        const CandList l = gen();
        SCOPED_TRACE(testing::Message() << "safe " << c.safe << " dash_cd " << c.dash_cd << '\n' << describe(l));
        EXPECT_EQ(count_kind(l, ACT_KICK) > 0, c.attacks);
        EXPECT_EQ(count_kind(l, ACT_THROW) > 0, c.attacks);
        EXPECT_EQ(count_kind(l, ACT_DASH), c.dashes);
        if (c.dashes) {
            // Dashes come last, every 45 degrees, moving where they dash.
            for (int j = 0; j < 8; ++j) {
                const Action& a = l.items[l.n - 8 + j];
                EXPECT_TRUE(
                    same_action(a,
                                make_action(sc.bot->world.dir_cos[2 * j], sc.bot->world.dir_sin[2 * j], ACT_DASH,
                                            sc.bot->world.dir_cos[2 * j], sc.bot->world.dir_sin[2 * j])))
                    << j;
            }
        }
    }
}

TEST_F(Candidates, DashesCarryTheRecallUnlessHidden) {
    sc.set(0, fs::dash_cd, 0);
    st.recall_knife = 2;
    for (bool hidden : {false, true}) {
        st.hidden = hidden;
        const CandList l = gen();
        ASSERT_EQ(count_kind(l, ACT_DASH), 8);
        const Action& dash = l.items[l.n - 1];
        EXPECT_EQ(dash.skill, hidden ? 0 : SKILL_RECALL) << hidden;
        EXPECT_EQ(dash.knife, hidden ? 0 : 2) << hidden;
        // The moves keep their rider either way.
        EXPECT_EQ(l.items[0].skill, SKILL_RECALL);
        EXPECT_EQ(l.items[0].knife, 2);
    }
}

TEST_F(Candidates, KickReachAndTheSecondKickThatRecalls) {
    // KICK_REACH 1700: the enemy must stand closer than 1621 and be at most
    // 1780 away two ticks ahead.
    struct Case {
        i64 dx, vx;
        bool kick;
    };
    const Case cases[] = {{1620, 0, true}, {1621, 0, false}, {1000, 390, true}, {1000, 391, false}};
    for (const Case& c : cases) {
        use(botworld::open_map(40, 30), 2);
        sc.at(1, kX + c.dx, kY, c.vx, 0);
        sc.set(0, fs::throw_cd, 5);
        const CandList l = gen();
        SCOPED_TRACE(testing::Message() << c.dx << ' ' << c.vx << '\n' << describe(l));
        ASSERT_EQ(count_kind(l, ACT_KICK), c.kick ? 1 : 0);
        if (c.kick) {
            const Action& k = l.items[l.n - 9];  // before the eight dashes
            EXPECT_TRUE(same_action(k, make_action(0, 0, ACT_KICK, c.dx + 2 * c.vx, 0)));
        }
    }
    // With a recall chosen the kick carries it; a second kick recalls the
    // first other knife that lies or flies without a recall delay.
    use(botworld::open_map(40, 30), 2);
    sc.at(1, kX + 1000, kY);
    sc.set(0, fs::throw_cd, 5);
    sc.knife(0, KN_GROUND, kX - 3000, kY);
    sc.knife(1, KN_FLYING, kX - 3000, kY + 500, 1000, 0);
    sc.knife_slot(1, ks::recall_delay, 2);
    sc.knife(2, KN_GROUND, kX - 3000, kY + 1000);
    st.recall_knife = 0;
    CandList l = gen();
    ASSERT_EQ(count_kind(l, ACT_KICK), 2) << describe(l);
    EXPECT_TRUE(same_action(l.items[l.n - 10], make_action(0, 0, ACT_KICK, 1000, 0, SKILL_RECALL, 0)));
    EXPECT_TRUE(same_action(l.items[l.n - 9], make_action(0, 0, ACT_KICK, 1000, 0, SKILL_RECALL, 2)));
    // No second kick while the recall cools down.
    sc.set(0, fs::recall_cd, 1);
    l = gen();
    EXPECT_EQ(count_kind(l, ACT_KICK), 1) << describe(l);
}

TEST_F(Candidates, FullListStopsAtSixtyTwoCuttingDashesFirst) {
    // Seven enemies in kick reach and five lying knives that line up
    // strikes: everything before the dashes comes close to the limit.
    Config cfg;
    cfg.KNIVES = 5;
    use(botworld::open_map(40, 30), 8, 100, cfg);
    for (int s = 1; s < 8; ++s)
        sc.at(s, kX + sc.bot->world.dir_cos[2 * s - 2] * 6 / 5, kY + sc.bot->world.dir_sin[2 * s - 2] * 6 / 5, 100, 0);
    for (int k = 0; k < 5; ++k) sc.knife(k, KN_GROUND, kX + 3000, kY - 2000 + 1000 * k);
    sc.set(0, fs::knives_in_hand, 1);
    sc.obs.amp_present = 1;
    st.target = 1;
    st.dodge = true;
    st.dodge_x = 1;
    st.recall_knife = 0;
    sc.set(0, fs::dash_cd, 1);
    const CandList without = gen();
    sc.set(0, fs::dash_cd, 0);
    const CandList with = gen();
    SCOPED_TRACE(describe(without));
    ASSERT_GT(without.n + 8, kCandLimit);
    ASSERT_LE(without.n, kCandLimit);
    ASSERT_GT(count_kind(without, ACT_THROW), 0);
    EXPECT_EQ(with.n, kCandLimit);
    for (int i = 0; i < without.n; ++i) EXPECT_TRUE(same_action(with.items[i], without.items[i])) << i;
    for (int i = without.n; i < with.n; ++i) {
        const int j = i - without.n;  // the first dashes survive, in order
        EXPECT_EQ(with.items[i].kind, ACT_DASH) << i;
        EXPECT_EQ(with.items[i].dir_x, sc.bot->world.dir_cos[2 * j]) << i;
    }
    // Offers past the limit are dropped.
    CandList full = with;
    full.add(make_action(1, 1), CandSrc::move);
    EXPECT_EQ(full.n, kCandLimit);
    EXPECT_TRUE(same_action(full.items[kCandLimit - 1], with.items[kCandLimit - 1]));
}

// ---- Throws --------------------------------------------------------------

class Throws : public Candidates {
protected:
    // Throw candidates alone, in their order.
    CandList throws() {
        sc.search();
        CandList out;
        add_throws(sc.bot->world, sc.tick(), sc.bot->params, st, out);
        for (int i = 0; i < out.n; ++i) EXPECT_EQ(out.items[i].kind, ACT_THROW) << i;
        return out;
    }
    // Aim of throw i relative to throw 0 (all throws of one enemy leave from
    // the same release point).
    static i64 aim_dx(const CandList& l, int i) { return l.items[i].dir_x - l.items[0].dir_x; }
    static i64 aim_dy(const CandList& l, int i) { return l.items[i].dir_y - l.items[0].dir_y; }
};

TEST_F(Throws, LeadPicksTheFarAimPoint) {
    // The target runs away at 100 per tick; the far aim point is the
    // position `lead` ticks ahead (at most 8), lead = max(1, (d + 249) / 750) + 4.
    // Throws: P3, the present position, 420 in front (d <= 2849), then the far point.
    struct Case {
        i64 d, lead;
    };
    for (const Case c : {Case{400, 5}, Case{800, 5}, Case{1300, 6}, Case{4300, 8}}) {
        use(botworld::open_map(40, 30), 2);
        sc.at(1, kX + c.d, kY, 100, 0);
        st.target = 1;
        const CandList l = throws();
        SCOPED_TRACE(testing::Message() << "d " << c.d << '\n' << describe(l));
        const int far = c.d <= 2849 ? 3 : 2;
        ASSERT_GT(l.n, far);
        EXPECT_EQ(aim_dx(l, 1), -300);  // the present position, three ticks behind
        EXPECT_EQ(aim_dy(l, 1), 0);
        if (c.d <= 2849) {
            EXPECT_EQ(aim_dx(l, 2), -300 - 420);
        }
        EXPECT_EQ(aim_dx(l, far), 100 * (c.lead - 3));
        EXPECT_EQ(aim_dy(l, far), 0);
    }
}

TEST_F(Throws, OnlyTheTargetGetsMoreThanTwoThrows) {
    struct Case {
        const char* what;
        i64 d, vx;
        bool target, visible;
        int throws;
    };
    const Case cases[] = {
        {"moving non-target", 2000, 100, false, true, 2},    {"standing non-target", 2000, 0, false, true, 1},
        {"target at 2000", 2000, 100, true, true, 6},         // P3, now, front, far, +-420
        {"target at 2600", 2600, 100, true, true, 8},         // and +-720 beyond 2500
        {"unseen target", 2000, 100, true, false, 3},         // P3, now, front
        {"target at RANGE + 400", 9400, 100, true, true, 7},  // no front point beyond 2849
        {"one unit farther", 9401, 100, true, true, 0},
    };
    for (const Case& c : cases) {
        use(botworld::open_map(40, 30), 2);
        sc.at(0, 2000, kY);
        sc.at(1, 2000 + c.d, kY, c.vx, 0);
        sc.pred.fighters[1][fs::visible] = c.visible;
        st.target = c.target ? 1 : -1;
        const CandList l = throws();
        EXPECT_EQ(l.n, c.throws) << c.what << '\n' << describe(l);
    }
}

TEST_F(Throws, EnemyMotionOverTheNextThreeTicks) {
    // The gap between the first two throws is where the enemy stands now
    // minus where it is predicted three ticks on.
    struct Case {
        const char* what;
        int phase;
        i64 timer, jink, track_vx, vx, gap;
    };
    const Case cases[] = {
        {"steady", PH_IDLE, 0, 45, 300, 0, -900},
        {"zig-zagging: a third", PH_IDLE, 0, 46, 300, 0, -300},
        {"zig-zagging while recovering: full", PH_THROW_POST, 2, 46, 300, 0, -900},
        {"winding up for two more ticks: half", PH_THROW_PRE, 2, 0, 300, 0, -600},
        // DASH_V 750 while the dash timer, counted down, is 3 to 6.
        {"dashing two more ticks", PH_DASH, 4, 0, 0, 750, -1500},
        {"knocked back: own velocity, kept at 80%", PH_KNOCKED, 9, 0, 100, 500, -1220},
    };
    for (const Case& c : cases) {
        use(botworld::open_map(40, 30), 2);
        sc.at(1, kX + 3000, kY, c.vx, 0);
        EnemyTrack& t = sc.bot->world.tracks[1];
        t.svx = c.track_vx;
        t.jink = c.jink;
        Fighter& e = sc.pred.fighters[1];
        e[fs::phase] = c.phase;
        e[fs::phase_timer] = c.timer;
        e[fs::dir_x] = c.phase == PH_DASH ? 1000 : 0;
        const CandList l = throws();
        SCOPED_TRACE(testing::Message() << c.what << '\n' << describe(l));
        ASSERT_EQ(l.n, 2);
        EXPECT_EQ(aim_dx(l, 1), c.gap);
        EXPECT_EQ(aim_dy(l, 1), 0);
    }
    // A kicking enemy stands still: one throw at where it stands.
    use(botworld::open_map(40, 30), 2);
    sc.at(1, kX + 3000, kY, 0, 0);
    sc.bot->world.tracks[1].svx = 300;
    sc.pred.fighters[1][fs::phase] = PH_KICK_PRE;
    EXPECT_EQ(throws().n, 1);
}

TEST_F(Throws, StrafeSideAlternatesEveryTwentyNineTicks) {
    // The enemy lies due east. Up to 2349 away the strafe is unit1000(-95, +-31)
    // = (-951, +-310); from 2850 on it is straight across, (0, +-1000). Both
    // sides walk equally far on open floor, so the 50-point preference decides:
    // the lower side (-) at ticks 0-28, the upper one (+) at 29-57, and so on.
    struct Case {
        i64 d, tick, mx, my;
    };
    const Case cases[] = {
        {2000, 0, -951, -310}, {2000, 28, -951, -310}, {2000, 29, -951, 310}, {3000, 57, 0, 1000},
        {3000, 58, 0, -1000},  {3000, 86, 0, -1000},   {3000, 87, 0, 1000},
    };
    for (const Case& c : cases) {
        use(botworld::open_map(40, 30), 2, c.tick);
        sc.at(1, kX + c.d, kY);
        const CandList l = throws();
        ASSERT_GT(l.n, 0);
        for (int i = 0; i < l.n; ++i) {
            EXPECT_EQ(l.items[i].move_x, c.mx) << c.d << " tick " << c.tick;
            EXPECT_EQ(l.items[i].move_y, c.my) << c.d << " tick " << c.tick;
        }
    }
    // A wall 500 units on the +y side spoils that walk: the other side wins
    // even at a tick that prefers +y.
    std::vector<std::string> rows = botworld::rows_of('0');
    for (int c = 12; c <= 20; ++c) rows[15][c] = '1';  // y from 7500
    use(botworld::make_map(rows), 2, 29);
    sc.at(1, kX + 3000, kY);
    CandList l = throws();
    ASSERT_GT(l.n, 0);
    EXPECT_EQ(l.items[0].move_x, 0);
    EXPECT_EQ(l.items[0].move_y, -1000);
    // A knife dodge overrides the side.
    use(botworld::open_map(40, 30), 2, 29);
    sc.at(1, kX + 3000, kY);
    st.dodge = true;
    st.dodge_x = -4;
    st.dodge_y = 0;
    l = throws();
    ASSERT_GT(l.n, 0);
    EXPECT_EQ(l.items[0].move_x, -1000);
    EXPECT_EQ(l.items[0].move_y, 0);
}

TEST_F(Throws, RecallRiderAndReleasePoint) {
    // THROW_PRE 0: the release point is the bot's own position, so the
    // direction is the aim point minus the observed position.
    Config cfg;
    cfg.THROW_PRE = 0;
    use(botworld::open_map(40, 30), 2, 100, cfg);
    sc.at(1, kX + 3000, kY);
    st.recall_knife = 1;
    const CandList l = throws();
    ASSERT_EQ(l.n, 1);
    // Tick 100 prefers the +y side.
    EXPECT_TRUE(same_action(l.items[0], make_action(0, 1000, ACT_THROW, 3000, 0, SKILL_RECALL, 1))) << describe(l);
}
