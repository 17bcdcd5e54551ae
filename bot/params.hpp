// The decision's parameter set: every weight and threshold of the rating,
// the look-aheads, the enemy model, the situation, the candidates and the
// knife dodge, in one value read at run time. The table below names each
// parameter once with its default (the value the bot was built around), a
// tuning range and its unit; the comment before a group gives the reason
// where it is known. Units: rating points for weights, world units for
// distances (a radius R stands for "closer than R"), ticks for times.
// Params{} gives the bot's standard behaviour.
#pragma once
#include <cstdint>

namespace kavro::bot {

// P(name, default, low, high, unit): low and high bound a sensible tuning
// range; the default lies within it.
#define KAVRO_BOT_PARAMS(P)                                                            \
    /* The rollout: longer against a single enemy; the own fighter dodges knives */    \
    /* after dodge_after_step (or after an action); an enemy whose rewind is ready */  \
    /* within enemy_rewind_ready_cd ticks can undo a later point. */                   \
    P(horizon_one_enemy, 14, 8, 20, "ticks")                                           \
    P(horizon, 11, 6, 16, "ticks")                                                     \
    P(dodge_after_step, 4, 0, 10, "ticks")                                             \
    P(enemy_rewind_ready_cd, 3, 0, 8, "ticks")                                         \
    /* Death: worse than anything a survivor can rate; a later death is better; */     \
    /* points scored before dying still count a little. */                             \
    P(death, -10000000, -20000000, -5000000, "points")                                 \
    P(death_per_step, 150000, 75000, 300000, "points/tick")                            \
    P(death_point, 20000, 10000, 40000, "points")                                      \
    /* Points: worth more than any positional term; a later point is less sure, */     \
    /* and one an enemy rewind could undo is cut to rewindable_point_pct. */           \
    P(point, 62000, 31000, 124000, "points")                                           \
    P(point_per_step_late, 500, 250, 1000, "points/tick")                              \
    P(rewindable_point_pct, 78, 40, 100, "percent")                                    \
    /* Being kicked loses the initiative for the whole knock-back. A kick that */      \
    /* sent an enemy flying, more when it slammed them into a wall (the knock-back */  \
    /* stopped with more than wall_slam_timer ticks left). */                          \
    P(kicked_back, -48000, -96000, -24000, "points")                                   \
    P(kick_landed, 22000, 11000, 44000, "points")                                      \
    P(wall_slam, 42000, 21000, 84000, "points")                                        \
    P(wall_slam_timer, 9, 3, 15, "ticks")                                              \
    /* A throw with an idle, unprotected enemy within KICK_REACH + */                  \
    /* kick_bait_margin in clear view invites the kick during the follow-through. */   \
    P(kick_bait_margin, 350, 0, 1000, "units")                                         \
    P(throw_invites_kick, -22000, -44000, -11000, "points")                            \
    /* Enemy knives that came close during the rollout: a steep cost inside */         \
    /* pass_close_r, a gentle one out to pass_r, the most for a touch. */              \
    P(pass_r, 1450, 1000, 2500, "units")                                               \
    P(pass_close_r, 950, 500, 1400, "units")                                           \
    P(pass_touch, -122500, -245000, -61250, "points")                                  \
    P(pass_close_base, 18000, 9000, 36000, "points")                                   \
    P(pass_close_slope, 110, 55, 220, "points/unit")                                   \
    P(pass_slope, 28, 14, 56, "points/unit")                                           \
    /* Attacking while a dodge was called for. */                                      \
    P(attack_in_dodge, -26000, -52000, -13000, "points")                               \
    /* The amp: taking it, each tick of holding it, and the pull toward the centre */  \
    /* (weight per unit of distance, capped) while it lies there and fewer than */     \
    /* amp_crowd other fighters are within amp_crowd_r, or when it appears within */   \
    /* amp_soon_ticks. */                                                              \
    P(amp_taken, 58000, 29000, 116000, "points")                                       \
    P(amp_hold_tick, 1800, 900, 3600, "points/tick")                                   \
    P(amp_pull_present, 3, 0, 8, "points/unit")                                        \
    P(amp_pull_soon, 2, 0, 6, "points/unit")                                           \
    P(amp_pull_cap, 12000, 6000, 24000, "units")                                       \
    P(amp_crowd_r, 2200, 1100, 4400, "units")                                          \
    P(amp_crowd, 2, 1, 4, "fighters")                                                  \
    P(amp_soon_ticks, 65, 20, 130, "ticks")                                            \
    /* Knives in hand; none in hand and none coming back while the recall waits */     \
    /* longer than no_knife_recall_cd ticks. */                                        \
    P(knife_in_hand, 300, 150, 600, "points")                                          \
    P(any_knife_in_hand, 1200, 600, 2400, "points")                                    \
    P(no_knife, -8000, -16000, -4000, "points")                                        \
    P(no_knife_recall_cd, 12, 4, 30, "ticks")                                          \
    /* A dash is kept for escapes: its cost keeps it below every survivor that */      \
    /* does not dash. Freshly amped (protection above fresh_amp_safe ticks) with */    \
    /* no enemy within KICK_REACH + dash_crowd_slack of the landing, a dash is */      \
    /* cheap. */                                                                       \
    P(dash, -500000, -1000000, -250000, "points")                                      \
    P(dash_fresh_amp, -6000, -12000, -3000, "points")                                  \
    P(fresh_amp_safe, 9, 3, 18, "ticks")                                               \
    P(dash_crowd_slack, 649, 0, 1500, "units")                                         \
    /* A kick that sent nobody flying. */                                              \
    P(kick_missed, -26000, -52000, -13000, "points")                                   \
    /* A throw that hit nothing: clashed; the last knife thrown with the recall */     \
    /* and the rewind far off, at no target or at an idle one at least */              \
    /* wasted_throw_dist away; thrown while dodging; or by how close it passed an */   \
    /* enemy (within throw_near_r, the closer the better, more while a recall can */   \
    /* bring it back through them). */                                                 \
    P(throw_clashed, -9000, -18000, -4500, "points")                                   \
    P(last_knife_wasted, -9500, -19000, -4750, "points")                               \
    P(wasted_recall_cd, 14, 5, 30, "ticks")                                            \
    P(wasted_rewind_cd, 16, 5, 30, "ticks")                                            \
    P(wasted_throw_dist, 2600, 1300, 5200, "units")                                    \
    P(throw_in_dodge, -3500, -7000, -1750, "points")                                   \
    P(throw_near_r, 1850, 1000, 2500, "units")                                         \
    P(throw_near_full, 2200, 1100, 4400, "points")                                     \
    P(throw_touch, 4400, 2200, 8800, "points")                                         \
    P(throw_recall_bonus, 2400, 1200, 4800, "points")                                  \
    P(throw_far, -2000, -4000, -1000, "points")                                        \
    /* A rewind that gained nothing; cheaper when it ends a knock-back with more */    \
    /* than rewind_out_of_knock_timer ticks left. */                                   \
    P(idle_rewind, -36000, -72000, -18000, "points")                                   \
    P(rewind_out_of_knock, -4000, -8000, -2000, "points")                              \
    P(rewind_out_of_knock_timer, 3, 0, 10, "ticks")                                    \
    /* Own knives on the ground or coming back: hidden behind a wall, or lined up */   \
    /* with the target for a recall (within ground_knife_lined_r of the line) or */    \
    /* for the sweep of a rewind soon (within sweep_lined_r), or returning past an */  \
    /* enemy (within returning_lined_r). */                                            \
    P(ground_knife_hidden, -1200, -2400, -600, "points")                               \
    P(ground_knife_lined_r, 1600, 800, 3200, "units")                                  \
    P(ground_knife_lined, 1500, 750, 3000, "points")                                   \
    P(sweep_lined_r, 1000, 500, 2000, "units")                                         \
    P(sweep_lined, 2800, 1400, 5600, "points")                                         \
    P(sweep_soon_cd, 12, 4, 30, "ticks")                                               \
    P(returning_knife_hidden, -1500, -3000, -750, "points")                            \
    P(returning_lined_r, 1300, 650, 2600, "units")                                     \
    P(returning_lined, 3000, 1500, 6000, "points")                                     \
    /* Standing where the strict walkability grid says no. */                          \
    P(off_footing, -15000, -30000, -7500, "points")                                    \
    /* Cornered: an enemy within corner_r and a fall behind (probed at four */         \
    /* distances, corner_look_ticks ahead), worse inside corner_close_r; and */        \
    /* standing within rewind_landing_r of where a rewinding enemy lands. */           \
    P(corner_r, 3100, 1550, 6200, "units")                                             \
    P(corner_probe_1, 650, 300, 1000, "units")                                         \
    P(corner_probe_2, 1250, 900, 1600, "units")                                        \
    P(corner_probe_3, 1850, 1500, 2200, "units")                                       \
    P(corner_probe_4, 2450, 2100, 2800, "units")                                       \
    P(corner_look_ticks, 6, 0, 15, "ticks")                                            \
    P(corner_close_r, 2200, 1100, 4400, "units")                                       \
    P(cornered_close, -20000, -40000, -10000, "points")                                \
    P(cornered, -10000, -20000, -5000, "points")                                       \
    P(rewind_landing_r, 1650, 825, 3300, "units")                                      \
    P(rewind_landing_slope, 16, 8, 32, "points/unit")                                  \
    /* Enemy knives that could still come our way: on the recall line (recall */       \
    /* within recall_soon_cd ticks), already being recalled, or in the sweep of */     \
    /* an enemy rewind (within sweep_threat_cd ticks, worse within sweep_now_cd), */   \
    /* more for a grounded knife close by when the rewind is nearly ready. */          \
    P(recall_line_r, 1150, 575, 2300, "units")                                         \
    P(recall_soon_cd, 18, 6, 36, "ticks")                                              \
    P(recall_line_slope, 9, 4, 18, "points/unit")                                      \
    P(recalling_line_r, 1400, 700, 2800, "units")                                      \
    P(recalling_line_slope, 18, 9, 36, "points/unit")                                  \
    P(sweep_threat_cd, 30, 10, 60, "ticks")                                            \
    P(sweep_threat_r, 1650, 825, 3300, "units")                                        \
    P(sweep_now_cd, 8, 2, 16, "ticks")                                                 \
    P(sweep_later_slope, 10, 5, 20, "points/unit")                                     \
    P(sweep_now_slope, 22, 11, 44, "points/unit")                                      \
    P(sweep_ready_cd, 7, 2, 14, "ticks")                                               \
    P(sweep_close_r, 1200, 600, 2400, "units")                                         \
    P(sweep_knife_r, 2150, 1075, 4300, "units")                                        \
    P(sweep_knife_slope, 14, 7, 28, "points/unit")                                     \
    /* The target: kept at the engage range in the open; progress along the */         \
    /* route when out of sight beyond route_r; out of its kick reach (plus */          \
    /* kick_threat_margin); cover from its throw while the own throw waits or the */   \
    /* target is beyond target_far; not hugging walls near a target lost from */       \
    /* sight for under lost_ticks. */                                                  \
    P(target_far, 3800, 1900, 7600, "units")                                           \
    P(route_r, 1800, 900, 3600, "units")                                               \
    P(kick_threat_margin, 350, 0, 1000, "units")                                       \
    P(kick_threat_slope, 5, 2, 10, "points/unit")                                      \
    P(own_throw_waits, 6, 2, 12, "ticks")                                              \
    P(target_throw_soon, 7, 2, 14, "ticks")                                            \
    P(cover_wall, 1500, 750, 3000, "points")                                           \
    P(cover_grass, 1700, 850, 3400, "points")                                          \
    P(lost_ticks, 45, 15, 90, "ticks")                                                 \
    P(lost_r, 3200, 1600, 6400, "units")                                               \
    P(lost_wall_margin, 350, 0, 1000, "units")                                         \
    P(lost_hug_wall, -2400, -4800, -1200, "points")                                    \
    /* Two enemies within crossfire_r on opposite sides (the angle between them */     \
    /* wider than the one whose cosine is crossfire_cos_pct / 100), both in view. */   \
    P(crossfire_r, 5800, 2900, 11600, "units")                                         \
    P(crossfire_cos_pct, -35, -90, 0, "percent")                                       \
    P(crossfire, -7500, -15000, -3750, "points")                                       \
    /* Look-ahead adjustments of a surviving candidate's rating: an enemy rewind */    \
    /* that kills within a tick or later; the own rewind or throw killing */           \
    /* whichever way the enemies dodge, or one way; a throw whose wind-up gets the */  \
    /* fighter killed or kicked; a throw that keeps or spends the last knife; a */     \
    /* kick that lands even on a retreating enemy, or one with no busy enemy */        \
    /* within KICK_REACH - busy_enemy_slack. */                                        \
    P(enemy_rewind_kills_now, 95000, 47500, 190000, "points")                          \
    P(enemy_rewind_kills_later, 48000, 24000, 96000, "points")                         \
    P(rewind_kills_both, 110000, 55000, 220000, "points")                              \
    P(rewind_kills_one, 18000, 9000, 36000, "points")                                  \
    P(throw_lost, 55000, 27500, 110000, "points")                                      \
    P(throw_kills_both, 95000, 47500, 190000, "points")                                \
    P(throw_kills_one, 16000, 8000, 32000, "points")                                   \
    P(throw_spare_knife, 1400, 700, 2800, "points")                                    \
    P(throw_last_knife, 2800, 1400, 5600, "points")                                    \
    P(kick_hits_retreat, 16000, 8000, 32000, "points")                                 \
    P(kick_into_nothing, 75000, 37500, 150000, "points")                               \
    P(busy_enemy_slack, 99, 0, 400, "units")                                           \
    /* The look-aheads' lengths: the kick, the forced enemy rewind, the rewind */      \
    /* dual dodge, and the throw dual dodge (longer against a single enemy); the */    \
    /* enemies in the forced-rewind look-ahead react after enemy_model_react ticks. */ \
    P(kick_ticks, 3, 2, 6, "ticks")                                                    \
    P(rewind_death_ticks, 6, 3, 12, "ticks")                                           \
    P(rewind_dodge_ticks, 11, 6, 16, "ticks")                                          \
    P(throw_dodge_ticks_one, 13, 8, 20, "ticks")                                       \
    P(throw_dodge_ticks, 10, 6, 16, "ticks")                                           \
    P(enemy_model_react, 3, 1, 6, "ticks")                                             \
    /* The throw's wind-up check runs while a visible enemy stands within */           \
    /* KICK_REACH + press_slack. */                                                    \
    P(press_slack, 950, 0, 2000, "units")                                              \
    /* The enemy model: a strike before reacting needs the target within */            \
    /* KICK_REACH - sure_kick_margin (two ticks of lead), once reacting within */      \
    /* KICK_REACH - kick_margin (no lead); it keeps back_away_d from its target, */    \
    /* circles up to circle_d, closes in beyond, throws within throw_range and */      \
    /* halves a zig-zagging target's drift (jink above drift_jink); a knife lying */   \
    /* within recall_lane_r of its way home passes the target. */                      \
    P(sure_kick_margin, 19, 0, 200, "units")                                           \
    P(kick_margin, 49, 0, 300, "units")                                                \
    P(back_away_d, 2500, 1250, 5000, "units")                                          \
    P(circle_d, 4400, 2200, 8800, "units")                                             \
    P(throw_range, 5399, 2699, 10798, "units")                                         \
    P(drift_jink, 50, 20, 90, "score")                                                 \
    P(recall_lane_r, 1200, 600, 2400, "units")                                         \
    /* Situation: an enemy whose rewind is within rewind_threat_cd ticks and whose */  \
    /* sweep passes within rewind_threat_r of the own fighter is a rewind threat. */   \
    P(rewind_threat_cd, 6, 2, 12, "ticks")                                             \
    P(rewind_threat_r, 2400, 1200, 4800, "units")                                      \
    /* Target choice: a seen track is worth target_seen - distance, an unseen one */   \
    /* target_unseen_per_tick per tick unseen less; unreachable_extra is added to */   \
    /* the distance of a track the route cannot reach; bonuses for a target */         \
    /* knocked back (by us or another), busy, or without knives. */                    \
    P(unreachable_extra, 4000, 2000, 8000, "units")                                    \
    P(target_seen, 2500, 1250, 5000, "points")                                         \
    P(target_unseen_per_tick, 80, 40, 160, "points/tick")                              \
    P(target_knocked_by_us, 9500, 4750, 19000, "points")                               \
    P(target_knocked, 5500, 2750, 11000, "points")                                     \
    P(target_busy, 2400, 1200, 4800, "points")                                         \
    P(target_unarmed, 1500, 750, 3000, "points")                                       \
    /* Engage range: amped (wider while protection is at most engage_amp_safe */       \
    /* ticks), by default, with several enemies, against a rewinding, knocked-back */  \
    /* or amped target, with empty hands and a recall more than */                     \
    /* engage_unarmed_recall_cd ticks off, and in a duel, early in the match (or */    \
    /* after a death; until tick engage_early_ticks) twice engage_early_base less */   \
    /* the ticks since the last death, at least engage_early_min. */                   \
    P(engage_amp_safe, 5, 2, 10, "ticks")                                              \
    P(engage_amp, 2150, 1075, 4300, "units")                                           \
    P(engage_amp_protected, 1250, 625, 2500, "units")                                  \
    P(engage_default, 3050, 1525, 6100, "units")                                       \
    P(engage_several, 3800, 1900, 7600, "units")                                       \
    P(engage_rewinding, 4200, 2100, 8400, "units")                                     \
    P(engage_knocked, 1850, 925, 3700, "units")                                        \
    P(engage_target_amp, 3950, 1975, 7900, "units")                                    \
    P(engage_unarmed, 4500, 2250, 9000, "units")                                       \
    P(engage_unarmed_recall_cd, 8, 2, 16, "ticks")                                     \
    P(engage_duel, 2050, 1025, 4100, "units")                                          \
    P(engage_early_ticks, 1250, 500, 2500, "ticks")                                    \
    P(engage_early_base, 1525, 800, 3000, "ticks")                                     \
    P(engage_early_min, 2450, 1225, 4900, "units")                                     \
    /* Hidden: in grass and every enemy track beyond SEE_R + hide_margin. */           \
    P(hide_margin, 200, 0, 800, "units")                                               \
    /* Recall choice: a flying knife is considered once its range left is at */        \
    /* most recall_flying_range; a knife is worth recall_base (recall_breakable */     \
    /* past a wall that one hit breaks, recall_blocked past another), plus, for */     \
    /* an enemy (recall_lead ticks ahead) within recall_hit_r of the way home, */      \
    /* recall_hit_slope per unit closer than recall_hit_full (recall_hit_touch on */   \
    /* the line, recall_hit_knocked more for a knocked-back one); an enemy beyond */   \
    /* the knife within recall_near_r makes it near. */                                \
    P(recall_flying_range, 1800, 900, 3600, "units")                                   \
    P(recall_base, 800, 400, 1600, "points")                                           \
    P(recall_breakable, 400, 200, 800, "points")                                       \
    P(recall_blocked, -2500, -5000, -1250, "points")                                   \
    P(recall_lead, 4, 0, 8, "ticks")                                                   \
    P(recall_hit_r, 1050, 525, 2100, "units")                                          \
    P(recall_hit_touch, 8500, 4250, 17000, "points")                                   \
    P(recall_hit_slope, 4, 1, 8, "points/unit")                                        \
    P(recall_hit_full, 2125, 1062, 4250, "units")                                      \
    P(recall_hit_knocked, 14000, 7000, 28000, "points")                                \
    P(recall_near_r, 5799, 2899, 11598, "units")                                       \
    /* Candidates: dash kicks at enemies within KICK_REACH + dash_kick_slack; */       \
    /* strike positions for an own knife returning or recalled within */               \
    /* strike_recall_delay ticks (the target strike_lead ticks ahead, the knife at */  \
    /* least strike_min_dist from it, the bot at most strike_me_slack nearer to */     \
    /* the knife than the target, standing strike_beyond past it); the amp */          \
    /* within amp_soon_cands ticks; kicks at enemies nearer than KICK_REACH - */       \
    /* kick_cand_margin and, kick_lead ticks ahead, within KICK_REACH + */             \
    /* kick_cand_slack. */                                                             \
    P(dash_kick_slack, 650, 0, 1500, "units")                                          \
    P(strike_recall_delay, 6, 2, 12, "ticks")                                          \
    P(strike_lead, 2, 0, 5, "ticks")                                                   \
    P(strike_min_dist, 201, 0, 600, "units")                                           \
    P(strike_me_slack, 599, 0, 1200, "units")                                          \
    P(strike_beyond, 700, 200, 1400, "units")                                          \
    P(amp_soon_cands, 50, 20, 100, "ticks")                                            \
    P(kick_lead, 2, 0, 5, "ticks")                                                     \
    P(kick_cand_margin, 79, 0, 300, "units")                                           \
    P(kick_cand_slack, 80, 0, 300, "units")                                            \
    /* Throws: at enemies within RANGE + throw_range_slack, led by */                  \
    /* throw_lead_extra ticks more than the knife's flight; a zig-zagging enemy */     \
    /* (jink above throw_jink) at a third of its drift; the wind-up strafe */          \
    /* (sideways and back, per mille-ish weights by distance band up to */             \
    /* strafe_near_d and strafe_mid_d) probed for strafe_probe_ticks ticks, the */     \
    /* side preferred by strafe_pref switching every strafe_flip_ticks ticks; aim */   \
    /* points: now when strafe_now_min from the three-tick point, front_aim_offset */  \
    /* in front within front_aim_d, the far point when far_aim_min away, and */        \
    /* side_aim_near (side_aim_far beyond side_aim_wide_d) to either side. */          \
    P(throw_range_slack, 400, 0, 1000, "units")                                        \
    P(throw_lead_extra, 4, 0, 8, "ticks")                                              \
    P(throw_jink, 45, 20, 90, "score")                                                 \
    P(strafe_near_d, 2349, 1174, 4698, "units")                                        \
    P(strafe_mid_d, 2849, 1424, 5698, "units")                                         \
    P(strafe_side_near, 31, 0, 100, "weight")                                          \
    P(strafe_side_far, 76, 0, 100, "weight")                                           \
    P(strafe_back_near, -95, -100, 0, "weight")                                        \
    P(strafe_back_mid, -65, -100, 0, "weight")                                         \
    P(strafe_probe_ticks, 4, 1, 8, "ticks")                                            \
    P(strafe_pref, 50, 0, 200, "points")                                               \
    P(strafe_flip_ticks, 29, 10, 60, "ticks")                                          \
    P(strafe_now_min, 140, 0, 400, "units")                                            \
    P(front_aim_d, 2849, 1424, 5698, "units")                                          \
    P(front_aim_offset, 420, 0, 900, "units")                                          \
    P(far_aim_min, 180, 0, 500, "units")                                               \
    P(side_aim_near, 420, 200, 800, "units")                                           \
    P(side_aim_far, 720, 400, 1200, "units")                                           \
    P(side_aim_wide_d, 2500, 1250, 5000, "units")                                      \
    /* Knife dodge: lanes (reach ahead, half width, escape weight) of a thrower */     \
    /* winding up, a knife returning to a rewinding owner, one returning or about */   \
    /* to (recall delay 1 to dodge_pending_delay), and one flying; a lane still */     \
    /* counts dodge_behind units behind its origin; each escape side is run for */     \
    /* dodge_escape_ticks ticks. */                                                    \
    P(thrower_reach, 6800, 3400, 13600, "units")                                       \
    P(thrower_half, 1150, 575, 2300, "units")                                          \
    P(thrower_weight, 2, 1, 6, "weight")                                               \
    P(rewind_return_reach, 9500, 4750, 19000, "units")                                 \
    P(rewind_return_half, 1650, 825, 3300, "units")                                    \
    P(rewind_return_weight, 4, 1, 8, "weight")                                         \
    P(returning_reach, 6500, 3250, 13000, "units")                                     \
    P(returning_half, 1450, 725, 2900, "units")                                        \
    P(returning_weight, 3, 1, 6, "weight")                                             \
    P(flying_reach, 5200, 2600, 10400, "units")                                        \
    P(flying_half, 1200, 600, 2400, "units")                                           \
    P(flying_weight, 3, 1, 6, "weight")                                                \
    P(dodge_behind, 351, 0, 1000, "units")                                             \
    P(dodge_pending_delay, 5, 1, 10, "ticks")                                          \
    P(dodge_escape_ticks, 3, 1, 6, "ticks")

struct Params {
#define KAVRO_BOT_PARAM_FIELD(name, def, lo, hi, unit) std::int64_t name = def;
    KAVRO_BOT_PARAMS(KAVRO_BOT_PARAM_FIELD)
#undef KAVRO_BOT_PARAM_FIELD
};

// One row of the table, for loading, printing and tuning a parameter set.
struct ParamInfo {
    const char* name;
    std::int64_t Params::*field;
    std::int64_t def, lo, hi;
    const char* unit;
};

inline constexpr ParamInfo kParamInfo[] = {
#define KAVRO_BOT_PARAM_INFO(name, def, lo, hi, unit) {#name, &Params::name, def, lo, hi, unit},
    KAVRO_BOT_PARAMS(KAVRO_BOT_PARAM_INFO)
#undef KAVRO_BOT_PARAM_INFO
};

// Every default lies within its tuning range.
constexpr bool defaults_in_range() {
    for (const ParamInfo& i : kParamInfo)
        if (i.def < i.lo || i.def > i.hi) return false;
    return true;
}
static_assert(defaults_in_range());

}  // namespace kavro::bot
