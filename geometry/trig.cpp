#include "geometry/trig.hpp"

#include <array>

namespace kavro {

namespace {

std::array<std::int32_t, kTrigSize> build_table() {
    std::array<std::int32_t, kTrigSize> t{};
    for (std::int64_t i = 0; i < kTrigSize; ++i) {
        const std::int64_t x = (i * 3141592654LL + 9000) / 18000;
        const std::int64_t x2 = (x * x + 500000000) / 1000000000;
        std::int64_t sum = x, term = x;
        for (std::int64_t j = 1; j <= 12; ++j) {
            const std::int64_t q = (term * x2 + 500000000) / 1000000000;
            const std::int64_t d = (2 * j) * (2 * j + 1);
            term = (q + d / 2) / d;
            sum += (j & 1) ? -term : term;
        }
        t[i] = static_cast<std::int32_t>((sum + 500) / 1000);
    }
    t[0] = 0;
    t[9000] = 1000000;
    return t;
}

}  // namespace

const std::int32_t* trig_table() {
    static const std::array<std::int32_t, kTrigSize> table = build_table();
    return table.data();
}

std::int64_t isin(std::int64_t a) {
    const std::int32_t* t = trig_table();
    std::int64_t r = a % 36000;
    if (r < 0) r += 36000;
    std::int64_t v;
    if (r <= 9000) v = t[r];
    else if (r <= 18000) v = t[18000 - r];
    else if (r <= 27000) v = -t[r - 18000];
    else v = -t[36000 - r];
    return v >= 0 ? (v + 500) / 1000 : -((500 - v) / 1000);
}

namespace {

// atan(r) in radians for r in [0, 1], within about 2e-8 (an odd polynomial
// in r). Only a starting guess for the exact search below, so its rounding
// never reaches a result.
double atan_guess(double r) {
    const double r2 = r * r;
    double p = 0.0028662257;
    p = p * r2 - 0.0161657367;
    p = p * r2 + 0.0429096138;
    p = p * r2 - 0.0752896400;
    p = p * r2 + 0.1065626393;
    p = p * r2 - 0.1420889944;
    p = p * r2 + 0.1999355085;
    p = p * r2 - 0.3333314528;
    return r * (1.0 + p * r2);
}

}  // namespace

std::int64_t iatan2(std::int64_t y, std::int64_t x) {
    if (x == 0 && y == 0) return 0;
    const std::int32_t* t = trig_table();
    // Magnitudes as unsigned so that the most negative value has one too.
    std::uint64_t ay = y < 0 ? 0 - static_cast<std::uint64_t>(y) : static_cast<std::uint64_t>(y);
    std::uint64_t ax = x < 0 ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
    const std::uint64_t lim = 1ULL << 40;
    while (ay > lim || ax > lim) {
        ay >>= 1;
        ax >>= 1;
    }
    const auto sy = static_cast<std::int64_t>(ay), sx = static_cast<std::int64_t>(ax);
    // m is the largest angle in 0..9000 with t[m] * sx <= t[9000 - m] * sy
    // (m = 0 always qualifies). The table never decreases (the trig tests
    // check it; it is not strictly increasing, 16 entries near 90 degrees
    // repeat their neighbour) and sx, sy >= 0, so t[k] * sx - t[9000 - k] * sy
    // never decreases in k: the angles that qualify are exactly 0..m, and a
    // walk from any start to that edge finds the same m as a binary search
    // over the whole range. Products stay below 2^60. The floating-point
    // guess only sets where the walk starts (at most one step off in
    // practice); a bad guess would cost steps, never change m.
    auto past = [&](std::int64_t k) { return t[k] * sx > t[9000 - k] * sy; };
    const double lo = static_cast<double>(sx < sy ? sx : sy), hi = static_cast<double>(sx < sy ? sy : sx);
    double g = atan_guess(lo / hi) * (18000.0 / 3.14159265358979323846);
    if (sx < sy) g = 9000.0 - g;
    std::int64_t m = g >= 0.0 && g <= 9000.0 ? static_cast<std::int64_t>(g) : 0;
    while (m > 0 && past(m)) --m;
    while (m < 9000 && !past(m + 1)) ++m;
    std::int64_t c = m;
    if (m < 9000) {
        const std::int64_t l = t[9000 - m] * sy - t[m] * sx;
        const std::int64_t r = t[m + 1] * sx - t[8999 - m] * sy;
        if (l > r) c = m + 1;
    }
    if (y >= 0) return x >= 0 ? c : 18000 - c;
    return x < 0 ? 18000 + c : (36000 - c) % 36000;
}

}  // namespace kavro
