// The play-out of a candidate: the candidate, then the bot's follow-up
// moves, against the enemy model, recording what the rating looks at.
#include "bot/common.hpp"
#include "bot/model/dodge.hpp"
#include "bot/model/enemy_model.hpp"
#include "bot/model/rollout.hpp"
#include "bot/model/safe_move.hpp"
#include "bot/rating/rating.hpp"

namespace kavro::bot {
using detail::dist2;
using detail::in_play;
using detail::wall_between;

namespace {

i64 min_of(i64 a, i64 b) { return a < b ? a : b; }

}  // namespace

// Simulates the candidate and fills an Outcome. rollout drives two callbacks: act writes the
// seats' actions from the state before a tick, and watch then reads what the tick changed,
// comparing against score_before and phase_before.
template <class Rec>
Outcome play_out(const World& w, const Tick& tk, const Params& p, const Action& cand, Rec& rec) {
    const GameInfo& gi = tk.gi;
    const Game& now = tk.now;
    const int own = tk.own;
    const int n = tk.seats();
    const int kn = tk.kn;
    const Map& map = tk.map();
    Outcome out(now);
    auto enemy = [&](int s) { return detail::enemy_seat(gi, own, s); };

    int enemies_in_play = 0;
    for (int s = 0; s < n; ++s) {
        if (!enemy(s) || !in_play(now.fighters[s])) continue;
        ++enemies_in_play;
        out.enemy_can_rewind = out.enemy_can_rewind || now.fighters[s][fs::rewind_cd] <= p.enemy_rewind_ready_cd;
    }
    // None or one enemy in play takes the one-enemy horizon; two or more take the general one.
    const int horizon = static_cast<int>(enemies_in_play < 2 ? p.horizon_one_enemy : p.horizon);
    out.react = detail::react_ticks(gi.cfg);
    const int react = out.react;
    Game& sim = out.end;
    // me refers into out.end, which the rollout advances in place, so it follows the simulated
    // state; starting values have to be copied out before the rollout.
    const Fighter& me = sim.fighters[own];
    const i64 score0 = me[fs::score];
    out.amp0 = me[fs::amp];
    out.amp_hold0 = me[fs::amp_hold];
    out.clashes0 = me[fs::n_clashes];
    i64 score_before = 0, phase_before = 0;
    rec.step(me[fs::x], me[fs::y]);

    // The own fighter: the candidate, then its move (kept clear of walls and
    // pits, dodging knives after tick 4 or after an action), following up a
    // kick with a throw at the knocked-back enemy.
    auto act = [&](const Game& g, int i, Action* acts) {
        KnifeThreats threats;  // g's, shared by every seat dodging in this tick
        if (i == 0) {
            acts[own] = cand;
        } else if (me[fs::alive] != 0) {
            const i64 x = me[fs::x], y = me[fs::y];
            Dir m{cand.move_x, cand.move_y};
            // Later steps, and steps after a candidate with an action, let a knife escape replace
            // the move and then route the result safely. Earlier plain moves stay as chosen unless
            // the probe below fails.
            if (i > p.dodge_after_step || cand.kind != ACT_NONE) {
                const Escape e = knife_dodge(tk, p, g, threats, own);
                if (e.found) m = Dir{e.x, e.y};
                m = safe_move_dir(w, tk, x, y, g.tick, m);
            } else if (m.x != 0 || m.y != 0) {
                // Probes a quarter of the move ahead: a move of (8, -4) tests the point offset by
                // (2, -1).
                if (!detail::walkable_at(gi, x + tdiv(m.x, 4), y + tdiv(m.y, 4), g.tick))
                    m = safe_move_dir(w, tk, x, y, g.tick, m);
            }
            Action& a = acts[own];
            a.move_x = m.x;
            a.move_y = m.y;
            if (me[fs::phase] == PH_IDLE && me[fs::safe] == 0 && me[fs::knives_in_hand] > 0 && me[fs::throw_cd] == 0) {
                for (int s = 0; s < n; ++s) {
                    const Fighter& e = g.fighters[s];
                    if (!enemy(s) || !in_play(e) || e[fs::phase] != PH_KNOCKED || e[fs::kicked_by] != own ||
                        e[fs::phase_timer] <= 1)
                        continue;
                    // Aims three ticks ahead at the enemy's present velocity: x 100 with vx 20
                    // gives 160. A wall on that line passes the search on to the next seat, and
                    // the first seat that qualifies gets the throw.
                    const i64 ax = e[fs::x] + 3 * e[fs::vx], ay = e[fs::y] + 3 * e[fs::vy];
                    if (wall_between(map, x, y, ax, ay)) continue;
                    a.dir_x = ax - x;
                    a.dir_y = ay - y;
                    a.kind = ACT_THROW;
                    // The throw takes over the movement too, dropping the escape or candidate move
                    // chosen above.
                    const Dir t = safe_move_dir(w, tk, x, y, g.tick, {a.dir_x, a.dir_y});
                    a.move_x = t.x;
                    a.move_y = t.y;
                    break;
                }
            }
        }
        // The test is in_play and not enemy(), so another seat in play is moved by enemy_act
        // whether or not it is the bot's enemy.
        for (int s = 0; s < n; ++s)
            if (s != own && in_play(g.fighters[s])) acts[s] = enemy_act(w, tk, p, g, threats, s, i, react);
        // Snapshots for watch: once the tick has run, me no longer holds the old values.
        score_before = me[fs::score];
        phase_before = me[fs::phase];
    };
    // What the tick did: scores, death, kicks both ways, the closest knives.
    auto watch = [&](const Game& g, int i) {
        rec.step(me[fs::x], me[fs::y]);
        if (me[fs::score] > score_before && i < out.first_score_step) out.first_score_step = i;
        // Returning true here keeps the rollout going after a death; later ticks still record
        // position and score, but the checks below are skipped.
        if (me[fs::alive] == 0) {
            if (out.death_step == -1) out.death_step = i;
            return true;
        }
        // Needs the change into PH_KNOCKED, so a fighter already knocked at the start does not
        // count as kicked.
        out.got_kicked = out.got_kicked || (phase_before != PH_KNOCKED && me[fs::phase] == PH_KNOCKED);
        for (int s = 0; s < n; ++s) {
            if (!enemy(s)) continue;
            const Fighter& e = g.fighters[s];
            if (e[fs::alive] != 0 && e[fs::phase] == PH_KNOCKED && e[fs::kicked_by] == own) {
                out.kicked_someone = true;
                // No velocity while still knocked, with more than wall_slam_timer left on the
                // phase, is read as a slam.
                if (e[fs::vx] == 0 && e[fs::vy] == 0)
                    out.wall_slam = out.wall_slam || e[fs::phase_timer] > p.wall_slam_timer;
            }
            // Comes before the in_play test, so knives are measured even when their owner is not
            // in play; the own knives below are measured against enemies in play alone.
            for (int k = 0; k < kn; ++k) {
                const Knife& K = g.knives[s][k];
                if (K[ks::state] == KN_FLYING || K[ks::state] == KN_RETURNING)
                    out.enemy_knife_d2 = min_of(out.enemy_knife_d2, dist2(K[ks::x], K[ks::y], me[fs::x], me[fs::y]));
            }
            if (!in_play(e)) continue;
            for (int k = 0; k < kn; ++k) {
                const Knife& K = g.knives[own][k];
                if (K[ks::state] == KN_FLYING || K[ks::state] == KN_RETURNING)
                    out.own_knife_d2 = min_of(out.own_knife_d2, dist2(K[ks::x], K[ks::y], e[fs::x], e[fs::y]));
            }
        }
        return true;
    };
    rollout(sim, horizon, act, watch);
    // Net change over the whole rollout, ticks after a death included.
    out.gained = me[fs::score] - score0;
    return out;
}

#ifndef KAVRO_TRACE_INST
Outcome play_out(const World& w, const Tick& tk, const Params& p, const Action& cand) {
    NoRecord rec;
    return play_out(w, tk, p, cand, rec);
}
#endif

// The traced decision builds apart (KAVRO_TRACE_INST, see bot/CMakeLists.txt).
#ifdef KAVRO_TRACE_INST
template Outcome play_out(const World&, const Tick&, const Params&, const Action&, CandRecord&);
#endif

}  // namespace kavro::bot
