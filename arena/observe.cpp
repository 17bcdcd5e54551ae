/*
 * Sets up the state a match starts from and picks out what each seat may see of it. Teams have to
 * be assigned first, because the initial state copies team and spawn from the seating. An
 * observation then mixes two sources: the live game for the seat's own fighter and knives, the
 * walls and the amp, and an older snapshot for the other seats. The delay setting decides both
 * that snapshot's tick and the length of the ring made at the start.
 */
#include "arena/observe.hpp"

#include <algorithm>

#include "geometry/trig.hpp"
#include "rules/walls.hpp"

namespace kavro::arena {

void assign_teams(const Config& cfg, Seating& st) {
    for (int s = 0; s < st.seats; ++s) st.team[s] = cfg.MODE == 2 ? s % 2 : s;
}

// With DELAY 3, ticks 0 to 3 show tick 0 and tick 5 shows tick 2. A negative DELAY counts as 0.
std::int64_t seen_tick(const Config& cfg, std::int64_t tick) {
    const std::int64_t delay = std::max<std::int64_t>(cfg.DELAY, 0);
    return std::max<std::int64_t>(0, tick - delay);
}

Game initial_game(const Config& cfg, const MapPtr& map, const Seating& st, std::int64_t max_ticks) {
    Game g;
    g.cfg = cfg;
    g.map = map;
    g.seat_count = st.seats;
    g.tick = 0;
    g.record_events = true;
    const std::int64_t cx = centre_x(*map), cy = centre_y(*map);
    const int kn = knife_count(cfg);
    for (int s = 0; s < st.seats; ++s) {
        g.spawn_x[s] = st.spawn_x[s];
        g.spawn_y[s] = st.spawn_y[s];
        Fighter& f = g.fighters[s];
        f = Fighter{};
        f[fs::x] = f[fs::prev_x] = st.spawn_x[s];
        f[fs::y] = f[fs::prev_y] = st.spawn_y[s];
        f[fs::facing] = iatan2(cy - st.spawn_y[s], cx - st.spawn_x[s]);
        f[fs::rewind_cd] = cfg.REWIND_START;
        f[fs::knives_in_hand] = kn;
        f[fs::team] = st.team[s];
        for (int k = 0; k < kMaxKnives; ++k) {
            Knife& kr = g.knives[s][k];
            kr = Knife{};
            if (k < kn) {
                kr[ks::x] = st.spawn_x[s];
                kr[ks::y] = st.spawn_y[s];
            } else {
                kr[ks::state] = KN_ABSENT;
            }
        }
    }
    for (int i = 0; i < kMaxObjects; ++i) g.wall_hp[i] = initial_wall_hp(cfg, *map, i);
    g.amp_present = 0;
    g.amp_next_tick = cfg.AMP_START;

    // The ring must reach back DELAY ticks; a delay longer than the match
    // never looks past tick 0.
    const std::int64_t delay = std::max<std::int64_t>(cfg.DELAY, 0);
    // DELAY 5 needs 6 entries, the current tick and 5 back; DELAY 50 in a match of 10 ticks needs
    // 11. The 1 is added after the minimum, so an unlimited max_ticks cannot overflow with an
    // ordinary delay.
    const std::int64_t len = std::min(delay, std::max<std::int64_t>(max_ticks, 0)) + 1;
    g.snaps = std::make_shared<std::vector<Game::Snap>>(static_cast<std::size_t>(len));
    g.take_snapshot((*g.snaps)[0]);
    return g;
}

void build_obs(const Game& g, const Game::Snap& past, int seat, Obs& o) {
    o.tick = g.tick;
    o.seat_count = g.seat_count;
    o.own_seat = seat;
    const int kn = knife_count(g.cfg);
    for (int s = 0; s < g.seat_count; ++s) {
        Fighter& f = o.fighters[s];
        const bool own = s == seat;
        const Fighter& src = own ? g.fighters[s] : past.fighters[s];
        // Visibility comes from the same snapshot as the position, so both are equally old.
        const bool seen = own || ((past.vis[s] >> seat) & 1) != 0;
        for (int i = 0; i < kWireSlots; ++i) f[i] = seen ? src[i] : 0;
        // Written after the slots are zeroed: even a hidden fighter shows whether it was alive.
        f[fs::alive] = src[fs::alive];
        f[fs::visible] = seen ? 1 : 0;
        for (int k = 0; k < kMaxKnives; ++k) {
            Knife& kr = o.knives[s][k];
            kr = own ? g.knives[s][k] : past.knives[s][k];
            for (int i = kKnifeWire; i < kKnifeSlots; ++i) kr[i] = 0;
            // A hidden fighter's knives in hand would give its position away;
            // knives away from the hand are seen on their own.
            if (!seen && kr[ks::state] == KN_HAND) kr = Knife{};
            // Has to follow the reset above, which would wipe the absent state.
            if (k >= kn) kr[ks::state] = KN_ABSENT;
        }
    }
    o.wall_count = std::min(g.map->obj_count, kMaxObjects);
    for (int i = 0; i < kMaxObjects; ++i) o.wall_hp[i] = i < o.wall_count ? g.wall_hp[i] : 0;
    o.amp_present = g.amp_present;
    o.amp_next_tick = g.amp_next_tick;
}

}  // namespace kavro::arena
