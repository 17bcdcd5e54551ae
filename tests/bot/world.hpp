// Small worlds for the bot's tests: maps drawn as text, match information and
// observations around them.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "bot/bot.hpp"
#include "match/map.hpp"
#include "match/protocol.hpp"
#include "rules/game.hpp"

namespace botworld {

using namespace kavro::bot;

// Rows of tile digits ('0' floor, '1' wall, '2' pit, '3' grass); optional wave
// rows ('.' never, '0'-'9' wave).
inline kavro::MapPtr make_map(const std::vector<std::string>& rows, const std::vector<std::string>& waves = {}) {
    auto m = std::make_shared<kavro::Map>();
    m->width = static_cast<int>(rows[0].size());
    m->height = static_cast<int>(rows.size());
    m->tile.assign(m->width * m->height, 0);
    m->wave.assign(m->width * m->height, -1);
    int top = -1;
    for (int r = 0; r < m->height; ++r) {
        for (int c = 0; c < m->width; ++c) {
            m->tile[m->index(c, r)] = static_cast<std::int8_t>(rows[r][c] - '0');
            if (!waves.empty() && waves[r][c] >= '0' && waves[r][c] <= '9') {
                m->wave[m->index(c, r)] = static_cast<std::int8_t>(waves[r][c] - '0');
                if (waves[r][c] - '0' > top) top = waves[r][c] - '0';
            }
        }
    }
    m->wave_count = top + 1;
    kavro::index_objects(*m);
    return m;
}

// An all-floor map of w x h cells.
inline kavro::MapPtr open_map(int w, int h) { return make_map(std::vector<std::string>(h, std::string(w, '0'))); }

// Two seats by default: the bot in seat 0 (team 0), an enemy in seat 1 (team 1).
inline kavro::GameInfo make_info(kavro::MapPtr map, int seats = 2, int own = 0) {
    kavro::GameInfo gi;
    gi.map = std::move(map);
    gi.seat_count = seats;
    gi.own_seat = own;
    for (int s = 0; s < seats; ++s) {
        gi.team[s] = s;
        gi.spawn_x[s] = 1000 + 500 * s;
        gi.spawn_y[s] = 1000;
    }
    return gi;
}

// An observation at a tick with every seat alive, visible, idle at (x, y) = (0, 0)
// and knives in hand; the map's wall objects all intact.
inline kavro::Obs make_obs(const kavro::GameInfo& gi, std::int64_t tick) {
    kavro::Obs o;
    o.tick = tick;
    o.seat_count = gi.seat_count;
    o.own_seat = gi.own_seat;
    for (int s = 0; s < gi.seat_count; ++s) {
        o.fighters[s] = kavro::Fighter{};
        o.fighters[s][kavro::fs::team] = gi.team[s];
        o.fighters[s][kavro::fs::knives_in_hand] = 3;
        o.fighters[s][kavro::fs::rewind_cd] = 100;
        for (int k = 3; k < kavro::kMaxKnives; ++k) o.knives[s][k][kavro::ks::state] = kavro::KN_ABSENT;
    }
    o.wall_count = gi.map->obj_count < kavro::kMaxObjects ? gi.map->obj_count : kavro::kMaxObjects;
    for (int i = 0; i < o.wall_count; ++i) o.wall_hp[i] = 1000;
    o.amp_next_tick = 200;
    return o;
}

inline kavro::Knife& set_knife(kavro::Knife& k, int state, std::int64_t x, std::int64_t y, std::int64_t dx = 0,
                               std::int64_t dy = 0) {
    k[kavro::ks::state] = state;
    k[kavro::ks::x] = x;
    k[kavro::ks::y] = y;
    k[kavro::ks::dir_x] = dx;
    k[kavro::ks::dir_y] = dy;
    return k;
}

inline void place(kavro::Fighter& f, std::int64_t x, std::int64_t y, std::int64_t vx = 0, std::int64_t vy = 0) {
    f[kavro::fs::x] = x;
    f[kavro::fs::y] = y;
    f[kavro::fs::vx] = vx;
    f[kavro::fs::vy] = vy;
}

// The bot record is large; tests keep it on the heap.
inline std::unique_ptr<Bot> make_bot(const kavro::GameInfo& gi) {
    auto b = std::make_unique<Bot>();
    b->init(gi);
    return b;
}

// A game state on the map: seats idle at the given points, knives in hand.
inline kavro::Game make_game(const kavro::GameInfo& gi, std::int64_t tick = 10) {
    kavro::Game g;
    g.cfg = gi.cfg;
    g.map = gi.map;
    g.seat_count = gi.seat_count;
    g.tick = tick;
    for (int s = 0; s < gi.seat_count; ++s) {
        g.fighters[s][kavro::fs::team] = gi.team[s];
        g.fighters[s][kavro::fs::knives_in_hand] = 3;
        g.fighters[s][kavro::fs::rewind_cd] = 100;
        g.spawn_x[s] = gi.spawn_x[s];
        g.spawn_y[s] = gi.spawn_y[s];
        for (int k = 3; k < kavro::kMaxKnives; ++k) g.knives[s][k][kavro::ks::state] = kavro::KN_ABSENT;
    }
    for (auto& hp : g.wall_hp) hp = kavro::kUnreportedWallHp;
    g.amp_next_tick = -1;
    return g;
}

inline void put(kavro::Game& g, int s, std::int64_t x, std::int64_t y, std::int64_t vx = 0, std::int64_t vy = 0) {
    place(g.fighters[s], x, y, vx, vy);
    g.fighters[s][kavro::fs::prev_x] = x;
    g.fighters[s][kavro::fs::prev_y] = y;
    for (int k = 0; k < 3; ++k) {
        g.knives[s][k][kavro::ks::x] = x;
        g.knives[s][k][kavro::ks::y] = y;
    }
}

}  // namespace botworld
