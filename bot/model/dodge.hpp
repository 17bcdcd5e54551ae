// The knife dodge: the summed sideways escape of a fighter from every knife
// lane and winding-up thrower that threatens it.
#pragma once
#include <cstdint>

#include "bot/params.hpp"
#include "bot/tick.hpp"
#include "rules/game.hpp"

namespace kavro::bot {

// A knife or a winding-up thrower that may threaten a fighter: the origin and
// unit direction of its lane, the lane's reach and half width, the weight of
// the escape from it, and the seat it belongs to.
struct KnifeThreat {
    std::int64_t x, y, ux, uy;
    std::int64_t reach, half, weight;
    int seat;
};

// The knife threats of one game state, in seat order, each seat's thrower
// before its knives in knife order; the bot's team mates' are left out (they
// threaten nobody). Every seat that dodges in a simulated tick reads the same
// list, so a rollout tick scans the knives once, not once per dodging seat.
struct KnifeThreats {
    KnifeThreat items[kMaxSeats * (kMaxKnives + 1)];
    int n = -1;  // -1: not scanned yet
};

// The escape direction (unnormalised), and whether any threat called for it.
struct Escape {
    bool found = false;
    std::int64_t x = 0, y = 0;
};

// The escape of the fighter of a seat of g.
Escape knife_dodge(const Tick& t, const Params& p, const Game& g, int seat);
// The same from the threats of g, shared by the seats dodging in one tick
// (scanned here on first use).
Escape knife_dodge(const Tick& t, const Params& p, const Game& g, KnifeThreats& threats, int seat);

}  // namespace kavro::bot
