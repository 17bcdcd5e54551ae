// The decision driver: refresh the world model, assess, generate candidates,
// rate them in order while the time budget lasts and answer with the best.
#include <chrono>

#include "bot/bot.hpp"
#include "bot/budget.hpp"
#include "bot/common.hpp"

namespace kavro::bot {

namespace {

// Look-ahead adjustments of a surviving candidate's rating.
constexpr i64 kEnemyRewindKillsNow = 95000;    // an enemy rewind kills within a tick
constexpr i64 kEnemyRewindKillsLater = 48000;  // ... later in its look-ahead
constexpr i64 kRewindKillsBoth = 110000;       // the own rewind kills whichever way they dodge
constexpr i64 kRewindKillsOne = 18000;
constexpr i64 kThrowLost = 55000;       // the wind-up or the throw gets the fighter killed or kicked
constexpr i64 kThrowKillsBoth = 95000;  // the throw kills whichever way they dodge
constexpr i64 kThrowKillsOne = 16000;
constexpr i64 kThrowSpareKnife = 1400;   // a throw that keeps a knife in hand
constexpr i64 kThrowLastKnife = 2800;    // ... and one that spends the last
constexpr i64 kKickHitsRetreat = 16000;  // the kick lands even on a retreating enemy
constexpr i64 kKickIntoNothing = 75000;  // a kick with no busy enemy close

}  // namespace

std::int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool Bot::refresh(const GameInfo& gi, const Obs& obs, Game& observed, Game& present) {
    const Fighter& me = obs.fighters[detail::own_seat(gi)];
    if (me[fs::alive] == 0) return false;
    if (nav.needs_rebuild(gi, obs)) nav.build(gi, &obs);
    nav.search(me[fs::x], me[fs::y]);
    update_tracks(gi, obs);
    build_sim_states(gi, obs, observed, present);
    return true;
}

Action Bot::decide(const GameInfo& gi, const Obs& obs) {
    const Budget budget(clock_ns, obs.tick);

    Action result;
    const int own = detail::own_seat(gi);
    const Fighter& me = obs.fighters[own];
    Game a, b;
    if (!refresh(gi, obs, a, b)) return result;
    const Situation st = assess(gi, obs, b);
    CandList cands;
    gen_candidates(gi, obs, b, st, cands);
    const int n = cands.n;

    ScoredCand scored[kMaxCands];
    int m = 0;
    const int forced = forced_candidates(cands.items, n);
    i64 best_penalty = -1000000000;
    for (int i = 0; i < n; ++i) {
        const Action& c = cands.items[i];
        const bool gated = m >= forced;
        if (gated) {
            const i64 e = budget.elapsed();
            if (e >= budget.hard) break;
            if (e >= budget.soft) {
                if (best_penalty >= 0) break;
                if (c.kind != ACT_DASH) continue;
            }
        }
        i64 penalty = 0;
        bool kick_flag = false;
        i64 rating = evaluate_cand(gi, obs, b, c, st.target, st.engage_range, st.dodge, penalty, kick_flag);
        ++evaluated;
        if (penalty >= 0) {
            if (st.rewind_threat) {
                if (gated && budget.past_hard()) {
                    if (best_penalty >= 0 || c.kind != ACT_DASH) break;
                    goto record;
                }
                const int d = enemy_rewind_death_step(gi, b, own, c);
                if (d != -1) rating -= d <= 1 ? kEnemyRewindKillsNow : kEnemyRewindKillsLater;
            }
            if (c.skill == SKILL_REWIND) {
                if (gated && budget.past_soft()) break;
                const DualDodge r = eval_rewind_dual_dodge(gi, b);
                if (r == DUAL_TWO_KILLS) rating += kRewindKillsBoth;
                else if (r == DUAL_ONE_KILL) rating += kRewindKillsOne;
            } else if (c.kind == ACT_THROW) {
                if (gated && budget.past_soft()) break;
                const DualDodge t = eval_throw_dual_dodge(gi, b, c);
                if (t == DUAL_LOST) rating -= kThrowLost;
                else if (t == DUAL_TWO_KILLS) rating += kThrowKillsBoth;
                else if (t == DUAL_ONE_KILL) rating += kThrowKillsOne;
                else rating += me[fs::knives_in_hand] > 1 ? kThrowSpareKnife : -kThrowLastKnife;
            } else if (c.kind == ACT_KICK) {
                if (gated && budget.past_soft()) break;
                if (kick_hits_retreating_enemy(gi, b, c)) {
                    rating += kKickHitsRetreat;
                } else {
                    bool busy_enemy_close = false;
                    if (kick_flag) {
                        for (int s = 0; s < detail::game_seats(b); ++s) {
                            const Fighter& e = b.fighters[s];
                            if (s == own || gi.team[s] == gi.team[own] || e[fs::alive] == 0 || e[fs::ghost] != 0)
                                continue;
                            if (detail::len_of(e[fs::x] - me[fs::x], e[fs::y] - me[fs::y]) < gi.cfg.KICK_REACH - 99 &&
                                e[fs::phase] != PH_IDLE)
                                busy_enemy_close = true;
                        }
                    }
                    if (!busy_enemy_close) rating -= kKickIntoNothing;
                }
            }
        }
    record:
        scored[m++] = ScoredCand{i, rating, penalty};
        if (penalty > best_penalty) best_penalty = penalty;
    }

    // The highest rating wins; among equal ratings the earliest evaluated.
    int best = -1;
    for (int i = 0; i < m; ++i)
        if (best < 0 || scored[i].rating > scored[best].rating) best = i;
    if (best >= 0) result = cands.items[scored[best].index];

    remember(gi, obs, result);
    return result;
}

void Bot::remember(const GameInfo& gi, const Obs& obs, const Action& answer) {
    const int own = detail::own_seat(gi);
    const int slot = detail::ring_slot(obs.tick);
    own_hist[slot] = obs.fighters[own];
    for (int k = 0; k < kMaxKnives; ++k) own_knife_hist[slot][k] = obs.knives[own][k];
    action_hist[slot] = answer;
    hist_valid[slot] = true;
}

}  // namespace kavro::bot
