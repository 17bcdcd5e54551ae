// Per-tick working records of Game::step; they live on the stack of one step.
#pragma once
#include <cstdint>

#include "match/protocol.hpp"

namespace kavro {

// A knife's path in this tick. Plain data: only the entries of the seats and
// knives in play are set up each tick (see TickScratch).
struct KnifePath {
    bool moved, wall_hit, arrived, clashed;
    std::int64_t x0, y0, x1, y1;
    std::int64_t t_num, t_den;  // clash time as a fraction of the tick
    int obj_n;
    int obj[4];
};

// Per-tick working record of Game::step. Setting it up is part of every
// simulated tick, so the large tables are set up only where a tick reads
// them: the knife paths of the seats and knives in play, and the wall
// damage of the objects a knife hit (bit o of walls_hit).
struct TickScratch {
    bool immune[kMaxSeats] = {};
    // Phase ends and kicks.
    bool kick_ready[kMaxSeats] = {};
    bool thrown[kMaxSeats][kMaxKnives] = {};
    std::int64_t kick_imp_x[kMaxSeats] = {};
    std::int64_t kick_imp_y[kMaxSeats] = {};
    std::int64_t kick_by[kMaxSeats] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // Knives: [0, seats) x [0, knives) only.
    KnifePath path[kMaxSeats][kMaxKnives];
    // Victims of the tick.
    bool hit[kMaxSeats] = {};
    std::int64_t hitter[kMaxSeats] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::int64_t kill_type[kMaxSeats] = {};
    std::int64_t cause[kMaxSeats] = {};
    bool return_hit[kMaxSeats] = {};
    // Wall damage: entry o is set up when bit o of walls_hit is.
    std::uint64_t walls_hit = 0;
    std::int64_t dmg[kMaxObjects];
    std::int64_t breaker[kMaxObjects];
    std::int64_t impact_x[kMaxObjects];
    std::int64_t impact_y[kMaxObjects];

    TickScratch(int seats, int knives) {
        for (int s = 0; s < seats; ++s)
            for (int k = 0; k < knives; ++k)
                path[s][k] = KnifePath{false, false, false, false, 0, 0, 0, 0, 0, 1, 0, {}};
    }

    // The damage entry of wall object o (0 <= o < kMaxObjects), set up on
    // first use.
    std::int64_t& wall_dmg(int o) {
        if ((walls_hit >> o & 1) == 0) {
            walls_hit |= std::uint64_t{1} << o;
            dmg[o] = 0;
            breaker[o] = -1;
            impact_x[o] = impact_y[o] = 0;
        }
        return dmg[o];
    }
};

// Bonus points of a kill type on top of SCORE_KILL.
std::int64_t kill_bonus(const Config& c, std::int64_t type);

// True when the point moving from a0 to a1 passes within r of the point moving
// from b0 to b1 during the tick (both linear); products compared in 128 bits.
bool swept_touch(std::int64_t d0x, std::int64_t d0y, std::int64_t d1x, std::int64_t d1y, std::int64_t r);

}  // namespace kavro
