// Candidate rating: play the candidate out for 11 or 14 ticks against the
// enemy model (the play-out), then rate death, points and the position it
// leaves (the rating, a sum of named terms).
#pragma once
#include <cstdint>

#include "bot/candidates/situation.hpp"
#include "bot/params.hpp"
#include "bot/record.hpp"
#include "bot/tick.hpp"
#include "bot/world/world.hpp"
#include "match/protocol.hpp"
#include "rules/game.hpp"

namespace kavro::bot {

// What a candidate's play-out left for the rating.
struct Outcome {
    Game end;                                            // the state after the last tick
    int react = 1;                                       // the enemies' reaction delay, ticks
    bool enemy_can_rewind = false;                       // an enemy in play had its rewind ready soon
    int death_step = -1;                                 // the tick that ended with the own fighter dead; -1 none
    int first_score_step = 100;                          // the first tick the own score rose
    bool got_kicked = false;                             // the own fighter was knocked back
    bool kicked_someone = false;                         // an enemy was knocked back by the own fighter
    bool wall_slam = false;                              // ... and stopped against a wall
    std::int64_t enemy_knife_d2 = 1000000000;            // closest enemy knife in flight, squared
    std::int64_t own_knife_d2 = 1000000000;              // closest own knife in flight to an enemy, squared
    std::int64_t gained = 0;                             // own score gained
    std::int64_t amp0 = 0, amp_hold0 = 0, clashes0 = 0;  // own values at the start

    explicit Outcome(const Game& start) : end(start) {}
};

// The candidate, then the bot's follow-up moves (kept safe, dodging knives,
// throwing at an enemy it knocked back), against the enemy model from the
// predicted present.
// rec: gets the own fighter's position at the start and after every tick.
Outcome play_out(const World& w, const Tick& t, const Params& p, const Action& cand);
template <class Rec>
Outcome play_out(const World& w, const Tick& t, const Params& p, const Action& cand, Rec& rec);

// The rating of a play-out the own fighter survived.
std::int64_t rate(const World& w, const Tick& t, const Params& p, const Situation& st, const Action& cand,
                  const Outcome& out);
// ... reporting each term to rec.
template <class Rec>
std::int64_t rate(const World& w, const Tick& t, const Params& p, const Situation& st, const Action& cand,
                  const Outcome& out, Rec& rec);

// A candidate's play-out and rating; a death rates by its tick, worse than
// any survivor.
struct Rated {
    std::int64_t rating = 0;
    bool died = false;
    bool kicked_someone = false;  // the play-out knocked an enemy back
};
Rated evaluate_cand(const World& w, const Tick& t, const Params& p, const Situation& st, const Action& cand);
// ... reporting the play-out's path and the rating's terms to rec.
template <class Rec>
Rated evaluate_cand(const World& w, const Tick& t, const Params& p, const Situation& st, const Action& cand, Rec& rec);

}  // namespace kavro::bot
