// Small helpers shared by the bot's sources: clamped counts taken from the
// settings and the match header, tile, team and reach tests.
#pragma once
#include <cstdint>

#include "geometry/intmath.hpp"
#include "rules/walls.hpp"
#include "match/map.hpp"
#include "match/protocol.hpp"
#include "rules/game.hpp"

namespace kavro::bot::detail {

// Throw wind-ups longer than this are walked and played out as this long
// (only absurd settings); it bounds the work of one candidate.
constexpr i64 kMaxWindup = 1000;

constexpr int clamp_int(i64 v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : static_cast<int>(v)); }

// Knife records the bot looks at per seat: min(KNIVES, 5), none when KNIVES <= 0.
inline int knives_n(const Config& c) { return clamp_int(c.KNIVES, 0, kMaxKnives); }

inline int seats_n(const GameInfo& gi) { return clamp_int(gi.seat_count, 0, kMaxSeats); }

inline bool walkable(int code) { return code == TILE_FLOOR || code == TILE_GRASS; }

inline bool walkable_at(const GameInfo& gi, i64 x, i64 y, i64 tick) {
    return gi.map && walkable(cell_of_point(gi.cfg, *gi.map, x, y, tick));
}

inline i64 dist2(i64 ax, i64 ay, i64 bx, i64 by) { return (ax - bx) * (ax - bx) + (ay - by) * (ay - by); }

inline i64 len_of(i64 dx, i64 dy) { return isqrt(dx * dx + dy * dy); }

// (dx, dy) is shorter than a kick's reach less the margin m.
inline bool in_kick_reach(const Config& cfg, i64 dx, i64 dy, i64 m) { return len_of(dx, dy) < cfg.KICK_REACH - m; }

// unit1000 whose zero vector stays zero.
inline void unit_or_zero(i64 dx, i64 dy, i64& ox, i64& oy) {
    if (!unit1000(dx, dy, ox, oy)) ox = oy = 0;
}

// The enemies' reaction delay in the look-aheads: DELAY + 1, within 1 .. 5.
inline int react_ticks(const Config& cfg) {
    const i64 r = cfg.DELAY + 1 < 5 ? cfg.DELAY + 1 : 5;
    return r > 1 ? static_cast<int>(r) : 1;
}

// The tick the other seats are observed at: DELAY ticks back, not before 0.
inline i64 observed_tick(const Config& cfg, i64 tick) { return tick - cfg.DELAY > 0 ? tick - cfg.DELAY : 0; }

// The own seat of the match header, kept inside the seat arrays.
inline int own_seat(const GameInfo& gi) { return clamp_int(gi.own_seat, 0, kMaxSeats - 1); }

// The map a game state was built on (the match map when it has none).
inline const Map& game_map(const GameInfo& gi, const Game& g) {
    static const Map kEmpty{};
    return g.map ? *g.map : (gi.map ? *gi.map : kEmpty);
}

inline int game_seats(const Game& g) { return clamp_int(g.seat_count, 0, kMaxSeats); }

// A seat of another team than the own one.
inline bool enemy_seat(const GameInfo& gi, int own, int s) { return s != own && gi.team[s] != gi.team[own]; }
// Another seat of own's team.
inline bool mate_seat(const GameInfo& gi, int own, int s) { return s != own && gi.team[s] == gi.team[own]; }

// Alive and observed: the rules act on the fighter.
inline bool in_play(const Fighter& f) { return f[fs::alive] != 0 && f[fs::ghost] == 0; }

// Seat s is in play in g and an enemy of seat own by the teams g carries (a
// simulated state may seat fighters differently from the match header).
inline bool enemy_in_play(const Game& g, int own, int s) {
    const Fighter& f = g.fighters[s];
    return s != own && in_play(f) && f[fs::team] != g.fighters[own][fs::team];
}

// A wall cell lies on the segment.
inline bool wall_between(const Map& m, i64 x0, i64 y0, i64 x1, i64 y1) {
    i64 hx = 0, hy = 0;
    return seg_wall(m, x0, y0, x1, y1, hx, hy);
}

}  // namespace kavro::bot::detail
