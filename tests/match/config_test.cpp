// Settings: defaults, the key table and the settings line parser.
#include "match/config.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kavro {
namespace {

using i64 = std::int64_t;

// One expected row. Its place in kRows is the lookup order, so key and def are compared by array
// position, while decl is checked separately against the record's layout.
struct Row {
    const char* key;
    i64 def;
    int decl;  // position of the field in the record
};

// The key table in lookup order, with each key's default and the position of
// its field in declaration order (they differ only around REWIND_* and AMP_*).
const Row kRows[] = {
    {"MODE", 0, 0},          {"STEPS", 1800, 1},        {"DELAY", 2, 2},           {"BODY_R", 400, 3},
    {"RUN_V", 250, 4},       {"ACC", 250, 5},           {"KNIVES", 3, 6},          {"KNIFE_R", 250, 7},
    {"KNIFE_V", 750, 8},     {"RANGE", 9000, 9},        {"THROW_PRE", 5, 10},      {"THROW_POST", 2, 11},
    {"THROW_MOVE", 50, 12},  {"THROW_CD", 20, 13},      {"CLASH", 1, 14},          {"RECALL_DELAY", 10, 15},
    {"RECALL_V", 700, 16},   {"RECALL_CD", 60, 17},     {"CATCH_R", 600, 18},      {"REWIND_T", 80, 19},
    {"REWIND_DUR", 10, 20},  {"REWIND_SAFE", 6, 23},    {"REWIND_CD", 200, 28},    {"REWIND_KNIVES", 1, 29},
    {"REWIND_MIN", 40, 21},  {"REWIND_PRE", 0, 22},     {"REWIND_BACK", 60, 24},   {"REWIND_ANY", 1, 25},
    {"REWIND_USES", 0, 26},  {"REWIND_START", 100, 27}, {"REWIND_KV", 1500, 30},   {"KICK_PRE", 2, 31},
    {"KICK_POST", 5, 32},    {"KICK_REACH", 1700, 33},  {"KICK_COS", 500, 34},     {"KICK_V", 600, 35},
    {"KICK_KEEP", 800, 36},  {"KICK_STUN", 12, 37},     {"DASH_V", 750, 38},       {"DASH_PRE", 2, 39},
    {"DASH_T", 4, 40},       {"DASH_POST", 2, 41},      {"DASH_CD", 20, 42},       {"DASH_KICK", 1, 43},
    {"SEE_R", 2500, 44},     {"EXPOSE", 20, 45},        {"LOS_WALL", 1, 46},       {"LOS_GRASS", 1, 47},
    {"WALL_HP", 1, 48},      {"WALL_THIN", 1, 49},      {"WALL_BIG", 1, 50},       {"WALL_DAZE", 15, 51},
    {"DAZE_V", 125, 52},     {"AMP_HOLD", 20, 54},      {"AMP_START", 200, 53},    {"AMP_DUR", 300, 55},
    {"AMP_SPEED", 150, 56},  {"AMP_CD", 50, 57},        {"AMP_DASH", 1, 58},       {"AMP_THROW", 1, 59},
    {"AMP_VISION", 0, 60},   {"SCORE_KILL", 2, 61},     {"SCORE_RECALL", 1, 62},   {"SCORE_SWEEP", 1, 63},
    {"SCORE_PIT", 1, 64},    {"SCORE_KICK", 2, 65},     {"SCORE_KICKBACK", 3, 66}, {"SCORE_WIN", 2, 67},
    {"SCORE_R1", 3, 68},     {"SCORE_R2", 2, 69},       {"SCORE_R3", 1, 70},       {"SCORE_TIME", 0, 71},
    {"SCORE_SELF", 0, 72},   {"AMP_SAFE", 20, 73},      {"AMP_RESPAWN", 100, 74},  {"AMP_R", 800, 75},
    {"COL_START", 400, 76},  {"COL_EVERY", 40, 77},     {"COL_WARN", 30, 78},      {"MSG_MAX", 65535, 79},
    {"SPAWN_JIT", 1000, 80},
};

// Pins three things per row: the key at that position, its default, and which field it points to.
// For example REWIND_SAFE is row 21 in lookup order, but its field is number 23 in the record, so
// neither order can stand in for the other.
TEST(Config, KeyTableOrderDefaultsAndFields) {
    const auto& items = cfg_items();
    // An ASSERT, because the loop below indexes 81 entries and must not run on a shorter table.
    ASSERT_EQ(items.size(), 81u);
    // Two calls must return a reference to the same table, not a fresh one each time.
    EXPECT_EQ(&items, &cfg_items());
    const Config c;
    // Adding a field to Config stops the build here until the counts and rows are updated. With
    // nothing but 81 i64 values in the record, a distance between field addresses counts fields.
    static_assert(sizeof(Config) == 81 * sizeof(i64));
    for (std::size_t i = 0; i < 81; ++i) {
        SCOPED_TRACE(kRows[i].key);
        EXPECT_EQ(items[i].key, kRows[i].key) << "row " << i;
        // The member pointer is applied to a default-constructed Config, so this reads the default
        // through the table's own link to the field.
        EXPECT_EQ(c.*(items[i].field), kRows[i].def);
        // The row's field sits where the record declares it.
        EXPECT_EQ(&(c.*(items[i].field)) - &c.MODE, kRows[i].decl);
    }
}

// Starts from a fresh Config each time, so a setting that was refused shows up as its default and
// no case affects the next.
Config applied(const std::string& line) {
    Config c;
    apply_settings(c, line);
    return c;
}

// Only a blank or a carriage return separates settings. A tab does not, so "KNIVES=4\tRANGE=5" is
// one setting whose value is not a number, and both fields stay put. Right after the equals sign a
// tab is skipped as leading white space of the number, whereas a blank there has already cut the
// setting in two.
TEST(Config, SettingsLine) {
    struct Case {
        const char* what;
        std::string line;
        // 3 and 9000 are the defaults, so a case that lists them expects that field to be left
        // alone.
        i64 knives, range;
    } const cases[] = {
        {"empty", "", 3, 9000},
        {"blanks only", "   \r ", 3, 9000},
        {"two settings", "KNIVES=4 RANGE=7", 4, 7},
        {"later value wins", "KNIVES=5 KNIVES=2", 2, 9000},
        {"lower-case key", "knives=4", 3, 9000},
        {"no equals sign", "KNIVES", 3, 9000},
        {"empty value", "KNIVES=", 3, 9000},
        {"trailing letter", "KNIVES=5a", 3, 9000},
        {"hexadecimal", "KNIVES=0x10", 3, 9000},
        {"plus sign", "KNIVES=+4", 4, 9000},
        {"minus one", "KNIVES=-1", -1, 9000},
        {"sign only", "KNIVES=-", 3, 9000},
        {"two signs", "KNIVES=+-4", 3, 9000},
        {"two equals signs", "KNIVES=4=5", 3, 9000},
        {"starts with equals", "=4 RANGE=5", 3, 5},
        {"twenty nines", "KNIVES=99999999999999999999", INT64_MAX, 9000},
        {"minus twenty nines", "KNIVES=-99999999999999999999", INT64_MIN, 9000},
        {"largest", "KNIVES=9223372036854775807", INT64_MAX, 9000},
        {"smallest", "KNIVES=-9223372036854775808", INT64_MIN, 9000},
        {"tab between settings", "KNIVES=4\tRANGE=5", 3, 9000},
        {"tab after equals", "KNIVES=\t4", 4, 9000},
        {"blank after equals", "KNIVES= 4", 3, 9000},
        {"blank before equals", "KNIVES =4", 3, 9000},
        {"carriage return at the end", "RANGE=5 KNIVES=4\r", 4, 5},
        {"carriage return separates", "KNIVES=4\rRANGE=5", 4, 5},
        {"trailing blank", "KNIVES=4 ", 4, 9000},
        {"unknown keys skipped", "FOO=1 KNIVES=4 KNIVE=9 KNIVES_=8 RANGE=7", 4, 7},
        {"leading and trailing blanks", "   KNIVES=4     RANGE=7   ", 4, 7},
        {"value with a newline first", "KNIVES=\n4", 4, 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Config got = applied(c.line);
        EXPECT_EQ(got.KNIVES, c.knives);
        EXPECT_EQ(got.RANGE, c.range);
    }
}

// -12345 is no key's default, so a write to any field is visible.
TEST(Config, EveryKeyIsReachableAndOthersKeepDefaults) {
    // Setting one key changes exactly its own field.
    const Config def;
    for (const CfgItem& it : cfg_items()) {
        const Config c = applied(std::string(it.key) + "=-12345");
        // Checking the whole table after each single setting also catches two rows that share a
        // field: setting one would change the value read through the other.
        for (const CfgItem& other : cfg_items()) {
            const i64 want = other.key == it.key ? -12345 : def.*(other.field);
            ASSERT_EQ(c.*(other.field), want) << it.key << " / " << other.key;
        }
    }
    // Left-out keys keep their defaults, history mode included.
    const Config c = applied("MODE=2");
    EXPECT_EQ(c.REWIND_BACK, 60);
    EXPECT_EQ(c.MODE, 2);
}

// The whole text must be a number: leading white space and one sign are accepted, anything after
// the digits is not. Values out of range succeed and stick at the nearest limit.
// 18446744073709551616 is 2^64, which would come out as 0 if the arithmetic wrapped.
TEST(Config, ParseI64) {
    struct Case {
        std::string text;
        bool ok;
        i64 v;
    } const cases[] = {
        {"0", true, 0},
        {"-0", true, 0},
        {"+17", true, 17},
        {" \t\v\f\r\n42", true, 42},
        {"007", true, 7},
        {"", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {" ", false, 0},
        {"1 ", false, 0},
        {"1.5", false, 0},
        {"1e3", false, 0},
        {"9223372036854775808", true, INT64_MAX},
        {"-9223372036854775809", true, INT64_MIN},
        {"18446744073709551616", true, INT64_MAX},
        {"-18446744073709551617", true, INT64_MIN},
        {"123456789012345678901234567890", true, INT64_MAX},
    };
    for (const Case& c : cases) {
        // No case expects -99, so a parse that reports success without storing a result fails
        // below.
        i64 v = -99;
        EXPECT_EQ(parse_i64(c.text, v), c.ok) << '"' << c.text << '"';
        // After a refusal the content of v is deliberately left unchecked, so callers should not
        // read a promise into it.
        if (c.ok) {
            EXPECT_EQ(v, c.v) << '"' << c.text << '"';
        }
    }
}

// The count is held to 1 through 5. The settings parser does not do this: it stores KNIVES=-1 as
// it stands.
TEST(Config, KnifeCountClamps) {
    const i64 in[] = {INT64_MIN, -1, 0, 1, 3, 5, 6, 7, INT64_MAX};
    // The results are int while the setting has 64 bits, so the clamp must come before the
    // narrowing. INT64_MAX cut to 32 bits would be -1 and give 1 instead of 5.
    const int out[] = {1, 1, 1, 1, 3, 5, 5, 5, 5};
    for (int i = 0; i < 9; ++i) {
        Config c;
        c.KNIVES = in[i];
        EXPECT_EQ(knife_count(c), out[i]) << in[i];
    }
}

}  // namespace
}  // namespace kavro
