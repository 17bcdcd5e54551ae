// Records of one decision: the candidate list, the scored list and the
// situation values that steer candidate generation and rating.
#pragma once
#include <cstdint>

#include "match/protocol.hpp"

namespace kavro::bot {

constexpr int kMaxCands = 64;
constexpr int kCandLimit = 62;  // candidates a tick may generate

struct ScoredCand {
    std::int32_t index = 0;
    std::int64_t rating = 0;
    std::int64_t death_penalty = 0;
};

// Fixed-capacity candidate list; offers past the limit are dropped.
struct CandList {
    Action items[kMaxCands];
    int n = 0;
    void add(const Action& a) {
        if (n < kCandLimit) items[n++] = a;
    }
};

// What the bot makes of the tick before it generates candidates.
struct Situation {
    bool rewind_threat = false;
    std::int32_t target = -1;
    std::int64_t engage_range = 0;
    bool hidden = false;
    bool dodge = false;
    std::int64_t dodge_x = 0, dodge_y = 0;
    std::int32_t recall_knife = -1;
};

// Monotonic clock in nanoseconds; the decision's only time source.
std::int64_t monotonic_ns();

}  // namespace kavro::bot
