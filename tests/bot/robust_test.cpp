/*
 * Drives the bot's world model with configuration values far outside any sensible range and checks
 * only that the calls return. Each pass changes one Config field, builds a map, bot and
 * observation, fills the bot's own action history, refreshes the model for three ticks in a row
 * and then runs the look-aheads on the state this leaves. No result is compared, so a failure
 * shows as a crash or a hang.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "bot/bot.hpp"
#include "bot/model/enemy_model.hpp"
#include "bot/model/predict.hpp"
#include "bot/model/safe_move.hpp"
#include "bot/rating/look_aheads.hpp"
#include "bot/tick.hpp"
#include "geometry/intmath.hpp"
#include "world.hpp"

using namespace kavro;
using namespace kavro::bot;

namespace {

// Runs one decided tick's world model: tracking, both predicted states and
// every look-ahead, from a three-seat match with hidden and visible enemies.
void run_world(const Config& cfg, std::int64_t tick) {
    GameInfo gi = botworld::make_info(botworld::make_map({"000000000000", "000000000000", "000110000300",
                                                          "000110000300", "000000000000", "000000000000"}),
                                      3);
    // Replaces the settings after make_info has built the match, but before make_bot, so the bot
    // is set up with the absurd value too.
    gi.cfg = cfg;
    auto bot = botworld::make_bot(gi);
    Obs obs = botworld::make_obs(gi, tick);
    botworld::place(obs.fighters[0], 1250, 1250, 100, 0);
    botworld::place(obs.fighters[1], 4250, 1250, -100, 50);
    obs.fighters[2][fs::visible] = 0;
    botworld::set_knife(obs.knives[1][0], KN_FLYING, 3000, 1250, -1000);
    botworld::set_knife(obs.knives[2][1], KN_RETURNING, 0, 0, 700)[ks::recall_delay] = 3;
    World& w = bot->world;
    const Params& p = bot->params;
    // Records the 40 ticks before the current one. For tick 0 these are -40 to -1, so World::slot
    // has to cope with negative ticks.
    for (std::int64_t t = tick - 40; t < tick; ++t) {
        OwnTick& own = w.own[World::slot(t)];
        own.fighter = obs.fighters[0];
        own.action.move_x = 1000;
        own.valid = true;
    }
    Game a, b;
    for (int i = 0; i < 3; ++i) {
        obs.tick = tick + i;
        refresh(w, p, gi, obs, a, b);
    }
    const Tick t(gi, obs, b);
    Action kick, throw_at, move;
    kick.kind = ACT_KICK;
    kick.dir_x = 1000;
    throw_at.kind = ACT_THROW;
    throw_at.dir_x = 1000;
    move.move_y = 1000;
    for (int seat = 0; seat < 3; ++seat) enemy_act(w, t, p, b, seat, seat, 3);
    kick_hits_retreating_enemy(w, t, p, kick);
    enemy_rewind_death_step(w, t, p, move);
    eval_rewind_dual_dodge(w, t, p);
    eval_throw_dual_dodge(w, t, p, throw_at);
    std::int64_t dx = 0, dy = 0;
    // dx and dy start at zero, so the wish passed on below is defined even if no direction is
    // found.
    w.nav.dir_to(1250, 1250, INT64_MAX, INT64_MIN, dx, dy);
    safe_move_dir(w, t, INT64_MIN, 5, tick, {dx, dy});
}

}  // namespace

TEST(WorldModelRobustness, AbsurdSettingsNeverBreakTheModel) {
    struct Setting {
        std::int64_t Config::*field;
        std::int64_t value;
    };
    // Two of these still add up within 64 bits, but multiplying one by 8 already overflows.
    const std::int64_t big = std::int64_t{1} << 60;
    const Setting settings[] = {
        {&Config::KNIVES, -3},
        {&Config::KNIVES, 99},
        {&Config::DELAY, big},
        {&Config::DELAY, -big},
        {&Config::DELAY, 40},
        {&Config::REWIND_BACK, big},
        {&Config::REWIND_BACK, -1},
        {&Config::THROW_PRE, big},
        {&Config::BODY_R, -5},
        {&Config::BODY_R, big},
        {&Config::KNIFE_V, big},
        {&Config::KNIFE_V, 0},
        {&Config::RUN_V, big},
        {&Config::SEE_R, big},
        {&Config::KICK_REACH, INT64_MIN},
        {&Config::COL_START, -big},
        {&Config::COL_EVERY, big},
        {&Config::COL_WARN, INT64_MAX},
        {&Config::WALL_HP, INT64_MAX},
        {&Config::KICK_STUN, INT64_MIN},
        {&Config::DASH_POST, -big},
        {&Config::THROW_CD, INT64_MIN},
        {&Config::RECALL_CD, INT64_MIN},
    };
    for (const Setting& s : settings) {
        for (std::int64_t tick : {std::int64_t{0}, std::int64_t{57}, std::int64_t{-40}}) {
            // A fresh Config each time keeps the settings from adding up: one field differs from
            // the defaults per run.
            Config cfg;
            cfg.*(s.field) = s.value;
            SCOPED_TRACE(testing::Message() << "setting " << s.value << " tick " << tick);
            run_world(cfg, tick);
        }
    }
}
