/*
 * Reads a map's tile and wave grids from text and derives the lookup tables for its walls.
 * read_map fills the grids and then has index_objects group touching wall cells into numbered
 * objects and sum the wall counts. The point queries, objects_at and cell_of_point_general, turn
 * coordinates into cells by floor division and look at the neighbouring cells too, because a point
 * on a border belongs to more than one.
 */
#include "match/map.hpp"

#include <string>

#include "geometry/intmath.hpp"

namespace kavro {

namespace {

// Reads one integer the way scanf's %d does with glibc: white space, one sign,
// digits; the value is taken as a long and stored into an int.
bool scan_int(const std::string& s, std::size_t& p, std::int32_t& out) {
    while (p < s.size() && (s[p] == ' ' || (s[p] >= '\t' && s[p] <= '\r'))) ++p;
    std::size_t start = p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    std::size_t digits = p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
    if (p == digits) return false;
    std::int64_t v = 0;
    if (!parse_i64(std::string_view(s).substr(start, p - start), v)) return false;
    // Keeps the low 32 bits: 4294967300 is read as 4, and a number saturated at INT64_MAX as -1.
    out = static_cast<std::int32_t>(v);
    return true;
}

}  // namespace

// m stays untouched until the header has passed; a later failure leaves it partly filled, so use
// it only after true.
bool read_map(std::istream& in, Map& m) {
    std::string word;
    if (!(in >> word) || word != "MAP") return false;
    std::string line;
    // The three numbers must stand on the same line as MAP; text after them is ignored.
    if (!std::getline(in, line)) return false;
    std::size_t p = 0;
    std::int32_t w = 0, h = 0, cell = 0;
    if (!scan_int(line, p, w) || !scan_int(line, p, h) || !scan_int(line, p, cell)) return false;
    if (cell != kCell || w < 2 || w > 200 || h < 2 || h > 200) return false;

    m = Map{};
    m.width = w;
    m.height = h;
    const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    m.tile.assign(cells, 0);
    m.wave.assign(cells, -1);
    for (int r = 0; r < h; ++r) {
        if (!(in >> word) || word.size() != static_cast<std::size_t>(w)) return false;
        for (int c = 0; c < w; ++c)
            m.tile[m.index(c, r)] = static_cast<std::int8_t>(static_cast<unsigned char>(word[c]) - '0');
    }
    if (!(in >> word) || word != "WAVE") return false;
    int top = -1;
    for (int r = 0; r < h; ++r) {
        if (!(in >> word) || word.size() != static_cast<std::size_t>(w)) return false;
        for (int c = 0; c < w; ++c) {
            char ch = word[c];
            int v = -1;
            if (ch >= '0' && ch <= '9') v = ch - '0';
            else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 10;
            m.wave[m.index(c, r)] = static_cast<std::int8_t>(v);
            if (v > top) top = v;
        }
    }
    // One more than the highest wave, gaps included: a grid whose only mark is 'c' (12) gives 13,
    // one without marks gives 0.
    m.wave_count = top + 1 > 0 ? top + 1 : 0;
    index_objects(m);
    return m.obj_count <= kMaxObjects;
}

// Rebuilds every derived table from the tiles, so it can run again after they change. Cells join
// through their four sides only; walls touching at a corner stay separate objects.
void index_objects(Map& m) {
    const int w = m.width, h = m.height, cells = w * h;
    m.cell_obj.assign(cells, -1);
    m.obj_count = 0;
    std::vector<int> stack;
    for (int i = 0; i < cells; ++i) {
        if (m.tile[i] != TILE_WALL || m.cell_obj[i] >= 0) continue;
        const auto id = static_cast<std::int16_t>(m.obj_count++);
        m.cell_obj[i] = id;
        stack.push_back(i);
        while (!stack.empty()) {
            int cur = stack.back();
            stack.pop_back();
            int x = cur % w, y = cur / w;
            const int nb[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (const auto& n : nb) {
                if (!m.inside(n[0], n[1])) continue;
                int j = m.index(n[0], n[1]);
                if (m.tile[j] == TILE_WALL && m.cell_obj[j] < 0) {
                    // Marked when pushed, not when popped, so no cell enters the stack twice.
                    m.cell_obj[j] = id;
                    stack.push_back(j);
                }
            }
        }
    }
    m.wall_sum.clear();
    if (w > 0 && h > 0) m.wall_sum.assign(static_cast<std::size_t>(w + 1) * (h + 1), 0);
    for (int y = 0; y < h && w > 0; ++y) {
        std::int32_t row = 0;
        for (int x = 0; x < w; ++x) {
            row += m.tile[m.index(x, y)] == TILE_WALL ? 1 : 0;
            // Holds the number of walls in rows 0..y and columns 0..x. The extra zero row and
            // column let four lookups count any rectangle without edge cases.
            m.wall_sum[(y + 1) * (w + 1) + x + 1] = m.wall_sum[y * (w + 1) + x + 1] + row;
        }
    }
    m.obj_cells.assign(m.obj_count, 0);
    m.obj_thin.assign(m.obj_count, 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int id = m.cell_obj[m.index(x, y)];
            if (id < 0) continue;
            ++m.obj_cells[id];
            // A 2x2 block within one object makes it not thin; an L of three cells stays thin.
            if (x + 1 < w && y + 1 < h && m.cell_obj[m.index(x + 1, y)] == id && m.cell_obj[m.index(x, y + 1)] == id &&
                m.cell_obj[m.index(x + 1, y + 1)] == id)
                m.obj_thin[id] = 0;
        }
    }
}

// Lists each object once, however many of its cells are near the point. Ids beyond max are
// dropped, so the result never exceeds max.
int objects_at(const Map& m, std::int64_t x, std::int64_t y, int* out, int max) {
    const std::int64_t cx = fdiv(x, kCell), cy = fdiv(y, kCell);
    int n = 0;
    for (std::int64_t r = cy - 1; r <= cy + 1; ++r) {
        for (std::int64_t c = cx - 1; c <= cx + 1; ++c) {
            if (!m.inside(c, r)) continue;
            int i = m.index(c, r);
            int id = m.cell_obj[i];
            if (id < 0 || m.tile[i] != TILE_WALL) continue;
            // Both ends count: x = kCell * c - 2 still belongs to column c. This margin is why the
            // neighbouring cells are searched.
            if (x < kCell * c - 2 || x > kCell * c + 502 || y < kCell * r - 2 || y > kCell * r + 502) continue;
            bool seen = false;
            for (int k = 0; k < n; ++k) seen = seen || out[k] == id;
            if (!seen && n < max) out[n++] = id;
        }
    }
    return n;
}

// Out of line even under link-time optimisation: inlined, it would make every
// call site of the fast path in the header large.
[[gnu::noinline]] int cell_of_point_general(const Config& cfg, const Map& m, std::int64_t x, std::int64_t y,
                                            std::int64_t tick) {
    const std::int64_t cx = fdiv(x, kCell), cy = fdiv(y, kCell);
    // On a border the cells on both sides must agree, at a corner all four; otherwise the point
    // counts as floor.
    const bool ex = tmod(x, kCell) == 0, ey = tmod(y, kCell) == 0;
    int code = cell_code(cfg, m, cx, cy, tick);
    bool same = true;
    auto check = [&](std::int64_t c, std::int64_t r) { same = same && cell_code(cfg, m, c, r, tick) == code; };
    if (ey) check(cx, cy - 1);
    if (ex) {
        check(cx - 1, cy);
        if (ey) check(cx - 1, cy - 1);
    }
    return same ? code : TILE_FLOOR;
}

}  // namespace kavro
