/*
 * Turns the text of a settings line into values in a Config. apply_settings cuts the line into
 * tokens and has parse_i64 read the number after the '='; find_setting then looks the key up in
 * the table from cfg_items, whose member pointer says which field receives the number. A field is
 * written only once both number and key are accepted, so a bad token leaves the earlier value in
 * place. No range is checked on the way: any 64-bit value can land in a field, and code that needs
 * limits applies them itself, as knife_count does for KNIVES.
 */
#include "match/config.hpp"

#include <cctype>
#include <cstdint>
#include <limits>

namespace kavro {

// Pairs each key with a pointer to the member of the same name, so a field can be chosen at run
// time; a Config field without an entry here cannot be set from text. The order need not follow
// the struct (REWIND_KNIVES stands before REWIND_MIN here, after it there) because the pairing is
// by name. The table is built on the first call and lives until the program ends, so references
// and pointers into it stay valid.
const std::vector<CfgItem>& cfg_items() {
    static const std::vector<CfgItem> items = {{"MODE", &Config::MODE},
                                               {"STEPS", &Config::STEPS},
                                               {"DELAY", &Config::DELAY},
                                               {"BODY_R", &Config::BODY_R},
                                               {"RUN_V", &Config::RUN_V},
                                               {"ACC", &Config::ACC},
                                               {"KNIVES", &Config::KNIVES},
                                               {"KNIFE_R", &Config::KNIFE_R},
                                               {"KNIFE_V", &Config::KNIFE_V},
                                               {"RANGE", &Config::RANGE},
                                               {"THROW_PRE", &Config::THROW_PRE},
                                               {"THROW_POST", &Config::THROW_POST},
                                               {"THROW_MOVE", &Config::THROW_MOVE},
                                               {"THROW_CD", &Config::THROW_CD},
                                               {"CLASH", &Config::CLASH},
                                               {"RECALL_DELAY", &Config::RECALL_DELAY},
                                               {"RECALL_V", &Config::RECALL_V},
                                               {"RECALL_CD", &Config::RECALL_CD},
                                               {"CATCH_R", &Config::CATCH_R},
                                               {"REWIND_T", &Config::REWIND_T},
                                               {"REWIND_DUR", &Config::REWIND_DUR},
                                               {"REWIND_SAFE", &Config::REWIND_SAFE},
                                               {"REWIND_CD", &Config::REWIND_CD},
                                               {"REWIND_KNIVES", &Config::REWIND_KNIVES},
                                               {"REWIND_MIN", &Config::REWIND_MIN},
                                               {"REWIND_PRE", &Config::REWIND_PRE},
                                               {"REWIND_BACK", &Config::REWIND_BACK},
                                               {"REWIND_ANY", &Config::REWIND_ANY},
                                               {"REWIND_USES", &Config::REWIND_USES},
                                               {"REWIND_START", &Config::REWIND_START},
                                               {"REWIND_KV", &Config::REWIND_KV},
                                               {"KICK_PRE", &Config::KICK_PRE},
                                               {"KICK_POST", &Config::KICK_POST},
                                               {"KICK_REACH", &Config::KICK_REACH},
                                               {"KICK_COS", &Config::KICK_COS},
                                               {"KICK_V", &Config::KICK_V},
                                               {"KICK_KEEP", &Config::KICK_KEEP},
                                               {"KICK_STUN", &Config::KICK_STUN},
                                               {"DASH_V", &Config::DASH_V},
                                               {"DASH_PRE", &Config::DASH_PRE},
                                               {"DASH_T", &Config::DASH_T},
                                               {"DASH_POST", &Config::DASH_POST},
                                               {"DASH_CD", &Config::DASH_CD},
                                               {"DASH_KICK", &Config::DASH_KICK},
                                               {"SEE_R", &Config::SEE_R},
                                               {"EXPOSE", &Config::EXPOSE},
                                               {"LOS_WALL", &Config::LOS_WALL},
                                               {"LOS_GRASS", &Config::LOS_GRASS},
                                               {"WALL_HP", &Config::WALL_HP},
                                               {"WALL_THIN", &Config::WALL_THIN},
                                               {"WALL_BIG", &Config::WALL_BIG},
                                               {"WALL_DAZE", &Config::WALL_DAZE},
                                               {"DAZE_V", &Config::DAZE_V},
                                               {"AMP_HOLD", &Config::AMP_HOLD},
                                               {"AMP_START", &Config::AMP_START},
                                               {"AMP_DUR", &Config::AMP_DUR},
                                               {"AMP_SPEED", &Config::AMP_SPEED},
                                               {"AMP_CD", &Config::AMP_CD},
                                               {"AMP_DASH", &Config::AMP_DASH},
                                               {"AMP_THROW", &Config::AMP_THROW},
                                               {"AMP_VISION", &Config::AMP_VISION},
                                               {"SCORE_KILL", &Config::SCORE_KILL},
                                               {"SCORE_RECALL", &Config::SCORE_RECALL},
                                               {"SCORE_SWEEP", &Config::SCORE_SWEEP},
                                               {"SCORE_PIT", &Config::SCORE_PIT},
                                               {"SCORE_KICK", &Config::SCORE_KICK},
                                               {"SCORE_KICKBACK", &Config::SCORE_KICKBACK},
                                               {"SCORE_WIN", &Config::SCORE_WIN},
                                               {"SCORE_R1", &Config::SCORE_R1},
                                               {"SCORE_R2", &Config::SCORE_R2},
                                               {"SCORE_R3", &Config::SCORE_R3},
                                               {"SCORE_TIME", &Config::SCORE_TIME},
                                               {"SCORE_SELF", &Config::SCORE_SELF},
                                               {"AMP_SAFE", &Config::AMP_SAFE},
                                               {"AMP_RESPAWN", &Config::AMP_RESPAWN},
                                               {"AMP_R", &Config::AMP_R},
                                               {"COL_START", &Config::COL_START},
                                               {"COL_EVERY", &Config::COL_EVERY},
                                               {"COL_WARN", &Config::COL_WARN},
                                               {"MSG_MAX", &Config::MSG_MAX},
                                               {"SPAWN_JIT", &Config::SPAWN_JIT}};
    return items;
}

// Gathers the digits as an unsigned magnitude and applies the sign last, since the magnitude of
// INT64_MIN, 2^63, has no signed 64-bit form. out is written only on success, so a caller's
// default survives a failure.
bool parse_i64(std::string_view s, std::int64_t& out) {
    std::size_t p = 0, n = s.size();
    // strtoll's white space: blank, \t, \n, \v, \f, \r.
    while (p < n && (s[p] == ' ' || (s[p] >= '\t' && s[p] <= '\r'))) ++p;
    bool neg = false;
    // Either sign is consumed, but only '-' sets neg. A second sign is not a digit, so "+-5" fails
    // below.
    if (p < n && (s[p] == '+' || s[p] == '-')) neg = s[p++] == '-';
    std::size_t digits = p;
    std::uint64_t mag = 0;
    bool over = false;
    // The largest magnitude the sign allows: 2^63 for negative numbers, 2^63 - 1 otherwise.
    const std::uint64_t limit = neg ? (1ULL << 63) : static_cast<std::uint64_t>(INT64_MAX);
    while (p < n && s[p] >= '0' && s[p] <= '9') {
        std::uint64_t d = static_cast<std::uint64_t>(s[p] - '0');
        // Tested before multiplying, so mag itself never overflows: mag * 10 + d stays within
        // limit exactly when mag <= (limit - d) / 10. With mag = 922337203685477580 and the
        // positive limit, d = 7 still fits, while d = 8 lowers the bound to 922337203685477579 and
        // sets over. Later digits are then only skipped, so that the check for leftover text still
        // works.
        if (!over && mag > (limit - d) / 10) over = true;
        if (!over) mag = mag * 10 + d;
        ++p;
    }
    // Rejects text without digits, such as "" or "-", and text with anything after them, even a
    // blank.
    if (p == digits || p != n) return false;
    if (over) mag = limit;
    // The unsigned subtraction wraps, so a magnitude of 2^63 becomes INT64_MIN without the
    // overflow that negating a signed value would risk.
    out = neg ? static_cast<std::int64_t>(0ULL - mag) : static_cast<std::int64_t>(mag);
    return true;
}

// Walks the table from the front and compares whole keys, case included. The pointer refers to the
// static table, so the caller must not free it.
const CfgItem* find_setting(std::string_view key) {
    for (const CfgItem& it : cfg_items())
        if (it.key == key) return &it;
    return nullptr;
}

// Tokens are views into line, so nothing is copied. When a key comes twice the later one wins:
// "KNIVES=4 KNIVES=2" leaves 2.
void apply_settings(Config& cfg, std::string_view line) {
    std::size_t p = 0, n = line.size();
    // Counting CR as a separator keeps the end of a CR LF line off the last value, which parse_i64
    // would otherwise reject. A tab does not separate, so "KNIVES=4\tACC=9" is one token and is
    // skipped as a whole.
    const auto sep = [](char c) { return c == ' ' || c == '\r'; };
    for (;;) {
        while (p < n && sep(line[p])) ++p;
        if (p >= n) return;
        std::size_t start = p;
        while (p < n && !sep(line[p])) ++p;
        std::string_view tok = line.substr(start, p - start);
        // Splits at the first '=': "KNIVES=3=4" gives the value "3=4", which does not parse, and
        // "=5" gives an empty key, which matches no entry.
        std::size_t eq = tok.find('=');
        if (eq == std::string_view::npos) continue;
        std::int64_t v = 0;
        if (!parse_i64(tok.substr(eq + 1), v)) continue;
        if (const CfgItem* it = find_setting(tok.substr(0, eq))) cfg.*(it->field) = v;
    }
}

}  // namespace kavro
