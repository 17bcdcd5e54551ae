// Wall geometry: where moving points enter walls, how discs are pushed out and
// how bodies slide. Every expected value is worked by hand from the rounding
// rules.
#include "rules/walls.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <tuple>

#include "tests/match/map_text.hpp"

namespace kavro {
namespace {

using i64 = std::int64_t;
using test::make_map;

struct SegCase {
    const char* what;
    i64 x0, y0, x1, y1;
    bool hit;
    i64 hx, hy;
};

void check_segments(const Map& m, std::initializer_list<SegCase> cases) {
    for (const SegCase& c : cases) {
        SCOPED_TRACE(c.what);
        i64 hx = -77, hy = -77;
        EXPECT_EQ(seg_wall(m, c.x0, c.y0, c.x1, c.y1, hx, hy), c.hit);
        EXPECT_EQ(hx, c.hit ? c.hx : -77);  // untouched on a miss
        EXPECT_EQ(hy, c.hit ? c.hy : -77);
    }
}

TEST(SegWall, SingleWallAlongX) {
    // Wall cell (2, 0): x from 1000 to 1500.
    const Map m = make_map({"00100", "00000"});
    check_segments(m,
                   {
                       {"entry moved one unit back", 900, 250, 1200, 250, true, 999, 250},
                       {"ending exactly on the face", 900, 250, 1000, 250, true, 999, 250},
                       {"ending one unit short", 900, 250, 999, 250, false, 0, 0},
                       {"zero length", 900, 250, 900, 250, false, 0, 0},
                       {"zero length inside the wall", 1200, 250, 1200, 250, false, 0, 0},
                       {"moving away", 900, 250, 100, 250, false, 0, 0},
                       {"starting inside, moving further in", 1100, 250, 1400, 250, false, 0, 0},
                       {"starting on the face, moving in", 1000, 250, 1400, 250, false, 0, 0},
                       {"straight down into the top face", 1250, -300, 1250, 700, true, 1250, -1},
                       {"sliding along the bottom face line", 900, 500, 1200, 500, true, 999, 500},
                       {"parallel, one unit below the face", 900, 501, 1200, 501, false, 0, 0},
                   });
}

TEST(SegWall, NegativeDirections) {
    // Wall cell (1, 0): x from 500 to 1000.
    check_segments(make_map({"01000", "00000"}),
                   {
                       {"leftward entry, one unit right of the face", 1100, 250, 800, 250, true, 1001, 250},
                   });
    // Wall cell (0, 0): upward entry through its bottom face.
    check_segments(make_map({"1000", "0000", "0000"}),
                   {
                       {"upward", 250, 1400, 250, 100, true, 250, 501},
                   });
}

TEST(SegWall, RoundsTheEntryPointHalfAwayFromZero) {
    // Wall cell (1, 0). Entry fraction 100/1000 of the segment in both cases.
    check_segments(make_map({"010", "000"}),
                   {
                       // y: 405 + [100 * -305 / 1000] = 405 + [-30.5] = 405 - 31.
                       {"negative half", 1100, 405, 100, 100, true, 1001, 374},
                       // y: 100 + [100 * 305 / 1000] = 100 + [30.5] = 100 + 31.
                       {"positive half", 400, 100, 1400, 405, true, 499, 131},
                       // y: 100 + [400 * 301 / 1000] = 100 + [120.4].
                       {"below half", 100, 100, 1100, 401, true, 499, 220},
                   });
}

TEST(SegWall, CornerEntriesMoveBothCoordinates) {
    // One wall cell (2, 1) entered exactly at its corner (1000, 500).
    check_segments(make_map({"0000", "0010", "0000"}),
                   {
                       {"corner of one cell", 900, 400, 1100, 600, true, 999, 499},
                   });
    // Cells (2, 0) and (1, 1) both entered at (1000, 500), one through its x
    // face and one through its y face: the marks combine.
    check_segments(make_map({"0010", "0100", "0000"}),
                   {
                       {"two cells at the same fraction", 900, 400, 1100, 600, true, 999, 499},
                   });
}

TEST(SegWall, EarliestHitWins) {
    // Wall cells (2, 0) and (4, 0).
    check_segments(make_map({"00101", "00000"}),
                   {
                       {"first of two walls", 900, 250, 2400, 250, true, 999, 250},
                       {"start inside the far wall, back to the near one", 2400, 250, 900, 250, true, 1501, 250},
                   });
    // Wall cells (1, 0) and (1, 2): the later-scanned row is hit first.
    check_segments(make_map({"010", "000", "010", "000"}),
                   {
                       {"upward past two rows", 750, 1900, 750, 100, true, 750, 1501},
                   });
}

TEST(SegWall, HugeSegmentsHitTheFaceLikeShortOnes) {
    // A wall column at x 1000 .. 1500; segments from the floor beside it going
    // east with slope 1/4 enter it at y 762.5, rounded away from zero.
    const Map m = make_map({"00100", "00100", "00100"});
    const i64 far = 400000000000000000;  // 4e17: bn * dx needs 128 bits
    check_segments(m,
                   {
                       {"sane", 750, 700, 4750, 1700, true, 999, 763},
                       {"4e17 beyond", 750, 700, 750 + far, 700 + far / 4, true, 999, 763},
                       {"4e17 beyond, west", 4250, 700, 4250 - far, 700 + far / 4, true, 1501, 1388},
                       {"axis-aligned", 750, 750, 750 + far, 750, true, 999, 750},
                   });
}

// From the definition, over every cell of the map: the smallest t in (0, 1]
// at which the segment is inside a wall cell's closed square, as num/den, and
// the axes (bit 1: x, bit 2: y) along which some cell was entered at that t.
bool first_wall_entry(const Map& m, i64 x0, i64 y0, i64 x1, i64 y1, __int128& num, __int128& den, int& axes) {
    const i64 dx = x1 - x0, dy = y1 - y0;
    bool found = false;
    for (int r = 0; r < m.height; ++r) {
        for (int c = 0; c < m.width; ++c) {
            if (m.tile[m.index(c, r)] != TILE_WALL) continue;
            // t range [lo, hi] inside the band of each axis, fractions over |d|.
            __int128 lo_n = 0, lo_d = 1, hi_n = 1, hi_d = 1;
            __int128 en_of[2] = {-1, -1}, d_of[2] = {1, 1};
            bool empty = false;
            int i = 0;
            for (const auto& [p0, d, a] : {std::tuple{x0, dx, i64{500} * c}, std::tuple{y0, dy, i64{500} * r}}) {
                const int axis = i++;
                if (d == 0) {
                    empty = empty || p0 < a || p0 > a + 500;
                    continue;
                }
                __int128 en = d > 0 ? a - p0 : p0 - a - 500, xn = d > 0 ? a + 500 - p0 : p0 - a;
                const __int128 ad = d > 0 ? d : -d;
                en_of[axis] = en, d_of[axis] = ad;
                if (en * lo_d > lo_n * ad) lo_n = en, lo_d = ad;
                if (xn * hi_d < hi_n * ad) hi_n = xn, hi_d = ad;
            }
            if (empty || lo_n * hi_d > hi_n * lo_d || lo_n <= 0) continue;
            int cell_axes = 0;
            for (int a = 0; a < 2; ++a)
                if (en_of[a] * lo_d == lo_n * d_of[a]) cell_axes |= 1 << a;
            if (!found || lo_n * den < num * lo_d) {
                num = lo_n, den = lo_d, axes = cell_axes;
            } else if (lo_n * den == num * lo_d) {
                axes |= cell_axes;
            }
            found = true;
        }
    }
    return found;
}

// p0 + num * d / den rounded half away from zero, then one unit back along
// each axis entered.
i64 expected_hit(i64 p0, i64 d, __int128 num, __int128 den, bool entered) {
    const __int128 q = num * d;
    const __int128 r = q >= 0 ? (2 * q + den) / (2 * den) : -((-2 * q + den) / (2 * den));
    return static_cast<i64>(p0 + r) + (entered ? (d > 0 ? -1 : 1) : 0);
}

TEST(SegWall, AgreesWithEveryCellScanOnRandomSegments) {
    const Map m = make_map({"1000000000001", "0011000010000", "0000100100000", "0100001000110", "0000000000000",
                            "0110010001000", "1000000100001"});
    std::mt19937_64 rng(11);
    auto coord = [&](i64 span) { return static_cast<i64>(rng() % static_cast<std::uint64_t>(span + 1400)) - 700; };
    int hits = 0;
    for (int i = 0; i < 60000; ++i) {
        i64 x0 = coord(6500), y0 = coord(3500), x1 = coord(6500), y1 = coord(3500);
        if (i % 4 == 0) x1 = x0;  // axis-parallel and cell-border segments
        if (i % 4 == 1) y1 = y0;
        if (i % 8 == 2) x0 = x0 / 500 * 500, x1 = x1 / 500 * 500;
        if (i % 8 == 3) x0 = x0 / 500 * 500, y0 = y0 / 500 * 500, x1 = x1 / 500 * 500, y1 = y1 / 500 * 500;
        if (i % 16 == 5) x1 = x0 + (y1 - y0);           // diagonals through cell corners
        if (i % 32 == 6) x1 *= 1 << 20, y1 *= 1 << 20;  // far ends, beyond the short cut
        i64 hx = 0, hy = 0;
        __int128 num = 0, den = 1;
        int axes = 0;
        const bool want = first_wall_entry(m, x0, y0, x1, y1, num, den, axes);
        ASSERT_EQ(seg_wall(m, x0, y0, x1, y1, hx, hy), want) << x0 << ' ' << y0 << ' ' << x1 << ' ' << y1;
        if (!want) continue;
        ++hits;
        EXPECT_EQ(hx, expected_hit(x0, x1 - x0, num, den, axes & 1)) << x0 << ' ' << y0 << ' ' << x1 << ' ' << y1;
        EXPECT_EQ(hy, expected_hit(y0, y1 - y0, num, den, axes & 2)) << x0 << ' ' << y0 << ' ' << x1 << ' ' << y1;
    }
    EXPECT_GT(hits, 15000);
}

TEST(SegWall, OutsideTheGridIsNeverAWall) {
    const Map m = make_map({"11", "11"});
    check_segments(m,
                   {
                       {"wholly outside, above left", -5000, -5000, -4000, -4000, false, 0, 0},
                       {"wholly outside, left", -1000, 250, -600, 250, false, 0, 0},
                       {"stops before the grid", -600, 250, -100, 250, false, 0, 0},
                       {"below the grid", -200, 1600, 1200, 1600, false, 0, 0},
                       {"enters the grid's first wall", -600, 250, 100, 250, true, -1, 250},
                   });
}

// A disc before and after a push-out or a move.
struct BodyCase {
    const char* what;
    i64 rad, x, y, vx, vy;
    i64 ex, ey, evx, evy;
};

using BodyFn = void (*)(const Map&, i64, i64&, i64&, i64&, i64&);

void check_bodies(BodyFn fn, const Map& m, std::initializer_list<BodyCase> cases) {
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.what);
        i64 x = c.x, y = c.y, vx = c.vx, vy = c.vy;
        fn(m, c.rad, x, y, vx, vy);
        EXPECT_EQ(x, c.ex);
        EXPECT_EQ(y, c.ey);
        EXPECT_EQ(vx, c.evx);
        EXPECT_EQ(vy, c.evy);
    }
}

void check_pushes(const Map& m, std::initializer_list<BodyCase> cases) { check_bodies(push_out_walls, m, cases); }
void check_moves(const Map& m, std::initializer_list<BodyCase> cases) { check_bodies(move_body, m, cases); }

TEST(PushOut, FaceContact) {
    // A wall column covering x from 1000 to 1500.
    check_pushes(make_map({"00100", "00100", "00100"}),
                 {
                     // 100 units from the face: depth 300 along the normal (-1000, 0).
                     {"into the wall", 400, 900, 750, 50, 20, 600, 750, 0, 20},
                     {"already leaving", 400, 900, 750, -50, 20, 600, 750, -50, 20},
                     {"exactly the radius away", 400, 600, 750, 50, 20, 600, 750, 50, 20},
                     {"far away", 400, 100, 750, 50, 20, 100, 750, 50, 20},
                 });
}

TEST(PushOut, CentreInsideAWallCell) {
    // A lone wall cell (1, 1).
    check_pushes(make_map({"000", "010", "000"}),
                 {
                     // Four pushes of rad + 250 cancel; every inward component goes.
                     {"middle of the cell", 400, 750, 750, 30, -40, 750, 750, 0, 0},
                     {"middle of the cell, still", 400, 750, 750, 0, 0, 750, 750, 0, 0},
                     // Nearest side is the left one, 100 away: pushed to 400 left of it.
                     {"near the left side", 400, 600, 750, 7, 9, 100, 750, 0, 9},
                 });
}

TEST(PushOut, CornerContact) {
    // Nearest point (1000, 1000): normal (707, 707), depth 400 - 141 = 259,
    // displacement [707 * 259 / 1000] = 183; the velocity loses
    // [707 * -106050 / 10^6] = -75 on each axis.
    check_pushes(make_map({"000", "010", "000"}),
                 {
                     {"diagonal", 400, 1100, 1100, -100, -50, 1283, 1283, -25, 25},
                 });
}

TEST(PushOut, SeveralWalls) {
    // Centre on the shared edge of cells (1, 1) and (2, 1): opposite pushes.
    check_pushes(make_map({"0000", "0110", "0000"}),
                 {
                     {"shared edge", 400, 1000, 750, 20, 7, 1000, 750, 0, 7},
                 });
    // Cells (1, 1) and (1, 2) give the same push at (1100, 1000): it counts once.
    check_pushes(make_map({"000", "010", "010", "000"}),
                 {
                     {"identical pushes", 400, 1100, 1000, -10, 3, 1400, 1000, 0, 3},
                 });
    // An inner corner: the top row and the wall column push at once.
    check_pushes(make_map({"1111", "0010", "0010", "0010"}),
                 {
                     {"inner corner", 400, 900, 600, 40, -30, 600, 900, 0, 0},
                 });
}

TEST(MoveBody, OpenFloorMovesByTheWholeVelocity) {
    const Map m = make_map({"0000", "0000", "0000", "0000"});
    check_moves(m,
                {
                    {"3 sub-steps", 400, 1000, 1000, 600, 0, 1600, 1000, 600, 0},
                    {"1 sub-step", 400, 1000, 1000, 250, 0, 1250, 1000, 250, 0},
                    {"2 sub-steps", 400, 1000, 1000, 251, 0, 1251, 1000, 251, 0},
                    {"odd diagonal", 400, 1000, 1000, -251, 377, 749, 1377, -251, 377},
                    {"still", 400, 1000, 1000, 0, 0, 1000, 1000, 0, 0},
                });
}

TEST(MoveBody, SlidesAlongAWall) {
    // A wall column covering x from 1000 to 1500.
    const Map m = make_map({"0010", "0010", "0010", "0010", "0010", "0010"});
    check_moves(m,
                {
                    // Two sub-steps: (550, 1150) clear, (700, 1300) pushed back to 600.
                    {"glancing", 400, 400, 1000, 300, 300, 600, 1300, 0, 300},
                    // Five sub-steps; the first contact removes vx, the rest run on vy.
                    {"along the face", 400, 600, 1000, 500, 1000, 600, 2000, 0, 1000},
                });
}

TEST(MoveBody, SubStepsDoNotTunnel) {
    // Wall cell (3, 0): x from 1500 to 2000. One step of 1500 would land the
    // centre in the middle of the cell, where the pushes cancel; sub-steps of
    // 250 stop it at the face.
    const Map m = make_map({"000100", "000000"});
    check_moves(m,
                {
                    {"six sub-steps", 100, 250, 250, 1500, 0, 1400, 250, 0, 0},
                    {"eight sub-steps", 100, 250, 250, 2000, 0, 1400, 250, 0, 0},
                });
}

TEST(MoveBody, AbsurdVelocitiesEnd) {
    // Sub-steps are capped, so a velocity of billions returns at once; on open
    // floor the schedule still adds up to the whole velocity.
    const Map m = make_map({"000", "000", "000"});
    check_moves(m,
                {
                    {"three billion", 400, 0, 0, 3000000000, 0, 3000000000, 0, 3000000000, 0},
                    {"two billion each way", 400, 0, 0, 2000000000, -2000000000, 2000000000, -2000000000, 2000000000,
                     -2000000000},
                });
    // At most 65536 sub-steps: at three billion units per tick a sub-step is
    // 45776 units long, so the body passes a wall it would otherwise stop at.
    check_moves(make_map({"000100", "000000"}),
                {
                    {"capped sub-steps", 100, 250, 250, 3000000000, 0, 3000000250, 250, 3000000000, 0},
                });
    i64 x = 750, y = 750, vx = INT64_MAX, vy = INT64_MIN + 1;
    move_body(m, 400, x, y, vx, vy);
    EXPECT_EQ(vx, INT64_MAX);
    EXPECT_EQ(vy, INT64_MIN + 1);
}

TEST(BodyInWall, Overlap) {
    const Map m = make_map({"00100", "00100", "00100"});
    EXPECT_TRUE(body_in_wall(m, 400, 900, 750));
    EXPECT_TRUE(body_in_wall(m, 400, 1250, 750));
    EXPECT_FALSE(body_in_wall(m, 400, 600, 750));
    EXPECT_FALSE(body_in_wall(m, 400, -5000, 750));
}

// The wall counts only let the geometry skip wall-free areas: every answer
// equals the one computed without them, near walls, on borders, in corners
// and far outside.
TEST(WallCounts, SameAnswersWithAndWithoutThem) {
    const Map fast = make_map({"1000000000001", "0011000010000", "0000100100000", "0100001000110", "0000000000000",
                               "0110010001000", "1000000100001"});
    ASSERT_FALSE(fast.wall_sum.empty());
    Map slow = fast;
    slow.wall_sum.clear();
    std::mt19937_64 rng(5);
    auto coord = [&](i64 span) { return static_cast<i64>(rng() % static_cast<std::uint64_t>(span + 1400)) - 700; };
    for (int i = 0; i < 40000; ++i) {
        i64 x = coord(6500), y = coord(3500);
        if (i % 4 == 0) x = x / 500 * 500;  // on cell borders
        if (i % 8 == 1) y = y / 500 * 500;
        if (i % 64 == 2) x *= i64{1} << 40;  // far away
        const i64 rad = i % 16 == 3 ? static_cast<i64>(rng() % 2000) : static_cast<i64>(rng() % 500);
        ASSERT_EQ(body_in_wall(fast, rad, x, y), body_in_wall(slow, rad, x, y)) << x << ' ' << y << ' ' << rad;
        const i64 v0x = coord(600) - 650, v0y = coord(600) - 650;
        i64 ax = x, ay = y, avx = v0x, avy = v0y, bx = x, by = y, bvx = v0x, bvy = v0y;
        push_out_walls(fast, rad, ax, ay, avx, avy);
        push_out_walls(slow, rad, bx, by, bvx, bvy);
        ASSERT_EQ(std::tuple(ax, ay, avx, avy), std::tuple(bx, by, bvx, bvy)) << x << ' ' << y << ' ' << rad;
        ax = bx = x, ay = by = y, avx = bvx = v0x, avy = bvy = v0y;
        move_body(fast, rad, ax, ay, avx, avy);
        move_body(slow, rad, bx, by, bvx, bvy);
        ASSERT_EQ(std::tuple(ax, ay, avx, avy), std::tuple(bx, by, bvx, bvy)) << x << ' ' << y << ' ' << rad;
    }
}

TEST(InitialWallHp, BySizeAndShape) {
    // Objects in index order: a single cell (thin), a 2x2 block, a 3x3 block,
    // a thin line of 6 cells.
    const Map map = make_map({
        "1000000000000",
        "0000000000000",
        "0110111000000",
        "0110111000000",
        "0000111000000",
        "0000000000000",
        "0111111000000",
    });
    Config cfg;
    ASSERT_EQ(map.obj_count, 4);
    EXPECT_EQ(initial_wall_hp(cfg, map, 0), 2);  // WALL_HP + WALL_THIN
    EXPECT_EQ(initial_wall_hp(cfg, map, 1), 1);
    EXPECT_EQ(initial_wall_hp(cfg, map, 2), 3);  // + ((9 - 1) >> 2) * WALL_BIG
    EXPECT_EQ(initial_wall_hp(cfg, map, 3), 3);  // thin and big
    EXPECT_EQ(initial_wall_hp(cfg, map, 9), 1);  // beyond the objects
    cfg.WALL_HP = 0;
    EXPECT_EQ(initial_wall_hp(cfg, map, 2), kUnreportedWallHp);
    EXPECT_EQ(initial_wall_hp(cfg, map, 9), kUnreportedWallHp);
}

}  // namespace
}  // namespace kavro
