// Long random matches: the same start stepped twice gives the same states, and
// the guarantees of the rules hold after every tick.
#include <gtest/gtest.h>

#include "rules/scratch.hpp"
#include "tests/rules/random_play.hpp"

namespace kavro::test {
namespace {

// What the rules guarantee after a step from `before` to `g`.
void check_invariants(const Game& before, const Game& g) {
    const Config& c = g.cfg;
    // The first kn knife slots of a seat are in play; the slots from kn up to kMaxKnives only have
    // to keep their state.
    const int n = g.seat_count, kn = knife_count(c);
    // A fatal failure returns from this function alone, so the caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    ASSERT_EQ(g.tick, before.tick + 1);
    if (g.over) {
        // In MODE 2 the winner is a team, 0 or 1; otherwise it is a seat, so five seats allow up
        // to 4. A finished match may also report -1, while -2 is kept for a running one.
        const i64 hi = c.MODE == 2 ? 1 : n - 1;
        EXPECT_TRUE(g.winner >= -1 && g.winner <= hi) << g.winner;
    } else {
        EXPECT_EQ(g.winner, -2);
    }
    // Events carry the tick the step started from, one less than g.tick now. This holds only if
    // the caller empties the event list before stepping.
    for (const Event& e : g.events) EXPECT_EQ(e.tick, before.tick) << "event kind " << e.kind;
    for (int s = 0; s < n; ++s) {
        SCOPED_TRACE(testing::Message() << "seat " << s << " tick " << before.tick);
        const Fighter &f = g.fighters[s], &p = before.fighters[s];
        const bool alive = f[fs::alive] != 0;
        EXPECT_TRUE(f[fs::alive] == 0 || f[fs::alive] == 1);
        EXPECT_FALSE(p[fs::alive] == 0 && alive) << "a dead fighter came back";
        // A fighter that was alive and is now dead must have died in this very step.
        EXPECT_TRUE(p[fs::alive] == 0 || alive || f[fs::death_tick] == before.tick);
        EXPECT_TRUE(f[fs::phase] >= 0 && f[fs::phase] <= 8) << f[fs::phase];
        EXPECT_EQ(f[fs::phase] == PH_DEAD, !alive);
        if (!alive) {
            EXPECT_EQ(f[fs::hist_len], 0);
            EXPECT_EQ(f[fs::mark_set], 0);
        }
        i64 held = 0;
        for (int k = 0; k < kMaxKnives; ++k) {
            const Knife& K = g.knives[s][k];
            if (k >= kn) {
                EXPECT_EQ(K[ks::state], before.knives[s][k][ks::state]);
                continue;
            }
            EXPECT_TRUE(K[ks::state] >= 0 && K[ks::state] <= 4) << K[ks::state];
            // Counts the knives in hand from their states, to be compared below with the stored
            // knives_in_hand.
            held += K[ks::state] == KN_HAND;
            // A rewind ends on its destination, so even then the hand is where the fighter is.
            EXPECT_TRUE(K[ks::state] != KN_HAND || (K[ks::x] == f[fs::x] && K[ks::y] == f[fs::y])) << "knife " << k;
        }
        EXPECT_EQ(f[fs::knives_in_hand], alive ? held : 0);
        EXPECT_TRUE(f[fs::hist_len] >= 0 && f[fs::hist_len] <= kHistCap) << f[fs::hist_len];
        // The history holds the current position plus REWIND_BACK older ones, so 60 allows 61
        // entries. Values below 1 skip this bound.
        EXPECT_TRUE(c.REWIND_BACK < 1 || f[fs::hist_len] <= c.REWIND_BACK + 1) << f[fs::hist_len];
        for (int slot : {fs::exposed, fs::dash_cd, fs::throw_cd, fs::recall_cd, fs::rewind_cd, fs::safe, fs::amp,
                         fs::amp_hold, fs::mark_timer, fs::phase_timer})
            EXPECT_GE(f[slot], 0) << "slot " << slot;
        EXPECT_TRUE(f[fs::facing] >= 0 && f[fs::facing] < 36000);
        if (alive && f[fs::ghost] == 0) {
            EXPECT_TRUE(f[fs::phase] == PH_IDLE || f[fs::phase_timer] >= 1) << "phase " << f[fs::phase];
            EXPECT_TRUE(f[fs::dashing] == 0 || f[fs::phase] == PH_DASH);
        }
        // Walks the counters as one contiguous slot range, so a slot inserted between these two
        // must also never decrease.
        for (int slot = fs::n_throws; slot <= fs::n_wall_slams; ++slot) EXPECT_GE(f[slot], p[slot]) << slot;
        i64 points = 0;
        // Rebuilds the score from the kill counts, which works because random_start gives every
        // seat a fresh Fighter.
        for (int t = 0; t < 6; ++t) points += f[fs::kills_by_type + t] * (c.SCORE_KILL + kill_bonus(c, t));
        EXPECT_EQ(f[fs::score], points);
    }
    EXPECT_TRUE(g.amp_present == 0 || g.amp_present == 1);
    EXPECT_TRUE(g.amp_present == 0 || g.amp_next_tick == -1);
    i64 broken = 0;
    for (int o = 0; o < kMaxObjects; ++o) {
        EXPECT_LE(g.wall_hp[o], before.wall_hp[o]);
        EXPECT_GE(g.wall_hp[o], 0);
        // Counts walls that reached zero in this step; one already at zero does not count again.
        // The map revision must rise by exactly this number.
        broken += before.wall_hp[o] > 0 && g.wall_hp[o] == 0;
    }
    EXPECT_EQ(g.map_rev - before.map_rev, broken);
}

// Every variant from several random starts: two lock-step runs with their own
// generators from one seed must agree in every field after every tick.
TEST(RandomMatches, DeterministicAndWithinTheRules) {
    i64 ticks = 0, kills = 0, events = 0;
    // The seed runs on across variants, eight each, so the second variant starts at seed 9 and no
    // two matches share one.
    std::uint64_t seed = 1;
    for (const Variant& v : kVariants) {
        for (int run = 0; run < 8; ++run, ++seed) {
            SCOPED_TRACE(testing::Message() << v.name << ", seed " << seed);
            Config cfg;
            v.edit(cfg);
            Rng setup(seed);
            const Game start = random_start(setup, cfg);
            Game a = start, b = start;
            Rng ra(seed * 7919), rb(seed * 7919);
            for (int t = 0; t < 400 && !a.over; ++t) {
                const Game before = a;
                a.events.clear();
                // Both lists are emptied so that the comparison and the event checks see this step
                // alone.
                b.events.clear();
                auto acts_a = random_actions(ra, a);
                auto acts_b = random_actions(rb, b);
                a.step(acts_a.data());
                b.step(acts_b.data());
                ASSERT_EQ(first_difference(a, b), "") << "tick " << before.tick;
                ASSERT_NO_FATAL_FAILURE(check_invariants(before, a));
                // EXPECT failures do not stop the test, so this ends it at the first bad tick
                // instead of repeating the failure for the rest of the match.
                if (testing::Test::HasFailure()) return;
                ++ticks;
                events += static_cast<i64>(a.events.size());
            }
            for (int s = 0; s < a.seat_count; ++s) kills += a.fighters[s][fs::kills];
            if (a.over) {
                // Stepping a finished match must change nothing. The events of the last step are
                // left in place, so they belong to the comparison.
                const Game ended = a;
                auto acts = random_actions(ra, a);
                a.step(acts.data());
                EXPECT_EQ(first_difference(a, ended), "");
            }
        }
    }
    // The matches must actually be eventful for the checks to mean anything.
    EXPECT_GT(ticks, 3000);
    EXPECT_GT(kills, 20);
    EXPECT_GT(events, 2000);
}

}  // namespace
}  // namespace kavro::test
