#include "bot/rating/look_aheads.hpp"

#include "bot/common.hpp"
#include "bot/model/dodge.hpp"
#include "bot/model/enemy_model.hpp"
#include "bot/model/rollout.hpp"
#include "bot/model/safe_move.hpp"
#include "rules/walls.hpp"

namespace kavro::bot {
using detail::enemy_in_play;
using detail::len_of;

namespace {

int count_enemies(const Game& g, int own) {
    int c = 0;
    const int n = detail::game_seats(g);
    for (int s = 0; s < n; ++s) c += enemy_in_play(g, own, s);
    return c;
}

// Kills over both sidestep branches, none lost.
DualDodge dual_result(int kills) { return static_cast<DualDodge>(DUAL_NO_KILL + kills); }

// Scores and deaths of one branch, for the kill check after each tick.
struct KillWatch {
    const Game& start;
    int own;
    i64 score0;
    bool kill = false;

    KillWatch(const Game& b, int own_seat) : start(b), own(own_seat), score0(b.fighters[own_seat][fs::score]) {}

    void check(const Game& g) {
        if (kill || g.fighters[own][fs::score] <= score0) return;
        const int n = detail::game_seats(g);
        for (int s = 0; s < n; ++s) {
            const Fighter& was = start.fighters[s];
            if (s != own && was[fs::alive] != 0 && was[fs::visible] != 0 && g.fighters[s][fs::alive] == 0) kill = true;
        }
    }
};

bool own_hurt(const Game& g, int own) {
    const Fighter& f = g.fighters[own];
    return f[fs::alive] == 0 || f[fs::phase] == PH_KNOCKED;
}

// A plain move of the seat's fighter, made safe from where it stands.
Action safe_move(const World& w, const Tick& t, const Game& g, int seat, i64 mx, i64 my) {
    const Fighter& f = g.fighters[seat];
    const Dir d = safe_move_dir(w, t, f[fs::x], f[fs::y], g.tick, {mx, my});
    Action a;
    a.move_x = d.x;
    a.move_y = d.y;
    return a;
}

// The bot's move after the first tick: the candidate's move, or the knife
// dodge when a threat shows.
Action follow_up(const World& w, const Tick& t, const Params& p, const Game& g, KnifeThreats& threats,
                 const Action& cand) {
    const Escape e = knife_dodge(t, p, g, threats, t.own);
    if (e.found) return safe_move(w, t, g, t.own, e.x, e.y);
    return safe_move(w, t, g, t.own, cand.move_x, cand.move_y);
}

// Enemy j steps sideways across the unit direction (ux, uy) on side sg.
Action sidestep(const World& w, const Tick& t, const Game& g, int j, i64 sg, i64 ux, i64 uy) {
    return safe_move(w, t, g, j, -sg * uy, sg * ux);
}

// The traced refine gets its own copies of the look-aheads, so that the
// untraced one stays their only caller.
#ifndef KAVRO_TRACE_INST
}  // namespace
#endif

bool kick_hits_retreating_enemy(const World& w, const Tick& tk, const Params& p, const Action& cand) {
    const int own = tk.own;
    Game g = tk.now;
    const int n = detail::game_seats(g);
    bool hit = false;
    rollout(
        g, static_cast<int>(p.kick_ticks),
        [&](const Game& s, int t, Action* acts) {
            if (t == 0) acts[own] = cand;
            const Fighter& me = s.fighters[own];
            for (int j = 0; j < n; ++j) {
                if (!enemy_in_play(s, own, j)) continue;
                const Fighter& f = s.fighters[j];
                acts[j] = safe_move(w, tk, s, j, f[fs::x] - me[fs::x], f[fs::y] - me[fs::y]);
            }
        },
        [&](const Game& s, int) {
            if (own_hurt(s, own)) return false;
            for (int j = 0; j < n; ++j)
                if (j != own && s.fighters[j][fs::phase] == PH_KNOCKED && s.fighters[j][fs::kicked_by] == own)
                    hit = true;
            return !hit;
        });
    return hit;
}

int enemy_rewind_death_step(const World& w, const Tick& tk, const Params& p, const Action& cand) {
    const int own = tk.own;
    Game g = tk.now;
    const int n = detail::game_seats(g);
    int death = -1;
    rollout(
        g, static_cast<int>(p.rewind_death_ticks),
        [&](const Game& s, int t, Action* acts) {
            KnifeThreats threats;  // s's, shared by every seat dodging in this tick
            acts[own] = t == 0 ? cand : follow_up(w, tk, p, s, threats, cand);
            for (int j = 0; j < n; ++j) {
                if (!enemy_in_play(s, own, j)) continue;
                const Fighter& f = s.fighters[j];
                if (f[fs::rewind_cd] == 0 && f[fs::mark_set] == 0 && f[fs::phase] != PH_REWIND)
                    acts[j].skill = SKILL_REWIND;
                else acts[j] = enemy_act(w, tk, p, s, threats, j, t, static_cast<int>(p.enemy_model_react));
            }
        },
        [&](const Game& s, int t) {
            if (s.fighters[own][fs::alive] != 0) return true;
            death = t;
            return false;
        });
    return death;
}

DualDodge eval_rewind_dual_dodge(const World& w, const Tick& tk, const Params& p) {
    const Game& b = tk.now;
    const int own = tk.own;
    const int react = detail::react_ticks(tk.cfg);
    int kills = 0;
    for (i64 sg : {i64{-1}, i64{1}}) {
        Game g = b;
        KillWatch watch(b, own);
        const int n = detail::game_seats(g);
        bool died = false;
        rollout(
            g, static_cast<int>(p.rewind_dodge_ticks),
            [&](const Game& s, int t, Action* acts) {
                if (t == 0) acts[own].skill = SKILL_REWIND;
                const Fighter& me = s.fighters[own];
                for (int j = 0; j < n; ++j) {
                    if (!enemy_in_play(s, own, j)) continue;
                    if (t < react) {
                        acts[j] = enemy_act(w, tk, p, s, j, t, react);
                    } else {
                        const Fighter& f = s.fighters[j];
                        i64 ux = 0, uy = 0;
                        detail::unit_or_zero(me[fs::x] - f[fs::x], me[fs::y] - f[fs::y], ux, uy);
                        acts[j] = sidestep(w, tk, s, j, sg, ux, uy);
                    }
                }
            },
            [&](const Game& s, int) {
                died = s.fighters[own][fs::alive] == 0;
                if (!died) watch.check(s);
                return !died;
            });
        if (died) return DUAL_LOST;
        kills += watch.kill;
    }
    return dual_result(kills);
}

DualDodge eval_throw_dual_dodge(const World& w, const Tick& tk, const Params& p, const Action& cand) {
    const Game& b = tk.now;
    const Config& cfg = tk.cfg;
    const int own = tk.own;
    const int n = tk.seats();
    const Map& map = tk.map();
    i64 hx = 0, hy = 0;

    bool pressed = false;
    for (int j = 0; j < n; ++j) {
        const Fighter& f = b.fighters[j];
        pressed = pressed ||
            (enemy_in_play(b, own, j) && f[fs::visible] != 0 &&
             len_of(f[fs::x] - b.fighters[own][fs::x], f[fs::y] - b.fighters[own][fs::y]) <=
                 cfg.KICK_REACH + p.press_slack);
    }
    bool hurt = false;
    if (pressed && cfg.THROW_PRE > 0) {
        // Can the wind-up be finished while every enemy presses in and kicks?
        Game g = b;
        const int windup = static_cast<int>(cfg.THROW_PRE < detail::kMaxWindup ? cfg.THROW_PRE : detail::kMaxWindup);
        rollout(
            g, windup,
            [&](const Game& s, int t, Action* acts) {
                if (t == 0) {
                    acts[own] = cand;
                } else {
                    acts[own].move_x = cand.move_x;
                    acts[own].move_y = cand.move_y;
                }
                const Fighter& me = s.fighters[own];
                for (int j = 0; j < n; ++j) {
                    if (!enemy_in_play(s, own, j)) continue;
                    const Fighter& f = s.fighters[j];
                    acts[j].move_x = me[fs::x] - f[fs::x];
                    acts[j].move_y = me[fs::y] - f[fs::y];
                    if (f[fs::safe] != 0 || (f[fs::phase] != PH_IDLE && !dash_kick_window(cfg, f))) continue;
                    i64 ox = 0, oy = 0;
                    kick_origin(cfg, f, ox, oy);
                    const i64 px = me[fs::x] + me[fs::vx], py = me[fs::y] + me[fs::vy];
                    if (detail::in_kick_reach(cfg, px - ox, py - oy, p.sure_kick_margin) &&
                        !seg_wall(map, ox, oy, px, py, hx, hy)) {
                        acts[j].kind = ACT_KICK;
                        acts[j].dir_x = px - ox;
                        acts[j].dir_y = py - oy;
                    }
                }
            },
            [&](const Game& s, int) { return !(hurt = own_hurt(s, own)); });
        if (hurt) return DUAL_LOST;
    }

    const int horizon = static_cast<int>(count_enemies(b, own) <= 1 ? p.throw_dodge_ticks_one : p.throw_dodge_ticks);
    const int react = detail::react_ticks(cfg);
    i64 ux = 0, uy = 0;
    detail::unit_or_zero(cand.dir_x, cand.dir_y, ux, uy);
    int kills = 0;
    for (i64 sg : {i64{-1}, i64{1}}) {
        Game g = b;
        KillWatch watch(b, own);
        rollout(
            g, horizon,
            [&](const Game& s, int t, Action* acts) {
                KnifeThreats threats;  // only the own fighter dodges here
                acts[own] = t == 0 ? cand : follow_up(w, tk, p, s, threats, cand);
                const Fighter& me = s.fighters[own];
                for (int j = 0; j < n; ++j) {
                    if (!enemy_in_play(s, own, j)) continue;
                    if (t < react) {
                        acts[j] = enemy_act(w, tk, p, s, j, t, react);
                        continue;
                    }
                    acts[j] = sidestep(w, tk, s, j, sg, ux, uy);
                    const Fighter& f = s.fighters[j];
                    const i64 kx = me[fs::x] - f[fs::x], ky = me[fs::y] - f[fs::y];
                    if (f[fs::phase] == PH_IDLE && f[fs::safe] == 0 &&
                        detail::in_kick_reach(cfg, kx, ky, p.kick_margin) &&
                        !seg_wall(map, f[fs::x], f[fs::y], me[fs::x], me[fs::y], hx, hy)) {
                        acts[j].kind = ACT_KICK;
                        acts[j].dir_x = kx;
                        acts[j].dir_y = ky;
                    }
                }
            },
            [&](const Game& s, int) {
                hurt = own_hurt(s, own);
                if (!hurt) watch.check(s);
                return !hurt;
            });
        if (hurt) return DUAL_LOST;
        kills += watch.kill;
    }
    return dual_result(kills);
}
#ifdef KAVRO_TRACE_INST
}  // namespace
#endif

template <class Rec>
Refined refine(const World& w, const Tick& tk, const Params& p, const Situation& st, const Action& c, bool kicked,
               i64 rating, const Budget* budget, Rec& rec) {
    const Game& now = tk.now;
    const int own = tk.own;
    const Fighter& me = tk.me;
    if (st.rewind_threat) {
        if (budget && budget->past_hard()) return {rating, Refined::HARD};
        const int d = enemy_rewind_death_step(w, tk, p, c);
        if (d != -1)
            rating += rec.term(T_ENEMY_REWIND, -(d <= 1 ? p.enemy_rewind_kills_now : p.enemy_rewind_kills_later));
    }
    if (c.skill == SKILL_REWIND) {
        if (budget && budget->past_soft()) return {rating, Refined::SOFT};
        const DualDodge r = eval_rewind_dual_dodge(w, tk, p);
        if (r == DUAL_TWO_KILLS) rating += rec.term(T_REWIND_DODGE, p.rewind_kills_both);
        else if (r == DUAL_ONE_KILL) rating += rec.term(T_REWIND_DODGE, p.rewind_kills_one);
    } else if (c.kind == ACT_THROW) {
        if (budget && budget->past_soft()) return {rating, Refined::SOFT};
        const DualDodge t = eval_throw_dual_dodge(w, tk, p, c);
        if (t == DUAL_LOST) rating += rec.term(T_THROW_DODGE, -p.throw_lost);
        else if (t == DUAL_TWO_KILLS) rating += rec.term(T_THROW_DODGE, p.throw_kills_both);
        else if (t == DUAL_ONE_KILL) rating += rec.term(T_THROW_DODGE, p.throw_kills_one);
        else rating += rec.term(T_THROW_DODGE, me[fs::knives_in_hand] > 1 ? p.throw_spare_knife : -p.throw_last_knife);
    } else if (c.kind == ACT_KICK) {
        if (budget && budget->past_soft()) return {rating, Refined::SOFT};
        if (kick_hits_retreating_enemy(w, tk, p, c)) {
            rating += rec.term(T_KICK_CHECK, p.kick_hits_retreat);
        } else {
            bool busy_enemy_close = false;
            if (kicked) {
                for (int s = 0; s < tk.seats(); ++s) {
                    const Fighter& e = now.fighters[s];
                    if (!detail::enemy_seat(tk.gi, own, s) || !detail::in_play(e)) continue;
                    if (detail::in_kick_reach(tk.cfg, e[fs::x] - me[fs::x], e[fs::y] - me[fs::y], p.busy_enemy_slack) &&
                        e[fs::phase] != PH_IDLE)
                        busy_enemy_close = true;
                }
            }
            if (!busy_enemy_close) rating += rec.term(T_KICK_CHECK, -p.kick_into_nothing);
        }
    }
    return {rating, Refined::NONE};
}

#ifndef KAVRO_TRACE_INST
Refined refine(const World& w, const Tick& tk, const Params& p, const Situation& st, const Action& c, bool kicked,
               i64 rating, const Budget* budget) {
    NoRecord rec;
    return refine(w, tk, p, st, c, kicked, rating, budget, rec);
}
#endif

// The traced decision builds apart (KAVRO_TRACE_INST, see bot/CMakeLists.txt).
#ifdef KAVRO_TRACE_INST
template Refined refine(const World&, const Tick&, const Params&, const Situation&, const Action&, bool, i64,
                        const Budget*, CandRecord&);
#endif

}  // namespace kavro::bot
