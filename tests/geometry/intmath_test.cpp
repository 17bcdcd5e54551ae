// The integer helpers every rule divides with: rounding direction, and no trap
// on the divisors a host could make zero or -1.
#include "geometry/intmath.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace kavro {
namespace {

constexpr i64 kMin = INT64_MIN;
constexpr i64 kMax = INT64_MAX;

struct DivCase {
    i64 a, b, t, f, r, m;  // tdiv, fdiv, rdiv, pmod
};

TEST(IntMath, DivisionRoundings) {
    const DivCase cases[] = {
        {7, 2, 3, 3, 4, 1},         {-7, 2, -3, -4, -4, 1},
        {6, 4, 1, 1, 2, 2},         {-6, 4, -1, -2, -2, 2},
        {5, 3, 1, 1, 2, 2},         {-5, 3, -1, -2, -2, 1},
        {4, 3, 1, 1, 1, 1},         {-4, 3, -1, -2, -1, 2},
        {0, 7, 0, 0, 0, 0},         {-1, 500, 0, -1, 0, 499},
        {-500, 500, -1, -1, -1, 0}, {-501, 500, -1, -2, -1, 499},
        {1001, 500, 2, 2, 2, 1},    {-36001, 36000, -1, -2, -1, 35999},
    };
    for (const DivCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(tdiv(c.a, c.b), c.t);
        EXPECT_EQ(fdiv(c.a, c.b), c.f);
        EXPECT_EQ(rdiv(c.a, c.b), c.r);
        EXPECT_EQ(pmod(c.a, c.b), c.m);
    }
    // Negative divisors for the truncating and flooring forms.
    EXPECT_EQ(tdiv(7, -2), -3);
    EXPECT_EQ(fdiv(7, -2), -4);
    EXPECT_EQ(fdiv(-7, -2), 3);
}

TEST(IntMath, HostDivisorsNeverTrap) {
    // Zero divisors give 0; the one overflowing quotient wraps.
    for (i64 a : {i64{0}, i64{5}, i64{-5}, kMin, kMax}) {
        EXPECT_EQ(tdiv(a, 0), 0);
        EXPECT_EQ(fdiv(a, 0), 0);
        EXPECT_EQ(rdiv(a, 0), 0);
        EXPECT_EQ(pmod(a, 0), 0);
        EXPECT_EQ(tmod(a, 0), 0);
        EXPECT_EQ(pmod(a, -1), 0);
    }
    EXPECT_EQ(tdiv(kMin, -1), kMin);
    EXPECT_EQ(fdiv(kMin, -1), kMin);
    EXPECT_EQ(tmod(kMin, -1), 0);
    EXPECT_EQ(rdiv(5, kMin), 0);
    // rdiv with a negative divisor rounds the same fraction.
    EXPECT_EQ(rdiv(5, -2), -3);
    EXPECT_EQ(rdiv(-5, -2), 3);
}

TEST(IntMath, IsqrtIsTheExactFloor) {
    const i64 known[][2] = {{0, 0},
                            {1, 1},
                            {2, 1},
                            {3, 1},
                            {4, 2},
                            {15, 3},
                            {16, 4},
                            {17, 4},
                            {180000, 424},
                            {1000000000000000000, 1000000000},
                            {kMax, 3037000499},
                            {-1, 0},
                            {kMin, 0}};
    for (const auto& k : known) EXPECT_EQ(isqrt(k[0]), k[1]) << k[0];
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const i64 v = static_cast<i64>(rng() >> (1 + rng() % 63));
        const __int128 r = isqrt(v);
        ASSERT_LE(r * r, v) << v;
        ASSERT_GT((r + 1) * (r + 1), v) << v;
    }
    // Squares and their neighbours where the double guess is off by one.
    for (i64 k : {i64{94906265}, i64{94906266}, i64{1} << 30, i64{2147483647}, i64{3037000000}, i64{3037000499}}) {
        for (i64 d = -2; d <= 2; ++d) {
            const i64 v = k * k + d;
            if (v < 0) continue;
            const i64 r = isqrt(v);
            EXPECT_EQ(r, d < 0 ? k - 1 : k) << v;
        }
    }
    // The compile-time path gives the same roots.
    static_assert(isqrt(3037000499LL * 3037000499LL - 1) == 3037000498);
    static_assert(isqrt(INT64_MAX) == 3037000499);
}

TEST(IntMath, PercentScalingRoundsUp) {
    EXPECT_EQ(pct(250, 50), 125);
    EXPECT_EQ(pct(251, 50), 126);
    EXPECT_EQ(pct(3, 50), 2);
    EXPECT_EQ(pct(20, 150), 30);
    EXPECT_EQ(pct(0, 50), 0);
    EXPECT_EQ(pct(-3, 50), 0);  // (-150 + 99) truncated toward zero
}

TEST(IntMath, Unit1000) {
    struct Case {
        i64 dx, dy, ox, oy;
    } const cases[] = {
        {3, 4, 600, 800},
        {1, 0, 1000, 0},
        {0, -7, 0, -1000},
        {1, 1, 707, 707},
        {-1, 1, -707, 707},
        {1, 2, 447, 894},
        // Past 99,999 the components are not pre-multiplied.
        {200000, 100000, 894, 447},
        {100000, 0, 1000, 0},
        {99999, 99999, 707, 707},
    };
    for (const Case& c : cases) {
        i64 ox = 1, oy = 1;
        ASSERT_TRUE(unit1000(c.dx, c.dy, ox, oy)) << c.dx << "," << c.dy;
        EXPECT_EQ(ox, c.ox) << c.dx << "," << c.dy;
        EXPECT_EQ(oy, c.oy) << c.dx << "," << c.dy;
    }
    i64 ox = 11, oy = 12;
    EXPECT_FALSE(unit1000(0, 0, ox, oy));
    EXPECT_EQ(ox, 11);
    EXPECT_EQ(oy, 12);
}

}  // namespace
}  // namespace kavro
