/*
 * Builds two game states from one observation: a at the tick the enemies were observed, and b at
 * the present. State a takes the own fighter from the recorded history and fills in enemies from
 * their tracks. State b starts as a copy of a and is stepped through the ticks between with the
 * recorded own actions and guessed enemy moves. The observed own fighter, knives, walls and amp
 * are then written over the result. Tracks and histories are just read here, so they must be up to
 * date before the call.
 */
#include "bot/bot.hpp"
#include "bot/common.hpp"

namespace kavro::bot {
using detail::ring_slot;

namespace {

// Replayed ticks between the observation time and the present. Only an absurd
// DELAY reaches it; it keeps the preparation of a tick bounded.
constexpr i64 kMaxReplay = 128;

// An enemy unseen for at most this many ticks still stands where last seen.
constexpr i64 kFreshTicks = 3;

// Entry 0 is the oldest position, the one a rewind returns to; entry 1 is the present one.
void set_history(Fighter& f, i64 x0, i64 y0, i64 x1, i64 y1) {
    f[fs::hist_len] = 2;
    f[fs::hist_x] = x0;
    f[fs::hist_y] = y0;
    f[fs::hist_x + 1] = x1;
    f[fs::hist_y + 1] = y1;
}

void place_from_track(Fighter& f, const EnemyTrack& t) {
    f[fs::ghost] = 0;
    f[fs::x] = f[fs::prev_x] = t.x;
    f[fs::y] = f[fs::prev_y] = t.y;
    f[fs::vx] = t.vx;
    f[fs::vy] = t.vy;
    f[fs::phase] = f[fs::phase_timer] = 0;
    f[fs::knives_in_hand] = t.knives_in_hand;
    f[fs::dash_cd] = t.dash_cd;
    f[fs::throw_cd] = t.throw_cd;
    f[fs::recall_cd] = t.recall_cd;
    f[fs::rewind_cd] = t.rewind_cd;
    f[fs::amp] = t.amp;
    f[fs::safe] = t.safe;
    f[fs::mark_x] = t.rewind_x;
    f[fs::mark_y] = t.rewind_y;
    // A rewind point of (0, 0) stands for none known. The history then holds the current position
    // twice, so a rewind would leave the fighter in place.
    const bool no_point = t.rewind_x == 0 && t.rewind_y == 0;
    set_history(f, no_point ? t.x : t.rewind_x, no_point ? t.y : t.rewind_y, t.x, t.y);
}

void copy_obs_walls_and_amp(Game& g, const Obs& obs) {
    const int n = detail::clamp_int(obs.wall_count, 0, kMaxObjects);
    for (int i = 0; i < n; ++i) g.wall_hp[i] = obs.wall_hp[i];
    g.amp_present = obs.amp_present;
    g.amp_next_tick = obs.amp_next_tick;
}

}  // namespace

void Bot::build_sim_states(const GameInfo& gi, const Obs& obs, Game& a, Game& b) const {
    const Config& cfg = gi.cfg;
    const int n = detail::seats_n(gi);
    const int own = detail::own_seat(gi);
    const int kn = detail::knives_n(cfg);
    const i64 own_team = gi.team[own];
    const i64 t_obs = detail::observed_tick(cfg, obs.tick);

    a = Game{};
    a.cfg = cfg;
    a.map = gi.map;
    a.seat_count = n;
    for (int s = 0; s < n; ++s) {
        a.spawn_x[s] = gi.spawn_x[s];
        a.spawn_y[s] = gi.spawn_y[s];
    }
    a.tick = t_obs;
    for (int s = 0; s < n; ++s) {
        Fighter& f = a.fighters[s];
        f = obs.fighters[s];
        f[fs::team] = gi.team[s];
        f[fs::prev_x] = f[fs::x];
        f[fs::prev_y] = f[fs::y];
        // A living fighter that was not seen starts as a ghost; the enemy loop below clears this
        // for those it can place from a track.
        f[fs::ghost] = f[fs::alive] != 0 && f[fs::visible] == 0 ? 1 : 0;
        if (f[fs::mark_set] != 0 && f[fs::hist_len] == 0) {
            f[fs::hist_len] = 1;
            f[fs::hist_x] = f[fs::mark_x];
            f[fs::hist_y] = f[fs::mark_y];
        }
        for (int k = 0; k < kMaxKnives; ++k) a.knives[s][k] = obs.knives[s][k];
    }
    // The filler must come first, since the copy that follows overwrites just the walls that were
    // reported.
    for (int i = 0; i < kMaxObjects; ++i) a.wall_hp[i] = kUnreportedWallHp;
    copy_obs_walls_and_amp(a, obs);

    // The observation shows the own fighter at the present tick, so the delayed state needs the
    // older record. Without a valid one the observed values stay.
    const int at = ring_slot(t_obs);
    if (t_obs < obs.tick && hist_valid[at]) {
        Fighter& f = a.fighters[own];
        f = own_hist[at];
        f[fs::team] = own_team;
        f[fs::prev_x] = f[fs::x];
        f[fs::prev_y] = f[fs::y];
        f[fs::ghost] = 0;
        for (int k = 0; k < kn; ++k) a.knives[own][k] = own_knife_hist[at][k];
    }

    for (int j = 0; j < n; ++j) {
        const Fighter& seen = obs.fighters[j];
        if (j == own || seen[fs::alive] == 0 || gi.team[j] == own_team) continue;
        const EnemyTrack& t = tracks[j];
        Fighter& f = a.fighters[j];
        if (seen[fs::visible] != 0) {
            f[fs::kicked_by] = t.kicked_by;
            if (t.trail_len > f[fs::hist_len]) {
                const int len = detail::clamp_int(t.trail_len, 0, kTrailCap);
                f[fs::hist_len] = len;
                for (int i = 0; i < len; ++i) {
                    f[fs::hist_x + i] = t.trail_x[i];
                    f[fs::hist_y + i] = t.trail_y[i];
                }
            }
            // This must follow the trail copy, which would otherwise overwrite entry 0. Mark and
            // oldest history entry are kept equal.
            if ((t.rewind_x != 0 || t.rewind_y != 0) && f[fs::hist_len] >= 1) {
                f[fs::hist_x] = f[fs::mark_x] = t.rewind_x;
                f[fs::hist_y] = f[fs::mark_y] = t.rewind_y;
            }
            continue;
        }
        bool recalling = false;
        for (int k = 0; k < kn; ++k) {
            const Knife& kf = obs.knives[j][k];
            recalling = recalling || kf[ks::state] == KN_RETURNING || kf[ks::recall_delay] > 0;
        }
        // With t_obs at 50, an enemy last seen at 47 is placed and treated as visible, one last
        // seen at 46 is not. An enemy unseen for longer is still placed if it is recalling a
        // knife, but stays marked as not visible.
        if (t_obs - t.last_seen <= kFreshTicks) {
            place_from_track(f, t);
            f[fs::visible] = 1;
        } else if (recalling) {
            place_from_track(f, t);
            f[fs::visible] = 0;
        }
    }
    a.current_map();

    b = a;
    // An observation for tick 95 at tick 100 replays five steps, 95 to 99.
    const i64 replay = obs.tick - t_obs < kMaxReplay ? obs.tick - t_obs : kMaxReplay;
    for (i64 i = 0; i < replay; ++i) {
        const i64 w = t_obs + i;
        Action acts[kMaxSeats];
        if (hist_valid[ring_slot(w)]) acts[own] = action_hist[ring_slot(w)];
        for (int k = 0; k < n; ++k) {
            const Fighter& f = b.fighters[k];
            if (k == own || f[fs::alive] == 0 || f[fs::ghost] != 0) continue;
            const EnemyTrack& t = tracks[k];
            i64 mx = t.svx, my = t.svy;
            if (t.jink > params.drift_jink) {
                mx = tdiv(mx, 2);
                my = tdiv(my, 2);
            }
            i64 ddx = 0, ddy = 0;
            // Dodging a knife takes the place of the drift and is not blended with it.
            if (compute_knife_dodge(gi, b, k, ddx, ddy)) {
                mx = ddx;
                my = ddy;
            }
            if (mx == 0 && my == 0) continue;
            i64 ux = 0, uy = 0;
            detail::unit_or_zero(mx, my, ux, uy);
            const i64 x = f[fs::x], y = f[fs::y];
            // A full unit of 1000 looks 250 ahead. The direction is handed to safe_move_dir just
            // when that spot is not walkable at the replayed tick.
            if (!detail::walkable_at(gi, x + tdiv(ux, 4), y + tdiv(uy, 4), w)) safe_move_dir(gi, x, y, w, ux, uy);
            acts[k].move_x = ux;
            acts[k].move_y = uy;
        }
        // Cleared before each step so that an end reached in one replayed tick does not carry into
        // the next.
        b.over = false;
        b.step(acts);
    }
    // Needed when the replay was cut at kMaxReplay, which leaves the stepped tick short of the
    // present.
    b.tick = obs.tick;

    Fighter& me = b.fighters[own];
    me = obs.fighters[own];
    me[fs::team] = own_team;
    me[fs::prev_x] = me[fs::x];
    me[fs::prev_y] = me[fs::y];
    me[fs::ghost] = 0;

    // Keeps the credit for a recent own kick. With KICK_STUN at 10 and tick 100, a kick from tick
    // 88 on counts.
    if (last_kick_tick >= obs.tick - cfg.KICK_STUN - 2) {
        for (int k = 0; k < n; ++k) {
            Fighter& f = b.fighters[k];
            if (k != own && f[fs::alive] != 0 && f[fs::phase] == PH_KNOCKED && tracks[k].kicked_by == own)
                f[fs::kicked_by] = own;
        }
    }
    // The observed knives replace the replayed ones, for the same reason as the own fighter above:
    // they are already of the present.
    for (int k = 0; k < kMaxKnives; ++k) b.knives[own][k] = obs.knives[own][k];
    copy_obs_walls_and_amp(b, obs);
    b.over = false;
    b.current_map();
}

}  // namespace kavro::bot
