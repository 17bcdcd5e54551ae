// The decision driver: refresh the world model, assess, generate candidates,
// rate them in order while the time budget lasts and answer with the best.
#include <chrono>

#include "bot/bot.hpp"
#include "bot/budget.hpp"
#include "bot/common.hpp"

namespace kavro::bot {

// A steady clock does not jump when the system time is set. Its origin is arbitrary, so only
// differences between two readings mean anything.
std::int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Brings the model up to this tick and fills both game states. The route map is rebuilt before the
// search that runs on it. A dead own fighter returns false before anything is touched, leaving
// tracks and states as they were.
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
    // With the own fighter dead the default action goes out and nothing is remembered for this
    // tick.
    if (!refresh(gi, obs, a, b)) return result;
    const Situation st = assess(gi, obs, b);
    CandList cands;
    gen_candidates(gi, obs, b, st, cands);
    const int n = cands.n;

    ScoredCand scored[kMaxCands];
    int m = 0;
    const int forced = forced_candidates(cands.items, n);
    // Lies below every death penalty evaluate_cand can return, so the first candidate recorded
    // replaces it. A value of 0 means some candidate survived.
    i64 best_penalty = -1000000000;
    // The slower look-aheads that refine a surviving candidate's rating; false
    // when the budget ends the rating before this candidate is recorded.
    auto refine = [&](const Action& c, bool gated, bool kick_flag, i64& rating) {
        if (st.rewind_threat) {
            // Cut by the hard limit: a dash still counts as it is while
            // nothing survives; anything else ends the rating.
            if (gated && budget.past_hard()) return best_penalty < 0 && c.kind == ACT_DASH;
            const int d = enemy_rewind_death_step(gi, b, own, c);
            // Step -1 means no death and costs nothing; a death at step 0 or 1 costs the "now"
            // amount, a later one the "later" amount.
            if (d != -1) rating -= d <= 1 ? params.enemy_rewind_kills_now : params.enemy_rewind_kills_later;
        }
        if (c.skill == SKILL_REWIND) {
            if (gated && budget.past_soft()) return false;
            const DualDodge r = eval_rewind_dual_dodge(gi, b);
            if (r == DUAL_TWO_KILLS) rating += params.rewind_kills_both;
            else if (r == DUAL_ONE_KILL) rating += params.rewind_kills_one;
        } else if (c.kind == ACT_THROW) {
            if (gated && budget.past_soft()) return false;
            const DualDodge t = eval_throw_dual_dodge(gi, b, c);
            if (t == DUAL_LOST) rating -= params.throw_lost;
            else if (t == DUAL_TWO_KILLS) rating += params.throw_kills_both;
            else if (t == DUAL_ONE_KILL) rating += params.throw_kills_one;
            else rating += me[fs::knives_in_hand] > 1 ? params.throw_spare_knife : -params.throw_last_knife;
        } else if (c.kind == ACT_KICK) {
            if (gated && budget.past_soft()) return false;
            if (kick_hits_retreating_enemy(gi, b, c)) {
                rating += params.kick_hits_retreat;
            } else {
                // A kick that catches no retreating enemy is charged unless the rollout knocked
                // someone back and a busy enemy stands within reach. Distances run from the
                // observed own position to the predicted enemies.
                bool busy_enemy_close = false;
                if (kick_flag) {
                    for (int s = 0; s < detail::game_seats(b); ++s) {
                        const Fighter& e = b.fighters[s];
                        if (!detail::enemy_seat(gi, own, s) || !detail::in_play(e)) continue;
                        if (detail::len_of(e[fs::x] - me[fs::x], e[fs::y] - me[fs::y]) <
                                gi.cfg.KICK_REACH - params.busy_enemy_slack &&
                            e[fs::phase] != PH_IDLE)
                            busy_enemy_close = true;
                    }
                }
                if (!busy_enemy_close) rating -= params.kick_into_nothing;
            }
        }
        return true;
    };

    for (int i = 0; i < n; ++i) {
        const Action& c = cands.items[i];
        // The first forced candidates are rated whatever the time, so there is something to choose
        // from even on a slow tick.
        const bool gated = m >= forced;
        if (gated) {
            const i64 e = budget.elapsed();
            if (e >= budget.hard) break;
            // Between the soft and the hard limit, one survivor is enough to stop. While every
            // candidate so far dies, only dashes are still rated, as a last way out.
            if (e >= budget.soft) {
                if (best_penalty >= 0) break;
                if (c.kind != ACT_DASH) continue;
            }
        }
        i64 penalty = 0;
        bool kick_flag = false;
        i64 rating = evaluate_cand(gi, obs, b, c, st.target, st.engage_range, st.dodge, penalty, kick_flag);
        ++evaluated;
        // Only survivors, with penalty 0, are refined. When refine returns false the loop ends and
        // this candidate is not recorded, so a half-finished rating never competes.
        if (penalty >= 0 && !refine(c, gated, kick_flag, rating)) break;
        scored[m++] = ScoredCand{i, rating, penalty};
        if (penalty > best_penalty) best_penalty = penalty;
    }

    // The highest rating wins; among equal ratings the earliest evaluated.
    int best = -1;
    for (int i = 0; i < m; ++i)
        if (best < 0 || scored[i].rating > scored[best].rating) best = i;
    // With nothing recorded the default action stands.
    if (best >= 0) result = cands.items[scored[best].index];

    remember(gi, obs, result);
    return result;
}

// Files the tick's own fighter, knives and answer under one ring slot. The arrays share the index,
// so they must be written together to describe the same tick.
void Bot::remember(const GameInfo& gi, const Obs& obs, const Action& answer) {
    const int own = detail::own_seat(gi);
    const int slot = detail::ring_slot(obs.tick);
    own_hist[slot] = obs.fighters[own];
    for (int k = 0; k < kMaxKnives; ++k) own_knife_hist[slot][k] = obs.knives[own][k];
    action_hist[slot] = answer;
    hist_valid[slot] = true;
}

}  // namespace kavro::bot
