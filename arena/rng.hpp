// splitmix64: a small seeded generator that gives the same numbers on every
// platform and standard library (the distributions of <random> do not).
#pragma once
#include <cstdint>

namespace kavro::arena {

struct SplitMix {
    std::uint64_t s = 0;
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform enough in lo..hi for maps and sparring (hi - lo is small).
    std::int64_t range(std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
};

}  // namespace kavro::arena
