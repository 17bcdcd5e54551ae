// Weights and thresholds of the candidate rating, in one place: rating points
// for weights, world units for distances (a radius R stands for "closer than
// R"), ticks for times. The reason is given where it is known.
#pragma once
#include <cstdint>

namespace kavro::bot::weight {

using i64 = std::int64_t;

// The rollout: longer against a single enemy; the own fighter dodges knives
// after kDodgeAfterStep (or after an action); an enemy whose rewind is ready
// within kEnemyRewindReadyCd ticks can undo a later point.
inline constexpr int kHorizonOneEnemy = 14;
inline constexpr int kHorizon = 11;
inline constexpr int kDodgeAfterStep = 4;
inline constexpr i64 kEnemyRewindReadyCd = 3;

// Death: worse than anything a survivor can rate; a later death is better.
inline constexpr i64 kDeath = -10000000;
inline constexpr i64 kDeathPerStep = 150000;
inline constexpr i64 kDeathPoint = 20000;  // points scored before dying still count a little

// Points: worth more than any positional term; a later point is less sure,
// and one an enemy rewind could undo is cut.
inline constexpr i64 kPoint = 62000;
inline constexpr i64 kPointPerStepLate = 500;
inline constexpr i64 kRewindablePointPct = 78;

// Being kicked loses the initiative for the whole knock-back.
inline constexpr i64 kKickedBack = -48000;
// A kick that sent an enemy flying, more when it slammed them into a wall
// (the knock-back stopped with more than kWallSlamTimer ticks left).
inline constexpr i64 kKickLanded = 22000;
inline constexpr i64 kWallSlam = 42000;
inline constexpr i64 kWallSlamTimer = 9;

// A throw with an idle, unprotected enemy within KICK_REACH + this margin in
// clear view invites the kick during the follow-through.
inline constexpr i64 kKickBaitMargin = 350;
inline constexpr i64 kThrowInvitesKick = -22000;

// Enemy knives that came close during the rollout: a steep cost inside
// kPassCloseR, a gentle one out to kPassR, the most for a touch.
inline constexpr i64 kPassR = 1450;
inline constexpr i64 kPassCloseR = 950;
inline constexpr i64 kPassTouch = -122500;
inline constexpr i64 kPassCloseBase = 18000;
inline constexpr i64 kPassCloseSlope = 110;
inline constexpr i64 kPassSlope = 28;

// Attacking while a dodge was called for.
inline constexpr i64 kAttackInDodge = -26000;

// The amp: taking it, each tick of holding it, and the pull toward the centre
// (weight per unit of distance, capped) while it lies there and no more than
// one other fighter is within kAmpCrowdR, or when it appears within
// kAmpSoonTicks.
inline constexpr i64 kAmpTaken = 58000;
inline constexpr i64 kAmpHoldTick = 1800;
inline constexpr i64 kAmpPullPresent = 3;
inline constexpr i64 kAmpPullSoon = 2;
inline constexpr i64 kAmpPullCap = 12000;
inline constexpr i64 kAmpCrowdR = 2200;
inline constexpr int kAmpCrowd = 2;
inline constexpr i64 kAmpSoonTicks = 65;

// Knives in hand; none in hand and none coming back while the recall waits
// longer than kNoKnifeRecallCd ticks.
inline constexpr i64 kKnifeInHand = 300;
inline constexpr i64 kAnyKnifeInHand = 1200;
inline constexpr i64 kNoKnife = -8000;
inline constexpr i64 kNoKnifeRecallCd = 12;

// A dash is kept for escapes: its cost keeps it below every survivor that
// does not dash. Freshly amped (protection above kFreshAmpSafe ticks) with no
// enemy near the landing, a dash is cheap.
inline constexpr i64 kDash = -500000;
inline constexpr i64 kDashFreshAmp = -6000;
inline constexpr i64 kFreshAmpSafe = 9;
inline constexpr i64 kDashCrowdSlack = 649;  // beyond KICK_REACH

// A kick that sent nobody flying.
inline constexpr i64 kKickMissed = -26000;

// A throw that hit nothing.
inline constexpr i64 kThrowClashed = -9000;
// The last knife thrown with the recall and the rewind far off, at no target
// or at an idle one at least kWastedThrowDist away.
inline constexpr i64 kLastKnifeWasted = -9500;
inline constexpr i64 kWastedRecallCd = 14;
inline constexpr i64 kWastedRewindCd = 16;
inline constexpr i64 kWastedThrowDist = 2600;
inline constexpr i64 kThrowInDodge = -3500;
// The own knife passed within kThrowNearR of an enemy: the closer the better,
// more while a recall can bring it back through them.
inline constexpr i64 kThrowNearR = 1850;
inline constexpr i64 kThrowNearFull = 2200;
inline constexpr i64 kThrowTouch = 4400;
inline constexpr i64 kThrowRecallBonus = 2400;
inline constexpr i64 kThrowFar = -2000;

// A rewind that gained nothing; cheaper when it ends a knock-back with more
// than kRewindOutOfKnockTimer ticks left.
inline constexpr i64 kIdleRewind = -36000;
inline constexpr i64 kRewindOutOfKnock = -4000;
inline constexpr i64 kRewindOutOfKnockTimer = 3;

// Own knives on the ground or coming back.
inline constexpr i64 kGroundKnifeHidden = -1200;
inline constexpr i64 kGroundKnifeLinedR = 1600;  // target near the recall line
inline constexpr i64 kGroundKnifeLined = 1500;
inline constexpr i64 kSweepLinedR = 1000;  // target near the sweep of a rewind soon
inline constexpr i64 kSweepLined = 2800;
inline constexpr i64 kSweepSoonCd = 12;
inline constexpr i64 kReturningKnifeHidden = -1500;
inline constexpr i64 kReturningLinedR = 1300;  // an enemy near the return line
inline constexpr i64 kReturningLined = 3000;

// Standing where the strict walkability grid says no.
inline constexpr i64 kOffFooting = -15000;

// Cornered: an enemy within kCornerR and a fall behind (probed at these
// distances, kCornerLookTicks ahead), worse inside kCornerCloseR; and
// standing within kRewindLandingR of where a rewinding enemy lands.
inline constexpr i64 kCornerR = 3100;
inline constexpr i64 kCornerProbes[] = {650, 1250, 1850, 2450};
inline constexpr i64 kCornerLookTicks = 6;
inline constexpr i64 kCornerCloseR = 2200;
inline constexpr i64 kCorneredClose = -20000;
inline constexpr i64 kCornered = -10000;
inline constexpr i64 kRewindLandingR = 1650;
inline constexpr i64 kRewindLandingSlope = 16;

// Enemy knives that could still come our way: on the recall line (recall
// within kRecallSoonCd ticks), already being recalled, or in the sweep of an
// enemy rewind (within kSweepThreatCd ticks, worse within kSweepNowCd), more
// for a grounded knife close by when the rewind is nearly ready.
inline constexpr i64 kRecallLineR = 1150;
inline constexpr i64 kRecallSoonCd = 18;
inline constexpr i64 kRecallLineSlope = 9;
inline constexpr i64 kRecallingLineR = 1400;
inline constexpr i64 kRecallingLineSlope = 18;
inline constexpr i64 kSweepThreatCd = 30;
inline constexpr i64 kSweepThreatR = 1650;
inline constexpr i64 kSweepNowCd = 8;
inline constexpr i64 kSweepLaterSlope = 10;
inline constexpr i64 kSweepNowSlope = 22;
inline constexpr i64 kSweepReadyCd = 7;
inline constexpr i64 kSweepCloseR = 1200;
inline constexpr i64 kSweepKnifeR = 2150;
inline constexpr i64 kSweepKnifeSlope = 14;

// The target: kept at the engage range in the open; progress along the route
// when out of sight beyond kRouteR; out of its kick reach (plus a margin);
// cover from its throw while the own throw waits or the target is far; not
// hugging walls near a target lost from sight for under kLostTicks.
inline constexpr i64 kTargetFar = 3800;
inline constexpr i64 kRouteR = 1800;
inline constexpr i64 kKickThreatMargin = 350;
inline constexpr i64 kKickThreatSlope = 5;
inline constexpr i64 kOwnThrowWaits = 6;
inline constexpr i64 kTargetThrowSoon = 7;
inline constexpr i64 kCoverWall = 1500;
inline constexpr i64 kCoverGrass = 1700;
inline constexpr i64 kLostTicks = 45;
inline constexpr i64 kLostR = 3200;
inline constexpr i64 kLostWallMargin = 350;
inline constexpr i64 kLostHugWall = -2400;

// Two enemies within kCrossfireR on opposite sides (the angle between them
// wider than the one whose cosine is kCrossfireCosPct / 100), both in view.
inline constexpr i64 kCrossfireR = 5800;
inline constexpr i64 kCrossfireCosPct = -35;
inline constexpr i64 kCrossfire = -7500;

// Look-ahead adjustments of a surviving candidate's rating.
inline constexpr i64 kEnemyRewindKillsNow = 95000;    // an enemy rewind kills within a tick
inline constexpr i64 kEnemyRewindKillsLater = 48000;  // ... later in its look-ahead
inline constexpr i64 kRewindKillsBoth = 110000;       // the own rewind kills whichever way they dodge
inline constexpr i64 kRewindKillsOne = 18000;
inline constexpr i64 kThrowLost = 55000;       // the wind-up or the throw gets the fighter killed or kicked
inline constexpr i64 kThrowKillsBoth = 95000;  // the throw kills whichever way they dodge
inline constexpr i64 kThrowKillsOne = 16000;
inline constexpr i64 kThrowSpareKnife = 1400;   // a throw that keeps a knife in hand
inline constexpr i64 kThrowLastKnife = 2800;    // ... and one that spends the last
inline constexpr i64 kKickHitsRetreat = 16000;  // the kick lands even on a retreating enemy
inline constexpr i64 kKickIntoNothing = 75000;  // a kick with no busy enemy close
inline constexpr i64 kBusyEnemySlack = 99;      // "close": within KICK_REACH - this

}  // namespace kavro::bot::weight
