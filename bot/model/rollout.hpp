// The bot's one look-ahead loop: a copy of a game state played forward tick
// by tick, with the actions of every tick chosen by the caller. Every scripted
// look-ahead and the candidate rating run through it.
#pragma once

#include "match/protocol.hpp"
#include "rules/game.hpp"

namespace kavro::bot {

// Plays up to `ticks` ticks of g. Before each tick act(g, t, acts) fills the
// actions (all start as no action); after it, after(g, t) returns false to
// stop. A finished match goes on being stepped: the look-ahead wants the
// ticks, not the result.
template <class Act, class After>
void rollout(Game& g, int ticks, Act&& act, After&& after) {
    for (int t = 0; t < ticks; ++t) {
        Action acts[kMaxSeats];
        act(static_cast<const Game&>(g), t, acts);
        g.over = false;
        g.step(acts);
        if (!after(static_cast<const Game&>(g), t)) return;
    }
}

}  // namespace kavro::bot
