#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bot/bot.hpp"
#include "bot/candidates/candidates.hpp"
#include "bot/model/predict.hpp"
#include "bot/rating/look_aheads.hpp"
#include "bot/rating/rating.hpp"
#include "bot/tick.hpp"
#include "scene.hpp"

using namespace kavro;
using namespace kavro::bot;
using botworld::describe;
using botworld::i64;
using botworld::same_action;

namespace {

// The decision's clock in these tests: the time (microseconds since the
// tick began) is a function of how many candidates the bot has rated so far,
// after[rated], the last entry standing for every later count.
const Bot* g_bot = nullptr;
std::vector<i64> g_after;

std::int64_t rated_clock() {
    const std::size_t n = static_cast<std::size_t>(g_bot->evaluated);
    return 1000 * g_after[n < g_after.size() ? n : g_after.size() - 1];
}

constexpr i64 kNever = 0;  // a clock that stands still

}  // namespace

// The bot (seat 0) and one enemy on a 40 x 30 cell map.
class Decide : public ::testing::Test {
protected:
    botworld::Scene sc{botworld::open_map(40, 30)};

    void SetUp() override { use(botworld::open_map(40, 30), 100); }

    // The bot at (8250, 7250) and the enemy 7000 east of it, both idle.
    void use(MapPtr map, i64 tick) {
        sc.reset(std::move(map), 2, tick);
        botworld::place(sc.obs.fighters[0], 8250, 7250);
        botworld::place(sc.obs.fighters[1], 15250, 7250);
    }
    // The bot in the middle of a 3 x 3 cell pit: every candidate dies in
    // its first step.
    void doomed(i64 tick) {
        std::vector<std::string> rows = botworld::rows_of('0');
        for (int r = 13; r <= 15; ++r) rows[r].replace(15, 3, "222");
        use(botworld::make_map(rows), tick);
    }
    Action decide(std::vector<i64> after) {
        g_bot = sc.bot.get();
        g_after = std::move(after);
        sc.bot->clock_ns = rated_clock;
        sc.bot->evaluated = 0;
        return sc.bot->decide(sc.gi, sc.obs);
    }
    // What the decision will rate: the same preparation, on a copy.
    struct Prepared {
        std::unique_ptr<Bot> bot;
        Game now;
        Situation st;
        CandList cands;
    };
    Prepared prepare() const {
        Prepared p;
        p.bot = std::make_unique<Bot>(*sc.bot);
        Bot& b = *p.bot;
        Game observed;
        refresh(b.world, b.params, sc.gi, sc.obs, observed, p.now);
        const Tick t(sc.gi, sc.obs, p.now);
        p.st = assess(b.world, t, b.params);
        p.cands = gen_candidates(b.world, t, b.params, p.st);
        return p;
    }
    CandList list() const { return prepare().cands; }
    static int first_of_kind(const CandList& l, int kind) {
        for (int i = 0; i < l.n; ++i)
            if (l.items[i].kind == kind) return i;
        return -1;
    }
};

TEST_F(Decide, TimeLimitsAfterTheFirstCandidate) {
    // Soft and hard limits 4800 and 5500 us, 50000 and 80000 at tick 0. Past
    // the soft limit a surviving candidate ends the rating; without one only
    // the eight dashes are still rated, until the hard limit.
    struct Case {
        const char* what;
        i64 tick;
        bool doomed;
        std::vector<i64> after;
        i64 rated;
    };
    const Case cases[] = {
        {"just below the soft limit", 100, false, {0, 4799, 4800}, 2},
        {"soft limit", 100, false, {0, 4800}, 1},
        {"tick 0: below its soft limit", 0, false, {0, 49999, 50000}, 2},
        {"tick 0: soft limit", 0, false, {0, 50000}, 1},
        {"no survivor: dashes only", 100, true, {0, 4800}, 1 + 8},
        {"no survivor: one move first", 100, true, {0, 4799, 5499}, 2 + 8},
        {"no survivor: hard limit", 100, true, {0, 5500}, 1},
        {"no survivor: hard limit after two dashes", 100, true, {0, 4800, 4800, 5500}, 3},
        {"tick 0, no survivor: dashes only", 0, true, {0, 79999}, 1 + 8},
        {"tick 0, no survivor: hard limit", 0, true, {0, 80000}, 1},
    };
    for (const Case& c : cases) {
        if (c.doomed) doomed(c.tick);
        else use(botworld::open_map(40, 30), c.tick);
        const CandList l = list();
        SCOPED_TRACE(testing::Message() << c.what << '\n' << describe(l));
        ASSERT_EQ(botworld::count_kind(l, ACT_DASH), 8);
        ASSERT_NE(l.items[1].kind, ACT_DASH);
        decide(c.after);
        EXPECT_EQ(sc.bot->evaluated, c.rated);
    }
    // A clock that stands still: everything is rated.
    use(botworld::open_map(40, 30), 100);
    const int n = list().n;
    decide({kNever});
    EXPECT_EQ(sc.bot->evaluated, n);
}

TEST_F(Decide, RewindAndTheCandidateAfterItAreRatedWhateverTheTime) {
    for (bool ready : {false, true}) {
        use(botworld::open_map(40, 30), 100);
        Fighter& me = sc.obs.fighters[0];
        me[fs::rewind_cd] = ready ? 0 : 100;
        me[fs::mark_x] = 6250;
        me[fs::mark_y] = 7250;
        const CandList l = list();
        ASSERT_EQ(l.items[0].skill == SKILL_REWIND, ready) << describe(l);
        // Far past the hard limit as soon as one candidate is rated.
        const Action a = decide({0, 1000000000});
        EXPECT_EQ(sc.bot->evaluated, ready ? 2 : 1);
        EXPECT_TRUE(same_action(a, l.items[0]) || (ready && same_action(a, l.items[1]))) << botworld::describe(a);
    }
}

TEST_F(Decide, EqualRatingsKeepTheEarliest) {
    // On a pit every candidate dies at once and rates -10,000,000 exactly,
    // throws and kicks included: the first candidate is the answer.
    struct Case {
        const char* what;
        i64 knives_in_hand;
        i64 enemy_dx;
    };
    const Case cases[] = {
        // Empty hands and a knife lying nearby: every move recalls it.
        {"recalling", 0, 7000},
        // Kicks and throws in the list.
        {"attacking", 3, 1200},
    };
    for (const Case& c : cases) {
        doomed(100);
        botworld::place(sc.obs.fighters[1], 8250 + c.enemy_dx, 7250);
        sc.obs.fighters[0][fs::knives_in_hand] = c.knives_in_hand;
        if (c.knives_in_hand == 0) {
            botworld::set_knife(sc.obs.knives[0][0], KN_GROUND, 9250, 8250);
            sc.obs.knives[0][1][ks::state] = sc.obs.knives[0][2][ks::state] = KN_ABSENT;
        }
        const CandList l = list();
        SCOPED_TRACE(testing::Message() << c.what << '\n' << describe(l));
        if (c.knives_in_hand == 0) {
            ASSERT_EQ(l.items[0].skill, SKILL_RECALL);
        } else {
            ASSERT_GT(botworld::count_kind(l, ACT_THROW), 0);
            ASSERT_GT(botworld::count_kind(l, ACT_KICK), 0);
        }
        const Action a = decide({kNever});
        EXPECT_EQ(sc.bot->evaluated, l.n);
        EXPECT_TRUE(same_action(a, l.items[0])) << describe(a);
    }
}

TEST_F(Decide, DyingCandidateKeepsItsRollOutRating) {
    // The whole arena falls in the rollout's last step: every candidate dies
    // there and, with kills worth nothing, rates -8,050,000. A kick at the
    // enemy next to the bot would earn its look-ahead bonus if the look-ahead
    // ran, and win; it must not.
    std::vector<std::string> waves(30, std::string(40, '0'));
    Config cfg;
    cfg.COL_START = 113;
    cfg.COL_WARN = 0;
    cfg.SCORE_KILL = cfg.SCORE_PIT = 0;
    sc.reset(botworld::make_map(botworld::rows_of('0'), waves), 2, 100, cfg);
    botworld::place(sc.obs.fighters[0], 8250, 7250);
    botworld::place(sc.obs.fighters[1], 9250, 7250);
    const Prepared p = prepare();
    const CandList& l = p.cands;
    const int k = first_of_kind(l, ACT_KICK);
    ASSERT_GE(k, 0) << describe(l);
    const Action& kick = l.items[k];
    const Tick t(sc.gi, sc.obs, p.now);
    ASSERT_TRUE(kick_hits_retreating_enemy(p.bot->world, t, p.bot->params, kick));
    const Rated r = evaluate_cand(p.bot->world, t, p.bot->params, p.st, kick);
    ASSERT_EQ(r.rating, -8050000);
    ASSERT_TRUE(r.kicked_someone);
    const Action a = decide({kNever});
    EXPECT_TRUE(same_action(a, l.items[0])) << describe(a);
}

TEST_F(Decide, AttackWhoseOwnRatingPassesTheSoftLimitIsDropped) {
    // Attacks that win when there is time to rate them: a throw down a
    // corridor two cells high, which hits whichever way the enemy sidesteps,
    // and a kick at an enemy next to the bot. If the clock passes the soft
    // limit while the attack is rated, the rating stops and the attack is
    // not among the answers.
    const std::string wall(40, '1'), open(40, '0');
    std::vector<std::string> corridor(30, wall);
    corridor[2] = corridor[3] = open;
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        i64 x, y, enemy_x;
        int kind;
    };
    const Case cases[] = {
        {"throw", corridor, 1500, 1500, 5000, ACT_THROW},
        {"kick", botworld::rows_of('0'), 8250, 7250, 9250, ACT_KICK},
    };
    for (const Case& c : cases) {
        auto setup = [&] {
            use(botworld::make_map(c.rows), 100);
            botworld::place(sc.obs.fighters[0], c.x, c.y);
            botworld::place(sc.obs.fighters[1], c.enemy_x, c.y);
        };
        setup();
        const CandList l = list();
        const int j = first_of_kind(l, c.kind);
        SCOPED_TRACE(testing::Message() << c.what << '\n' << describe(l));
        ASSERT_GE(j, 1);
        // The soft limit passes right after the attack's rating...
        std::vector<i64> after(j + 2, 0);
        after.push_back(4800);
        Action a = decide(after);
        ASSERT_EQ(a.kind, c.kind) << "answer " << describe(a);
        EXPECT_EQ(sc.bot->evaluated, j + 2);
        // ... and during it.
        setup();
        after.assign(j + 1, 0);
        after.push_back(4800);
        a = decide(after);
        EXPECT_EQ(sc.bot->evaluated, j + 1);
        EXPECT_NE(a.kind, c.kind) << describe(a);
    }
}

TEST_F(Decide, DeadBotAnswersNothingAndKeepsItsHistory) {
    // One decided tick fills the history entry of its tick.
    const Action first = decide({kNever});
    const int slot = 100 % World::kRing;
    EXPECT_TRUE(sc.bot->world.own[slot].valid);
    EXPECT_TRUE(same_action(sc.bot->world.own[slot].action, first));
    EXPECT_EQ(sc.bot->world.own[slot].fighter[fs::x], 8250);
    EXPECT_EQ(sc.bot->world.own[slot].knives[0][ks::state], KN_HAND);
    // Dead at tick 132 (the same slot): the null action and nothing touched.
    auto before = std::make_unique<Bot>(*sc.bot);
    sc.obs.tick = 132;
    sc.obs.fighters[0][fs::alive] = 0;
    sc.obs.fighters[0][fs::x] = 1234;
    sc.obs.fighters[1][fs::x] = 4321;
    const Action a = decide({kNever});
    EXPECT_TRUE(same_action(a, Action{})) << describe(a);
    EXPECT_EQ(sc.bot->evaluated, 0);
    for (int i = 0; i < World::kRing; ++i) {
        EXPECT_EQ(sc.bot->world.own[i].valid, before->world.own[i].valid) << i;
        EXPECT_TRUE(same_action(sc.bot->world.own[i].action, before->world.own[i].action)) << i;
        EXPECT_EQ(sc.bot->world.own[i].fighter[fs::x], before->world.own[i].fighter[fs::x]) << i;
    }
    EXPECT_EQ(sc.bot->world.tracks[1].x, before->world.tracks[1].x);
    EXPECT_EQ(sc.bot->world.tracks[1].last_seen, before->world.tracks[1].last_seen);
}
