// The predicted present: the world as the observation shows it (the other
// seats DELAY ticks back, placed from the beliefs where unseen), then those
// ticks replayed with the enemies drifting and dodging and the own answers
// sent, ending at the own fighter as observed now.
#pragma once

#include "bot/params.hpp"
#include "bot/world/world.hpp"
#include "match/protocol.hpp"
#include "rules/game.hpp"

namespace kavro::bot {

// observed: the world at the observation time; now: the predicted present.
void predict(const World& w, const Params& p, const GameInfo& gi, const Obs& obs, Game& observed, Game& now);

// The world model of a decided tick: update_world, then predict. False, with
// nothing touched, when the own fighter is dead.
bool refresh(World& w, const Params& p, const GameInfo& gi, const Obs& obs, Game& observed, Game& now);

}  // namespace kavro::bot
