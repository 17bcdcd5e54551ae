// Map files and generated maps: readable by the protocol's reader, within
// the limits, fair, collapsing from the outside in, and playable (every
// spawn can reach every other spawn and the amp at the centre).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "arena/mapgen.hpp"
#include "bot/world/nav.hpp"

namespace kavro::arena {
namespace {

// Paths on the bot's navigation grid from spawn 0 to every spawn and to the
// map centre.
void expect_playable(const MapFile& mf, const std::string& what) {
    GameInfo gi;
    gi.map = std::make_shared<const Map>(mf.map);
    gi.seat_count = mf.spawn_count;
    auto nav = std::make_unique<bot::NavGrid>();
    nav->build(gi, nullptr);
    // One search from spawn 0 fills the distances that every check below reads, so the order
    // build, search, reached must hold.
    nav->search(mf.spawn_x[0], mf.spawn_y[0]);
    auto reached = [&](std::int64_t x, std::int64_t y) {
        const std::int32_t n = nav->nearest_node(x, y);
        // The sign test comes first because a negative result is no node and must not index dist.
        return n >= 0 && nav->dist[n] < bot::NavGrid::kUnreached;
    };
    for (int s = 0; s < mf.spawn_count; ++s) {
        // Both checks are needed: reached() goes by the nearest node, so a spawn wedged against a
        // wall could still pass it through a neighbouring node, while strict_at looks at the spawn
        // point itself.
        EXPECT_TRUE(nav->strict_at(mf.spawn_x[s], mf.spawn_y[s])) << what << ": spawn " << s << " is cramped";
        EXPECT_TRUE(reached(mf.spawn_x[s], mf.spawn_y[s])) << what << ": spawn " << s << " unreachable";
    }
    // Cells are 500 units wide, so 250 per cell gives the middle: a 30x22 map has its centre at
    // (7500, 5500).
    EXPECT_TRUE(reached(std::int64_t{mf.map.width} * 250, std::int64_t{mf.map.height} * 250)) << what << ": centre";
}

// Within a ring (cells at one distance from the border) every cell falls
// together, and a ring never falls after a deeper one.
void expect_outside_in(const Map& m, const std::string& what) {
    int prev = 0;
    bool never_seen = false;
    // Ring 0, the border itself, is skipped. The bound stops at the innermost ring that has cells:
    // with a shorter side of 22, d runs from 1 to 10.
    for (int d = 1; 2 * d < std::min(m.width, m.height); ++d) {
        std::set<int> waves;
        for (int r = 0; r < m.height; ++r)
            for (int c = 0; c < m.width; ++c)
                if (std::min({c, r, m.width - 1 - c, m.height - 1 - r}) == d) waves.insert(m.wave[m.index(c, r)]);
        // This must be fatal, since the next line dereferences the first element. It leaves only
        // this helper; the calling test goes on.
        ASSERT_EQ(waves.size(), 1u) << what << ": ring " << d;
        const int w = *waves.begin();
        // A negative wave marks a ring that never falls. From there on each deeper ring must be
        // negative too, so waves 1, 1, 2, -1 pass and 1, -1, 2 fail.
        if (w < 0) {
            never_seen = true;
            continue;
        }
        EXPECT_FALSE(never_seen) << what << ": ring " << d << " falls inside a ring that never does";
        // Equal waves are allowed, so neighbouring rings may fall together.
        EXPECT_GE(w, prev) << what << ": ring " << d;
        prev = w;
    }
    EXPECT_TRUE(never_seen) << what << ": the centre collapses";
}

// Writes the map as text and reads it back, so callers can compare the two. A failed read is
// reported with EXPECT because the fatal ASSERT macros cannot be used in a function that returns a
// value.
MapFile round_trip(const MapFile& mf) {
    std::stringstream text;
    write_map_file(text, mf);
    MapFile back;
    std::string err;
    EXPECT_TRUE(read_map_file(text, back, err)) << err;
    return back;
}

TEST(MapFiles, ShippedMapsAreValidAndPlayable) {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(KAVRO_MAPS_DIR)) {
        if (e.path().extension() != ".map") continue;
        ++count;
        MapFile mf;
        std::string err;
        ASSERT_TRUE(load_map_file(e.path().string(), mf, err)) << err;
        EXPECT_GE(mf.spawn_count, 2) << e.path();
        EXPECT_LE(mf.map.obj_count, kMaxObjects);
        expect_playable(mf, e.path().filename().string());
        expect_outside_in(mf.map, e.path().filename().string());
        const MapFile back = round_trip(mf);
        EXPECT_EQ(back.map.tile, mf.map.tile);
        EXPECT_EQ(back.map.wave, mf.map.wave);
    }
    // Without a minimum count, an empty or wrong directory would let the loop pass without
    // checking anything.
    EXPECT_GE(count, 4);
}

// Ties the map compiled into the program to default.map, so a change to one without the other
// fails here.
TEST(MapFiles, DefaultMapIsTheShippedFile) {
    MapFile file;
    std::string err;
    ASSERT_TRUE(load_map_file(std::string(KAVRO_MAPS_DIR) + "/default.map", file, err)) << err;
    const MapFile& built_in = default_map();
    EXPECT_EQ(built_in.map.tile, file.map.tile);
    EXPECT_EQ(built_in.map.wave, file.map.wave);
    ASSERT_EQ(built_in.spawn_count, 8);
    for (int s = 0; s < 8; ++s) EXPECT_EQ(built_in.spawn_x[s], file.spawn_x[s]);
}

TEST(MapFiles, RejectsBrokenSpawnLists) {
    const std::string block = "MAP 3 2 500\n000\n000\nWAVE\n...\n...\n";
    // In turn: no list, an empty list, an odd count, a word for a number, a y of 1000 just below a
    // map 2 * 500 units high, nine pairs, and a misspelt keyword.
    for (const char* tail : {"", "SPAWN\n", "SPAWN 250 250 750\n", "SPAWN 250 x\n", "SPAWN 250 1000\n",
                             "SPAWN 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n", "SPAWNS 250 250\n"}) {
        std::istringstream in(block + tail);
        MapFile mf;
        std::string err;
        EXPECT_FALSE(read_map_file(in, mf, err)) << tail;
        EXPECT_FALSE(err.empty());
    }
    // The list may run over several lines, and the last one needs no newline.
    std::istringstream ok(block + "SPAWN 250 250\n1250 750");
    MapFile mf;
    std::string err;
    ASSERT_TRUE(read_map_file(ok, mf, err)) << err;
    EXPECT_EQ(mf.spawn_count, 2);
}

struct Cell {
    int c, r;
};

// Where symmetry g sends cell (c, r) on a w by h map. On 28x20, cell (2, 3) goes to (25, 16) by
// the half turn, (25, 3) and (2, 16) by the mirrors, and (3, 2) by the diagonal. The diagonal
// stays inside the grid only when the map is square. The caller tests the first syms cases, so
// their order matters.
Cell image(int g, int c, int r, int w, int h) {
    switch (g) {
        case 0: return {w - 1 - c, h - 1 - r};
        case 1: return {w - 1 - c, r};
        case 2: return {c, h - 1 - r};
        default: return {r, c};
    }
}

TEST(Generator, MapsAreValidFairAndPlayable) {
    for (int seats = 2; seats <= kMaxSeats; ++seats) {
        // The symmetries every map of this seat count must have: the half
        // turn; both mirrors from three seats; the diagonal from five.
        const int syms = seats == 2 ? 1 : (seats <= 4 ? 3 : 4);
        for (std::uint64_t seed = 1; seed <= 10; ++seed) {
            const std::string what = std::to_string(seats) + " seats, seed " + std::to_string(seed);
            MapFile mf;
            std::string err;
            // Zero for width and height leaves the size to the generator.
            ASSERT_TRUE(generate_map({seed, seats, 0, 0}, mf, err)) << err;
            const MapFile back = round_trip(mf);
            ASSERT_EQ(back.map.tile, mf.map.tile) << what;
            ASSERT_EQ(back.map.wave, mf.map.wave) << what;
            EXPECT_LE(back.map.obj_count, kMaxObjects) << what;
            EXPECT_GE(back.map.obj_count, 2) << what << ": no walls inside";
            ASSERT_EQ(mf.spawn_count, seats);

            const Map& m = mf.map;
            const int w = m.width, h = m.height;
            for (int g = 0; g < syms; ++g)
                for (int r = 0; r < h; ++r)
                    for (int c = 0; c < w; ++c) {
                        const Cell q = image(g, c, r, w, h);
                        ASSERT_EQ(m.tile[m.index(c, r)], m.tile[m.index(q.c, q.r)]) << what << " sym " << g;
                        ASSERT_EQ(m.wave[m.index(c, r)], m.wave[m.index(q.c, q.r)]) << what << " sym " << g;
                    }
            // All spawns are images of spawn 0, equally far from the centre
            // (which every seat runs to for the amp).
            std::set<std::pair<std::int64_t, std::int64_t>> spawns;
            const std::int64_t cx = std::int64_t{w} * 250, cy = std::int64_t{h} * 250;
            // The squared distance stays in whole numbers, so the comparison is exact. On 28x20
            // the centre is (7000, 5000), and spawns at (1250, 1250) and (12750, 8750) both give
            // 47125000.
            auto d2 = [&](int s) {
                const std::int64_t dx = mf.spawn_x[s] - cx, dy = mf.spawn_y[s] - cy;
                return dx * dx + dy * dy;
            };
            for (int s = 0; s < seats; ++s) {
                spawns.insert({mf.spawn_x[s], mf.spawn_y[s]});
                EXPECT_EQ(d2(s), d2(0)) << what;
            }
            // The set drops duplicates, so a smaller size means two seats share a spawn.
            EXPECT_EQ(spawns.size(), static_cast<std::size_t>(seats)) << what;
            expect_playable(mf, what);
            expect_outside_in(m, what);
        }
    }
}

TEST(Generator, SeedDecidesTheMap) {
    MapFile a, b, c;
    std::string err;
    ASSERT_TRUE(generate_map({5, 4, 30, 22}, a, err));
    ASSERT_TRUE(generate_map({5, 4, 30, 22}, b, err));
    ASSERT_TRUE(generate_map({6, 4, 30, 22}, c, err));
    EXPECT_EQ(a.map.width, 30);
    EXPECT_EQ(a.map.height, 22);
    EXPECT_EQ(a.map.tile, b.map.tile);
    // Holds for seeds 5 and 6 at this size; it does not show that any two seeds differ.
    EXPECT_NE(a.map.tile, c.map.tile);
}

TEST(Generator, RefusesWhatItCannotMakeFair) {
    MapFile mf;
    std::string err;
    EXPECT_FALSE(generate_map({1, 1, 0, 0}, mf, err));
    EXPECT_FALSE(generate_map({1, 9, 0, 0}, mf, err));
    // Six seats need the diagonal symmetry, which a 40x30 map cannot have.
    EXPECT_FALSE(generate_map({1, 6, 40, 30}, mf, err));
    EXPECT_FALSE(generate_map({1, 2, kGenMinSide - 1, 20}, mf, err));
    EXPECT_FALSE(generate_map({1, 2, 20, kGenMaxSide + 1}, mf, err));
    // The tightest accepted request: eight seats on the smallest square.
    EXPECT_TRUE(generate_map({1, 8, kGenMinSide, kGenMinSide}, mf, err)) << err;
    int w = 0, h = 0;
    EXPECT_TRUE(parse_size("28x20", w, h));
    EXPECT_EQ(w, 28);
    EXPECT_EQ(h, 20);
    // The whole string must match, so a missing side and stray text at either end are refused.
    for (const char* bad : {"28", "28x", "x20", "28x20x", "a28x20"}) EXPECT_FALSE(parse_size(bad, w, h)) << bad;
}

}  // namespace
}  // namespace kavro::arena
