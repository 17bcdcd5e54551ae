#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bot/bot.hpp"
#include "bot/candidates/situation.hpp"
#include "scene.hpp"

using namespace kavro;
using namespace kavro::bot;
using botworld::i64;

// The bot (seat 0) on a 40 x 30 cell map; every other seat is an enemy.
class Assess : public ::testing::Test {
protected:
    botworld::Scene sc{botworld::open_map(40, 30)};

    void use(MapPtr map, int seats = 2, i64 tick = 100) {
        sc.reset(std::move(map), seats, tick);
        for (int s = 0; s < seats; ++s) sc.at(s, 2000 + 3000 * s, 7500);
    }
    Situation assess() {
        sc.search();
        return kavro::bot::assess(sc.bot->world, sc.tick(), sc.bot->params);
    }
};

TEST_F(Assess, EngageRange) {
    struct Case {
        const char* what;
        i64 tick, last_death;
        int seats;
        i64 own_amp, own_safe, own_knives, own_recall_cd;
        int target_phase;
        i64 kicked_by, target_amp, want;
    };
    const Case cases[] = {
        // One enemy: 2050, raised early in the match (or early after a death)
        // to max(2450, 2 * (1525 - (tick - last death))).
        {"tick 0", 0, 0, 2, 0, 0, 3, 0, PH_IDLE, -1, 0, 3050},
        {"tick 1000", 1000, 0, 2, 0, 0, 3, 0, PH_IDLE, -1, 0, 2450},
        {"tick 1250", 1250, 0, 2, 0, 0, 3, 0, PH_IDLE, -1, 0, 2450},
        {"tick 1251", 1251, 0, 2, 0, 0, 3, 0, PH_IDLE, -1, 0, 2050},
        {"100 ticks after a death", 1000, 900, 2, 0, 0, 3, 0, PH_IDLE, -1, 0, 2850},
        {"two enemies", 1000, 0, 3, 0, 0, 3, 0, PH_IDLE, -1, 0, 3800},
        {"own amp", 1000, 0, 2, 5, 5, 3, 0, PH_IDLE, -1, 0, 2150},
        {"own amp, protected", 1000, 0, 2, 5, 6, 3, 0, PH_IDLE, -1, 0, 1250},
        {"target rewinding", 1000, 0, 2, 0, 0, 3, 0, PH_REWIND, -1, 0, 4200},
        {"target knocked back by us", 2000, 0, 2, 0, 0, 3, 0, PH_KNOCKED, 0, 0, 1850},
        {"target knocked back by another", 2000, 0, 2, 0, 0, 3, 0, PH_KNOCKED, -1, 0, 2050},
        {"target with the amp", 1000, 0, 3, 0, 0, 3, 0, PH_IDLE, -1, 1, 3950},
        {"empty hands, long recall", 1000, 0, 2, 0, 0, 0, 9, PH_IDLE, -1, 0, 4500},
        {"empty hands, recall soon", 1000, 0, 2, 0, 0, 0, 8, PH_IDLE, -1, 0, 2450},
    };
    for (const Case& c : cases) {
        use(botworld::open_map(40, 30), c.seats, c.tick);
        sc.bot->world.last_death_tick = c.last_death;
        sc.set(0, fs::amp, c.own_amp);
        sc.set(0, fs::safe, c.own_safe);
        sc.set(0, fs::knives_in_hand, c.own_knives);
        sc.set(0, fs::recall_cd, c.own_recall_cd);
        EnemyTrack& t = sc.bot->world.tracks[1];
        t.phase = c.target_phase;
        t.kicked_by = c.kicked_by;
        t.amp = c.target_amp;
        const Situation st = assess();
        EXPECT_EQ(st.target, 1) << c.what;
        EXPECT_EQ(st.engage_range, c.want) << c.what;
    }
}

TEST_F(Assess, NoSeatsInTheObservation) {
    struct Case {
        i64 amp, safe, want;
    };
    for (const Case c : {Case{0, 0, 3050}, Case{1, 5, 2150}, Case{1, 6, 1250}}) {
        use(botworld::open_map(40, 30));
        sc.obs.seat_count = 0;
        sc.set(0, fs::amp, c.amp);
        sc.set(0, fs::safe, c.safe);
        const Situation st = assess();
        EXPECT_EQ(st.target, -1);
        EXPECT_EQ(st.engage_range, c.want) << c.amp << ' ' << c.safe;
    }
}

TEST_F(Assess, TargetValue) {
    // The bot at (2000, 7500). Seat 1 is seen straight east at distance d1
    // (value 2500 - d1); seat 2, 1000 to the south, was last seen 25 ticks
    // ago (-80 * 25 - 1000 = -3000). On open floor the route lengths equal
    // the straight distances.
    struct Case {
        const char* what;
        i64 d1, knives1;
        int want;
    };
    const Case cases[] = {
        {"seat 1 farther", 5750, 3, 2},  // -3250
        {"seat 1 nearer", 5250, 3, 1},   // -2750
        {"equal values keep the lower seat", 5500, 3, 1},
        {"unarmed seat 1", 5750, 0, 1},  // -3250 + 1500
    };
    for (const Case& c : cases) {
        use(botworld::open_map(40, 30), 3);
        sc.at(1, 2000 + c.d1, 7500);
        sc.at(2, 2000, 8500);
        sc.bot->world.tracks[1].knives_in_hand = c.knives1;
        sc.bot->world.tracks[2].seen = false;
        sc.bot->world.tracks[2].last_seen = 75;
        EXPECT_EQ(assess().target, c.want) << c.what;
    }
}

TEST_F(Assess, UnreachableTrackCountsFourThousandFarther) {
    // Seat 2 stands 4000 east of the bot, seat 1 5000 north. Walled into a
    // pocket, seat 2 counts as 8000 away and seat 1 becomes the target.
    std::vector<std::string> rows = botworld::rows_of('0');
    for (int r = 10; r <= 14; ++r)
        for (int c = 10; c <= 14; ++c)
            if (r == 10 || r == 14 || c == 10 || c == 14) rows[r][c] = '1';
    for (bool walled : {false, true}) {
        sc.reset(walled ? botworld::make_map(rows) : botworld::open_map(40, 30), 3, 100);
        sc.at(0, 2250, 6250);
        sc.at(1, 2250, 1250);
        sc.at(2, 6250, 6250);
        EXPECT_EQ(assess().target, walled ? 1 : 2) << walled;
    }
}

TEST_F(Assess, RewindThreatFromAKnifeTheEnemyWouldSweepHome) {
    // The enemy at (10000, 7500) with no mark and no history rewinds in
    // place: the sweep is the segment from its knife at (4000, 7500) to it.
    struct Case {
        const char* what;
        i64 bot_y, rewind_cd, mark_set;
        int phase;
        bool wall, threat;
    };
    const Case cases[] = {
        {"2400 from the sweep", 9900, 6, 0, PH_IDLE, false, true},
        {"2401 from the sweep", 9901, 6, 0, PH_IDLE, false, false},
        {"rewind 7 ticks away", 9900, 7, 0, PH_IDLE, false, false},
        {"mark being set", 9900, 0, 1, PH_IDLE, false, false},
        {"already rewinding", 9900, 0, 0, PH_REWIND, false, false},
        {"a wall between knife and bot", 9900, 0, 0, PH_IDLE, true, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows = botworld::rows_of('0');
        if (c.wall) rows[17][10] = rows[17][11] = rows[17][12] = '1';  // around (5500, 8750)
        use(botworld::make_map(rows));
        sc.at(0, 7000, c.bot_y);
        sc.at(1, 10000, 7500);
        Fighter& e = sc.pred.fighters[1];
        e[fs::rewind_cd] = c.rewind_cd;
        e[fs::mark_set] = c.mark_set;
        e[fs::phase] = c.phase;
        botworld::set_knife(sc.pred.knives[1][0], KN_GROUND, 4000, 7500);
        EXPECT_EQ(assess().rewind_threat, c.threat) << c.what;
    }
}

TEST_F(Assess, RecallChoice) {
    // The bot at (2000, 7500) with a knife lying 9000 units east (value
    // 800 - 900 = -100). The enemy stands far from the recall line unless
    // it blocks it.
    struct Case {
        const char* what;
        i64 held, phase, recall_cd, knife_x, enemy_x, enemy_y;
        bool grass;
        int want;
    };
    const Case cases[] = {
        {"empty hands take any knife", 0, PH_IDLE, 0, 11000, 2000, 13500, false, 0},
        {"one in hand: a negative value is refused", 1, PH_IDLE, 0, 11000, 2000, 13500, false, -1},
        {"one in hand: unless the line hits an enemy", 1, PH_IDLE, 0, 11000, 6500, 8000, false, 0},
        {"one in hand: a near knife is worth it", 1, PH_IDLE, 0, 5000, 2000, 13500, false, 0},
        {"two in hand: only for a hit", 2, PH_IDLE, 0, 5000, 2000, 13500, false, -1},
        {"two in hand with a hit", 2, PH_IDLE, 0, 11000, 6500, 8000, false, 0},
        {"acting", 0, PH_THROW_POST, 0, 11000, 2000, 13500, false, -1},
        {"recall cooling down", 0, PH_IDLE, 1, 11000, 2000, 13500, false, -1},
        {"hidden with a knife in hand", 1, PH_IDLE, 0, 5000, 2000, 13500, true, -1},
        {"hidden with empty hands", 0, PH_IDLE, 0, 5000, 2000, 13500, true, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows = botworld::rows_of('0');
        if (c.grass)  // the bot stands on the corner of four grass cells
            for (int r = 14; r <= 15; ++r) rows[r][3] = rows[r][4] = '3';
        use(botworld::make_map(rows));
        sc.at(1, c.enemy_x, c.enemy_y);
        sc.set(0, fs::knives_in_hand, c.held);
        sc.set(0, fs::phase, c.phase);
        sc.set(0, fs::recall_cd, c.recall_cd);
        sc.knife(0, KN_GROUND, c.knife_x, 7500);
        for (int k = 1; k < 3; ++k) sc.knife(k, c.held >= k ? KN_HAND : KN_ABSENT, 2000, 7500);
        const Situation st = assess();
        EXPECT_EQ(st.hidden, c.grass) << c.what;
        EXPECT_EQ(st.recall_knife, c.want) << c.what;
    }
}

TEST_F(Assess, FlyingKnifeIsPickedUpWhereItWillBe) {
    // Knife 0 flies east from (5000, 7500) and is caught RECALL_DELAY ticks
    // on, or where its range ends: with 1800 left at (6800, 7500), value
    // 800 - 480 = 320. Knife 1 lies at (6000, 7500): 800 - 400 = 400.
    struct Case {
        i64 range_left;
        int want;
    };
    for (const Case c : {Case{1800, 1}, Case{1000, 0}, Case{1801, 1}}) {
        use(botworld::open_map(40, 30));
        sc.at(1, 2000, 13500);
        sc.set(0, fs::knives_in_hand, 0);
        sc.knife(0, KN_FLYING, 5000, 7500, 1000, 0);
        sc.knife_slot(0, ks::range_left, c.range_left);
        sc.knife(1, KN_GROUND, 6000, 7500);
        sc.knife(2, KN_ABSENT, 0, 0);
        // With 1000 left both are worth 400: the lower index stays.
        EXPECT_EQ(assess().recall_knife, c.want) << c.range_left;
    }
}
