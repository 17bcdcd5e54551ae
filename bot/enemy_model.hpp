// Pieces of the enemy action model that the scripted look-aheads share.
#pragma once
#include <cstdint>

#include "match/config.hpp"
#include "match/protocol.hpp"

// A dashing fighter may turn its dash into a kick during its active ticks.
bool dash_kick_window(const kavro::Config& cfg, const kavro::Fighter& f);

// Where a kick of the fighter would start: one dash step ahead inside the
// dash-kick window, its position otherwise.
void kick_origin(const kavro::Config& cfg, const kavro::Fighter& f, std::int64_t& ox, std::int64_t& oy);
