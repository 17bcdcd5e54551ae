// Line of sight between fighters and who sees whom.
#include "geometry/intmath.hpp"
#include "rules/game.hpp"

namespace kavro {

// Works out which seats can see a given fighter. vis_mask takes that fighter and runs a chain of
// rules for every viewer seat, the earliest match deciding. When a line-of-sight option is on, it
// asks sight_block for two flags, which come from sampling the straight line between both
// fighters. Each sample is classified by sight_cell, which reads the base map and applies due
// waves and broken walls for the current tick itself, without the cached live map.
int Game::sight_cell(std::int64_t c, std::int64_t r) const {
    const Map& m = *map;
    if (!m.inside(c, r)) return TILE_PIT;
    const int i = m.index(c, r);
    std::int64_t t = 0;
    if (wave_tick(cfg, m.wave[i], t) && tick >= t) return TILE_PIT;
    const int code = m.tile[i];
    const int o = m.cell_obj[i];
    if (code == TILE_WALL && o >= 0 && o < kMaxObjects && wall_hp[o] <= 0) return TILE_FLOOR;
    return code;
}

// Bit 1 means a wall lies between the two, bit 2 means grass farther than SEE_R from a. The wall
// bit is the same for (a, b) and (b, a), because the line is walked from the lower seat either way
// and so rounds identically; the grass bit depends on which seat is a.
int Game::sight_block(int a, int b) const {
    if (!map || a < 0 || b < 0 || a >= kMaxSeats || b >= kMaxSeats) return 0;
    const Fighter& fp = fighters[a < b ? a : b];
    const Fighter& fq = fighters[a < b ? b : a];
    const std::int64_t px = fp[fs::x], py = fp[fs::y];
    const std::int64_t dx = fq[fs::x] - px, dy = fq[fs::y] - py;
    // A distance of 1000 gives n = 10 samples at i/11 of the line, so neither endpoint is sampled.
    // Under 100 units there are none and nothing blocks.
    const std::int64_t n = isqrt(dx * dx + dy * dy) / 100;
    // Beyond any map size the line has no samples on the grid worth walking.
    if (n < 1 || n > (1 << 16)) return 0;
    const std::int64_t ax = fighters[a][fs::x], ay = fighters[a][fs::y];
    const std::int64_t see2 = cfg.SEE_R * cfg.SEE_R;
    int flags = 0;
    for (std::int64_t i = 1; i <= n; ++i) {
        const std::int64_t sx = px + tdiv(i * dx, n + 1), sy = py + tdiv(i * dy, n + 1);
        const std::int64_t cx = fdiv(sx, kCell), cy = fdiv(sy, kCell);
        // A sample exactly on a cell edge touches the cells on both sides, four at a corner, and
        // counts only if they all agree. A line running along a wall's face is therefore not
        // blocked by it.
        const bool ex = tmod(sx, kCell) == 0, ey = tmod(sy, kCell) == 0;
        const int kind = sight_cell(cx, cy);
        bool same = true;
        if (ey) same = same && sight_cell(cx, cy - 1) == kind;
        if (ex) {
            same = same && sight_cell(cx - 1, cy) == kind;
            if (ey) same = same && sight_cell(cx - 1, cy - 1) == kind;
        }
        if (!same) continue;
        if (kind == TILE_WALL) {
            flags |= 1;
        } else if (kind == TILE_GRASS && !(flags & 2)) {
            const std::int64_t gx = sx - ax, gy = sy - ay;
            if (gx * gx + gy * gy > see2) flags |= 2;
        }
        if (flags == 3) break;
    }
    return flags;
}

// Bit i of the result is set when seat i sees fighter a, not the other way round.
std::int64_t Game::vis_mask(int a) const {
    const int n = seats();
    if (n <= 0 || a < 0 || a >= kMaxSeats) return 0;
    const Fighter& fa = fighters[a];
    const int kn = knife_n();
    std::int64_t mask = 0;
    for (int i = 0; i < n; ++i) {
        const Fighter& fi = fighters[i];
        const auto seen = [&] {
            if (i == a || fi[fs::team] == fa[fs::team] || fa[fs::alive] == 0) return true;
            if (cfg.AMP_VISION != 0 && fi[fs::alive] != 0 && fi[fs::amp] > 0) return true;
            int f = 0;
            if (cfg.LOS_WALL != 0) {
                // The viewer goes first, so the grass distance is measured from the viewer. A wall
                // hides the target before the reveals below are tried; those override grass only.
                f = sight_block(i, a);
                if (f & 1) return false;
            } else if (cfg.LOS_GRASS != 0) {
                f = sight_block(i, a);
            }
            if (fa[fs::exposed] > 0) return true;
            for (int k = 0; k < kn; ++k) {
                const Knife& K = knives[a][k];
                if (K[ks::state] == KN_FLYING || K[ks::state] == KN_RETURNING || K[ks::recall_delay] > 0) return true;
            }
            if (fa[fs::phase] == PH_REWIND) return true;
            if (cfg.LOS_GRASS != 0 && (f & 2)) return false;
            const std::int64_t dx = fa[fs::x] - fi[fs::x], dy = fa[fs::y] - fi[fs::y];
            // The target's own cell is never a line sample, so grass it stands in is tested here,
            // whatever LOS_GRASS says.
            if (map && cell_of_point(cfg, *map, fa[fs::x], fa[fs::y], tick) == TILE_GRASS &&
                dx * dx + dy * dy > cfg.SEE_R * cfg.SEE_R)
                return false;
            return true;
        };
        if (seen()) mask |= std::int64_t{1} << i;
    }
    return mask;
}

}  // namespace kavro
