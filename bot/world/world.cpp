/*
 * Sets up the bot's world state and drives its update each tick. init_world comes first; then, for
 * each observation, update_world refreshes the grid, the search and the enemy tracks, and remember
 * stores the bot's record and answer for later ticks to look back on.
 */
#include "bot/world/world.hpp"

#include "bot/common.hpp"
#include "geometry/intmath.hpp"
#include "geometry/trig.hpp"

namespace kavro::bot {

// Has to give a valid index for -1 too, which update_tracks asks for at tick 0.
int World::slot(std::int64_t tick) { return static_cast<int>(pmod(tick, kRing)); }

void init_world(World& w, const GameInfo& gi) {
    w.nav.build(gi, nullptr);
    const int n = detail::seats_n(gi);
    for (int s = 0; s < kMaxSeats; ++s) {
        EnemyTrack& t = w.tracks[s];
        t = EnemyTrack{};
        if (s >= n) continue;
        t.alive = true;
        t.last_seen = 0;
        t.knives_in_hand = gi.cfg.KNIVES;
        t.rewind_cd = gi.cfg.REWIND_START;
        t.x = t.rewind_x = gi.spawn_x[s];
        t.y = t.rewind_y = gi.spawn_y[s];
        t.trail.restart(gi.spawn_x[s], gi.spawn_y[s]);
    }
    w.alive_count = n;
    // Far enough back that no early knock falls into the kick's time window.
    w.last_kick_tick = -100;
    w.last_death_tick = 0;
    for (OwnTick& o : w.own) o.valid = false;
    for (int k = 0; k < 16; ++k) {
        // The cosine is the sine a quarter turn ahead, with angles in hundredths of a degree.
        w.dir_cos[k] = isin(9000 + 2250 * k);
        w.dir_sin[k] = isin(2250 * k);
    }
}

bool update_world(World& w, const GameInfo& gi, const Obs& obs) {
    const Fighter& me = obs.fighters[detail::own_seat(gi)];
    if (me[fs::alive] == 0) return false;
    // The rebuild must precede the search, which reads its step masks, and the tracks, which test
    // strict nodes.
    if (w.nav.needs_rebuild(gi, obs)) w.nav.build(gi, &obs);
    w.nav.search(me[fs::x], me[fs::y]);
    update_tracks(w, gi, obs);
    return true;
}

void remember(World& w, const GameInfo& gi, const Obs& obs, const Action& answer) {
    const int own = detail::own_seat(gi);
    OwnTick& o = w.own[World::slot(obs.tick)];
    o.fighter = obs.fighters[own];
    for (int k = 0; k < kMaxKnives; ++k) o.knives[k] = obs.knives[own][k];
    o.action = answer;
    o.valid = true;
}

}  // namespace kavro::bot
