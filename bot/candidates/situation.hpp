// The situation: what the bot makes of the tick before it generates
// candidates (rewind threat, target and engage range, hiding, the knife
// dodge, which own knife to call back).
#pragma once
#include <cstdint>

#include "bot/params.hpp"
#include "bot/tick.hpp"
#include "bot/world/world.hpp"

namespace kavro::bot {

struct Situation {
    bool rewind_threat = false;  // an enemy rewind could sweep a knife through the own fighter
    std::int32_t target = -1;    // the enemy seat to engage; -1 none
    std::int64_t engage_range = 0;
    bool hidden = false;  // in grass, nothing in the air, every enemy beyond sight
    bool dodge = false;   // a knife dodge is called for, toward (dodge_x, dodge_y)
    std::int64_t dodge_x = 0, dodge_y = 0;
    std::int32_t recall_knife = -1;  // the own knife to call back; -1 none
};

// From the predicted present and the beliefs about the enemies.
Situation assess(const World& w, const Tick& t, const Params& p);

}  // namespace kavro::bot
