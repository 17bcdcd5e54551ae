/*
 * Drives update_tracks over hand-built observations and checks what the bot then believes about
 * each enemy seat: position, velocity, cooldowns, knives and trail. Most tests plant an earlier
 * belief in bot->world.tracks, shape one observation, run a single update and read the same track
 * back. The bot's world carries state from one update to the next, so cases that must not
 * influence each other rebuild it first. Expected numbers are exact, because the tracker works in
 * integers and its rounding and cut-offs are part of what is checked.
 */
#include <gtest/gtest.h>

#include "bot/bot.hpp"
#include "world.hpp"

using namespace kavro;
using namespace kavro::bot;
using botworld::make_info;
using botworld::make_map;
using botworld::place;

TEST(BotInit, TracksOfSeatsInPlayStartAtTheirSpawns) {
    GameInfo gi = make_info(botworld::open_map(10, 10));
    // Both settings differ from the values that seats out of play hold (3 knives, cooldown 100),
    // so a track started without the match configuration would fail below.
    gi.cfg.KNIVES = 4;
    gi.cfg.REWIND_START = 70;
    auto bot = botworld::make_bot(gi);
    for (int s = 0; s < 2; ++s) {
        const EnemyTrack& t = bot->world.tracks[s];
        EXPECT_TRUE(t.alive);
        EXPECT_EQ(t.last_seen, 0);
        EXPECT_EQ(t.knives_in_hand, 4);
        EXPECT_EQ(t.rewind_cd, 70);
        EXPECT_EQ(t.trail.len, 1);
        EXPECT_EQ(t.x, gi.spawn_x[s]);
        EXPECT_EQ(t.trail.y[0], gi.spawn_y[s]);
        EXPECT_EQ(t.rewind_x, gi.spawn_x[s]);
    }
    // Seats beyond the two in play get no spawn and no configured values: an empty trail and a
    // sighting 100 ticks before the start.
    for (int s = 2; s < 8; ++s) {
        const EnemyTrack& t = bot->world.tracks[s];
        EXPECT_FALSE(t.alive);
        EXPECT_EQ(t.last_seen, -100);
        EXPECT_EQ(t.rewind_cd, 100);
        EXPECT_EQ(t.knives_in_hand, 3);
        EXPECT_EQ(t.trail.len, 0);
    }
    EXPECT_EQ(bot->world.alive_count, 2);
    EXPECT_EQ(bot->world.last_kick_tick, -100);
    // The table steps by 22.5 degrees, scaled to 1000 and rounded: index 1 has cosine 923.9,
    // stored as 924, and index 4 is a right angle.
    EXPECT_EQ(bot->world.dir_cos[0], 1000);
    EXPECT_EQ(bot->world.dir_sin[0], 0);
    EXPECT_EQ(bot->world.dir_cos[4], 0);
    EXPECT_EQ(bot->world.dir_sin[4], 1000);
    EXPECT_EQ(bot->world.dir_cos[2], 707);
    EXPECT_EQ(bot->world.dir_sin[2], 707);
    EXPECT_EQ(bot->world.dir_cos[1], 924);
    EXPECT_EQ(bot->world.dir_sin[1], 383);
    EXPECT_EQ(bot->world.dir_cos[8], -1000);
    EXPECT_EQ(bot->world.dir_sin[12], -1000);
}

// The bot (seat 0) stands at (1000, 750) above a wall band (row 3, y 1500 to
// 2000) that hides everything below it; the enemy (seat 1) lives below.
// DELAY 0, so the observation time is the tick itself.
class Tracking : public ::testing::Test {
protected:
    GameInfo gi = make_info(
        make_map({"0000000000000000", "0000000000000000", "0000000000000000", "1111111111111111", "0000000000000000",
                  "0000000000000000", "0000000000000000", "0000000000000000", "0000000000000000", "0000000000000000"}));
    std::unique_ptr<Bot> bot;
    Obs obs;

    // Tests also call this by hand inside their loops to get a fresh bot and observation for each
    // case. It does not rebuild gi, so any other setting changed there carries over into later
    // cases.
    void SetUp() override {
        gi.cfg.DELAY = 0;
        bot = botworld::make_bot(gi);
        obs = botworld::make_obs(gi, 50);
        place(obs.fighters[0], 1000, 750);
        place(obs.fighters[1], 3000, 3000);
    }
    // The reference points into the current bot, so one taken before a repeated SetUp() must not
    // be used after it.
    EnemyTrack& enemy() { return bot->world.tracks[1]; }
    // The whole record is reset first, so the position placed by SetUp cannot remain in an
    // observation that is meant to hide it.
    void hide_enemy() {
        obs.fighters[1] = Fighter{};
        obs.fighters[1][fs::visible] = 0;
    }
    // An earlier sighting at (x, y), `ago` ticks before the current one.
    void seen_before(std::int64_t x, std::int64_t y, std::int64_t ago, std::int64_t vx = 0, std::int64_t vy = 0) {
        // The smoothed velocity, the jink score and the trail are left alone; tests that depend on
        // them set them separately.
        EnemyTrack& t = enemy();
        t.seen = true;
        t.last_seen = obs.tick - ago;
        t.x = x;
        t.y = y;
        t.vx = vx;
        t.vy = vy;
    }
};

TEST_F(Tracking, SmoothedVelocityMovesThreeFifthsTowardTheMeasurement) {
    struct Case {
        std::int64_t old_svx, step, want_svx;
    };
    // The new value is (2 * old + 3 * measured) / 5. For 101 and 300 that is 1102 / 5 = 220.4,
    // giving 220; the mirrored case must give -220, which flooring would turn into -221.
    for (const Case c : {Case{101, 300, 220}, Case{-101, -300, -220}, Case{0, 300, 180}}) {
        SetUp();
        seen_before(2000, 3000, 1, c.step, 0);
        enemy().svx = c.old_svx;
        // The observed velocity fields stay 0 here, so the measurement can only come from the
        // distance covered since the sighting one tick earlier.
        place(obs.fighters[1], 2000 + c.step, 3000);
        update_tracks(bot->world, gi, obs);
        EXPECT_EQ(enemy().vx, c.step);
        EXPECT_EQ(enemy().svx, c.want_svx) << c.old_svx << " " << c.step;
        EXPECT_EQ(enemy().x, 2000 + c.step);
        EXPECT_EQ(enemy().last_seen, 50);
    }
}

TEST_F(Tracking, JinkScoresReversals) {
    struct Case {
        std::int64_t pvx, pvy, vx, vy, jink, want;
    };
    // Net effect per update: a reversal adds 32 up to a cap of 100 (80 + 32 becomes 100), steady
    // motion or a right angle takes off 8 but not below 0, and starting or stopping takes off 5.
    const Case cases[] = {
        {300, 0, -300, 0, 80, 100},                           // reversal, capped
        {300, 0, -300, 0, 10, 42},                            // reversal
        {300, 0, 300, 0, 10, 2},                              // keeps moving
        {300, 0, 300, 0, 5, 0},     {300, 0, 0, 300, 10, 2},  // a right angle is no reversal
        {0, 0, 300, 0, 10, 5},                                // starting to move
        {300, 0, 0, 0, 10, 5},                                // standing
    };
    for (const Case& c : cases) {
        SetUp();
        seen_before(2000, 3000, 1, c.pvx, c.pvy);
        enemy().jink = c.jink;
        place(obs.fighters[1], 2000 + c.vx, 3000 + c.vy);
        update_tracks(bot->world, gi, obs);
        EXPECT_EQ(enemy().jink, c.want) << c.pvx << "," << c.pvy << " -> " << c.vx << "," << c.vy;
    }
}

TEST_F(Tracking, FirstSightingTakesTheVelocityOfAKnifeInHand) {
    // Knife 0 is in flight, so it must be passed over in favour of knife 1, which is still in
    // hand. The fighter's own 999 must not be used either.
    obs.knives[1][0][ks::state] = KN_FLYING;
    obs.knives[1][1][ks::dir_x] = 120;
    obs.knives[1][1][ks::dir_y] = -40;
    obs.fighters[1][fs::vx] = 999;
    enemy().jink = 20;
    update_tracks(bot->world, gi, obs);
    EXPECT_EQ(enemy().vx, 120);
    EXPECT_EQ(enemy().svy, -40);
    EXPECT_EQ(enemy().jink, 15);
    EXPECT_TRUE(enemy().knives_valid);
}

TEST_F(Tracking, DeadReckoningStopsThirtyFiveTicksAfterTheLastSighting) {
    for (std::int64_t ago : {35, 36}) {
        SetUp();
        hide_enemy();
        seen_before(2000, 3000, ago, 100, 0);
        enemy().seen = false;
        // The velocity shrinks to 88 percent before it is applied, so at 35 ticks the estimate
        // moves by 88 and not by 100. One tick later both velocities are zeroed and the position
        // stays put.
        enemy().svx = 100;
        update_tracks(bot->world, gi, obs);
        if (ago == 35) {
            EXPECT_EQ(enemy().x, 2088);  // [88 * 100 / 100]
            EXPECT_EQ(enemy().vx, 88);
            EXPECT_EQ(enemy().svx, 88);
        } else {
            EXPECT_EQ(enemy().x, 2000);
            EXPECT_EQ(enemy().vx, 0);
            EXPECT_EQ(enemy().svx, 0);
        }
        EXPECT_EQ(enemy().y, 3000);
        // Moving an estimate is not a sighting, so the age of the belief keeps growing towards the
        // cut-off.
        EXPECT_EQ(enemy().last_seen, 50 - ago);
    }
}

TEST_F(Tracking, DeadReckoningSlidesAlongWalls) {
    hide_enemy();
    seen_before(3000, 2450, 1, 0, -300);  // heading up into the wall band, 50 units from it
    update_tracks(bot->world, gi, obs);
    EXPECT_EQ(enemy().x, 3000);
    EXPECT_EQ(enemy().y, 2400);  // pushed out to BODY_R from the wall face
    // The blocked component is cleared as well, so the estimate does not keep pushing into the
    // band.
    EXPECT_EQ(enemy().vy, 0);
}

TEST_F(Tracking, UnseenCountdownsAndPhase) {
    hide_enemy();
    seen_before(3000, 3000, 1);
    EnemyTrack& t = enemy();
    t.seen = false;
    t.throw_cd = 3;
    t.recall_cd = 0;
    t.dash_cd = 1;
    t.amp = 10;
    t.safe = 2;
    t.rewind_cd = 1000000;
    t.phase = 5;
    t.phase_timer = 4;
    t.kicked_by = 0;
    obs.knives[1][1][ks::state] = KN_GROUND;
    update_tracks(bot->world, gi, obs);
    EXPECT_EQ(t.throw_cd, 2);
    EXPECT_EQ(t.recall_cd, 0);
    EXPECT_EQ(t.dash_cd, 0);
    EXPECT_EQ(t.amp, 9);
    EXPECT_EQ(t.safe, 1);
    // Unlike the countdowns above, a value this large is left as it is.
    EXPECT_EQ(t.rewind_cd, 1000000);
    // An unseen enemy's phase is dropped at once, even with 4 ticks left on its timer, and the
    // kick credit goes with it.
    EXPECT_EQ(t.phase, 0);
    EXPECT_EQ(t.phase_timer, 0);
    EXPECT_EQ(t.kicked_by, -1);
    // Recounted from the observed knives: one of the three lies on the ground, and the slots from
    // 3 up are absent.
    EXPECT_EQ(t.knives_in_hand, 2);
}

TEST_F(Tracking, FreshlyThrownKnifePlacesTheThrower) {
    hide_enemy();
    seen_before(6000, 4000, 1);
    botworld::set_knife(obs.knives[1][0], KN_FLYING, 5000, 3000, 1000)[ks::age] = 2;
    update_tracks(bot->world, gi, obs);
    // The thrower is put 1500 units behind the knife along its heading, replacing the older
    // estimate at (6000, 4000). The belief is dated to the throw: 50 - 2 = 48.
    EXPECT_EQ(enemy().x, 3500);
    EXPECT_EQ(enemy().y, 3000);
    EXPECT_EQ(enemy().last_seen, 48);
    EXPECT_EQ(enemy().throw_cd, 13);  // THROW_CD - 5 - age
}

TEST_F(Tracking, ReturningKnifePlacesItsOwnerAheadOnItsPath) {
    struct Case {
        std::int64_t est_x, want_x;
    };
    // Knife at (1000, 3000) heading +x; along = estimate x - 1000.
    for (const Case c : {Case{1300, 3400}, Case{7000, 6500}, Case{1500, 1700}}) {
        // The distance ahead of the knife is bounded: 6000 is cut to 5500 and 500 is raised to
        // 700. An estimate only 300 ahead is discarded for a fixed 2400, hence 3400.
        SetUp();
        hide_enemy();
        seen_before(c.est_x, 3000, 10);
        botworld::set_knife(obs.knives[1][0], KN_RETURNING, 1000, 3000, 700);
        update_tracks(bot->world, gi, obs);
        EXPECT_EQ(enemy().x, c.want_x) << c.est_x;
        EXPECT_EQ(enemy().y, 3000);
        EXPECT_EQ(enemy().last_seen, 48);
    }
}

TEST_F(Tracking, CaughtKnifeAndRecallOrderAreEvidence) {
    hide_enemy();
    seen_before(6000, 4000, 5);
    EnemyTrack& t = enemy();
    // Both clues come from comparing the knives kept from the last update with the observed ones,
    // so the kept set must be marked valid.
    t.knives_valid = true;
    botworld::set_knife(t.knives[0], KN_RETURNING, 4000, 3000, -300);
    t.knives[1][ks::state] = KN_GROUND;
    obs.knives[1][1][ks::state] = KN_GROUND;
    obs.knives[1][1][ks::recall_delay] = 11;
    update_tracks(bot->world, gi, obs);
    // The knife was returning and is now in hand, so its owner stands one step further along its
    // path: 4000 - 300 = 3700.
    EXPECT_EQ(t.x, 3700);
    EXPECT_EQ(t.y, 3000);
    EXPECT_EQ(t.last_seen, 50);
    // The recall delay on the grounded knife rose from 0 to 11, which reveals a recall order and
    // starts its cooldown.
    EXPECT_EQ(t.recall_cd, 59);
    EXPECT_EQ(t.knives[1][ks::recall_delay], 11);
}

TEST(TrackingView, EstimateInPlainViewMovesToTheFirstHiddenStrictSpot) {
    // Grass from x = 3000 east on row 2; the bot at (750, 1250) sees 2500 units.
    for (bool grass : {true, false}) {
        GameInfo gi = make_info(
            make_map({"0000000000", "0000000000", grass ? "0000003333" : "0000000000", "0000000000", "0000000000"}));
        gi.cfg.DELAY = 0;
        auto bot = botworld::make_bot(gi);
        Obs obs = botworld::make_obs(gi, 50);
        place(obs.fighters[0], 750, 1250);
        obs.fighters[1][fs::visible] = 0;
        EnemyTrack& t = bot->world.tracks[1];
        t.last_seen = 49;
        // The estimate is 2250 units from the bot, inside its 2500 range, so an enemy that is not
        // observed cannot be standing there.
        t.x = 3000;
        t.y = 1250;
        update_tracks(bot->world, gi, obs);
        // (3450, 1250) lies in grass 2700 units away; nothing hides on open floor.
        EXPECT_EQ(t.x, grass ? 3450 : 3000);
        EXPECT_EQ(t.y, 1250);
    }
}

TEST_F(Tracking, TrailBridgesShortGapsAndRestartsAfterLongOnes) {
    for (std::int64_t gap : {2, 25, 26}) {
        SetUp();
        seen_before(1000, 3000, gap);
        // A new bot's trail holds one point, the spawn; overwriting it makes the trail agree with
        // the planted sighting, so the bridge starts from x = 1000.
        enemy().trail.x[0] = 1000;
        enemy().trail.y[0] = 3000;
        place(obs.fighters[1], 3500, 3000);
        update_tracks(bot->world, gi, obs);
        const EnemyTrack& t = enemy();
        if (gap == 2) {
            ASSERT_EQ(t.trail.len, 3);
            // One missing tick is filled by the midpoint of 1000 and 3500. A gap of 25 gets 24
            // such points, 100 apart, while 26 drops the old trail.
            EXPECT_EQ(t.trail.x[1], 2250);
            EXPECT_EQ(t.trail.x[2], 3500);
        } else if (gap == 25) {
            ASSERT_EQ(t.trail.len, 26);
            for (int j = 0; j <= 25; ++j) EXPECT_EQ(t.trail.x[j], 1000 + 100 * j) << j;
        } else {
            ASSERT_EQ(t.trail.len, 1);
            EXPECT_EQ(t.trail.x[0], 3500);
        }
        // The rewind target is the oldest point of the trail, so it moves whenever the trail is
        // cut or restarted.
        EXPECT_EQ(t.rewind_x, t.trail.x[0]);
    }
}

TEST_F(Tracking, TrailLengthFollowsRewindBackWithinItsCapacity) {
    struct Case {
        std::int64_t back;
        int want;
    };
    // The length is REWIND_BACK + 1, held between 1 and 128: a negative setting still keeps the
    // current point, and 1000 stops at the capacity.
    for (const Case c : {Case{3, 4}, Case{0, 1}, Case{-5, 1}, Case{127, 128}, Case{1000, 128}}) {
        SetUp();
        gi.cfg.REWIND_BACK = c.back;
        // 200 ticks overfill even the longest trail, so old points must be pushed out. At 128
        // points the oldest left is 3000 - 1270 = 1730.
        for (int tick = 1; tick <= 200; ++tick) {
            obs.tick = tick;
            place(obs.fighters[1], 1000 + 10 * tick, 3000);
            update_tracks(bot->world, gi, obs);
        }
        const EnemyTrack& t = enemy();
        ASSERT_EQ(t.trail.len, c.want) << c.back;
        EXPECT_EQ(t.trail.x[t.trail.len - 1], 3000);  // newest last
        if (c.want > 1) {
            EXPECT_EQ(t.trail.x[0], 3000 - 10 * (c.want - 1));
        }
    }
}

TEST_F(Tracking, RewindingEnemyTrailRunsFromItsMark) {
    Fighter& f = obs.fighters[1];
    // A rewinding enemy shows its mark, so the guessed trail is replaced by two points, the mark
    // and the current position, and the mark becomes the rewind target.
    f[fs::phase] = PH_REWIND;
    f[fs::mark_x] = 1200;
    f[fs::mark_y] = 3300;
    update_tracks(bot->world, gi, obs);
    const EnemyTrack& t = enemy();
    ASSERT_EQ(t.trail.len, 2);
    EXPECT_EQ(t.trail.x[0], 1200);
    EXPECT_EQ(t.trail.y[0], 3300);
    EXPECT_EQ(t.trail.x[1], 3000);
    EXPECT_EQ(t.trail.y[1], 3000);
    EXPECT_EQ(t.rewind_x, 1200);
    EXPECT_EQ(t.rewind_y, 3300);
}

TEST_F(Tracking, KnockBackIsCreditedToOurRecentKickNearby) {
    // Our kick went active at tick 49: wind-up with one tick left, now recovery.
    Fighter& past = bot->world.own[49 % 32].fighter;
    past[fs::phase] = PH_KICK_PRE;
    past[fs::phase_timer] = 1;
    // The bot's past states sit in a ring of 32 slots indexed by tick, here slot 17. No update ran
    // at tick 49, so the slot is filled and marked valid by hand.
    bot->world.own[49 % 32].valid = true;
    obs.fighters[0][fs::phase] = PH_KICK_POST;
    struct Case {
        std::int64_t y;
        std::int64_t want;
    };
    // KICK_REACH + 800 = 2500 from the kick point (1000, 750).
    for (const Case c : {Case{3250, 0}, Case{3251, -1}}) {
        // Without this reset the second case would count as still knocked back and keep the credit
        // given in the first.
        enemy().phase = 0;
        obs.fighters[1][fs::phase] = PH_KNOCKED;
        place(obs.fighters[1], 1000, c.y);
        update_tracks(bot->world, gi, obs);
        EXPECT_EQ(bot->world.last_kick_tick, 49);
        EXPECT_EQ(bot->world.last_kick_x, 1000);
        EXPECT_EQ(enemy().kicked_by, c.want) << c.y;
    }
    // Still knocked back: the credit stays; back to idle: it goes.
    enemy().kicked_by = 0;
    // This is far outside the 2500 limit, so the credit can only survive by being carried over,
    // not by being worked out again.
    place(obs.fighters[1], 9000, 4000);
    update_tracks(bot->world, gi, obs);
    EXPECT_EQ(enemy().kicked_by, 0);
    obs.fighters[1][fs::phase] = PH_IDLE;
    update_tracks(bot->world, gi, obs);
    EXPECT_EQ(enemy().kicked_by, -1);
}

TEST(TrackingSeats, OnlyEnemySeatsAreTrackedAndDeathsAreCounted) {
    GameInfo gi = make_info(botworld::open_map(12, 12), 4);
    gi.team[2] = 0;  // a team mate
    auto bot = botworld::make_bot(gi);
    Obs obs = botworld::make_obs(gi, 30);
    for (int s = 0; s < 4; ++s) place(obs.fighters[s], 1000 + 1000 * s, 4000);
    obs.fighters[3][fs::alive] = 0;
    update_tracks(bot->world, gi, obs);
    // The count takes in every living seat, the bot and its team mate included, although only
    // enemies are tracked.
    EXPECT_EQ(bot->world.alive_count, 3);
    EXPECT_EQ(bot->world.last_death_tick, 30);
    EXPECT_TRUE(bot->world.tracks[1].seen);
    EXPECT_FALSE(bot->world.tracks[3].alive);
    // The bot's own track and its team mate's keep their initial values.
    EXPECT_FALSE(bot->world.tracks[0].seen);
    // The mate was observed at x = 3000 but its spawn is at 2000, so an update to its track would
    // show here.
    EXPECT_EQ(bot->world.tracks[2].x, gi.spawn_x[2]);
    EXPECT_EQ(bot->world.tracks[2].trail.len, 1);
}

TEST(TrackingTicks, AnyTickIndexesTheRingsSafely) {
    GameInfo gi = make_info(botworld::open_map(8, 8));
    // A negative DELAY puts the observation time after the tick, so the largest tick would run
    // past the range of the type.
    gi.cfg.DELAY = -3;
    auto bot = botworld::make_bot(gi);
    // In C++ the remainder keeps the sign of the dividend: -7 % 32 is -7 and -33 % 32 is -1,
    // neither of which is a valid slot. The check in the loop mainly shows that the update ran to
    // its end.
    for (std::int64_t tick : {std::int64_t{-7}, std::int64_t{-33}, INT64_MIN, INT64_MAX}) {
        Obs obs = botworld::make_obs(gi, tick);
        place(obs.fighters[1], 2000, 2000);
        update_tracks(bot->world, gi, obs);
        EXPECT_TRUE(bot->world.tracks[1].alive);
    }
}
