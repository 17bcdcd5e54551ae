// The match plan: rotations that give every bot every seat on every map,
// stable ids, and the shapes a tournament refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tourney/plan.hpp"

using namespace kavro;
using namespace kavro::tourney;

namespace {

// Builds a tournament without touching any file: bots b0, b1 and so on share one dummy command and
// differ in name, and the maps are generated ones with seeds 1 to maps. Bot 0 is the candidate,
// and with a baseline bot 1 takes that part.
Tournament make(Format f, int bots, int seats, int rounds, int maps = 3) {
    Tournament t;
    t.format = f;
    for (int i = 0; i < bots; ++i) t.bots.push_back({"b" + std::to_string(i), "b", {"/bin/true"}, ""});
    t.seats = seats;
    t.rounds = rounds;
    for (int i = 0; i < maps; ++i) {
        BookMap m;
        m.generated = true;
        m.seed = static_cast<std::uint64_t>(i + 1);
        m.name = "gen-" + std::to_string(i + 1);
        t.book.push_back(m);
    }
    return t;
}

}  // namespace

TEST(TourneyPlan, FreeForAllRotatesEveryLineupThroughEverySeat) {
    // K seats: K rotations per map, the candidate in seat k in rotation k,
    // and every bot of the lineup in every seat exactly once per group.
    for (int k : {2, 3, 4, 8}) {
        SCOPED_TRACE(k);
        // Eight seats with five bots force some bot into several seats of one match, which is why
        // lineups are compared as multisets below and not as sets.
        Tournament t = make(Format::ffa, k == 2 ? 2 : 5, k, 4);
        t.baseline = k > 2;
        std::string err;
        ASSERT_TRUE(check_tournament(t, err)) << err;
        const auto plan = make_plan(t);
        // One group per round and k rotations in each: k = 3 over 4 rounds gives 12 matches in 4
        // groups of 3.
        ASSERT_EQ(plan.size(), static_cast<std::size_t>(4 * k));
        std::map<std::int64_t, std::vector<const PlannedMatch*>> groups;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].id, static_cast<std::int64_t>(i));
            groups[plan[i].group].push_back(&plan[i]);
        }
        ASSERT_EQ(groups.size(), 4u);
        for (auto& [g, ms] : groups) {
            ASSERT_EQ(ms.size(), static_cast<std::size_t>(k));
            // The first match of the group is the reference; the others must hold the same bots on
            // the same map, in other seats.
            std::multiset<int> lineup(ms[0]->seat_bot.begin(), ms[0]->seat_bot.end());
            for (int s = 0; s < k; ++s) {
                // Collects who sat in seat s over all rotations. If that equals the lineup, the
                // seat saw each bot as often as the lineup holds it, so no seat favours anyone.
                std::multiset<int> in_seat;
                for (const PlannedMatch* m : ms) {
                    EXPECT_EQ(m->map, ms[0]->map);
                    EXPECT_EQ(std::multiset<int>(m->seat_bot.begin(), m->seat_bot.end()), lineup);
                    in_seat.insert(m->seat_bot[static_cast<std::size_t>(s)]);
                }
                EXPECT_EQ(in_seat, lineup) << "seat " << s;
            }
            // The candidate's seat equals the rotation number, so a record's rotation tells where
            // the candidate sat.
            for (const PlannedMatch* m : ms) EXPECT_EQ(m->seat_bot[static_cast<std::size_t>(m->rotation)], 0);
            if (t.baseline) {
                EXPECT_TRUE(lineup.count(1));
            }
        }
    }
    // Sparring bots take turns: over rounds each meets the candidate as
    // often (3 bots for 2 places: equal every 3 rounds).
    Tournament t = make(Format::ffa, 5, 4, 9);
    t.baseline = true;
    std::map<int, int> met;
    for (const PlannedMatch& m : make_plan(t)) {
        // The rotations of a group share one lineup, so counting rotation 0 alone counts each
        // lineup once.
        if (m.rotation != 0) continue;
        for (int b : m.seat_bot) ++met[b];
    }
    // Four seats less candidate and baseline leave 2 places a round; 9 rounds make 18 places,
    // shared by 3 sparring bots: 6 each.
    EXPECT_EQ(met[2], 6);
    EXPECT_EQ(met[3], 6);
    EXPECT_EQ(met[4], 6);
}

TEST(TourneyPlan, TwoSidedFormatsPlayPairsWithSwappedSeats) {
    {
        const Tournament t = make(Format::gauntlet, 4, 2, 2);
        const auto plan = make_plan(t);
        ASSERT_EQ(plan.size(), 2u * 3 * 2);  // rounds x opponents x both orders
        // The two games of a pair stand next to each other in the plan, so the loop steps by two
        // and compares each game with its swapped twin.
        for (std::size_t i = 0; i < plan.size(); i += 2) {
            EXPECT_EQ(plan[i].group, plan[i + 1].group);
            EXPECT_EQ(plan[i].seat_bot, (std::vector<int>{0, plan[i].seat_bot[1]}));
            EXPECT_EQ(plan[i + 1].seat_bot, (std::vector<int>{plan[i].seat_bot[1], 0}));
            // The book has 3 maps and the round picks one modulo that, so both games of a pair get
            // the same map.
            EXPECT_EQ(plan[i].map, plan[i].round % 3);
        }
    }
    {
        const Tournament t = make(Format::round_robin, 4, 2, 1);
        std::set<std::pair<int, int>> met;
        for (const PlannedMatch& m : make_plan(t)) met.insert({m.seat_bot[0], m.seat_bot[1]});
        // Six pairings in both seat orders. The set would hide a repeat, but a missing order would
        // leave it short of 12.
        EXPECT_EQ(met.size(), 12u);  // every ordered pair of 4 bots
    }
    {
        // Teams: sides by seat parity, swapped in the second game.
        Tournament t = make(Format::gauntlet, 2, 4, 1);
        // MODE 2 is the team mode here; without it a gauntlet of four seats is refused, as
        // RefusedShapes shows for three.
        t.cfg.MODE = 2;
        std::string err;
        ASSERT_TRUE(check_tournament(t, err)) << err;
        const auto plan = make_plan(t);
        ASSERT_EQ(plan.size(), 2u);
        EXPECT_EQ(plan[0].seat_bot, (std::vector<int>{0, 1, 0, 1}));
        EXPECT_EQ(plan[1].seat_bot, (std::vector<int>{1, 0, 1, 0}));
    }
}

TEST(TourneyPlan, IdsAndKeysAreStableAndMoreRoundsOnlyAppend) {
    Tournament t = make(Format::gauntlet, 3, 2, 3);
    const auto a = make_plan(t);
    const auto again = make_plan(t);
    t.rounds = 5;
    const auto longer = make_plan(t);
    // Two opponents in two orders make 4 matches a round, so 3 rounds give 12 and 5 give 20. The
    // loop then checks that the first 12 are unchanged, which is what lets a longer run build on
    // the records of a shorter one.
    ASSERT_EQ(longer.size(), 20u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].key, again[i].key);
        EXPECT_EQ(a[i].key, longer[i].key);
        EXPECT_EQ(a[i].seat_bot, longer[i].seat_bot);
    }
    // Anything that changes a match changes its key.
    Tournament other = make(Format::gauntlet, 3, 2, 3);
    other.max_ticks = 100;
    EXPECT_NE(make_plan(other)[0].key, a[0].key);
    other = make(Format::gauntlet, 3, 2, 3);
    other.bots[1].argv.push_back("--seed");
    EXPECT_NE(make_plan(other)[0].key, a[0].key);
    other = make(Format::gauntlet, 3, 2, 3);
    other.cfg.KNIVES = 2;
    EXPECT_NE(make_plan(other)[0].key, a[0].key);
}

TEST(TourneyPlan, BookOrderShuffleAndStart) {
    std::vector<BookMap> book, shuffled, again, started;
    std::vector<std::string> skipped;
    std::string err;
    ASSERT_TRUE(build_book({}, true, 10, 19, "", 2, 0, 0, book, skipped, err)) << err;
    ASSERT_EQ(book.size(), 10u);
    EXPECT_EQ(book.front().name, "gen-10");
    // Shuffle seed 7 is given twice and must give the same order both times; 0, as in the first
    // call, leaves the book in seed order.
    ASSERT_TRUE(build_book({}, true, 10, 19, "", 2, 7, 0, shuffled, skipped, err));
    ASSERT_TRUE(build_book({}, true, 10, 19, "", 2, 7, 0, again, skipped, err));
    std::vector<std::string> n1, n2;
    for (auto& m : shuffled) n1.push_back(m.name);
    for (auto& m : again) n2.push_back(m.name);
    EXPECT_EQ(n1, n2);
    std::vector<std::string> base;
    for (auto& m : book) base.push_back(m.name);
    // Both checks are needed: the order must differ from the plain one, yet hold the same ten maps
    // with none lost or doubled.
    EXPECT_NE(n1, base);
    EXPECT_TRUE(std::is_permutation(n1.begin(), n1.end(), base.begin()));
    // A start of 3 rotates the book and drops nothing: it begins at gen-13, runs to gen-19 and
    // wraps round to end with gen-12.
    ASSERT_TRUE(build_book({}, true, 10, 19, "", 2, 0, 3, started, skipped, err));
    EXPECT_EQ(started.front().name, "gen-13");
    EXPECT_EQ(started.back().name, "gen-12");

    // Map files with too few spawn points for the seats are left out.
    std::vector<BookMap> files;
    // The list is emptied so that the count below covers this call alone.
    skipped.clear();
    ASSERT_TRUE(build_book({KAVRO_MAPS_DIR}, false, 0, 0, "", 4, 0, 0, files, skipped, err)) << err;
    for (auto& m : files) EXPECT_NE(m.name, "bridges");
    EXPECT_EQ(skipped.size(), 1u);
    // A path that cannot be read fails the whole call, unlike a map with too few spawn points,
    // which is left out and reported in skipped.
    EXPECT_FALSE(build_book({"/nonexistent.map"}, false, 0, 0, "", 2, 0, 0, files, skipped, err));
}

TEST(TourneyPlan, RefusedShapes) {
    struct Case {
        Format f;
        int bots, seats;
        std::int64_t mode;
        bool baseline;
        const char* why;
    };
    // Each row is meant to trip one rule. In the last, candidate and baseline use up both bots,
    // leaving nobody for the other two of the four seats.
    const Case cases[] = {
        {Format::gauntlet, 1, 2, 0, false, "at least two bots"},
        {Format::gauntlet, 2, 3, 0, false, "two seats"},
        {Format::round_robin, 3, 3, 2, false, "even number"},
        {Format::ffa, 3, 4, 2, false, "gauntlet or round-robin"},
        {Format::ffa, 2, 4, 0, true, "sparring bots"},
    };
    for (const Case& c : cases) {
        Tournament t = make(c.f, c.bots, c.seats, 1);
        t.cfg.MODE = c.mode;
        t.baseline = c.baseline;
        std::string err;
        EXPECT_FALSE(check_tournament(t, err)) << c.why;
        // The message has to name the rule at issue; a bare refusal could come from a different
        // check and still look right.
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
    }
    // Two bots under one name could not be told apart in records, which identify a bot by name, so
    // the error points to the option that renames them.
    Tournament dup = make(Format::gauntlet, 2, 2, 1);
    dup.bots[1].name = dup.bots[0].name;
    std::string err;
    EXPECT_FALSE(check_tournament(dup, err));
    EXPECT_NE(err.find("--name"), std::string::npos);
}

TEST(TourneyPlan, RepeatedMatchesAreThoseThatReplayAGame) {
    struct Case {
        const char* what;
        Tournament t;
        std::int64_t repeats;
    };
    // Two of three sparring bots play each round, so three rounds can use the three different
    // pairs and no match repeats even on a single map.
    Tournament ffa_one_map = make(Format::ffa, 5, 4, 3, 1);
    ffa_one_map.baseline = true;
    // A repeat is the same seating on the same map again. With 5 rounds on 3 maps, the last two
    // rounds reuse the first two maps: 2 rounds x 2 seatings = 4. With two opponents on one map,
    // round two repeats 2 x 2 = 4.
    const Case cases[] = {
        {"a map per round", make(Format::gauntlet, 2, 2, 5, 5), 0},
        {"5 rounds on 3 maps: two rounds again, both seatings", make(Format::gauntlet, 2, 2, 5, 3), 4},
        {"every opponent again on the one map", make(Format::gauntlet, 3, 2, 2, 1), 4},
        // Sparring bots take turns: three rounds on one map are three lineups.
        {"ffa lineups differ on one map", ffa_one_map, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(repeated_matches(make_plan(c.t)), c.repeats) << c.what;
}
