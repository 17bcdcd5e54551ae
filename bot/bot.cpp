// The decision driver: the world model and the stages of the tick, then the
// candidates rated in order while the time budget lasts; the best answers.
#include "bot/bot.hpp"

#include <chrono>
#include <type_traits>

#include "bot/candidates/candidates.hpp"
#include "bot/candidates/situation.hpp"
#include "bot/model/predict.hpp"
#include "bot/rating/look_aheads.hpp"
#include "bot/rating/rating.hpp"
#include "bot/tick.hpp"
#include "bot/trace.hpp"

namespace kavro::bot {

#ifndef KAVRO_TRACE_INST
std::int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
#endif

template <class Rec>
Action Bot::decide_with(const GameInfo& gi, const Obs& obs, Rec& rec) {
    const Budget budget(clock_ns, obs.tick);
    Game observed, now;
    if (!refresh(world, params, gi, obs, observed, now)) {
        if constexpr (Rec::kOn) rec.out_of_play(gi, obs);
        return Action{};
    }
    const Tick tick(gi, obs, now);
    const Situation st = assess(world, tick, params);
    std::conditional_t<Rec::kOn, SrcCandList, CandList> cands;
    gen_candidates(world, tick, params, st, cands);
    if constexpr (Rec::kOn) rec.start(tick, cands);

    // Rated candidates: index and rating.
    struct Scored {
        int index;
        std::int64_t rating;
    };
    Scored scored[kMaxCands];
    int m = 0;
    bool survivor = false;  // a rated candidate survives its play-out
    const int forced = forced_candidates(cands.items, cands.n);
    for (int i = 0; i < cands.n; ++i) {
        const Action& c = cands.items[i];
        const bool gated = m >= forced;
        if (gated) {
            const std::int64_t e = budget.elapsed();
            if (e >= budget.hard) break;
            if (e >= budget.soft) {
                if (survivor) break;
                if (c.kind != ACT_DASH) continue;
            }
        }
        const Rated r = [&] {
            if constexpr (Rec::kOn) return evaluate_cand(world, tick, params, st, c, rec.cands[i]);
            else return evaluate_cand(world, tick, params, st, c);
        }();
        ++evaluated;
        std::int64_t rating = r.rating;
        if (!r.died) {
            const Budget* const b = gated ? &budget : nullptr;
            const Refined f = [&] {
                if constexpr (Rec::kOn)
                    return refine(world, tick, params, st, c, r.kicked_someone, rating, b, rec.cands[i]);
                else return refine(world, tick, params, st, c, r.kicked_someone, rating, b);
            }();
            // Cut by the hard limit, a dash still counts as it is while
            // nothing survives; any other cut ends the rating.
            if (f.cut == Refined::SOFT || (f.cut == Refined::HARD && (survivor || c.kind != ACT_DASH))) break;
            rating = f.rating;
        }
        if constexpr (Rec::kOn) rec.rated(i, rating, r.died);
        scored[m++] = Scored{i, rating};
        survivor = survivor || !r.died;
    }

    // The highest rating wins; among equal ratings the earliest evaluated.
    Action result;
    int best = -1;
    for (int i = 0; i < m; ++i)
        if (best < 0 || scored[i].rating > scored[best].rating) best = i;
    if (best >= 0) result = cands.items[scored[best].index];
    if constexpr (Rec::kOn) {
        int second = -1;
        for (int i = 0; i < m; ++i)
            if (i != best && (second < 0 || scored[i].rating > scored[second].rating)) second = i;
        rec.finish(best >= 0 ? scored[best].index : -1, second >= 0 ? scored[second].index : -1, cands.n - m, result);
    }

    remember(world, gi, obs, result);
    return result;
}

// The traced decision builds apart (KAVRO_TRACE_INST, see bot/CMakeLists.txt).
#ifdef KAVRO_TRACE_INST
template Action Bot::decide_with(const GameInfo&, const Obs&, TraceRecord&);
#else
extern template Action Bot::decide_with(const GameInfo&, const Obs&, TraceRecord&);

Action Bot::decide(const GameInfo& gi, const Obs& obs) {
    if (trace) return decide_with(gi, obs, *trace);
    NoRecord rec;
    return decide_with(gi, obs, rec);
}
#endif

}  // namespace kavro::bot
