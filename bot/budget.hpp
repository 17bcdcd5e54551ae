// The time budget of one decision. The first candidates are always rated;
// after them, past the soft limit only dashes are still rated and only while
// no rated candidate survives; past the hard limit nothing more is rated.
#pragma once
#include <cstdint>

#include "match/protocol.hpp"

namespace kavro::bot {

// Monotonic clock in nanoseconds; the decision's only time source.
std::int64_t monotonic_ns();

struct Budget {
    static constexpr std::int64_t kSoftUs = 4800, kHardUs = 5500;
    // Tick 0 also pays for the first navigation search and cold caches.
    static constexpr std::int64_t kFirstSoftUs = 50000, kFirstHardUs = 80000;

    std::int64_t (*clock_ns)();
    std::int64_t start;
    std::int64_t soft, hard;

    Budget(std::int64_t (*clock)(), std::int64_t tick)
        : clock_ns(clock),
          start(clock()),
          soft(tick == 0 ? kFirstSoftUs : kSoftUs),
          hard(tick == 0 ? kFirstHardUs : kHardUs) {}

    // Microseconds since the decision started; one clock reading.
    std::int64_t elapsed() const { return (clock_ns() - start) / 1000; }
    bool past_soft() const { return elapsed() >= soft; }
    bool past_hard() const { return elapsed() >= hard; }
};

// Candidates rated whatever the time: the first one, and the one after a
// leading rewind (the rewind alone is no answer to compare with).
inline int forced_candidates(const Action* cands, int n) { return n > 1 && cands[0].skill == SKILL_REWIND ? 2 : 1; }

}  // namespace kavro::bot
