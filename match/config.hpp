// Match settings: 81 signed 64-bit values named by their keys.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace kavro {

struct Config {
    std::int64_t MODE = 0;
    std::int64_t STEPS = 1800;
    std::int64_t DELAY = 2;
    std::int64_t BODY_R = 400;
    std::int64_t RUN_V = 250;
    std::int64_t ACC = 250;
    std::int64_t KNIVES = 3;
    std::int64_t KNIFE_R = 250;
    std::int64_t KNIFE_V = 750;
    std::int64_t RANGE = 9000;
    std::int64_t THROW_PRE = 5;
    std::int64_t THROW_POST = 2;
    std::int64_t THROW_MOVE = 50;
    std::int64_t THROW_CD = 20;
    std::int64_t CLASH = 1;
    std::int64_t RECALL_DELAY = 10;
    std::int64_t RECALL_V = 700;
    std::int64_t RECALL_CD = 60;
    std::int64_t CATCH_R = 600;
    std::int64_t REWIND_T = 80;
    std::int64_t REWIND_DUR = 10;
    std::int64_t REWIND_MIN = 40;
    std::int64_t REWIND_PRE = 0;
    std::int64_t REWIND_SAFE = 6;
    std::int64_t REWIND_BACK = 60;
    std::int64_t REWIND_ANY = 1;
    std::int64_t REWIND_USES = 0;
    std::int64_t REWIND_START = 100;
    std::int64_t REWIND_CD = 200;
    std::int64_t REWIND_KNIVES = 1;
    std::int64_t REWIND_KV = 1500;
    std::int64_t KICK_PRE = 2;
    std::int64_t KICK_POST = 5;
    std::int64_t KICK_REACH = 1700;
    std::int64_t KICK_COS = 500;
    std::int64_t KICK_V = 600;
    std::int64_t KICK_KEEP = 800;
    std::int64_t KICK_STUN = 12;
    std::int64_t DASH_V = 750;
    std::int64_t DASH_PRE = 2;
    std::int64_t DASH_T = 4;
    std::int64_t DASH_POST = 2;
    std::int64_t DASH_CD = 20;
    std::int64_t DASH_KICK = 1;
    std::int64_t SEE_R = 2500;
    std::int64_t EXPOSE = 20;
    std::int64_t LOS_WALL = 1;
    std::int64_t LOS_GRASS = 1;
    std::int64_t WALL_HP = 1;
    std::int64_t WALL_THIN = 1;
    std::int64_t WALL_BIG = 1;
    std::int64_t WALL_DAZE = 15;
    std::int64_t DAZE_V = 125;
    std::int64_t AMP_START = 200;
    std::int64_t AMP_HOLD = 20;
    std::int64_t AMP_DUR = 300;
    std::int64_t AMP_SPEED = 150;
    std::int64_t AMP_CD = 50;
    std::int64_t AMP_DASH = 1;
    std::int64_t AMP_THROW = 1;
    std::int64_t AMP_VISION = 0;
    std::int64_t SCORE_KILL = 2;
    std::int64_t SCORE_RECALL = 1;
    std::int64_t SCORE_SWEEP = 1;
    std::int64_t SCORE_PIT = 1;
    std::int64_t SCORE_KICK = 2;
    std::int64_t SCORE_KICKBACK = 3;
    std::int64_t SCORE_WIN = 2;
    std::int64_t SCORE_R1 = 3;
    std::int64_t SCORE_R2 = 2;
    std::int64_t SCORE_R3 = 1;
    std::int64_t SCORE_TIME = 0;
    std::int64_t SCORE_SELF = 0;
    std::int64_t AMP_SAFE = 20;
    std::int64_t AMP_RESPAWN = 100;
    std::int64_t AMP_R = 800;
    std::int64_t COL_START = 400;
    std::int64_t COL_EVERY = 40;
    std::int64_t COL_WARN = 30;
    std::int64_t MSG_MAX = 65535;
    std::int64_t SPAWN_JIT = 1000;
};

struct CfgItem {
    std::string_view key;
    std::int64_t Config::*field;
};

// The key table, in the order keys are looked up.
const std::vector<CfgItem>& cfg_items();

// The setting named key, or null when there is none.
const CfgItem* find_setting(std::string_view key);

// Applies a settings line (the text after "CFG", without the line break):
// blank- or CR-separated KEY=VALUE tokens, left to right. Malformed tokens and
// unknown keys are skipped; nothing fails.
void apply_settings(Config& cfg, std::string_view line);

// Parses a base-10 integer the way strtoll does (leading white space, one sign,
// saturation out of range). False when the text is empty or not fully consumed.
bool parse_i64(std::string_view text, std::int64_t& out);

// KNIVES clamped to the 1..5 knife records every seat has.
inline int knife_count(const Config& c) { return c.KNIVES < 1 ? 1 : (c.KNIVES > 5 ? 5 : static_cast<int>(c.KNIVES)); }

}  // namespace kavro
