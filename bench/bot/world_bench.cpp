// The bot's world model per tick: navigation, tracking, predicted states and
// the threat look-aheads.
#include <benchmark/benchmark.h>

#include "bot/bot.hpp"
#include "bot/model/predict.hpp"
#include "bot/rating/look_aheads.hpp"
#include "bot/tick.hpp"
#include "tests/bot/world.hpp"

using namespace kavro;
using namespace kavro::bot;

namespace {

// A square arena with 2 x 2 wall pillars every 8 cells, grass patches between
// them and a collapse wave along the border.
MapPtr arena(int n) {
    std::vector<std::string> rows(n, std::string(n, '0')), waves(n, std::string(n, '.'));
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            if (r % 8 >= 3 && r % 8 <= 4 && c % 8 >= 3 && c % 8 <= 4) rows[r][c] = '1';
            else if (r % 8 == 7 && c % 8 >= 1 && c % 8 <= 2) rows[r][c] = '3';
            if (r < 2 || c < 2 || r >= n - 2 || c >= n - 2) waves[r][c] = '0';
        }
    }
    return botworld::make_map(rows, waves);
}

// Eight seats in free-for-all, 3500 to 5000 units apart, on a 40 x 40 arena.
struct Match {
    GameInfo gi;
    std::unique_ptr<Bot> bot;
    Obs obs;

    explicit Match(int seats = 8) {
        gi = botworld::make_info(arena(40), seats);
        for (int s = 0; s < seats; ++s) {
            gi.spawn_x[s] = 4250 + 3500 * (s % 4);
            gi.spawn_y[s] = 6250 + 5000 * (s / 4);
        }
        bot = botworld::make_bot(gi);
        obs = botworld::make_obs(gi, 120);
        for (int s = 0; s < seats; ++s) {
            botworld::place(obs.fighters[s], gi.spawn_x[s], gi.spawn_y[s], 40 * (s - 3), 25);
            obs.fighters[s][fs::visible] = s % 3 != 2;  // some enemies hidden
        }
        // The bot's own past ticks and the actions it sent.
        for (std::int64_t t = 100; t < 120; ++t) {
            OwnTick& own = bot->world.own[World::slot(t)];
            own.fighter = obs.fighters[0];
            own.action.move_x = 1000;
            own.valid = true;
        }
        // A few ticks of history so that tracks hold velocities and trails.
        for (std::int64_t t = 100; t < 120; ++t) {
            Obs o = obs;
            o.tick = t;
            for (int s = 1; s < seats; ++s) o.fighters[s][fs::x] -= 40 * (s - 3) * (120 - t);
            update_tracks(bot->world, gi, o);
        }
    }
};

void BM_NavBuild(benchmark::State& st) {
    GameInfo gi = botworld::make_info(arena(static_cast<int>(st.range(0))));
    auto nav = std::make_unique<NavGrid>();
    for (auto _ : st) {
        nav->build(gi, nullptr);
        benchmark::DoNotOptimize(nav->strict_ok[0]);
    }
}
BENCHMARK(BM_NavBuild)->Arg(40)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_NavSearch(benchmark::State& st) {
    const int n = static_cast<int>(st.range(0));
    GameInfo gi = botworld::make_info(arena(n));
    auto nav = std::make_unique<NavGrid>();
    nav->build(gi, nullptr);
    for (auto _ : st) {
        nav->search(1250, 1250);
        benchmark::DoNotOptimize(nav->dist[nav->nx * nav->ny - 1]);
    }
}
BENCHMARK(BM_NavSearch)->Arg(40)->Arg(64)->Unit(benchmark::kMicrosecond);

// The world-model refresh of a decided tick: route search, tracks and the
// predicted states.
void BM_Refresh(benchmark::State& st) {
    Match m;
    Game a, b;
    for (auto _ : st) {
        refresh(m.bot->world, m.bot->params, m.gi, m.obs, a, b);
        benchmark::DoNotOptimize(b.fighters[1][fs::x]);
    }
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMicrosecond);

// The predicted present of the eight-seat match.
struct Predicted {
    Match m;
    Game a, b;
    Tick tick{m.gi, m.obs, b};
    Predicted() { predict(m.bot->world, m.bot->params, m.gi, m.obs, a, b); }
    const World& w() const { return m.bot->world; }
    const Params& p() const { return m.bot->params; }
};

Action toward_seat(const Predicted& p, int kind, int seat) {
    Action c;
    c.kind = kind;
    c.dir_x = p.b.fighters[seat][fs::x] - p.b.fighters[0][fs::x];
    c.dir_y = p.b.fighters[seat][fs::y] - p.b.fighters[0][fs::y];
    return c;
}

// Times one look-ahead from the predicted present and shows its result.
template <class F>
void look_ahead(benchmark::State& st, F run) {
    Predicted p;
    for (auto _ : st) benchmark::DoNotOptimize(run(p));
    st.counters["result"] = static_cast<double>(run(p));
}

void BM_KickHitsRetreatingEnemy(benchmark::State& st) {
    look_ahead(
        st, [](Predicted& p) { return kick_hits_retreating_enemy(p.w(), p.tick, p.p(), toward_seat(p, ACT_KICK, 1)); });
}
BENCHMARK(BM_KickHitsRetreatingEnemy)->Unit(benchmark::kMicrosecond);

void BM_EnemyRewindDeathStep(benchmark::State& st) {
    Action c;
    c.move_x = 1000;
    look_ahead(st, [&c](Predicted& p) { return enemy_rewind_death_step(p.w(), p.tick, p.p(), c); });
}
BENCHMARK(BM_EnemyRewindDeathStep)->Unit(benchmark::kMicrosecond);

void BM_EvalRewindDualDodge(benchmark::State& st) {
    look_ahead(st, [](Predicted& p) { return eval_rewind_dual_dodge(p.w(), p.tick, p.p()); });
}
BENCHMARK(BM_EvalRewindDualDodge)->Unit(benchmark::kMicrosecond);

void BM_EvalThrowDualDodge(benchmark::State& st) {
    look_ahead(st,
               [](Predicted& p) { return eval_throw_dual_dodge(p.w(), p.tick, p.p(), toward_seat(p, ACT_THROW, 1)); });
}
BENCHMARK(BM_EvalThrowDualDodge)->Unit(benchmark::kMicrosecond);

}  // namespace
