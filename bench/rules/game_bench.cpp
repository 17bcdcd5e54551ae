// Cost of the two operations the bot repeats thousands of times per decision:
// copying a Game and stepping it by one tick.
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/rules/arena.hpp"

namespace kavro::test {
namespace {

// Eight fighters on a 20 x 14 arena with walls and grass, each with one knife
// in flight, one on its way back and one in hand; the live map is built.
Game busy_game(bool events) {
    Arena A(make_map({"00000000000000000000", "00000000000000000000", "00111000000000011100", "00000000033300000000",
                      "00000000033300000000", "00000000000000000000", "00000011000000110000", "00000011000000110000",
                      "00000000000000000000", "00000000033300000000", "00000000033300000000", "00111000000000011100",
                      "00000000000000000000", "00000000000000000000"}),
            {{1250, 1250},
             {8750, 1250},
             {1250, 6250},
             {8750, 6250},
             {3250, 3750},
             {6750, 3750},
             {4750, 1750},
             {5250, 5750}});
    for (int s = 0; s < 8; ++s) {
        const Fighter& f = A.f(s);
        const i64 dx = s % 2 ? -1000 : 1000, dy = s < 4 ? 0 : (s % 3) * 300 - 300;
        A.fly(s, 0, f[fs::x] + dx / 2, f[fs::y] + 200, dx, dy);
        A.fly(s, 1, 5000 + 300 * s, 1000 + 600 * s, 0, 0, KN_RETURNING);
    }
    A.g.amp_present = 1;
    A.g.record_events = events;
    A.g.current_map();
    return A.g;
}

// Everybody runs; two seats start a throw, one a kick.
std::array<Action, kMaxSeats> busy_actions() {
    std::array<Action, kMaxSeats> a{};
    for (int s = 0; s < kMaxSeats; ++s) a[s] = move_to(s % 2 ? -700 : 700, s < 4 ? 400 : -400);
    a[1].kind = ACT_THROW, a[1].dir_x = -1, a[1].dir_y = 1;
    a[4].kind = ACT_THROW, a[4].dir_x = 1;
    a[6].kind = ACT_KICK, a[6].dir_y = 1;
    return a;
}

void BM_CopyGame(benchmark::State& state) {
    const Game start = busy_game(false);
    for (auto _ : state) {
        Game copy = start;
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyGame);

// Copy and step per iteration, the way a candidate evaluation begins.
void BM_CopyAndStep(benchmark::State& state) {
    const Game start = busy_game(state.range(0) != 0);
    const auto acts = busy_actions();
    for (auto _ : state) {
        Game copy = start;
        copy.step(acts.data());
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyAndStep)->ArgName("events")->Arg(0)->Arg(1);

// The step alone: fresh copies are made in batches outside the timed region.
void BM_Step(benchmark::State& state) {
    const Game start = busy_game(state.range(0) != 0);
    const auto acts = busy_actions();
    constexpr std::size_t kBatch = 32;
    std::vector<Game> pool;
    std::size_t next = kBatch;
    for (auto _ : state) {
        if (next == kBatch) {
            state.PauseTiming();
            pool.assign(kBatch, start);
            next = 0;
            state.ResumeTiming();
        }
        pool[next].step(acts.data());
        benchmark::DoNotOptimize(pool[next]);
        ++next;
    }
}
BENCHMARK(BM_Step)->ArgName("events")->Arg(0)->Arg(1);

// A playout of 14 ticks on one copy, as in the bot's rating of a candidate;
// the rate is in ticks.
void BM_Playout14(benchmark::State& state) {
    const Game start = busy_game(false);
    const auto acts = busy_actions();
    const std::array<Action, kMaxSeats> idle{};
    for (auto _ : state) {
        Game copy = start;
        copy.step(acts.data());
        for (int t = 1; t < 14; ++t) copy.step(idle.data());
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations() * 14);
}
BENCHMARK(BM_Playout14);

}  // namespace
}  // namespace kavro::test
