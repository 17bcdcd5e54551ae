/*
 * Builds two game states from one delayed observation: a, the game at the observed tick, and b,
 * the same game carried forward to the present. State a starts from the observation and is
 * completed with the bot's recorded tick and the enemy tracks. It is then copied to b and stepped
 * with the actions the bot sent and guessed moves for the others. Finally, what the observation
 * reports of the present replaces the simulated values. The tracks must be up to date first, which
 * is why refresh runs update_world before predict.
 */
#include "bot/model/predict.hpp"

#include "bot/common.hpp"
#include "bot/model/dodge.hpp"
#include "bot/model/safe_move.hpp"
#include "bot/tick.hpp"

namespace kavro::bot {

namespace {

// Replayed ticks between the observation time and the present. Only an absurd
// DELAY reaches it; it keeps the preparation of a tick bounded.
constexpr i64 kMaxReplay = 128;

// An enemy unseen for at most this many ticks still stands where last seen.
constexpr i64 kFreshTicks = 3;

// The shortest history with a way to travel: the rewind point first, the present position last.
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
    // A rewind point of (0, 0) counts as unknown; both history entries are then the tracked
    // position, so a rewind would lead nowhere.
    const bool no_point = t.rewind_x == 0 && t.rewind_y == 0;
    set_history(f, no_point ? t.x : t.rewind_x, no_point ? t.y : t.rewind_y, t.x, t.y);
}

void copy_obs_walls_and_amp(Game& g, const Obs& obs) {
    // The count comes from the observation, so it is clamped before it is used as an array bound.
    const int n = detail::clamp_int(obs.wall_count, 0, kMaxObjects);
    for (int i = 0; i < n; ++i) g.wall_hp[i] = obs.wall_hp[i];
    g.amp_present = obs.amp_present;
    g.amp_next_tick = obs.amp_next_tick;
}

}  // namespace

void predict(const World& w, const Params& p, const GameInfo& gi, const Obs& obs, Game& a, Game& b) {
    const Tick tk(gi, obs, b);  // the present as far as it is built
    const Config& cfg = gi.cfg;
    const int n = detail::seats_n(gi);
    const int own = tk.own;
    const int kn = tk.kn;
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
        // A ghost is alive but unseen, so its position is not known; the tracks may lift this
        // below.
        f[fs::ghost] = f[fs::alive] != 0 && f[fs::visible] == 0 ? 1 : 0;
        // A mark without a history still gives a rewind its end point.
        if (f[fs::mark_set] != 0 && f[fs::hist_len] == 0) {
            f[fs::hist_len] = 1;
            f[fs::hist_x] = f[fs::mark_x];
            f[fs::hist_y] = f[fs::mark_y];
        }
        for (int k = 0; k < kMaxKnives; ++k) a.knives[s][k] = obs.knives[s][k];
    }
    // Filled before the copy, so that walls past the reported count keep this value.
    for (int i = 0; i < kMaxObjects; ++i) a.wall_hp[i] = kUnreportedWallHp;
    copy_obs_walls_and_amp(a, obs);

    const OwnTick& at = w.own[World::slot(t_obs)];
    // The bot's own fighter is observed at the present tick, not the delayed one, so a takes it
    // from the record of t_obs instead. Without a valid record the observed values stay.
    if (t_obs < obs.tick && at.valid) {
        Fighter& f = a.fighters[own];
        f = at.fighter;
        f[fs::team] = own_team;
        f[fs::prev_x] = f[fs::x];
        f[fs::prev_y] = f[fs::y];
        f[fs::ghost] = 0;
        for (int k = 0; k < kn; ++k) a.knives[own][k] = at.knives[k];
    }

    for (int j = 0; j < n; ++j) {
        const Fighter& seen = obs.fighters[j];
        if (j == own || seen[fs::alive] == 0 || gi.team[j] == own_team) continue;
        const EnemyTrack& t = w.tracks[j];
        Fighter& f = a.fighters[j];
        if (seen[fs::visible] != 0) {
            f[fs::kicked_by] = t.kicked_by;
            // The tracked trail replaces the observed history only when it is longer.
            if (t.trail.len > f[fs::hist_len]) {
                const int len = detail::clamp_int(t.trail.len, 0, Trail::kCap);
                f[fs::hist_len] = len;
                for (int i = 0; i < len; ++i) {
                    f[fs::hist_x + i] = t.trail.x[i];
                    f[fs::hist_y + i] = t.trail.y[i];
                }
            }
            // The first history entry and the mark must name the same point, so a known rewind
            // point overwrites both.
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
        // With t_obs 50, an enemy last seen at 47 is placed as if visible; one last seen at 46
        // stays a ghost unless a knife of its is being recalled.
        if (t_obs - t.last_seen <= kFreshTicks) {
            place_from_track(f, t);
            f[fs::visible] = 1;
        } else if (recalling) {
            // A recalled knife heads for its owner, and the dodge counts a pending recall only if
            // that owner is no ghost. The enemy is therefore placed, but still marked unseen.
            place_from_track(f, t);
            f[fs::visible] = 0;
        }
    }
    a.current_map();

    b = a;
    const i64 replay = obs.tick - t_obs < kMaxReplay ? obs.tick - t_obs : kMaxReplay;
    for (i64 i = 0; i < replay; ++i) {
        // Observed tick 197 and present tick 200 replay 197, 198 and 199, each with the action the
        // bot sent then.
        const i64 wt = t_obs + i;
        Action acts[kMaxSeats];
        const OwnTick& sent = w.own[World::slot(wt)];
        if (sent.valid) acts[own] = sent.action;
        for (int k = 0; k < n; ++k) {
            const Fighter& f = b.fighters[k];
            if (k == own || f[fs::alive] == 0 || f[fs::ghost] != 0) continue;
            const EnemyTrack& t = w.tracks[k];
            i64 mx = t.svx, my = t.svy;
            if (t.jink > p.drift_jink) {
                mx = tdiv(mx, 2);
                my = tdiv(my, 2);
            }
            // A dodge replaces the drift. The threats are scanned from b as it stands, since the
            // knives move with every step.
            const Escape esc = knife_dodge(tk, p, b, k);
            if (esc.found) {
                mx = esc.x;
                my = esc.y;
            }
            if (mx == 0 && my == 0) continue;
            Dir u;
            detail::unit_or_zero(mx, my, u.x, u.y);
            const i64 x = f[fs::x], y = f[fs::y];
            // Probes a quarter of the 1000-long direction ahead: (600, 800) tests (+150, +200).
            // The safe-move search runs only when that spot is not walkable.
            if (!detail::walkable_at(gi, x + tdiv(u.x, 4), y + tdiv(u.y, 4), wt)) u = safe_move_dir(w, tk, x, y, wt, u);
            acts[k].move_x = u.x;
            acts[k].move_y = u.y;
        }
        b.over = false;
        b.step(acts);
    }
    // Set outright, because a replay cut off at kMaxReplay would leave the clock behind the
    // present.
    b.tick = obs.tick;

    Fighter& me = b.fighters[own];
    me = obs.fighters[own];
    me[fs::team] = own_team;
    me[fs::prev_x] = me[fs::x];
    me[fs::prev_y] = me[fs::y];
    me[fs::ghost] = 0;

    // With KICK_STUN 20 at tick 100, a last kick at tick 78 or later counts. Knocked enemies that
    // the tracks credit to the bot then get it as their kicker.
    if (w.last_kick_tick >= obs.tick - cfg.KICK_STUN - 2) {
        for (int k = 0; k < n; ++k) {
            Fighter& f = b.fighters[k];
            if (k != own && f[fs::alive] != 0 && f[fs::phase] == PH_KNOCKED && w.tracks[k].kicked_by == own)
                f[fs::kicked_by] = own;
        }
    }
    for (int k = 0; k < kMaxKnives; ++k) b.knives[own][k] = obs.knives[own][k];
    // The reported walls and amp take precedence over whatever the replay did to them.
    copy_obs_walls_and_amp(b, obs);
    b.over = false;
    b.current_map();
}

bool refresh(World& w, const Params& p, const GameInfo& gi, const Obs& obs, Game& observed, Game& now) {
    // When the update fails, both games are left as they were.
    if (!update_world(w, gi, obs)) return false;
    predict(w, p, gi, obs, observed, now);
    return true;
}

}  // namespace kavro::bot
