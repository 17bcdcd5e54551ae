// The host's side of the protocol, read back with the player's own readers.
#include <gtest/gtest.h>

#include <sstream>

#include "arena/observe.hpp"
#include "arena/proc.hpp"
#include "arena/wire.hpp"
#include "tests/rules/arena.hpp"

namespace kavro::arena {
namespace {

// Each row goes through parse_answer with a fresh Action, so nothing left by one line can affect
// the next.
TEST(Answer, AcceptsExactlyEightIntegers) {
    struct Case {
        const char* line;
        bool ok;
    };
    // Blanks, tabs, a plus sign and a trailing carriage return are accepted, and so is the largest
    // signed 64-bit value; a number beyond that range fails the whole line. "12-3 4 5 6 7 8 9 1"
    // has exactly eight blank-separated words, so the count alone cannot reject it: the malformed
    // first word must.
    const Case cases[] = {
        {"1 2 3 4 5 6 7 8", true},
        {"  -1\t2 3 4 5 6 7 +8 \r", true},
        {"0 0 0 0 0 0 0 9223372036854775807", true},
        {"1 2 3 4 5 6 7", false},
        {"1 2 3 4 5 6 7 8 9", false},
        {"1 2 3 4 5 6 7 x", false},
        {"1 2 3 4 5 6 7 8x", false},
        {"12-3 4 5 6 7 8 9 1", false},
        {"1,2,3,4,5,6,7,8", false},
        {"0 0 0 0 0 0 0 99999999999999999999", false},
        {"+-1 2 3 4 5 6 7 8", false},
        {"", false},
    };
    for (const Case& c : cases) {
        Action a;
        EXPECT_EQ(parse_answer(c.line, a), c.ok) << '"' << c.line << '"';
    }
    // Distinct numbers tie fields to positions: the first is move_x, the seventh knife, the eighth
    // message.
    Action a;
    ASSERT_TRUE(parse_answer(" -1 2 3 4 5 6 7 8", a));
    EXPECT_EQ(a.move_x, -1);
    EXPECT_EQ(a.knife, 7);
    EXPECT_EQ(a.message, 8);
    EXPECT_TRUE(a.valid);
}

TEST(Settings, StrictParserRejectsWhatTheLenientOneSkips) {
    Config cfg;
    std::string err;
    // KNIVES appears twice and ends as 2, so a later line overrides an earlier one.
    EXPECT_TRUE(apply_settings_strict(cfg, "KNIVES=5 # five\nDELAY=-1\n\tKNIVES=2", err));
    EXPECT_EQ(cfg.KNIVES, 2);
    EXPECT_EQ(cfg.DELAY, -1);
    // In order: unknown key, no equals sign, no value, trailing junk, wrong case, empty key.
    for (const char* bad : {"KNIFES=3", "KNIVES", "KNIVES=", "KNIVES=3x", "knives=3", "=3"}) {
        Config c;
        EXPECT_FALSE(apply_settings_strict(c, bad, err)) << bad;
        EXPECT_FALSE(err.empty());
    }
}

TEST(Command, SplitsWordsWithoutExpandingAnything) {
    std::vector<std::string> w;
    std::string err;
    // After C++ unescaping, the double-quoted word holds backslash-escaped quotes and becomes c
    // "d", while the backslash before the blank keeps "e f" one word.
    ASSERT_TRUE(split_command("  bot --seed 3 'a b' \"c \\\"d\\\"\" e\\ f $HOME *", w, err));
    const std::vector<std::string> want = {"bot", "--seed", "3", "a b", "c \"d\"", "e f", "$HOME", "*"};
    EXPECT_EQ(w, want);
    EXPECT_FALSE(split_command("bot 'open", w, err));
    EXPECT_FALSE(split_command("   ", w, err));
}

// A header and an observation written by the host and read by the player's
// readers carry every value across.
TEST(Wire, PlayerReadsWhatTheHostWrites) {
    Config cfg;
    cfg.KNIVES = 2;
    cfg.DELAY = 5;
    cfg.MODE = 2;
    cfg.REWIND_BACK = -3;
    MapPtr m = test::make_map({"1111", "1031", "1201", "1111"}, {"....", ".01.", ".z0.", "...."});
    ASSERT_TRUE(m);
    Seating st;
    st.seats = 3;
    // Takes the mode and the seat count, so both are set before this call.
    assign_teams(cfg, st);
    for (int s = 0; s < 3; ++s) {
        st.spawn_x[s] = 600 + 100 * s;
        st.spawn_y[s] = 700 - s;
    }
    const std::string head = header_text(cfg, st, *m, 2);
    std::istringstream in(head);
    GameInfo gi;
    ASSERT_TRUE(read_info(in, gi));
    // Walks the settings table through its member pointers, so a key added there is checked
    // without editing this test.
    for (const CfgItem& it : cfg_items()) EXPECT_EQ(gi.cfg.*(it.field), cfg.*(it.field)) << it.key;
    EXPECT_EQ(gi.own_seat, 2);
    EXPECT_EQ(gi.seat_count, 3);
    EXPECT_EQ(gi.team[0], 0);
    EXPECT_EQ(gi.team[1], 1);
    EXPECT_EQ(gi.team[2], 0);
    EXPECT_EQ(gi.map->tile, m->tile);
    EXPECT_EQ(gi.map->wave, m->wave);
    EXPECT_EQ(gi.spawn_x[1], 700);
    EXPECT_EQ(gi.spawn_y[2], 698);

    Game g = initial_game(cfg, m, st, 100);
    g.fighters[1][fs::vx] = -17;
    g.knives[2][1][ks::state] = KN_FLYING;
    g.knives[2][1][ks::age] = 4;
    g.wall_hp[0] = 3;
    g.amp_present = 1;
    g.amp_next_tick = -1;
    auto sent = std::make_unique<Obs>();
    // The snapshot is taken after the edits above, so they can reach the observation.
    build_obs(g, g.snapshot_at(0), 1, *sent);
    std::string text;
    append_obs(text, cfg, 3, *sent);
    std::istringstream oin(text);
    auto got = std::make_unique<Obs>();
    // Needs the gi filled from the header, so read_info has to succeed first.
    ASSERT_TRUE(read_obs(oin, gi, *got));
    std::string rest;
    // Extraction must fail here: leftover text would be taken for the start of whatever is read
    // next from a stream.
    EXPECT_FALSE(oin >> rest) << "trailing text: " << rest;
    for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < kWireSlots; ++i) EXPECT_EQ(got->fighters[s][i], sent->fighters[s][i]) << s << ' ' << i;
        // Two knives per seat, matching KNIVES above.
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < kKnifeWire; ++i) EXPECT_EQ(got->knives[s][k][i], sent->knives[s][k][i]);
    }
    EXPECT_EQ(got->wall_count, m->obj_count);
    // Compared with the literals set on the game, so these checks cover build_obs as well as the
    // text round trip.
    EXPECT_EQ(got->wall_hp[0], 3);
    EXPECT_EQ(got->amp_present, 1);
    EXPECT_EQ(got->amp_next_tick, -1);
}

}  // namespace
}  // namespace kavro::arena
