// Per-tick working records of Game::step; they live on the stack of one step.
#pragma once
#include <cstdint>

#include "match/protocol.hpp"

namespace kavro {

struct KnifePath {
    bool moved = false, wall_hit = false, arrived = false, clashed = false;
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::int64_t t_num = 0, t_den = 1;  // clash time as a fraction of the tick
    int obj_n = 0;
    int obj[4] = {};
};

struct TickScratch {
    bool immune[kMaxSeats] = {};
    // Phase ends and kicks.
    bool kick_ready[kMaxSeats] = {};
    bool thrown[kMaxSeats][kMaxKnives] = {};
    std::int64_t kick_imp_x[kMaxSeats] = {};
    std::int64_t kick_imp_y[kMaxSeats] = {};
    std::int64_t kick_by[kMaxSeats] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // Knives.
    KnifePath path[kMaxSeats][kMaxKnives];
    // Victims of the tick.
    bool hit[kMaxSeats] = {};
    std::int64_t hitter[kMaxSeats] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::int64_t kill_type[kMaxSeats] = {};
    std::int64_t cause[kMaxSeats] = {};
    bool return_hit[kMaxSeats] = {};
    // Wall damage.
    std::int64_t dmg[kMaxObjects] = {};
    std::int64_t breaker[kMaxObjects];
    std::int64_t impact_x[kMaxObjects] = {};
    std::int64_t impact_y[kMaxObjects] = {};

    TickScratch() {
        for (auto& b : breaker) b = -1;
    }
};

// Bonus points of a kill type on top of SCORE_KILL.
std::int64_t kill_bonus(const Config& c, std::int64_t type);

// True when the point moving from a0 to a1 passes within r of the point moving
// from b0 to b1 during the tick (both linear); products compared in 128 bits.
bool swept_touch(std::int64_t d0x, std::int64_t d0y, std::int64_t d1x, std::int64_t d1y, std::int64_t r);

}  // namespace kavro
