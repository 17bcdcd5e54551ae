// The map block reader, the wall objects and the point queries.
#include "match/map.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/intmath.hpp"

#include "tests/match/map_text.hpp"

namespace kavro {
namespace {

using test::make_map;

bool reads(const std::string& text, Map& m) {
    std::istringstream in(text);
    return read_map(in, m);
}

bool reads(const std::string& text) {
    Map m;
    return reads(text, m);
}

TEST(ReadMap, TwoByTwoWallBlock) {
    Map m;
    ASSERT_TRUE(reads("MAP 2 2 500\n11\n11\nWAVE\n..\n..\n", m));
    EXPECT_EQ(m.width, 2);
    EXPECT_EQ(m.height, 2);
    EXPECT_EQ(m.tile, (std::vector<std::int8_t>{1, 1, 1, 1}));
    EXPECT_EQ(m.wave, (std::vector<std::int8_t>{-1, -1, -1, -1}));
    EXPECT_EQ(m.wave_count, 0);
    EXPECT_EQ(m.obj_count, 1);
    EXPECT_EQ(m.cell_obj, (std::vector<std::int16_t>{0, 0, 0, 0}));
    EXPECT_EQ(m.obj_cells, (std::vector<std::int16_t>{4}));
    EXPECT_EQ(m.obj_thin, (std::vector<std::uint8_t>{0}));
}

TEST(ReadMap, AcceptedLayouts) {
    const std::string wide(200, '0');
    const std::string cases[] = {
        "MAP 2 2 500 and then some words\n00\n00\nWAVE\n..\n..\n",
        "MAP +2 2\t500\n00\n00\nWAVE\n..\n..\n",
        "MAP 2 2 500\r\n00\n00\nWAVE\n..\n..\n",
        "  MAP 2 2 500\n  00 00 WAVE .. ..",  // rows are words: any white space separates them
        "MAP 200 2 500\n" + wide + "\n" + wide + "\nWAVE\n" + wide + "\n" + wide + "\n",
    };
    for (const std::string& c : cases) EXPECT_TRUE(reads(c)) << c;
}

TEST(ReadMap, RejectedBlocks) {
    const std::string body = "00\n00\nWAVE\n..\n..\n";
    const std::string wide(201, '0');
    const std::string cases[] = {
        "",
        "MAPS 2 2 500\n" + body,
        "map 2 2 500\n" + body,
        "MAP 2 2 499\n" + body,
        "MAP 2 2 501\n" + body,
        "MAP 1 2 500\n0\n0\nWAVE\n.\n.\n",
        "MAP 2 1 500\n00\nWAVE\n..\n",
        "MAP 0 2 500\n" + body,
        "MAP -2 2 500\n" + body,
        "MAP 201 2 500\n" + wide + "\n" + wide + "\nWAVE\n" + wide + "\n" + wide + "\n",
        "MAP 2 201 500\n" + body,
        "MAP 2 2\n" + body,
        "MAP 2 2 x\n" + body,
        "MAP\n2 2 500\n" + body,                 // the size line is the rest of the MAP line
        "MAP 2 2 500\n000\n00\nWAVE\n..\n..\n",  // a row of W+1
        "MAP 2 2 500\n0\n00\nWAVE\n..\n..\n",    // a row of W-1
        "MAP 2 2 500\n00\n",                     // a missing row
        "MAP 2 2 500\n00\n00\nWAVES\n..\n..\n",
        "MAP 2 2 500\n00\n00\n..\n..\n",
        "MAP 2 2 500\n00\n00\nWAVE\n...\n..\n",
        "MAP 2 2 500\n00\n00\nWAVE\n..\n",
    };
    for (const std::string& c : cases) EXPECT_FALSE(reads(c)) << c;
}

TEST(ReadMap, AtMost64WallObjects) {
    // Isolated wall cells on every other column and row: 13 x 5 = 65 objects.
    std::vector<std::string> rows(10, std::string(26, '0'));
    for (int r = 0; r < 10; r += 2)
        for (int c = 0; c < 26; c += 2) rows[r][c] = '1';
    auto text = [&] {
        std::string s = "MAP 26 10 500\n";
        for (const auto& r : rows) s += r + "\n";
        s += "WAVE\n";
        for (int i = 0; i < 10; ++i) s += std::string(26, '.') + "\n";
        return s;
    };
    Map m;
    EXPECT_FALSE(reads(text(), m));
    EXPECT_EQ(m.obj_count, 65);
    rows[8][24] = '0';
    EXPECT_TRUE(reads(text(), m));
    EXPECT_EQ(m.obj_count, 64);
    // A full checkerboard is 20,000 objects: refused, without trouble.
    std::string big = "MAP 200 200 500\n";
    for (int r = 0; r < 200; ++r) {
        std::string row(200, '0');
        for (int c = (r & 1); c < 200; c += 2) row[c] = '1';
        big += row + "\n";
    }
    big += "WAVE\n";
    for (int r = 0; r < 200; ++r) big += std::string(200, '.') + "\n";
    EXPECT_FALSE(reads(big, m));
    EXPECT_EQ(m.obj_count, 20000);
}

TEST(ReadMap, TileAndWaveCharacters) {
    Map m;
    ASSERT_TRUE(reads("MAP 8 2 500\n0123.5~1\n00000000\nWAVE\n0a9zA.-~\n........\n", m));
    EXPECT_EQ(m.tile[0], 0);
    EXPECT_EQ(m.tile[1], 1);
    EXPECT_EQ(m.tile[2], 2);
    EXPECT_EQ(m.tile[3], 3);
    EXPECT_EQ(m.tile[4], '.' - '0');
    EXPECT_EQ(m.tile[5], 5);
    EXPECT_EQ(m.tile[6], '~' - '0');
    const std::vector<std::int8_t> waves = {0, 10, 9, 35, -1, -1, -1, -1};
    EXPECT_EQ(std::vector<std::int8_t>(m.wave.begin(), m.wave.begin() + 8), waves);
    EXPECT_EQ(m.wave_count, 36);
    ASSERT_TRUE(reads("MAP 2 2 500\n00\n00\nWAVE\n.0\n..\n", m));
    EXPECT_EQ(m.wave_count, 1);
}

TEST(WallObjects, IdsFollowTheFirstCellInIndexOrder) {
    const Map m = make_map({"0001", "1001", "0001"});
    EXPECT_EQ(m.obj_count, 2);
    EXPECT_EQ(m.cell_obj[3], 0);
    EXPECT_EQ(m.cell_obj[4], 1);
    EXPECT_EQ(m.cell_obj[7], 0);
    EXPECT_EQ(m.cell_obj[11], 0);
    EXPECT_EQ(m.cell_obj[0], -1);
    EXPECT_EQ(m.obj_cells, (std::vector<std::int16_t>{3, 1}));
    EXPECT_EQ(m.obj_thin, (std::vector<std::uint8_t>{1, 1}));
}

TEST(WallObjects, ConnectivityAndThinness) {
    struct Case {
        const char* what;
        std::initializer_list<std::string> rows;
        int objects;
        std::vector<std::int16_t> cells;
        std::vector<std::uint8_t> thin;
    } const cases[] = {
        {"corner contact only", {"10", "01"}, 2, {1, 1}, {1, 1}},
        {"line of seven", {"1111111", "0000000"}, 1, {7}, {1}},
        {"thin L", {"1000", "1000", "1111"}, 1, {6}, {1}},
        {"thick L", {"110000", "110000", "111111", "111111"}, 1, {16}, {0}},
        {"U reached upward", {"101", "101", "111"}, 1, {7}, {1}},
        {"spiral", {"11111", "00001", "11101", "10001", "11111"}, 1, {17}, {1}},
        {"grass and pits are not walls", {"1213", "3331"}, 3, {1, 1, 1}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Map m = make_map(c.rows);
        EXPECT_EQ(m.obj_count, c.objects);
        EXPECT_EQ(m.obj_cells, c.cells);
        EXPECT_EQ(m.obj_thin, c.thin);
    }
}

TEST(WallObjects, LargestObjectIsFloodedWhole) {
    std::string text = "MAP 200 200 500\n";
    for (int r = 0; r < 200; ++r) text += std::string(200, '1') + "\n";
    text += "WAVE\n";
    for (int r = 0; r < 200; ++r) text += std::string(200, '.') + "\n";
    Map m;
    ASSERT_TRUE(reads(text, m));
    EXPECT_EQ(m.obj_count, 1);
    for (std::int16_t id : m.cell_obj) ASSERT_EQ(id, 0);
    EXPECT_EQ(m.obj_thin[0], 0);
}

TEST(WallObjects, IndexObjectsRecomputesFromTiles) {
    Map m = make_map({"0110", "0000", "1001"});
    EXPECT_EQ(m.obj_count, 3);
    m.tile[1] = 0;
    m.tile[5] = 1;
    m.tile[6] = 1;
    index_objects(m);
    EXPECT_EQ(m.obj_count, 3);
    EXPECT_EQ(m.cell_obj, (std::vector<std::int16_t>{-1, -1, 0, -1, -1, 0, 0, -1, 1, -1, -1, 2}));
    EXPECT_EQ(m.obj_cells, (std::vector<std::int16_t>{3, 1, 1}));
}

TEST(CellOfPoint, BordersAndOutside) {
    Config cfg;
    // Wall cell (1, 2), floor (2, 2).
    const Map m = make_map({"0000", "0000", "0100", "0000"});
    struct Case {
        std::int64_t x, y;
        int code;
    } const cases[] = {
        {1000, 1250, 0},              // border between the wall and floor
        {750, 1250, 1},               // inside the wall cell
        {500, 1250, 0},               // its left border
        {750, 1000, 0},               // its top border
        {500, 1000, 0},               // its corner
        {999, 1499, 1},  {-1, 0, 2},  // outside the grid
        {0, 0, 0},                    // grid corner: floor and outside differ
        {2000, 250, 0},               // right grid border
        {2001, 250, 2},  {250, -1, 2}, {1250, 1250, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cell_of_point(cfg, m, c.x, c.y, 0), c.code) << "(" << c.x << ", " << c.y << ")";
    // Only the cells whose closed squares hold the point take part.
    const Map grass = make_map({"0000", "0000", "0100", "3333"});
    EXPECT_EQ(cell_of_point(cfg, grass, 1000, 1750, 0), 3);  // x on a border, y inside a row
    EXPECT_EQ(cell_of_point(cfg, grass, 1250, 1750, 0), 3);
    EXPECT_EQ(cell_of_point(cfg, grass, 1250, 1500, 0), 0);  // grass below, floor above
    const Map block = make_map({"11", "11"});
    EXPECT_EQ(cell_of_point(cfg, block, 500, 500, 0), 1);  // four walls meet
    EXPECT_EQ(cell_of_point(cfg, block, 500, 0, 0), 0);    // walls and outside
    const Map pits = make_map({"22", "22"});
    EXPECT_EQ(cell_of_point(cfg, pits, 0, 0, 0), 2);  // pits and outside agree
    EXPECT_EQ(cell_of_point(cfg, pits, 1000, 1000, 0), 2);
}

TEST(CellOfPoint, CollapseWaves) {
    // A grass cell (1, 0) in wave 2 and a floor cell (0, 0) in wave 3.
    const Map m = make_map({"03", "00"}, {"32", ".."});
    Config cfg;  // COL_START 400, COL_EVERY 40
    EXPECT_EQ(cell_of_point(cfg, m, 750, 250, 479), 3);
    EXPECT_EQ(cell_of_point(cfg, m, 750, 250, 480), 2);
    EXPECT_EQ(cell_of_point(cfg, m, 250, 250, 519), 0);
    EXPECT_EQ(cell_of_point(cfg, m, 250, 250, 520), 2);
    // On their border: floor and grass disagree until both have fallen.
    EXPECT_EQ(cell_of_point(cfg, m, 500, 250, 480), 0);
    EXPECT_EQ(cell_of_point(cfg, m, 500, 250, 520), 2);
    // A wave whose tick is negative never falls.
    cfg.COL_START = -100;
    EXPECT_EQ(cell_of_point(cfg, m, 750, 250, 1000000), 3);  // -100 + 80 < 0
    EXPECT_EQ(cell_of_point(cfg, m, 250, 250, 19), 0);       // -100 + 120 = 20
    EXPECT_EQ(cell_of_point(cfg, m, 250, 250, 20), 2);
    // A wave due after the last representable tick never falls.
    cfg.COL_START = INT64_MAX;
    cfg.COL_EVERY = INT64_MAX;
    EXPECT_EQ(cell_of_point(cfg, m, 250, 250, INT64_MAX), 0);
}

TEST(CellOfPoint, HugeCollapseSettingsDoNotWrap) {
    // Every cell in wave 24 ('o'): 24 * -2^63 is far below tick 0, so the
    // wave never falls (a wrapping product would make it fall at tick 400).
    const Map m = make_map({"00", "00", "00"}, {"oo", "oo", "oo"});
    Config cfg;
    cfg.COL_EVERY = INT64_MIN;
    EXPECT_EQ(cell_of_point(cfg, m, 500, 1000, 1316), TILE_FLOOR);
    EXPECT_EQ(cell_of_point(cfg, m, 500, 1000, INT64_MAX), TILE_FLOOR);
}

// cell_of_point by its definition, as first written: the cells whose closed
// squares hold the point, floor where their codes differ.
int cell_by_definition(const Config& cfg, const Map& m, std::int64_t x, std::int64_t y, std::int64_t tick) {
    auto code_at = [&](std::int64_t c, std::int64_t r) {
        if (!m.inside(c, r)) return int{TILE_PIT};
        const int i = m.index(c, r);
        std::int64_t t = 0;
        if (wave_tick(cfg, m.wave[i], t) && tick >= t) return int{TILE_PIT};
        return int{m.tile[i]};
    };
    const std::int64_t cx = fdiv(x, kCell), cy = fdiv(y, kCell);
    const bool ex = tmod(x, kCell) == 0, ey = tmod(y, kCell) == 0;
    const int code = code_at(cx, cy);
    bool same = true;
    if (ey) same = same && code_at(cx, cy - 1) == code;
    if (ex) same = same && code_at(cx - 1, cy) == code && (!ey || code_at(cx - 1, cy - 1) == code);
    return same ? code : TILE_FLOOR;
}

// The shipped maps, and the reference programs' maps where they are present.
std::vector<std::pair<std::string, Map>> shipped_maps() {
    std::vector<std::pair<std::string, Map>> out;
    for (const char* dir : {KAVRO_MAPS_DIR, KAVRO_SHARED_MAPS_DIR}) {
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            if (e.path().extension() != ".map") continue;
            std::ifstream in(e.path());
            Map m;
            if (read_map(in, m)) out.emplace_back(e.path().filename().string(), std::move(m));
            else ADD_FAILURE() << e.path() << " refused";
        }
    }
    return out;
}

// Ticks around the fall of every wave of the map, and the extremes.
std::vector<std::int64_t> ticks_around_waves(const Config& cfg, const Map& m) {
    std::vector<std::int64_t> ticks = {INT64_MIN, -1, 0, 1, INT64_MAX - 1, INT64_MAX};
    for (std::int64_t w = 0; w < m.wave_count; ++w) {
        const __int128 due = wave_due(cfg, w);
        for (int d = -1; d <= 1; ++d) {
            const __int128 t = due + d;
            if (t >= INT64_MIN && t <= INT64_MAX) ticks.push_back(static_cast<std::int64_t>(t));
        }
    }
    return ticks;
}

// Collapse settings, sensible and absurd.
std::vector<Config> collapse_settings() {
    const std::int64_t pairs[][2] = {
        {400, 40},
        {-100, 40},
        {0, 0},
        {5, -1},
        {INT64_MAX, INT64_MAX},
        {INT64_MIN, INT64_MAX},
        {400, INT64_MIN},
        {INT64_MAX - 35, 1},
        {0, INT64_MAX / 4},
        {INT64_MIN, INT64_MIN},
        {-1, INT64_MAX},
    };
    std::vector<Config> out;
    for (const auto& p : pairs) {
        Config cfg;
        cfg.COL_START = p[0];
        cfg.COL_EVERY = p[1];
        out.push_back(cfg);
    }
    return out;
}

TEST(CellOfPoint, SameAsTheDefinitionOnShippedMaps) {
    const auto maps = shipped_maps();
    ASSERT_FALSE(maps.empty());
    const std::int64_t offs[] = {-250, -1, 0, 1, 250};
    for (const auto& [name, m] : maps) {
        for (const Config& cfg : collapse_settings()) {
            const bool usual = cfg.COL_START == Config{}.COL_START && cfg.COL_EVERY == Config{}.COL_EVERY;
            for (const std::int64_t tick : ticks_around_waves(cfg, m)) {
                // Every cell border and corner of the grid and one cell beyond,
                // with the points beside them; fewer for the absurd settings.
                for (std::int64_t r = -1; r <= m.height + 1; ++r)
                    for (std::int64_t c = -1; c <= m.width + 1; ++c)
                        for (const std::int64_t dy : offs)
                            for (const std::int64_t dx : offs) {
                                if (!usual && dx != dy && dx != 0 && dy != 0) continue;
                                const std::int64_t x = c * kCell + dx, y = r * kCell + dy;
                                ASSERT_EQ(cell_of_point(cfg, m, x, y, tick), cell_by_definition(cfg, m, x, y, tick))
                                    << name << " (" << x << ", " << y << ") tick " << tick << " COL_START "
                                    << cfg.COL_START << " COL_EVERY " << cfg.COL_EVERY;
                            }
            }
        }
    }
}

TEST(CellOfPoint, SameAsTheDefinitionFarOutside) {
    const Map m = make_map({"0300", "0120", "0000"}, {"0123", "1..2", "2345"});
    std::vector<std::int64_t> v = {INT64_MIN,
                                   INT64_MIN + 1,
                                   INT64_MIN + 499,
                                   INT64_MIN / kCell * kCell,
                                   -501,
                                   -500,
                                   -1,
                                   0,
                                   1,
                                   499,
                                   500,
                                   501,
                                   1999,
                                   2000,
                                   2001,
                                   1500,
                                   1501,
                                   INT64_MAX / kCell * kCell,
                                   INT64_MAX - 1,
                                   INT64_MAX};
    for (std::int64_t k = 1; k < 64; ++k) v.push_back(INT64_MAX >> k), v.push_back(INT64_MIN >> k);
    const Map empty;
    for (const Config& cfg : collapse_settings())
        for (const std::int64_t tick : ticks_around_waves(cfg, m))
            for (const std::int64_t y : v)
                for (const std::int64_t x : v) {
                    ASSERT_EQ(cell_of_point(cfg, m, x, y, tick), cell_by_definition(cfg, m, x, y, tick))
                        << "(" << x << ", " << y << ") tick " << tick;
                    ASSERT_EQ(cell_of_point(cfg, empty, x, y, tick), TILE_PIT) << "(" << x << ", " << y << ")";
                }
}

// Walls in a rectangle the slow way.
int walls_by_scan(const Map& m, std::int64_t c0, std::int64_t r0, std::int64_t c1, std::int64_t r1) {
    int n = 0;
    for (std::int64_t r = r0; r <= r1; ++r)
        for (std::int64_t c = c0; c <= c1; ++c)
            if (m.inside(c, r) && m.tile[m.index(c, r)] == TILE_WALL) ++n;
    return n;
}

TEST(WallCounts, NoWallsInOnlyWhereThereAreNone) {
    const Map m = make_map({"10000", "00110", "00000", "01001"});
    int empty = 0;
    for (std::int64_t c0 = -2; c0 <= 6; ++c0)
        for (std::int64_t r0 = -2; r0 <= 5; ++r0)
            for (std::int64_t c1 = c0 - 1; c1 <= 6; ++c1)
                for (std::int64_t r1 = r0 - 1; r1 <= 5; ++r1) {
                    const bool none = walls_by_scan(m, c0, r0, c1, r1) == 0;
                    ASSERT_EQ(no_walls_in(m, c0, r0, c1, r1), none) << c0 << ' ' << r0 << ' ' << c1 << ' ' << r1;
                    empty += none;
                }
    EXPECT_GT(empty, 100);
    EXPECT_FALSE(no_walls_in(m, INT64_MIN / 1000, INT64_MIN / 1000, INT64_MAX / 1000, INT64_MAX / 1000));
    EXPECT_TRUE(no_walls_in(m, INT64_MAX / 1000, 0, INT64_MAX / 1000 + 2, 3));  // beyond the grid

    // Without counts nothing is claimed; a copy whose walls were removed
    // afterwards (as broken walls and collapsed cells are) may miss a free
    // area but never claims one that has a wall.
    Map bare = m;
    bare.wall_sum.clear();
    EXPECT_FALSE(no_walls_in(bare, 1, 1, 1, 1));
    Map broken = m;
    broken.tile[broken.index(2, 1)] = TILE_FLOOR;
    broken.tile[broken.index(0, 0)] = TILE_PIT;
    for (std::int64_t c0 = 0; c0 < 5; ++c0)
        for (std::int64_t r0 = 0; r0 < 4; ++r0)
            for (std::int64_t c1 = c0; c1 < 5; ++c1)
                for (std::int64_t r1 = r0; r1 < 4; ++r1)
                    if (walls_by_scan(broken, c0, r0, c1, r1) > 0) {
                        ASSERT_FALSE(no_walls_in(broken, c0, r0, c1, r1));
                    }
}

TEST(WaveTick, Rule) {
    Config cfg;
    std::int64_t t = -7;
    EXPECT_FALSE(wave_tick(cfg, -1, t));
    EXPECT_EQ(t, -7);
    EXPECT_TRUE(wave_tick(cfg, 0, t));
    EXPECT_EQ(t, 400);
    EXPECT_TRUE(wave_tick(cfg, 35, t));
    EXPECT_EQ(t, 1800);
    cfg.COL_START = -500;
    EXPECT_FALSE(wave_tick(cfg, 2, t));
    EXPECT_TRUE(wave_tick(cfg, 13, t));
    EXPECT_EQ(t, 20);
    // Exact for settings near the 64-bit limits: due before tick 0 or past
    // the last tick is never, the last tick itself is kept.
    struct Case {
        std::int64_t start, every, w;
        bool falls;
        std::int64_t at;
    } const cases[] = {
        {400, INT64_MIN, 24, false, 0},
        {400, INT64_MIN, 1, false, 0},
        {INT64_MAX, 1, 1, false, 0},
        {INT64_MAX - 35, 1, 35, true, INT64_MAX},
        {INT64_MIN, INT64_MAX, 1, false, 0},
        {INT64_MIN, INT64_MAX, 2, true, INT64_MAX - 1},
        {0, INT64_MAX / 4, 4, true, INT64_MAX - 3},
        {0, INT64_MAX / 4, 5, false, 0},
    };
    for (const Case& c : cases) {
        cfg.COL_START = c.start;
        cfg.COL_EVERY = c.every;
        t = -7;
        EXPECT_EQ(wave_tick(cfg, c.w, t), c.falls) << c.start << " + " << c.w << " * " << c.every;
        EXPECT_EQ(t, c.falls ? c.at : -7);
    }
}

std::vector<int> objects(const Map& m, std::int64_t x, std::int64_t y, int max = 9) {
    int out[9] = {};
    const int n = objects_at(m, x, y, out, max);
    return std::vector<int>(out, out + n);
}

TEST(ObjectsAt, TwoUnitMargin) {
    // Wall cell (2, 2): x and y from 1000 to 1500.
    const Map m = make_map({"0000", "0000", "0010", "0000"});
    const std::vector<int> one = {0}, none = {};
    EXPECT_EQ(objects(m, 999, 1250), one);
    EXPECT_EQ(objects(m, 998, 1250), one);
    EXPECT_EQ(objects(m, 997, 1250), none);
    EXPECT_EQ(objects(m, 1502, 1250), one);
    EXPECT_EQ(objects(m, 1503, 1250), none);
    EXPECT_EQ(objects(m, 1250, 998), one);
    EXPECT_EQ(objects(m, 1250, 997), none);
    EXPECT_EQ(objects(m, 998, 998), one);
    EXPECT_EQ(objects(m, -5000, 1250), none);
}

TEST(ObjectsAt, DistinctIdsInVisitOrderUpToMax) {
    // Cells (2, 1) and (1, 2) meet at the corner (1000, 1000): objects 0 and 1.
    const Map m = make_map({"0000", "0010", "0100", "0000"});
    EXPECT_EQ(objects(m, 1000, 1000), (std::vector<int>{0, 1}));
    EXPECT_EQ(objects(m, 1000, 1000, 1), (std::vector<int>{0}));
    EXPECT_EQ(objects(m, 1000, 1000, 0), (std::vector<int>{}));
    // Two cells of one object: its id once.
    const Map bar = make_map({"0000", "0110", "0000"});
    EXPECT_EQ(objects(bar, 1000, 1001), (std::vector<int>{0}));
    // A fallen wall keeps its id but is no longer a wall cell.
    Map fallen = bar;
    fallen.tile[5] = 0;
    fallen.tile[6] = 0;
    EXPECT_EQ(objects(fallen, 1000, 1001), (std::vector<int>{}));
    EXPECT_EQ(bar.tile[5], 1);  // the copy shares nothing
}

}  // namespace
}  // namespace kavro
