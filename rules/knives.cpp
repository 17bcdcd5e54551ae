// Knives in flight: recall delays, flight, return, clashes, hits, catches and
// the damage knives do to walls.
#include <bit>

#include "geometry/intmath.hpp"
#include "rules/walls.hpp"
#include "rules/game.hpp"
#include "rules/scratch.hpp"

namespace kavro {

using i128 = __int128;

std::int64_t kill_bonus(const Config& c, std::int64_t type) {
    switch (type) {
        case KILL_RECALL: return c.SCORE_RECALL;
        case KILL_SWEEP: return c.SCORE_SWEEP;
        case KILL_PIT: return c.SCORE_PIT;
        case KILL_KICK: return c.SCORE_KICK;
        case KILL_KICKBACK: return c.SCORE_KICKBACK;
        default: return 0;
    }
}

namespace {

void settle(Knife& K) {
    K[ks::dir_x] = K[ks::dir_y] = K[ks::range_left] = K[ks::age] = 0;
    K[ks::state] = K[ks::vanish] != 0 ? KN_ABSENT : KN_GROUND;
}

// Relative motion of two points over the tick: d0 at the start, d1 at the end,
// w = d1 - d0. The closest approach lies strictly inside the tick when
// dot(d0, w) < 0 and |w|² > -dot(d0, w).
struct Sweep {
    std::int64_t d0x, d0y, d1x, d1y, wx, wy, w2, dot;
};

Sweep sweep(std::int64_t d0x, std::int64_t d0y, std::int64_t d1x, std::int64_t d1y) {
    const std::int64_t wx = d1x - d0x, wy = d1y - d0y;
    return {d0x, d0y, d1x, d1y, wx, wy, wx * wx + wy * wy, d0x * wx + d0y * wy};
}

// True when the closest approach falls inside the tick and is within r
// (r2 = r²); the cross product is compared in 128 bits.
bool passes_within(const Sweep& m, i128 r2) {
    if (m.w2 == 0 || m.dot >= 0 || m.w2 <= -m.dot) return false;
    const i128 cross = static_cast<i128>(m.d0x) * m.wy - static_cast<i128>(m.d0y) * m.wx;
    return cross * cross <= r2 * m.w2;
}

}  // namespace

bool swept_touch(std::int64_t d0x, std::int64_t d0y, std::int64_t d1x, std::int64_t d1y, std::int64_t r) {
    const std::int64_t r2 = r * r;
    if (d0x * d0x + d0y * d0y <= r2 || d1x * d1x + d1y * d1y <= r2) return true;
    return passes_within(sweep(d0x, d0y, d1x, d1y), r2);
}

void Game::move_knives(const Map& live, TickScratch& t) {
    fly_knives(live, t);
    if (cfg.CLASH != 0) clash_knives(t);
    const int n = seats(), kn = knife_n();
    for (int s = 0; s < n; ++s)
        for (int k = 0; k < kn; ++k)
            if (t.path[s][k].moved) finish_knife_path(s, k, t);
    if (cfg.WALL_HP > 0 && map) damage_walls(t);
}

// A. Recall delays run out, then every knife in flight or on its way back gets
// this tick's path, cut at the first wall.
void Game::fly_knives(const Map& live, TickScratch& t) {
    const int n = seats(), kn = knife_n();
    for (int s = 0; s < n; ++s) {
        Fighter& F = fighters[s];
        for (int k = 0; k < kn; ++k) {
            Knife& K = knives[s][k];
            KnifePath& p = t.path[s][k];
            if (K[ks::recall_delay] >= 1 && --K[ks::recall_delay] == 0 &&
                (K[ks::state] == KN_FLYING || K[ks::state] == KN_GROUND) && F[fs::alive] != 0 && K[ks::vanish] == 0) {
                K[ks::state] = KN_RETURNING;
                K[ks::swept] = K[ks::range_left] = K[ks::age] = K[ks::hits] = 0;
                add_event(EV_RETURN, s, k, K[ks::x], K[ks::y]);
            }
            if (t.thrown[s][k]) continue;
            if (K[ks::state] == KN_FLYING) {
                ++K[ks::age];
                p.moved = true;
                const std::int64_t l = K[ks::range_left] < cfg.KNIFE_V ? K[ks::range_left] : cfg.KNIFE_V;
                p.x0 = K[ks::x];
                p.y0 = K[ks::y];
                p.x1 = K[ks::x] + rdiv(K[ks::dir_x] * l, 1000);
                p.y1 = K[ks::y] + rdiv(K[ks::dir_y] * l, 1000);
                K[ks::range_left] -= l;
            } else if (K[ks::state] == KN_RETURNING && F[fs::ghost] == 0) {
                ++K[ks::age];
                p.moved = true;
                const std::int64_t gx = F[fs::x] - K[ks::x], gy = F[fs::y] - K[ks::y];
                const std::int64_t r = isqrt(gx * gx + gy * gy);
                std::int64_t v = cfg.RECALL_V;
                if (F[fs::phase] == PH_REWIND && cfg.RECALL_V < cfg.REWIND_KV) v = cfg.REWIND_KV;
                p.x0 = K[ks::x];
                p.y0 = K[ks::y];
                if (v < r) {
                    p.x1 = K[ks::x] + rdiv(gx * v, r);
                    p.y1 = K[ks::y] + rdiv(gy * v, r);
                } else {
                    p.x1 = F[fs::x];
                    p.y1 = F[fs::y];
                    p.arrived = true;
                }
            } else {
                continue;
            }
            std::int64_t hx = 0, hy = 0;
            if (seg_wall(live, p.x0, p.y0, p.x1, p.y1, hx, hy)) {
                p.wall_hit = true;
                p.arrived = false;
                p.x1 = hx;
                p.y1 = hy;
                p.obj_n = objects_at(live, hx, hy, p.obj, 4);
            }
        }
    }
}

// B. Knives of different owners that come within two knife radii stop where
// they first touch. Two knives already touching at the start of the tick do
// not clash; the earliest clash of a knife wins.
void Game::clash_knives(TickScratch& t) {
    const int n = seats(), kn = knife_n();
    const std::int64_t r = 2 * cfg.KNIFE_R;
    const i128 r2 = static_cast<i128>(r) * r;
    // Only moving knives clash; list them once instead of testing every pair.
    KnifePath* moving[kMaxSeats * kMaxKnives];
    int owner[kMaxSeats * kMaxKnives];
    int m_n = 0;
    for (int s = 0; s < n; ++s) {
        for (int k = 0; k < kn; ++k) {
            if (!t.path[s][k].moved) continue;
            moving[m_n] = &t.path[s][k];
            owner[m_n++] = s;
        }
    }
    for (int i = 0; i < m_n; ++i) {
        KnifePath& a = *moving[i];
        for (int j = i + 1; j < m_n; ++j) {
            if (owner[j] == owner[i]) continue;
            KnifePath& b = *moving[j];
            const Sweep m = sweep(a.x0 - b.x0, a.y0 - b.y0, a.x1 - b.x1, a.y1 - b.y1);
            if (static_cast<i128>(m.d0x) * m.d0x + static_cast<i128>(m.d0y) * m.d0y <= r2) continue;
            // Clash time as num / w2 of the tick.
            std::int64_t num;
            if (static_cast<i128>(m.d1x) * m.d1x + static_cast<i128>(m.d1y) * m.d1y <= r2) {
                num = m.dot > 0 ? 0 : (m.w2 < -m.dot ? m.w2 : -m.dot);
            } else {
                if (!passes_within(m, r2)) continue;
                num = -m.dot;
            }
            for (KnifePath* q : {&a, &b}) {
                if (!q->clashed || static_cast<i128>(num) * q->t_den < static_cast<i128>(q->t_num) * m.w2) {
                    q->t_num = num;
                    q->t_den = m.w2;
                }
                q->clashed = true;
            }
        }
    }
    for (int i = 0; i < m_n; ++i) {
        KnifePath& p = *moving[i];
        if (!p.clashed) continue;
        p.x1 = p.x0 + rdiv((p.x1 - p.x0) * p.t_num, p.t_den);
        p.y1 = p.y0 + rdiv((p.y1 - p.y0) * p.t_num, p.t_den);
        p.wall_hit = p.arrived = false;
    }
}

// C. One knife along its path: the fighters it hits, then where it ends up
// (stopped by a wall, a clash or its range, caught, or still moving).
void Game::finish_knife_path(int s, int k, TickScratch& t) {
    Fighter& F = fighters[s];
    Knife& K = knives[s][k];
    const KnifePath& p = t.path[s][k];
    const bool returning = K[ks::state] == KN_RETURNING;
    knife_hits(s, k, t);
    if (returning) {
        K[ks::dir_x] = p.x1 - p.x0;
        K[ks::dir_y] = p.y1 - p.y0;
    }
    K[ks::x] = p.x1;
    K[ks::y] = p.y1;
    if (p.wall_hit) {
        settle(K);
        add_event(EV_WALL_STOP, s, k, K[ks::x], K[ks::y]);
        for (int i = 0; i < p.obj_n; ++i) {
            const int o = p.obj[i];
            if (o >= kMaxObjects || wall_hp[o] <= 0) continue;
            ++t.wall_dmg(o);
            if (t.breaker[o] < 0) {
                t.breaker[o] = s;
                t.impact_x[o] = K[ks::x];
                t.impact_y[o] = K[ks::y];
            }
            ++F[fs::n_wall_hits];
        }
    } else if (p.clashed) {
        settle(K);
        ++F[fs::n_clashes];
        add_event(EV_CLASH, s, k, K[ks::x], K[ks::y]);
    } else if (K[ks::state] == KN_FLYING) {
        if (K[ks::range_left] <= 0) {
            settle(K);
            add_event(EV_DROP, s, k, K[ks::x], K[ks::y]);
        }
    } else if (returning &&
               (p.arrived ||
                (F[fs::alive] != 0 &&
                 swept_touch(p.x0 - F[fs::prev_x], p.y0 - F[fs::prev_y], p.x1 - F[fs::x], p.y1 - F[fs::y],
                             cfg.CATCH_R)))) {
        K[ks::x] = F[fs::x];
        K[ks::y] = F[fs::y];
        K[ks::state] = KN_HAND;
        K[ks::dir_x] = K[ks::dir_y] = K[ks::age] = 0;
        ++F[fs::n_catches];
        add_event(EV_CATCH, s, k, K[ks::hits], 0);
    }
}

// The fighters knife k of seat s passes through this tick. A protected fighter
// dodges; otherwise the lowest hitting seat is the killer, and among its knives
// the kill type worth most.
void Game::knife_hits(int s, int k, TickScratch& t) {
    Knife& K = knives[s][k];
    const KnifePath& p = t.path[s][k];
    const bool returning = K[ks::state] == KN_RETURNING;
    const std::int64_t hit_r = cfg.KNIFE_R + cfg.BODY_R;
    const int n = seats();
    for (int v = 0; v < n; ++v) {
        if (v == s) continue;
        Fighter& V = fighters[v];
        if (V[fs::alive] == 0 || V[fs::ghost] != 0) continue;
        if (!swept_touch(p.x0 - V[fs::prev_x], p.y0 - V[fs::prev_y], p.x1 - V[fs::x], p.y1 - V[fs::y], hit_r)) continue;
        if (V[fs::phase] == PH_REWIND || V[fs::safe] > 0 ||
            (cfg.AMP_SAFE > 0 && V[fs::amp] > cfg.AMP_DUR - cfg.AMP_SAFE)) {
            ++V[fs::n_dodges];
            continue;
        }
        std::int64_t type = !returning ? KILL_PLAIN : (K[ks::swept] != 0 ? KILL_SWEEP : KILL_RECALL);
        if (V[fs::phase] == PH_KNOCKED && V[fs::kicked_by] == s) {
            const std::int64_t kt = returning ? KILL_KICKBACK : KILL_KICK;
            if (kill_bonus(cfg, kt) >= kill_bonus(cfg, type)) type = kt;
        }
        if (!t.hit[v]) {
            t.hit[v] = true;
            t.cause[v] = DEATH_KNIFE;
            t.hitter[v] = s;
            t.kill_type[v] = type;
        } else if (s < t.hitter[v]) {
            t.hitter[v] = s;
            t.kill_type[v] = type;
        } else if (s == t.hitter[v] && kill_bonus(cfg, type) > kill_bonus(cfg, t.kill_type[v])) {
            t.kill_type[v] = type;
        }
        if (returning) t.return_hit[v] = true;
        ++K[ks::hits];
        add_event(EV_KNIFE_HIT, s, v, k, K[ks::state]);
    }
}

// D. Wall damage; a destroyed wall disappears from the next tick's live map.
void Game::damage_walls(TickScratch& t) {
    const int objs = map->obj_count < kMaxObjects ? map->obj_count : kMaxObjects;
    for (std::uint64_t hit = t.walls_hit; hit != 0; hit &= hit - 1) {
        const int o = std::countr_zero(hit);
        if (o >= objs) break;
        if (t.dmg[o] <= 0 || wall_hp[o] <= 0) continue;
        const std::int64_t left = wall_hp[o] - t.dmg[o];
        wall_hp[o] = left > 0 ? left : 0;
        if (wall_hp[o] == 0) {
            ++map_rev;
            if (t.breaker[o] >= 0) ++fighters[t.breaker[o]][fs::n_walls_broken];
            add_event(EV_WALL_BROKEN, o, t.breaker[o], t.impact_x[o], t.impact_y[o]);
        } else {
            add_event(EV_WALL_DAMAGE, o, wall_hp[o], t.impact_x[o], t.impact_y[o]);
        }
    }
}

}  // namespace kavro
