// The rewind histories the bot rebuilds from the observations.
#include "bot/world/history.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "match/loop.hpp"

namespace kavro::bot {
namespace {

using i64 = std::int64_t;

// One seat's wire values that the tracker reads.
struct TrackIn {
    i64 x = 0, y = 0, phase = 0, alive = 1, visible = 1, mark_set = 0, mark_x = 0, mark_y = 0;
};

// Drives the tracker for seat 0 (and optionally seat 1) one tick at a time,
// with fresh records as the reader leaves them.
struct Rig {
    GameInfo gi;
    HistoryTracker t;
    Obs o;

    explicit Rig(i64 back, int seats = 1) {
        gi.cfg.REWIND_BACK = back;
        gi.seat_count = seats;
    }
    using In = TrackIn;
    void step(const In& a, const In& b = {}) {
        const In* in[2] = {&a, &b};
        for (int s = 0; s < gi.seat_count; ++s) {
            Fighter& f = o.fighters[s];
            f = Fighter{};
            f[fs::x] = in[s]->x;
            f[fs::y] = in[s]->y;
            f[fs::phase] = in[s]->phase;
            f[fs::alive] = in[s]->alive;
            f[fs::visible] = in[s]->visible;
            f[fs::mark_set] = in[s]->mark_set;
            f[fs::mark_x] = in[s]->mark_x;
            f[fs::mark_y] = in[s]->mark_y;
        }
        track_histories(t, gi, o);
    }
    using Hist = std::vector<std::pair<i64, i64>>;
    Hist hist(int s = 0) const {
        const Fighter& f = o.fighters[s];
        Hist h;
        for (i64 i = 0; i < f[fs::hist_len]; ++i) h.emplace_back(f[fs::hist_x + i], f[fs::hist_y + i]);
        return h;
    }
};

Rig::Hist walk(i64 from, i64 to) {  // positions (10 i, 20 i) for i in [from, to)
    Rig::Hist h;
    for (i64 i = from; i < to; ++i) h.emplace_back(10 * i, 20 * i);
    return h;
}

TEST(Histories, HistoryModeKeepsTheLastPositions) {
    Rig r(60);
    for (i64 i = 0; i < 100; ++i) {
        r.step({.x = 10 * i, .y = 20 * i});
        ASSERT_EQ(r.o.fighters[0][fs::hist_len], std::min<i64>(i + 1, 61)) << i;
    }
    EXPECT_EQ(r.hist(), walk(39, 100));
    // While rewinding the published history stays as it was.
    for (i64 i = 0; i < 3; ++i) {
        r.step({.x = 5, .y = 5, .phase = PH_REWIND});
        EXPECT_EQ(r.hist(), walk(39, 100));
    }
    // The first tick after the rewind restarts it at the current position.
    r.step({.x = 7, .y = 8});
    EXPECT_EQ(r.hist(), (Rig::Hist{{7, 8}}));
    r.step({.x = 9, .y = 10});
    EXPECT_EQ(r.hist(), (Rig::Hist{{7, 8}, {9, 10}}));
}

TEST(Histories, HiddenOrDeadFightersLoseTheirHistory) {
    for (bool hide : {true, false}) {
        SCOPED_TRACE(hide ? "hidden" : "dead");
        Rig r(60);
        for (i64 i = 0; i < 5; ++i) r.step({.x = 10 * i, .y = 20 * i});
        Rig::In gone{.x = 1, .y = 1};
        (hide ? gone.visible : gone.alive) = 0;
        r.step(gone);
        EXPECT_EQ(r.o.fighters[0][fs::hist_len], 0);
        EXPECT_EQ(r.o.fighters[0][fs::hist_x], 0);
        r.step({.x = 3, .y = 4});
        EXPECT_EQ(r.hist(), (Rig::Hist{{3, 4}}));
    }
    // The latch of a rewind is dropped while the fighter is hidden.
    Rig r(60);
    r.step({.x = 1, .y = 1, .phase = PH_REWIND});
    EXPECT_EQ(r.o.fighters[0][fs::hist_len], 0);
    r.step({.x = 1, .y = 1, .visible = 0});
    r.step({.x = 2, .y = 2});
    r.step({.x = 3, .y = 3});
    EXPECT_EQ(r.hist(), (Rig::Hist{{2, 2}, {3, 3}}));
}

TEST(Histories, HistoryLengthCap) {
    // B + 1 positions, but never more than the 128 the record holds.
    struct Case {
        i64 back, len;
    } const cases[] = {{1, 2},     {60, 61},   {126, 127},     {127, 128},
                       {128, 128}, {200, 128}, {1000000, 128}, {INT64_MAX, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.back);
        Rig r(c.back);
        i64 most = 0;
        for (i64 i = 0; i < 300; ++i) {
            r.step({.x = 10 * i, .y = 20 * i});
            most = std::max(most, r.o.fighters[0][fs::hist_len]);
        }
        EXPECT_EQ(most, c.len);
        EXPECT_EQ(r.hist(), walk(300 - c.len, 300));
    }
}

TEST(Histories, SeatsAreIndependent) {
    Rig r(60, 2);
    for (i64 i = 0; i < 10; ++i) r.step({.x = 10 * i, .y = 20 * i}, {.x = i, .y = -i, .visible = i % 2});
    EXPECT_EQ(r.hist(0), walk(0, 10));
    EXPECT_EQ(r.hist(1), (Rig::Hist{{9, -9}}));
}

TEST(Histories, MarkModeRunsFromTheMark) {
    for (i64 back : {i64{0}, i64{-5}, i64{INT64_MIN}}) {
        SCOPED_TRACE(back);
        Rig r(back);
        r.step({.x = 1, .y = 1});  // no mark: nothing
        EXPECT_EQ(r.o.fighters[0][fs::hist_len], 0);
        r.step({.x = 10, .y = 20, .mark_set = 1, .mark_x = 5, .mark_y = 6});
        EXPECT_EQ(r.hist(), (Rig::Hist{{5, 6}, {10, 20}}));
        Rig::Hist want = r.hist();
        for (i64 i = 2; i < 128; ++i) {
            r.step({.x = 10 * i, .y = 20 * i, .mark_set = 1, .mark_x = 5, .mark_y = 6});
            want.emplace_back(10 * i, 20 * i);
        }
        ASSERT_EQ(want.size(), 128u);
        EXPECT_EQ(r.hist(), want);
        // Full: it stops growing.
        r.step({.x = -1, .y = -1, .mark_set = 1, .mark_x = 5, .mark_y = 6});
        EXPECT_EQ(r.hist(), want);
        // Rewinding: unchanged.
        r.step({.x = -2, .y = -2, .phase = PH_REWIND, .mark_set = 1, .mark_x = 5, .mark_y = 6});
        EXPECT_EQ(r.hist(), want);
        // A changed mark (even in one coordinate) restarts it.
        r.step({.x = 3, .y = 4, .mark_set = 1, .mark_x = 5, .mark_y = 7});
        EXPECT_EQ(r.hist(), (Rig::Hist{{5, 7}, {3, 4}}));
        r.step({.x = 8, .y = 9, .phase = PH_REWIND, .mark_set = 1, .mark_x = 5, .mark_y = 7});
        EXPECT_EQ(r.hist(), (Rig::Hist{{5, 7}, {3, 4}}));
        r.step({.x = 8, .y = 9, .mark_set = 1, .mark_x = 5, .mark_y = 7});
        EXPECT_EQ(r.hist(), (Rig::Hist{{5, 7}, {3, 4}, {8, 9}}));
    }
}

TEST(Histories, MarkModeRestarts) {
    Rig r(0);
    // A new mark seen while rewinding: the mark alone.
    r.step({.x = 10, .y = 20, .phase = PH_REWIND, .mark_set = 1, .mark_x = 5, .mark_y = 6});
    EXPECT_EQ(r.hist(), (Rig::Hist{{5, 6}}));
    r.step({.x = 11, .y = 21, .mark_set = 1, .mark_x = 5, .mark_y = 6});
    EXPECT_EQ(r.hist(), (Rig::Hist{{5, 6}, {11, 21}}));
    // The mark goes away: nothing published, and the same mark placed again
    // starts a new history.
    r.step({.x = 12, .y = 22});
    EXPECT_EQ(r.o.fighters[0][fs::hist_len], 0);
    r.step({.x = 13, .y = 23, .mark_set = 1, .mark_x = 5, .mark_y = 6});
    EXPECT_EQ(r.hist(), (Rig::Hist{{5, 6}, {13, 23}}));
    // Hidden: lost.
    r.step({.x = 14, .y = 24, .visible = 0, .mark_set = 1, .mark_x = 5, .mark_y = 6});
    EXPECT_EQ(r.o.fighters[0][fs::hist_len], 0);
    r.step({.x = 15, .y = 25, .mark_set = 1, .mark_x = 5, .mark_y = 6});
    EXPECT_EQ(r.hist(), (Rig::Hist{{5, 6}, {15, 25}}));
}

// The recorded sample match through the main loop: the own history ends at
// the own position whenever the fighter is not rewinding.
struct HistoryWatcher {
    HistoryTracker t;
    int decisions = 0;
    bool ok = true;

    void init(const GameInfo&) {}
    void observe(const GameInfo& gi, Obs& o) { track_histories(t, gi, o); }
    Action decide(const GameInfo&, const Obs& o) {
        ++decisions;
        const Fighter& me = o.fighters[o.own_seat];
        const i64 n = me[fs::hist_len];
        if (me[fs::alive] == 0) return Action{};
        ok = ok && n >= 1 && n <= 61;
        if (n >= 1 && me[fs::phase] != PH_REWIND)
            ok = ok && me[fs::hist_x + n - 1] == me[fs::x] && me[fs::hist_y + n - 1] == me[fs::y];
        return Action{};
    }
};

TEST(Histories, RecordedSampleMatch) {
    std::ifstream in(KAVRO_SAMPLE_MATCH);
    ASSERT_TRUE(in);
    GameInfo gi;
    Obs o;
    HistoryWatcher w;
    std::ostringstream out;
    EXPECT_EQ(play_match(in, out, gi, o, w), 0);
    EXPECT_EQ(w.decisions, 120);
    EXPECT_TRUE(w.ok);
}

}  // namespace
}  // namespace kavro::bot
