// Records of one decision: the candidate list, the scored list and the
// situation values that steer candidate generation and rating.
#pragma once
#include <cstdint>

#include "match/protocol.hpp"
#include "rules/game.hpp"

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

// What a candidate's rollout left for the rating.
struct Outcome {
    Game end;                                            // the state after the last tick
    int react = 1;                                       // the enemies' reaction delay, ticks
    bool enemy_can_rewind = false;                       // an enemy in play had its rewind within 3 ticks
    int death_step = -1;                                 // the tick that ended with the own fighter dead; -1 none
    int first_score_step = 100;                          // the first tick the own score rose
    bool got_kicked = false;                             // the own fighter was knocked back
    bool kicked_someone = false;                         // an enemy was knocked back by the own fighter
    bool wall_slam = false;                              // ... and stopped against a wall
    std::int64_t enemy_knife_d2 = 1000000000;            // closest enemy knife in flight, squared
    std::int64_t own_knife_d2 = 1000000000;              // closest own knife in flight to an enemy, squared
    std::int64_t gained = 0;                             // own score gained
    std::int64_t amp0 = 0, amp_hold0 = 0, clashes0 = 0;  // own values at the start

    explicit Outcome(const Game& start) : end(start) {}
};

// Monotonic clock in nanoseconds; the decision's only time source.
std::int64_t monotonic_ns();

}  // namespace kavro::bot
