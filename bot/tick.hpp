// What one decision works from, worked out once per decided tick: the match
// header, the observation, the own seat and the predicted present. A view:
// the header, the observation and the game state live with the caller.
#pragma once

#include "bot/common.hpp"
#include "match/protocol.hpp"
#include "rules/game.hpp"

namespace kavro::bot {

struct Tick {
    const GameInfo& gi;
    const Config& cfg;
    const Obs& obs;
    const Game& now;    // the predicted present
    int own;            // the own seat, inside the seat arrays
    int kn;             // knife records per seat: min(KNIVES, 5), none when KNIVES <= 0
    int obs_seats;      // seats in the observation, within 0 .. 8
    const Fighter& me;  // the own fighter as observed

    Tick(const GameInfo& info, const Obs& o, const Game& present)
        : gi(info),
          cfg(info.cfg),
          obs(o),
          now(present),
          own(detail::own_seat(info)),
          kn(detail::knives_n(info.cfg)),
          obs_seats(detail::clamp_int(o.seat_count, 0, kMaxSeats)),
          me(o.fighters[own]) {}

    // The map the present was built on.
    const Map& map() const { return detail::game_map(gi, now); }
    // Seats of the present.
    int seats() const { return detail::game_seats(now); }
};

}  // namespace kavro::bot
