/*
 * Picks one action for a simulated fighter from the game state alone, without changing that state.
 * The nearest foe is found first, then a recall is considered, and after that the step decides
 * between the drifting behaviour before the reaction delay and the full one after it. Recall,
 * movement and strike fill separate fields of the action, so one action can combine them. Movement
 * goes through safe_move_dir, and strikes need a line free of walls.
 */
#include "bot/model/enemy_model.hpp"

#include "bot/common.hpp"
#include "bot/model/safe_move.hpp"
#include "bot/seg_dist.hpp"
#include "rules/walls.hpp"

namespace kavro::bot {
using detail::len_of;

namespace {

// A seat of -1 means that no foe is in play; dist has no meaning then.
struct Target {
    int seat = -1;
    i64 dist = 0;
};

// Nearest fighter in play of another team; ties go to the lower seat.
Target nearest_foe(const Game& g, int seat) {
    const Fighter& f = g.fighters[seat];
    Target best;
    const int n = detail::game_seats(g);
    for (int s = 0; s < n; ++s) {
        const Fighter& o = g.fighters[s];
        if (!detail::enemy_in_play(g, seat, s)) continue;
        const i64 d = len_of(o[fs::x] - f[fs::x], o[fs::y] - f[fs::y]);
        if (best.seat < 0 || d < best.dist) best = {s, d};
    }
    return best;
}

// Move that puts the fighter beyond the target on the line of a returning
// knife, so the knife flying home passes through the target.
bool returning_knife_aim(const GameInfo& gi, const Game& g, int seat, const Fighter& tgt, i64& mx, i64& my) {
    // mx and my are written only when the result is true, so a caller keeps its own values on
    // failure. The first knife in order that fits wins.
    const Map& map = detail::game_map(gi, g);
    const Fighter& f = g.fighters[seat];
    const int kn = detail::knives_n(gi.cfg);
    i64 hx = 0, hy = 0;
    for (int k = 0; k < kn; ++k) {
        const Knife& kf = g.knives[seat][k];
        if (kf[ks::state] != KN_RETURNING) continue;
        const i64 kx = kf[ks::x], ky = kf[ks::y], tx = tgt[fs::x], ty = tgt[fs::y];
        // Both tests only skip the knife; the cheap one goes first.
        const i64 l = len_of(tx - kx, ty - ky), m = len_of(f[fs::x] - kx, f[fs::y] - ky);
        // l is the distance from knife to target, m from knife to fighter. The aim lies m + 400
        // from the knife, so it must exceed l to be beyond the target; skipping short l also keeps
        // the division below away from zero.
        if (l <= 100 || m < l - 399 || seg_wall(map, kx, ky, tx, ty, hx, hy)) continue;
        // With the knife at (0, 0), the target at (1000, 0) and the fighter at (800, 0), the aim
        // is x = 1200 and the move is 400.
        mx = kx + rdiv((tx - kx) * (m + 400), l) - f[fs::x];
        my = ky + rdiv((ty - ky) * (m + 400), l) - f[fs::y];
        return true;
    }
    return false;
}

}  // namespace

bool dash_kick_window(const Config& cfg, const Fighter& f) {
    const i64 t = f[fs::phase_timer];
    // The timer must still be above the DASH_POST tail: with DASH_POST 2 and DASH_T 4 the window
    // is timer values 3 to 6.
    return cfg.DASH_KICK != 0 && f[fs::phase] == PH_DASH && cfg.DASH_POST < t && t <= cfg.DASH_POST + cfg.DASH_T;
}

void kick_origin(const Config& cfg, const Fighter& f, i64& ox, i64& oy) {
    ox = f[fs::x];
    oy = f[fs::y];
    if (!dash_kick_window(cfg, f)) return;
    // Directions are in thousandths: (600, 800) shifts the origin by (450, 600), or by (225, 300)
    // while amp is positive.
    const i64 v = f[fs::amp] > 0 ? 375 : 750;
    ox += rdiv(f[fs::dir_x] * v, 1000);
    oy += rdiv(f[fs::dir_y] * v, 1000);
}

Action enemy_act(const World& w, const Tick& t, const Params& p, const Game& g, int seat, int step, int react) {
    KnifeThreats threats;
    return enemy_act(w, t, p, g, threats, seat, step, react);
}

Action enemy_act(const World& w, const Tick& tk, const Params& p, const Game& g, KnifeThreats& threats, int seat,
                 int step, int react) {
    Action act;
    if (seat < 0 || seat >= kMaxSeats) return act;
    const GameInfo& gi = tk.gi;
    const Fighter& f = g.fighters[seat];
    if (f[fs::alive] == 0 || f[fs::ghost] != 0) return act;
    const Config& cfg = gi.cfg;
    const Map& map = detail::game_map(gi, g);
    const i64 fx = f[fs::x], fy = f[fs::y];
    const bool idle = f[fs::phase] == PH_IDLE;
    const Target tg = nearest_foe(g, seat);
    // Stays null when there is no foe, so each use below has to test it first.
    const Fighter* t = tg.seat >= 0 ? &g.fighters[tg.seat] : nullptr;
    const bool can_strike = f[fs::safe] == 0 && (idle || dash_kick_window(cfg, f));
    i64 ox = 0, oy = 0;
    kick_origin(cfg, f, ox, oy);
    i64 hx = 0, hy = 0;
    auto set_move = [&](i64 mx, i64 my) {
        const Dir d = safe_move_dir(w, tk, fx, fy, g.tick, {mx, my});
        act.move_x = d.x;
        act.move_y = d.y;
    };

    if (t && idle && f[fs::recall_cd] == 0) {
        const int kn = detail::knives_n(cfg);
        for (int k = 0; k < kn; ++k) {
            const Knife& kf = g.knives[seat][k];
            if (kf[ks::state] != KN_GROUND || kf[ks::recall_delay] != 0) continue;
            // Recalls the first knife on the ground whose straight way home passes within
            // recall_lane_r of the foe. A fighter with empty hands takes any knife that is ready,
            // wherever the foe stands. Squared distances are compared, which needs no root.
            if (pt_seg_dist2((*t)[fs::x], (*t)[fs::y], kf[ks::x], kf[ks::y], fx, fy) <=
                    p.recall_lane_r * p.recall_lane_r ||
                f[fs::knives_in_hand] <= 0) {
                act.skill = SKILL_RECALL;
                act.knife = k;
                break;
            }
        }
    }

    i64 mx = 0, my = 0;
    if (step < react) {
        // Not reacting yet: keep going, taking only what lies at hand.
        if (t && can_strike) {
            // Aims where the foe will be in two ticks at its present velocity, while the wall test
            // uses where it stands now.
            const i64 ax = (*t)[fs::x] + 2 * (*t)[fs::vx] - ox, ay = (*t)[fs::y] + 2 * (*t)[fs::vy] - oy;
            if (detail::in_kick_reach(cfg, ax, ay, p.sure_kick_margin) &&
                !seg_wall(map, ox, oy, (*t)[fs::x], (*t)[fs::y], hx, hy)) {
                act.kind = ACT_KICK;
                act.dir_x = ax;
                act.dir_y = ay;
                return act;
            }
        }
        if (t && returning_knife_aim(gi, g, seat, *t, mx, my)) {
            set_move(mx, my);
            return act;
        }
        mx = f[fs::vx];
        my = f[fs::vy];
        // An enemy that changes direction often is unlikely to hold its course, so its drift is
        // halved.
        if (w.tracks[seat].jink > p.drift_jink) {
            mx = tdiv(mx, 2);
            my = tdiv(my, 2);
        }
        if (mx != 0 || my != 0) {
            i64 ux = 0, uy = 0;
            detail::unit_or_zero(mx, my, ux, uy);
            set_move(ux, uy);
        }
        return act;
    }

    const Escape esc = knife_dodge(tk, p, g, threats, seat);
    const bool dodged = esc.found;
    mx = esc.x;
    my = esc.y;
    // The order of the tests matters: a found escape stops the knife aim from overwriting mx and
    // my, and a successful aim fills them and skips the distance rules.
    if (!dodged && t && !returning_knife_aim(gi, g, seat, *t, mx, my)) {
        const i64 tx = (*t)[fs::x], ty = (*t)[fs::y];
        const i64 tph = (*t)[fs::phase];
        if (tg.dist < p.back_away_d || tph == PH_KICK_PRE || tph == PH_DASH) {
            mx = fx - tx;
            my = fy - ty;
        } else if (tg.dist <= p.circle_d) {
            // A quarter turn from the line to the foe: with the foe at (+500, 0) the move is (0,
            // 500), which circles it.
            mx = fy - ty;
            my = tx - fx;
        } else {
            mx = tx - fx;
            my = ty - fy;
        }
    }
    set_move(mx, my);

    if (t && can_strike) {
        const i64 tx = (*t)[fs::x], ty = (*t)[fs::y];
        const i64 ax = tx - ox, ay = ty - oy;
        if (detail::in_kick_reach(cfg, ax, ay, p.kick_margin) && !seg_wall(map, ox, oy, tx, ty, hx, hy)) {
            act.kind = ACT_KICK;
            act.dir_x = ax;
            act.dir_y = ay;
            return act;
        }
        // Throwing needs an idle fighter that is not dodging, whereas a kick is also open during a
        // dash and takes precedence by returning above.
        if (idle && !dodged && f[fs::knives_in_hand] > 0 && f[fs::throw_cd] == 0 && tg.dist <= p.throw_range &&
            !seg_wall(map, fx, fy, tx, ty, hx, hy)) {
            act.kind = ACT_THROW;
            // Leads the foe by three ticks: a velocity of 50 moves the aim 150 ahead.
            act.dir_x = tx + 3 * (*t)[fs::vx] - fx;
            act.dir_y = ty + 3 * (*t)[fs::vy] - fy;
        }
    }
    return act;
}

}  // namespace kavro::bot
