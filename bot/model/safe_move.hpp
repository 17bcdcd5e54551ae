// Safe movement: a wished direction turned into one that keeps a fighter off
// walls, pits and the edge of the strict navigation grid.
#pragma once
#include <cstdint>

#include "bot/tick.hpp"
#include "bot/world/world.hpp"

namespace kavro::bot {

// A direction (length 1000 once made safe) or no move.
struct Dir {
    std::int64_t x = 0, y = 0;
};

// The wish (dx, dy) of a fighter at (x, y) at a tick: itself at length 1000
// when safe, else the nearest safe turn of it, else toward the nearest grid
// node, else (0, 0). No wish stays put on a strict node.
Dir safe_move_dir(const World& w, const Tick& t, std::int64_t x, std::int64_t y, std::int64_t tick, Dir wish);

}  // namespace kavro::bot
