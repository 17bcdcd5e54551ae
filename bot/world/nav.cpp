/*
 * Turns the map and the current wall and collapse state into a node grid, searches it from one
 * position and answers steering queries from the result. The build marks nodes as loose (passable)
 * or strict (passable with more room and for longer) and derives the step masks; the search fills
 * the distances and parents; dir_to walks those parents back from a target. The order is therefore
 * build, search, then dir_to from the position that was searched. A change in walls or collapse
 * stage calls for a new build, and a new build for a new search.
 */
#include "bot/world/nav.hpp"

#include <algorithm>
#include <bit>

#include "bot/common.hpp"
#include "geometry/intmath.hpp"
#include "rules/walls.hpp"
#include "match/map.hpp"

namespace kavro::bot {
using detail::clamp_int;
using detail::walkable;

namespace {

// Straight-line samples never exceed this many: longer lines reach far beyond
// the largest map (4096 * 125 units), where only clamped edge nodes remain.
constexpr i64 kMaxSamples = 4096;

constexpr int kRouteCap = 510;
constexpr int kRings = 8;

bool probes_walkable(const Config& cfg, const Map& m, i64 x, i64 y, i64 t, const int (*off)[2], int n) {
    for (int i = 0; i < n; ++i)
        if (!walkable(cell_of_point(cfg, m, x + off[i][0], y + off[i][1], t))) return false;
    return true;
}

// The eight neighbour steps in the order the search relaxes them: row by
// row, left to right.
struct Step {
    int dc, dr, cost;
};
constexpr Step kStep[8] = {{-1, -1, 14}, {0, -1, 10}, {1, -1, 14}, {-1, 0, 10},
                           {1, 0, 10},   {-1, 1, 14}, {0, 1, 10},  {1, 1, 14}};

constexpr int kLooseProbes[4][2] = {{-60, 0}, {60, 0}, {0, -60}, {0, 60}};
constexpr int kStrictProbes[8][2] = {{-150, 0},    {150, 0},    {0, -150},   {0, 150},
                                     {-110, -110}, {110, -110}, {-110, 110}, {110, 110}};

}  // namespace

// Sums over the waves, so one fallen wave and one under warning give 2 + 1 = 3. The grid stores
// the sum and compares it later to notice that a wave has moved on.
std::int32_t collapse_stage(const Config& cfg, const Map& m, i64 tick) {
    std::int32_t s = 0;
    for (i64 w = 0; w < m.wave_count; ++w) {
        const __int128 fall = wave_due(cfg, w);
        if (tick >= fall) s += 2;
        else if (tick >= fall - cfg.COL_WARN) s += 1;
    }
    return s;
}

// Marks every node unreached, so that a dir_to made before any search fails instead of following a
// random parent.
NavGrid::NavGrid() {
    for (int i = 0; i < kMaxNodes; ++i) {
        dist[i] = kUnreached;
        parent[i] = -1;
    }
}

std::int32_t NavGrid::node_of(i64 x, i64 y) const {
    if (nx <= 0 || ny <= 0) return 0;
    // Position 374 gives column 1 and 375 gives column 2; positions off the map land on an edge
    // node.
    const int c = clamp_int(rdiv(x, 250), 0, nx - 1);
    const int r = clamp_int(rdiv(y, 250), 0, ny - 1);
    return r * nx + c;
}

void NavGrid::build(const GameInfo& gi, const Obs* obs) {
    static const Map kEmpty{};
    const Map& m = gi.map ? *gi.map : kEmpty;
    const Config& cfg = gi.cfg;
    spacing = 250;
    // Nodes sit on both borders as well: a map 40 cells wide has 81 columns, from 0 to 20000.
    nx = clamp_int(2 * i64{m.width} + 1, 1, kMaxSide);
    ny = clamp_int(2 * i64{m.height} + 1, 1, kMaxSide);

    const int reported = obs ? clamp_int(obs->wall_count, 0, kMaxObjects) : 0;
    // The count is stored unclamped because needs_rebuild compares it with the raw count of a
    // later observation.
    built_wall_count = obs ? obs->wall_count : m.obj_count;
    const i64 t0 = obs ? obs->tick : 0;
    built_stage = collapse_stage(cfg, m, t0);
    for (int i = 0; i < kMaxObjects; ++i) wall_hp[i] = i < reported ? obs->wall_hp[i] : initial_wall_hp(cfg, m, i);

    // Strict nodes must still be walkable COL_WARN ticks from now. That look-ahead reaches a
    // wave's fall at the same tick at which collapse_stage starts to count its warning, so the
    // rebuild comes just when the strict marks have to change.
    const i64 t1 = obs ? t0 + cfg.COL_WARN : 0;
    const i64 body = cfg.BODY_R;
    const i64 right = 500 * i64{m.width} - body, bottom = 500 * i64{m.height} - body;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const int n = j * nx + i;
            strict_ok[n] = loose_ok[n] = 0;
            const i64 px = 250 * i64{i}, py = 250 * i64{j};
            // Border nodes and nodes where the body would touch the map's edge keep both marks at
            // 0.
            if (!(body < (px < py ? px : py) && px < right && py < bottom)) continue;
            if (!walkable(cell_of_point(cfg, m, px, py, t0)) || body_in_wall(m, body + 2, px, py) ||
                !probes_walkable(cfg, m, px, py, t0, kLooseProbes, 4))
                continue;
            loose_ok[n] = 1;
            // Reached only by loose nodes, so strict implies loose; line_clear and the step costs
            // build on that.
            if (walkable(cell_of_point(cfg, m, px, py, t1)) && !body_in_wall(m, body + 15, px, py) &&
                probes_walkable(cfg, m, px, py, t1, kStrictProbes, 8))
                strict_ok[n] = 1;
        }
    }
    // A step lands on a loose node inside the grid; a diagonal one also needs
    // both nodes it cuts past.
    for (int r = 0; r < ny; ++r) {
        for (int c = 0; c < nx; ++c) {
            // Blocked nodes get a mask too, but the search starts on a marked node and steps only
            // onto loose ones, so it does not read them.
            std::uint8_t mask = 0;
            for (int k = 0; k < 8; ++k) {
                const int vc = c + kStep[k].dc, vr = r + kStep[k].dr;
                if (vc < 0 || vr < 0 || vc >= nx || vr >= ny || !loose_ok[vr * nx + vc]) continue;
                if (kStep[k].dc != 0 && kStep[k].dr != 0 && (!loose_ok[r * nx + vc] || !loose_ok[vr * nx + c]))
                    continue;
                mask |= static_cast<std::uint8_t>(1u << k);
            }
            steps[r * nx + c] = mask;
        }
    }
}

bool NavGrid::needs_rebuild(const GameInfo& gi, const Obs& obs) const {
    if (obs.wall_count != built_wall_count) return true;
    if (gi.map && collapse_stage(gi.cfg, *gi.map, obs.tick) != built_stage) return true;
    const int n = clamp_int(obs.wall_count, 0, kMaxObjects);
    // Only a wall going down or coming back matters here; a wall that merely loses hit points
    // leaves the grid valid.
    for (int i = 0; i < n; ++i)
        if ((obs.wall_hp[i] > 0) != (wall_hp[i] > 0)) return true;
    return false;
}

std::int32_t NavGrid::nearest_node(i64 x, i64 y, bool strict_first) const {
    if (nx <= 0 || ny <= 0) return -1;
    const int cc = clamp_int(rdiv(x, 250), 0, nx - 1);
    const int cr = clamp_int(rdiv(y, 250), 0, ny - 1);
    const std::uint8_t* first = strict_first ? strict_ok : loose_ok;
    if (first[cr * nx + cc]) return cr * nx + cc;
    // The strict pass covers all its rings before a loose node is considered, so a strict node
    // eight rings away beats a loose one next door.
    for (int pass = strict_first ? 0 : 1; pass < 2; ++pass) {
        const std::uint8_t* ok = pass == 0 ? strict_ok : loose_ok;
        // The first ring with a hit ends the pass, so the result is the nearest of that ring, not
        // always the nearest overall. From 124 units right of a node, a corner of ring 1 about 450
        // away wins over a ring 2 node 376 away.
        for (int k = 1; k <= kRings; ++k) {
            std::int32_t best = -1;
            i64 best_d = 0;
            for (int r = cr - k; r <= cr + k; ++r) {
                if (r < 0 || r >= ny) continue;
                const bool edge_row = r == cr - k || r == cr + k;
                // Inner rows jump from the left side of the ring to the right one. For k = 2 that
                // is 5 + 5 + 3 * 2 = 16 nodes.
                for (int c = cc - k; c <= cc + k; c += (edge_row ? 1 : 2 * k)) {
                    if (c < 0 || c >= nx || !ok[r * nx + c]) continue;
                    const i64 d = detail::dist2(250 * i64{c}, 250 * i64{r}, x, y);
                    if (best < 0 || d < best_d) {
                        best = r * nx + c;
                        best_d = d;
                    }
                }
            }
            if (best >= 0) return best;
        }
    }
    return -1;
}

// Dijkstra with a bucket queue. Every step costs 10 to 32, so the nodes of a
// cost are all queued before that cost's turn comes; they are then settled in
// node index order, the order in which a heap of (cost, node) keys pops them,
// so distances and parents do not depend on the queue.
void NavGrid::search(i64 x, i64 y) {
    const int total = nx * ny;
    for (int i = 0; i < total; ++i) {
        dist[i] = kUnreached;
        parent[i] = -1;
    }
    const std::int32_t s = nearest_node(x, y);
    // With no usable start all distances stay unreached, and dir_to can only succeed on a clear
    // line.
    if (s < 0) return;
    for (std::int32_t& h : bucket_head) h = -1;
    std::int32_t used = 0;
    std::int64_t open = 0;  // queued entries not yet taken out
    auto enqueue = [&](std::int32_t node, std::int32_t cost) {
        std::int32_t& head = bucket_head[cost % kBuckets];
        entry_node[used] = node;
        entry_next[used] = head;
        head = used++;
        ++open;
    };
    int offset[8];
    for (int k = 0; k < 8; ++k) offset[k] = kStep[k].dr * nx + kStep[k].dc;
    dist[s] = 0;
    // The start is its own parent, which is how dir_to recognises the end of its walk.
    parent[s] = s;
    enqueue(s, 0);
    for (std::int32_t d = 0; open > 0; ++d) {
        std::int32_t& head = bucket_head[d % kBuckets];
        int k = 0;
        for (std::int32_t e = head; e >= 0; e = entry_next[e]) {
            --open;
            // A node queued at 28 and later improved to 24 still has its entry at 28; the distance
            // no longer matches, so that entry is dropped.
            if (dist[entry_node[e]] == d) settle[k++] = entry_node[e];
        }
        // Emptied before relaxing: new costs are 10 to 32 above d and fall into other buckets, and
        // this one is next needed for cost d + 64.
        head = -1;
        std::sort(settle, settle + k);
        for (int i = 0; i < k; ++i) {
            const int u = settle[i];
            for (unsigned m = steps[u]; m != 0; m &= m - 1) {
                const int k = std::countr_zero(m);
                const int v = u + offset[k];
                // Entering a loose node costs 18 extra. Going straight through one costs 28 + 10 =
                // 38, while two diagonal steps past it over a strict node cost 28.
                const std::int32_t cost = d + kStep[k].cost + (strict_ok[v] ? 0 : 18);
                // On equal cost the first parent found stays, so ties follow the settling order.
                if (cost >= dist[v]) continue;
                dist[v] = cost;
                parent[v] = u;
                enqueue(v, cost);
            }
        }
    }
}

bool NavGrid::line_clear(i64 x0, i64 y0, i64 x1, i64 y1) const {
    const i64 ddx = x1 - x0, ddy = y1 - y0;
    // One sample per 125 units, half the node spacing: a line of 1000 units takes 8. The starting
    // point is not tested, the end point is, so lines under 250 units test only their end.
    i64 n = detail::len_of(ddx, ddy) / 125;
    if (n < 1) n = 1;
    if (n > kMaxSamples) n = kMaxSamples;
    for (i64 i = 1; i <= n; ++i)
        if (!strict_ok[node_of(x0 + tdiv(ddx * i, n), y0 + tdiv(ddy * i, n))]) return false;
    return true;
}

// Gives an offset to steer along, not a unit vector. It returns false when the target is
// unreachable or the offset is zero; in the unreachable case dx and dy are left untouched.
bool NavGrid::dir_to(i64 x0, i64 y0, i64 x1, i64 y1, i64& dx, i64& dy) const {
    if (line_clear(x0, y0, x1, y1)) {
        dx = x1 - x0;
        dy = y1 - y0;
        return dx != 0 || dy != 0;
    }
    const std::int32_t t = nearest_node(x1, y1);
    if (t < 0 || dist[t] > 999999999) return false;

    std::int32_t route[kRouteCap];
    int m = 0;
    // Walks from the target back to the start, so route[0] is the target's node and route[m - 1]
    // the first step away from the start, which is itself left out.
    for (std::int32_t cur = t; cur >= 0 && cur < kMaxNodes && m < kRouteCap;) {
        const std::int32_t p = parent[cur];
        if (p == cur) break;
        route[m++] = cur;
        cur = p;
    }
    if (m == 0) {
        dx = node_x(t) - x0;
        dy = node_y(t) - y0;
        return dx != 0 || dy != 0;
    }
    // Only the nine route nodes nearest the bot are candidates: with m = 20 these are indices 19
    // down to 11.
    const int lo = m - 9 > 0 ? m - 9 : 0;
    int w = 0;
    if (m > 1) {
        w = lo;
        // Looks ahead until the first blocked node and keeps the one before it. If route[16] is
        // the first blocked, w becomes 17. The first step, route[m - 1], is accepted without a
        // test.
        for (int k = m - 2; k >= lo; --k) {
            if (!line_clear(x0, y0, node_x(route[k]), node_y(route[k]))) {
                w = k + 1;
                break;
            }
        }
    }
    dx = node_x(route[w]) - x0;
    dy = node_y(route[w]) - y0;
    // A waypoint this close would give next to no direction, so the one after it is used.
    if (detail::len_of(dx, dy) <= 79 && w > 0) {
        dx = node_x(route[w - 1]) - x0;
        dy = node_y(route[w - 1]) - y0;
    }
    return dx != 0 || dy != 0;
}

}  // namespace kavro::bot
