/*
 * Offers throw candidates against each enemy in play within reach of the own fighter. For such an
 * enemy it predicts a path over the coming ticks, picks a strafe for the wind-up, then passes aim
 * points to throw_at, which walks that strafe and offers the throw from where the walk ends. The
 * strafe must have passed safe_move_dir before an aim uses it, because the same vector is both
 * walked and sent as the move. The engaged target gets extra aims; other enemies get at most two.
 */
#include "bot/candidates/candidates.hpp"
#include "bot/common.hpp"
#include "bot/model/safe_move.hpp"
#include "rules/walls.hpp"

namespace kavro::bot {
using detail::len_of;
using detail::unit_or_zero;

namespace {

struct Pt {
    i64 x = 0, y = 0;
};

}  // namespace

template <class List>
void add_throws(const World& w, const Tick& tk, const Params& p, const Situation& st, List& out) {
    const GameInfo& gi = tk.gi;
    const Config& cfg = tk.cfg;
    const Game& now = tk.now;
    const Map& map = tk.map();
    const int own = tk.own;
    const Fighter& me = tk.me;
    const i64 ox = me[fs::x], oy = me[fs::y], tick = tk.obs.tick;
    const int oseats = tk.obs_seats;
    const int pseats = tk.seats();

    i64 throw_speed = cfg.RUN_V, throw_acc = cfg.ACC;
    if (me[fs::amp] > 0) {
        throw_speed = rdiv(throw_speed * cfg.AMP_SPEED, 100);
        throw_acc = rdiv(throw_acc * cfg.AMP_SPEED, 100);
    }
    // A pending recall rides along on every throw offered here; without one both fields stay 0.
    const i64 r_skill = st.recall_knife >= 0 ? SKILL_RECALL : 0, r_knife = st.recall_knife >= 0 ? st.recall_knife : 0;
    const i64 windup = cfg.THROW_PRE > detail::kMaxWindup ? detail::kMaxWindup : cfg.THROW_PRE;

    // Walks the wind-up with strafe m and throws at a if the release point sees it.
    auto throw_at = [&](Pt a, i64 mx, i64 my) {
        i64 x = ox, y = oy, vx = me[fs::vx], vy = me[fs::vy];
        i64 tvx = 0, tvy = 0;
        if (mx != 0 || my != 0) {
            const i64 c = rdiv(throw_speed * cfg.THROW_MOVE, 100);
            if (!scale_to(mx, my, c, tvx, tvy)) tvx = tvy = 0;
        }
        for (i64 i = 0; i < windup; ++i) {
            // Velocity closes in on the strafe velocity by at most throw_acc a tick. An error of
            // (300, 400) has length 500, so with throw_acc 100 the step is (60, 80). A smaller
            // error is closed in one go.
            const i64 ex = tvx - vx, ey = tvy - vy, l = len_of(ex, ey);
            if (l > throw_acc) {
                vx += rdiv(ex * throw_acc, l);
                vy += rdiv(ey * throw_acc, l);
            } else {
                vx = tvx;
                vy = tvy;
            }
            move_body(map, cfg.BODY_R, x, y, vx, vy);
        }
        i64 hx = 0, hy = 0;
        if (seg_wall(map, x, y, a.x, a.y, hx, hy)) return;
        Action c;
        c.move_x = mx;
        c.move_y = my;
        c.kind = ACT_THROW;
        // The direction is taken from the release point, not from the present position. Released
        // at (200, 0), an aim at (1000, 0) gives (800, 0).
        c.dir_x = a.x - x;
        c.dir_y = a.y - y;
        c.skill = r_skill;
        c.knife = r_knife;
        out.add(c, CandSrc::throw_);
    };

    for (int s = 0; s < oseats; ++s) {
        // s indexes both the observed seats and the predicted game, so it must stay below both
        // counts.
        if (s == own || s >= pseats || gi.team[s] == gi.team[own]) continue;
        const Fighter& e = now.fighters[s];
        if (e[fs::alive] == 0 || e[fs::ghost] != 0) continue;
        const i64 ex = e[fs::x], ey = e[fs::y];
        const i64 d = len_of(ex - ox, ey - oy);
        if (d > cfg.RANGE + p.throw_range_slack) continue;
        const EnemyTrack& t = w.tracks[s];
        const i64 phase = e[fs::phase];

        // 1. Lead and base velocity.
        i64 lead = tdiv(d + cfg.KNIFE_V - 501, cfg.KNIFE_V);
        // The quotient is the ticks a knife needs for all but the last 500 units, rounded up: d
        // 3000 at KNIFE_V 1000 gives 3. It is held at 1 or more before the extra is added.
        lead = (lead < 1 ? 1 : lead) + p.throw_lead_extra;
        i64 velx = t.svx, vely = t.svy;
        if (phase == PH_KNOCKED) {
            velx = e[fs::vx];
            vely = e[fs::vy];
        } else if (t.jink > p.throw_jink && phase == PH_IDLE) {
            velx = tdiv(velx, 3);
            vely = tdiv(vely, 3);
        }

        // 2. Where the enemy will be over the next nine ticks.
        Pt pred_pos[10];
        // Slot 0 of pred_pos is never filled, so aims must read from index 1 on.
        i64 px = ex, py = ey;
        for (i64 i = 1; i <= 9; ++i) {
            i64 wx = velx, wy = vely;
            if (phase == PH_DASH) {
                // The timer counts down, so step i sees it i - 1 lower. With timer 5, DASH_POST 2
                // and DASH_T 3 the enemy moves in steps 1 to 3 and then stands.
                const i64 tt = e[fs::phase_timer] - (i - 1);
                wx = wy = 0;
                if (cfg.DASH_POST < tt && tt <= cfg.DASH_POST + cfg.DASH_T) {
                    wx = rdiv(cfg.DASH_V * e[fs::dir_x], 1000);
                    wy = rdiv(cfg.DASH_V * e[fs::dir_y], 1000);
                }
            } else if (phase == PH_KICK_PRE || phase == PH_KICK_POST) {
                wx = wy = 0;
            } else if (phase == PH_KNOCKED) {
                if (e[fs::vx] == 0 && e[fs::vy] == 0 && e[fs::phase_timer] >= i) wx = wy = 0;
            } else if (phase == PH_THROW_PRE && e[fs::phase_timer] >= i) {
                wx = tdiv(velx, 2);
                wy = tdiv(vely, 2);
            }
            move_body(map, cfg.BODY_R, px, py, wx, wy);
            // A step onto ground that cannot be walked is taken back. A knocked enemy also loses
            // its velocity there for the remaining steps.
            if (!detail::walkable_at(gi, px, py, tick)) {
                px -= wx;
                py -= wy;
                if (phase == PH_KNOCKED) velx = vely = 0;
            } else if (phase == PH_KNOCKED) {
                // The knockback fades per mille each step: with KICK_KEEP 900, 200 becomes 180,
                // then 162.
                velx = rdiv(wx * cfg.KICK_KEEP, 1000);
                vely = rdiv(wy * cfg.KICK_KEEP, 1000);
            }
            pred_pos[i] = {px, py};
        }

        // 3. Strafe direction for the wind-up.
        i64 mx = 0, my = 0;
        if (st.dodge && (st.dodge_x != 0 || st.dodge_y != 0)) {
            unit_or_zero(st.dodge_x, st.dodge_y, mx, my);
        } else {
            i64 ux = 0, uy = 0;
            unit_or_zero(ex - ox, ey - oy, ux, uy);
            const i64 pxd = -uy, pyd = ux;
            // a weighs the sideways part and b the part toward the enemy, so a negative b backs
            // away.
            const i64 a = d <= p.strafe_near_d ? p.strafe_side_near : p.strafe_side_far;
            const i64 b = d <= p.strafe_near_d ? p.strafe_back_near : (d <= p.strafe_mid_d ? p.strafe_back_mid : 0);
            i64 best = 0;
            bool have = false;
            for (int sigma : {1, -1}) {
                const i64 vx = a * sigma * pxd + b * ux, vy = a * sigma * pyd + b * uy;
                if (vx == 0 && vy == 0) continue;
                i64 hx = 0, hy = 0;
                unit_or_zero(vx, vy, hx, hy);
                // hx is in thousandths and THROW_MOVE in percent, hence 100000: 1000 * 500 * 50
                // gives 250 a tick.
                const i64 wx0 = rdiv(hx * cfg.RUN_V * cfg.THROW_MOVE, 100000);
                const i64 wy0 = rdiv(hy * cfg.RUN_V * cfg.THROW_MOVE, 100000);
                i64 x = ox, y = oy, value = 0;
                bool ok = true;
                for (i64 k = 0; k < p.strafe_probe_ticks && ok; ++k) {
                    i64 wx = wx0, wy = wy0;
                    move_body(map, cfg.BODY_R, x, y, wx, wy);
                    ok = detail::walkable_at(gi, x, y, tick) && w.nav.strict_at(x, y);
                }
                // Ground covered decides, so a side blocked by a wall loses. A side that leaves
                // good footing gets -50000 but can still be picked when the other is no better;
                // safe_move_dir then has the last word.
                value = ok ? 10 * len_of(x - ox, y - oy) : -50000;
                // The favoured side alternates. With strafe_flip_ticks 10, ticks 0 to 9 favour
                // sigma -1 and ticks 10 to 19 sigma 1. The setting must not be 0.
                if (((tick / p.strafe_flip_ticks) % 2 == 1) == (sigma == 1)) value += p.strafe_pref;
                if (value > -1000000 && (!have || value > best)) {
                    best = value;
                    have = true;
                    mx = hx;
                    my = hy;
                }
            }
        }
        const Dir safe = safe_move_dir(w, tk, ox, oy, tick, {mx, my});
        mx = safe.x;
        my = safe.y;

        // 5. Aim points.
        const Pt p3 = pred_pos[3];
        throw_at(p3, mx, my);
        // The present position is a separate aim only if the enemy is predicted to move far enough
        // in three ticks.
        if (len_of(p3.x - ex, p3.y - ey) > p.strafe_now_min) throw_at({ex, ey}, mx, my);
        if (s != st.target) continue;
        if (d <= p.front_aim_d && !st.dodge) {
            i64 fx = 0, fy = 0;
            // This aim lies short of the enemy, on the own side: enemy at (2000, 0), own fighter
            // at (0, 0) and offset 300 give (1700, 0).
            if (!scale_to(ox - ex, oy - ey, p.front_aim_offset, fx, fy)) fx = fy = 0;
            throw_at({ex + fx, ey + fy}, mx, my);
        }
        if (e[fs::visible] == 0) continue;
        const Pt a8 = pred_pos[lead < 8 ? lead : 8];
        if (len_of(a8.x - p3.x, a8.y - p3.y) > p.far_aim_min) throw_at(a8, mx, my);
        i64 qx = 0, qy = 0;
        // (qx, qy) is square to the line between the fighters; it is zero only if they share a
        // position, and then there is no side to aim at.
        unit_or_zero(oy - ey, ex - ox, qx, qy);
        if (qx == 0 && qy == 0) continue;
        const i64 n = p.side_aim_near, f = p.side_aim_far;
        throw_at({p3.x + tdiv(n * qx, 1000), p3.y + tdiv(n * qy, 1000)}, mx, my);
        throw_at({p3.x - tdiv(n * qx, 1000), p3.y - tdiv(n * qy, 1000)}, mx, my);
        if (d > p.side_aim_wide_d) {
            throw_at({p3.x + tdiv(f * qx, 1000), p3.y + tdiv(f * qy, 1000)}, mx, my);
            throw_at({p3.x - tdiv(f * qx, 1000), p3.y - tdiv(f * qy, 1000)}, mx, my);
        }
    }
}

// The traced decision builds apart (KAVRO_TRACE_INST, see bot/CMakeLists.txt).
#ifdef KAVRO_TRACE_INST
template void add_throws(const World&, const Tick&, const Params&, const Situation&, SrcCandList&);
#else
// The template's body lives in this source file, so the list type that callers use has to be
// instantiated here.
template void add_throws(const World&, const Tick&, const Params&, const Situation&, CandList&);
#endif

}  // namespace kavro::bot
