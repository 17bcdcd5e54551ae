/*
 * Maintains an estimate of each living enemy from observations that may lag behind the current
 * tick. A visible enemy is copied from its record, with smoothed motion and a position trail; an
 * unseen one is extrapolated, corrected by what its knives show and moved out of the bot's view.
 * Both paths work on the track left by the previous tick, so the update must run once per tick. It
 * also dates deaths and the bot's own kicks, using the ring of own ticks that remember fills.
 */
#include "bot/common.hpp"
#include "bot/world/world.hpp"
#include "rules/walls.hpp"

namespace kavro::bot {
using detail::clamp_int;

namespace {

// Sightings further apart than this restart the trail instead of bridging it.
constexpr i64 kMaxBridge = 25;
// Unseen fighters are extrapolated for this many ticks after the last sighting.
constexpr i64 kReckonTicks = 35;
// Radii of the rings searched for a hidden spot near an estimate in plain view.
constexpr i64 kHideRadii[3] = {450, 900, 1350};

// Lowers a value without letting it fall below 0: 3 less 5 gives 0.
i64 dec_floor0(i64 v, i64 by) { return v - by > 0 ? v - by : 0; }

// Everything one tick's update needs besides the track itself.
struct Ctx {
    const GameInfo& gi;
    const Obs& obs;
    const World& w;
    i64 t_obs;   // observation time of the enemy data
    i64 vx, vy;  // the bot's viewpoint at that time
    int own;
    int kn;  // knife records per seat

    // A point counts as hidden behind a wall, or on grass further away than SEE_R. Distances are
    // compared squared, which avoids a root.
    bool hidden(i64 x, i64 y) const {
        i64 hx = 0, hy = 0;
        if (seg_wall(*gi.map, vx, vy, x, y, hx, hy)) return true;
        return cell_of_point(gi.cfg, *gi.map, x, y, t_obs) == TILE_GRASS &&
            detail::dist2(vx, vy, x, y) > gi.cfg.SEE_R * gi.cfg.SEE_R;
    }
};

// Keeps slot 0 as the place a rewind would lead to. It must run before last_seen is overwritten,
// because the gap since the previous sighting is measured from it.
void update_trail(EnemyTrack& tr, const Ctx& c, const Fighter& f) {
    Trail& trail = tr.trail;
    const i64 fx = f[fs::x], fy = f[fs::y];
    // A mark at exactly (0, 0) is read as no mark.
    const bool has_mark = f[fs::mark_x] != 0 || f[fs::mark_y] != 0;
    if (f[fs::phase] == PH_REWIND) {
        if (has_mark) {
            trail.x[0] = f[fs::mark_x];
            trail.y[0] = f[fs::mark_y];
            // A rewind adds no positions, but the trail is given at least two points, the mark and
            // the current position.
            if (trail.len < 2) {
                trail.x[1] = fx;
                trail.y[1] = fy;
                trail.len = 2;
            }
        }
        return;
    }
    // The trail has 128 slots: a cap of 127 keeps it within them.
    const int cap = clamp_int(c.gi.cfg.REWIND_BACK, 0, Trail::kCap - 1);
    const i64 gap = c.t_obs - tr.last_seen;
    if (gap > kMaxBridge) {
        trail.restart(fx, fy);
    } else {
        if (trail.len >= 1 && gap >= 2) {
            // Copied first, because each append changes the last slot. From 100 to 200 with a gap
            // of 4 the loop adds 125, 150 and 175, and the append after it adds 200.
            const i64 hx = trail.x[trail.len - 1], hy = trail.y[trail.len - 1];
            for (i64 j = 1; j < gap; ++j)
                trail.append(cap, hx + tdiv((fx - hx) * j, gap), hy + tdiv((fy - hy) * j, gap));
        }
        trail.append(cap, fx, fy);
    }
    // Appending to a full trail shifts slot 0 out, so the mark has to be written again.
    if (has_mark) {
        trail.x[0] = f[fs::mark_x];
        trail.y[0] = f[fs::mark_y];
    }
}

// Compares the new record with the old track before overwriting it: displacement, jink and the
// start of a knock all need the previous values.
void visible_update(EnemyTrack& tr, const Ctx& c, int s) {
    const Fighter& f = c.obs.fighters[s];
    const i64 fx = f[fs::x], fy = f[fs::y];

    i64 mx = f[fs::vx], my = f[fs::vy];
    // The difference of positions is a one-tick displacement only if the enemy was really seen on
    // the tick before; otherwise tr.x may be an estimate. Failing that, a knife in hand is
    // preferred to the reported velocity.
    if (tr.seen && tr.last_seen == c.t_obs - 1) {
        mx = fx - tr.x;
        my = fy - tr.y;
    } else {
        // A knife in hand records its holder's last displacement.
        for (int k = 0; k < c.kn; ++k) {
            const Knife& kf = c.obs.knives[s][k];
            if (kf[ks::state] == KN_HAND) {
                mx = kf[ks::dir_x];
                my = kf[ks::dir_y];
                break;
            }
        }
    }

    if (!tr.seen) {
        tr.svx = mx;
        tr.svy = my;
        tr.jink = dec_floor0(tr.jink, 5);
    } else {
        // Weighs the old average 2 to 3 against the new displacement: 100 followed by 50 gives
        // (200 + 150) / 5 = 70.
        tr.svx = tdiv(2 * tr.svx + 3 * mx, 5);
        tr.svy = tdiv(2 * tr.svy + 3 * my, 5);
        // A negative dot product means a turn of more than 90 degrees. Each such turn adds 32 up
        // to 100, so four in a row from 0 give 32, 64, 96 and 100; steady movement takes off 8 and
        // standing still 5.
        if ((tr.vx == 0 && tr.vy == 0) || (mx == 0 && my == 0)) tr.jink = dec_floor0(tr.jink, 5);
        else if (tr.vx * mx + tr.vy * my < 0) tr.jink = tr.jink + 32 < 100 ? tr.jink + 32 : 100;
        else tr.jink = dec_floor0(tr.jink, 8);
    }

    if (f[fs::phase] != PH_KNOCKED) {
        tr.kicked_by = -1;
    } else if (tr.phase != PH_KNOCKED) {
        // Decided once, when the knock begins, and kept while it lasts. With t_obs = 100 the bot's
        // kick must have been recorded between ticks 97 and 101.
        const bool in_time = c.t_obs - 3 <= c.w.last_kick_tick && c.w.last_kick_tick <= c.t_obs + 1;
        const bool near = detail::len_of(fx - c.w.last_kick_x, fy - c.w.last_kick_y) <= c.gi.cfg.KICK_REACH + 800;
        tr.kicked_by = in_time && near ? c.own : -1;
    }

    update_trail(tr, c, f);

    tr.x = fx;
    tr.y = fy;
    tr.last_seen = c.t_obs;
    tr.vx = mx;
    tr.vy = my;
    tr.knives_in_hand = f[fs::knives_in_hand];
    tr.throw_cd = f[fs::throw_cd];
    tr.recall_cd = f[fs::recall_cd];
    tr.rewind_cd = f[fs::rewind_cd];
    tr.dash_cd = f[fs::dash_cd];
    tr.amp = f[fs::amp];
    tr.safe = f[fs::safe];
    tr.phase = f[fs::phase];
    tr.phase_timer = f[fs::phase_timer];
    tr.dir_x = f[fs::dir_x];
    tr.dir_y = f[fs::dir_y];
    tr.seen = true;

    // Without a mark the oldest trail position serves as the rewind target.
    if (f[fs::mark_x] != 0 || f[fs::mark_y] != 0) {
        tr.rewind_x = f[fs::mark_x];
        tr.rewind_y = f[fs::mark_y];
    } else if (tr.trail.len > 0) {
        tr.rewind_x = tr.trail.x[0];
        tr.rewind_y = tr.trail.y[0];
    }
}

void dead_reckon(EnemyTrack& tr, const Ctx& c) {
    // The position is kept after the limit; only the motion is dropped.
    if (c.t_obs - tr.last_seen > kReckonTicks) {
        tr.vx = tr.vy = tr.svx = tr.svy = 0;
        return;
    }
    // Speed fades by 12 percent a tick: 100, 88, 77, 68.
    i64 ax = rdiv(88 * tr.vx, 100), ay = rdiv(88 * tr.vy, 100);
    // The move is tried on a copy, so a step onto unwalkable ground leaves the estimate where it
    // was.
    i64 px = tr.x, py = tr.y;
    // Sub-steps of at most 250 units with a push-out after each: the body slides.
    move_body(*c.gi.map, c.gi.cfg.BODY_R, px, py, ax, ay);
    if (detail::walkable_at(c.gi, px, py, c.t_obs)) {
        tr.x = px;
        tr.y = py;
        tr.vx = tr.svx = ax;
        tr.vy = tr.svy = ay;
    } else {
        tr.vx = tr.vy = tr.svx = tr.svy = 0;
    }
}

// Knives betray where their unseen owner stands.
void knife_evidence(EnemyTrack& tr, const Ctx& c, int s) {
    const Config& cfg = c.gi.cfg;
    for (int k = 0; k < c.kn; ++k) {
        const Knife& kf = c.obs.knives[s][k];
        const Knife& prev = tr.knives[k];
        if (kf[ks::state] == KN_FLYING && kf[ks::age] <= 2) {
            // Traces the knife back to its release point. Directions are in thousandths, so with
            // KNIFE_V at 300, direction 1000 and age 2 the owner is put 600 units behind the
            // knife.
            const i64 age = kf[ks::age];
            tr.x = kf[ks::x] - rdiv(cfg.KNIFE_V * kf[ks::dir_x] * age, 1000);
            tr.y = kf[ks::y] - rdiv(cfg.KNIFE_V * kf[ks::dir_y] * age, 1000);
            tr.vx = tr.vy = 0;
            // Moving last_seen forward also gives dead_reckon a fresh extrapolation window.
            tr.last_seen = c.t_obs - age;
            tr.throw_cd = cfg.THROW_CD - 5 - age > 0 ? cfg.THROW_CD - 5 - age : 0;
        } else if (kf[ks::state] == KN_RETURNING && (kf[ks::dir_x] != 0 || kf[ks::dir_y] != 0)) {
            i64 ux = 0, uy = 0;
            detail::unit_or_zero(kf[ks::dir_x], kf[ks::dir_y], ux, uy);
            // Projects the old estimate onto the knife's line of flight to guess how far ahead the
            // owner is. A projection of 300 is too short to use and gives 2400, 500 is raised to
            // 700, 3000 stays and 6000 is cut to 5500.
            const i64 along = tdiv((tr.x - kf[ks::x]) * ux, 1000) + tdiv((tr.y - kf[ks::y]) * uy, 1000);
            i64 d = 2400;
            if (along > 400) d = along < 700 ? 700 : (along > 5500 ? 5500 : along);
            tr.x = kf[ks::x] + rdiv(ux * d, 1000);
            tr.y = kf[ks::y] + rdiv(uy * d, 1000);
            tr.vx = tr.vy = 0;
            // A returning knife dates the estimate to two ticks ago, but never moves a later
            // sighting back.
            tr.last_seen = c.t_obs - 2 > tr.last_seen ? c.t_obs - 2 : tr.last_seen;
        } else if (tr.knives_valid && prev[ks::state] == KN_RETURNING && kf[ks::state] == KN_HAND) {
            // Just caught: a returning knife's direction holds its last displacement.
            const i64 px = prev[ks::x] + prev[ks::dir_x], py = prev[ks::y] + prev[ks::dir_y];
            if (detail::walkable_at(c.gi, px, py, c.t_obs)) {
                tr.x = px;
                tr.y = py;
                tr.last_seen = c.t_obs;
            }
        }
        // A delay that jumps from 0 to positive shows that a recall has just begun, so the
        // cooldown restarts. This follows the countdown in unseen_update, which therefore does not
        // shorten it on the same tick.
        if (tr.knives_valid && prev[ks::recall_delay] == 0 && kf[ks::recall_delay] > 0)
            tr.recall_cd = cfg.RECALL_CD - 1 > 0 ? cfg.RECALL_CD - 1 : 0;
    }
}

// An enemy cannot stand where the bot would see it: move the estimate to the
// first hidden strict node on rings around it.
void hide_estimate(EnemyTrack& tr, const Ctx& c) {
    if (c.hidden(tr.x, tr.y)) return;
    for (i64 r : kHideRadii) {
        // Every second table entry gives eight directions, 45 degrees apart. If no ring offers a
        // hidden strict node, the estimate stays in view.
        for (int k = 0; k < 16; k += 2) {
            const i64 px = tr.x + tdiv(c.w.dir_cos[k] * r, 1000);
            const i64 py = tr.y + tdiv(c.w.dir_sin[k] * r, 1000);
            if (c.w.nav.strict_at(px, py) && c.hidden(px, py)) {
                tr.x = px;
                tr.y = py;
                return;
            }
        }
    }
}

void unseen_update(EnemyTrack& tr, const Ctx& c, int s) {
    const Fighter& f = c.obs.fighters[s];
    tr.seen = false;
    tr.kicked_by = -1;
    for (i64* v : {&tr.throw_cd, &tr.recall_cd, &tr.dash_cd, &tr.amp, &tr.safe})
        if (*v > 0) --*v;
    // Values from kRewindUsedUp upwards are a marker, not a countdown, and must not be lowered.
    if (tr.rewind_cd >= 1 && tr.rewind_cd < kRewindUsedUp) --tr.rewind_cd;
    tr.phase = tr.phase_timer = 0;
    if (f[fs::mark_x] != 0 || f[fs::mark_y] != 0) {
        tr.rewind_x = f[fs::mark_x];
        tr.rewind_y = f[fs::mark_y];
    }
    tr.knives_in_hand = 0;
    for (int k = 0; k < c.kn; ++k)
        if (c.obs.knives[s][k][ks::state] == KN_HAND) ++tr.knives_in_hand;
    // The order matters: knife evidence overrides the extrapolated position, and the visibility
    // check has to judge the final estimate.
    dead_reckon(tr, c);
    knife_evidence(tr, c, s);
    hide_estimate(tr, c);
}

}  // namespace

void update_tracks(World& w, const GameInfo& gi, const Obs& obs) {
    if (!gi.map) return;
    const int n = detail::seats_n(gi);
    const int own = detail::own_seat(gi);
    const i64 t_obs = detail::observed_tick(gi.cfg, obs.tick);
    const Fighter& me = obs.fighters[own];

    int alive = 0;
    for (int s = 0; s < n; ++s) alive += obs.fighters[s][fs::alive] != 0;
    // A drop in the number of living fighters, the bot included, dates the latest death.
    if (alive < w.alive_count) w.last_death_tick = obs.tick;
    w.alive_count = alive;

    // Our kick went active last tick: wind-up with one tick left, now recovery.
    const OwnTick& prev = w.own[World::slot(obs.tick - 1)];
    if (obs.tick > 0 && prev.valid && prev.fighter[fs::phase] == PH_KICK_PRE && prev.fighter[fs::phase_timer] == 1 &&
        me[fs::phase] == PH_KICK_POST) {
        // Recorded before the track loop, where visible_update uses it to credit a knock to the
        // bot.
        w.last_kick_tick = obs.tick - 1;
        w.last_kick_x = me[fs::x];
        w.last_kick_y = me[fs::y];
    }

    // Enemy data belongs to t_obs, so sight lines start from where the bot stood then; its current
    // position is the fallback when that tick was not remembered.
    i64 vx = me[fs::x], vy = me[fs::y];
    const OwnTick& at = w.own[World::slot(t_obs)];
    if (at.valid) {
        vx = at.fighter[fs::x];
        vy = at.fighter[fs::y];
    }

    const Ctx c{gi, obs, w, t_obs, vx, vy, own, detail::knives_n(gi.cfg)};
    for (int s = 0; s < n; ++s) {
        if (s == own || gi.team[s] == gi.team[own]) continue;
        EnemyTrack& tr = w.tracks[s];
        const Fighter& f = obs.fighters[s];
        tr.alive = f[fs::alive] != 0;
        if (!tr.alive) {
            tr.seen = false;
            tr.kicked_by = -1;
            continue;
        }
        if (f[fs::visible] != 0) visible_update(tr, c, s);
        else unseen_update(tr, c, s);
        // Stored after the update, so that knife_evidence can compare this tick's knives with the
        // previous ones.
        for (int k = 0; k < c.kn; ++k) tr.knives[k] = obs.knives[s][k];
        tr.knives_valid = true;
    }
}

}  // namespace kavro::bot
