#include <gtest/gtest.h>

#include <memory>

#include "bot/world/nav.hpp"
#include "world.hpp"

using namespace kavro;
using namespace kavro::bot;
using botworld::make_info;
using botworld::make_map;

namespace {

std::unique_ptr<NavGrid> built(const GameInfo& gi, const Obs* obs = nullptr) {
    auto nav = std::make_unique<NavGrid>();
    nav->build(gi, obs);
    return nav;
}

int count(const std::uint8_t* marks, int n) {
    int c = 0;
    for (int i = 0; i < n; ++i) c += marks[i];
    return c;
}

}  // namespace

TEST(NavBuild, BodyRadiusKeepsNodesAwayFromMapEdges) {
    GameInfo gi = make_info(botworld::open_map(2, 2));
    auto nav = built(gi);
    EXPECT_EQ(nav->nx, 5);
    EXPECT_EQ(nav->ny, 5);
    EXPECT_EQ(count(nav->loose_ok, 25), 1);
    EXPECT_EQ(count(nav->strict_ok, 25), 1);
    EXPECT_TRUE(nav->strict_ok[2 * 5 + 2]);  // (500, 500), the only node 400 units inside
}

TEST(NavBuild, GridSizeIsClampedTo128Nodes) {
    GameInfo gi = make_info(botworld::open_map(200, 3));
    auto nav = built(gi);
    EXPECT_EQ(nav->nx, 128);
    EXPECT_EQ(nav->ny, 7);
    // Positions beyond the last column map to it.
    EXPECT_EQ(nav->node_of(99000, 750), 3 * 128 + 127);
    EXPECT_EQ(nav->node_of(-99000, -5), 0);
}

TEST(NavBuild, WallMarginsAreStrictComparisons) {
    // Node (1500, 1000) lies exactly 500 units from the wall column at x = 2000.
    const auto map = make_map({"000010", "000010", "000010", "000010"});
    struct Case {
        std::int64_t body;
        bool loose, strict;
    };
    // Loose margin BODY_R + 2, strict margin BODY_R + 15.
    for (const Case c : {Case{484, true, true}, Case{485, true, true}, Case{486, true, false}, Case{498, true, false},
                         Case{499, false, false}}) {
        GameInfo gi = make_info(map);
        gi.cfg.BODY_R = c.body;
        auto nav = built(gi);
        const int n = 4 * nav->nx + 6;
        EXPECT_EQ(nav->loose_ok[n] != 0, c.loose) << "BODY_R " << c.body;
        EXPECT_EQ(nav->strict_ok[n] != 0, c.strict) << "BODY_R " << c.body;
    }
}

// A 10 x 3 map whose column 4 is collapse wave 0 (falls at tick 400, warned from 370).
class NavWarning : public ::testing::Test {
protected:
    GameInfo gi =
        make_info(make_map({"0000000000", "0000000000", "0000000000"}, {"....0.....", "....0.....", "....0....."}));
};

TEST_F(NavWarning, CollapseStageCountsWarningsAndFalls) {
    EXPECT_EQ(collapse_stage(gi.cfg, *gi.map, 369), 0);
    EXPECT_EQ(collapse_stage(gi.cfg, *gi.map, 370), 1);
    EXPECT_EQ(collapse_stage(gi.cfg, *gi.map, 399), 1);
    EXPECT_EQ(collapse_stage(gi.cfg, *gi.map, 400), 2);
    const auto two = make_map({"0000"}, {"0011"});
    EXPECT_EQ(collapse_stage(gi.cfg, *two, 410), 3);  // wave 0 fallen, wave 1 warned
    EXPECT_EQ(collapse_stage(gi.cfg, *two, 440), 4);
}

TEST_F(NavWarning, WarnedNodesAreLooseButNotStrictAndCostMore) {
    auto nav = built(gi);
    nav->search(1000, 750);
    const int target = 3 * 21 + 16;  // (4000, 750), 12 steps east
    EXPECT_EQ(nav->dist[target], 120);

    Obs obs = botworld::make_obs(gi, 380);
    nav->build(gi, &obs);
    EXPECT_EQ(nav->built_stage, 1);
    for (int i : {8, 9, 10}) {
        EXPECT_TRUE(nav->loose_ok[3 * 21 + i]) << i;
        EXPECT_FALSE(nav->strict_ok[3 * 21 + i]) << i;
    }
    EXPECT_TRUE(nav->strict_ok[3 * 21 + 7]);
    EXPECT_TRUE(nav->strict_ok[3 * 21 + 11]);
    nav->search(1000, 750);
    EXPECT_EQ(nav->dist[target], 120 + 3 * 18);
}

TEST_F(NavWarning, NearestNodePrefersStrictNodesOverOwnLooseNode) {
    auto nav = built(gi);
    Obs obs = botworld::make_obs(gi, 380);
    nav->build(gi, &obs);
    // (2250, 750) is a loose-only node; the strict nodes 500 units west and
    // east tie, and the western one (lower column) is found first.
    EXPECT_EQ(nav->nearest_node(2250, 750), 3 * 21 + 7);
    EXPECT_EQ(nav->nearest_node(2250, 750, false), 3 * 21 + 9);
    EXPECT_EQ(nav->nearest_node(1010, 760), 3 * 21 + 4);
}

TEST_F(NavWarning, NeedsRebuildOnWallsAndStage) {
    const auto walled =
        make_map({"0000000000", "0000100000", "0000000000"}, {"....0.....", "..........", "....0....."});
    GameInfo g2 = make_info(walled);
    auto nav = built(g2);
    Obs obs = botworld::make_obs(g2, 0);
    obs.wall_hp[0] = 7;
    EXPECT_FALSE(nav->needs_rebuild(g2, obs));
    obs.wall_hp[0] = 0;  // destroyed
    EXPECT_TRUE(nav->needs_rebuild(g2, obs));
    obs.wall_hp[0] = 7;
    obs.wall_count = 2;
    EXPECT_TRUE(nav->needs_rebuild(g2, obs));
    obs.wall_count = 1;
    obs.tick = 369;
    EXPECT_FALSE(nav->needs_rebuild(g2, obs));
    obs.tick = 370;
    EXPECT_TRUE(nav->needs_rebuild(g2, obs));
    nav->build(g2, &obs);
    EXPECT_FALSE(nav->needs_rebuild(g2, obs));
}

TEST(NavNearest, RingsScanRowsFirstThenColumns) {
    // A wall cell blocks every node within two steps of (1750, 1750); the four
    // strict nodes three steps away tie, and the one in the lowest row wins.
    GameInfo gi = make_info(make_map({"0000000", "0000000", "0000000", "0001000", "0000000", "0000000", "0000000"}));
    auto nav = built(gi);
    EXPECT_EQ(nav->nearest_node(1750, 1750), 4 * 15 + 7);
    EXPECT_EQ(nav->nearest_node(1750, 2600), 10 * 15 + 7);  // its own node (1750, 2500) is strict
}

TEST(NavNearest, NothingPassableGivesMinusOne) {
    GameInfo gi = make_info(make_map({"11", "11"}));
    auto nav = built(gi);
    EXPECT_EQ(nav->nearest_node(500, 500), -1);
    nav->search(500, 500);
    std::int64_t dx = 5, dy = 5;
    EXPECT_FALSE(nav->dir_to(500, 500, 600, 500, dx, dy));
}

TEST(NavDirTo, OpenViewGivesTheWholeDifference) {
    GameInfo gi = make_info(botworld::open_map(20, 4));
    auto nav = built(gi);
    nav->search(1000, 1000);
    std::int64_t dx = 0, dy = 0;
    ASSERT_TRUE(nav->dir_to(1000, 1000, 9000, 1000, dx, dy));
    EXPECT_EQ(dx, 8000);
    EXPECT_EQ(dy, 0);
    EXPECT_FALSE(nav->dir_to(1000, 1000, 1000, 1000, dx, dy));
}

// An L-shaped corridor one cell wide (BODY_R 100: only the corridor's centre
// line is passable), running east from (750, 750) and then south, plus a
// closed pocket at cell (1, 4).
class NavCorridor : public ::testing::Test {
protected:
    GameInfo gi = make_info(make_map({"1111111", "1000001", "1111101", "1111101", "1011101", "1111101", "1111111"}));
    std::unique_ptr<NavGrid> nav;
    void SetUp() override {
        gi.cfg.BODY_R = 100;
        nav = built(gi);
    }
};

TEST_F(NavCorridor, RouteAroundTheCornerStopsAtTheLastNodeInView) {
    nav->search(750, 750);
    EXPECT_EQ(nav->dist[11 * 15 + 11], 160);
    std::int64_t dx = 0, dy = 0;
    ASSERT_TRUE(nav->dir_to(750, 750, 2750, 2750, dx, dy));
    // The corner node (2750, 750) is the farthest route node in a straight line.
    EXPECT_EQ(dx, 2000);
    EXPECT_EQ(dy, 0);
}

TEST_F(NavCorridor, TargetOnTheSourceNodeAimsAtItsCentre) {
    nav->search(760, 740);
    std::int64_t dx = 0, dy = 0;
    // (750, 300) lies in the wall; its nearest strict node is the source's.
    ASSERT_TRUE(nav->dir_to(760, 740, 750, 300, dx, dy));
    EXPECT_EQ(dx, -10);
    EXPECT_EQ(dy, 10);
}

TEST_F(NavCorridor, UnreachablePocketGivesNoDirection) {
    nav->search(750, 750);
    EXPECT_EQ(nav->dist[9 * 15 + 3], NavGrid::kUnreached);
    std::int64_t dx = 0, dy = 0;
    EXPECT_FALSE(nav->dir_to(750, 750, 750, 2250, dx, dy));
}

TEST(NavDirToLong, WaypointIsAtMostNineNodesAhead) {
    GameInfo gi = make_info(make_map({"1111111111111", "1000000000001", "1111111111101", "1111111111101",
                                      "1111111111101", "1111111111101", "1111111111111"}));
    gi.cfg.BODY_R = 100;
    auto nav = built(gi);
    nav->search(750, 750);
    std::int64_t dx = 0, dy = 0;
    ASSERT_TRUE(nav->dir_to(750, 750, 5750, 2750, dx, dy));
    EXPECT_EQ(dx, 9 * 250);
    EXPECT_EQ(dy, 0);
}

namespace {

// Step cost between two grid neighbours as the search must price it, or -1
// when the step is not allowed.
int step_cost(const NavGrid& g, int u, int v) {
    const int uc = u % g.nx, ur = u / g.nx, vc = v % g.nx, vr = v / g.nx;
    const int dx = vc - uc, dy = vr - ur;
    if (!g.loose_ok[v]) return -1;
    const bool diag = dx != 0 && dy != 0;
    if (diag && (!g.loose_ok[ur * g.nx + vc] || !g.loose_ok[vr * g.nx + uc])) return -1;
    return (diag ? 14 : 10) + (g.strict_ok[v] ? 0 : 18);
}

}  // namespace

TEST(NavSearch, LargestGridGivesShortestPathsEverywhere) {
    // 200 x 200 cells (the grid keeps 128 x 128 nodes) with scattered walls and
    // a warned collapse wave so that strict and loose costs mix.
    std::vector<std::string> rows(200, std::string(200, '0')), waves(200, std::string(200, '.'));
    std::uint32_t seed = 12345;
    for (int r = 0; r < 200; ++r) {
        for (int c = 0; c < 200; ++c) {
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) % 5 == 0) rows[r][c] = '1';
            else if ((seed >> 16) % 7 == 0) waves[r][c] = '0';
        }
    }
    rows[2][2] = rows[1][1] = rows[1][2] = rows[2][1] = '0';
    GameInfo gi = make_info(make_map(rows, waves));
    gi.cfg.BODY_R = 100;
    auto nav = std::make_unique<NavGrid>();
    Obs obs = botworld::make_obs(gi, 380);
    nav->build(gi, &obs);
    ASSERT_EQ(nav->nx, 128);
    nav->search(1250, 1250);
    const int n = nav->nx * nav->ny;
    const int s = nav->nearest_node(1250, 1250);
    ASSERT_GE(s, 0);
    EXPECT_EQ(nav->parent[s], s);
    int reached = 0;
    for (int u = 0; u < n; ++u) {
        if (nav->dist[u] == NavGrid::kUnreached) continue;
        ++reached;
        if (u != s) {
            const int p = nav->parent[u];
            ASSERT_GE(p, 0);
            ASSERT_EQ(nav->dist[u], nav->dist[p] + step_cost(*nav, p, u)) << u;
        }
        const int uc = u % nav->nx, ur = u / nav->nx;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int vc = uc + dx, vr = ur + dy;
                if ((dx == 0 && dy == 0) || vc < 0 || vr < 0 || vc >= nav->nx || vr >= nav->ny) continue;
                const int v = vr * nav->nx + vc, c = step_cost(*nav, u, v);
                if (c >= 0) {
                    ASSERT_LE(nav->dist[v], nav->dist[u] + c) << u << " -> " << v;
                }
            }
        }
    }
    EXPECT_GT(reached, 1000);
}
