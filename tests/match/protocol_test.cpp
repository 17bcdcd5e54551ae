// The match header, observations, the map refresh and the main loop, driven
// through in-memory streams.
#include "match/protocol.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "match/loop.hpp"
#include "tests/match/match_text.hpp"

namespace kavro {
namespace {

using i64 = std::int64_t;
using test::bad_headers;
using test::Header;
using test::Wire;

// The caller passes gi in so that it can also look at what a refused header leaves behind.
bool read_header(const std::string& text, GameInfo& gi) {
    std::istringstream in(text);
    return read_info(in, gi);
}

TEST(ReadInfo, FillsTheMatchInformation) {
    GameInfo gi;
    ASSERT_TRUE(read_header(Header{}.str(), gi));
    EXPECT_EQ(gi.seat_count, 2);
    EXPECT_EQ(gi.own_seat, 0);
    EXPECT_EQ(gi.seat_extra_a, 7);
    EXPECT_EQ(gi.seat_extra_b, -9);
    // Two teams are given; the six seats beyond the count hold -1.
    const i64 teams[8] = {4, -3, -1, -1, -1, -1, -1, -1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(gi.team[i], teams[i]) << i;
    EXPECT_EQ(gi.spawn_x[0], 250);
    EXPECT_EQ(gi.spawn_y[0], 250);
    EXPECT_EQ(gi.spawn_x[1], 1750);
    EXPECT_EQ(gi.spawn_y[1], 1250);
    // This has to be an ASSERT, since the lines below go through the pointer.
    ASSERT_TRUE(gi.map);
    EXPECT_EQ(gi.map->width, 4);
    EXPECT_EQ(gi.map->obj_count, 2);
    // The CFG line names no settings, so these are the defaults.
    EXPECT_EQ(gi.cfg.KNIVES, 3);
    EXPECT_EQ(gi.cfg.REWIND_BACK, 60);
}

TEST(ReadInfo, AcceptedVariants) {
    struct Case {
        const char* what;
        Header h;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, auto change) {
        Header h;
        change(h);
        cases.push_back({what, h});
    };
    // The number has to parse, but its value is not checked.
    add("any integer after KAVRO", [](Header& h) { h.kavro = "KAVRO -5"; });
    add("settings on the CFG line", [](Header& h) { h.cfg = "CFG KNIVES=2 bogus RANGE=100"; });
    add("last own seat", [](Header& h) { h.seat = "SEAT 1 2 0 0"; });
    // The seat count sets how much is read: one seat needs one team and one spawn pair.
    add("one seat", [](Header& h) {
        h.seat = "SEAT 0 1 0 0";
        h.teams = "TEAMS 0";
        h.spawn = "SPAWN 1 2";
    });
    add("eight seats", [](Header& h) {
        h.seat = "SEAT 7 8 0 0";
        h.teams = "TEAMS 0 1 2 3 4 5 6 7";
        h.spawn = "SPAWN 1 1 2 2 3 3 4 4 5 5 6 6 7 7 8 8";
    });
    // Apart from the CFG line, line breaks count as plain blanks. This spells the same SEAT and
    // TEAMS values as the default header, split at other places.
    add("everything on few lines", [](Header& h) {
        h.seat = "SEAT\t0 2\n7 -9 TEAMS 4";
        h.teams = "-3";
    });
    for (const Case& c : cases) {
        GameInfo gi;
        EXPECT_TRUE(read_header(c.h.str(), gi)) << c.what;
    }
    // Being accepted is not enough for the settings case: the word without '=' must be skipped,
    // and RANGE after it must still take effect.
    GameInfo gi;
    Header h;
    h.cfg = "CFG KNIVES=2 bogus RANGE=100";
    ASSERT_TRUE(read_header(h.str(), gi));
    EXPECT_EQ(gi.cfg.KNIVES, 2);
    EXPECT_EQ(gi.cfg.RANGE, 100);
}

TEST(ReadInfo, RejectedHeaders) {
    for (const auto& [what, text] : bad_headers()) {
        GameInfo gi;
        EXPECT_FALSE(read_header(text, gi)) << what;
        // The map is published only by a complete header.
        EXPECT_FALSE(gi.map) << what;
    }
}

GameInfo header_info(const std::string& cfg = "CFG") {
    GameInfo gi;
    Header h;
    h.cfg = cfg;
    // ASSERT macros work only in functions that return void, so a refusal is thrown and fails the
    // calling test.
    if (!read_header(h.str(), gi)) throw std::runtime_error("test header refused");
    return gi;
}

// The observation is filled with leftovers before the read. This shows which slots read_obs
// overwrites, which it resets and which it leaves alone.
TEST(ReadObs, ValuesLandInTheirSlots) {
    const GameInfo gi = header_info();
    Obs o;
    // Slot 300 lies past the 26 values on the wire, so only a reset of the remaining slots can
    // clear it.
    o.fighters[0][300] = 5;  // stale values from an earlier tick
    o.fighters[0][fs::hist_len] = 9;
    o.fighters[0][fs::team] = 99;
    o.fighters[5][fs::x] = 1234;  // a seat beyond the count
    // Knife 4 gets no line when KNIVES is 3, so its old position must be wiped as well.
    o.knives[1][4][ks::x] = 8;
    o.knives[0][0][ks::swept] = 3;
    const Wire w(42, 2, 3, 2);
    std::istringstream in(w.str());
    ASSERT_TRUE(read_obs(in, gi, o));
    EXPECT_EQ(o.tick, 42);
    EXPECT_EQ(o.seat_count, 2);
    EXPECT_EQ(o.own_seat, 0);
    for (int s = 0; s < 2; ++s) {
        const Fighter& f = o.fighters[s];
        for (int i = 0; i < 26; ++i) EXPECT_EQ(f[i], w.f[s][i]) << s << ":" << i;
        // The slots after the wire values go back to their defaults: -1 for the four listed here
        // and 0 for the others. The team is copied from the header, replacing the stale 99.
        for (int i = 26; i < kFighterSlots; ++i) {
            i64 want = 0;
            if (i == fs::kicked_by || i == fs::kicked_tick || i == fs::death_tick || i == fs::killer) want = -1;
            if (i == fs::team) want = gi.team[s];
            // ASSERT stops at the first wrong slot instead of printing a failure for each of
            // several hundred.
            ASSERT_EQ(f[i], want) << s << ":" << i;
        }
        for (int j = 0; j < 5; ++j) {
            for (int i = 0; i < kKnifeSlots; ++i) {
                // Knives 0 to 2 hold their eight wire values followed by zeros. Knives 3 and 4 had
                // no line, so they are marked KN_ABSENT in the state slot and are zero elsewhere.
                const i64 want = j < 3 ? (i < 8 ? w.k[s][j][i] : 0) : (i == ks::state ? i64{KN_ABSENT} : 0);
                EXPECT_EQ(o.knives[s][j][i], want) << s << ":" << j << ":" << i;
            }
        }
    }
    // Seats beyond the count are not touched, so code that uses them would see old values.
    EXPECT_EQ(o.fighters[5][fs::x], 1234);
    EXPECT_EQ(o.amp_present, 1);
    EXPECT_EQ(o.amp_next_tick, 77);
    EXPECT_EQ(o.wall_count, 2);
    EXPECT_EQ(o.wall_hp[0], -5);
    EXPECT_EQ(o.wall_hp[1], -2);
}

TEST(ReadObs, ObservationDefaults) {
    const Obs o;
    for (const Fighter& f : o.fighters) {
        EXPECT_EQ(f[fs::alive], 1);
        EXPECT_EQ(f[fs::visible], 1);
        // Here -1 means "none yet"; 0 would be a real seat or tick.
        for (int i : {fs::team, fs::kicked_by, fs::kicked_tick, fs::death_tick, fs::killer}) EXPECT_EQ(f[i], -1);
        EXPECT_EQ(f[fs::x], 0);
        EXPECT_EQ(f[fs::hist_len], 0);
        EXPECT_EQ(f[fs::death_cause], 0);
    }
    EXPECT_EQ(o.amp_next_tick, -1);
    EXPECT_EQ(o.amp_present, 0);
    EXPECT_EQ(o.wall_count, 0);
}

// KNIVES is clamped to 1 to 5, and the clamped value sets the number of knife lines per seat: -3
// reads one line, 7 reads five. A wrong clamp would shift all later values.
TEST(ReadObs, KnifeLinesFollowTheClampedSetting) {
    struct Case {
        const char* cfg;
        int lines;
    } const cases[] = {
        {"CFG KNIVES=0", 1}, {"CFG KNIVES=-3", 1}, {"CFG KNIVES=1", 1}, {"CFG KNIVES=2", 2},
        {"CFG", 3},          {"CFG KNIVES=5", 5},  {"CFG KNIVES=7", 5}, {"CFG KNIVES=-9223372036854775808", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cfg);
        const GameInfo gi = header_info(c.cfg);
        // Two observations back to back: the second one parses only if the
        // first consumed exactly its own values.
        const Wire a(5, 2, c.lines, 1), b(6, 2, c.lines, 0);
        std::istringstream in(a.str() + b.str());
        Obs o;
        ASSERT_TRUE(read_obs(in, gi, o));
        ASSERT_TRUE(read_obs(in, gi, o));
        EXPECT_EQ(o.tick, 6);
        EXPECT_EQ(o.wall_count, 0);
        // The state is the first of the eight wire values. With KNIVES=2, seat 1 expects 200000
        // and 200100, then KN_ABSENT for knives 2 to 4.
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(o.knives[1][j][ks::state], j < c.lines ? b.k[1][j][0] : i64{KN_ABSENT}) << j;
        EXPECT_FALSE(read_obs(in, gi, o));  // end of input
    }
}

// Counts from 0 to 64 are accepted, both ends included. The second observation shows that exactly
// that many wall values were consumed.
TEST(ReadObs, WallCounts) {
    const GameInfo gi = header_info();
    for (int count : {0, 1, 64}) {
        const Wire a(1, 2, 3, count), b(2, 2, 3, 0);
        std::istringstream in(a.str() + b.str());
        Obs o;
        ASSERT_TRUE(read_obs(in, gi, o)) << count;
        EXPECT_EQ(o.wall_count, count);
        // With no walls, count - 1 would index before the array. For 64 walls the last value is 3
        // * 63 - 5 = 184.
        if (count) {
            EXPECT_EQ(o.wall_hp[count - 1], 3 * (count - 1) - 5);
        }
        ASSERT_TRUE(read_obs(in, gi, o)) << count;
        EXPECT_EQ(o.tick, 2);
    }
    for (int count : {65, -1, 1000000}) {
        // Built without walls, the observation ends in its wall count, so replacing the last token
        // changes just that.
        Wire a(1, 2, 3, 0);
        std::vector<std::string> t = a.tokens();
        t.back() = std::to_string(count);
        std::string text;
        for (const auto& s : t) text += s + " ";
        text += "5 5 5 5";
        std::istringstream in(text);
        Obs o;
        EXPECT_FALSE(read_obs(in, gi, o)) << count;
    }
}

TEST(ReadObs, EveryTruncationOrBadTokenFails) {
    const GameInfo gi = header_info();
    const std::vector<std::string> t = Wire(9, 2, 3, 2).tokens();
    // For each position, one input stops just before that token, while the other has "x" in its
    // place and keeps the rest. The second has the right number of tokens, so only the failed
    // parse can refuse it.
    for (std::size_t cut = 0; cut < t.size(); ++cut) {
        std::string text, bad;
        for (std::size_t i = 0; i < cut; ++i) text += t[i] + " ";
        bad = text + "x ";
        for (std::size_t i = cut + 1; i < t.size(); ++i) bad += t[i] + " ";
        Obs o;
        std::istringstream in(text), in_bad(bad);
        EXPECT_FALSE(read_obs(in, gi, o)) << "cut at " << cut;
        EXPECT_FALSE(read_obs(in_bad, gi, o)) << "bad token at " << cut;
    }
    // A value beyond 64 bits does not parse either.
    std::vector<std::string> big = t;
    // Token 0 is the tick, so token 3 is slot 2 of seat 0. Twenty nines are well above the 64-bit
    // maximum of 9223372036854775807.
    big[3] = "99999999999999999999";
    std::string text;
    for (const auto& s : big) text += s + " ";
    std::istringstream in(text);
    Obs o;
    EXPECT_FALSE(read_obs(in, gi, o));
}

// sync_map never edits a shared map: when a wall falls it puts a changed copy in gi.map. The map
// is four cells wide, so object 0 covers tiles 1 and 5, and object 1 covers tile 2 * 4 + 3 = 11.
TEST(SyncMap, FallenWallObjectsMakeANewMap) {
    GameInfo gi = header_info();
    const MapPtr original = gi.map;
    Obs o;
    o.wall_count = 2;
    o.wall_hp[0] = 1;
    o.wall_hp[1] = 1;
    sync_map(gi, o);
    EXPECT_EQ(gi.map, original);  // nothing fell: still shared, unchanged

    o.wall_hp[0] = 0;
    sync_map(gi, o);
    ASSERT_NE(gi.map, original);
    const MapPtr first = gi.map;
    EXPECT_EQ(first->tile[1], 0);
    EXPECT_EQ(first->tile[5], 0);
    EXPECT_EQ(first->tile[11], 1);
    // Cells keep their object id after the wall falls; only the tile changes.
    EXPECT_EQ(first->cell_obj, original->cell_obj);
    EXPECT_EQ(original->tile[1], 1);  // holders of the old map still see it
    EXPECT_EQ(original->tile[5], 1);

    sync_map(gi, o);
    EXPECT_EQ(gi.map, first);  // the fallen cells are floor now: no new copy

    // Hit points may drop below zero in one step, so 0 and less both count as fallen.
    o.wall_hp[1] = -5;
    sync_map(gi, o);
    EXPECT_NE(gi.map, first);
    EXPECT_EQ(gi.map->tile[11], 0);
    EXPECT_EQ(first->tile[11], 1);
}

TEST(SyncMap, OnlyReportedObjectsCanFall) {
    GameInfo gi = header_info();
    const MapPtr original = gi.map;
    Obs o;
    o.wall_hp[0] = 0;  // stale value beyond the reported count
    o.wall_hp[1] = 0;
    o.wall_count = 0;
    sync_map(gi, o);
    EXPECT_EQ(gi.map, original);
    // Both entries hold 0, but only object 0 is within the count, so object 1 keeps standing.
    o.wall_count = 1;
    sync_map(gi, o);
    EXPECT_EQ(gi.map->tile[1], 0);
    EXPECT_EQ(gi.map->tile[11], 1);
}

TEST(WriteAction, EightIntegersOnALine) {
    std::ostringstream out;
    // The last field is a bool that is not part of the line: the third action sets it to true and
    // still prints eight integers.
    Action a{1, -2, 3, 0, 0, 2, 4, 65535, false};
    write_action(out, a);
    write_action(out, Action{});
    write_action(out, Action{INT64_MIN, INT64_MAX, 0, 0, 0, 0, 0, 0, true});
    EXPECT_EQ(out.str(),
              "1 -2 3 0 0 2 4 65535\n0 0 0 0 0 0 0 0\n-9223372036854775808 9223372036854775807 0 0 0 0 0 0\n");
}

// A bot that records what the main loop hands it.
struct Recorder {
    int inits = 0;
    const GameInfo* info = nullptr;
    bool info_ok = true;
    std::vector<i64> ticks, observed;

    // The address is kept so that later calls can check they are given the same GameInfo and not a
    // copy.
    void init(const GameInfo& gi) {
        ++inits;
        info = &gi;
    }
    // Marks the observation so that decide can see it went first.
    void observe(const GameInfo& gi, Obs& o) {
        info_ok = info_ok && &gi == info;
        observed.push_back(o.tick);
        o.fighters[o.own_seat][fs::message] = 1000 + o.tick;
    }
    Action decide(const GameInfo& gi, const Obs& o) {
        info_ok = info_ok && &gi == info && o.fighters[o.own_seat][fs::message] == 1000 + o.tick;
        ticks.push_back(o.tick);
        Action a;
        // The answer depends on the tick, so a line that is lost, repeated or out of order shows
        // in the output. Tick 2 gives "2 0 0 0 0 0 0 -2".
        a.move_x = o.tick;
        a.message = -o.tick;
        return a;
    }
};

struct Loop {
    GameInfo gi;
    Obs o;
    Recorder bot;
    std::string out;
    int run(const std::string& text) {
        // Each run has its own streams, and out holds only the last run's text; gi, o and bot
        // carry over, so the tests use a new Loop per input.
        std::istringstream in(text);
        std::ostringstream os;
        const int rc = play_match(in, os, gi, o, bot);
        out = os.str();
        return rc;
    }
};

TEST(PlayMatch, AnswersEveryObservation) {
    Loop l;
    const std::string text = Header{}.str() + Wire(0, 2, 3, 2).str() + Wire(1, 2, 3, 2).str() + Wire(2, 2, 3, 2).str();
    EXPECT_EQ(l.run(text), 0);
    EXPECT_EQ(l.bot.inits, 1);
    EXPECT_TRUE(l.bot.info_ok);  // the header's records, observed before the decision
    EXPECT_EQ(l.bot.ticks, (std::vector<i64>{0, 1, 2}));
    EXPECT_EQ(l.bot.observed, l.bot.ticks);
    EXPECT_EQ(l.out, "0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 -1\n2 0 0 0 0 0 0 -2\n");
}

// Bad input is a normal end: the result is 0 and nothing is printed. After a refused header the
// bot is not even initialised.
TEST(PlayMatch, StopsSilently) {
    for (const auto& [what, text] : bad_headers()) {
        Loop l;
        EXPECT_EQ(l.run(text), 0) << what;
        EXPECT_EQ(l.bot.inits, 0) << what;
        EXPECT_EQ(l.out, "") << what;
    }
    Loop l;
    const std::string ok = Header{}.str() + Wire(0, 2, 3, 0).str() + Wire(1, 2, 3, 0).str();
    // The third observation breaks off at its fourth value. The two earlier answers stand, and the
    // bot is not asked again.
    EXPECT_EQ(l.run(ok + "2 1 1 x"), 0);
    EXPECT_EQ(l.bot.ticks.size(), 2u);
    EXPECT_EQ(l.out, "0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 -1\n");
}

// The recorded sample match, with the map checked every tick.
struct Watcher {
    std::vector<std::int8_t> tiles0;
    MapPtr last;
    int copies = 0, growth = 0, decisions = 0;
    std::set<int> fallen;
    bool ok = true;

    // There is no observe here, so play_match must also accept bots without one.
    void init(const GameInfo& gi) {
        tiles0 = gi.map->tile;
        last = gi.map;
    }
    Action decide(const GameInfo& gi, const Obs& o) {
        ++decisions;
        const Map& m = *gi.map;
        // Holding the old map in last keeps it alive, so a new map cannot turn up at the same
        // address and be missed.
        if (gi.map != last) ++copies, last = gi.map;
        const std::size_t before = fallen.size();
        for (int id = 0; id < o.wall_count; ++id)
            if (o.wall_hp[id] <= 0) fallen.insert(id);
        // Several walls falling in one tick count as one growth, because sync_map makes one copy
        // for all of them.
        if (fallen.size() > before) ++growth;
        for (std::size_t i = 0; i < tiles0.size(); ++i) {
            const int id = m.cell_obj[i];
            // Only tiles that began as walls may turn to floor; all other tiles must stay as they
            // were, whatever their object id.
            const bool gone = tiles0[i] == TILE_WALL && fallen.count(id);
            ok = ok && m.tile[i] == (gone ? 0 : tiles0[i]);
        }
        return Action{};
    }
};

TEST(PlayMatch, RecordedSampleMatch) {
    std::ifstream in(KAVRO_SAMPLE_MATCH);
    ASSERT_TRUE(in);
    GameInfo gi;
    Obs o;
    Watcher w;
    std::ostringstream out;
    EXPECT_EQ(play_match(in, out, gi, o, w), 0);
    EXPECT_EQ(w.decisions, 120);
    EXPECT_TRUE(w.ok);
    EXPECT_GE(w.growth, 1);  // the sample breaks walls
    // A new map appears in exactly as many ticks as walls fall, so quiet ticks cost no copy.
    EXPECT_EQ(w.copies, w.growth);
}

}  // namespace
}  // namespace kavro
