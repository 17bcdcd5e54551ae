// Random arenas, starts and actions for the long-running rules tests; every
// generator is seeded by the test that uses it.
#pragma once
#include <algorithm>
#include <array>
#include <random>

#include "tests/rules/arena.hpp"

namespace kavro::test {

using Rng = std::mt19937_64;

// Both bounds are inclusive and lo must not exceed hi. The standard leaves the distribution's
// algorithm open, so a seed may give other matches with another standard library.
inline i64 pick(Rng& rng, i64 lo, i64 hi) { return std::uniform_int_distribution<i64>(lo, hi)(rng); }
// Draws 0 to 99, so 0 percent never succeeds and 100 always does.
inline bool chance(Rng& rng, int percent) { return pick(rng, 0, 99) < percent; }

// Floor with scattered walls, pits and grass; the outer rings collapse in
// waves when `waves` is set. Retried until the map has at most 64 wall objects.
inline MapPtr random_map(Rng& rng, bool waves) {
    for (;;) {
        const int w = static_cast<int>(pick(rng, 8, 16)), h = static_cast<int>(pick(rng, 8, 14));
        std::vector<std::string> tiles(h, std::string(w, '0')), wave(h, std::string(w, '.'));
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                const i64 roll = pick(rng, 0, 99);
                // Out of 100 rolls, 7 give a wall, 2 a pit, 10 grass and 81 floor; a roll of 8,
                // for example, is a pit.
                tiles[r][c] = roll < 7 ? '1' : roll < 9 ? '2' : roll < 19 ? '3' : '0';
                // Distance to the nearest map edge: in a map 10 wide and 8 high, column 9 of row 4
                // is ring 0. Rings 0 to 2 get their number as wave digit, and cells further in
                // keep the dot.
                const int ring = std::min(std::min(c, r), std::min(w - 1 - c, h - 1 - r));
                if (waves && ring < 3) wave[r][c] = static_cast<char>('0' + ring);
            }
        }
        // A null map means the layout was refused, and the loop draws a new size and new tiles.
        if (MapPtr m = make_map(tiles, wave)) return m;
    }
}

// A point in a random walkable cell.
inline std::pair<i64, i64> random_spot(Rng& rng, const Map& m) {
    // Ends only on a floor or grass cell, so the map needs at least one.
    for (;;) {
        const i64 c = pick(rng, 0, m.width - 1), r = pick(rng, 0, m.height - 1);
        const int t = m.tile[m.index(c, r)];
        // Cells are 500 units wide and the offset keeps the point at least 100 from every cell
        // edge: column 3 gives x from 1600 to 1900.
        if (t == TILE_FLOOR || t == TILE_GRASS) return {500 * c + pick(rng, 100, 400), 500 * r + pick(rng, 100, 400)};
    }
}

// Each edit is applied to a default Config, so a variant lists only what it changes. The lambdas
// must stay captureless to convert to this function pointer.
struct Variant {
    const char* name;
    void (*edit)(Config&);
};

inline const Variant kVariants[] = {
    {"defaults", [](Config&) {}},
    {"teams", [](Config& c) { c.MODE = 2; }},
    {"mark mode",
     [](Config& c) {
         // Below 1, so check_invariants skips its bound on the history length from REWIND_BACK.
         c.REWIND_BACK = 0;
         c.REWIND_T = 30;
         c.REWIND_MIN = 5;
         c.REWIND_PRE = 3;
         c.REWIND_CD = 15;
     }},
    {"quick actions",
     [](Config& c) {
         c.THROW_PRE = 1;
         c.THROW_POST = 0;
         c.THROW_CD = 2;
         c.KICK_PRE = 0;
         c.KICK_POST = 0;
         c.KICK_STUN = 1;
         c.DASH_PRE = 0;
         c.DASH_POST = 0;
         c.DASH_CD = 3;
         c.RECALL_DELAY = 0;
         c.RECALL_CD = 4;
         c.REWIND_CD = 10;
         c.REWIND_DUR = 1;
     }},
    {"early collapse",
     [](Config& c) {
         c.COL_START = 60;
         c.COL_EVERY = 15;
         c.COL_WARN = 0;
     }},
    {"hard walls, no clash, no daze",
     [](Config& c) {
         c.WALL_HP = 3;
         c.CLASH = 0;
         c.WALL_DAZE = 0;
     }},
    {"quick amp with vision",
     [](Config& c) {
         c.AMP_HOLD = 2;
         c.AMP_DUR = 30;
         c.AMP_RESPAWN = 5;
         c.AMP_SAFE = 5;
         c.AMP_VISION = 1;
     }},
    {"one knife, long history",
     [](Config& c) {
         c.KNIVES = 1;
         // Raises the bound from REWIND_BACK in check_invariants to 128 entries; kHistCap still
         // applies as well.
         c.REWIND_BACK = 127;
         c.REWIND_USES = 2;
         c.REWIND_CD = 20;
     }},
    {"five knives, no pull-back, no sight lines",
     [](Config& c) {
         // With five knives, each index from 0 to 4 that random_action draws for a recall names a
         // knife in play.
         c.KNIVES = 5;
         c.REWIND_KNIVES = 0;
         c.LOS_WALL = 0;
         c.LOS_GRASS = 0;
     }},
    {"short match", [](Config& c) { c.STEPS = 120; }},
};

// A start in the middle of things: knives in every state, a few ghosts, frozen
// and dead seats, cooldowns running, the amp on its way.
inline Game random_start(Rng& rng, const Config& cfg) {
    const MapPtr map = random_map(rng, chance(rng, 60));
    const int n = static_cast<int>(pick(rng, 2, 8));
    // The arena is built without seats, so the seat count is set by hand and the loop below fills
    // in every seat.
    Arena A(map, {}, cfg);
    A.g.seat_count = n;
    const int kn = knife_count(cfg);
    for (int s = 0; s < n; ++s) {
        const auto [x, y] = random_spot(rng, *map);
        A.g.spawn_x[s] = x;
        A.g.spawn_y[s] = y;
        Fighter& f = A.f(s);
        f = Fighter{};
        f[fs::team] = cfg.MODE == 2 ? s % 2 : s;
        f[fs::facing] = pick(rng, 0, 35999);
        // Every knife in play starts in hand and the other slots are absent; the rolls below then
        // move some knives out.
        for (int k = 0; k < kMaxKnives; ++k) A.knife(s, k)[ks::state] = k < kn ? KN_HAND : KN_ABSENT;
        A.place(s, x, y);
        for (int k = 0; k < kn; ++k) {
            // Of 100 rolls, 12 put the knife on the ground, 8 in flight from its owner's position
            // and 4 on its way back; the other 76 leave it in hand.
            const i64 roll = pick(rng, 0, 99);
            const auto [kx, ky] = random_spot(rng, *map);
            if (roll < 12) A.fly(s, k, kx, ky, 0, 0, KN_GROUND);
            else if (roll < 20)
                A.fly(s, k, x, y, pick(rng, -1000, 1000), pick(rng, -1000, 1000), KN_FLYING, pick(rng, 0, 9000));
            else if (roll < 24) A.fly(s, k, kx, ky, 0, 0, KN_RETURNING);
        }
        for (int slot : {fs::dash_cd, fs::throw_cd, fs::recall_cd, fs::exposed})
            if (chance(rng, 30)) f[slot] = pick(rng, 1, 30);
        if (chance(rng, 20)) f[fs::rewind_cd] = pick(rng, 1, 100);
        if (chance(rng, 10)) f[fs::amp] = pick(rng, 1, cfg.AMP_DUR);
        if (chance(rng, 5)) f[fs::ghost] = 1;
        if (chance(rng, 5)) f[fs::frozen] = 1;
        // Seats 0 and 1 are never dead at the start, which in MODE 2 leaves a living fighter on
        // both teams.
        if (s > 1 && chance(rng, 8)) {
            f[fs::alive] = 0;
            // The phase must change together with the alive flag, since check_invariants ties
            // PH_DEAD to being dead.
            f[fs::phase] = PH_DEAD;
            for (int k = 0; k < kMaxKnives; ++k) A.knife(s, k)[ks::state] = KN_ABSENT;
        }
        A.recount(s);
        if (f[fs::alive] == 0) f[fs::knives_in_hand] = 0;
    }
    A.g.amp_present = chance(rng, 50) ? 1 : 0;
    // A present amp must have no next tick scheduled, which -1 stands for; check_invariants
    // expects the same pairing.
    A.g.amp_next_tick = A.g.amp_present ? -1 : pick(rng, 0, 50);
    A.g.tick = pick(rng, 0, 30);
    if (chance(rng, 30)) A.g.snaps = std::make_shared<std::vector<Game::Snap>>(16);
    return A.g;
}

// Actions of every kind, aimed at other fighters or anywhere, with the odd
// malformed field.
inline Action random_action(Rng& rng, const Game& g, int s) {
    Action a;
    if (chance(rng, 70)) {
        a.move_x = pick(rng, -1200, 1200);
        a.move_y = pick(rng, -1200, 1200);
    }
    const i64 roll = pick(rng, 0, 99);
    // Of 100 rolls, 8 throw, 5 kick, 4 dash and 83 do nothing.
    a.kind = roll < 8 ? ACT_THROW : roll < 13 ? ACT_KICK : roll < 17 ? ACT_DASH : ACT_NONE;
    if (a.kind != ACT_NONE) {
        // The target may be dead or the fighter itself, which gives the direction (0, 0). The
        // clamp keeps the range valid for any seat count.
        const int t = static_cast<int>(pick(rng, 0, std::clamp(g.seat_count, 1, kMaxSeats) - 1));
        if (chance(rng, 70)) {
            a.dir_x = g.fighters[t][fs::x] - g.fighters[s][fs::x];
            a.dir_y = g.fighters[t][fs::y] - g.fighters[s][fs::y];
        } else if (chance(rng, 80)) {
            // Reached by 24 percent of the actions; the last 6 percent keep the default direction.
            a.dir_x = pick(rng, -1000, 1000);
            a.dir_y = pick(rng, -1000, 1000);
        }
    }
    const i64 sk = pick(rng, 0, 99);
    if (sk < 4) {
        a.skill = SKILL_RECALL;
        a.knife = pick(rng, 0, 4);
    } else if (sk < 6) {
        a.skill = SKILL_REWIND;
    }
    if (chance(rng, 20)) a.message = pick(rng, 0, 70000);
    // Runs last so that it overwrites fields chosen above. Each fault has a one percent chance,
    // and 94 of 100 actions pass unchanged.
    switch (pick(rng, 0, 99)) {
        case 0: a.valid = false; break;
        case 1: a.move_x = 1000001; break;
        case 2: a.kind = 4; break;
        case 3: a.skill = -1; break;
        case 4: a.dir_y = -2000000; break;
        case 5: a.knife = 5; break;
        default: break;
    }
    return a;
}

// Seats draw in order from one generator and the game is only read, so equal games with equal
// generators get equal actions. Entries past the seat count stay at their defaults.
inline std::array<Action, kMaxSeats> random_actions(Rng& rng, const Game& g) {
    std::array<Action, kMaxSeats> acts{};
    for (int s = 0; s < g.seat_count; ++s) acts[s] = random_action(rng, g, s);
    return acts;
}

}  // namespace kavro::test
