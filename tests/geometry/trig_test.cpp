// The sine table, the sine lookup and the arc tangent must give the same
// integers on every machine, to the last digit.
#include "geometry/trig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace kavro {
namespace {

using i64 = std::int64_t;

TEST(TrigTable, CheckValues) {
    const std::int32_t* t = trig_table();
    const int idx[] = {0, 1, 2, 100, 1000, 3000, 4500, 6000, 8999, 9000};
    const std::int32_t val[] = {0, 175, 349, 17452, 173648, 500000, 707107, 866025, 1000000, 1000000};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(t[idx[i]], val[i]) << "entry " << idx[i];
    i64 sum = 0;
    for (int i = 0; i < kTrigSize; ++i) sum += t[i];
    EXPECT_EQ(sum, 5730077925);
}

TEST(TrigTable, SeriesNotFloatingPointSine) {
    // Where the rounded series differs from the rounded floating-point sine.
    const std::int32_t* t = trig_table();
    const int idx[] = {2516, 2979, 3292, 3738, 7752, 8115};
    const std::int32_t val[] = {425148, 496823, 543468, 607099, 976372, 988095};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t[idx[i]], val[i]) << "entry " << idx[i];
}

TEST(TrigTable, NonDecreasingAndSharedByBothFunctions) {
    const std::int32_t* t = trig_table();
    EXPECT_EQ(t, trig_table());
    for (int i = 1; i < kTrigSize; ++i) ASSERT_LE(t[i - 1], t[i]) << i;
}

TEST(Isin, CheckValues) {
    const i64 cases[][2] = {{0, 0},         {9000, 1000}, {18000, 0},    {27000, -1000}, {36000, 0},    {45000, 1000},
                            {-9000, -1000}, {4500, 707},  {-4500, -707}, {17, 3},        {18, 3},       {-18, -3},
                            {35999, 0},     {3000, 500},  {-3000, -500}, {15000, 500},   {21000, -500}, {33000, -500}};
    for (const auto& c : cases) EXPECT_EQ(isin(c[0]), c[1]) << "isin(" << c[0] << ")";
}

TEST(Isin, PeriodicOddAndCosineShift) {
    // Whatever the integer, the angle is taken modulo a full turn first; the
    // table fold makes the sine odd.
    std::mt19937_64 rng(3);
    for (int i = 0; i < 20000; ++i) {
        const i64 a = static_cast<i64>(rng() % 200001) - 100000;
        ASSERT_EQ(isin(a), isin(a + 36000)) << a;
        ASSERT_EQ(isin(-a), -isin(a)) << a;
        ASSERT_EQ(isin(18000 - a), isin(a)) << a;
    }
    EXPECT_EQ(isin(INT64_MAX), isin(INT64_MAX % 36000));
    EXPECT_EQ(isin(INT64_MIN), isin(INT64_MIN % 36000 + 36000));
}

TEST(Iatan2, CheckValues) {
    struct Case {
        i64 y, x, a;
    } const cases[] = {
        {0, 0, 0},
        {0, 1, 0},
        {1, 0, 9000},
        {0, -5, 18000},
        {-5, 0, 27000},
        {1, 1, 4500},
        {-1, 1, 31500},
        {-1, -1, 22500},
        {1, -1, 13500},
        {3, 4, 3687},
        {-1, 1000000, 0},
        {1732, 1000, 6000},
        {1000, 1732, 3000},
        {i64{1} << 62, 1, 9000},
        {1, i64{1} << 62, 0},
        // Equally near to m and m + 1: the tie keeps m, in every quadrant.
        {217, 1434, 860},
        {-217, 1434, 35140},
        {217, -1434, 17140},
        {-217, -1434, 18860},
        {1216, 687, 6053},
        {491, 1574, 1732},
    };
    for (const Case& c : cases) EXPECT_EQ(iatan2(c.y, c.x), c.a) << "iatan2(" << c.y << ", " << c.x << ")";
}

// Signed sine and cosine scaled by 1,000,000 straight from the table.
i64 sin6(i64 a) {
    const std::int32_t* t = trig_table();
    a %= 36000;
    if (a < 0) a += 36000;
    if (a <= 9000) return t[a];
    if (a <= 18000) return t[18000 - a];
    if (a <= 27000) return -t[a - 18000];
    return -t[36000 - a];
}

TEST(Iatan2, InvertsTheTableAtEveryAngle) {
    // The vector (cos a, sin a) at table precision points back at exactly a.
    for (i64 a = 0; a < 36000; ++a) ASSERT_EQ(iatan2(sin6(a), sin6(a + 9000)), a) << a;
}

// The arc tangent by the plain definition: the largest m with tan m <= ay/ax
// found by a scan, then the nearer of m and m + 1, then the quadrant.
i64 atan_by_scan(i64 y, i64 x) {
    if (x == 0 && y == 0) return 0;
    const std::int32_t* t = trig_table();
    i64 ay = y < 0 ? -y : y, ax = x < 0 ? -x : x;
    while (ay > (i64{1} << 40) || ax > (i64{1} << 40)) ay >>= 1, ax >>= 1;
    i64 m = 0;
    for (i64 k = 0; k <= 9000; ++k)
        if (t[k] * ax <= t[9000 - k] * ay) m = k;
    i64 c = m;
    if (m < 9000 && t[9000 - m] * ay - t[m] * ax > t[m + 1] * ax - t[8999 - m] * ay) c = m + 1;
    if (y >= 0) return x >= 0 ? c : 18000 - c;
    return x < 0 ? 18000 + c : (36000 - c) % 36000;
}

TEST(Iatan2, MatchesTheDefinitionOnRandomVectors) {
    std::mt19937_64 rng(11);
    for (int i = 0; i < 3000; ++i) {
        // Magnitudes from single digits to far beyond the halving threshold.
        const int bits = 1 + static_cast<int>(rng() % 62);
        const i64 y = static_cast<i64>(rng() >> (64 - bits)) * ((rng() & 1) ? 1 : -1);
        const i64 x = static_cast<i64>(rng() >> (64 - bits)) * ((rng() & 1) ? 1 : -1);
        ASSERT_EQ(iatan2(y, x), atan_by_scan(y, x)) << "iatan2(" << y << ", " << x << ")";
    }
}

// The arc tangent as it was first written: a binary search over the whole
// table. The faster walk from a floating-point guess must agree everywhere.
i64 atan_by_bisection(i64 y, i64 x) {
    if (x == 0 && y == 0) return 0;
    const std::int32_t* t = trig_table();
    std::uint64_t ay = y < 0 ? 0 - static_cast<std::uint64_t>(y) : static_cast<std::uint64_t>(y);
    std::uint64_t ax = x < 0 ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
    while (ay > (1ULL << 40) || ax > (1ULL << 40)) ay >>= 1, ax >>= 1;
    const auto sy = static_cast<i64>(ay), sx = static_cast<i64>(ax);
    i64 lo = 0, hi = 9000;
    while (lo < hi) {
        const i64 mid = (lo + hi + 1) / 2;
        if (t[mid] * sx > t[9000 - mid] * sy) hi = mid - 1;
        else lo = mid;
    }
    i64 c = lo;
    if (lo < 9000 && t[9000 - lo] * sy - t[lo] * sx > t[lo + 1] * sx - t[8999 - lo] * sy) c = lo + 1;
    if (y >= 0) return x >= 0 ? c : 18000 - c;
    return x < 0 ? 18000 + c : (36000 - c) % 36000;
}

TEST(Iatan2, MatchesTheBisectionOnEverySmallVector) {
    for (i64 y = -300; y <= 300; ++y)
        for (i64 x = -300; x <= 300; ++x)
            ASSERT_EQ(iatan2(y, x), atan_by_bisection(y, x)) << "iatan2(" << y << ", " << x << ")";
}

TEST(Iatan2, MatchesTheBisectionAtTheLimits) {
    const i64 lim = i64{1} << 40;
    std::vector<i64> v = {0, 1, 2, 3, 1000, 999999, 1000000, INT64_MAX, INT64_MAX - 1, INT64_MIN, INT64_MIN + 1};
    for (i64 d = -3; d <= 3; ++d) {
        v.push_back(lim + d);
        v.push_back(2 * lim + d);
        v.push_back(lim / 1000 + d);
    }
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < n; ++i) v.push_back(-v[i]);  // wraps only INT64_MIN onto itself
    for (const i64 y : v)
        for (const i64 x : v) ASSERT_EQ(iatan2(y, x), atan_by_bisection(y, x)) << "iatan2(" << y << ", " << x << ")";
}

TEST(Iatan2, MatchesTheBisectionOnRandomVectors) {
    std::mt19937_64 rng(17);
    auto any = [&] { return static_cast<i64>(rng()); };
    auto bits = [&](int b) { return static_cast<i64>(rng() >> (64 - b)) * ((rng() & 1) ? 1 : -1); };
    for (int i = 0; i < 200000; ++i) {
        i64 y = 0, x = 0;
        switch (i % 5) {
            case 0:  // any 64-bit values
                y = any(), x = any();
                break;
            case 1: {  // mixed magnitudes, from single digits to the top bit
                y = bits(1 + static_cast<int>(rng() % 63));
                x = bits(1 + static_cast<int>(rng() % 63));
                break;
            }
            case 2: {  // near the axes and the diagonals
                const i64 a = bits(1 + static_cast<int>(rng() % 62)), e = static_cast<i64>(rng() % 7) - 3;
                const int k = static_cast<int>(rng() % 4);
                y = k == 0 ? e : k == 1 ? a : a + e;
                x = k == 0 ? a : k == 1 ? e : (k == 2 ? a : -a) - e;
                break;
            }
            case 3: {  // around the halving threshold
                y = (i64{1} << 40) + static_cast<i64>(rng() % 2001) - 1000;
                x = bits(1 + static_cast<int>(rng() % 42));
                if (rng() & 1) std::swap(x, y);
                break;
            }
            default: {  // the table's own vectors, scaled, nudged by a unit
                const i64 a = static_cast<i64>(rng() % 36000), k = 1 + static_cast<i64>(rng() % 1000000);
                y = sin6(a) * k + static_cast<i64>(rng() % 3) - 1;
                x = sin6(a + 9000) * k + static_cast<i64>(rng() % 3) - 1;
                break;
            }
        }
        ASSERT_EQ(iatan2(y, x), atan_by_bisection(y, x)) << "iatan2(" << y << ", " << x << ")";
    }
}

TEST(Iatan2, ScaleInvariantBelowTheHalvingThreshold) {
    std::mt19937_64 rng(5);
    for (int i = 0; i < 3000; ++i) {
        const i64 y = static_cast<i64>(rng() % 20001) - 10000;
        const i64 x = static_cast<i64>(rng() % 20001) - 10000;
        const i64 k = 1 + static_cast<i64>(rng() % 100000);
        ASSERT_EQ(iatan2(y * k, x * k), iatan2(y, x)) << y << "," << x << " x" << k;
    }
}

}  // namespace
}  // namespace kavro
