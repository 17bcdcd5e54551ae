// The computer player's persistent record: navigation grid, one belief per
// seat about the enemies, the 32-tick rings of its own state and actions, and
// the world-model operations that read them. One static object per process;
// it holds fixed arrays only.
#pragma once
#include <cstdint>

#include "bot/decision.hpp"
#include "bot/history.hpp"
#include "bot/nav.hpp"
#include "bot/params.hpp"
#include "match/protocol.hpp"
#include "rules/game.hpp"

namespace kavro::bot {

constexpr int kTrailCap = 128;

// What a dual-dodge look-ahead found.
enum DualDodge : int {
    DUAL_LOST = 0,       // the own fighter died (or, for a throw, was knocked) on a branch
    DUAL_NO_KILL = 1,    // both branches survived without a kill
    DUAL_ONE_KILL = 2,   // one branch killed
    DUAL_TWO_KILLS = 3,  // both branches killed
};

// What the bot believes about one seat's fighter, also while it is unseen.
struct EnemyTrack {
    bool alive = false;
    bool seen = false;
    std::int64_t last_seen = -100;
    std::int64_t x = 0, y = 0;
    std::int64_t vx = 0, vy = 0;
    std::int64_t svx = 0, svy = 0;
    std::int64_t jink = 0;
    std::int64_t knives_in_hand = 3;
    std::int64_t throw_cd = 0;
    std::int64_t recall_cd = 0;
    std::int64_t rewind_cd = 100;
    std::int64_t dash_cd = 0;
    std::int64_t amp = 0;
    std::int64_t safe = 0;
    std::int64_t phase = 0, phase_timer = 0;
    std::int64_t dir_x = 0, dir_y = 0;
    std::int64_t rewind_x = 0, rewind_y = 0;
    std::int64_t kicked_by = -1;
    Knife knives[kMaxKnives];
    bool knives_valid = false;
    std::int64_t trail_x[kTrailCap] = {};
    std::int64_t trail_y[kTrailCap] = {};
    std::int32_t trail_len = 0;
};

// A knife or a winding-up thrower that may threaten a fighter: the origin and
// unit direction of its lane, the lane's reach and half width, the weight of
// the escape from it, and the seat it belongs to.
struct KnifeThreat {
    std::int64_t x, y, ux, uy;
    std::int64_t reach, half, weight;
    int seat;
};

// The knife threats of one game state, in seat order, each seat's thrower
// before its knives in knife order; the bot's team mates' are left out (they
// threaten nobody). Every seat that dodges in a simulated tick reads the same
// list, so a rollout tick scans the knives once, not once per dodging seat.
struct KnifeThreats {
    KnifeThreat items[kMaxSeats * (kMaxKnives + 1)];
    int n = -1;  // -1: not scanned yet
};

class Bot {
public:
    static constexpr int kRing = 32;  // depth of the own history rings (ring_slot)

    NavGrid nav;
    EnemyTrack tracks[kMaxSeats];
    Fighter own_hist[kRing];
    Knife own_knife_hist[kRing][kMaxKnives];
    Action action_hist[kRing];
    bool hist_valid[kRing] = {};
    std::int64_t last_kick_tick = -100;
    std::int64_t last_kick_x = 0, last_kick_y = 0;
    std::int32_t alive_count = 0;
    std::int64_t last_death_tick = 0;
    std::int64_t dir_cos[16] = {};
    std::int64_t dir_sin[16] = {};

    // The decision's weights and thresholds.
    Params params;

    // The decision's clock (nanoseconds); tests and benches may replace it.
    std::int64_t (*clock_ns)() = monotonic_ns;
    // Candidates rated so far (statistics only; nothing reads it back).
    std::int64_t evaluated = 0;

    // Rewind histories of every seat, rebuilt from the observations.
    HistoryTracker histories;

    void init(const GameInfo& gi);

    // Completes an observation with the rewind histories the host does not
    // send; once per observation, before anything reads it.
    void observe(const GameInfo& gi, Obs& obs) { track_histories(histories, gi, obs); }

    // One tick's answer: world model, situation, candidates, ratings.
    Action decide(const GameInfo& gi, const Obs& obs);

    // The world model for an observation: the navigation grid (rebuilt when
    // the map changed) searched from the own position, the beliefs about every
    // seat, and the two game states (observed: the world at the observation
    // time; present: the predicted present). False, with nothing touched, when
    // the own fighter is dead.
    bool refresh(const GameInfo& gi, const Obs& obs, Game& observed, Game& present);

    // Stores the tick's own fighter, own knives and answer in the history rings.
    void remember(const GameInfo& gi, const Obs& obs, const Action& answer);

    // Beliefs about every enemy seat; once per decided tick, after the search.
    void update_tracks(const GameInfo& gi, const Obs& obs);

    // a: the world at the observation time; b: the predicted present.
    void build_sim_states(const GameInfo& gi, const Obs& obs, Game& a, Game& b) const;

    // Replaces (dx, dy) by a direction (length 1000) that keeps a fighter at
    // (x, y) off walls, pits and the edge of the strict grid, or by (0, 0).
    void safe_move_dir(const GameInfo& gi, std::int64_t x, std::int64_t y, std::int64_t tick, std::int64_t& dx,
                       std::int64_t& dy) const;

    // Summed sideways escape from every knife and thrower threatening seat me.
    bool compute_knife_dodge(const GameInfo& gi, const Game& g, int me, std::int64_t& dx, std::int64_t& dy) const;
    // The same from the threats of g, shared by the seats dodging in one tick
    // (scanned here on first use).
    bool compute_knife_dodge(const GameInfo& gi, const Game& g, KnifeThreats& threats, int me, std::int64_t& dx,
                             std::int64_t& dy) const;

    // What the fighter of a seat does in a simulated tick (step counts from 0).
    Action sim_enemy_act(const GameInfo& gi, const Game& g, int seat, int step, int react) const;
    // The same, dodging the tick's shared knife threats of g.
    Action sim_enemy_act(const GameInfo& gi, const Game& g, KnifeThreats& threats, int seat, int step, int react) const;

    // Scripted look-aheads from the predicted present b.
    bool kick_hits_retreating_enemy(const GameInfo& gi, const Game& b, const Action& cand) const;
    int enemy_rewind_death_step(const GameInfo& gi, const Game& b, int own, const Action& cand) const;
    // Dual dodge: the enemies sidestep one way on one branch and the other way
    // on the other after their reaction delay.
    DualDodge eval_rewind_dual_dodge(const GameInfo& gi, const Game& b) const;
    DualDodge eval_throw_dual_dodge(const GameInfo& gi, const Game& b, const Action& cand) const;

    // The decision's pieces, each in the source of its topic.
    Situation assess(const GameInfo& gi, const Obs& obs, const Game& pred) const;
    void gen_candidates(const GameInfo& gi, const Obs& obs, const Game& pred, const Situation& st, CandList& out) const;
    void gen_throws(const GameInfo& gi, const Obs& obs, const Game& pred, const Situation& st, CandList& out) const;
    // The candidate's rollout: the candidate, then the bot's follow-up moves,
    // against the enemy model for 14 ticks (11 with two enemies or more).
    void play_out(const GameInfo& gi, const Game& predicted, const Action& cand, Outcome& out) const;
    // The rating of a rollout the own fighter survived.
    std::int64_t rate(const GameInfo& gi, const Obs& obs, const Game& predicted, const Action& cand, int target,
                      std::int64_t engage_range, bool dodge, const Outcome& out) const;
    // Rollout and rating; a death rates by its tick (death_penalty < 0).
    std::int64_t evaluate_cand(const GameInfo& gi, const Obs& obs, const Game& predicted, const Action& cand,
                               int target, std::int64_t engage_range, bool dodge, std::int64_t& death_penalty,
                               bool& kick_flag) const;
    std::int64_t amp_term(std::int64_t w, std::int64_t px, std::int64_t py, std::int64_t ox, std::int64_t oy,
                          const Map& map) const;
};

// Squared distance from P to the segment AB.
std::int64_t pt_seg_dist2(std::int64_t px, std::int64_t py, std::int64_t ax, std::int64_t ay, std::int64_t bx,
                          std::int64_t by);

// Smallest squared distance from P to the segments from A to B and to the
// points one third, two thirds and all the way from B to C (C = 0: AB only).
std::int64_t min_sweep_fan_dist2(std::int64_t px, std::int64_t py, std::int64_t ax, std::int64_t ay, std::int64_t bx,
                                 std::int64_t by, std::int64_t cx, std::int64_t cy);

}  // namespace kavro::bot
