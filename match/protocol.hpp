// The text protocol between host and player: the records it carries and its
// readers and writer.
#pragma once
#include <cstdint>
#include <iostream>
#include <memory>

#include "match/config.hpp"
#include "match/map.hpp"

namespace kavro {

constexpr int kMaxSeats = 8;
constexpr int kMaxKnives = 5;
constexpr int kHistCap = 128;
constexpr int kFighterSlots = 455;
constexpr int kKnifeSlots = 11;
constexpr int kWireSlots = 26;  // fighter slots sent per tick
constexpr int kKnifeWire = 8;   // knife slots sent per tick

// Fighter record slots.
namespace fs {
enum : int {
    alive = 0,
    visible = 1,
    x = 2,
    y = 3,
    vx = 4,
    vy = 5,
    facing = 6,
    phase = 7,
    phase_timer = 8,
    dir_x = 9,
    dir_y = 10,
    dash_cd = 11,
    throw_cd = 12,
    recall_cd = 13,
    rewind_cd = 14,
    knives_in_hand = 15,
    mark_set = 16,
    mark_x = 17,
    mark_y = 18,
    mark_timer = 19,
    safe = 20,
    exposed = 21,
    kills = 22,
    message = 23,
    amp = 24,
    amp_hold = 25,
    hist_len = 26,
    hist_x = 27,
    hist_y = 155,
    hist_seen = 283,
    team = 411,
    dashing = 412,
    kicked_by = 413,
    kicked_tick = 414,
    death_tick = 415,
    death_cause = 416,
    killer = 417,
    prev_x = 418,
    prev_y = 419,
    move_x = 420,
    move_y = 421,
    frozen = 422,
    ghost = 423,
    dash_pit = 424,
    n_throws = 425,
    n_kicks = 426,
    n_dashes = 427,
    n_recalls = 428,
    n_rewinds = 429,
    n_catches = 430,
    n_clashes = 431,
    n_dash_kicks = 432,
    n_knife_kills = 433,
    n_pit_kills = 434,
    n_team_kills = 435,
    n_kick_hits = 436,
    n_return_kills = 437,
    n_kick_escapes = 438,
    n_dodges = 439,
    n_grass_ticks = 440,
    n_dash_ticks = 441,
    n_pit_jumps = 442,
    n_empty_ticks = 443,
    n_wall_hits = 444,
    n_walls_broken = 445,
    n_amps = 446,
    n_wall_slams = 447,
    score = 448,
    kills_by_type = 449,
};
}  // namespace fs

// Action phases of a fighter.
enum Phase : int {
    PH_IDLE = 0,
    PH_THROW_PRE = 1,
    PH_THROW_POST = 2,
    PH_KICK_PRE = 3,
    PH_KICK_POST = 4,
    PH_DASH = 5,
    PH_KNOCKED = 6,
    PH_REWIND = 7,
    PH_DEAD = 8,
};

// Knife record slots.
namespace ks {
enum : int {
    state = 0,
    x = 1,
    y = 2,
    dir_x = 3,
    dir_y = 4,
    range_left = 5,
    recall_delay = 6,
    age = 7,
    hits = 8,
    vanish = 9,
    swept = 10,
};
}  // namespace ks

enum KnifeState : int { KN_HAND = 0, KN_FLYING = 1, KN_GROUND = 2, KN_RETURNING = 3, KN_ABSENT = 4 };

struct Fighter {
    std::int64_t s[kFighterSlots] = {1, 1};
    constexpr Fighter() {
        s[fs::team] = s[fs::kicked_by] = s[fs::kicked_tick] = s[fs::death_tick] = s[fs::killer] = -1;
    }
    std::int64_t& operator[](int i) { return s[i]; }
    const std::int64_t& operator[](int i) const { return s[i]; }
};

struct Knife {
    std::int64_t s[kKnifeSlots] = {};
    std::int64_t& operator[](int i) { return s[i]; }
    const std::int64_t& operator[](int i) const { return s[i]; }
};

enum ActionKind : int { ACT_NONE = 0, ACT_THROW = 1, ACT_KICK = 2, ACT_DASH = 3 };
enum SkillKind : int { SKILL_NONE = 0, SKILL_RECALL = 1, SKILL_REWIND = 2 };

struct Action {
    std::int64_t move_x = 0, move_y = 0, kind = 0, dir_x = 0, dir_y = 0, skill = 0, knife = 0, message = 0;
    bool valid = true;
};

struct GameInfo {
    Config cfg;
    MapPtr map;
    std::int32_t seat_count = 0;
    std::int32_t own_seat = 0;
    std::int64_t team[kMaxSeats] = {};
    std::int64_t spawn_x[kMaxSeats] = {};
    std::int64_t spawn_y[kMaxSeats] = {};
    std::int64_t seat_extra_a = 0;
    std::int64_t seat_extra_b = 0;
};

struct Obs {
    std::int64_t tick = 0;
    std::int32_t seat_count = 0;
    std::int32_t own_seat = 0;
    Fighter fighters[kMaxSeats];
    Knife knives[kMaxSeats][kMaxKnives];
    std::int32_t wall_count = 0;
    std::int64_t wall_hp[kMaxObjects] = {};
    std::int64_t amp_present = 0;
    std::int64_t amp_next_tick = -1;
};

// Reads the match header. False on any failure, including an own seat outside
// 0 .. seat count - 1.
bool read_info(std::istream& in, GameInfo& gi);

// Reads one observation. False on any failure, including the end of input.
bool read_obs(std::istream& in, const GameInfo& gi, Obs& o);

// Replaces the shared map by a copy without the wall objects that fell.
void sync_map(GameInfo& gi, const Obs& o);

// Writes the eight action integers as one line and flushes.
void write_action(std::ostream& out, const Action& a);

}  // namespace kavro
