// The player's bot. It answers every tick with the null action until the
// decision layer is wired in.
#pragma once
#include "match/protocol.hpp"

struct Bot {
    void init(const kavro::GameInfo&) {}
    kavro::Action decide(const kavro::Obs&) { return kavro::Action{}; }
};
