// Integer arithmetic shared by the model and the bot. Every division names its
// rounding; divisors that could come from outside never trap (a zero divisor
// gives 0, the one overflowing quotient wraps).
#pragma once
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace kavro {

using i64 = std::int64_t;

// Quotient truncated toward zero.
constexpr i64 tdiv(i64 a, i64 b) {
    if (b == 0) return 0;
    if (b == -1) return static_cast<i64>(0ULL - static_cast<std::uint64_t>(a));
    return a / b;
}

// Remainder of truncating division (sign of a).
constexpr i64 tmod(i64 a, i64 b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
}

// Quotient rounded toward minus infinity.
constexpr i64 fdiv(i64 a, i64 b) {
    if (b == 0) return 0;
    i64 q = tdiv(a, b);
    if (b != -1 && (a % b) != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

// Remainder in 0 .. |b|-1 (non-negative modulo).
constexpr i64 pmod(i64 a, i64 b) {
    i64 r = tmod(a, b);
    if (r < 0) r += (b < 0 ? -b : b);
    return r;
}

// [a / b]: nearest integer, halves away from zero. Defined for b > 0; a
// negative divisor rounds the negated fraction, a zero divisor gives 0.
constexpr i64 rdiv(i64 a, i64 b) {
    if (b <= 0) {
        if (b == 0 || b == INT64_MIN) return 0;
        a = -a;
        b = -b;
    }
    i64 h = b / 2;
    if (a >= 0) return (a + h) / b;
    return -((h - a) / b);
}

// Floor of the square root; 0 for negative input. At run time the hardware
// square root gives a guess within one or two of the root (the conversion to
// double rounds the input) and the two loops make it exact.
// Always inlined: it sits in the innermost loops and the compiler otherwise
// outlines it depending on unrelated code.
[[gnu::always_inline]] constexpr i64 isqrt(i64 v) {
    if (v <= 0) return 0;
    const std::uint64_t n = static_cast<std::uint64_t>(v);
    if (!std::is_constant_evaluated()) {
        std::uint64_t r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(v)));
        while (r * r > n) --r;
        while ((r + 1) * (r + 1) <= n) ++r;
        return static_cast<i64>(r);
    }
    std::uint64_t rest = n, r = 0, bit = 1ULL << 62;
    while (bit > rest) bit >>= 2;
    while (bit != 0) {
        if (rest >= r + bit) {
            rest -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return static_cast<i64>(r);
}

constexpr i64 iabs(i64 v) { return v < 0 ? -v : v; }

// Scales v by p percent, rounding up for non-negative values.
constexpr i64 pct(i64 v, i64 p) { return tdiv(v * p + 99, 100); }

// Scales (dx, dy) to length len: components up to 99,999 are pre-multiplied by
// 1000 for precision. Returns false (outputs untouched) when the length is 0.
constexpr bool scale_to(i64 dx, i64 dy, i64 len, i64& ox, i64& oy) {
    if (iabs(dx) <= 99999 && iabs(dy) <= 99999) {
        dx *= 1000;
        dy *= 1000;
    }
    i64 l = isqrt(dx * dx + dy * dy);
    if (l <= 0) return false;
    ox = rdiv(dx * len, l);
    oy = rdiv(dy * len, l);
    return true;
}

// Direction of (dx, dy) as a vector of length 1000.
constexpr bool unit1000(i64 dx, i64 dy, i64& ox, i64& oy) { return scale_to(dx, dy, 1000, ox, oy); }

}  // namespace kavro
