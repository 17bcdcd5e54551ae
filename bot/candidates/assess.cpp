// Situation assessment: rewind threat, target and engage range, hiding, the
// knife dodge and which own knife to call back.
#include "bot/candidates/situation.hpp"

#include "bot/common.hpp"
#include "bot/model/dodge.hpp"
#include "bot/seg_dist.hpp"
#include "rules/walls.hpp"

namespace kavro::bot {
using detail::enemy_seat;
using detail::in_play;
using detail::wall_between;
using detail::dist2;
using detail::len_of;

// The five steps mix two views of the same tick: ox, oy and me_obs are our fighter as observed,
// while me and now come from the predicted present. Enemies are read from the tracks in steps 2
// and 3 and from the prediction in steps 1 and 5. Step 5 reads st.hidden, so it has to stay after
// step 3.
Situation assess(const World& w, const Tick& tk, const Params& p) {
    Situation st;
    const GameInfo& gi = tk.gi;
    const Config& cfg = tk.cfg;
    const Obs& obs = tk.obs;
    const Game& now = tk.now;
    const Map& map = tk.map();
    const NavGrid& nav = w.nav;
    const int own = tk.own;
    const Fighter& me_obs = tk.me;
    const Fighter& me = now.fighters[own];
    const i64 ox = me_obs[fs::x], oy = me_obs[fs::y];
    const int kn = tk.kn;
    const int pseats = tk.seats();
    const int oseats = tk.obs_seats;

    // 1. Can an enemy rewind sweep one of its knives through us?
    for (int s = 0; s < pseats && !st.rewind_threat; ++s) {
        const Fighter& f = now.fighters[s];
        if (!enemy_seat(gi, own, s) || !in_play(f) || f[fs::rewind_cd] > p.rewind_threat_cd || f[fs::mark_set] != 0 ||
            f[fs::phase] == PH_REWIND)
            continue;
        // A mark at exactly (0, 0) counts as no mark. The destination then falls back to the first
        // history entry, and without any history to the spot where the enemy stands.
        i64 dx = f[fs::mark_x], dy = f[fs::mark_y];
        if (dx == 0 && dy == 0) {
            if (f[fs::hist_len] >= 1) {
                dx = f[fs::hist_x];
                dy = f[fs::hist_y];
            } else {
                dx = f[fs::x];
                dy = f[fs::y];
            }
        }
        for (int k = 0; k < kn; ++k) {
            const Knife& K = now.knives[s][k];
            if (K[ks::state] != KN_FLYING && K[ks::state] != KN_GROUND) continue;
            if (wall_between(map, K[ks::x], K[ks::y], me[fs::x], me[fs::y])) continue;
            // Both sides are squared distances, so no root is needed: a radius of 300 is compared
            // as 90000.
            if (min_sweep_fan_dist2(me[fs::x], me[fs::y], K[ks::x], K[ks::y], f[fs::x], f[fs::y], dx, dy) <=
                p.rewind_threat_r * p.rewind_threat_r) {
                st.rewind_threat = true;
                break;
            }
        }
    }

    // 2. Target and engage range.
    int n_tracks = 0;
    // Low enough for an ordinary track to beat it. The strict comparison below keeps the lower
    // seat when two values are equal.
    i64 best = -1000000000;
    for (int s = 0; s < oseats; ++s) {
        const EnemyTrack& t = w.tracks[s];
        if (s == own || !t.alive || !enemy_seat(gi, own, s)) continue;
        ++n_tracks;
        i64 d = len_of(t.x - ox, t.y - oy);
        const std::int32_t node = nav.nearest_node(t.x, t.y);
        // The order of the tests matters: a negative node must not index nav.dist, and the bare
        // distance is bounded before it is multiplied by the spacing. An enemy without a usable
        // path stays eligible at its straight distance plus a surcharge.
        if (node < 0 || nav.dist[node] > 999999999 || nav.dist[node] * nav.spacing > 9999999999LL)
            d += p.unreachable_extra;
        else d = (d + nav.dist[node] * nav.spacing / 10) / 2;
        // d is a cost, so nearer enemies score higher. An unseen enemy loses
        // target_unseen_per_tick for each tick since it was last seen; after 5 ticks that is five
        // times the parameter.
        i64 value = t.seen ? p.target_seen - d : -p.target_unseen_per_tick * (obs.tick - t.last_seen) - d;
        if (t.phase == PH_KNOCKED) value += t.kicked_by == own ? p.target_knocked_by_us : p.target_knocked;
        else if (t.phase != PH_IDLE && t.phase != PH_REWIND) value += p.target_busy;
        if (t.knives_in_hand == 0) value += p.target_unarmed;
        if (value > best) {
            best = value;
            st.target = s;
        }
    }
    const i64 amp_range = me_obs[fs::safe] <= p.engage_amp_safe ? p.engage_amp : p.engage_amp_protected;
    if (oseats == 0) {
        st.target = -1;
        st.engage_range = me_obs[fs::amp] > 0 ? amp_range : p.engage_default;
    } else {
        // The first match decides: our own amp, then the target's state, then our empty hand with
        // a long recall wait, and only then the duel range. With several tracked enemies and none
        // of these, engage_several stands.
        st.engage_range = n_tracks > 1 ? p.engage_several : p.engage_default;
        if (me_obs[fs::amp] > 0) {
            st.engage_range = amp_range;
        } else if (st.target != -1) {
            const EnemyTrack& t = w.tracks[st.target];
            if (t.phase == PH_REWIND) st.engage_range = p.engage_rewinding;
            else if (t.phase == PH_KNOCKED && t.kicked_by == own) st.engage_range = p.engage_knocked;
            else if (t.amp > 0) st.engage_range = p.engage_target_amp;
            else if (me_obs[fs::knives_in_hand] == 0 && me_obs[fs::recall_cd] > p.engage_unarmed_recall_cd)
                st.engage_range = p.engage_unarmed;
            else if (n_tracks <= 1) {
                st.engage_range = p.engage_duel;
                if (obs.tick <= p.engage_early_ticks) {
                    // The early range shrinks by 2 for each tick since the last death, down to
                    // engage_early_min. With a base of 1500 and 100 ticks passed it is 2 * 1400 =
                    // 2800.
                    const i64 early = 2 * (p.engage_early_base - (obs.tick - w.last_death_tick));
                    st.engage_range = early > p.engage_early_min ? early : p.engage_early_min;
                }
            }
        }
    }

    // 3. Hidden in grass, nothing in the air, every enemy beyond sight.
    st.hidden = gi.map && cell_of_point(cfg, *gi.map, ox, oy, obs.tick) == TILE_GRASS && me_obs[fs::exposed] == 0;
    // One own knife in the air, or one already waiting out its recall delay, is enough to end
    // hiding.
    for (int k = 0; k < knife_count(cfg) && st.hidden; ++k) {
        const Knife& K = now.knives[own][k];
        if (K[ks::state] == KN_FLYING || K[ks::state] == KN_RETURNING || K[ks::recall_delay] > 0) st.hidden = false;
    }
    for (int s = 0; s < oseats && st.hidden; ++s) {
        const EnemyTrack& t = w.tracks[s];
        if (s == own || !t.alive || !enemy_seat(gi, own, s)) continue;
        // Tracks of unseen enemies count too, at their tracked position.
        if (len_of(t.x - ox, t.y - oy) <= cfg.SEE_R + p.hide_margin) st.hidden = false;
    }

    // 4. Knife dodge.
    const Escape esc = knife_dodge(tk, p, now, own);
    st.dodge = esc.found;
    st.dodge_x = esc.x;
    st.dodge_y = esc.y;

    // 5. Which own knife to call back.
    if (me[fs::phase] != PH_IDLE || me[fs::recall_cd] > 0 || cfg.KNIVES < 1 ||
        (st.hidden && me[fs::knives_in_hand] > 0))
        return st;
    // From here on we are idle, the recall is ready, and we are not hidden with a knife in hand.
    // The early return above leaves recall_knife at its default, and the generator reads -1 as no
    // knife.
    const i64 px0 = me[fs::x], py0 = me[fs::y];
    i64 best_value = -100000;
    for (int k = 0; k < kn; ++k) {
        const Knife& K = now.knives[own][k];
        if ((K[ks::state] != KN_FLYING && K[ks::state] != KN_GROUND) || K[ks::recall_delay] > 0) continue;
        i64 px = K[ks::x], py = K[ks::y];
        if (K[ks::state] == KN_FLYING) {
            if (K[ks::range_left] > p.recall_flying_range) continue;
            // A flying knife keeps moving during the recall delay, so it is valued from where it
            // will turn back: its travel capped by the remaining range and stopped at the first
            // wall. Directions are scaled by 1000: at speed 200 and delay 3, l is 600, and dir_x
            // 800 moves it 480 along x.
            i64 l = cfg.KNIFE_V * cfg.RECALL_DELAY;
            if (K[ks::range_left] < l) l = K[ks::range_left];
            const i64 qx = px + rdiv(l * K[ks::dir_x], 1000), qy = py + rdiv(l * K[ks::dir_y], 1000);
            i64 hx = 0, hy = 0;
            if (seg_wall(map, px, py, qx, qy, hx, hy)) px = hx, py = hy;
            else px = qx, py = qy;
        }
        i64 base = p.recall_base;
        bool path_blocked = false, breakable = false;
        i64 hx = 0, hy = 0;
        if (seg_wall(map, px, py, px0, py0, hx, hy)) {
            path_blocked = true;
            int ids[4];
            const int n = objects_at(map, hx, hy, ids, 4);
            // Ids above 63 are never looked up in wall_hp. One object with a single hit point left
            // at the hit point makes the whole path count as breakable.
            for (int i = 0; i < n; ++i) breakable = breakable || (ids[i] <= 63 && now.wall_hp[ids[i]] == 1);
            base = breakable ? p.recall_breakable : p.recall_blocked;
        }
        bool hit = false, near = false;
        for (int s = 0; s < pseats; ++s) {
            const Fighter& e = now.fighters[s];
            if (!enemy_seat(gi, own, s) || !in_play(e)) continue;
            const i64 ex = e[fs::x], ey = e[fs::y];
            const i64 e4x = ex + p.recall_lead * e[fs::vx], e4y = ey + p.recall_lead * e[fs::vy];
            if (wall_between(map, px, py, e4x, e4y)) continue;
            const i64 q = pt_seg_dist2(e4x, e4y, px, py, px0, py0);
            if (q <= p.recall_hit_r * p.recall_hit_r) {
                // The bonus falls linearly with the miss distance and adds up over enemies. With
                // slope 2 and full 500, a pass at distance 200 adds 600; the slope part turns
                // negative once the distance exceeds recall_hit_full.
                base += q == 0 ? p.recall_hit_touch : p.recall_hit_slope * (p.recall_hit_full - isqrt(q));
                hit = true;
                if (e[fs::phase] == PH_KNOCKED) base += p.recall_hit_knocked;
            }
            // The dot product tells whether the knife lies farther out than the enemy, seen along
            // the line from us to the enemy. With the enemy at (1000, 0) and the knife at (1500,
            // 300) relative to us, 1500000 > 1000000 holds.
            if ((px - px0) * (ex - px0) + (py - py0) * (ey - py0) > dist2(ex, ey, px0, py0) &&
                len_of(px - ex, py - ey) <= p.recall_near_r)
                near = true;
        }
        const i64 held = me[fs::knives_in_hand];
        // With a knife in hand and no hit expected, a knife stays out if it lies just behind an
        // enemy, if a solid wall blocks its way, or if we hold more than one.
        if (held > 0 && !hit && (near || (path_blocked && !breakable) || held != 1)) continue;
        const i64 value = base - len_of(px - px0, py - py0) / 10;
        // An empty hand accepts a negative value as long as it beats the floor of best_value;
        // otherwise the value must be positive or the return must hit. Equal values keep the lower
        // knife index.
        if ((held == 0 || value > 0 || hit) && value > best_value) {
            best_value = value;
            st.recall_knife = k;
        }
    }
    return st;
}

}  // namespace kavro::bot
