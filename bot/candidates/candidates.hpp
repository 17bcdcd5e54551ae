// Candidate generation: the ordered list of actions the decision rates. In
// order: a rewind; for a busy fighter only the idle action (and dash kicks);
// otherwise the idle action and sixteen moves (with the recall rider), the
// dodge, the chase, strike positions for returning knives, the way to the
// amp, then while idle kicks, throws and last the eight dashes, which the
// list's limit cuts first.
#pragma once

#include "bot/candidates/situation.hpp"
#include "bot/params.hpp"
#include "bot/tick.hpp"
#include "bot/world/world.hpp"
#include "match/protocol.hpp"

namespace kavro::bot {

constexpr int kMaxCands = 64;
constexpr int kCandLimit = 62;  // candidates a tick may generate

// Fixed-capacity candidate list; offers past the limit are dropped.
struct CandList {
    Action items[kMaxCands];
    int n = 0;
    void add(const Action& a) {
        if (n < kCandLimit) items[n++] = a;
    }
};

CandList gen_candidates(const World& w, const Tick& t, const Params& p, const Situation& st);

// Throws at every enemy in reach, appended to out: the enemy predicted nine
// ticks ahead, a strafing side for the wind-up, the wind-up walked, and aim
// points around the prediction that the release point can see.
void add_throws(const World& w, const Tick& t, const Params& p, const Situation& st, CandList& out);

}  // namespace kavro::bot
