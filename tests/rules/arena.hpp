// Small hand-made arenas for the rules tests: a map from text rows and a Game
// set up the way a caller must before the first step.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "match/config.hpp"
#include "match/map.hpp"
#include "match/protocol.hpp"
#include "rules/game.hpp"

namespace kavro::test {

using i64 = std::int64_t;

// Tile rows use '0' floor, '1' wall, '2' pit, '3' grass; wave rows use '0'..'9'
// for waves and '.' for none (all '.' when omitted).
inline MapPtr make_map(const std::vector<std::string>& tiles, std::vector<std::string> waves = {}) {
    const std::size_t w = tiles.at(0).size(), h = tiles.size();
    if (waves.empty()) waves.assign(h, std::string(w, '.'));
    std::ostringstream text;
    text << "MAP " << w << ' ' << h << " 500\n";
    for (const std::string& r : tiles) text << r << '\n';
    text << "WAVE\n";
    for (const std::string& r : waves) text << r << '\n';
    auto m = std::make_shared<Map>();
    std::istringstream in(text.str());
    if (!read_map(in, *m)) return nullptr;
    return m;
}

inline MapPtr open_map(int w, int h) { return make_map(std::vector<std::string>(h, std::string(w, '0'))); }

inline Action move_to(i64 x, i64 y) {
    Action a;
    a.move_x = x;
    a.move_y = y;
    return a;
}

inline Action act(i64 kind, i64 dx, i64 dy) {
    Action a;
    a.kind = kind;
    a.dir_x = dx;
    a.dir_y = dy;
    return a;
}

inline Action skill(i64 which, i64 knife = 0) {
    Action a;
    a.skill = which;
    a.knife = knife;
    return a;
}

// A Game built like a caller builds one from an observation: every fighter idle
// at its spawn with all its knives in hand, each seat its own team, the reported
// wall objects at WALL_HP and the rest at 2^40, no amp scheduled, events on.
struct Arena {
    Game g;
    std::array<Action, kMaxSeats> next{};  // actions of the next step, reset after it

    Arena(MapPtr map, std::initializer_list<std::pair<i64, i64>> at, const Config& cfg = Config{}) {
        g.cfg = cfg;
        g.map = std::move(map);
        g.seat_count = static_cast<std::int32_t>(at.size());
        g.tick = 0;
        const int kn = knife_count(cfg);
        int s = 0;
        for (const auto& [x, y] : at) {
            g.spawn_x[s] = x;
            g.spawn_y[s] = y;
            Fighter& f = g.fighters[s];
            f[fs::team] = s;
            place(s, x, y);
            f[fs::knives_in_hand] = kn;
            for (int k = 0; k < kMaxKnives; ++k) {
                Knife& K = g.knives[s][k];
                K[ks::state] = k < kn ? KN_HAND : KN_ABSENT;
                K[ks::x] = k < kn ? x : 0;
                K[ks::y] = k < kn ? y : 0;
            }
            ++s;
        }
        const int objs = g.map ? g.map->obj_count : 0;
        for (int o = 0; o < kMaxObjects; ++o) g.wall_hp[o] = o < objs ? cfg.WALL_HP : kUnreportedWallHp;
        g.amp_present = 0;
        g.amp_next_tick = -1;
        g.record_events = true;
    }

    Fighter& f(int s) { return g.fighters[s]; }
    Knife& knife(int s, int k) { return g.knives[s][k]; }

    // Moves a fighter (and the knives it holds) as if it had stood there all along.
    void place(int s, i64 x, i64 y) {
        Fighter& F = g.fighters[s];
        F[fs::x] = F[fs::prev_x] = x;
        F[fs::y] = F[fs::prev_y] = y;
        for (Knife& K : g.knives[s])
            if (K[ks::state] == KN_HAND) K[ks::x] = x, K[ks::y] = y;
    }

    // Puts knife k of seat s in flight (or on its way back) from (x, y).
    void fly(int s, int k, i64 x, i64 y, i64 dx, i64 dy, i64 state = KN_FLYING, i64 range = 9000) {
        Knife& K = g.knives[s][k];
        K = Knife{};
        K[ks::state] = state;
        K[ks::x] = x;
        K[ks::y] = y;
        if (state == KN_FLYING) {
            K[ks::dir_x] = dx;
            K[ks::dir_y] = dy;
            K[ks::range_left] = range;
        }
        recount(s);
    }

    void recount(int s) {
        i64 held = 0;
        for (int k = 0; k < knife_count(g.cfg); ++k) held += g.knives[s][k][ks::state] == KN_HAND;
        g.fighters[s][fs::knives_in_hand] = held;
    }

    // A position history of n entries, entry i from pos(i); the fighter stands
    // on the last one, which is the state the history mode leaves after a tick.
    template <class Pos>
    void history(int s, int n, Pos pos) {
        Fighter& F = g.fighters[s];
        F[fs::hist_len] = n;
        for (int i = 0; i < n; ++i) {
            const auto [x, y] = pos(i);
            F[fs::hist_x + i] = x;
            F[fs::hist_y + i] = y;
            F[fs::hist_seen + i] = -2;
        }
        const auto [x0, y0] = pos(0);
        F[fs::mark_x] = x0;
        F[fs::mark_y] = y0;
        const auto [xl, yl] = pos(n - 1);
        place(s, xl, yl);
    }

    void step() {
        g.step(next.data());
        next = {};
    }

    void run(int ticks) {
        for (int i = 0; i < ticks; ++i) step();
    }

    // Events of one kind, in log order.
    std::vector<Event> events(i64 kind) const {
        std::vector<Event> out;
        for (const Event& e : g.events)
            if (e.kind == kind) out.push_back(e);
        return out;
    }
    std::vector<i64> kinds() const {
        std::vector<i64> out;
        for (const Event& e : g.events) out.push_back(e.kind);
        return out;
    }
};

// Describes the first field in which two games differ; empty when they agree
// in everything a caller can observe or a later step could read. Shared maps
// count as equal when they are the same object or have the same tiles.
inline std::string first_difference(const Game& a, const Game& b) {
    std::ostringstream d;
    auto same_map = [](const MapPtr& p, const MapPtr& q) {
        return p == q || (p && q && p->width == q->width && p->tile == q->tile && p->wave == q->wave);
    };
    for (const CfgItem& it : cfg_items())
        if (a.cfg.*(it.field) != b.cfg.*(it.field)) d << "cfg " << it.key << "; ";
    if (!same_map(a.map, b.map)) d << "map; ";
    if (a.seat_count != b.seat_count) d << "seat_count; ";
    for (int s = 0; s < kMaxSeats; ++s) {
        for (int i = 0; i < kFighterSlots; ++i)
            if (a.fighters[s][i] != b.fighters[s][i])
                d << "fighter " << s << " slot " << i << ": " << a.fighters[s][i] << " vs " << b.fighters[s][i] << "; ";
        for (int k = 0; k < kMaxKnives; ++k)
            for (int i = 0; i < kKnifeSlots; ++i)
                if (a.knives[s][k][i] != b.knives[s][k][i])
                    d << "knife " << s << "/" << k << " slot " << i << ": " << a.knives[s][k][i] << " vs "
                      << b.knives[s][k][i] << "; ";
        if (a.spawn_x[s] != b.spawn_x[s] || a.spawn_y[s] != b.spawn_y[s]) d << "spawn " << s << "; ";
    }
    if (a.tick != b.tick) d << "tick " << a.tick << " vs " << b.tick << "; ";
    if (a.over != b.over || a.winner != b.winner) d << "over/winner; ";
    if (a.record_events != b.record_events) d << "record_events; ";
    if (a.events != b.events) d << "events (" << a.events.size() << " vs " << b.events.size() << "); ";
    if (!same_map(a.live_map, b.live_map) || a.live_map_stage != b.live_map_stage || a.live_map_rev != b.live_map_rev)
        d << "live map; ";
    for (int o = 0; o < kMaxObjects; ++o)
        if (a.wall_hp[o] != b.wall_hp[o]) d << "wall_hp " << o << "; ";
    if (a.map_rev != b.map_rev) d << "map_rev; ";
    if (a.amp_present != b.amp_present || a.amp_next_tick != b.amp_next_tick) d << "amp; ";
    if (a.snaps != b.snaps) d << "snaps; ";
    return d.str();
}

}  // namespace kavro::test
