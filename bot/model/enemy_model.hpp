// The enemy action model: what a fighter does in a simulated tick. The
// rollouts and the look-aheads play every enemy with it; the heuristic
// sparring bot plays it for its own seat.
#pragma once
#include <cstdint>

#include "bot/model/dodge.hpp"
#include "bot/params.hpp"
#include "bot/tick.hpp"
#include "bot/world/world.hpp"
#include "match/config.hpp"
#include "match/protocol.hpp"
#include "rules/game.hpp"

namespace kavro::bot {

// The action of the fighter of a seat of g at a step of a look-ahead
// (counted from 0): before its reaction delay it keeps going and takes only
// what lies at hand; after it, it dodges, keeps its distance to the nearest
// foe, kicks and throws.
Action enemy_act(const World& w, const Tick& t, const Params& p, const Game& g, int seat, int step, int react);
// The same, dodging the tick's shared knife threats of g.
Action enemy_act(const World& w, const Tick& t, const Params& p, const Game& g, KnifeThreats& threats, int seat,
                 int step, int react);

// A dashing fighter may turn its dash into a kick during its active ticks.
bool dash_kick_window(const Config& cfg, const Fighter& f);

// Where a kick of the fighter would start: one dash step ahead inside the
// dash-kick window, its position otherwise.
void kick_origin(const Config& cfg, const Fighter& f, std::int64_t& ox, std::int64_t& oy);

}  // namespace kavro::bot
