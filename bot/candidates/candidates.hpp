// Candidate generation: the ordered list of actions the decision rates. In
// order: a rewind; for a busy fighter only the idle action (and dash kicks);
// otherwise the idle action and sixteen moves (with the recall rider), the
// dodge, the chase, strike positions for returning knives, the way to the
// amp, then while idle kicks, throws and last the eight dashes, which the
// list's limit cuts first.
#pragma once
#include <cstdint>

#include "bot/candidates/situation.hpp"
#include "bot/params.hpp"
#include "bot/tick.hpp"
#include "bot/world/world.hpp"
#include "match/protocol.hpp"

namespace kavro::bot {

constexpr int kMaxCands = 64;
constexpr int kCandLimit = 62;  // candidates a tick may generate

// Where a candidate came from (kept by SrcCandList only).
enum class CandSrc : std::uint8_t {
    rewind,
    idle,
    move,
    dodge,
    chase,
    strike,
    amp,
    kick,
    kick_recall,
    throw_,
    dash,
    dash_kick
};

// Fixed-capacity candidate list; offers past the limit are dropped.
struct CandList {
    Action items[kMaxCands];
    int n = 0;
    void add(const Action& a, CandSrc) {
        if (n < kCandLimit) items[n++] = a;
    }
};

// ... that also keeps where each candidate came from, for a trace.
struct SrcCandList : CandList {
    CandSrc src[kMaxCands] = {};
    void add(const Action& a, CandSrc s) {
        if (n < kCandLimit) src[n] = s, items[n++] = a;
    }
};

// The candidates of the tick into out (a CandList or a SrcCandList).
template <class List>
void gen_candidates(const World& w, const Tick& t, const Params& p, const Situation& st, List& out);

inline CandList gen_candidates(const World& w, const Tick& t, const Params& p, const Situation& st) {
    CandList out;
    gen_candidates(w, t, p, st, out);
    return out;
}

// Throws at every enemy in reach, appended to out: the enemy predicted nine
// ticks ahead, a strafing side for the wind-up, the wind-up walked, and aim
// points around the prediction that the release point can see.
template <class List>
void add_throws(const World& w, const Tick& t, const Params& p, const Situation& st, List& out);

}  // namespace kavro::bot
