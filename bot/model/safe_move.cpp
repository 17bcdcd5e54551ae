#include "bot/model/safe_move.hpp"

#include "bot/common.hpp"
#include "geometry/trig.hpp"
#include "rules/walls.hpp"

namespace kavro::bot {

namespace {

// Turns tried when the wished direction is unsafe, in steps of 22.5 degrees:
// the nearest angles first, straight back last.
constexpr int kTurns[11] = {1, -1, 2, -2, 3, -3, 4, -4, 6, -6, 8};

// Direction toward the nearest strict node (or any passable one), else zero.
Dir toward_nearest_node(const NavGrid& nav, i64 x, i64 y) {
    Dir d;
    const std::int32_t n = nav.nearest_node(x, y);
    if (n >= 0) detail::unit_or_zero(nav.node_x(n) - x, nav.node_y(n) - y, d.x, d.y);
    return d;
}

}  // namespace

Dir safe_move_dir(const World& w, const Tick& t, i64 x, i64 y, i64 tick, Dir wish) {
    const NavGrid& nav = w.nav;
    const GameInfo& gi = t.gi;
    if (wish.x == 0 && wish.y == 0) return nav.strict_at(x, y) ? wish : toward_nearest_node(nav, x, y);
    if (!gi.map) return Dir{};
    const Map& m = *gi.map;
    // A quarter and a half step of 1000 ahead must be open ground, the quarter
    // point clear of walls by a body radius, the half point on the strict grid.
    // The tests have no effects; the grid lookup, the cheapest, goes first.
    auto acceptable = [&](i64 wx, i64 wy) {
        const i64 qx = x + tdiv(wx, 4), qy = y + tdiv(wy, 4);
        const i64 hx = x + tdiv(wx, 2), hy = y + tdiv(wy, 2);
        return nav.strict_at(hx, hy) && detail::walkable_at(gi, qx, qy, tick) &&
            detail::walkable_at(gi, hx, hy, tick) && !body_in_wall(m, gi.cfg.BODY_R, qx, qy);
    };
    i64 ux = 0, uy = 0;
    detail::unit_or_zero(wish.x, wish.y, ux, uy);
    if (acceptable(ux, uy)) return Dir{ux, uy};
    const i64 theta = iatan2(uy, ux);
    for (int o : kTurns) {
        const i64 a = pmod(theta + 2250 * o, 36000);
        const i64 wx = isin(a + 9000), wy = isin(a);
        if (acceptable(wx, wy)) return Dir{wx, wy};
    }
    return toward_nearest_node(nav, x, y);
}

}  // namespace kavro::bot
