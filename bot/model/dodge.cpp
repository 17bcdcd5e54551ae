#include "bot/model/dodge.hpp"

#include "bot/common.hpp"
#include "rules/walls.hpp"

namespace kavro::bot {

namespace {

// The lane of a kind of threat: reach ahead, half width, escape weight.
struct Threat {
    i64 reach, half, weight;
};

struct Dodge {
    const GameInfo& gi;
    const Params& p;
    const Game& g;
    const Map& map;
    i64 fx, fy;
    i64 dx = 0, dy = 0;
    bool found = false;

    // Lateral distance from the threat line after running three ticks on side
    // sg, or -1 when the run ends off walkable ground.
    i64 escape_score(i64 ox, i64 oy, i64 ux, i64 uy, i64 sg) const {
        i64 px = fx, py = fy;
        const i64 run = gi.cfg.RUN_V;
        for (i64 t = 0; t < p.dodge_escape_ticks; ++t) {
            i64 sx = rdiv(-uy * sg * run, 1000), sy = rdiv(ux * sg * run, 1000);
            move_body(map, gi.cfg.BODY_R, px, py, sx, sy);
            if (!detail::walkable_at(gi, px, py, g.tick)) return -1;
        }
        return iabs(tdiv((px - ox) * -uy + (py - oy) * ux, 1000));
    }

    // Is the fighter inside the threat's lane (ahead within reach, not far
    // behind, and within half a lane width of its line)?
    bool in_lane(const KnifeThreat& th) const {
        const i64 rx = fx - th.x, ry = fy - th.y;
        const i64 along = rx * th.ux + ry * th.uy;
        if (tdiv(along, 1000) > th.reach || along <= -p.dodge_behind * 1000) return false;
        return iabs(tdiv(ry * th.ux - rx * th.uy, 1000)) < th.half;
    }

    // Adds the sideways escape from a threat whose lane holds the fighter.
    void test(const KnifeThreat& th) {
        const i64 ox = th.x, oy = th.y, ux = th.ux, uy = th.uy;
        const i64 side = (fy - oy) * ux - (fx - ox) * uy;
        i64 sg = side > -1000 ? 1 : -1;
        i64 best = -1000000;
        for (i64 cand : {i64{1}, i64{-1}}) {
            const i64 score = escape_score(ox, oy, ux, uy, cand);
            if (score >= 0 && score > best) {
                sg = cand;
                best = score;
            }
        }
        dx += -uy * sg * th.weight;
        dy += ux * sg * th.weight;
        found = true;
    }
};

// Fills t from g unless it is scanned already.
void scan_threats(const Tick& tk, const Params& p, const Game& g, KnifeThreats& t) {
    if (t.n >= 0) return;
    t.n = 0;
    const Threat thrower{p.thrower_reach, p.thrower_half, p.thrower_weight};
    const Threat rewind_return{p.rewind_return_reach, p.rewind_return_half, p.rewind_return_weight};
    const Threat returning{p.returning_reach, p.returning_half, p.returning_weight};
    const Threat flying{p.flying_reach, p.flying_half, p.flying_weight};
    const int kn = tk.kn;
    const int n = detail::game_seats(g);
    for (int s = 0; s < n; ++s) {
        // Always relative to the bot: its team mates never threaten anybody.
        if (detail::mate_seat(tk.gi, tk.own, s)) continue;
        auto add = [&](i64 x, i64 y, i64 ux, i64 uy, const Threat& th) {
            t.items[t.n++] = KnifeThreat{x, y, ux, uy, th.reach, th.half, th.weight, s};
        };
        const Fighter& o = g.fighters[s];
        const bool active = o[fs::alive] != 0 && o[fs::ghost] == 0;
        if (active && o[fs::phase] == PH_THROW_PRE) add(o[fs::x], o[fs::y], o[fs::dir_x], o[fs::dir_y], thrower);
        for (int k = 0; k < kn; ++k) {
            const Knife& kf = g.knives[s][k];
            const i64 st = kf[ks::state], rd = kf[ks::recall_delay];
            const bool moving = st == KN_FLYING || st == KN_RETURNING;
            const bool pending = active && rd >= 1 && rd <= p.dodge_pending_delay;
            if (!moving && !pending) continue;
            const i64 kx = kf[ks::x], ky = kf[ks::y];
            i64 wx = kf[ks::dir_x], wy = kf[ks::dir_y];
            const bool aim_owner = st == KN_RETURNING ? (o[fs::visible] != 0 || (wx == 0 && wy == 0)) : pending;
            if (aim_owner) {
                wx = o[fs::x] - kx;
                wy = o[fs::y] - ky;
            }
            i64 ux = 0, uy = 0;
            if (!unit1000(wx, wy, ux, uy) || (ux == 0 && uy == 0)) continue;
            add(kx, ky, ux, uy,
                st == KN_RETURNING ? (o[fs::phase] == PH_REWIND ? rewind_return : returning)
                                   : (pending ? returning : flying));
        }
    }
}

}  // namespace

Escape knife_dodge(const Tick& t, const Params& p, const Game& g, int seat) {
    KnifeThreats threats;
    return knife_dodge(t, p, g, threats, seat);
}

Escape knife_dodge(const Tick& t, const Params& p, const Game& g, KnifeThreats& threats, int me) {
    if (me < 0 || me >= kMaxSeats) return Escape{};
    const Map& map = detail::game_map(t.gi, g);
    const Fighter& f = g.fighters[me];
    Dodge d{t.gi, p, g, map, f[fs::x], f[fs::y]};
    i64 hx = 0, hy = 0;
    scan_threats(t, p, g, threats);
    for (int i = 0; i < threats.n; ++i) {
        const KnifeThreat& th = threats.items[i];
        // The lane test is cheap and has no effect, so it runs before the wall test.
        if (th.seat != me && d.in_lane(th) && !seg_wall(map, th.x, th.y, d.fx, d.fy, hx, hy)) d.test(th);
    }
    return Escape{d.found, d.dx, d.dy};
}

}  // namespace kavro::bot
