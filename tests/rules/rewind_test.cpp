// Rewinds: the position history, the travel back along it, its end and the
// knives it pulls back, worked by hand from the rules.
#include <gtest/gtest.h>

#include "tests/rules/arena.hpp"

namespace kavro::test {
namespace {

std::pair<i64, i64> diagonal(int i) { return {1000 + 7 * i, 2000 - 5 * i}; }

// With D = 10 the travel ticks stand on entry (T - 1)(n - 1) / 10 and move
// [r / 10] of the way to the next entry: exactly 54, 48, ..., 0 for n = 61.
TEST(Rewind, TravelsBackAlongTheHistory) {
    struct Case {
        int n;
        std::vector<std::pair<i64, i64>> path;  // position after ticks 0..9
    };
    std::vector<std::pair<i64, i64>> exact;
    for (int t = 0; t < 10; ++t) exact.push_back(diagonal(6 * (9 - t)));
    const Case cases[] = {
        {61, exact},
        // n = 62: tick 0 is entry 54 plus [(7, -5) * 9 / 10] = (6, -5), and so on.
        {62,
         {{1384, 1725},
          {1342, 1756},
          {1299, 1786},
          {1256, 1817},
          {1214, 1847},
          {1171, 1878},
          {1128, 1908},
          {1085, 1939},
          {1043, 1969},
          {1000, 2000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n = " << c.n);
        Config cfg;
        cfg.REWIND_BACK = c.n - 1;
        Arena A(open_map(20, 10), {{0, 0}, {7000, 4000}}, cfg);
        A.history(0, c.n, diagonal);
        A.next[0] = skill(SKILL_REWIND);
        for (int t = 0; t < 10; ++t) {
            A.step();
            EXPECT_EQ(A.f(0)[fs::x], c.path[t].first) << "tick " << t;
            EXPECT_EQ(A.f(0)[fs::y], c.path[t].second) << "tick " << t;
            EXPECT_EQ(A.f(0)[fs::phase], t < 9 ? PH_REWIND : PH_IDLE) << "tick " << t;
            EXPECT_EQ(A.f(0)[fs::hist_len], t < 9 ? c.n : 0) << "tick " << t;
            if (t == 0) {
                EXPECT_EQ(A.f(0)[fs::vx], c.path[0].first - diagonal(c.n - 1).first);
                EXPECT_EQ(A.f(0)[fs::vy], c.path[0].second - diagonal(c.n - 1).second);
            }
        }
        const auto [lx, ly] = diagonal(c.n - 1);
        EXPECT_EQ(A.g.events,
                  (std::vector<Event>{{0, EV_REWIND_CAST, 0, 1000, 2000, 0},
                                      {0, EV_REWIND_START, 0, lx, ly, 0},
                                      {9, EV_REWIND_END, 0, 1000, 2000, 0}}));
        EXPECT_EQ(A.f(0)[fs::safe], 6);         // REWIND_SAFE + 1, counted down once
        EXPECT_EQ(A.f(0)[fs::rewind_cd], 200);  // REWIND_CD + 1, counted down once
        EXPECT_EQ(A.f(0)[fs::n_rewinds], 1);
        EXPECT_EQ(A.f(0)[fs::mark_set], 0);
        EXPECT_EQ(A.f(0)[fs::vx], 0);
        A.step();  // the history starts again from the destination
        EXPECT_EQ(A.f(0)[fs::hist_len], 2);
        EXPECT_EQ(A.f(0)[fs::hist_x], 1000);
        EXPECT_EQ(A.f(0)[fs::safe], 5);
    }
}

// The fighter faces the way it came from: the first travel tick goes from
// (1420, 1700) to (1378, 1730), so it faces (42, -30).
TEST(Rewind, FacesBackAlongThePath) {
    Arena A(open_map(20, 10), {{0, 0}, {7000, 4000}});
    A.history(0, 61, diagonal);
    A.next[0] = skill(SKILL_REWIND);
    A.step();
    EXPECT_EQ(A.f(0)[fs::facing], 32446);
}

// Defaults, 100 ticks of walking: the history holds the last 61 positions, the
// newest equal to the current one, and a rewind brings the fighter back to the
// position of 60 ticks before that, 10 ticks later.
TEST(Rewind, HistoryOfAWalk) {
    Arena A(open_map(20, 10), {{1250, 2500}, {9000, 4250}});
    std::vector<std::pair<i64, i64>> pos;
    for (int t = 0; t < 100; ++t) {
        A.next[0] = move_to(100, 0);
        A.step();
        pos.emplace_back(A.f(0)[fs::x], A.f(0)[fs::y]);
    }
    const Fighter& F = A.f(0);
    ASSERT_EQ(F[fs::hist_len], 61);
    for (int i = 0; i < 61; ++i) {
        EXPECT_EQ(F[fs::hist_x + i], pos[39 + i].first) << i;
        EXPECT_EQ(F[fs::hist_y + i], pos[39 + i].second) << i;
        EXPECT_EQ(F[fs::hist_seen + i], -2) << i;  // no snapshot ring: no visibility marks
    }
    EXPECT_EQ(pos[99].first, 3750);
    EXPECT_EQ(F[fs::mark_x], pos[39].first);
    A.next[0] = skill(SKILL_REWIND);
    A.step();
    EXPECT_EQ(F[fs::hist_len], 61);
    EXPECT_EQ(F[fs::x], pos[93].first);  // entry 54
    A.run(9);
    EXPECT_EQ(F[fs::x], pos[39].first);
    EXPECT_EQ(F[fs::phase], PH_IDLE);
}

// The cooldown after a rewind: REWIND_CD + 1, amp-scaled, or spent for good
// once REWIND_USES rewinds are done.
TEST(Rewind, CooldownAndUses) {
    struct Case {
        i64 uses, amp, cd;
    };
    const Case cases[] = {{0, 0, 200}, {0, 50, 100}, {1, 0, 1000000}, {2, 0, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "REWIND_USES " << c.uses << " amp " << c.amp);
        Config cfg;
        cfg.REWIND_USES = c.uses;
        Arena A(open_map(20, 10), {{0, 0}, {7000, 4000}}, cfg);
        A.history(0, 3, diagonal);
        A.f(0)[fs::amp] = c.amp;
        A.next[0] = skill(SKILL_REWIND);
        A.run(10);
        EXPECT_EQ(A.f(0)[fs::n_rewinds], 1);
        EXPECT_EQ(A.f(0)[fs::rewind_cd], c.cd);
        if (c.cd == 1000000) {
            A.run(30);
            EXPECT_EQ(A.f(0)[fs::rewind_cd], 1000000);
            A.next[0] = skill(SKILL_REWIND);
            A.step();
            EXPECT_EQ(A.f(0)[fs::phase], PH_IDLE);
        }
    }
}

// A rewinding fighter does not fall into the pits its path crosses.
TEST(Rewind, PathOverAPit) {
    Arena A(make_map({"00000000000000", "00000000000000", "00002200000000", "00000000000000"}), {{0, 0}, {6250, 250}});
    A.history(0, 11, [](int i) { return std::pair<i64, i64>{1250 + 200 * i, 1250}; });
    A.next[0] = skill(SKILL_REWIND);
    A.run(6);
    EXPECT_EQ(A.f(0)[fs::x], 2050);  // entry 4, on the pit
    EXPECT_EQ(A.f(0)[fs::alive], 1);
    A.run(4);
    EXPECT_EQ(A.f(0)[fs::alive], 1);
    EXPECT_EQ(A.f(0)[fs::x], 1250);
}

// A rewind calls back flying and lying knives (a recall event unless one is
// pending); they return at REWIND_KV while their owner rewinds, and a kill on
// the way back is a sweep kill.
TEST(Rewind, PullsKnivesBack) {
    Arena A(open_map(20, 10), {{0, 0}, {3000, 1250}, {9000, 4250}});
    A.history(0, 2, [](int) { return std::pair<i64, i64>{1000, 1250}; });
    A.fly(0, 0, 6000, 1250, 1000, 0);
    A.fly(0, 1, 1000, 4250, 0, 0, KN_GROUND);
    A.knife(0, 1)[ks::recall_delay] = 3;
    A.next[0] = skill(SKILL_REWIND);
    A.step();
    EXPECT_EQ(A.g.events,
              (std::vector<Event>{{0, EV_REWIND_CAST, 0, 1000, 1250, 0},
                                  {0, EV_REWIND_START, 0, 1000, 1250, 0},
                                  {0, EV_RECALL, 0, 0, 6000, 1250},
                                  {0, EV_RETURN, 0, 0, 6000, 1250},
                                  {0, EV_RETURN, 0, 1, 1000, 4250}}));
    for (int k : {0, 1}) {
        EXPECT_EQ(A.knife(0, k)[ks::state], KN_RETURNING);
        EXPECT_EQ(A.knife(0, k)[ks::swept], 1);
        EXPECT_EQ(A.knife(0, k)[ks::recall_delay], 0);
    }
    EXPECT_EQ(A.knife(0, 0)[ks::x], 4500);
    EXPECT_EQ(A.knife(0, 1)[ks::y], 2750);
    A.step();
    EXPECT_EQ(A.f(1)[fs::alive], 0);
    EXPECT_EQ(A.f(0)[fs::score], 3);
    EXPECT_EQ(A.f(0)[fs::kills_by_type + 2], 1);
    EXPECT_EQ(A.knife(0, 1)[ks::state], KN_HAND);  // within REWIND_KV of its owner: arrived
    EXPECT_EQ(A.f(0)[fs::n_catches], 1);
}

TEST(Rewind, KnivesStayWithoutRewindKnives) {
    Config cfg;
    cfg.REWIND_KNIVES = 0;
    Arena A(open_map(20, 10), {{0, 0}, {9000, 4250}}, cfg);
    A.history(0, 2, [](int) { return std::pair<i64, i64>{1000, 1250}; });
    A.fly(0, 0, 6000, 2250, 1000, 0);
    A.next[0] = skill(SKILL_REWIND);
    A.step();
    EXPECT_EQ(A.f(0)[fs::phase], PH_REWIND);
    EXPECT_EQ(A.knife(0, 0)[ks::state], KN_FLYING);
    EXPECT_EQ(A.knife(0, 0)[ks::x], 6750);
}

// With a snapshot ring the new history entries are marked with the fighter's
// visibility mask (entry 0 of tick 0 as seen by everybody), and the ring entry
// of the new tick holds the records and the masks.
TEST(Rewind, VisibilityMarksWithSnapshots) {
    const std::vector<std::string> rows(6, "0000010000");
    for (const bool ring : {true, false}) {
        SCOPED_TRACE(ring ? "ring" : "no ring");
        Arena A(make_map(rows), {{1250, 1250}, {4250, 1250}});
        if (ring) A.g.snaps = std::make_shared<std::vector<Game::Snap>>(4);
        A.run(2);
        const i64 mark = ring ? 1 : -2;  // behind the wall each sees only itself
        const std::vector<i64> want0 = {ring ? -1 : -2, mark, mark};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(A.f(0)[fs::hist_seen + i], want0[i]) << i;
        EXPECT_EQ(A.f(1)[fs::hist_seen + 1], ring ? 2 : -2);
        if (ring) {
            const Game::Snap& sn = (*A.g.snaps)[2];
            EXPECT_EQ(sn.tick, 2);
            EXPECT_EQ(sn.vis[0], 1);
            EXPECT_EQ(sn.vis[1], 2);
            EXPECT_EQ(sn.fighters[1][fs::x], 4250);
            EXPECT_EQ((*A.g.snaps)[1].tick, 1);
            EXPECT_EQ((*A.g.snaps)[3].tick, 0);  // not written yet
        }
    }
}

}  // namespace
}  // namespace kavro::test
