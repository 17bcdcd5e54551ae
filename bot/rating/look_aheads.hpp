// The scripted look-aheads from the predicted present that refine a
// surviving candidate's rating, and the adjustments they make.
#pragma once
#include <cstdint>

#include "bot/budget.hpp"
#include "bot/candidates/situation.hpp"
#include "bot/params.hpp"
#include "bot/record.hpp"
#include "bot/tick.hpp"
#include "bot/world/world.hpp"
#include "match/protocol.hpp"

namespace kavro::bot {

// What a dual-dodge look-ahead found.
enum DualDodge : int {
    DUAL_LOST = 0,       // the own fighter died (or, for a throw, was knocked) on a branch
    DUAL_NO_KILL = 1,    // both branches survived without a kill
    DUAL_ONE_KILL = 2,   // one branch killed
    DUAL_TWO_KILLS = 3,  // both branches killed
};

#ifndef KAVRO_TRACE_INST  // the traced refine has its own copies
// The kick lands although every enemy in play backs away from the bot.
bool kick_hits_retreating_enemy(const World& w, const Tick& t, const Params& p, const Action& cand);
// The step of the own fighter's death when every enemy rewinds as soon as it
// can, the bot following up the candidate; -1 when it survives.
int enemy_rewind_death_step(const World& w, const Tick& t, const Params& p, const Action& cand);
// Dual dodge: the enemies sidestep one way on one branch and the other way
// on the other after their reaction delay, against the own rewind or throw.
DualDodge eval_rewind_dual_dodge(const World& w, const Tick& t, const Params& p);
DualDodge eval_throw_dual_dodge(const World& w, const Tick& t, const Params& p, const Action& cand);
#endif

// A refined rating, or where the time budget cut the refinement short: at
// the soft limit before a look-ahead, or at the hard limit before the enemy
// rewind look-ahead (rating then unchanged).
struct Refined {
    enum Cut { NONE, SOFT, HARD };
    std::int64_t rating;
    Cut cut = NONE;
};

// The look-ahead adjustments of a surviving candidate's rating (kicked:
// its play-out knocked an enemy back). budget: checked before each
// look-ahead; null runs them all.
Refined refine(const World& w, const Tick& t, const Params& p, const Situation& st, const Action& cand, bool kicked,
               std::int64_t rating, const Budget* budget);
// ... reporting each adjustment to rec.
template <class Rec>
Refined refine(const World& w, const Tick& t, const Params& p, const Situation& st, const Action& cand, bool kicked,
               std::int64_t rating, const Budget* budget, Rec& rec);

}  // namespace kavro::bot
