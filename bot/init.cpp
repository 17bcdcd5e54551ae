/*
 * Resets the bot for a new match: builds the navigation data and starts the seats taking part as
 * alive at their spawn points, with a one-point trail.
 */
#include "bot/bot.hpp"
#include "bot/common.hpp"
#include "geometry/trig.hpp"

namespace kavro::bot {

void Bot::init(const GameInfo& gi) {
    nav.build(gi, nullptr);
    const int n = detail::seats_n(gi);
    for (int s = 0; s < kMaxSeats; ++s) {
        EnemyTrack& t = tracks[s];
        t = EnemyTrack{};
        if (s >= n) continue;
        t.alive = true;
        t.last_seen = 0;
        t.knives_in_hand = gi.cfg.KNIVES;
        t.rewind_cd = gi.cfg.REWIND_START;
        t.x = t.rewind_x = t.trail_x[0] = gi.spawn_x[s];
        t.y = t.rewind_y = t.trail_y[0] = gi.spawn_y[s];
        t.trail_len = 1;
    }
    alive_count = n;
    last_kick_tick = -100;
    last_death_tick = 0;
    for (bool& v : hist_valid) v = false;
    for (int k = 0; k < 16; ++k) {
        // Sixteen directions 22.5 degrees apart, in hundredths of a degree. The cosine is the sine
        // a quarter turn further on: k = 4 gives isin(18000).
        dir_cos[k] = isin(9000 + 2250 * k);
        dir_sin[k] = isin(2250 * k);
    }
}

}  // namespace kavro::bot
