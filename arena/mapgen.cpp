/*
 * Builds a symmetric map from a seed. The map starts as floor inside a border wall, gets its
 * collapse waves by ring and its spawn points as images of one base cell, and then receives walls,
 * grass and pits in that order. Each feature is a random shape that is placed together with all
 * its images or not at all, and walls and pits must also leave every spawn connected to the
 * centre. The kept cells and the object index have to be set up before the first placement.
 */
#include "arena/mapgen.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "arena/rng.hpp"

namespace kavro::arena {

namespace {

struct Cell {
    int c, r;
};

// The symmetry group, as maps of cell coordinates.
struct Symmetry {
    // Group elements 0 to order - 1 are in use, so the order of the cases in apply matters: 2
    // takes the half turn, 4 adds both mirrors, 8 adds the images that swap column and row.
    int w, h, order;
    // On a 28 by 28 map, cell (6, 10) goes to (21, 17) under the half turn and to (21, 10) under
    // the left-right mirror. The swapped images stay inside only when w equals h.
    Cell apply(int g, Cell p) const {
        const int c = p.c, r = p.r, mc = w - 1 - c, mr = h - 1 - r;
        switch (g) {
            case 0: return {c, r};
            case 1: return {mc, mr};  // half turn
            case 2: return {mc, r};   // mirror left-right
            case 3: return {c, mr};   // mirror top-bottom
            case 4: return {r, c};    // square maps only from here on
            case 5: return {w - 1 - r, c};
            case 6: return {r, h - 1 - c};
            default: return {w - 1 - r, h - 1 - c};
        }
    }
};

struct Gen {
    Map& m;
    Symmetry sym;
    std::vector<Cell> keep_clear;  // spawn cells and the centre

    // Distance to the nearest edge, 0 on the border itself: cell (3, 10) of a 28 by 28 map lies in
    // ring 3.
    int ring(int c, int r) const { return std::min({c, r, m.width - 1 - c, m.height - 1 - r}); }
    std::int8_t& tile(Cell p) { return m.tile[m.index(p.c, p.r)]; }

    // Distance counts diagonals as one step, so dist 1 covers the 3 by 3 block around a kept cell
    // and dist 3 a 7 by 7 block.
    bool near_kept(Cell p, int dist) const {
        for (const Cell& k : keep_clear)
            if (std::abs(k.c - p.c) <= dist && std::abs(k.r - p.r) <= dist) return true;
        return false;
    }

    // Looks at the square of side 2 * dist + 1 around p. Walls on the cells in own do not count,
    // so a shape is not refused because of itself or its images.
    bool wall_within(Cell p, int dist, const std::vector<Cell>& own) const {
        for (int r = p.r - dist; r <= p.r + dist; ++r)
            for (int c = p.c - dist; c <= p.c + dist; ++c) {
                if (!m.inside(c, r) || m.tile[m.index(c, r)] != TILE_WALL) continue;
                const bool mine = std::any_of(own.begin(), own.end(), [&](Cell o) { return o.c == c && o.r == r; });
                if (!mine) return true;
            }
        return false;
    }

    // Every image of every cell of a shape.
    std::vector<Cell> images(const std::vector<Cell>& shape) const {
        // A cell on a symmetry axis is its own image, and images of a shape may overlap; each cell
        // is still listed once.
        std::vector<Cell> out;
        for (int g = 0; g < sym.order; ++g)
            for (const Cell& p : shape) {
                const Cell q = sym.apply(g, p);
                if (std::none_of(out.begin(), out.end(), [&](Cell o) { return o.c == q.c && o.r == q.r; }))
                    out.push_back(q);
            }
        return out;
    }

    // A fighter's body centred in a cell touches its eight neighbours, so a
    // cell is open when no wall lies around it and it is not a pit.
    bool open(int c, int r) const {
        const int t = m.tile[m.index(c, r)];
        if (t == TILE_WALL || t == TILE_PIT) return false;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc)
                if (m.inside(c + dc, r + dr) && m.tile[m.index(c + dc, r + dr)] == TILE_WALL) return false;
        return true;
    }

    // Flood fill from the centre over open cells, in four directions. It relies on the centre
    // being the last entry of keep_clear, and it succeeds only when every spawn cell has been
    // reached.
    bool connected() const {
        const Cell centre = keep_clear.back();
        if (!open(centre.c, centre.r)) return false;
        std::vector<std::uint8_t> seen(m.tile.size(), 0);
        std::vector<Cell> todo{centre};
        seen[m.index(centre.c, centre.r)] = 1;
        while (!todo.empty()) {
            const Cell p = todo.back();
            todo.pop_back();
            const Cell nb[4] = {{p.c + 1, p.r}, {p.c - 1, p.r}, {p.c, p.r + 1}, {p.c, p.r - 1}};
            for (const Cell& q : nb) {
                if (!m.inside(q.c, q.r) || seen[m.index(q.c, q.r)] || !open(q.c, q.r)) continue;
                seen[m.index(q.c, q.r)] = 1;
                todo.push_back(q);
            }
        }
        return std::all_of(keep_clear.begin(), keep_clear.end(), [&](Cell k) { return seen[m.index(k.c, k.r)]; });
    }

    // Places a shape and its images when they keep the map playable.
    bool place(const std::vector<Cell>& shape, int code) {
        const std::vector<Cell> cells = images(shape);
        // All cells are checked before one is written, so a refusal here leaves the map as it was.
        // The images are placed together, which keeps the map symmetric.
        for (const Cell& p : cells) {
            if (!m.inside(p.c, p.r) || ring(p.c, p.r) < 3) return false;
            if (tile(p) != TILE_FLOOR) return false;
            // Grass may start two cells from a spawn or the centre, walls and pits only four cells
            // away.
            if (code == TILE_GRASS ? near_kept(p, 1) : near_kept(p, 3)) return false;
            // Separate wall shapes keep at least two cells between them, and a pit keeps one cell
            // between itself and a wall.
            if (code != TILE_GRASS && wall_within(p, code == TILE_WALL ? 2 : 1, cells)) return false;
        }
        std::vector<std::int8_t> before = m.tile;
        for (const Cell& p : cells) tile(p) = static_cast<std::int8_t>(code);
        // Grass does not enter into open(), so it cannot cut a path and needs no connectivity
        // check.
        if (code == TILE_GRASS) return true;
        index_objects(m);
        if (m.obj_count > kMaxObjects || !connected()) {
            // Undoing takes both steps: the old tiles come back, and the index is rebuilt because
            // it was computed from the refused ones.
            m.tile = std::move(before);
            index_objects(m);
            return false;
        }
        return true;
    }

    std::vector<Cell> random_shape(SplitMix& rng, int code) {
        // Only the first cell is sure to lie in ring 3 or deeper. The others grow right and down
        // from it and may run too close to the border, in which case place() refuses the shape.
        const Cell at{static_cast<int>(rng.range(3, m.width - 4)), static_cast<int>(rng.range(3, m.height - 4))};
        std::vector<Cell> s{at};
        if (code == TILE_GRASS) {  // a patch of 2 to 3 cells each way
            const auto pw = rng.range(2, 3), ph = rng.range(2, 3);
            for (int r = 0; r < ph; ++r)
                for (int c = 0; c < pw; ++c)
                    if (r || c) s.push_back({at.c + c, at.r + r});
            return s;
        }
        const auto kind = rng.range(0, 3);
        // Drawn for a block too, which ignores it. Adding, removing or reordering draws changes
        // every later shape of a given seed.
        const auto len = rng.range(2, 4);
        auto add = [&](int dc, int dr) { s.push_back({at.c + dc, at.r + dr}); };
        switch (kind) {
            case 0:  // horizontal bar
                for (int i = 1; i < len; ++i) add(i, 0);
                break;
            case 1:  // vertical bar
                for (int i = 1; i < len; ++i) add(0, i);
                break;
            case 2:  // L
                // The corner is shared: len 3 gives three cells across and two more below the
                // first, five in all.
                for (int i = 1; i < len; ++i) add(i, 0);
                add(0, 1);
                add(0, 2);
                break;
            default:  // block
                add(1, 0);
                add(0, 1);
                add(1, 1);
                break;
        }
        return s;
    }
};

}  // namespace

// Both numbers must fill their side completely, so "28x20" passes while "28x", "x20" and "28x20 "
// fail. After a failure w or h may already have changed. The range is left to generate_map.
bool parse_size(const std::string& text, int& w, int& h) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    const char* b = text.data();
    auto r1 = std::from_chars(b, b + x, w);
    auto r2 = std::from_chars(b + x + 1, b + text.size(), h);
    return r1.ec == std::errc{} && r1.ptr == b + x && r2.ec == std::errc{} && r2.ptr == b + text.size();
}

bool generate_map(const GenOptions& opt, MapFile& out, std::string& err) {
    const int k = opt.seats;
    if (k < 2 || k > kMaxSeats) {
        err = "the generator makes maps for 2 to 8 seats";
        return false;
    }
    int w = opt.width, h = opt.height;
    // One zero side is enough to replace both: two seats get 26 by 18, three or four get 28 by 28,
    // more get 32 by 32.
    if (w == 0 || h == 0) {
        w = k == 2 ? 26 : (k <= 4 ? 28 : 32);
        h = k == 2 ? 18 : w;
    }
    if (w < kGenMinSide || h < kGenMinSide || w > kGenMaxSide || h > kGenMaxSide) {
        err = "map sides must lie in " + std::to_string(kGenMinSide) + " to " + std::to_string(kGenMaxSide);
        return false;
    }
    if (k > 4 && w != h) {
        err = "maps for more than four seats must be square";
        return false;
    }

    // The output is reset only now, so refused options leave the caller's map untouched.
    out = MapFile{};
    Map& m = out.map;
    m.width = w;
    m.height = h;
    m.tile.assign(static_cast<std::size_t>(w * h), TILE_FLOOR);
    m.wave.assign(static_cast<std::size_t>(w * h), -1);
    Gen g{m, {w, h, k == 2 ? 2 : (k <= 4 ? 4 : 8)}, {}};

    // Border walls; inner rings collapse one wave each, the central rings never.
    const int inner = (std::min(w, h) - 1) / 2;
    // For 28 by 28, inner is 13 and last_ring is 13 - 4 = 9, so rings 1 to 9 take waves 0 to 8 and
    // the rest keep -1. The smallest side, 12, still gives 3, so the division below never has a
    // zero divisor.
    const int last_ring = inner - std::max(2, std::min(w, h) / 6);
    const int waves = std::min(last_ring, 36);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const int d = g.ring(c, r);
            if (d == 0) m.tile[m.index(c, r)] = TILE_WALL;
            else if (d <= last_ring) m.wave[m.index(c, r)] = static_cast<std::int8_t>((d - 1) * waves / last_ring);
        }

    // Spawn points: images of one cell, ordered so that the first seats of
    // the list are spread out.
    std::vector<int> order;
    Cell base{};
    if (g.sym.order == 2) {
        // On the default 26 by 18 map this is cell (4, 6), and its half turn is (21, 11).
        base = {w * 18 / 100, h * 35 / 100};
        order = {0, 1};
    } else if (g.sym.order == 4) {
        base = {w * 22 / 100, h * 22 / 100};
        order = {0, 1, 2, 3};
    } else {
        // Eight points at 45 degree steps around the centre, the first one
        // 22.5 degrees off the axis so that no two images coincide.
        const int rad = w * 36 / 100;
        // The factors are the cosine and sine of 22.5 degrees in thousandths. With w = 32, rad is
        // 11 and the base is (15 - 10, 15 - 4) = (5, 11).
        base = {(w - 1) / 2 - rad * 924 / 1000, (h - 1) / 2 - rad * 383 / 1000};
        const int around[8] = {0, 4, 5, 2, 1, 7, 6, 3};  // images in angular order
        // Spreads k seats over the eight angles with rounding: five seats take the angular places
        // 0, 2, 3, 5 and 6, and eight seats take all of them.
        for (int i = 0; i < k; ++i) order.push_back(around[(i * 8 + k / 2) / k]);
    }
    for (int s = 0; s < k; ++s) {
        const Cell p = g.sym.apply(order[static_cast<std::size_t>(s)], base);
        g.keep_clear.push_back(p);
        // Half a cell is added so that the spawn lies in the middle of its cell.
        out.spawn_x[s] = std::int64_t{p.c} * kCell + kCell / 2;
        out.spawn_y[s] = std::int64_t{p.r} * kCell + kCell / 2;
    }
    out.spawn_count = k;
    // Has to be pushed last, because connected() takes the final entry as the centre.
    g.keep_clear.push_back({w / 2, h / 2});

    // Seat count and final sides go into the seed, so one seed starts a different stream for each
    // combination.
    SplitMix rng{opt.seed * 0x2545F4914F6CDD1DULL + static_cast<std::uint64_t>(k * 1000003 + w * 1009 + h)};
    index_objects(m);
    // Feature counts scale with the area each image of a feature gets.
    const int share = w * h / g.sym.order;
    // Targets count shapes, not images. A 28 by 28 map of order 4 has share 196, which asks for up
    // to 6 wall shapes, 3 grass patches and 1 pit, each repeated up to four times.
    const int wall_target = std::min(share / 30, (kMaxObjects - 1) / g.sym.order);
    // The limit on tries ends the search on a crowded map, which then simply has fewer features.
    for (int placed = 0, tries = 0; placed < wall_target && tries < 400; ++tries)
        if (g.place(g.random_shape(rng, TILE_WALL), TILE_WALL)) ++placed;
    for (int placed = 0, tries = 0; placed < share / 60 && tries < 400; ++tries)
        if (g.place(g.random_shape(rng, TILE_GRASS), TILE_GRASS)) ++placed;
    for (int placed = 0, tries = 0; placed < share / 120 && tries < 400; ++tries) {
        std::vector<Cell> pit{{static_cast<int>(rng.range(3, w - 4)), static_cast<int>(rng.range(3, h - 4))}};
        if (g.place(pit, TILE_PIT)) ++placed;
    }

    int top = -1;
    for (std::int8_t v : m.wave) top = std::max(top, static_cast<int>(v));
    // Waves count from 0, so the number of waves is the highest plus one, or 0 when no cell has a
    // wave.
    m.wave_count = top + 1;
    index_objects(m);
    return true;
}

}  // namespace kavro::arena
