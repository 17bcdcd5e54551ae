// The arena grid: tile codes, collapse waves and the wall objects derived from
// the tiles. A map is never changed once shared; changes make a new copy.
#pragma once
#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include "match/config.hpp"

namespace kavro {

constexpr int kCell = 500;       // world units per cell
constexpr int kMaxObjects = 64;  // wall objects a map may have

enum Tile : int { TILE_FLOOR = 0, TILE_WALL = 1, TILE_PIT = 2, TILE_GRASS = 3 };

struct Map {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::int8_t> tile;  // W*H tile codes
    std::vector<std::int8_t> wave;  // W*H collapse waves, -1 never
    std::int32_t wave_count = 0;
    std::vector<std::int16_t> cell_obj;  // W*H wall object ids, -1 none
    std::int32_t obj_count = 0;
    std::vector<std::int16_t> obj_cells;  // cells per object
    std::vector<std::uint8_t> obj_thin;   // 1: no 2x2 block of own cells
    // Wall cells above and left of each grid corner, (W+1)*(H+1) entries, so
    // that the walls of any rectangle of cells count in four reads. Built by
    // index_objects; empty on a map built by hand. A copy whose walls were
    // then removed (broken or fallen into a pit) keeps counts too high, which
    // no_walls_in allows: it is only trusted to say "no wall here".
    std::vector<std::int32_t> wall_sum;

    bool inside(std::int64_t c, std::int64_t r) const { return c >= 0 && r >= 0 && c < width && r < height; }
    int index(std::int64_t c, std::int64_t r) const { return static_cast<int>(r * width + c); }
};

using MapPtr = std::shared_ptr<const Map>;

// The map centre (the amp's place), in world units.
inline std::int64_t centre_x(const Map& m) { return std::int64_t{kCell / 2} * m.width; }
inline std::int64_t centre_y(const Map& m) { return std::int64_t{kCell / 2} * m.height; }

// True when the map's wall counts show no wall cell in columns c0..c1 and
// rows r0..r1 (clamped to the grid); false when there may be one or the
// counts are missing. Lets the wall geometry skip areas without walls.
inline bool no_walls_in(const Map& m, std::int64_t c0, std::int64_t r0, std::int64_t c1, std::int64_t r1) {
    const std::int64_t w = m.width, h = m.height;
    if (w <= 0 || h <= 0 || m.wall_sum.size() != static_cast<std::size_t>((w + 1) * (h + 1))) return false;
    if (c0 < 0) c0 = 0;
    if (r0 < 0) r0 = 0;
    if (c1 > w - 1) c1 = w - 1;
    if (r1 > h - 1) r1 = h - 1;
    if (c0 > c1 || r0 > r1) return true;
    const std::int32_t* s = m.wall_sum.data();
    const std::int64_t row0 = r0 * (w + 1), row1 = (r1 + 1) * (w + 1);
    return s[row1 + c1 + 1] - s[row0 + c1 + 1] - s[row1 + c0] + s[row0 + c0] == 0;
}

// Reads the map block ("MAP W H 500", rows, "WAVE", rows). False on any format
// error or more than 64 wall objects.
bool read_map(std::istream& in, Map& m);

// Recomputes cell_obj, obj_count, obj_cells, obj_thin and wall_sum from the
// tiles.
void index_objects(Map& m);

// Distinct wall objects whose cell, grown by 2 units, contains (x, y); at most
// max are written to out. Returns the number written.
int objects_at(const Map& m, std::int64_t x, std::int64_t y, int* out, int max);

// COL_START + w * COL_EVERY, the tick collapse wave w is due, computed
// without wrapping: settings near the 64-bit limits must not move a wave.
inline __int128 wave_due(const Config& cfg, std::int64_t w) {
    return static_cast<__int128>(cfg.COL_START) + static_cast<__int128>(w) * cfg.COL_EVERY;
}

// Tick at which collapse wave w falls, or false when it never does (no wave,
// due before tick 0 or after the last representable tick).
inline bool wave_tick(const Config& cfg, std::int64_t w, std::int64_t& t) {
    if (w < 0) return false;
    const __int128 due = wave_due(cfg, w);
    if (due < 0 || due > INT64_MAX) return false;
    t = static_cast<std::int64_t>(due);
    return true;
}

// Tile code of the grid cell with index i at a tick: 2 once collapsed.
inline int cell_code_at(const Config& cfg, const Map& m, int i, std::int64_t tick) {
    std::int64_t t = 0;
    if (wave_tick(cfg, m.wave[i], t) && tick >= t) return TILE_PIT;
    return m.tile[i];
}

// Tile code of cell (c, r) at a tick: 2 outside the grid or once collapsed.
inline int cell_code(const Config& cfg, const Map& m, std::int64_t c, std::int64_t r, std::int64_t tick) {
    if (!m.inside(c, r)) return TILE_PIT;
    return cell_code_at(cfg, m, m.index(c, r), tick);
}

// cell_of_point for any point: on borders, corners and off the grid too.
int cell_of_point_general(const Config& cfg, const Map& m, std::int64_t x, std::int64_t y, std::int64_t tick);

// Tile code at a point at a tick; a point on a border between cells of
// different codes counts as floor. The rules and the bot ask this in their
// innermost loops, so the common case is inlined: a point strictly inside a
// cell of the grid is that cell's code. Positive coordinates divide without a
// floor correction and the border test reuses the quotient; anything else
// goes to the general form.
[[gnu::always_inline]] inline int cell_of_point(const Config& cfg, const Map& m, std::int64_t x, std::int64_t y,
                                                std::int64_t tick) {
    if (x > 0 && y > 0) {
        const auto cx = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) / kCell);
        const auto cy = static_cast<std::int64_t>(static_cast<std::uint64_t>(y) / kCell);
        if (cx < m.width && cy < m.height && x != cx * kCell && y != cy * kCell)
            return cell_code_at(cfg, m, m.index(cx, cy), tick);
    }
    return cell_of_point_general(cfg, m, x, y, tick);
}

}  // namespace kavro
