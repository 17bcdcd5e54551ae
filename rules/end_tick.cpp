// End of tick: pit falls, deaths and scoring, knife counts and statistics,
// cooldowns, collapse announcements, the amp, the tick advance and match end.
#include "geometry/intmath.hpp"
#include "rules/game.hpp"
#include "rules/scratch.hpp"

namespace kavro {

// Pit falls only mark their victims in the scratch, next to hits already noted there, and the loop
// after them kills each marked fighter once. Since hits are fixed before the first kill, two
// fighters can take each other out in the same tick. The steps before the advance still see the
// tick just played, which is why they compare against tick + 1.
void Game::end_of_tick(const Map& live, TickScratch& t) {
    fall_into_pits(live, t);
    const int n = seats();
    for (int v = 0; v < n; ++v)
        if (t.hit[v]) kill(v, t);
    count_knives_and_ticks();
    run_down_cooldowns();
    announce_collapses();
    contest_amp();
    // 7. The tick ends.
    ++tick;
    check_over();
    write_snapshot();
}

// 1. Pit falls: a fighter standing on a pit falls unless airborne, knocked,
// rewinding or a ghost; the kicker, if any, gets the kill.
void Game::fall_into_pits(const Map& live, TickScratch& t) {
    const int n = seats();
    for (int s = 0; s < n; ++s) {
        Fighter& f = fighters[s];
        if (f[fs::alive] == 0 || f[fs::ghost] != 0 || f[fs::dashing] != 0 || f[fs::phase] == PH_KNOCKED ||
            f[fs::phase] == PH_REWIND)
            continue;
        // A point on the border between a pit and another tile counts as floor, so a fighter
        // exactly on the edge does not fall.
        if (cell_of_point(cfg, live, f[fs::x], f[fs::y], tick) != TILE_PIT) continue;
        // A hit already noted this tick keeps its own cause and hitter; the pit event is added
        // either way.
        if (!t.hit[s]) {
            t.hit[s] = true;
            t.cause[s] = DEATH_PIT;
            t.hitter[s] = f[fs::kicked_by];
            t.kill_type[s] = KILL_PIT;
        }
        add_event(EV_OVER_PIT, s, f[fs::kicked_by], f[fs::x], f[fs::y]);
    }
}

// 2. A death and its scoring: the victim's record is cleared, its knives lost
// or left to vanish, and the killer credited.
void Game::kill(int v, const TickScratch& t) {
    const int kn = knife_n();
    Fighter& V = fighters[v];
    const std::int64_t k = t.hitter[v];
    V[fs::vx] = V[fs::vy] = 0;
    V[fs::alive] = 0;
    V[fs::mark_set] = 0;
    V[fs::hist_len] = 0;
    V[fs::phase] = PH_DEAD;
    V[fs::phase_timer] = 0;
    for (int slot : {fs::dir_x, fs::dir_y, fs::dash_cd, fs::throw_cd, fs::recall_cd, fs::rewind_cd, fs::mark_timer,
                     fs::safe, fs::amp, fs::amp_hold})
        V[slot] = 0;
    V[fs::death_tick] = tick;
    V[fs::death_cause] = t.cause[v];
    V[fs::killer] = k;
    for (int j = 0; j < kn; ++j) {
        Knife& K = knives[v][j];
        K[ks::recall_delay] = 0;
        switch (K[ks::state]) {
            // A flying knife outlives its owner for now and is only marked, while the other states
            // end at once.
            case KN_FLYING: K[ks::vanish] = 1; break;
            case KN_HAND:
                K[ks::state] = KN_ABSENT;
                K[ks::dir_x] = K[ks::dir_y] = 0;
                break;
            case KN_GROUND:
            case KN_RETURNING:
                add_event(EV_KNIFE_LOST, v, j, K[ks::x], K[ks::y]);
                K[ks::state] = KN_ABSENT;
                K[ks::dir_x] = K[ks::dir_y] = 0;
                break;
            default: break;
        }
    }
    // A killer outside the seat records is remembered but not credited.
    if (k >= 0 && k != v && k < kMaxSeats) {
        Fighter& K = fighters[k];
        // Kills count teammates too, but points, the count by type and the score event are for
        // opponents only.
        ++K[fs::kills];
        if (K[fs::team] == V[fs::team]) {
            ++K[fs::n_team_kills];
        } else {
            // The clamp keeps the index inside the record: kills_by_type starts at slot 449, so
            // type 5 lands on 454, the last of 455 slots.
            const std::int64_t type = t.kill_type[v] < 0 ? 0 : (t.kill_type[v] > 5 ? 5 : t.kill_type[v]);
            const std::int64_t points = cfg.SCORE_KILL + kill_bonus(cfg, type);
            K[fs::score] += points;
            ++K[fs::kills_by_type + type];
            add_event(EV_SCORE, k, points, type, v);
        }
        if (t.cause[v] == DEATH_KNIFE) {
            ++K[fs::n_knife_kills];
            if (t.return_hit[v]) ++K[fs::n_return_kills];
        } else {
            ++K[fs::n_pit_kills];
        }
    }
    add_event(EV_DEATH, v, t.cause[v], k, 0);
}

// 3. Knives in hand and the per-tick statistics.
void Game::count_knives_and_ticks() {
    const int n = seats(), kn = knife_n();
    for (int s = 0; s < n; ++s) {
        Fighter& f = fighters[s];
        std::int64_t held = 0;
        for (int j = 0; j < kn; ++j) {
            Knife& K = knives[s][j];
            if (K[ks::state] != KN_FLYING && K[ks::state] != KN_RETURNING) K[ks::age] = 0;
            if (K[ks::state] == KN_HAND) ++held;
        }
        f[fs::knives_in_hand] = f[fs::alive] != 0 ? held : 0;
    }
    for (int s = 0; s < n; ++s) {
        Fighter& f = fighters[s];
        if (f[fs::alive] == 0) continue;
        if (map && cell_of_point(cfg, *map, f[fs::x], f[fs::y], tick) == TILE_GRASS) ++f[fs::n_grass_ticks];
        // Uses the count set in the loop above, so it reflects this tick's knives and not the
        // previous tick's.
        if (f[fs::knives_in_hand] == 0) ++f[fs::n_empty_ticks];
    }
}

// 4. Cooldowns; used-up rewinds never count down.
void Game::run_down_cooldowns() {
    const int n = seats();
    for (int s = 0; s < n; ++s) {
        Fighter& f = fighters[s];
        // Only the idle phase's timer runs down here; a timer of another phase is left alone.
        if (f[fs::phase] == PH_IDLE && f[fs::phase_timer] > 0) --f[fs::phase_timer];
        for (int slot : {fs::exposed, fs::dash_cd, fs::throw_cd, fs::recall_cd, fs::safe, fs::amp})
            if (f[slot] > 0) --f[slot];
        // A value of 999999 still counts down, while 1000000 stays put and so keeps meaning used
        // up.
        if (f[fs::rewind_cd] >= 1 && f[fs::rewind_cd] < kRewindUsedUp) --f[fs::rewind_cd];
        if (f[fs::mark_set] != 0 && f[fs::phase] != PH_REWIND && f[fs::mark_timer] > 0) --f[fs::mark_timer];
    }
}

// 5. Collapse announcements for the coming tick.
void Game::announce_collapses() {
    const std::int64_t waves = map ? map->wave_count : 0;
    for (std::int64_t i = 0; i < waves; ++i) {
        // Events come one tick ahead of the fall. With COL_START 100, COL_EVERY 50 and COL_WARN
        // 10, wave 1 is due at 150: the warning is added at the end of tick 139 and the collapse
        // at the end of tick 149. The 128-bit sums cannot wrap on extreme settings.
        const __int128 due = wave_due(cfg, i), next = static_cast<__int128>(tick) + 1;
        if (next == due - cfg.COL_WARN) add_event(EV_COL_WARN, i, 0, 0, 0);
        if (next == due) {
            add_event(EV_COLLAPSE, i, 0, 0, 0);
            if (cfg.COL_WARN == 0) add_event(EV_COL_WARN, i, 0, 0, 0);
        }
    }
}

// 6. The amp at the map centre: held alone for AMP_HOLD ticks it is taken;
// it comes back AMP_RESPAWN ticks after its effect ends.
void Game::contest_amp() {
    const int n = seats();
    const std::int64_t cx = map ? centre_x(*map) : 0;
    const std::int64_t cy = map ? centre_y(*map) : 0;
    if (amp_present != 0) {
        int inside = 0, z = -1;
        for (int s = 0; s < n; ++s) {
            Fighter& f = fighters[s];
            const std::int64_t dx = f[fs::x] - cx, dy = f[fs::y] - cy;
            if (f[fs::alive] != 0 && f[fs::ghost] == 0 && f[fs::phase] != PH_REWIND &&
                dx * dx + dy * dy <= cfg.AMP_R * cfg.AMP_R) {
                ++inside;
                z = s;
            } else {
                // Leaving the circle, dying or rewinding loses the whole hold, not just a tick of
                // it.
                f[fs::amp_hold] = 0;
            }
        }
        // With two or more inside nobody gains, yet each keeps the hold gathered so far. z is the
        // last fighter found, so it is the sole holder only when the count is 1.
        if (inside == 1) {
            Fighter& f = fighters[z];
            // Being knocked pauses the hold without resetting it.
            if (f[fs::phase] != PH_KNOCKED) ++f[fs::amp_hold];
            if (f[fs::amp_hold] >= cfg.AMP_HOLD) {
                f[fs::amp_hold] = 0;
                // Cooldowns have already run down this tick, so the effect starts at its full
                // length.
                f[fs::amp] = cfg.AMP_DUR;
                f[fs::recall_cd] = pct(f[fs::recall_cd], cfg.AMP_CD);
                if (f[fs::rewind_cd] < kRewindUsedUp) f[fs::rewind_cd] = pct(f[fs::rewind_cd], cfg.AMP_CD);
                if (cfg.AMP_DASH != 0) f[fs::dash_cd] = pct(f[fs::dash_cd], cfg.AMP_CD);
                if (cfg.AMP_THROW != 0) f[fs::throw_cd] = pct(f[fs::throw_cd], cfg.AMP_CD);
                ++f[fs::n_amps];
                amp_present = 0;
                // Taken at tick 200 with AMP_DUR 50 and AMP_RESPAWN 100, the effect covers ticks
                // 201 to 250 and this gives 351. The amp is then put back at the end of tick 350,
                // ready for tick 351.
                amp_next_tick = tick + 1 + cfg.AMP_DUR + cfg.AMP_RESPAWN;
                add_event(EV_AMP_TAKEN, z, cx, cy, 0);
            }
        }
    } else {
        for (int s = 0; s < n; ++s) fighters[s][fs::amp_hold] = 0;
        // A negative time means no return is scheduled, and it is set again on each spawn.
        if (amp_next_tick >= 0 && amp_next_tick <= tick + 1) {
            amp_present = 1;
            amp_next_tick = -1;
            add_event(EV_AMP_SPAWN, cx, cy, 0, 0);
        }
    }
}

// Runs after the tick advance, so STEPS is compared with the number of the coming tick.
// Elimination is tested before the time limit and therefore decides when both occur together. The
// winner is a side, 0 or 1, in mode 2 and a seat otherwise, with -1 for a draw.
void Game::check_over() {
    const int n = seats();
    if (cfg.MODE == 2) {
        std::int64_t c[2] = {0, 0};
        // The lowest bit picks the side, so even team numbers count for side 0 and odd ones for
        // side 1.
        for (int s = 0; s < n; ++s)
            if (fighters[s][fs::alive] != 0) ++c[fighters[s][fs::team] & 1];
        if (n <= 0 || (c[0] == 0 && c[1] == 0)) {
            over = true;
            winner = -1;
        } else if (c[0] == 0) {
            over = true;
            winner = 1;
        } else if (c[1] == 0) {
            over = true;
            winner = 0;
        } else if (tick >= cfg.STEPS) {
            over = true;
            // At the time limit the side with more fighters alive wins, and equal numbers draw.
            winner = c[0] > c[1] ? 0 : (c[0] < c[1] ? 1 : -1);
        }
    } else {
        std::int64_t alive = 0, last = -1;
        for (int s = 0; s < n; ++s)
            if (fighters[s][fs::alive] != 0) ++alive, last = s;
        if (n <= 0 || alive <= 1) {
            over = true;
            winner = alive == 1 ? last : -1;
        } else if (tick >= cfg.STEPS) {
            over = true;
            // Without teams, two or more survivors at the limit always draw, whatever their
            // scores.
            winner = -1;
        }
    }
    // The tick has already moved on, so one is taken off to date the event to the tick that ended
    // the match.
    if (over && record_events) events.push_back(Event{tick - 1, EV_MATCH_OVER, winner, 0, 0, 0});
}

}  // namespace kavro
