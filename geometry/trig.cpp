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
    std::int64_t lo = 0, hi = 9000;
    while (lo < hi) {
        const std::int64_t mid = (lo + hi + 1) / 2;
        if (t[mid] * sx > t[9000 - mid] * sy) hi = mid - 1;
        else lo = mid;
    }
    const std::int64_t m = lo;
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
