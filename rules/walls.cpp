#include "rules/walls.hpp"

#include <algorithm>

#include "geometry/intmath.hpp"

namespace kavro {

std::int64_t initial_wall_hp(const Config& cfg, const Map& m, int obj) {
    if (cfg.WALL_HP < 1) return kUnreportedWallHp;
    if (obj < 0 || obj >= m.obj_count || obj >= static_cast<int>(m.obj_cells.size())) return cfg.WALL_HP;
    std::int64_t hp = cfg.WALL_HP;
    if (m.obj_thin[obj]) hp += cfg.WALL_THIN;
    const std::int64_t cells = m.obj_cells[obj];
    if (cells > 4) hp += ((cells - 1) >> 2) * cfg.WALL_BIG;
    return hp;
}

namespace {

// One axis of a cell crossing: entry and exit fractions num/den (den > 0).
struct Axis {
    bool has = false;
    std::int64_t en = 0, ed = 1, xn = 0, xd = 1;
};

// Fractions of the segment where it is inside [lo, lo + 500] along one axis.
// False when the axis excludes the cell (motionless and outside the band).
bool axis(std::int64_t p0, std::int64_t d, std::int64_t lo, Axis& a) {
    if (d > 0) {
        a = {true, lo - p0, d, lo + kCell - p0, d};
    } else if (d < 0) {
        a = {true, p0 - lo - kCell, -d, p0 - lo, -d};
    } else {
        a.has = false;
        return lo <= p0 && p0 <= lo + kCell;
    }
    return true;
}

// [a / b] for b > 0 (as rdiv) on a 128-bit numerator; the quotient must fit.
inline std::int64_t rdiv128(__int128 a, std::int64_t b) {
    const __int128 h = b / 2;
    return static_cast<std::int64_t>(a >= 0 ? (a + h) / b : -((h - a) / b));
}

// a/b < c/d for positive denominators.
inline bool frac_less(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    return static_cast<__int128>(a) * d < static_cast<__int128>(c) * b;
}

// Coordinates this small keep every product of seg_wall within 64 bits.
constexpr std::int64_t kSaneCoord = std::int64_t{1} << 30;
// Positions this small keep the neighbour cells' bounds of a push-out exact.
constexpr std::int64_t kSanePos = std::int64_t{1} << 60;

inline bool within(std::int64_t v, std::int64_t lim) { return -lim <= v && v <= lim; }

// Bands across a sane segment: band i holds the points whose v lies in
// [500i, 500i + 500], (u, v) being (x, y) or (y, x). span() narrows the cells
// [lo, hi] along u to those that hold such a point, rounding outwards, so no
// cell the segment touches is left out. Bands go in ascending order: a band's
// lower edge is the previous band's upper edge, whose u is remembered.
struct Bands {
    std::int64_t u0, v0, du, dv, vlo, vhi;
    std::int64_t memo_v = INT64_MIN, memo_u = 0;

    // Oriented so that v grows from (u0, v0): the same line, a positive dv.
    Bands(std::int64_t u0_, std::int64_t v0_, std::int64_t du_, std::int64_t dv_)
        : u0(dv_ < 0 ? u0_ + du_ : u0_),
          v0(dv_ < 0 ? v0_ + dv_ : v0_),
          du(dv_ < 0 ? -du_ : du_),
          dv(dv_ < 0 ? -dv_ : dv_),
          vlo(v0),
          vhi(v0 + dv) {}

    // u of the segment's line at v, rounded down (dv > 0, v >= v0).
    std::int64_t u_at(std::int64_t v) {
        if (v != memo_v) {
            const std::int64_t a = du * (v - v0);
            memo_v = v;
            memo_u = u0 + a / dv - (a % dv < 0 ? 1 : 0);
        }
        return memo_u;
    }

    // False when no point of the segment lies in band i.
    bool span(std::int64_t i, std::int64_t& lo, std::int64_t& hi) {
        const std::int64_t va = std::max(kCell * i, vlo), vb = std::min(kCell * i + kCell, vhi);
        if (va > vb) return false;
        std::int64_t ua = u0, ub = u0 + du;
        if (dv != 0) {
            ua = u_at(va);
            ub = u_at(vb);
        }
        lo = std::max(lo, fdiv(std::min(ua, ub), kCell) - 1);
        hi = std::min(hi, fdiv(std::max(ua, ub) + 1, kCell));
        return true;
    }
};

// The cells [ca, cb] x [qa, qb] of the grid among cell (cx, cy) and its
// neighbours that a disc of radius rad at (x, y) in that cell may overlap. A
// disc of radius 0 .. 500 can only reach a neighbour column or row nearer
// than its radius: the others are at a squared distance of at least
// rad * rad and are left out (exact while x and y are far from wrapping).
// All the neighbours otherwise.
struct NearCells {
    std::int64_t ca, cb, qa, qb;
    NearCells(const Map& m, std::int64_t rad, std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy)
        : ca(cx - 1), cb(cx + 1), qa(cy - 1), qb(cy + 1) {
        if (rad >= 0 && rad <= kCell && within(x, kSanePos) && within(y, kSanePos)) {
            if (x - kCell * cx >= rad) ca = cx;
            if (kCell * cx + kCell - x >= rad) cb = cx;
            if (y - kCell * cy >= rad) qa = cy;
            if (kCell * cy + kCell - y >= rad) qb = cy;
        }
        ca = std::max<std::int64_t>(ca, 0);
        qa = std::max<std::int64_t>(qa, 0);
        cb = std::min<std::int64_t>(cb, m.width - 1);
        qb = std::min<std::int64_t>(qb, m.height - 1);
    }
};

}  // namespace

bool seg_wall(const Map& m, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t& hx,
              std::int64_t& hy) {
    const std::int64_t dx = x1 - x0, dy = y1 - y0;
    if (dx == 0 && dy == 0) return false;
    std::int64_t r0 = fdiv(y0 < y1 ? y0 : y1, kCell) - 1, r1 = fdiv(y0 < y1 ? y1 : y0, kCell) + 1;
    std::int64_t c0 = fdiv(x0 < x1 ? x0 : x1, kCell) - 1, c1 = fdiv(x0 < x1 ? x1 : x0, kCell) + 1;
    if (r0 < 0) r0 = 0;
    if (c0 < 0) c0 = 0;
    if (r1 > m.height - 1) r1 = m.height - 1;
    if (c1 > m.width - 1) c1 = m.width - 1;
    if (r0 > r1 || no_walls_in(m, c0, r0, c1, r1)) return false;
    bool found = false;
    std::int64_t bn = 0, bd = 1;
    int mark = 0;
    const auto wall = [&](std::int64_t c, std::int64_t r) { return m.tile[m.index(c, r)] == TILE_WALL; };
    // The wall cell (c, r): keeps the earliest entry, in (0, 1], and which
    // axes entered at that instant.
    auto visit = [&](std::int64_t c, std::int64_t r) {
        Axis ax, ay;
        if (!axis(x0, dx, kCell * c, ax) || !axis(y0, dy, kCell * r, ay)) return;
        std::int64_t en, ed, xn, xd;
        int cm;
        if (ax.has && ay.has) {
            if (frac_less(ay.en, ay.ed, ax.en, ax.ed)) {
                en = ax.en, ed = ax.ed, cm = 1;
            } else if (frac_less(ax.en, ax.ed, ay.en, ay.ed)) {
                en = ay.en, ed = ay.ed, cm = 2;
            } else {
                en = ax.en, ed = ax.ed, cm = 3;
            }
            if (frac_less(ax.xn, ax.xd, ay.xn, ay.xd)) xn = ax.xn, xd = ax.xd;
            else xn = ay.xn, xd = ay.xd;
        } else if (ax.has) {
            en = ax.en, ed = ax.ed, xn = ax.xn, xd = ax.xd, cm = 1;
        } else {
            en = ay.en, ed = ay.ed, xn = ay.xn, xd = ay.xd, cm = 2;
        }
        if (en <= 0 || en > ed || frac_less(xn, xd, en, ed)) return;
        if (!found || frac_less(en, ed, bn, bd)) {
            found = true;
            bn = en, bd = ed, mark = cm;
        } else if (!frac_less(bn, bd, en, ed)) {
            mark |= cm;
        }
    };
    // The result depends on the set of cells visited, not on their order: the
    // smallest entry (its value fixes the hit point), and the axes of every
    // cell entered at that instant. With sane coordinates nothing wraps, and a
    // cell can only count if the segment meets its closed square: then the
    // bands across the segment's shorter extent are walked, each only over
    // the cells the segment crosses inside it.
    const bool sane =
        within(x0, kSaneCoord) && within(y0, kSaneCoord) && within(x1, kSaneCoord) && within(y1, kSaneCoord);
    if (!sane) {
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c)
                if (wall(c, r)) visit(c, r);
    } else if (iabs(dx) >= iabs(dy)) {
        Bands rows(x0, y0, dx, dy);
        for (std::int64_t r = r0; r <= r1; ++r) {
            std::int64_t ca = c0, cb = c1;
            if (!rows.span(r, ca, cb)) continue;
            for (std::int64_t c = ca; c <= cb; ++c)
                if (wall(c, r)) visit(c, r);
        }
    } else {
        Bands cols(y0, x0, dy, dx);
        for (std::int64_t c = c0; c <= c1; ++c) {
            std::int64_t ra = r0, rb = r1;
            if (!cols.span(c, ra, rb)) continue;
            for (std::int64_t r = ra; r <= rb; ++r)
                if (wall(c, r)) visit(c, r);
        }
    }
    if (!found) return false;
    // bn * d needs 128 bits once the segment is longer than about 3e9 units.
    hx = x0 + rdiv128(static_cast<__int128>(bn) * dx, bd);
    hy = y0 + rdiv128(static_cast<__int128>(bn) * dy, bd);
    if (mark & 1) hx += dx > 0 ? -1 : 1;
    if (mark & 2) hy += dy > 0 ? -1 : 1;
    return true;
}

void push_out_walls(const Map& m, std::int64_t rad, std::int64_t& x, std::int64_t& y, std::int64_t& vx,
                    std::int64_t& vy) {
    struct Push {
        std::int64_t sx, sy, nx, ny;
    };
    for (int pass = 0; pass < 4; ++pass) {
        const std::int64_t X = x, Y = y;
        const std::int64_t cx = fdiv(X, kCell), cy = fdiv(Y, kCell);
        // Only the 3 x 3 cells around the body can touch it.
        if (no_walls_in(m, cx - 1, cy - 1, cx + 1, cy + 1)) return;
        std::int64_t dist[9];
        bool touch[9] = {};
        bool any = false;
        std::int64_t best = 0;
        const NearCells near(m, rad, X, Y, cx, cy);
        for (std::int64_t q = near.qa; q <= near.qb; ++q) {
            const std::int8_t* row = m.tile.data() + q * m.width;
            for (std::int64_t c = near.ca; c <= near.cb; ++c) {
                if (row[c] != TILE_WALL) continue;
                const int k = static_cast<int>(3 * (q - cy + 1) + c - cx + 1);
                const std::int64_t ax = X < kCell * c ? kCell * c : (X > kCell * c + kCell ? kCell * c + kCell : X);
                const std::int64_t ay = Y < kCell * q ? kCell * q : (Y > kCell * q + kCell ? kCell * q + kCell : Y);
                const std::int64_t d = (X - ax) * (X - ax) + (Y - ay) * (Y - ay);
                if (d < rad * rad) {
                    touch[k] = true;
                    dist[k] = d;
                    if (!any || d < best) best = d;
                    any = true;
                }
            }
        }
        if (!any) return;
        Push list[10];
        int n = 0;
        auto add = [&](Push p) {
            for (int i = 0; i < n; ++i)
                if (list[i].sx == p.sx && list[i].sy == p.sy && list[i].nx == p.nx && list[i].ny == p.ny) return;
            if (n < 10) list[n++] = p;
        };
        for (int k = 0; k < 9; ++k) {
            if (!touch[k] || dist[k] != best) continue;
            const std::int64_t c = cx - 1 + k % 3, q = cy - 1 + k / 3;
            if (best == 0) {
                const std::int64_t dl = X - kCell * c, dr = kCell * c + kCell - X;
                const std::int64_t dt = Y - kCell * q, db = kCell * q + kCell - Y;
                std::int64_t mn = dl;
                if (dr < mn) mn = dr;
                if (dt < mn) mn = dt;
                if (db < mn) mn = db;
                if (dl == mn) add({-(rad + mn), 0, -1000, 0});
                if (dr == mn) add({rad + mn, 0, 1000, 0});
                if (dt == mn) add({0, -(rad + mn), 0, -1000});
                if (db == mn) add({0, rad + mn, 0, 1000});
            } else {
                const std::int64_t ax = X < kCell * c ? kCell * c : (X > kCell * c + kCell ? kCell * c + kCell : X);
                const std::int64_t ay = Y < kCell * q ? kCell * q : (Y > kCell * q + kCell ? kCell * q + kCell : Y);
                std::int64_t nx = 0, ny = 0;
                unit1000(X - ax, Y - ay, nx, ny);
                const std::int64_t depth = rad - isqrt(best);
                add({rdiv(nx * depth, 1000), rdiv(ny * depth, 1000), nx, ny});
            }
        }
        std::int64_t sx = 0, sy = 0;
        for (int i = 0; i < n; ++i) sx += list[i].sx, sy += list[i].sy;
        x = X + sx;
        y = Y + sy;
        for (int i = 0; i < n; ++i) {
            const std::int64_t dot = vx * list[i].nx + vy * list[i].ny;
            if (dot < 0) {
                vx -= rdiv(list[i].nx * dot, 1000000);
                vy -= rdiv(list[i].ny * dot, 1000000);
            }
        }
    }
}

void move_body(const Map& m, std::int64_t rad, std::int64_t& x, std::int64_t& y, std::int64_t& vx, std::int64_t& vy) {
    const std::int64_t speed = isqrt(vx * vx + vy * vy);
    std::int64_t n = (speed + 249) / 250;
    if (n < 1) n = 1;
    // Only absurd velocities need more; keep the loop bounded.
    if (n > (1 << 16)) n = 1 << 16;
    if (n == 1) {  // the sub-step below with i = n = 1: rdiv(v, 1) - rdiv(0, 1) is v
        x += vx;
        y += vy;
        push_out_walls(m, rad, x, y, vx, vy);
        return;
    }
    for (std::int64_t i = 1; i <= n; ++i) {
        x += rdiv(vx * i, n) - rdiv(vx * (i - 1), n);
        y += rdiv(vy * i, n) - rdiv(vy * (i - 1), n);
        push_out_walls(m, rad, x, y, vx, vy);
    }
}

bool body_in_wall(const Map& m, std::int64_t rad, std::int64_t x, std::int64_t y) {
    const std::int64_t c0 = fdiv(x, kCell), r0 = fdiv(y, kCell);
    if (no_walls_in(m, c0 - 1, r0 - 1, c0 + 1, r0 + 1)) return false;
    const NearCells near(m, rad, x, y, c0, r0);
    for (std::int64_t r = near.qa; r <= near.qb; ++r) {
        const std::int8_t* row = m.tile.data() + r * m.width;
        for (std::int64_t c = near.ca; c <= near.cb; ++c) {
            if (row[c] != TILE_WALL) continue;
            const std::int64_t ax = x < kCell * c ? kCell * c : (x > kCell * c + kCell ? kCell * c + kCell : x);
            const std::int64_t ay = y < kCell * r ? kCell * r : (y > kCell * r + kCell ? kCell * r + kCell : y);
            if ((x - ax) * (x - ax) + (y - ay) * (y - ay) < rad * rad) return true;
        }
    }
    return false;
}

}  // namespace kavro
