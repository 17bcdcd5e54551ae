// What the bot keeps between ticks: the navigation grid, a belief about every
// enemy seat, the rings of its own past ticks and the rewind histories. Fixed
// arrays only; the player holds one per process.
#pragma once
#include <cstdint>

#include "bot/world/history.hpp"
#include "bot/world/nav.hpp"
#include "match/protocol.hpp"

namespace kavro::bot {

// What the bot believes about one seat's fighter, also while it is unseen.
struct EnemyTrack {
    bool alive = false;
    bool seen = false;
    std::int64_t last_seen = -100;
    std::int64_t x = 0, y = 0;
    std::int64_t vx = 0, vy = 0;
    std::int64_t svx = 0, svy = 0;
    std::int64_t jink = 0;
    std::int64_t knives_in_hand = 3;
    std::int64_t throw_cd = 0;
    std::int64_t recall_cd = 0;
    std::int64_t rewind_cd = 100;
    std::int64_t dash_cd = 0;
    std::int64_t amp = 0;
    std::int64_t safe = 0;
    std::int64_t phase = 0, phase_timer = 0;
    std::int64_t dir_x = 0, dir_y = 0;
    std::int64_t rewind_x = 0, rewind_y = 0;
    std::int64_t kicked_by = -1;
    Knife knives[kMaxKnives];
    bool knives_valid = false;
    Trail trail;  // the positions a rewind would travel back through
};

// One past tick of the bot's own: its fighter and knives as observed and
// the answer it sent.
struct OwnTick {
    Fighter fighter;
    Knife knives[kMaxKnives];
    Action action;
    bool valid = false;
};

struct World {
    static constexpr int kRing = 32;  // own ticks kept

    NavGrid nav;
    EnemyTrack tracks[kMaxSeats];
    OwnTick own[kRing];  // at slot(tick)
    std::int64_t last_kick_tick = -100;
    std::int64_t last_kick_x = 0, last_kick_y = 0;
    std::int32_t alive_count = 0;
    std::int64_t last_death_tick = 0;
    // The sixteen directions every 22.5 degrees, length 1000.
    std::int64_t dir_cos[16] = {};
    std::int64_t dir_sin[16] = {};
    // Rewind histories of every seat, rebuilt from the observations.
    HistoryTracker histories;

    // Ring slot of a tick; in range for every tick, negative ones included.
    static int slot(std::int64_t tick);
};

// The world at the start of a match: tracks at the spawns, no own past.
void init_world(World& w, const GameInfo& gi);

// The navigation grid for an observation (rebuilt when the map changed),
// searched from the own position, and the beliefs about every seat. False,
// with nothing touched, when the own fighter is dead.
bool update_world(World& w, const GameInfo& gi, const Obs& obs);

// Beliefs about every enemy seat; once per decided tick, after the search.
void update_tracks(World& w, const GameInfo& gi, const Obs& obs);

// Stores the tick's own fighter, own knives and answer in the ring.
void remember(World& w, const GameInfo& gi, const Obs& obs, const Action& answer);

}  // namespace kavro::bot
