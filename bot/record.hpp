// The recorders the rating stages report to: NoRecord, whose calls compile
// to nothing, for every untraced decision, and CandRecord, one candidate of
// a traced decision (bot/trace.hpp).
#pragma once
#include <cstdint>

#include "bot/candidates/candidates.hpp"
#include "match/protocol.hpp"

namespace kavro::bot {

// The terms a rating is the sum of: the rating of a surviving play-out, the
// look-ahead adjustments, and the rating of a death (alone, for a play-out
// the own fighter died in).
enum Term : int {
    T_KICKED_BACK,
    T_POINTS,
    T_THROW_INVITES_KICK,
    T_KICK_LANDED,
    T_ENEMY_KNIFE_PASSED,
    T_ATTACK_IN_DODGE,
    T_AMP,
    T_KNIVES_HELD,
    T_BY_KIND,
    T_IDLE_REWIND,
    T_OWN_KNIVES,
    T_FOOTING,
    T_CORNERED,
    T_ENEMY_KNIFE_THREATS,
    T_TARGET_POSITION,
    T_CROSSFIRE,
    T_ENEMY_REWIND,  // look-ahead: every enemy rewinds as soon as it can
    T_REWIND_DODGE,  // look-ahead: the enemies sidestep the own rewind
    T_THROW_DODGE,   // look-ahead: the enemies sidestep the own throw
    T_KICK_CHECK,    // look-ahead: the kicked enemy backs away
    T_DEATH,
    kTerms
};

// The recorder of a decision without a trace: every call is a no-op.
struct NoRecord {
    static constexpr bool kOn = false;
    static std::int64_t term(int, std::int64_t v) { return v; }
    static void step(std::int64_t, std::int64_t) {}
};

// One candidate of a traced decision.
struct CandRecord {
    static constexpr bool kOn = true;
    static constexpr int kMaxPath = 32;  // positions kept: the start and the play-out's ticks

    Action a;
    CandSrc src = CandSrc::idle;
    bool rated = false;  // its rating took part in the choice
    bool died = false;
    std::int64_t r = 0;  // the rating, when rated
    std::int64_t t[kTerms] = {};
    int path_n = 0;  // positions in path (x, y pairs)
    std::int64_t path[2 * kMaxPath] = {};

    void reset(const Action& act, CandSrc s) {
        a = act;
        src = s;
        rated = died = false;
        r = 0;
        for (std::int64_t& v : t) v = 0;
        path_n = 0;
    }
    std::int64_t term(int k, std::int64_t v) {
        t[k] += v;
        return v;
    }
    void step(std::int64_t x, std::int64_t y) {
        if (path_n >= kMaxPath) return;
        path[2 * path_n] = x;
        path[2 * path_n + 1] = y;
        ++path_n;
    }
};

}  // namespace kavro::bot
