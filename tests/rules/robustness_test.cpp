// Absurd settings, slot values and actions: the model must step through them
// without crashing or undefined behaviour (this test is meant for the
// sanitizer build as much as for the plain one).
#include <gtest/gtest.h>

#include <climits>

#include "tests/rules/random_play.hpp"

namespace kavro::test {
namespace {

// Values around zero, around 128 (the longest history give_history sets), beyond 32 bits, and at
// both ends of i64 with their neighbours. Sums and products of these can leave the range, and
// INT64_MIN has no positive counterpart to negate or take the absolute value of.
constexpr i64 kAbsurd[] = {0,
                           1,
                           -1,
                           2,
                           127,
                           128,
                           129,
                           1000,
                           -1000,
                           1000000,
                           1 << 30,
                           -(i64{1} << 31),
                           i64{1} << 40,
                           -(i64{1} << 40),
                           i64{1} << 62,
                           -(i64{1} << 62),
                           INT64_MAX,
                           INT64_MIN,
                           INT64_MAX - 1,
                           INT64_MIN + 1};

i64 absurd(Rng& rng) { return kAbsurd[pick(rng, 0, std::size(kAbsurd) - 1)]; }

// One way to spoil a game. edit runs once, after random_start and before the first step, so it may
// overwrite anything the start has set up.
struct Chaos {
    const char* name;
    void (*edit)(Game&, Rng&);
    bool rewinds;  // every seat keeps asking for rewinds
};

// Fills all kHistCap entries, not just the hist_len in use, so the entries past the length also
// hold positions within 2000 units of the fighter on each axis.
void give_history(Game& g, Rng& rng) {
    for (int s = 0; s < 8; ++s) {
        Fighter& f = g.fighters[s];
        f[fs::hist_len] = pick(rng, 1, 128);
        for (int i = 0; i < kHistCap; ++i) {
            f[fs::hist_x + i] = f[fs::x] + pick(rng, -2000, 2000);
            f[fs::hist_y + i] = f[fs::y] + pick(rng, -2000, 2000);
        }
    }
}

// The lambdas must capture nothing, since edit is a plain function pointer; all they need comes in
// through g and rng.
const Chaos kChaos[] = {
    {"REWIND_DUR zero", [](Game& g, Rng& rng) { g.cfg.REWIND_DUR = 0, give_history(g, rng); }, true},
    {"REWIND_DUR negative", [](Game& g, Rng& rng) { g.cfg.REWIND_DUR = -5, give_history(g, rng); }, true},
    {"REWIND_DUR extreme", [](Game& g, Rng& rng) { g.cfg.REWIND_DUR = absurd(rng), give_history(g, rng); }, true},
    {"REWIND_BACK above 127", [](Game& g, Rng& rng) { g.cfg.REWIND_BACK = 500, give_history(g, rng); }, true},
    {"REWIND_BACK extreme", [](Game& g, Rng&) { g.cfg.REWIND_BACK = INT64_MAX; }, true},
    {"mark mode, odd timers",
     [](Game& g, Rng& rng) {
         // The four timers are drawn separately, so one may be huge while another is negative. No
         // history is written here: the fighters keep what random_start gave them.
         g.cfg.REWIND_BACK = -3;
         g.cfg.REWIND_T = absurd(rng);
         g.cfg.REWIND_MIN = absurd(rng);
         g.cfg.REWIND_PRE = absurd(rng);
         g.cfg.REWIND_DUR = absurd(rng);
     },
     true},
    {"KNIVES 0", [](Game& g, Rng&) { g.cfg.KNIVES = 0; }, false},
    {"KNIVES 99", [](Game& g, Rng&) { g.cfg.KNIVES = 99; }, false},
    {"KNIVES most negative", [](Game& g, Rng&) { g.cfg.KNIVES = INT64_MIN; }, false},
    {"huge positions and velocities",
     [](Game& g, Rng& rng) {
         // Changing only about half of the slots mixes ordinary and extreme values, such as a
         // normal position with an enormous velocity.
         for (int s = 0; s < 8; ++s)
             for (int slot : {fs::x, fs::y, fs::vx, fs::vy, fs::prev_x, fs::prev_y, fs::dir_x, fs::dir_y})
                 if (chance(rng, 50)) g.fighters[s][slot] = absurd(rng);
         for (auto& row : g.knives)
             for (Knife& k : row)
                 for (int slot : {ks::x, ks::y, ks::dir_x, ks::dir_y, ks::range_left})
                     if (chance(rng, 50)) k[slot] = absurd(rng);
     },
     false},
    {"history length out of range",
     [](Game& g, Rng& rng) {
         // Must come before the loop below: give_history sets hist_len to 1 .. 128 and would wipe
         // out the bad lengths.
         give_history(g, rng);
         const i64 lens[] = {1000, -7, 129, 128, INT64_MAX, INT64_MIN};
         for (int s = 0; s < 8; ++s) g.fighters[s][fs::hist_len] = lens[pick(rng, 0, 5)];
         if (chance(rng, 50)) g.cfg.REWIND_BACK = 0;
     },
     true},
    {"negative ticks",
     [](Game& g, Rng& rng) {
         // Both values stay negative through all 25 steps. In C++ -1000 % 3 is -1, so a ring index
         // taken straight from the tick would fall outside the three snapshots made below.
         g.tick = chance(rng, 50) ? -1000 : INT64_MIN + 3;
         g.amp_next_tick = absurd(rng);
         g.cfg.COL_START = absurd(rng);
         g.cfg.COL_EVERY = absurd(rng);
         g.snaps = std::make_shared<std::vector<Game::Snap>>(3);
     },
     false},
    {"tick about to wrap", [](Game& g, Rng&) { g.tick = INT64_MAX - 2; }, false},
    {"kicked_by out of range",
     [](Game& g, Rng& rng) {
         for (int s = 0; s < 8; ++s) {
             Fighter& f = g.fighters[s];
             // Seats are 0 to 7, so 8 to 12 lie just past the end, while absurd mostly lands far
             // away.
             f[fs::kicked_by] = chance(rng, 50) ? absurd(rng) : pick(rng, 8, 12);
             // Set by hand so that the bad kicked_by belongs to a fighter who is already knocked
             // in the first step, without needing a kick to land.
             f[fs::phase] = PH_KNOCKED;
             f[fs::phase_timer] = pick(rng, 1, 3);
             f[fs::vx] = pick(rng, -3000, 3000);
             f[fs::vy] = pick(rng, -3000, 3000);
         }
     },
     false},
    {"seat count 0", [](Game& g, Rng&) { g.seat_count = 0; }, false},
    {"seat count negative", [](Game& g, Rng&) { g.seat_count = INT32_MIN; }, false},
    {"seat count above 8", [](Game& g, Rng&) { g.seat_count = 100; }, false},
    {"every setting absurd",
     [](Game& g, Rng& rng) {
         // Goes through the settings table by member pointer, so a new setting is covered as soon
         // as cfg_items lists it.
         for (const CfgItem& it : cfg_items()) g.cfg.*(it.field) = absurd(rng);
         // An ordinary seat count, so that the trouble in this entry comes from the settings
         // alone.
         g.seat_count = static_cast<std::int32_t>(pick(rng, 2, 8));
     },
     true},
    {"every fighter slot absurd",
     [](Game& g, Rng& rng) {
         for (Fighter& f : g.fighters)
             for (i64& v : f.s)
                 if (chance(rng, 30)) v = absurd(rng);
     },
     true},
    {"every knife slot absurd",
     [](Game& g, Rng& rng) {
         // The small values from -2 to 6 give slots that hold a code, such as the knife state, a
         // fair chance of being valid or just outside the valid codes.
         for (auto& row : g.knives)
             for (Knife& k : row)
                 for (i64& v : k.s) v = chance(rng, 50) ? absurd(rng) : pick(rng, -2, 6);
     },
     false},
    {"wall state absurd",
     [](Game& g, Rng& rng) {
         for (i64& hp : g.wall_hp) hp = absurd(rng);
         // The revisions and the stage are drawn apart from each other, so the cached live map can
         // look stale or, when draws happen to agree, current.
         g.map_rev = absurd(rng);
         g.live_map_rev = absurd(rng);
         g.live_map_stage = absurd(rng);
         g.cfg.WALL_HP = absurd(rng);
     },
     false},
};

// Actions far outside the valid ranges, and valid ones at their limits.
Action extreme_action(Rng& rng) {
    Action a;
    i64* fields[] = {&a.move_x, &a.move_y, &a.kind, &a.dir_x, &a.dir_y, &a.skill, &a.knife, &a.message};
    // Drawn once per action: its fields are either all at valid limits or all absurd, never a
    // mixture.
    const bool valid_limits = chance(rng, 50);
    // pick gives 0 or 1, so the limit is 0 * 2000000 - 1000000 = -1000000 or 2000000 - 1000000 =
    // 1000000.
    for (i64* f : fields) *f = valid_limits ? pick(rng, 0, 1) * 2000000 - 1000000 : absurd(rng);
    // A million is no valid kind, skill or knife, so these fields are drawn again from their own
    // small ranges.
    if (valid_limits) {
        a.kind = pick(rng, 0, 3);
        a.skill = pick(rng, 0, 2);
        a.knife = pick(rng, 0, 4);
        a.message = 0;
    }
    return a;
}

TEST(Robustness, AbsurdStatesStepWithoutHarm) {
    // Runs on across the table: entry i, counted from 0, uses seeds 100 + 4i to 103 + 4i.
    // Inserting an entry therefore changes the seeds of all entries after it.
    std::uint64_t seed = 100;
    for (const Chaos& c : kChaos) {
        for (int run = 0; run < 4; ++run, ++seed) {
            SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
            // One generator feeds the variant, the start, the edit and the actions, so an added
            // draw changes everything that follows it in the run.
            Rng rng(seed);
            Config cfg;
            kVariants[pick(rng, 0, std::size(kVariants) - 1)].edit(cfg);
            Game g = random_start(rng, cfg);
            g.record_events = chance(rng, 50);
            // The start is built from a sane configuration first and spoiled only afterwards.
            c.edit(g, rng);
            for (int t = 0; t < 25; ++t) {
                std::array<Action, kMaxSeats> acts{};
                // Bounded by kMaxSeats and not by g.seat_count, which some entries set to 100 or
                // below zero.
                for (int s = 0; s < kMaxSeats; ++s) {
                    acts[s] = chance(rng, 30) ? extreme_action(rng)
                                              : random_action(rng, g, static_cast<int>(pick(rng, 0, 7)));
                    // Replaces only the skill; the rest of the action, extreme or not, stays.
                    if (c.rewinds && chance(rng, 30)) acts[s].skill = SKILL_REWIND;
                }
                const i64 tick = g.tick;
                g.step(acts.data());
                // A step taken with over set leaves the tick alone, so this also shows that the
                // step really ran.
                EXPECT_EQ(g.tick, tick + 1);
                // Keep going after the end to reach every phase with these values.
                g.over = false;
                // -2 is the winner of a match still running; -1 would mean it ended without one.
                g.winner = -2;
            }
        }
    }
}

}  // namespace
}  // namespace kavro::test
