// The Game record as a value: the live map, copies, the end of the match and
// the event switch.
#include <gtest/gtest.h>

#include "tests/rules/arena.hpp"

namespace kavro::test {
namespace {

// Waves 0 and 1 on floor cells, a wall object (0) and a wall object (1) whose
// only cell belongs to wave 0.
MapPtr wave_map() {
    return make_map({"0000000000", "0110000100", "0000000000", "0000000000"},
                    {"00........", "11.....0..", "..........", ".........."});
}

TEST(LiveMap, CollapseAndFallenWalls) {
    struct Case {
        const char* what;
        i64 tick, col_start, hp0;
        std::vector<std::pair<int, int>> changed;  // cell index, live tile
    };
    const Case cases[] = {
        {"before the first wave", 399, 400, 1, {}},
        {"fallen wall before the first wave", 399, 400, 0, {{11, TILE_FLOOR}, {12, TILE_FLOOR}}},
        {"first wave", 400, 400, 1, {{0, TILE_PIT}, {1, TILE_PIT}, {17, TILE_PIT}}},
        {"second wave",
         440,
         400,
         0,
         {{0, TILE_PIT}, {1, TILE_PIT}, {10, TILE_PIT}, {11, TILE_PIT}, {12, TILE_FLOOR}, {17, TILE_PIT}}},
        // A wave whose tick would be negative never falls.
        {"negative wave tick", 0, -10, 1, {{10, TILE_PIT}, {11, TILE_PIT}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Config cfg;
        cfg.COL_START = c.col_start;
        cfg.COL_EVERY = c.col_start < 0 ? 10 : 40;
        Arena A(wave_map(), {}, cfg);
        A.g.tick = c.tick;
        A.g.wall_hp[0] = c.hp0;
        std::vector<std::int8_t> want = A.g.map->tile;
        for (const auto& [i, t] : c.changed) want[i] = static_cast<std::int8_t>(t);
        const Map* live = A.g.current_map();
        ASSERT_NE(live, nullptr);
        EXPECT_EQ(live->tile, want);
        EXPECT_EQ(A.g.map->tile[11], TILE_WALL);
        EXPECT_EQ(A.g.current_map(), live);  // nothing changed: the same cache
    }
}

// The cache is rebuilt when the stage or the wall state changes; a copy keeps
// the map it holds, and the match map is never touched.
TEST(LiveMap, RebuiltAsANewObject) {
    Arena A(wave_map(), {{4250, 1750}, {250, 1750}});
    const Map* first = A.g.current_map();
    Game copy = A.g;
    EXPECT_EQ(copy.live_map.get(), first);
    A.g.wall_hp[0] = 0;
    ++A.g.map_rev;
    const Map* second = A.g.current_map();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->tile[11], TILE_FLOOR);
    EXPECT_EQ(copy.live_map->tile[11], TILE_WALL);
    EXPECT_EQ(A.g.map->tile[11], TILE_WALL);
    A.g.tick = 400;
    EXPECT_EQ(A.g.current_map()->tile[0], TILE_PIT);
    EXPECT_EQ(A.g.live_map_stage, 1);
}

// A busy state: four fighters, knives in flight and on the ground, a wall to
// break, the amp on the map and a snapshot ring.
Arena busy_arena() {
    Arena A(make_map({"000000000000", "000000000000", "000001100000", "000000000000", "000000000000", "000000000000",
                      "000000000000", "000000000000"}),
            {{1000, 1000}, {5000, 1000}, {1000, 3500}, {5000, 3500}});
    A.g.amp_present = 1;
    A.g.snaps = std::make_shared<std::vector<Game::Snap>>(8);
    A.fly(0, 0, 1500, 1250, 1000, 0);
    A.fly(1, 0, 4500, 1800, -1000, 0);
    A.fly(2, 1, 3000, 3000, 0, 0, KN_GROUND);
    A.fly(3, 2, 5500, 2000, 0, 0, KN_RETURNING);
    return A;
}

std::array<Action, kMaxSeats> busy_actions(int t) {
    std::array<Action, kMaxSeats> a{};
    a[0] = move_to(1000, 300);
    a[1] = t == 0 ? act(ACT_THROW, -1, 1) : move_to(-500, 0);
    a[2] = t == 1 ? act(ACT_DASH, 1, 0) : Action{};
    a[2].skill = t == 3 ? SKILL_RECALL : 0;
    a[2].knife = 1;
    a[3] = t == 2 ? act(ACT_KICK, -1, 0) : move_to(0, -1000);
    return a;
}

// Stepping a copy ten times leaves the source as it was, except the entries of
// the snapshot ring that both share.
TEST(Copy, SteppingACopyLeavesTheSource) {
    Arena A = busy_arena();
    A.step();
    const Game before = A.g;
    const std::vector<std::int8_t> live_tiles = A.g.live_map->tile;
    Game copy = A.g;
    EXPECT_EQ(copy.map, A.g.map);
    EXPECT_EQ(copy.live_map, A.g.live_map);
    EXPECT_EQ(copy.snaps, A.g.snaps);
    EXPECT_EQ(first_difference(copy, A.g), "");
    const i64 ring_tick = (*A.g.snaps)[3].tick;
    for (int t = 0; t < 10; ++t) {
        auto acts = busy_actions(t);
        copy.step(acts.data());
    }
    EXPECT_EQ(copy.tick, A.g.tick + 10);
    EXPECT_NE(first_difference(copy, A.g), "");
    EXPECT_EQ(first_difference(A.g, before), "");
    EXPECT_EQ(A.g.live_map, before.live_map);
    EXPECT_EQ(A.g.live_map->tile, live_tiles);
    EXPECT_EQ(A.g.map->tile[2 * 12 + 5], TILE_WALL);
    // The ring is shared: the copy's steps wrote into it.
    EXPECT_NE((*A.g.snaps)[3].tick, ring_tick);
    EXPECT_EQ((*A.g.snaps)[copy.tick % 8].tick, copy.tick);
}

// Once `over` is set, step changes nothing, not even the tick.
TEST(Copy, StepAfterTheEndDoesNothing) {
    Arena A = busy_arena();
    A.step();
    A.g.over = true;
    A.g.winner = 1;
    const Game before = A.g;
    const std::vector<Game::Snap> ring = *A.g.snaps;
    for (int t = 0; t < 3; ++t) {
        auto acts = busy_actions(t);
        A.g.step(acts.data());
    }
    EXPECT_EQ(first_difference(A.g, before), "");
    EXPECT_EQ(A.g.tick, 1);
    for (std::size_t i = 0; i < ring.size(); ++i) EXPECT_EQ((*A.g.snaps)[i].tick, ring[i].tick);
}

// With record_events off the log stays empty, however busy the ticks.
TEST(Copy, NoEventsWhenOff) {
    Arena on = busy_arena();
    Arena off = busy_arena();
    off.g.record_events = false;
    for (int t = 0; t < 40 && !on.g.over; ++t) {
        auto acts = busy_actions(t % 8);
        on.g.step(acts.data());
        off.g.step(acts.data());
    }
    EXPECT_GT(on.g.events.size(), 10u);
    EXPECT_TRUE(off.g.events.empty());
    // Apart from the log and its switch the two runs agree.
    off.g.record_events = true;
    off.g.events = on.g.events;
    off.g.snaps = on.g.snaps;
    EXPECT_EQ(first_difference(on.g, off.g), "");
}

struct OverCase {
    const char* what;
    i64 mode;
    std::vector<i64> teams, alive;
    i64 tick;
    bool over;
    i64 winner;
};

TEST(CheckOver, BothModes) {
    const OverCase cases[] = {
        {"ffa running", 0, {0, 1, 2}, {1, 1, 0}, 1799, false, -2},
        {"ffa last one standing", 0, {0, 1, 2}, {0, 0, 1}, 5, true, 2},
        {"ffa nobody left", 0, {0, 1, 2}, {0, 0, 0}, 5, true, -1},
        {"ffa time", 0, {0, 1, 2}, {1, 1, 0}, 1800, true, -1},
        {"ffa one seat", 0, {0}, {1}, 5, true, 0},
        {"ffa no seats", 0, {}, {}, 5, true, -1},
        {"mode 1 is ffa", 1, {0, 0, 1}, {1, 1, 0}, 5, false, -2},
        {"teams running", 2, {0, 1, 2, 3}, {1, 1, 0, 0}, 1799, false, -2},
        {"teams side 1 out", 2, {0, 1, 2, 3}, {1, 0, 0, 0}, 5, true, 0},
        {"teams side 0 out", 2, {4, 7}, {0, 1}, 5, true, 1},
        {"teams both out", 2, {0, 1}, {0, 0}, 5, true, -1},
        {"teams time, 3 to 2", 2, {0, 2, 4, 1, 3}, {1, 1, 1, 1, 1}, 1800, true, 0},
        {"teams time, 1 to 2", 2, {0, 1, 3}, {1, 1, 1}, 1800, true, 1},
        {"teams time, even", 2, {0, 1}, {1, 1}, 1800, true, -1},
        {"team -1 is side 1", 2, {0, -1}, {1, 1}, 1800, true, -1},
        {"teams no seats", 2, {}, {}, 5, true, -1},
    };
    for (const OverCase& c : cases) {
        SCOPED_TRACE(c.what);
        Config cfg;
        cfg.MODE = c.mode;
        Arena A(open_map(10, 10), {}, cfg);
        A.g.seat_count = static_cast<std::int32_t>(c.teams.size());
        for (std::size_t s = 0; s < c.teams.size(); ++s) {
            A.f(static_cast<int>(s))[fs::team] = c.teams[s];
            A.f(static_cast<int>(s))[fs::alive] = c.alive[s];
        }
        A.g.tick = c.tick;
        A.g.check_over();
        EXPECT_EQ(A.g.over, c.over);
        EXPECT_EQ(A.g.winner, c.winner);
        const std::vector<Event> want = {{c.tick - 1, EV_MATCH_OVER, c.winner, 0, 0, 0}};
        EXPECT_EQ(A.g.events, c.over ? want : std::vector<Event>{});
    }
}

// A match of STEPS ticks is decided by time in the step of tick STEPS - 1.
TEST(CheckOver, TimeLimitStep) {
    Config cfg;
    cfg.STEPS = 5;
    Arena A(open_map(10, 10), {{1000, 1000}, {4000, 4000}}, cfg);
    A.run(4);
    EXPECT_FALSE(A.g.over);
    A.step();
    EXPECT_TRUE(A.g.over);
    EXPECT_EQ(A.g.tick, 5);
    EXPECT_EQ(A.g.winner, -1);
    EXPECT_EQ(A.events(EV_MATCH_OVER), (std::vector<Event>{{4, EV_MATCH_OVER, -1, 0, 0, 0}}));
}

}  // namespace
}  // namespace kavro::test
