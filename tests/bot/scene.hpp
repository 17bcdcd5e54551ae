// One decided tick's inputs, built by hand and kept consistent: the match
// information, the bot, the observation, the predicted state and the bot's
// beliefs about the other seats.
#pragma once
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bot/bot.hpp"
#include "bot/candidates/candidates.hpp"
#include "bot/tick.hpp"
#include "world.hpp"

namespace botworld {

using namespace kavro::bot;

using i64 = std::int64_t;

// Tile (or wave) rows of a w x h cell map, every cell c.
inline std::vector<std::string> rows_of(char c, int w = 40, int h = 30) {
    return std::vector<std::string>(h, std::string(w, c));
}

struct Scene {
    kavro::GameInfo gi;
    std::unique_ptr<Bot> bot;
    kavro::Obs obs;
    kavro::Game pred;

    explicit Scene(kavro::MapPtr map, int seats = 2, i64 tick = 100, const kavro::Config& cfg = {}) {
        reset(std::move(map), seats, tick, cfg);
    }

    // Every seat idle at (0, 0) with knives in hand; the bot in seat 0.
    void reset(kavro::MapPtr map, int seats, i64 tick, const kavro::Config& cfg = {}) {
        gi = make_info(std::move(map), seats);
        gi.cfg = cfg;
        bot = make_bot(gi);
        obs = make_obs(gi, tick);
        pred = make_game(gi, tick);
        pred.amp_next_tick = obs.amp_next_tick;
    }

    // A fighter slot, in the observation and in the predicted state alike.
    void set(int seat, int slot, i64 v) {
        obs.fighters[seat][slot] = v;
        pred.fighters[seat][slot] = v;
    }

    // Seat s at (x, y) moving at (vx, vy), seen this tick; the bot's track of
    // another seat says the same.
    void at(int s, i64 x, i64 y, i64 vx = 0, i64 vy = 0) {
        place(obs.fighters[s], x, y, vx, vy);
        put(pred, s, x, y, vx, vy);
        if (s == gi.own_seat) return;
        EnemyTrack& t = bot->world.tracks[s];
        t.alive = t.seen = true;
        t.last_seen = obs.tick;
        t.x = x;
        t.y = y;
        t.vx = t.svx = vx;
        t.vy = t.svy = vy;
    }

    // An own knife in the observation and in the predicted state.
    void knife(int k, int state, i64 x, i64 y, i64 dx = 0, i64 dy = 0) {
        set_knife(obs.knives[gi.own_seat][k], state, x, y, dx, dy);
        set_knife(pred.knives[gi.own_seat][k], state, x, y, dx, dy);
    }
    void knife_slot(int k, int slot, i64 v) {
        obs.knives[gi.own_seat][k][slot] = v;
        pred.knives[gi.own_seat][k][slot] = v;
    }

    // The shortest-path search a decided tick runs first, from the bot's
    // observed position.
    void search() {
        const kavro::Fighter& me = obs.fighters[gi.own_seat];
        bot->world.nav.search(me[kavro::fs::x], me[kavro::fs::y]);
    }

    // The tick the stages work from: the observation and the predicted state.
    Tick tick() const { return Tick(gi, obs, pred); }

    // The candidate list for the situation st.
    CandList candidates(const Situation& st) {
        search();
        return gen_candidates(bot->world, tick(), bot->params, st);
    }
};

// Readable candidate lists for failure messages.
inline std::string describe(const kavro::Action& a) {
    std::ostringstream s;
    s << "{move " << a.move_x << ' ' << a.move_y << " kind " << a.kind << " dir " << a.dir_x << ' ' << a.dir_y
      << " skill " << a.skill << " knife " << a.knife << '}';
    return s.str();
}

inline std::string describe(const CandList& l) {
    std::string s;
    for (int i = 0; i < l.n; ++i) s += std::to_string(i) + ' ' + describe(l.items[i]) + '\n';
    return s;
}

inline int count_kind(const CandList& l, int kind) {
    int n = 0;
    for (int i = 0; i < l.n; ++i) n += l.items[i].kind == kind;
    return n;
}

inline bool same_action(const kavro::Action& a, const kavro::Action& b) {
    return a.move_x == b.move_x && a.move_y == b.move_y && a.kind == b.kind && a.dir_x == b.dir_x &&
        a.dir_y == b.dir_y && a.skill == b.skill && a.knife == b.knife && a.message == b.message && a.valid == b.valid;
}

inline kavro::Action make_action(i64 mx, i64 my, i64 kind = 0, i64 dx = 0, i64 dy = 0, i64 skill = 0, i64 knife = 0) {
    kavro::Action a;
    a.move_x = mx;
    a.move_y = my;
    a.kind = kind;
    a.dir_x = dx;
    a.dir_y = dy;
    a.skill = skill;
    a.knife = knife;
    return a;
}

}  // namespace botworld
