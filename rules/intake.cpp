// Action intake: validation, throws, kicks, dashes, recalls and rewind casts.
#include "geometry/intmath.hpp"
#include "geometry/trig.hpp"
#include "rules/game.hpp"

namespace kavro {

namespace {

// Turns each seat's action into fighter state once it has passed validation. intake clears the old
// movement, picks either the submitted action or a neutral one, and runs cast_skill before
// start_action. These set the phases, timers, cooldowns and marks that movement, knife flight and
// phase ends act on. A rewind takes priority: once begin_rewind has set the phase, the seat's
// movement, skill and action kind are dropped. The actions array must hold an entry for every
// seat.
bool in_range(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; }

// One value out of range rejects the whole action, and intake then uses the neutral one. The
// limits also keep later squares small: a move of 1000000 on both axes gives 2 * 10^12, far inside
// 64 bits.
bool passes(const Action& a, const Config& cfg) {
    constexpr std::int64_t kLim = 1000000;
    return in_range(a.move_x, -kLim, kLim) && in_range(a.move_y, -kLim, kLim) && in_range(a.dir_x, -kLim, kLim) &&
        in_range(a.dir_y, -kLim, kLim) && in_range(a.kind, 0, 3) && in_range(a.skill, 0, 2) &&
        in_range(a.knife, 0, 4) && in_range(a.message, 0, cfg.MSG_MAX);
}

std::int64_t amp_scaled(std::int64_t v, bool scaled, const Config& cfg) { return scaled ? pct(v, cfg.AMP_CD) : v; }

}  // namespace

void Game::intake(const Action* actions) {
    const int n = seats();
    const Action null_action{};
    for (int s = 0; s < n; ++s) {
        Fighter& f = fighters[s];
        const Action& a = actions[s];
        // Cleared before the skip below, so a dead or ghost seat does not keep its last movement.
        f[fs::move_x] = f[fs::move_y] = 0;
        if (f[fs::alive] == 0 || f[fs::ghost] != 0) continue;
        const Action* e = &null_action;
        if (f[fs::phase] == PH_KNOCKED) {
            if (f[fs::frozen] == 0 && a.valid && passes(a, cfg)) e = &a;
        } else {
            // A knocked fighter keeps kicked_by, because knife kills and wall slams are credited
            // through it; in other phases the credit lapses here.
            f[fs::kicked_by] = -1;
            if (f[fs::frozen] != 0) {
                // A frozen fighter stops on the spot, except in a dash or a rewind. A frozen
                // knocked fighter does not get here and keeps its velocity.
                if (f[fs::phase] != PH_DASH && f[fs::phase] != PH_REWIND) f[fs::vx] = f[fs::vy] = 0;
            } else if (a.valid && passes(a, cfg)) {
                e = &a;
            }
        }
        f[fs::message] = e->message;
        // A mark that has run out starts its rewind whatever the action says, even for a frozen or
        // knocked fighter.
        if (f[fs::mark_set] != 0 && f[fs::mark_timer] <= 0 && f[fs::phase] != PH_REWIND) begin_rewind(s);
        if (f[fs::phase] != PH_REWIND) {
            f[fs::move_x] = e->move_x;
            f[fs::move_y] = e->move_y;
            cast_skill(s, *e);
            if (f[fs::phase] != PH_REWIND) start_action(s, *e);
        }
    }
}

void Game::start_action(int s, const Action& e) {
    if (s < 0 || s >= kMaxSeats) return;
    Fighter& f = fighters[s];
    if (e.kind == ACT_KICK && cfg.DASH_KICK != 0) {
        const std::int64_t t = f[fs::phase_timer];
        // The timer runs down through wind-up, travel and recovery, so this is the travel part.
        // With DASH_T 5 and DASH_POST 3 a kick can cut the dash at timers 8 to 4. A protected
        // fighter fails the test and falls to the phase check below, so its dash goes on.
        if (f[fs::phase] == PH_DASH && cfg.DASH_POST < t && t <= cfg.DASH_POST + cfg.DASH_T && f[fs::safe] == 0) {
            f[fs::phase] = PH_IDLE;
            f[fs::phase_timer] = 0;
            ++f[fs::n_dash_kicks];
        } else if (f[fs::phase] != PH_IDLE) {
            return;
        }
        if (f[fs::safe] > 0) return;
    } else {
        if (e.kind == ACT_NONE || f[fs::phase] != PH_IDLE) return;
        if (e.kind == ACT_DASH && f[fs::dash_cd] > 0) return;
        if ((e.kind == ACT_THROW || e.kind == ACT_KICK) && f[fs::safe] > 0) return;
        if (e.kind == ACT_THROW && (f[fs::throw_cd] > 0 || f[fs::knives_in_hand] <= 0)) return;
    }
    if (e.kind < ACT_THROW || e.kind > ACT_DASH) return;

    std::int64_t dx = 0, dy = 0;
    if (!unit1000(e.dir_x, e.dir_y, dx, dy)) {
        // Without a usable direction the fighter acts the way it faces. Sine a quarter turn ahead
        // is cosine, hence the 9000.
        dx = isin(f[fs::facing] + 9000);
        dy = isin(f[fs::facing]);
    }
    f[fs::dir_x] = dx;
    f[fs::dir_y] = dy;
    f[fs::facing] = iatan2(dy, dx);
    // Raised to EXPOSE but not lowered, so a longer exposure already running survives.
    if (f[fs::exposed] < cfg.EXPOSE) f[fs::exposed] = cfg.EXPOSE;
    const bool amped = f[fs::amp] > 0;
    if (e.kind == ACT_THROW) {
        f[fs::phase] = PH_THROW_PRE;
        f[fs::phase_timer] = cfg.THROW_PRE;
        f[fs::throw_cd] = amp_scaled(cfg.THROW_CD, cfg.AMP_THROW != 0 && amped, cfg);
        ++f[fs::n_throws];
        add_event(EV_THROW, s, dx, dy, 0);
    } else if (e.kind == ACT_KICK) {
        f[fs::phase] = PH_KICK_PRE;
        f[fs::phase_timer] = cfg.KICK_PRE;
        ++f[fs::n_kicks];
        add_event(EV_KICK, s, dx, dy, 0);
    } else {
        f[fs::phase] = PH_DASH;
        // One timer covers all three parts of the dash. With DASH_PRE 2, DASH_T 5 and DASH_POST 3
        // it starts at 10: 10 and 9 are wind-up, 8 to 4 travel, 3 to 1 recovery.
        f[fs::phase_timer] = cfg.DASH_PRE + cfg.DASH_T + cfg.DASH_POST;
        f[fs::dash_cd] = amp_scaled(cfg.DASH_CD, cfg.AMP_DASH != 0 && amped, cfg);
        ++f[fs::n_dashes];
        f[fs::dash_pit] = 0;
        add_event(EV_DASH, s, dx, dy, 0);
    }
}

void Game::cast_skill(int s, const Action& e) {
    if (s < 0 || s >= kMaxSeats || e.skill == SKILL_NONE) return;
    Fighter& f = fighters[s];
    // Rewinds at once to the oldest recorded position, so the mark needs no running time. An empty
    // history gives no target and the cast is ignored.
    auto history_rewind = [&] {
        if (f[fs::rewind_cd] > 0 || f[fs::mark_set] != 0 || f[fs::hist_len] < 1) return;
        f[fs::mark_set] = 1;
        f[fs::mark_timer] = 0;
        f[fs::mark_x] = f[fs::hist_x];
        f[fs::mark_y] = f[fs::hist_y];
        add_event(EV_REWIND_CAST, s, f[fs::mark_x], f[fs::mark_y], 0);
        begin_rewind(s);
    };
    if (f[fs::phase] != PH_IDLE) {
        // Outside idle only this rewind can be cast, which lets a fighter break out of a
        // knock-back or its own wind-up.
        if (cfg.REWIND_BACK >= 1 && cfg.REWIND_ANY != 0 && e.skill == SKILL_REWIND) history_rewind();
        return;
    }
    if (e.skill == SKILL_RECALL) {
        const std::int64_t k = e.knife;
        if (f[fs::recall_cd] > 0 || k < 0 || k >= knife_n()) return;
        Knife& kn = knives[s][k];
        if ((kn[ks::state] != KN_FLYING && kn[ks::state] != KN_GROUND) || kn[ks::recall_delay] > 0) return;
        // fly_knives turns the knife when the count drops from 1 to 0. The extra one makes a
        // RECALL_DELAY of 0 work too, since a count of 0 means no recall is pending.
        kn[ks::recall_delay] = cfg.RECALL_DELAY + 1;
        f[fs::recall_cd] = amp_scaled(cfg.RECALL_CD, f[fs::amp] > 0, cfg);
        ++f[fs::n_recalls];
        if (f[fs::exposed] < cfg.EXPOSE) f[fs::exposed] = cfg.EXPOSE;
        add_event(EV_RECALL, s, k, kn[ks::x], kn[ks::y]);
        return;
    }
    if (e.skill != SKILL_REWIND) return;
    if (cfg.REWIND_BACK >= 1) {
        history_rewind();
    } else if (f[fs::mark_set] != 0) {
        // A second cast calls the rewind early, once REWIND_MIN ticks of the mark have passed.
        // With REWIND_T 90, a timer of 70 and REWIND_MIN 30, only 20 have passed and the cast is
        // refused.
        if (cfg.REWIND_MIN < 1 || cfg.REWIND_T - f[fs::mark_timer] < cfg.REWIND_MIN) return;
        // The timer is only shortened, and intake starts the rewind when it runs out.
        if (cfg.REWIND_PRE < 1) begin_rewind(s);
        else if (f[fs::mark_timer] > cfg.REWIND_PRE) f[fs::mark_timer] = cfg.REWIND_PRE;
    } else {
        if (f[fs::rewind_cd] > 0) return;
        f[fs::mark_set] = 1;
        f[fs::mark_x] = f[fs::x];
        f[fs::mark_y] = f[fs::y];
        f[fs::mark_timer] = cfg.REWIND_T;
        // The history restarts with the mark as entry 0, which is where the travel back has to
        // end.
        f[fs::hist_len] = 1;
        f[fs::hist_x] = f[fs::x];
        f[fs::hist_y] = f[fs::y];
        add_event(EV_REWIND_CAST, s, f[fs::x], f[fs::y], 0);
    }
}

}  // namespace kavro
