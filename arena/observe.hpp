// The host's rules around the simulator: the initial match state and what
// each seat is shown every tick.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "arena/wire.hpp"
#include "rules/game.hpp"

namespace kavro::arena {

// Teams: one per seat, or two sides by seat parity in the two-team mode.
void assign_teams(const Config& cfg, Seating& st);

// Fighters at their spawns facing the map centre with every knife in hand,
// walls at full strength, the amp due at AMP_START, events recorded and a
// snapshot ring long enough for the observation delay (its tick 0 entry
// written here, the rules write the others).
Game initial_game(const Config& cfg, const MapPtr& map, const Seating& st, std::int64_t max_ticks);

// Tick whose snapshot the other seats are shown from.
std::int64_t seen_tick(const Config& cfg, std::int64_t tick);

// Observation of the current tick for one seat: its own fighter and knives
// as they are now; the other fighters and knives as the snapshot `past`
// shows them, hidden ones reduced to what the seat may know; walls and amp
// as they are now.
void build_obs(const Game& g, const Game::Snap& past, int seat, Obs& o);

}  // namespace kavro::arena
