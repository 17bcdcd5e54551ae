// Candidate rating: play the candidate out for 11 or 14 ticks against the
// enemy model, then rate death, points and the position it leaves.
#include "bot/bot.hpp"
#include "bot/common.hpp"
#include "rules/walls.hpp"

namespace kavro::bot {
using detail::in_play;
using detail::wall_between;
using detail::dist2;
using detail::len_of;
using detail::unit_or_zero;

namespace {

i64 min_of(i64 a, i64 b) { return a < b ? a : b; }

}  // namespace

// Pull toward the map centre: straight when the way is clear, else progress
// along the route from the observed position.
i64 Bot::amp_term(i64 w, i64 px, i64 py, i64 ox, i64 oy, const Map& map) const {
    // Half of 500 units per cell: a map 40 cells wide has its centre at x 10000.
    const i64 cx = 250 * static_cast<i64>(map.width), cy = 250 * static_cast<i64>(map.height);
    const i64 dx = cx - px, dy = cy - py;
    // Runs from 0 at the centre down to -12000 * w. With w 3 and 5000 units to go it gives -15000.
    if (nav.line_clear(px, py, cx, cy)) return -w * min_of(len_of(dx, dy), 12000);
    i64 vx = 0, vy = 0;
    // The centre is hidden from the final position, so progress is measured from the observed one,
    // along the straight line if that is clear and along the route if not. Without a direction the
    // worst value applies.
    if (nav.line_clear(ox, oy, cx, cy)) {
        if (cx == ox && cy == oy) return -12000 * w;
        vx = cx - ox;
        vy = cy - oy;
    } else if (!nav.dir_to(ox, oy, cx, cy, vx, vy)) {
        return -12000 * w;
    }
    i64 ux = 0, uy = 0;
    if (!unit1000(vx, vy, ux, uy)) return -12000 * w;
    // The unit vector is in thousandths, hence the division. With w 3, progress of 1000 gives
    // -18000; no progress at all rates like a clear distance of 8000.
    return w * 2 * (tdiv(ux * (px - ox) + uy * (py - oy), 1000) - 4000);
}

// Returns the rating and fills two outputs. death_penalty is 0 if the own fighter survives and
// negative if not, which Bot::decide uses to tell survivors apart; kick_flag says that the own
// fighter knocked an enemy back. The rollout runs on a copy, so predicted still holds the starting
// state for the terms below.
i64 Bot::evaluate_cand(const GameInfo& gi, const Obs& obs, const Game& predicted, const Action& cand, int target,
                       i64 engage_range, bool dodge, i64& death_penalty, bool& kick_flag) const {
    const Config& cfg = gi.cfg;
    const Map& map = detail::game_map(gi, predicted);
    const int own = detail::own_seat(gi);
    const int n = detail::game_seats(predicted);
    const int kn = detail::knives_n(cfg);
    const Fighter& me_obs = obs.fighters[own];
    const i64 obs_x = me_obs[fs::x], obs_y = me_obs[fs::y];
    auto enemy = [&](int s) { return s != own && gi.team[s] != gi.team[own]; };

    Game sim = predicted;
    int enemies_in_play = 0;
    bool enemy_can_rewind = false;
    for (int s = 0; s < n; ++s) {
        if (!enemy(s) || !in_play(predicted.fighters[s])) continue;
        ++enemies_in_play;
        enemy_can_rewind = enemy_can_rewind || predicted.fighters[s][fs::rewind_cd] <= 3;
    }
    // One enemy or none is played out for 14 ticks, two or more for 11.
    const int horizon = enemies_in_play < 2 ? 14 : 11;
    const i64 delay = cfg.DELAY + 1;
    const int react = delay < 1 ? 1 : (delay > 5 ? 5 : static_cast<int>(delay));
    // me refers into sim and changes with every step, so the starting values have to be copied out
    // before the loop.
    Fighter& me = sim.fighters[own];
    const i64 score0 = me[fs::score], amp0 = me[fs::amp], amp_hold0 = me[fs::amp_hold];
    const i64 clashes0 = me[fs::n_clashes];
    int death_step = -1, first_score_step = 100;
    bool got_kicked = false, kicked_someone = false, wall_slam = false;
    i64 enemy_knife_d2 = 1000000000, own_knife_d2 = 1000000000;

    for (int i = 0; i < horizon; ++i) {
        Action acts[kMaxSeats];
        if (i == 0) {
            acts[own] = cand;
        } else if (me[fs::alive] != 0) {
            const i64 x = me[fs::x], y = me[fs::y];
            i64 mx = cand.move_x, my = cand.move_y;
            // A plain move is held through ticks 1 to 4 and only turned when the spot a quarter of
            // the vector ahead cannot be walked. After that, and from tick 1 for other kinds, the
            // fighter dodges knives and takes the safe direction.
            if (i > 4 || cand.kind != ACT_NONE) {
                i64 dx = 0, dy = 0;
                if (compute_knife_dodge(gi, sim, own, dx, dy)) mx = dx, my = dy;
                safe_move_dir(gi, x, y, sim.tick, mx, my);
            } else if (mx != 0 || my != 0) {
                if (!detail::walkable_at(gi, x + tdiv(mx, 4), y + tdiv(my, 4), sim.tick))
                    safe_move_dir(gi, x, y, sim.tick, mx, my);
            }
            Action& a = acts[own];
            a.move_x = mx;
            a.move_y = my;
            // Follow a kick with a throw at the knocked-back enemy.
            if (me[fs::phase] == PH_IDLE && me[fs::safe] == 0 && me[fs::knives_in_hand] > 0 && me[fs::throw_cd] == 0) {
                for (int s = 0; s < n; ++s) {
                    const Fighter& e = sim.fighters[s];
                    if (!enemy(s) || !in_play(e) || e[fs::phase] != PH_KNOCKED || e[fs::kicked_by] != own ||
                        e[fs::phase_timer] <= 1)
                        continue;
                    // Leads the enemy by three ticks of its knockback: at x 1000 with vx 200 the
                    // aim is x 1600.
                    const i64 ax = e[fs::x] + 3 * e[fs::vx], ay = e[fs::y] + 3 * e[fs::vy];
                    if (wall_between(map, x, y, ax, ay)) continue;
                    a.move_x = a.dir_x = ax - x;
                    a.move_y = a.dir_y = ay - y;
                    a.kind = ACT_THROW;
                    // Corrects only the movement; the throw keeps its direction.
                    safe_move_dir(gi, x, y, sim.tick, a.move_x, a.move_y);
                    break;
                }
            }
        }
        for (int s = 0; s < n; ++s)
            if (s != own && in_play(sim.fighters[s])) acts[s] = sim_enemy_act(gi, sim, s, i, react);
        sim.over = false;
        // Read before the step, because me shows the new state afterwards.
        const i64 score_before = me[fs::score], phase_before = me[fs::phase];
        sim.step(acts);
        if (me[fs::score] > score_before && i < first_score_step) first_score_step = i;
        if (me[fs::alive] == 0) {
            if (death_step == -1) death_step = i;
            // The rollout goes on after a death, so points scored later, by a knife still in the
            // air for instance, count in gained. The measurements below are skipped.
            continue;
        }
        // Only the change into the knocked phase counts, so a fighter that starts out knocked back
        // is not charged for it.
        got_kicked = got_kicked || (phase_before != PH_KNOCKED && me[fs::phase] == PH_KNOCKED);
        for (int s = 0; s < n; ++s) {
            if (!enemy(s)) continue;
            const Fighter& e = sim.fighters[s];
            if (e[fs::alive] != 0 && e[fs::phase] == PH_KNOCKED && e[fs::kicked_by] == own) {
                kicked_someone = true;
                // Standing still with more than 9 ticks of knockback left means that something
                // stopped the enemy early.
                if (e[fs::vx] == 0 && e[fs::vy] == 0) wall_slam = wall_slam || e[fs::phase_timer] > 9;
            }
            // Comes before the in_play test on purpose: knives of an enemy that has died can still
            // hit.
            for (int k = 0; k < kn; ++k) {
                const Knife& K = sim.knives[s][k];
                if (K[ks::state] == KN_FLYING || K[ks::state] == KN_RETURNING)
                    enemy_knife_d2 = min_of(enemy_knife_d2, dist2(K[ks::x], K[ks::y], me[fs::x], me[fs::y]));
            }
            if (!in_play(e)) continue;
            for (int k = 0; k < kn; ++k) {
                const Knife& K = sim.knives[own][k];
                if (K[ks::state] == KN_FLYING || K[ks::state] == KN_RETURNING)
                    own_knife_d2 = min_of(own_knife_d2, dist2(K[ks::x], K[ks::y], e[fs::x], e[fs::y]));
            }
        }
    }
    kick_flag = kicked_someone;
    const i64 gained = me[fs::score] - score0;

    if (death_step != -1) {
        // Dying at step 0 gives -10000000, at step 13 -8050000. One more tick alive is worth
        // 150000 and a point only 20000, so among deaths the later one usually wins.
        death_penalty = 150000 * static_cast<i64>(death_step) - 10000000;
        return death_penalty + 20000 * gained;
    }
    death_penalty = 0;

    // A seat that was out of sight and dies in the rollout stood at a guessed position, so the
    // whole gain is then not counted as real.
    bool speculative = false;
    for (int s = 0; s < n; ++s) {
        const Fighter& f = predicted.fighters[s];
        if (s != own && f[fs::alive] != 0 && f[fs::visible] == 0 && sim.fighters[s][fs::alive] == 0) speculative = true;
    }
    const bool real_gain = gained > 0 && !speculative;
    const bool quiet = !real_gain;
    const i64 px = me[fs::x], py = me[fs::y];
    i64 r = got_kicked ? -48000 : 0;

    // Points.
    if (real_gain) {
        // One point at step 4 gives 62000 - 2000 = 60000. If an enemy has had time to react and
        // can rewind, 78 percent of it is left: 46800.
        i64 reward = 62000 * gained - 500 * static_cast<i64>(first_score_step);
        if (first_score_step >= react && enemy_can_rewind) reward = fdiv(reward * 78, 100);
        r += reward;
    }
    // A throw with an idle enemy in kick range invites the kick.
    if (cand.kind == ACT_THROW && n > 0) {
        for (int s = 0; s < n; ++s) {
            const Fighter& e = predicted.fighters[s];
            if (!enemy(s) || !in_play(e) || e[fs::phase] != PH_IDLE || e[fs::safe] != 0) continue;
            // Measured from the observed own position, where the wind-up begins. Each such enemy
            // without a wall between costs 22000.
            if (len_of(e[fs::x] - obs_x, e[fs::y] - obs_y) > cfg.KICK_REACH + 350) continue;
            if (!wall_between(map, e[fs::x], e[fs::y], obs_x, obs_y)) r -= 22000;
        }
    }
    if (quiet && kicked_someone && !got_kicked) r += wall_slam ? 42000 : 22000;
    // Enemy knives that came close.
    if (enemy_knife_d2 <= 2102499) {
        // Under 1450 units the cost grows as the knife comes closer: 12600 at 1000, then a jump
        // below 950, 23500 at 900. The value for 0 matches the formula at d 0.
        if (enemy_knife_d2 == 0) {
            r -= 122500;
        } else {
            const i64 d = isqrt(enemy_knife_d2);
            r -= d <= 949 ? (950 - d) * 110 + 18000 : 28 * (1450 - d);
        }
    }
    if (quiet && dodge && (cand.kind == ACT_THROW || cand.kind == ACT_KICK)) r -= 26000;
    // The amp.
    if (amp0 == 0 && me[fs::amp] > 0) {
        r += 58000;
    } else if (sim.amp_present != 0) {
        // Pays for a growing hold on the amp, 1800 for each tick held, and for nothing if the hold
        // did not grow.
        if (me[fs::amp_hold] > amp_hold0) r += 1800 * me[fs::amp_hold];
        const i64 cx = 250 * static_cast<i64>(map.width), cy = 250 * static_cast<i64>(map.height);
        // Counts the other seats near the centre, team mates included. Two or more switch the pull
        // off.
        int crowd = 0;
        for (int s = 0; s < kMaxSeats; ++s)
            if (s != own && tracks[s].alive && len_of(tracks[s].x - cx, tracks[s].y - cy) <= 2199) ++crowd;
        if (obs.seat_count <= 0 || crowd < 2) r += amp_term(3, px, py, obs_x, obs_y, map);
    } else if (obs.amp_next_tick >= 0 && obs.amp_next_tick - obs.tick <= 65) {
        r += amp_term(2, px, py, obs_x, obs_y, map);
    }
    // Knives in hand, or on their way back.
    const i64 held = me[fs::knives_in_hand];
    bool recalling = false;
    for (int k = 0; k < kn; ++k) {
        const Knife& K = sim.knives[own][k];
        recalling = recalling || K[ks::state] == KN_RETURNING || K[ks::recall_delay] > 0;
    }
    // One knife in hand gives 1500, two give 1800. An empty hand costs 8000 only if no knife is
    // coming back and the recall is more than 12 ticks off.
    if (held > 0) r += 300 * held + 1200;
    else if (!recalling && me[fs::recall_cd] > 12) r -= 8000;

    // By kind of candidate.
    if (cand.kind == ACT_DASH) {
        bool crowded = false;
        for (int s = 0; s < kMaxSeats; ++s)
            if (enemy(s) && tracks[s].alive && len_of(tracks[s].x - px, tracks[s].y - py) <= cfg.KICK_REACH + 649)
                crowded = true;
        // The dash is cheap only early in the amp, with more than 9 safe ticks left and no tracked
        // enemy near. With AMP_DUR 300 and AMP_SAFE 30, amp must be above 270.
        const bool fresh_amp = predicted.cfg.AMP_SAFE >= 1 && me_obs[fs::amp] > cfg.AMP_DUR - cfg.AMP_SAFE &&
                               me_obs[fs::safe] > 9 && !crowded;
        // 500000 outweighs the usual gains but stays far from the cost of dying, so a dash wins
        // mainly when the other candidates die.
        r -= fresh_amp ? 6000 : 500000;
    } else if (cand.kind == ACT_KICK) {
        if (quiet && !kicked_someone) r -= 26000;
    } else if (cand.kind == ACT_THROW && quiet && !kicked_someone) {
        // Called on the spot, so that a return ends only the throw terms and not the whole rating.
        [&] {
            if (me[fs::n_clashes] > clashes0) {
                r -= 9000;
                return;
            }
            // The last knife, with neither recall nor rewind soon ready and no amp. Throwing it
            // costs 9500 if there is no target in play, or an idle one 2600 or more away.
            if (me_obs[fs::knives_in_hand] == 1 && me_obs[fs::recall_cd] > 14 && me_obs[fs::rewind_cd] > 16 &&
                !recalling && me_obs[fs::amp] == 0) {
                if (target < 0 || target >= n || predicted.fighters[target][fs::alive] == 0 ||
                    predicted.fighters[target][fs::ghost] != 0) {
                    r -= 9500;
                    return;
                }
                const Fighter& t = predicted.fighters[target];
                if (t[fs::phase] == PH_IDLE && len_of(t[fs::x] - obs_x, t[fs::y] - obs_y) >= 2600) {
                    r -= 9500;
                    return;
                }
            }
            if (dodge || got_kicked) {
                r -= 3500;
            } else if (own_knife_d2 == 0) {
                r += 4400 + (recalling ? 2400 : 0);
            } else {
                const i64 d = isqrt(own_knife_d2);
                // The closer the knife came to an enemy, the better: 2400 at 1000 units, 702 at
                // 1849, and a flat loss beyond.
                if (d <= 1849) r += 2 * (2200 - d) + (recalling ? 2400 : 0);
                else r -= 2000;
            }
        }();
    }
    // Rewinding without a gain is expensive, except as a way out of a knockback with more than 3
    // ticks left.
    if (cand.skill == SKILL_REWIND && quiet)
        r -= me_obs[fs::phase] == PH_KNOCKED && me_obs[fs::phase_timer] > 3 ? 4000 : 36000;

    // Own knives on the ground or coming back.
    const EnemyTrack* tt = target >= 0 && target < kMaxSeats && tracks[target].alive ? &tracks[target] : nullptr;
    const bool can_rewind_soon = me[fs::rewind_cd] <= 12 && me[fs::mark_set] == 0;
    for (int k = 0; k < kn; ++k) {
        const Knife& K = sim.knives[own][k];
        const i64 kx = K[ks::x], ky = K[ks::y];
        if (K[ks::state] == KN_GROUND) {
            if (wall_between(map, kx, ky, px, py)) {
                r -= 1200;
            } else if (tt) {
                // 2560000 is 1600 squared: the target is that close to the line from the knife to
                // the own fighter. The sweep test below uses 1000.
                if (pt_seg_dist2(tt->x, tt->y, kx, ky, px, py) < 2560000) r += 1500;
                if (can_rewind_soon && !wall_between(map, kx, ky, tt->x, tt->y) &&
                    min_sweep_fan_dist2(tt->x, tt->y, kx, ky, px, py, me[fs::mark_x], me[fs::mark_y]) < 1000000)
                    r += 2800;
            }
        } else if (K[ks::state] == KN_RETURNING || K[ks::recall_delay] > 0) {
            if (wall_between(map, kx, ky, px, py)) r -= 1500;
            for (int s = 0; s < kMaxSeats; ++s) {
                const EnemyTrack& t = tracks[s];
                if (!enemy(s) || !t.alive || wall_between(map, kx, ky, t.x, t.y)) continue;
                // Adds up over knives and enemies: 3000 for each tracked enemy less than 1300 from
                // the knife's line home.
                if (pt_seg_dist2(t.x, t.y, kx, ky, px, py) <= 1689999) r += 3000;
            }
        }
    }
    // Footing.
    if (!nav.strict_at(px, py)) r -= 15000;

    // Per enemy: cornered against walls or pits, and rewind landings.
    if (obs.seat_count >= 1) {
        for (int s = 0; s < kMaxSeats; ++s) {
            const EnemyTrack& t = tracks[s];
            if (!enemy(s) || !t.alive) continue;
            const i64 d = len_of(px - t.x, py - t.y);
            if (d >= 1 && d <= 3099) {
                i64 ux = 0, uy = 0;
                unit_or_zero(px - t.x, py - t.y, ux, uy);
                // Looks behind the own fighter, straight away from the enemy, where a kick would
                // send it. A wall ends the search without cost because it stops the body before
                // any pit beyond; a pit costs 20000 with the enemy under 2200 away, else 10000.
                for (i64 a : {650, 1250, 1850, 2450}) {
                    const i64 qx = px + rdiv(ux * a, 1000), qy = py + rdiv(uy * a, 1000);
                    if (body_in_wall(map, cfg.BODY_R, qx, qy)) break;
                    if (!detail::walkable(cell_of_point(cfg, map, qx, qy, sim.tick + 6))) {
                        r -= d < 2200 ? 20000 : 10000;
                        break;
                    }
                }
            }
            if (s < n) {
                const Fighter& f = predicted.fighters[s];
                if (in_play(f) && f[fs::phase] == PH_REWIND) {
                    const i64 dr = len_of(px - t.rewind_x, py - t.rewind_y);
                    // Within 1650 of the landing point each unit closer costs 16, so 650 away
                    // costs 16000.
                    if (dr <= 1649) r -= 16 * (1650 - dr);
                }
            }
        }
    }

    // Enemy knives that could still come our way.
    if (cfg.KNIVES > 0) {
        for (int s = 0; s < kMaxSeats; ++s) {
            const EnemyTrack& t = tracks[s];
            if (!enemy(s) || !t.alive || s >= n) continue;
            for (int k = 0; k < kn; ++k) {
                const Knife& K = sim.knives[s][k];
                const i64 kx = K[ks::x], ky = K[ks::y], rd = K[ks::recall_delay];
                // Knives neither in flight nor on the ground matter only while a recall is
                // pending.
                if (K[ks::state] != KN_FLYING && K[ks::state] != KN_GROUND && rd == 0) continue;
                if (wall_between(map, kx, ky, px, py)) continue;
                const i64 e2 = pt_seg_dist2(px, py, kx, ky, t.x, t.y);
                // At 650 from the line between knife and enemy, a recall that is merely possible
                // costs 4500 and one already pending 13500.
                if (rd < 1) {
                    if (e2 <= 1322499 && t.recall_cd <= 18) r -= 9 * (1150 - isqrt(e2));
                } else if (e2 <= 1959999) {
                    r -= 18 * (1400 - isqrt(e2));
                }
                if (t.rewind_cd > 30) continue;
                const i64 f2 = min_sweep_fan_dist2(px, py, kx, ky, t.x, t.y, t.rewind_x, t.rewind_y);
                if (f2 > 2722499) continue;
                const i64 p = 1650 - isqrt(f2);
                // A rewind 9 to 30 ticks off costs 10 per unit inside 1650, one within 8 ticks 22.
                // A knife lying close by adds to the latter.
                if (t.rewind_cd > 8) {
                    r -= 10 * p;
                    continue;
                }
                r -= 22 * p;
                const i64 dk = len_of(kx - px, ky - py);
                if (K[ks::state] == KN_GROUND && t.rewind_cd < 7 && f2 <= 1439999 && dk <= 2149) r -= 14 * (2150 - dk);
            }
        }
    }

    // The target: range, progress along the route, cover.
    if (tt) {
        const i64 tx = tt->x, ty = tt->y;
        const i64 dt = len_of(tx - px, ty - py);
        const bool far = dt > 3800;
        const bool clear = nav.line_clear(px, py, tx, ty);
        // With the way blocked, distance says little, so progress from the observed position along
        // the route is paid at one and a half: 400 units give 600.
        if (!clear && dt > 1800) {
            i64 vx = 0, vy = 0;
            if (nav.dir_to(obs_x, obs_y, tx, ty, vx, vy)) {
                i64 ux = 0, uy = 0;
                unit_or_zero(vx, vy, ux, uy);
                r += tdiv(tdiv((px - obs_x) * ux + (py - obs_y) * uy, 1000) * 3, 2);
            }
        } else {
            r -= iabs(engage_range - dt);
            // Discourages ending close to an idle enemy that could kick, by 5 per unit inside
            // KICK_REACH + 350, unless the own fighter has the amp.
            if (tt->phase == PH_IDLE && tt->safe == 0 && me[fs::amp] == 0 && dt <= cfg.KICK_REACH + 349 &&
                !wall_between(map, px, py, tx, ty))
                r -= 5 * (cfg.KICK_REACH + 350 - dt);
        }
        // Cover counts when the target can soon throw and the own fighter cannot answer, being on
        // cooldown or too far away.
        if ((me[fs::throw_cd] > 6 || far) && tt->knives_in_hand > 0 && tt->throw_cd < 7) {
            if (wall_between(map, px, py, tx, ty)) r += 1500;
            else if (cell_of_point(cfg, map, px, py, sim.tick) == TILE_GRASS && dt > cfg.SEE_R && me[fs::exposed] == 0)
                r += 1700;
        }
        // A target lost from sight in the last 45 ticks may be near, so standing close to a wall,
        // with little room to dodge, costs extra.
        if (!tt->seen && obs.tick - tt->last_seen <= 45 && dt <= 3199 && body_in_wall(map, cfg.BODY_R + 350, px, py))
            r -= 2400;
    }

    // Crossfire between two enemies on opposite sides.
    i64 ex[kMaxSeats], ey[kMaxSeats], ed[kMaxSeats];
    int m = 0;
    for (int s = 0; s < kMaxSeats; ++s) {
        if (!enemy(s) || !tracks[s].alive) continue;
        ex[m] = tracks[s].x;
        ey[m] = tracks[s].y;
        ed[m] = len_of(ex[m] - px, ey[m] - py);
        ++m;
    }
    if (m > 1) {
        for (int i = 0; i < m; ++i) {
            for (int j = i + 1; j < m; ++j) {
                if (ed[i] < 1 || ed[i] > 5800 || ed[j] < 1 || ed[j] > 5800) continue;
                const i64 dot = (ex[i] - px) * (ex[j] - px) + (ey[i] - py) * (ey[j] - py);
                // True when the two directions are more than about 110 degrees apart. Enemies 3000
                // away on opposite sides give a dot product of -9000000 against a bound of
                // -3150000. Each such pair with both lines open costs 7500.
                if (dot < tdiv(-35 * ed[i] * ed[j], 100) && !wall_between(map, px, py, ex[i], ey[i]) &&
                    !wall_between(map, px, py, ex[j], ey[j]))
                    r -= 7500;
            }
        }
    }
    return r;
}

}  // namespace kavro::bot
