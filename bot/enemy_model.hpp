// Pieces of the enemy action model that the scripted look-aheads share.
#pragma once
#include <cstdint>

#include "match/config.hpp"
#include "match/protocol.hpp"

namespace kavro::bot {

// A dashing fighter may turn its dash into a kick during its active ticks.
bool dash_kick_window(const Config& cfg, const Fighter& f);

// Where a kick of the fighter would start: one dash step ahead inside the
// dash-kick window, its position otherwise.
void kick_origin(const Config& cfg, const Fighter& f, std::int64_t& ox, std::int64_t& oy);

}  // namespace kavro::bot
