// The computer player: what it keeps between ticks (World), its parameter
// set (Params) and the three calls of the match loop. A decided tick runs
// the stages in order: the world update and the predicted present
// (model/predict.hpp), the situation (candidates/situation.hpp), the
// candidates (candidates/candidates.hpp), and for each candidate while the
// time budget lasts (budget.hpp) its play-out and rating
// (rating/rating.hpp) refined by the look-aheads (rating/look_aheads.hpp).
#pragma once
#include <cstdint>

#include "bot/budget.hpp"
#include "bot/params.hpp"
#include "bot/world/world.hpp"
#include "match/protocol.hpp"

namespace kavro::bot {

struct TraceRecord;

class Bot {
public:
    World world;
    Params params;

    // The decision's clock (nanoseconds); tests and benches may replace it.
    std::int64_t (*clock_ns)() = monotonic_ns;
    // Candidates rated so far (statistics only; nothing reads it back).
    std::int64_t evaluated = 0;
    // Where each decision is recorded (bot/trace.hpp); null: not recorded.
    TraceRecord* trace = nullptr;

    void init(const GameInfo& gi) { init_world(world, gi); }

    // Completes an observation with the rewind histories the host does not
    // send; once per observation, before anything reads it.
    void observe(const GameInfo& gi, Obs& obs) { track_histories(world.histories, gi, obs); }

    // One tick's answer: the candidates rated in order while the time budget
    // lasts, the best one answered.
    Action decide(const GameInfo& gi, const Obs& obs);

private:
    template <class Rec>
    Action decide_with(const GameInfo& gi, const Obs& obs, Rec& rec);
};

}  // namespace kavro::bot
