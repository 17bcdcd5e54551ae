// The initial state and what each seat is shown: its own fighter now, the
// others DELAY ticks late and only as far as it can see them.
#include <gtest/gtest.h>

#include <vector>

#include "arena/observe.hpp"
#include "tests/rules/arena.hpp"

namespace kavro::arena {
namespace {

Seating seating(const Config& cfg, std::vector<std::pair<std::int64_t, std::int64_t>> spawns) {
    Seating st;
    st.seats = static_cast<int>(spawns.size());
    for (int s = 0; s < st.seats; ++s) {
        st.spawn_x[s] = spawns[static_cast<std::size_t>(s)].first;
        st.spawn_y[s] = spawns[static_cast<std::size_t>(s)].second;
    }
    assign_teams(cfg, st);
    return st;
}

// What the host shows a seat at the game's current tick.
std::unique_ptr<Obs> observe(const Game& g, int seat) {
    auto o = std::make_unique<Obs>();
    build_obs(g, g.snapshot_at(seen_tick(g.cfg, g.tick)), seat, *o);
    return o;
}

TEST(InitialState, SpawnsFacingTheCentreWithFullHands) {
    Config cfg;
    cfg.KNIVES = 2;
    cfg.REWIND_START = 77;
    cfg.AMP_START = 123;
    cfg.MODE = 2;
    cfg.WALL_HP = 2;
    cfg.WALL_THIN = 3;
    cfg.WALL_BIG = 5;
    // Centre (2000, 1500). Object 0: a thin bar of 3 cells; object 1: a 2 by 3
    // block of 6 cells.
    MapPtr m = test::make_map({"00000000", "01110000", "00000110", "00000110", "00000110", "00000000"});
    ASSERT_TRUE(m);
    const Seating st = seating(cfg, {{500, 1500}, {3500, 1500}, {2000, 2500}, {2000, 1500}});
    const Game g = initial_game(cfg, m, st, 50);

    const std::int64_t facing[] = {0, 18000, 27000, 0};
    const std::int64_t team[] = {0, 1, 0, 1};
    for (int s = 0; s < 4; ++s) {
        const Fighter& f = g.fighters[s];
        EXPECT_EQ(f[fs::x], st.spawn_x[s]);
        EXPECT_EQ(f[fs::prev_y], st.spawn_y[s]);
        EXPECT_EQ(f[fs::facing], facing[s]) << s;
        EXPECT_EQ(f[fs::team], team[s]);
        EXPECT_EQ(f[fs::knives_in_hand], 2);
        EXPECT_EQ(f[fs::rewind_cd], 77);
        EXPECT_EQ(f[fs::alive], 1);
        for (int k = 0; k < kMaxKnives; ++k) {
            EXPECT_EQ(g.knives[s][k][ks::state], k < 2 ? KN_HAND : KN_ABSENT);
            if (k < 2) {
                EXPECT_EQ(g.knives[s][k][ks::x], st.spawn_x[s]);
            }
        }
    }
    EXPECT_EQ(g.wall_hp[0], 2 + 3);
    EXPECT_EQ(g.wall_hp[1], 2 + ((6 - 1) >> 2) * 5);
    EXPECT_EQ(g.amp_present, 0);
    EXPECT_EQ(g.amp_next_tick, 123);
    EXPECT_TRUE(g.record_events);
    EXPECT_EQ(g.tick, 0);
    const Game::Snap& first = g.snapshot_at(0);
    EXPECT_EQ(first.tick, 0);
    EXPECT_EQ(first.fighters[2][fs::y], 2500);

    cfg.WALL_HP = 0;
    cfg.MODE = 0;
    const Game g2 = initial_game(cfg, m, seating(cfg, {{500, 1500}, {3500, 1500}, {2000, 2500}}), 50);
    EXPECT_EQ(g2.wall_hp[0], kUnreportedWallHp);
    EXPECT_EQ(g2.wall_hp[1], kUnreportedWallHp);
    EXPECT_EQ(g2.fighters[2][fs::team], 2);
}

// Seat 1 runs east; seat 0 is shown where seat 1 was DELAY ticks ago, and
// itself as it is now.
TEST(Observation, OtherSeatsArriveDelayTicksLate) {
    struct Case {
        std::int64_t delay;
        std::int64_t lag;  // ticks actually behind
    };
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{-2, 0}, Case{50, 50}}) {
        Config cfg;
        cfg.DELAY = c.delay;
        MapPtr m = test::open_map(40, 6);
        const Seating st = seating(cfg, {{1250, 1250}, {3250, 1750}});
        const int ticks = 12;
        Game g = initial_game(cfg, m, st, ticks);
        std::vector<std::int64_t> x0, x1;
        Action acts[kMaxSeats];
        acts[0] = test::move_to(300, 0);
        acts[1] = test::move_to(1000, 0);
        for (int t = 0; t < ticks; ++t) {
            x0.push_back(g.fighters[0][fs::x]);
            x1.push_back(g.fighters[1][fs::x]);
            const auto seen = observe(g, 0);
            const std::size_t past = static_cast<std::size_t>(std::max<std::int64_t>(0, t - c.lag));
            EXPECT_EQ(seen->tick, t);
            EXPECT_EQ(seen->fighters[1][fs::x], x1[past]) << "delay " << c.delay << " tick " << t;
            EXPECT_EQ(seen->fighters[1][fs::visible], 1);
            EXPECT_EQ(seen->knives[1][0][ks::x], x1[past]);
            EXPECT_EQ(seen->fighters[0][fs::x], x0[static_cast<std::size_t>(t)]);
            EXPECT_EQ(seen->knives[0][0][ks::x], x0[static_cast<std::size_t>(t)]);
            EXPECT_EQ(observe(g, 1)->fighters[1][fs::x], x1[static_cast<std::size_t>(t)]);
            g.step(acts);
        }
        EXPECT_GT(x1.back(), x1.front());
        EXPECT_GT(x0.back(), x0.front());
    }
}

// A wall separates the seats: the hidden fighter is reduced to "alive", its
// knives in hand to nothing, while its knife in flight is shown.
TEST(Observation, HiddenFightersGiveNothingAwayButTheirFlyingKnives) {
    Config cfg;
    cfg.DELAY = 0;
    MapPtr m = test::make_map({"000000100000", "000000100000", "000000100000", "000000100000", "000000100000"});
    const Seating st = seating(cfg, {{1250, 1250}, {4750, 1250}});
    Game g = initial_game(cfg, m, st, 40);
    g.fighters[1][fs::vx] = 1;

    auto o = observe(g, 0);
    EXPECT_EQ(o->fighters[1][fs::alive], 1);
    EXPECT_EQ(o->fighters[1][fs::visible], 0);
    for (int i = 2; i < kWireSlots; ++i) EXPECT_EQ(o->fighters[1][i], 0) << "slot " << i;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < kKnifeWire; ++i) EXPECT_EQ(o->knives[1][k][i], 0);
    EXPECT_EQ(o->fighters[0][fs::visible], 1);
    EXPECT_EQ(o->fighters[0][fs::x], 1250);
    EXPECT_EQ(o->knives[0][0][ks::x], 1250);

    // Seat 1 throws away from the wall; its exposure does not beat the wall.
    Action acts[kMaxSeats];
    acts[1] = test::act(ACT_THROW, 1000, 0);
    g.step(acts);
    acts[1] = Action{};
    for (int i = 0; i < 20 && (g.knives[1][0][ks::state] != KN_FLYING || g.knives[1][0][ks::age] < 1); ++i)
        g.step(acts);
    o = observe(g, 0);
    EXPECT_EQ(o->fighters[1][fs::visible], 0);
    EXPECT_EQ(o->fighters[1][fs::x], 0);
    EXPECT_EQ(o->knives[1][0][ks::state], KN_FLYING);
    EXPECT_EQ(o->knives[1][0][ks::x], g.knives[1][0][ks::x]);
    EXPECT_EQ(o->knives[1][0][ks::dir_x], 1000);
    EXPECT_EQ(o->knives[1][1][ks::x], 0);
    const auto own = observe(g, 1);
    EXPECT_EQ(own->fighters[1][fs::visible], 1);
    EXPECT_EQ(own->knives[1][1][ks::x], g.fighters[1][fs::x]);

    // Walls and the amp are reported as they are now.
    EXPECT_EQ(o->wall_count, m->obj_count);
    EXPECT_EQ(o->wall_hp[0], g.wall_hp[0]);
    EXPECT_EQ(o->amp_next_tick, g.amp_next_tick);
}

}  // namespace
}  // namespace kavro::arena
