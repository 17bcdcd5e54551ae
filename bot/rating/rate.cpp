// The rating of a candidate's play-out: a sum of named terms.
#include "bot/common.hpp"
#include "bot/rating/rating.hpp"
#include "bot/seg_dist.hpp"
#include "rules/walls.hpp"

namespace kavro::bot {
using detail::in_play;
using detail::len_of;
using detail::unit_or_zero;
using detail::wall_between;

namespace {

i64 min_of(i64 a, i64 b) { return a < b ? a : b; }

// Pull toward the map centre: straight when the way is clear, else progress
// along the route from the observed position.
i64 amp_term(const NavGrid& nav, const Params& p, i64 w, i64 px, i64 py, i64 ox, i64 oy, const Map& map) {
    // The straight case charges the distance left to the centre, capped so that far positions rate
    // alike. With w = 3, a distance of 500 under the cap gives -1500.
    const i64 cx = centre_x(map), cy = centre_y(map);
    const i64 dx = cx - px, dy = cy - py;
    if (nav.line_clear(px, py, cx, cy)) return -w * min_of(len_of(dx, dy), p.amp_pull_cap);
    i64 vx = 0, vy = 0;
    // The route direction is taken at the observed position, not where the play-out ended, so
    // candidates rated on the same tick are measured along the same direction. Standing on the
    // centre, finding no route and failing to normalise all return the capped value.
    if (nav.line_clear(ox, oy, cx, cy)) {
        if (cx == ox && cy == oy) return -p.amp_pull_cap * w;
        vx = cx - ox;
        vy = cy - oy;
    } else if (!nav.dir_to(ox, oy, cx, cy, vx, vy)) {
        return -p.amp_pull_cap * w;
    }
    // The unit vector has length 1000, hence the division by 1000 below. With (ux, uy) = (1000, 0)
    // and an end 300 units further along x, the result is w * 2 * (300 - 4000) = -7400 * w.
    i64 ux = 0, uy = 0;
    if (!unit1000(vx, vy, ux, uy)) return -p.amp_pull_cap * w;
    // Progress along the route from the observed position, in half units, as
    // if 4000 units away.
    return w * 2 * (tdiv(ux * (px - ox) + uy * (py - oy), 1000) - 4000);
}

// The rating of a surviving play-out: one function per term, summed by rate().
struct Rater {
    // The reference members point into the constructor's arguments, so a Rater must not outlive
    // them.
    const World& w;
    const Params& p;
    const GameInfo& gi;
    const Config& cfg;
    const Obs& obs;
    const Game& now;  // the now present
    const Action& cand;
    const Outcome& out;
    const Map& map;
    const int own, n, kn, target;
    const i64 engage_range;
    const bool dodge;
    const Fighter& me_obs;  // the own fighter as observed
    // Members are initialised in order of declaration, whatever the constructor's list says.
    // me_obs must stay declared above obs_x and obs_y, and me above px and py, or they would read
    // through an unbound reference.
    const i64 obs_x, obs_y;
    const Game& sim;    // the state the rollout ended in
    const Fighter& me;  // the own fighter there
    const i64 px, py;
    // quiet is the exact opposite of real_gain. Terms that judge a fruitless attack test it, so
    // that a play-out that scored is left to points().
    bool real_gain = false, quiet = true, recalling = false;
    // Stays null when the target seat is out of range or its track is not alive. The terms that
    // use it must test it first.
    const EnemyTrack* tt = nullptr;  // the target's track

    Rater(const World& world, const Tick& tk, const Params& params, const Situation& st, const Action& c,
          const Outcome& oc)
        : w(world),
          p(params),
          gi(tk.gi),
          cfg(tk.cfg),
          obs(tk.obs),
          now(tk.now),
          cand(c),
          out(oc),
          map(tk.map()),
          own(tk.own),
          n(tk.seats()),
          kn(tk.kn),
          target(st.target),
          engage_range(st.engage_range),
          dodge(st.dodge),
          me_obs(tk.me),
          obs_x(me_obs[fs::x]),
          obs_y(me_obs[fs::y]),
          sim(oc.end),
          me(oc.end.fighters[own]),
          px(me[fs::x]),
          py(me[fs::y]) {
        // A kill of an enemy that was not seen is a guess: not a real gain.
        bool speculative = false;
        // One fighter that is alive but unseen now and dead at the end is enough to discard the
        // whole gain. With two points gained, one of them from such a kill, real_gain is false and
        // points() gives 0.
        for (int s = 0; s < n; ++s) {
            const Fighter& f = now.fighters[s];
            if (s != own && f[fs::alive] != 0 && f[fs::visible] == 0 && sim.fighters[s][fs::alive] == 0)
                speculative = true;
        }
        real_gain = out.gained > 0 && !speculative;
        quiet = !real_gain;
        // One knife is enough, either already returning or with its recall delay still running, as
        // the play-out left it.
        for (int k = 0; k < kn; ++k) {
            const Knife& K = sim.knives[own][k];
            recalling = recalling || K[ks::state] == KN_RETURNING || K[ks::recall_delay] > 0;
        }
        if (target >= 0 && target < kMaxSeats && w.tracks[target].alive) tt = &w.tracks[target];
    }

    bool enemy(int s) const { return detail::enemy_seat(gi, own, s); }

    i64 kicked_back() const { return out.got_kicked ? p.kicked_back : 0; }

    // Points, less for later ones and for ones an enemy rewind could undo.
    i64 points() const {
        if (!real_gain) return 0;
        i64 reward = p.point * out.gained - p.point_per_step_late * static_cast<i64>(out.first_score_step);
        // A score before the enemies' reaction delay has run out keeps its full worth. From that
        // step on, if an enemy can rewind, just a percentage is kept: a reward of 1000 at 60
        // percent becomes 600.
        if (out.first_score_step >= out.react && out.enemy_can_rewind)
            reward = fdiv(reward * p.rewindable_point_pct, 100);
        return reward;
    }

    // A throw with an idle enemy in kick range invites the kick.
    i64 throw_invites_kick() const {
        i64 r = 0;
        // This looks at the present and the observed position, not at the end of the play-out,
        // because the danger is there when the throw starts. The term is added per enemy, so two
        // idle enemies in reach with no wall between count twice.
        if (cand.kind != ACT_THROW || n <= 0) return r;
        for (int s = 0; s < n; ++s) {
            const Fighter& e = now.fighters[s];
            if (!enemy(s) || !in_play(e) || e[fs::phase] != PH_IDLE || e[fs::safe] != 0) continue;
            if (len_of(e[fs::x] - obs_x, e[fs::y] - obs_y) > cfg.KICK_REACH + p.kick_bait_margin) continue;
            if (!wall_between(map, e[fs::x], e[fs::y], obs_x, obs_y)) r += p.throw_invites_kick;
        }
        return r;
    }

    // A wall slam replaces the plain kick value and is not added to it. Being knocked back as well
    // cancels the credit; kicked_back() then rates the exchange.
    i64 kick_landed() const {
        if (quiet && out.kicked_someone && !out.got_kicked) return out.wall_slam ? p.wall_slam : p.kick_landed;
        return 0;
    }

    // Enemy knives that came close.
    i64 enemy_knife_passed() const {
        // Radii are compared squared, so the root is taken just for knives inside pass_r.
        // pass_touch is returned with its own sign, while the two slopes are negated here. With a
        // close radius of 100, slope 3 and base 50, a knife at 80 gives -(20 * 3 + 50) = -110.
        const i64 d2 = out.enemy_knife_d2;
        if (d2 >= p.pass_r * p.pass_r) return 0;
        if (d2 == 0) return p.pass_touch;
        const i64 d = isqrt(d2);
        return -(d < p.pass_close_r ? (p.pass_close_r - d) * p.pass_close_slope + p.pass_close_base
                                    : p.pass_slope * (p.pass_r - d));
    }

    // Attacking while a dodge was called for.
    i64 attack_in_dodge() const {
        return quiet && dodge && (cand.kind == ACT_THROW || cand.kind == ACT_KICK) ? p.attack_in_dodge : 0;
    }

    // The amp: taking it, holding it, heading for the centre where it lies
    // or soon appears.
    i64 amp() const {
        // Gaining the amp during the play-out returns at once, so neither holding nor the pull
        // toward the centre is added to it.
        if (out.amp0 == 0 && me[fs::amp] > 0) return p.amp_taken;
        if (sim.amp_present != 0) {
            i64 r = 0;
            if (me[fs::amp_hold] > out.amp_hold0) r += p.amp_hold_tick * me[fs::amp_hold];
            const i64 cx = centre_x(map), cy = centre_y(map);
            // Counts the other fighters tracked near the centre. Once amp_crowd of them are there
            // the pull is dropped, while credit for holding still stands.
            int crowd = 0;
            for (int s = 0; s < kMaxSeats; ++s)
                if (s != own && w.tracks[s].alive && len_of(w.tracks[s].x - cx, w.tracks[s].y - cy) < p.amp_crowd_r)
                    ++crowd;
            if (obs.seat_count <= 0 || crowd < p.amp_crowd)
                r += amp_term(w.nav, p, p.amp_pull_present, px, py, obs_x, obs_y, map);
            return r;
        }
        // A negative amp_next_tick gives no pull. At tick 100 with the next amp at 130, a window
        // of 40 ticks applies the pull and a window of 20 does not.
        if (obs.amp_next_tick >= 0 && obs.amp_next_tick - obs.tick <= p.amp_soon_ticks)
            return amp_term(w.nav, p, p.amp_pull_soon, px, py, obs_x, obs_y, map);
        return 0;
    }

    // Knives in hand, or on their way back.
    i64 knives_held() const {
        // The first knife earns the flat bonus on top of its own value, so going from none to one
        // matters more than going from one to two. An empty hand is charged no_knife just when
        // nothing is coming back and the recall is still far off.
        const i64 held = me[fs::knives_in_hand];
        if (held > 0) return p.knife_in_hand * held + p.any_knife_in_hand;
        if (!recalling && me[fs::recall_cd] > p.no_knife_recall_cd) return p.no_knife;
        return 0;
    }

    // By kind of candidate.
    i64 dash() const {
        // Crowding is measured from where the dash ends to the tracked enemy positions, with some
        // slack beyond kick reach.
        bool crowded = false;
        for (int s = 0; s < kMaxSeats; ++s)
            if (enemy(s) && w.tracks[s].alive &&
                len_of(w.tracks[s].x - px, w.tracks[s].y - py) <= cfg.KICK_REACH + p.dash_crowd_slack)
                crowded = true;
        // The amp timer must still be within AMP_SAFE of its full duration. With a duration of 100
        // and AMP_SAFE of 10, a timer of 91 passes and 90 does not. An AMP_SAFE below 1 switches
        // this case off.
        const bool fresh_amp = now.cfg.AMP_SAFE >= 1 && me_obs[fs::amp] > cfg.AMP_DUR - cfg.AMP_SAFE &&
            me_obs[fs::safe] > p.fresh_amp_safe && !crowded;
        return fresh_amp ? p.dash_fresh_amp : p.dash;
    }

    // A throw that hit nothing: clashed, spent the last knife, or at least
    // left a knife near an enemy.
    i64 quiet_throw() const {
        // The checks run from the most specific to the most general and the first match decides,
        // so their order sets which value a throw gets.
        if (me[fs::n_clashes] > out.clashes0) return p.throw_clashed;
        // Throwing the last knife counts as wasted when there is no quick way to get it back:
        // recall and rewind are both on long cooldowns, nothing is returning and no amp is active.
        // Even then the target must be unusable, or idle and far; otherwise the later checks
        // decide.
        if (me_obs[fs::knives_in_hand] == 1 && me_obs[fs::recall_cd] > p.wasted_recall_cd &&
            me_obs[fs::rewind_cd] > p.wasted_rewind_cd && !recalling && me_obs[fs::amp] == 0) {
            if (target < 0 || target >= n || now.fighters[target][fs::alive] == 0 ||
                now.fighters[target][fs::ghost] != 0)
                return p.last_knife_wasted;
            const Fighter& t = now.fighters[target];
            if (t[fs::phase] == PH_IDLE && len_of(t[fs::x] - obs_x, t[fs::y] - obs_y) >= p.wasted_throw_dist)
                return p.last_knife_wasted;
        }
        if (dodge || out.got_kicked) return p.throw_in_dodge;
        const i64 recall_bonus = recalling ? p.throw_recall_bonus : 0;
        if (out.own_knife_d2 == 0) return p.throw_touch + recall_bonus;
        const i64 d = isqrt(out.own_knife_d2);
        // The credit falls by 2 for each unit of distance. With throw_near_full at 300, a knife
        // passing at 100 earns 2 * 200 = 400. A throw outside this radius gets throw_far without
        // the recall bonus.
        if (d < p.throw_near_r) return 2 * (p.throw_near_full - d) + recall_bonus;
        return p.throw_far;
    }

    // A candidate has one kind, so at most one branch applies. Kicks and throws that scored or
    // knocked someone back give 0 here, as other terms rate them.
    i64 by_kind() const {
        if (cand.kind == ACT_DASH) return dash();
        if (cand.kind == ACT_KICK) return quiet && !out.kicked_someone ? p.kick_missed : 0;
        if (cand.kind == ACT_THROW && quiet && !out.kicked_someone) return quiet_throw();
        return 0;
    }

    // A rewind that gained nothing; cheaper when it ends a long knock-back.
    i64 idle_rewind() const {
        if (cand.skill != SKILL_REWIND || !quiet) return 0;
        return me_obs[fs::phase] == PH_KNOCKED && me_obs[fs::phase_timer] > p.rewind_out_of_knock_timer
            ? p.rewind_out_of_knock
            : p.idle_rewind;
    }

    // Own knives on the ground or coming back: in sight, and lined up with
    // the target for a recall or a rewind sweep.
    i64 own_knives() const {
        i64 r = 0;
        // A rewind sweep is considered just when the own rewind is nearly ready at the end of the
        // play-out and mark_set is 0 there.
        const bool can_rewind_soon = me[fs::rewind_cd] <= p.sweep_soon_cd && me[fs::mark_set] == 0;
        for (int k = 0; k < kn; ++k) {
            const Knife& K = sim.knives[own][k];
            const i64 kx = K[ks::x], ky = K[ks::y];
            if (K[ks::state] == KN_GROUND) {
                // A wall between knife and fighter ends the matter for a knife on the ground: the
                // lined-up terms are then not tried. Without a target track the visible knife adds
                // nothing.
                if (wall_between(map, kx, ky, px, py)) {
                    r += p.ground_knife_hidden;
                } else if (tt) {
                    if (pt_seg_dist2(tt->x, tt->y, kx, ky, px, py) < p.ground_knife_lined_r * p.ground_knife_lined_r)
                        r += p.ground_knife_lined;
                    // This comes on top of the recall line. The fan follows the own fighter from
                    // its end position toward its mark, with the knife as the fixed end.
                    if (can_rewind_soon && !wall_between(map, kx, ky, tt->x, tt->y) &&
                        min_sweep_fan_dist2(tt->x, tt->y, kx, ky, px, py, me[fs::mark_x], me[fs::mark_y]) <
                            p.sweep_lined_r * p.sweep_lined_r)
                        r += p.sweep_lined;
                }
            } else if (K[ks::state] == KN_RETURNING || K[ks::recall_delay] > 0) {
                if (wall_between(map, kx, ky, px, py)) r += p.returning_knife_hidden;
                // A returning knife is already moving, so it is tested against the tracked enemies
                // and not just the target. Two enemies near its line add the term twice.
                for (int s = 0; s < kMaxSeats; ++s) {
                    const EnemyTrack& t = w.tracks[s];
                    if (!enemy(s) || !t.alive || wall_between(map, kx, ky, t.x, t.y)) continue;
                    if (pt_seg_dist2(t.x, t.y, kx, ky, px, py) < p.returning_lined_r * p.returning_lined_r)
                        r += p.returning_lined;
                }
            }
        }
        return r;
    }

    i64 footing() const { return w.nav.strict_at(px, py) ? 0 : p.off_footing; }

    // Per enemy: cornered against walls or pits, and rewind landings.
    i64 cornered() const {
        i64 r = 0;
        if (obs.seat_count < 1) return r;
        for (int s = 0; s < kMaxSeats; ++s) {
            const EnemyTrack& t = w.tracks[s];
            if (!enemy(s) || !t.alive) continue;
            const i64 d = len_of(px - t.x, py - t.y);
            // The lower bound keeps the direction from being zero when both stand on the same
            // spot.
            if (d >= 1 && d < p.corner_r) {
                i64 ux = 0, uy = 0;
                unit_or_zero(px - t.x, py - t.y, ux, uy);
                for (i64 a : {p.corner_probe_1, p.corner_probe_2, p.corner_probe_3, p.corner_probe_4}) {
                    // The direction runs from the enemy to the own fighter, so the probes lie
                    // behind the fighter, where a push would send it. With (ux, uy) = (600, 800)
                    // and a = 500 the probe is offset by (300, 400).
                    const i64 qx = px + rdiv(ux * a, 1000), qy = py + rdiv(uy * a, 1000);
                    // A wall reached first ends the probing with nothing added, even if unwalkable
                    // ground lies beyond it. This makes the order of the four probes matter.
                    if (body_in_wall(map, cfg.BODY_R, qx, qy)) break;
                    if (!detail::walkable(cell_of_point(cfg, map, qx, qy, sim.tick + p.corner_look_ticks))) {
                        r += d < p.corner_close_r ? p.cornered_close : p.cornered;
                        break;
                    }
                }
            }
            // The tracks are walked up to kMaxSeats, but the present state is read just for seats
            // in the game. The cost of a landing point grows as it gets nearer: radius 400,
            // distance 100 and slope 2 take off 600.
            if (s < n) {
                const Fighter& f = now.fighters[s];
                if (in_play(f) && f[fs::phase] == PH_REWIND) {
                    const i64 dr = len_of(px - t.rewind_x, py - t.rewind_y);
                    if (dr < p.rewind_landing_r) r -= p.rewind_landing_slope * (p.rewind_landing_r - dr);
                }
            }
        }
        return r;
    }

    // Enemy knives that could still come our way: recalled, or swept by a
    // rewind.
    i64 enemy_knife_threats() const {
        i64 r = 0;
        if (cfg.KNIVES <= 0) return r;
        for (int s = 0; s < kMaxSeats; ++s) {
            const EnemyTrack& t = w.tracks[s];
            if (!enemy(s) || !t.alive || s >= n) continue;
            for (int k = 0; k < kn; ++k) {
                const Knife& K = sim.knives[s][k];
                const i64 kx = K[ks::x], ky = K[ks::y], rd = K[ks::recall_delay];
                if (K[ks::state] != KN_FLYING && K[ks::state] != KN_GROUND && rd == 0) continue;
                if (wall_between(map, kx, ky, px, py)) continue;
                // The segment from the knife to its owner is the line a recall would fly along.
                const i64 e2 = pt_seg_dist2(px, py, kx, ky, t.x, t.y);
                // A knife not yet recalled matters if its owner's recall is nearly ready. Once the
                // delay is running the cooldown no longer counts, and a separate radius and slope
                // apply.
                if (rd < 1) {
                    if (e2 < p.recall_line_r * p.recall_line_r && t.recall_cd <= p.recall_soon_cd)
                        r -= p.recall_line_slope * (p.recall_line_r - isqrt(e2));
                } else if (e2 < p.recalling_line_r * p.recalling_line_r) {
                    r -= p.recalling_line_slope * (p.recalling_line_r - isqrt(e2));
                }
                // The recall part above is already counted, so this skips just the sweep part.
                if (t.rewind_cd > p.sweep_threat_cd) continue;
                const i64 f2 = min_sweep_fan_dist2(px, py, kx, ky, t.x, t.y, t.rewind_x, t.rewind_y);
                if (f2 >= p.sweep_threat_r * p.sweep_threat_r) continue;
                const i64 depth = p.sweep_threat_r - isqrt(f2);
                // Rewinds fall into bands by cooldown: above sweep_threat_cd no sweep cost, above
                // sweep_now_cd the later slope, and below that the full one with a possible extra
                // for a ground knife close by. With a radius of 300 and a sweep passing at 200,
                // depth is 100.
                if (t.rewind_cd > p.sweep_now_cd) {
                    r -= p.sweep_later_slope * depth;
                    continue;
                }
                r -= p.sweep_now_slope * depth;
                const i64 dk = len_of(kx - px, ky - py);
                if (K[ks::state] == KN_GROUND && t.rewind_cd < p.sweep_ready_cd &&
                    f2 < p.sweep_close_r * p.sweep_close_r && dk < p.sweep_knife_r)
                    r -= p.sweep_knife_slope * (p.sweep_knife_r - dk);
            }
        }
        return r;
    }

    // The target: range, progress along the route, cover.
    i64 target_position() const {
        i64 r = 0;
        if (!tt) return r;
        const i64 tx = tt->x, ty = tt->y;
        const i64 dt = len_of(tx - px, ty - py);
        const bool far = dt > p.target_far;
        const bool clear = w.nav.line_clear(px, py, tx, ty);
        // Without a clear line, straight distance would reward pressing against a wall, so
        // progress from the observed position along the route is rated at one and a half times its
        // length: 200 units give 300. With no route nothing is added.
        if (!clear && dt > p.route_r) {
            i64 vx = 0, vy = 0;
            if (w.nav.dir_to(obs_x, obs_y, tx, ty, vx, vy)) {
                i64 ux = 0, uy = 0;
                unit_or_zero(vx, vy, ux, uy);
                r += tdiv(tdiv((px - obs_x) * ux + (py - obs_y) * uy, 1000) * 3, 2);
            }
        } else {
            r -= iabs(engage_range - dt);
            // The minus 1 matches the factor below, so the cost starts at one slope. With reach
            // 100 and margin 20, a distance of 119 costs 1 * slope and 120 costs nothing.
            if (tt->phase == PH_IDLE && tt->safe == 0 && me[fs::amp] == 0 &&
                dt <= cfg.KICK_REACH + p.kick_threat_margin - 1 && !wall_between(map, px, py, tx, ty))
                r -= p.kick_threat_slope * (cfg.KICK_REACH + p.kick_threat_margin - dt);
        }
        // Cover counts when the own throw is not ready or the target is far, and the target holds
        // a knife it can throw soon. A wall is preferred to grass, and grass needs a distance
        // beyond SEE_R and an unexposed fighter.
        if ((me[fs::throw_cd] > p.own_throw_waits || far) && tt->knives_in_hand > 0 &&
            tt->throw_cd < p.target_throw_soon) {
            if (wall_between(map, px, py, tx, ty)) r += p.cover_wall;
            else if (cell_of_point(cfg, map, px, py, sim.tick) == TILE_GRASS && dt > cfg.SEE_R && me[fs::exposed] == 0)
                r += p.cover_grass;
        }
        if (!tt->seen && obs.tick - tt->last_seen <= p.lost_ticks && dt < p.lost_r &&
            body_in_wall(map, cfg.BODY_R + p.lost_wall_margin, px, py))
            r += p.lost_hug_wall;
        return r;
    }

    // Crossfire between two enemies on opposite sides.
    i64 crossfire() const {
        i64 r = 0;
        // The arrays are packed: m counts the enemies stored, so an index here is not a seat
        // number.
        i64 ex[kMaxSeats], ey[kMaxSeats], ed[kMaxSeats];
        int m = 0;
        for (int s = 0; s < kMaxSeats; ++s) {
            if (!enemy(s) || !w.tracks[s].alive) continue;
            ex[m] = w.tracks[s].x;
            ey[m] = w.tracks[s].y;
            ed[m] = len_of(ex[m] - px, ey[m] - py);
            ++m;
        }
        if (m < 2) return r;
        for (int i = 0; i < m; ++i) {
            for (int j = i + 1; j < m; ++j) {
                if (ed[i] < 1 || ed[i] > p.crossfire_r || ed[j] < 1 || ed[j] > p.crossfire_r) continue;
                // The dot product equals both distances times the cosine of the angle between
                // them, so the angle is tested without computing it. With crossfire_cos_pct at -50
                // and distances 200 and 300 the limit is -30000; enemies on exactly opposite sides
                // give -60000 and pass.
                const i64 dot = (ex[i] - px) * (ex[j] - px) + (ey[i] - py) * (ey[j] - py);
                if (dot < tdiv(p.crossfire_cos_pct * ed[i] * ed[j], 100) && !wall_between(map, px, py, ex[i], ey[i]) &&
                    !wall_between(map, px, py, ex[j], ey[j]))
                    r += p.crossfire;
            }
        }
        return r;
    }

    // The sum of the terms, each passed through rec.term(index, value).
    template <class Rec>
    i64 rate(Rec& rec) const {
        // C++ does not fix the order in which the operands of a sum are evaluated, so a recorder
        // must go by the index and not by the order of calls. A new term needs its own index in
        // Term.
        return rec.term(T_KICKED_BACK, kicked_back()) + rec.term(T_POINTS, points()) +
            rec.term(T_THROW_INVITES_KICK, throw_invites_kick()) + rec.term(T_KICK_LANDED, kick_landed()) +
            rec.term(T_ENEMY_KNIFE_PASSED, enemy_knife_passed()) + rec.term(T_ATTACK_IN_DODGE, attack_in_dodge()) +
            rec.term(T_AMP, amp()) + rec.term(T_KNIVES_HELD, knives_held()) + rec.term(T_BY_KIND, by_kind()) +
            rec.term(T_IDLE_REWIND, idle_rewind()) + rec.term(T_OWN_KNIVES, own_knives()) +
            rec.term(T_FOOTING, footing()) + rec.term(T_CORNERED, cornered()) +
            rec.term(T_ENEMY_KNIFE_THREATS, enemy_knife_threats()) + rec.term(T_TARGET_POSITION, target_position()) +
            rec.term(T_CROSSFIRE, crossfire());
    }
};

}  // namespace

template <class Rec>
i64 rate(const World& w, const Tick& t, const Params& p, const Situation& st, const Action& cand, const Outcome& out,
         Rec& rec) {
    return Rater(w, t, p, st, cand, out).rate(rec);
}

#ifndef KAVRO_TRACE_INST
// Left out when KAVRO_TRACE_INST is set, so that building this source a second time does not
// define the plain overload twice.
i64 rate(const World& w, const Tick& t, const Params& p, const Situation& st, const Action& cand, const Outcome& out) {
    NoRecord rec;
    return rate(w, t, p, st, cand, out, rec);
}
#endif

template <class Rec>
Rated evaluate_cand(const World& w, const Tick& t, const Params& p, const Situation& st, const Action& cand, Rec& rec) {
    // The lambda is called on the spot so that out can be const although the call depends on the
    // recorder. An untraced decision takes the plain play_out.
    const Outcome out = [&] {
        if constexpr (Rec::kOn) return play_out(w, t, p, cand, rec);
        else return play_out(w, t, p, cand);
    }();
    Rated r;
    r.kicked_someone = out.kicked_someone;
    // Step 0 can be a death too, so the test is against -1 and not for a positive step. For a
    // death rate() is not called, and T_DEATH is the one term reported here.
    r.died = out.death_step != -1;
    // Dying is worse than anything a survivor can rate; later is better.
    r.rating = r.died
        ? rec.term(T_DEATH, p.death_per_step * static_cast<i64>(out.death_step) + p.death + p.death_point * out.gained)
        : rate(w, t, p, st, cand, out, rec);
    return r;
}

#ifndef KAVRO_TRACE_INST
Rated evaluate_cand(const World& w, const Tick& t, const Params& p, const Situation& st, const Action& cand) {
    NoRecord rec;
    return evaluate_cand(w, t, p, st, cand, rec);
}
#endif

// The traced decision builds apart (KAVRO_TRACE_INST, see bot/CMakeLists.txt).
#ifdef KAVRO_TRACE_INST
template i64 rate(const World&, const Tick&, const Params&, const Situation&, const Action&, const Outcome&,
                  CandRecord&);
// The template bodies live in this source, so callers with a CandRecord can link just because they
// are instantiated here.
template Rated evaluate_cand(const World&, const Tick&, const Params&, const Situation&, const Action&, CandRecord&);
#endif

}  // namespace kavro::bot
