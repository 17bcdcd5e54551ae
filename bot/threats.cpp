/*
 * Plays copies of a game state forward with scripted enemies to judge an action before it is
 * taken: whether a kick still lands, when enemy rewinds would kill the own fighter, and whether a
 * rewind or a throw kills whichever way the enemies dodge. Each check hands rollout two callbacks:
 * one fills the seats' actions for tick t, the other looks at the state after the tick and returns
 * false to stop. The dual checks play one branch per sidestep side from the same start, and losing
 * either branch settles the result at once.
 */
#include "bot/bot.hpp"
#include "bot/common.hpp"
#include "bot/enemy_model.hpp"
#include "bot/rollout.hpp"
#include "rules/walls.hpp"

namespace kavro::bot {
using detail::enemy_in_play;
using detail::len_of;

namespace {

// Throw wind-ups longer than this are not played out (only absurd settings).
constexpr i64 kMaxWindup = 64;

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
    // A reference, so the starting state must outlive the watch and stay unplayed: callers pass b,
    // not the copy g that the rollout advances.
    const Game& start;
    int own;
    i64 score0;
    bool kill = false;

    KillWatch(const Game& b, int own_seat) : start(b), own(own_seat), score0(b.fighters[own_seat][fs::score]) {}

    // A kill needs both a score above the starting one and the death of a fighter that was alive
    // and visible at the start. Both are compared with the start, not the previous tick, so they
    // may come on different ticks. Once set, kill stays set.
    void check(const Game& g) {
        if (kill || g.fighters[own][fs::score] <= score0) return;
        const int n = detail::game_seats(g);
        for (int s = 0; s < n; ++s) {
            const Fighter& was = start.fighters[s];
            if (s != own && was[fs::alive] != 0 && was[fs::visible] != 0 && g.fighters[s][fs::alive] == 0) kill = true;
        }
    }
};

// A knock-back counts as much as a death here.
bool own_hurt(const Game& g, int own) {
    const Fighter& f = g.fighters[own];
    return f[fs::alive] == 0 || f[fs::phase] == PH_KNOCKED;
}

// A plain move of the seat's fighter, made safe from where it stands.
Action safe_move(const Bot& bot, const GameInfo& gi, const Game& g, int seat, i64 mx, i64 my) {
    // The result carries movement only. Assigning it to a seat's entry replaces the whole action,
    // so a kick has to be added afterwards.
    const Fighter& f = g.fighters[seat];
    bot.safe_move_dir(gi, f[fs::x], f[fs::y], g.tick, mx, my);
    Action a;
    a.move_x = mx;
    a.move_y = my;
    return a;
}

// The bot's move after the first tick: the candidate's move, or the knife
// dodge when a threat shows.
Action follow_up(const Bot& bot, const GameInfo& gi, const Game& g, KnifeThreats& threats, int own,
                 const Action& cand) {
    i64 dx = 0, dy = 0;
    if (bot.compute_knife_dodge(gi, g, threats, own, dx, dy)) return safe_move(bot, gi, g, own, dx, dy);
    return safe_move(bot, gi, g, own, cand.move_x, cand.move_y);
}

// Enemy j steps sideways across the unit direction (ux, uy) on side sg.
Action sidestep(const Bot& bot, const GameInfo& gi, const Game& g, int j, i64 sg, i64 ux, i64 uy) {
    // Turns the direction by a quarter: (1, 0) gives (0, 1) for sg = 1 and (0, -1) for sg = -1. A
    // zero direction gives no sidestep.
    return safe_move(bot, gi, g, j, -sg * uy, sg * ux);
}

}  // namespace

// The enemies' best case against the kick: they do nothing but run straight away from the own
// fighter, so a hit here does not depend on them standing still.
bool Bot::kick_hits_retreating_enemy(const GameInfo& gi, const Game& b, const Action& cand) const {
    const int own = detail::own_seat(gi);
    Game g = b;
    const int n = detail::game_seats(g);
    bool hit = false;
    rollout(
        g, static_cast<int>(params.kick_ticks),
        [&](const Game& s, int t, Action* acts) {
            if (t == 0) acts[own] = cand;
            const Fighter& me = s.fighters[own];
            for (int j = 0; j < n; ++j) {
                if (!enemy_in_play(s, own, j)) continue;
                const Fighter& f = s.fighters[j];
                acts[j] = safe_move(*this, gi, s, j, f[fs::x] - me[fs::x], f[fs::y] - me[fs::y]);
            }
        },
        [&](const Game& s, int) {
            // Tested before the hit, so a tick that knocks both fighters counts as no hit.
            if (own_hurt(s, own)) return false;
            for (int j = 0; j < n; ++j)
                if (j != own && s.fighters[j][fs::phase] == PH_KNOCKED && s.fighters[j][fs::kicked_by] == own)
                    hit = true;
            return !hit;
        });
    return hit;
}

// Returns the t of the tick in which the own fighter died, or -1 if it survived the look-ahead. 0
// is therefore a real result, death in the first tick, and must not be read as "no death". A seat
// outside the arrays also gives -1.
int Bot::enemy_rewind_death_step(const GameInfo& gi, const Game& b, int own, const Action& cand) const {
    if (own < 0 || own >= kMaxSeats) return -1;
    Game g = b;
    const int n = detail::game_seats(g);
    int death = -1;
    rollout(
        g, static_cast<int>(params.rewind_death_ticks),
        [&](const Game& s, int t, Action* acts) {
            KnifeThreats threats;  // s's, shared by every seat dodging in this tick
            acts[own] = t == 0 ? cand : follow_up(*this, gi, s, threats, own, cand);
            for (int j = 0; j < n; ++j) {
                if (!enemy_in_play(s, own, j)) continue;
                const Fighter& f = s.fighters[j];
                // An enemy with its rewind ready, no mark set and no rewind under way uses it at
                // once; the others follow the enemy model until theirs is ready.
                if (f[fs::rewind_cd] == 0 && f[fs::mark_set] == 0 && f[fs::phase] != PH_REWIND)
                    acts[j].skill = SKILL_REWIND;
                else acts[j] = sim_enemy_act(gi, s, threats, j, t, static_cast<int>(params.enemy_model_react));
            }
        },
        [&](const Game& s, int t) {
            if (s.fighters[own][fs::alive] != 0) return true;
            death = t;
            return false;
        });
    return death;
}

// Only death loses a branch here; being knocked back does not, unlike in the throw check.
DualDodge Bot::eval_rewind_dual_dodge(const GameInfo& gi, const Game& b) const {
    const int own = detail::own_seat(gi);
    const int react = detail::react_ticks(gi.cfg);
    int kills = 0;
    for (i64 sg : {i64{-1}, i64{1}}) {
        Game g = b;
        KillWatch watch(b, own);
        const int n = detail::game_seats(g);
        bool died = false;
        rollout(
            g, static_cast<int>(params.rewind_dodge_ticks),
            [&](const Game& s, int t, Action* acts) {
                if (t == 0) acts[own].skill = SKILL_REWIND;
                const Fighter& me = s.fighters[own];
                for (int j = 0; j < n; ++j) {
                    if (!enemy_in_play(s, own, j)) continue;
                    // Enemies follow the model for the first react ticks and only then start to
                    // sidestep.
                    if (t < react) {
                        acts[j] = sim_enemy_act(gi, s, j, t, react);
                    } else {
                        const Fighter& f = s.fighters[j];
                        i64 ux = 0, uy = 0;
                        // Taken anew each tick from the enemy toward the own fighter, so the
                        // sidestep stays square to the line between them as both move.
                        detail::unit_or_zero(me[fs::x] - f[fs::x], me[fs::y] - f[fs::y], ux, uy);
                        acts[j] = sidestep(*this, gi, s, j, sg, ux, uy);
                    }
                }
            },
            [&](const Game& s, int) {
                // Death is checked first, so a kill made in the tick of the own death is not
                // counted.
                died = s.fighters[own][fs::alive] == 0;
                if (!died) watch.check(s);
                return !died;
            });
        if (died) return DUAL_LOST;
        kills += watch.kill;
    }
    // kills is 0, 1 or 2 and is added to DUAL_NO_KILL, so the enumerators for one and two kills
    // must follow it directly and in that order.
    return dual_result(kills);
}

// Works in two stages: first whether pressing enemies can break up the wind-up, then the throw
// itself against a sidestep to each side. Being killed or knocked back in either stage gives
// DUAL_LOST.
DualDodge Bot::eval_throw_dual_dodge(const GameInfo& gi, const Game& b, const Action& cand) const {
    const Config& cfg = gi.cfg;
    const int own = detail::own_seat(gi);
    const int n = detail::game_seats(b);
    const Map& map = detail::game_map(gi, b);
    i64 hx = 0, hy = 0;

    // The wind-up stage is played only if a visible enemy stands within kick reach plus
    // press_slack.
    bool pressed = false;
    for (int j = 0; j < n; ++j) {
        const Fighter& f = b.fighters[j];
        pressed = pressed ||
            (enemy_in_play(b, own, j) && f[fs::visible] != 0 &&
             len_of(f[fs::x] - b.fighters[own][fs::x], f[fs::y] - b.fighters[own][fs::y]) <=
                 cfg.KICK_REACH + params.press_slack);
    }
    bool hurt = false;
    if (pressed && cfg.THROW_PRE > 0) {
        // Can the wind-up be finished while every enemy presses in and kicks?
        Game g = b;
        // A THROW_PRE of 10 plays 10 ticks, one of 100 only 64.
        const int windup = static_cast<int>(cfg.THROW_PRE < kMaxWindup ? cfg.THROW_PRE : kMaxWindup);
        rollout(
            g, windup,
            [&](const Game& s, int t, Action* acts) {
                if (t == 0) {
                    acts[own] = cand;
                } else {
                    // After the first tick the fighter just keeps its candidate's course, without
                    // dodging knives.
                    acts[own].move_x = cand.move_x;
                    acts[own].move_y = cand.move_y;
                }
                const Fighter& me = s.fighters[own];
                for (int j = 0; j < n; ++j) {
                    if (!enemy_in_play(s, own, j)) continue;
                    const Fighter& f = s.fighters[j];
                    acts[j].move_x = me[fs::x] - f[fs::x];
                    acts[j].move_y = me[fs::y] - f[fs::y];
                    // Skips only the kick: the move toward the own fighter is already set.
                    if (f[fs::safe] != 0 || (f[fs::phase] != PH_IDLE && !dash_kick_window(cfg, f))) continue;
                    i64 ox = 0, oy = 0;
                    kick_origin(cfg, f, ox, oy);
                    // Aims one tick ahead: at x = 1000 with vx = 60 the kick is aimed at x = 1060.
                    const i64 px = me[fs::x] + me[fs::vx], py = me[fs::y] + me[fs::vy];
                    if (len_of(px - ox, py - oy) < cfg.KICK_REACH - params.sure_kick_margin &&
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

    const int horizon =
        static_cast<int>(count_enemies(b, own) <= 1 ? params.throw_dodge_ticks_one : params.throw_dodge_ticks);
    const int react = detail::react_ticks(cfg);
    i64 ux = 0, uy = 0;
    // Fixed for the whole branch: enemies step across the throw direction, not across the line to
    // the fighter.
    detail::unit_or_zero(cand.dir_x, cand.dir_y, ux, uy);
    int kills = 0;
    for (i64 sg : {i64{-1}, i64{1}}) {
        Game g = b;
        KillWatch watch(b, own);
        rollout(
            g, horizon,
            [&](const Game& s, int t, Action* acts) {
                KnifeThreats threats;  // only the own fighter dodges here
                acts[own] = t == 0 ? cand : follow_up(*this, gi, s, threats, own, cand);
                const Fighter& me = s.fighters[own];
                for (int j = 0; j < n; ++j) {
                    if (!enemy_in_play(s, own, j)) continue;
                    if (t < react) {
                        acts[j] = sim_enemy_act(gi, s, j, t, react);
                        continue;
                    }
                    acts[j] = sidestep(*this, gi, s, j, sg, ux, uy);
                    // A sidestepping enemy also kicks when idle, unprotected, near enough and with
                    // no wall between. The kick is laid over the sidestep, which keeps its
                    // movement.
                    const Fighter& f = s.fighters[j];
                    const i64 kx = me[fs::x] - f[fs::x], ky = me[fs::y] - f[fs::y];
                    if (f[fs::phase] == PH_IDLE && f[fs::safe] == 0 &&
                        len_of(kx, ky) < cfg.KICK_REACH - params.kick_margin &&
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

}  // namespace kavro::bot
