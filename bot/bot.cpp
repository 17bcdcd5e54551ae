// The decision driver: the world model and the stages of the tick, then the
// candidates rated in order while the time budget lasts; the best answers.
#include "bot/bot.hpp"

#include <chrono>

#include "bot/candidates/candidates.hpp"
#include "bot/candidates/situation.hpp"
#include "bot/model/predict.hpp"
#include "bot/rating/look_aheads.hpp"
#include "bot/rating/rating.hpp"
#include "bot/tick.hpp"

namespace kavro::bot {

std::int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Action Bot::decide(const GameInfo& gi, const Obs& obs) {
    const Budget budget(clock_ns, obs.tick);
    Game observed, now;
    if (!refresh(world, params, gi, obs, observed, now)) return Action{};
    const Tick tick(gi, obs, now);
    const Situation st = assess(world, tick, params);
    const CandList cands = gen_candidates(world, tick, params, st);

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
        const Rated r = evaluate_cand(world, tick, params, st, c);
        ++evaluated;
        std::int64_t rating = r.rating;
        if (!r.died) {
            const Refined f = refine(world, tick, params, st, c, r.kicked_someone, rating, gated ? &budget : nullptr);
            // Cut by the hard limit, a dash still counts as it is while
            // nothing survives; any other cut ends the rating.
            if (f.cut == Refined::SOFT || (f.cut == Refined::HARD && (survivor || c.kind != ACT_DASH))) break;
            rating = f.rating;
        }
        scored[m++] = Scored{i, rating};
        survivor = survivor || !r.died;
    }

    // The highest rating wins; among equal ratings the earliest evaluated.
    Action result;
    int best = -1;
    for (int i = 0; i < m; ++i)
        if (best < 0 || scored[i].rating > scored[best].rating) best = i;
    if (best >= 0) result = cands.items[scored[best].index];

    remember(world, gi, obs, result);
    return result;
}

}  // namespace kavro::bot
