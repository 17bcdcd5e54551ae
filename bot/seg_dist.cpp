/*
 * Measures in integers how near a point comes to one segment or to a fan of segments sharing the
 * end A, keeping distances squared so that no root is needed.
 */
#include "bot/seg_dist.hpp"

#include "bot/common.hpp"

namespace kavro::bot {

i64 pt_seg_dist2(i64 px, i64 py, i64 ax, i64 ay, i64 bx, i64 by) {
    const i64 ex = bx - ax, ey = by - ay;
    const i64 g = ex * ex + ey * ey;
    if (g == 0) return detail::dist2(px, py, ax, ay);
    // h / g is the foot's position along AB, clamped to its ends. For A (0,0), B (10,0) and P
    // (4,3), h = 40 and g = 100 put the foot at (4,0): 9.
    i64 h = (px - ax) * ex + (py - ay) * ey;
    if (h < 0) return detail::dist2(px, py, ax, ay);
    if (h > g) h = g;
    return detail::dist2(px, py, ax + rdiv(ex * h, g), ay + rdiv(ey * h, g));
}

i64 min_sweep_fan_dist2(i64 px, i64 py, i64 ax, i64 ay, i64 bx, i64 by, i64 cx, i64 cy) {
    i64 d = pt_seg_dist2(px, py, ax, ay, bx, by);
    if (cx == 0 && cy == 0) return d;
    for (i64 i = 1; i <= 3; ++i) {
        const i64 e = pt_seg_dist2(px, py, ax, ay, bx + tdiv((cx - bx) * i, 3), by + tdiv((cy - by) * i, 3));
        if (e < d) d = e;
    }
    return d;
}

}  // namespace kavro::bot
