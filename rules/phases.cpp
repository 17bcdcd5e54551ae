// Phase ends: throw releases, kick landings, recoveries; then kick impulses.
#include "geometry/intmath.hpp"
#include "rules/walls.hpp"
#include "rules/game.hpp"
#include "rules/scratch.hpp"

namespace kavro {

namespace {

// Counts down the phase timers and carries out what is due when one runs out: a throw is released,
// a kick lands, a rewind ends or the fighter recovers. Kicks take two steps through the tick's
// scratch data. phase_ends flags the kickers and land_kicks sums their impulses per target, then
// apply_kicks turns the sums into knock-back. apply_kicks therefore has to follow phase_ends with
// the same scratch, in which a negative kick_by means not kicked.
void to_idle(Fighter& f) { f[fs::phase] = f[fs::phase_timer] = f[fs::dir_x] = f[fs::dir_y] = 0; }

}  // namespace

void Game::phase_ends(const Map& live, TickScratch& t) {
    const int n = seats();
    for (int s = 0; s < n; ++s) {
        Fighter& f = fighters[s];
        if (f[fs::alive] == 0 || f[fs::ghost] != 0 || f[fs::phase] == PH_IDLE) continue;
        if (--f[fs::phase_timer] >= 1) continue;
        switch (f[fs::phase]) {
            // Only flagged here, so that kicks land after every other phase end. A rewind ending
            // in this loop has its protection by then, and two fighters can kick each other in the
            // same tick.
            case PH_KICK_PRE: t.kick_ready[s] = true; break;
            case PH_KNOCKED:
                // The velocity stays, so the rest of the knock-back is braked by the running code
                // in move_fighters.
                f[fs::phase] = PH_IDLE;
                f[fs::phase_timer] = 2;
                break;
            case PH_THROW_PRE: release_throw(s, live, t); break;
            case PH_REWIND: end_rewind(s); break;
            case PH_THROW_POST:
            case PH_KICK_POST:
            case PH_DASH: to_idle(f); break;
            default: break;
        }
    }
    land_kicks(live, t);
}

void Game::release_throw(int s, const Map& live, TickScratch& t) {
    Fighter& f = fighters[s];
    int k = 0;
    const int kn = knife_n();
    while (k < kn && knives[s][k][ks::state] != KN_HAND) ++k;
    // With no knife in hand, or with the body inside a wall, the throw comes to nothing. The
    // cooldown set at its start still runs.
    if (k == kn || body_in_wall(live, cfg.BODY_R, f[fs::x], f[fs::y])) {
        to_idle(f);
        return;
    }
    Knife& K = knives[s][k];
    K[ks::state] = KN_FLYING;
    K[ks::x] = f[fs::x];
    K[ks::y] = f[fs::y];
    K[ks::dir_x] = f[fs::dir_x];
    K[ks::dir_y] = f[fs::dir_y];
    K[ks::range_left] = cfg.RANGE;
    K[ks::recall_delay] = K[ks::age] = K[ks::hits] = 0;
    add_event(EV_RELEASE, s, k, K[ks::x], K[ks::y]);
    // Tells fly_knives to leave the knife at the release point this tick; its flight begins with
    // the next one.
    t.thrown[s][k] = true;
    if (cfg.THROW_POST >= 1) {
        f[fs::phase] = PH_THROW_POST;
        f[fs::phase_timer] = cfg.THROW_POST;
    } else {
        to_idle(f);
    }
}

void Game::land_kicks(const Map& live, TickScratch& t) {
    const int n = seats();
    for (int a = 0; a < n; ++a) {
        if (!t.kick_ready[a]) continue;
        Fighter& A = fighters[a];
        std::int64_t hits = 0;
        for (int j = 0; j < n; ++j) {
            if (j == a) continue;
            const Fighter& J = fighters[j];
            if (J[fs::alive] == 0 || J[fs::ghost] != 0 || t.immune[j] || J[fs::phase] == PH_REWIND || J[fs::safe] >= 1)
                continue;
            // Protection covers the top AMP_SAFE values of amp. With AMP_DUR 100 and AMP_SAFE 10,
            // a value of 91 is protected and 90 is not.
            if (cfg.AMP_SAFE >= 1 && J[fs::amp] > cfg.AMP_DUR - cfg.AMP_SAFE) continue;
            const std::int64_t dx = J[fs::x] - A[fs::x], dy = J[fs::y] - A[fs::y];
            const std::int64_t d2 = dx * dx + dy * dy;
            if (d2 > cfg.KICK_REACH * cfg.KICK_REACH) continue;
            const std::int64_t r = isqrt(d2);
            // The aim has length 1000, so KICK_COS is a cosine in thousandths. For aim (600, 800),
            // target offset (100, 0) and KICK_COS 500, 60000 against 50000 is a hit. Within one
            // body radius the angle does not matter.
            if (r > cfg.BODY_R && A[fs::dir_x] * dx + A[fs::dir_y] * dy < r * cfg.KICK_COS) continue;
            std::int64_t hx = 0, hy = 0;
            if (seg_wall(live, A[fs::x], A[fs::y], J[fs::x], J[fs::y], hx, hy)) continue;
            ++hits;
            std::int64_t ux = 0, uy = 0;
            // The push leads away from the kicker; on the same spot the aim gives the direction
            // instead.
            if (!scale_to(dx, dy, cfg.KICK_V, ux, uy) && !scale_to(A[fs::dir_x], A[fs::dir_y], cfg.KICK_V, ux, uy))
                ux = uy = 0;
            t.kick_imp_x[j] += ux;
            t.kick_imp_y[j] += uy;
            // Kickers are visited in ascending order, so the lowest seat gets the credit when
            // several hit.
            if (t.kick_by[j] < 0) t.kick_by[j] = a;
            ++A[fs::n_kick_hits];
            add_event(EV_KICK_HIT, a, j, 0, 0);
        }
        add_event(EV_KICK_DONE, a, hits, 0, 0);
        if (cfg.KICK_POST > 0) {
            A[fs::phase] = PH_KICK_POST;
            A[fs::phase_timer] = cfg.KICK_POST;
        } else {
            to_idle(A);
        }
    }
}

void Game::apply_kicks(TickScratch& t) {
    const int n = seats();
    for (int s = 0; s < n; ++s) {
        Fighter& T = fighters[s];
        if (t.kick_by[s] < 0 || T[fs::alive] == 0) continue;
        // Whatever the fighter was doing is dropped: a throw still winding up is not released.
        T[fs::phase] = PH_KNOCKED;
        T[fs::dashing] = 0;
        T[fs::phase_timer] = cfg.KICK_STUN;
        std::int64_t vx = t.kick_imp_x[s], vy = t.kick_imp_y[s];
        T[fs::dash_pit] = 0;
        const std::int64_t l = isqrt(vx * vx + vy * vy);
        // Several kicks together push no harder than one. With KICK_V 300, (300, 0) and (0, 300)
        // add up to length 424 and are cut to (212, 212). Opposite kicks can cancel out, but the
        // stun remains.
        if (l > cfg.KICK_V) {
            vx = rdiv(vx * cfg.KICK_V, l);
            vy = rdiv(vy * cfg.KICK_V, l);
        }
        T[fs::vx] = vx;
        T[fs::vy] = vy;
        T[fs::dir_x] = T[fs::dir_y] = 0;
        T[fs::kicked_by] = t.kick_by[s];
        T[fs::kicked_tick] = tick;
        if (T[fs::exposed] < cfg.EXPOSE) T[fs::exposed] = cfg.EXPOSE;
    }
}

}  // namespace kavro
