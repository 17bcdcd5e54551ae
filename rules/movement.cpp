// Fighter movement: running, dashes, knock-back, separation of bodies and the
// knives carried in the hand.
#include "geometry/intmath.hpp"
#include "geometry/trig.hpp"
#include "rules/walls.hpp"
#include "rules/game.hpp"

namespace kavro {

// Moves the fighters according to their phase, pushes overlapping bodies apart and lets held
// knives follow. move_fighters works out a velocity per phase and passes it to move_body, which
// updates position and velocity against the live walls. separate relies on the dashing flag set
// there, so it has to come after it. carry_knives copies the positions it finds and therefore
// needs the ones the other two leave behind.
void Game::move_fighters(const Map& live) {
    const int n = seats();
    for (int s = 0; s < n; ++s) {
        Fighter& f = fighters[s];
        if (f[fs::alive] == 0 || f[fs::ghost] != 0) continue;
        f[fs::dashing] = 0;
        const std::int64_t phase = f[fs::phase], timer = f[fs::phase_timer];
        if (phase == PH_REWIND) {
            rewind_travel(s);
        } else if (phase == PH_DASH && cfg.DASH_POST < timer && timer <= cfg.DASH_POST + cfg.DASH_T) {
            std::int64_t dvx = rdiv(f[fs::dir_x] * cfg.DASH_V, 1000), dvy = rdiv(f[fs::dir_y] * cfg.DASH_V, 1000);
            // The velocity goes in by reference and comes back as the walls left it, so the code
            // below works with the real movement.
            move_body(live, cfg.BODY_R, f[fs::x], f[fs::y], dvx, dvy);
            ++f[fs::n_dash_ticks];
            // The flag is already off on the last travel tick, so separate can push the fighter
            // out of a body it has landed on.
            f[fs::dashing] = timer > cfg.DASH_POST + 1 ? 1 : 0;
            if (cell_of_point(cfg, live, f[fs::x], f[fs::y], tick) == TILE_PIT) f[fs::dash_pit] = 1;
            if (timer == cfg.DASH_POST + 1) {
                const std::int64_t d = cfg.DASH_V > 1 ? cfg.DASH_V : 1;
                // The dash leaves the fighter at running pace: with DASH_V 300 and RUN_V 100, a
                // remaining velocity of 300 becomes 100 and one of 150 becomes 50.
                f[fs::vx] = rdiv(dvx * cfg.RUN_V, d);
                f[fs::vy] = rdiv(dvy * cfg.RUN_V, d);
                // A jump counts only when some travel tick ended over a pit and the last one did
                // not.
                if (f[fs::dash_pit] != 0 && cell_of_point(cfg, live, f[fs::x], f[fs::y], tick) != TILE_PIT)
                    ++f[fs::n_pit_jumps];
                f[fs::dash_pit] = 0;
                add_event(EV_DASH_END, s, f[fs::x], f[fs::y], 0);
            } else {
                f[fs::vx] = dvx;
                f[fs::vy] = dvy;
            }
        } else if (phase == PH_KNOCKED) {
            const std::int64_t v0x = f[fs::vx], v0y = f[fs::vy];
            std::int64_t vx = v0x, vy = v0y;
            move_body(live, cfg.BODY_R, f[fs::x], f[fs::y], vx, vy);
            const std::int64_t lx = v0x - vx, ly = v0y - vy;
            // The velocity lost in move_body measures the impact. Going in with (400, 300) and
            // coming out with (0, 300) is a loss of 400, which dazes when DAZE_V is 400 or less.
            if (cfg.WALL_DAZE > 0 && isqrt(lx * lx + ly * ly) >= cfg.DAZE_V) {
                f[fs::vx] = f[fs::vy] = 0;
                // Lengthens the stun but does not cut short one that has more time left.
                if (f[fs::phase_timer] < cfg.WALL_DAZE + 1) f[fs::phase_timer] = cfg.WALL_DAZE + 1;
                const std::int64_t by = f[fs::kicked_by];
                if (by >= 0 && by < kMaxSeats) ++fighters[by][fs::n_wall_slams];
                add_event(EV_DAZED, s, by, f[fs::x], f[fs::y]);
            } else {
                // KICK_KEEP is in thousandths: at 900 a velocity of 400 drops to 360 for the next
                // tick.
                f[fs::vx] = rdiv(vx * cfg.KICK_KEEP, 1000);
                f[fs::vy] = rdiv(vy * cfg.KICK_KEEP, 1000);
            }
        } else {
            const bool amped = f[fs::amp] > 0;
            const std::int64_t v = amped ? rdiv(cfg.RUN_V * cfg.AMP_SPEED, 100) : cfg.RUN_V;
            const std::int64_t acc = amped ? rdiv(cfg.ACC * cfg.AMP_SPEED, 100) : cfg.ACC;
            // A negative share means no steering. The target velocity stays zero and the fighter
            // brakes at the normal acceleration, as in the wind-up and recovery of a dash or kick.
            std::int64_t p = -1;
            if (phase == PH_IDLE) p = 100;
            else if ((phase == PH_THROW_PRE || phase == PH_THROW_POST) && cfg.THROW_MOVE > 0) p = cfg.THROW_MOVE;
            std::int64_t tx = 0, ty = 0;
            if (p >= 0) {
                const std::int64_t mx = f[fs::move_x], my = f[fs::move_y];
                std::int64_t len = isqrt(mx * mx + my * my);
                // Input shorter than 1000 gives a slower run, longer input no extra speed.
                if (len > 1000) len = 1000;
                // The divisor joins the 1000 of the input with the 100 of the percentage: length
                // 500, speed 100 and share 60 give 30.
                const std::int64_t speed = rdiv(len * v * p, 100000);
                if (!scale_to(mx, my, speed, tx, ty)) tx = ty = 0;
            }
            const std::int64_t ex = tx - f[fs::vx], ey = ty - f[fs::vy];
            const std::int64_t d = isqrt(ex * ex + ey * ey);
            std::int64_t nvx = tx, nvy = ty;
            // The velocity moves towards its target by at most acc per tick: from 0 to a target of
            // 100 with acc 25 it reaches 25. The branch also keeps a zero d out of the division.
            if (acc < d) {
                nvx = f[fs::vx] + rdiv(ex * acc, d);
                nvy = f[fs::vy] + rdiv(ey * acc, d);
            }
            move_body(live, cfg.BODY_R, f[fs::x], f[fs::y], nvx, nvy);
            f[fs::vx] = nvx;
            f[fs::vy] = nvy;
            // Slow drift does not turn the fighter, and outside idle the aim of a throw or kick is
            // kept.
            if (phase == PH_IDLE && isqrt(nvx * nvx + nvy * nvy) > 19) f[fs::facing] = iatan2(nvy, nvx);
        }
    }
}

void Game::separate(const Map& live) {
    const int n = seats();
    // Pushes are summed from unmoved positions and applied afterwards, so no pair sees a body
    // another pair has already shifted.
    std::int64_t sep_x[kMaxSeats] = {}, sep_y[kMaxSeats] = {};
    bool part[kMaxSeats] = {};
    for (int s = 0; s < n; ++s) {
        const Fighter& f = fighters[s];
        part[s] = f[fs::alive] != 0 && f[fs::ghost] == 0 && f[fs::dashing] == 0 && f[fs::phase] != PH_REWIND;
    }
    const std::int64_t reach = 2 * cfg.BODY_R;
    bool pushed = false;
    for (int i = 0; i < n; ++i) {
        if (!part[i]) continue;
        for (int j = i + 1; j < n; ++j) {
            if (!part[j]) continue;
            const Fighter &a = fighters[i], &b = fighters[j];
            const std::int64_t dx = b[fs::x] - a[fs::x], dy = b[fs::y] - a[fs::y];
            if (dx * dx + dy * dy >= reach * reach) continue;
            std::int64_t ux = dx, uy = dy;
            // Bodies on the same spot have no direction between them, so their previous positions
            // decide, then their spawn points. If those coincide too, the pair is left alone,
            // since l would be zero.
            if (ux == 0 && uy == 0) {
                ux = b[fs::prev_x] - a[fs::prev_x];
                uy = b[fs::prev_y] - a[fs::prev_y];
            }
            if (ux == 0 && uy == 0) {
                ux = spawn_x[j] - spawn_x[i];
                uy = spawn_y[j] - spawn_y[i];
            }
            if (ux == 0 && uy == 0) continue;
            const std::int64_t l = isqrt(ux * ux + uy * uy);
            const std::int64_t o = (dx == 0 && dy == 0) ? reach : reach - isqrt(dx * dx + dy * dy);
            // Each body takes half the overlap, rounded up. With reach 100 and distance 93 the
            // overlap is 7 and each moves 4, so rounding does not leave them overlapping.
            const std::int64_t p = tdiv(o + 1, 2);
            const std::int64_t qx = rdiv(ux * p, l), qy = rdiv(uy * p, l);
            sep_x[i] -= qx;
            sep_y[i] -= qy;
            sep_x[j] += qx;
            sep_y[j] += qy;
            pushed = true;
        }
    }
    if (!pushed) return;
    for (int k = 0; k < n; ++k) {
        if (sep_x[k] == 0 && sep_y[k] == 0) continue;
        Fighter& f = fighters[k];
        const std::int64_t ox = f[fs::x], oy = f[fs::y];
        // The push goes through local variables, so it shifts the body but leaves the fighter's
        // own velocity alone.
        std::int64_t vx = sep_x[k], vy = sep_y[k];
        move_body(live, cfg.BODY_R, f[fs::x], f[fs::y], vx, vy);
        // A push that would end inside a wall is undone completely.
        if (body_in_wall(live, cfg.BODY_R, f[fs::x], f[fs::y])) {
            f[fs::x] = ox;
            f[fs::y] = oy;
        }
    }
}

void Game::carry_knives() {
    const int n = seats(), kn = knife_n();
    for (int s = 0; s < n; ++s) {
        const Fighter& f = fighters[s];
        for (int k = 0; k < kn; ++k) {
            Knife& K = knives[s][k];
            if (K[ks::state] != KN_HAND) continue;
            K[ks::x] = f[fs::x];
            K[ks::y] = f[fs::y];
            // For a held knife this is the owner's displacement, not a direction of length 1000;
            // release_throw replaces it with the aim.
            K[ks::dir_x] = f[fs::x] - f[fs::prev_x];
            K[ks::dir_y] = f[fs::y] - f[fs::prev_y];
        }
    }
}

}  // namespace kavro
