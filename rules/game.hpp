// The rules model: a complete, deterministic, integer-only match state that
// advances by one tick per step. Cheap to copy; copies share the read-only
// map, the live-map cache and the optional snapshot ring.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "match/config.hpp"
#include "match/map.hpp"
#include "match/protocol.hpp"
#include "rules/walls.hpp"

namespace kavro {

enum EventKind : int {
    EV_THROW = 0,
    EV_RELEASE = 1,
    EV_DROP = 2,
    EV_WALL_STOP = 3,
    EV_CLASH = 4,
    EV_RECALL = 5,
    EV_RETURN = 6,
    EV_CATCH = 7,
    EV_KNIFE_LOST = 8,
    EV_KICK = 9,
    EV_KICK_DONE = 10,
    EV_DASH = 11,
    EV_DASH_END = 12,
    EV_KNIFE_HIT = 13,
    EV_KICK_HIT = 14,
    EV_OVER_PIT = 15,
    EV_DEATH = 16,
    EV_COL_WARN = 17,
    EV_COLLAPSE = 18,
    EV_MATCH_OVER = 19,
    EV_REWIND_CAST = 20,
    EV_REWIND_START = 21,
    EV_REWIND_END = 22,
    EV_KICK_ESCAPE = 23,
    EV_WALL_DAMAGE = 24,
    EV_WALL_BROKEN = 25,
    EV_AMP_SPAWN = 26,
    EV_AMP_TAKEN = 27,
    EV_DAZED = 28,
    EV_SCORE = 29,
};

// Kill types: what scored a kill (bonus settings in brackets).
enum KillType : int {
    KILL_PLAIN = 0,     // flying knife
    KILL_RECALL = 1,    // returning knife [SCORE_RECALL]
    KILL_SWEEP = 2,     // knife pulled back by a rewind [SCORE_SWEEP]
    KILL_PIT = 3,       // knocked into a pit [SCORE_PIT]
    KILL_KICK = 4,      // flying knife of the kicker [SCORE_KICK]
    KILL_KICKBACK = 5,  // returning knife of the kicker [SCORE_KICKBACK]
};

// What a fighter died of (its death_cause; 0 while alive).
enum DeathCause : int {
    DEATH_NONE = 0,
    DEATH_KNIFE = 1,
    DEATH_PIT = 2,
};

struct Event {
    std::int64_t tick = 0, kind = 0, a = 0, b = 0, c = 0, d = 0;
    bool operator==(const Event&) const = default;
};

// rewind_cd of a fighter whose rewinds are used up: no countdown reaches it.
constexpr std::int64_t kRewindUsedUp = 1000000;

struct TickScratch;

class Game {
public:
    struct Snap {
        std::int64_t tick = 0;
        Fighter fighters[kMaxSeats];
        Knife knives[kMaxSeats][kMaxKnives];
        std::int64_t vis[kMaxSeats] = {};
    };

    Config cfg{zero_config()};
    MapPtr map;
    std::int32_t seat_count = 0;
    Fighter fighters[kMaxSeats];
    Knife knives[kMaxSeats][kMaxKnives];
    std::int64_t tick = 0;
    bool over = false;
    std::int64_t winner = -2;
    bool record_events = false;
    std::vector<Event> events;
    MapPtr live_map;
    std::int64_t live_map_stage = -1;
    std::int64_t wall_hp[kMaxObjects] = {};
    std::int64_t map_rev = 0;
    std::int64_t live_map_rev = -1;
    std::int64_t amp_present = 0;
    std::int64_t amp_next_tick = 0;
    std::shared_ptr<std::vector<Snap>> snaps;
    std::int64_t spawn_x[kMaxSeats] = {};
    std::int64_t spawn_y[kMaxSeats] = {};

    // The map with collapsed cells turned to pits and destroyed walls to floor;
    // rebuilt only when the collapse stage or the wall state changed.
    const Map* current_map();

    // Advances the match by one tick; actions are indexed by seat (8 entries,
    // the first seat_count read).
    void step(const Action* actions);

    void start_action(int seat, const Action& a);
    void cast_skill(int seat, const Action& a);
    void begin_rewind(int seat);
    void check_over();

    // Copies the seats' records and what each seat sees into out.
    void take_snapshot(Snap& out) const;
    // The ring entry that holds (or last held) the snapshot of tick; snaps
    // must be set and non-empty.
    const Snap& snapshot_at(std::int64_t tick) const;

    // Bit 1: an intact wall lies between fighters a and b; bit 2: grass hides
    // beyond sight range from a.
    int sight_block(int a, int b) const;
    // Bit i set when seat i sees fighter a.
    std::int64_t vis_mask(int a) const;

private:
    static Config zero_config();
    void add_event(std::int64_t kind, std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d);
    int knife_n() const { return knife_count(cfg); }
    int seats() const;
    int sight_cell(std::int64_t c, std::int64_t r) const;

    void intake(const Action* actions);
    void move_fighters(const Map& live);
    void rewind_travel(int s);
    void separate(const Map& live);
    void record_history();
    void carry_knives();
    void phase_ends(const Map& live, TickScratch& t);
    void end_rewind(int s);
    void release_throw(int s, const Map& live, TickScratch& t);
    void land_kicks(const Map& live, TickScratch& t);
    void move_knives(const Map& live, TickScratch& t);
    void fly_knives(const Map& live, TickScratch& t);
    void clash_knives(TickScratch& t);
    void finish_knife_path(int s, int k, TickScratch& t);
    void knife_hits(int s, int k, TickScratch& t);
    void damage_walls(TickScratch& t);
    void apply_kicks(TickScratch& t);
    void end_of_tick(const Map& live, TickScratch& t);
    void fall_into_pits(const Map& live, TickScratch& t);
    void kill(int v, const TickScratch& t);
    void count_knives_and_ticks();
    void run_down_cooldowns();
    void announce_collapses();
    void contest_amp();
    void write_snapshot();
    std::size_t snap_index(std::int64_t t) const;
};

}  // namespace kavro
