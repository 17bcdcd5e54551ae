// Rewind: the position history, the start, the travel back along it and the end.
#include "geometry/intmath.hpp"
#include "geometry/trig.hpp"
#include "rules/game.hpp"

namespace kavro {

namespace {

// History length as an index bound: the record holds 128 entries.
std::int64_t hist_n(const Fighter& f) {
    const std::int64_t n = f[fs::hist_len];
    return n < 0 ? 0 : (n > kHistCap ? kHistCap : n);
}

// The index is not checked here; callers must keep it from 0 to kHistCap - 1.
void set_entry(Fighter& f, std::int64_t i, std::int64_t x, std::int64_t y) {
    f[fs::hist_x + i] = x;
    f[fs::hist_y + i] = y;
}

}  // namespace

// Closes the recorded path, switches the phase and, if configured, calls the knives back. The
// callers must have set the mark first. From then on move_fighters runs rewind_travel each tick,
// until phase_ends sees the timer run out and calls end_rewind.
void Game::begin_rewind(int s) {
    if (s < 0 || s >= kMaxSeats) return;
    Fighter& f = fighters[s];
    // Has to come before kicked_by is cleared below, as the event names the kicker.
    if (f[fs::phase] == PH_KNOCKED) {
        ++f[fs::n_kick_escapes];
        add_event(EV_KICK_ESCAPE, s, f[fs::kicked_by], 0, 0);
    }
    const std::int64_t x = f[fs::x], y = f[fs::y];
    const std::int64_t n = f[fs::hist_len];
    // Without a history the path is built from its two ends: the mark, then the current position
    // if it differs.
    if (n < 1) {
        set_entry(f, 0, f[fs::mark_x], f[fs::mark_y]);
        f[fs::hist_len] = 1;
        if (x != f[fs::mark_x] || y != f[fs::mark_y]) {
            set_entry(f, 1, x, y);
            f[fs::hist_len] = 2;
        }
    } else if (n <= kHistCap - 1 && (f[fs::hist_x + n - 1] != x || f[fs::hist_y + n - 1] != y)) {
        // The current position becomes the last entry, so the travel starts where the fighter
        // stands. A full record has no room for it and starts from its last entry instead.
        set_entry(f, n, x, y);
        f[fs::hist_len] = n + 1;
    }
    f[fs::phase] = PH_REWIND;
    f[fs::phase_timer] = cfg.REWIND_DUR;
    f[fs::dir_x] = f[fs::dir_y] = 0;
    f[fs::dash_pit] = 0;
    f[fs::vx] = f[fs::vy] = 0;
    f[fs::dashing] = 0;
    f[fs::kicked_by] = -1;
    add_event(EV_REWIND_START, s, x, y, 0);
    if (cfg.REWIND_KNIVES < 1) return;
    for (int k = 0; k < knife_n(); ++k) {
        Knife& kn = knives[s][k];
        if ((kn[ks::state] != KN_FLYING && kn[ks::state] != KN_GROUND) || kn[ks::vanish] != 0) continue;
        // A knife with a recall pending was already announced by cast_skill.
        if (kn[ks::recall_delay] == 0) add_event(EV_RECALL, s, k, kn[ks::x], kn[ks::y]);
        kn[ks::state] = KN_RETURNING;
        // knife_hits reads this flag to count kills on the way back as sweeps.
        kn[ks::swept] = 1;
        kn[ks::range_left] = kn[ks::recall_delay] = kn[ks::age] = kn[ks::hits] = 0;
        add_event(EV_RETURN, s, k, kn[ks::x], kn[ks::y]);
    }
}

void Game::rewind_travel(int s) {
    Fighter& f = fighters[s];
    // A travel of less than one tick is taken as one tick.
    const std::int64_t d = cfg.REWIND_DUR < 1 ? 1 : cfg.REWIND_DUR;
    std::int64_t n = hist_n(f);
    if (n < 1) n = 1;
    // The timer picks the place on the path, from the newest entry down to entry 0. With
    // REWIND_DUR 4 and 6 entries, timer 4 gives 3 * 5 = 15, so q is 3 and r is 3: three quarters
    // of the way from entry 3 to entry 4. Timer 1 gives entry 0.
    const std::int64_t j = (f[fs::phase_timer] - 1) * (n - 1);
    std::int64_t q = tdiv(j, d);
    const std::int64_t r = j - q * d;
    if (q < 0) q = 0;
    if (q > n - 1) q = n - 1;
    std::int64_t px = f[fs::hist_x + q], py = f[fs::hist_y + q];
    if (r != 0 && q + 1 < n) {
        px += rdiv((f[fs::hist_x + q + 1] - px) * r, d);
        py += rdiv((f[fs::hist_y + q + 1] - py) * r, d);
    }
    // The velocity is the step just taken, so it matches the change of position.
    f[fs::vx] = px - f[fs::x];
    f[fs::vy] = py - f[fs::y];
    // The fighter faces back to where it came from, against its direction of travel. Without a
    // step the angle is undefined and the facing stays.
    if (f[fs::vx] != 0 || f[fs::vy] != 0) f[fs::facing] = iatan2(f[fs::y] - py, f[fs::x] - px);
    f[fs::x] = px;
    f[fs::y] = py;
}

void Game::end_rewind(int s) {
    Fighter& f = fighters[s];
    f[fs::mark_set] = f[fs::mark_timer] = f[fs::hist_len] = 0;
    // Lands exactly on the mark, whatever point of the path the last travel tick reached.
    f[fs::x] = f[fs::mark_x];
    f[fs::y] = f[fs::mark_y];
    f[fs::safe] = cfg.REWIND_SAFE + 1;
    const std::int64_t c = f[fs::amp] > 0 ? pct(cfg.REWIND_CD, cfg.AMP_CD) : cfg.REWIND_CD;
    f[fs::rewind_cd] = c + 1;
    // The rewind now ending is not yet in n_rewinds, hence the + 1: with REWIND_USES 2 and a count
    // of 1, this was the last one.
    if (cfg.REWIND_USES > 0 && f[fs::n_rewinds] + 1 >= cfg.REWIND_USES) f[fs::rewind_cd] = kRewindUsedUp;
    ++f[fs::n_rewinds];
    f[fs::vx] = f[fs::vy] = 0;
    add_event(EV_REWIND_END, s, f[fs::x], f[fs::y], 0);
    f[fs::phase] = f[fs::phase_timer] = f[fs::dir_x] = f[fs::dir_y] = 0;
}

// Keeps the path a rewind travels, in one of two ways. With REWIND_BACK it is a sliding window of
// recent positions, otherwise a growing trail that starts at a placed mark. Rewinding fighters are
// skipped, because new entries would change the path under them.
void Game::record_history() {
    const int n = seats();
    auto tracked = [&](const Fighter& f) {
        return f[fs::alive] != 0 && f[fs::ghost] == 0 && f[fs::phase] != PH_REWIND;
    };
    if (cfg.REWIND_BACK >= 1) {
        // The record holds 128 entries: a longer window keeps the last 128.
        const std::int64_t back = cfg.REWIND_BACK > kHistCap - 1 ? kHistCap - 1 : cfg.REWIND_BACK;
        for (int s = 0; s < n; ++s) {
            Fighter& f = fighters[s];
            if (!tracked(f)) continue;
            const std::int64_t len = hist_n(f);
            if (len == 0) {
                // A new window starts with the previous and the current position, so there is a
                // way back from the first tick.
                set_entry(f, 0, f[fs::prev_x], f[fs::prev_y]);
                set_entry(f, 1, f[fs::x], f[fs::y]);
                // -2 marks an entry whose visibility is still to be filled in below.
                f[fs::hist_seen] = f[fs::hist_seen + 1] = -2;
                f[fs::hist_len] = 2;
            } else if (len > back) {
                // A full window drops its oldest entry. With back 3 it holds four positions: the
                // current one and the three before it.
                for (std::int64_t i = 1; i < len; ++i) {
                    f[fs::hist_x + i - 1] = f[fs::hist_x + i];
                    f[fs::hist_y + i - 1] = f[fs::hist_y + i];
                    f[fs::hist_seen + i - 1] = f[fs::hist_seen + i];
                }
                set_entry(f, len - 1, f[fs::x], f[fs::y]);
                f[fs::hist_seen + len - 1] = -2;
                f[fs::hist_len] = len;
            } else {
                set_entry(f, len, f[fs::x], f[fs::y]);
                f[fs::hist_seen + len] = -2;
                f[fs::hist_len] = len + 1;
            }
            // The mark follows the oldest entry while mark_set stays off, so the target is known
            // before a cast.
            f[fs::mark_x] = f[fs::hist_x];
            f[fs::mark_y] = f[fs::hist_y];
        }
        if (!snaps) return;
        for (int s = 0; s < n; ++s) {
            Fighter& f = fighters[s];
            const std::int64_t len = hist_n(f);
            if (!tracked(f) || len <= 0) continue;
            const std::int64_t m = vis_mask(s);
            // Only pending entries get the current mask; older ones keep what was seen when they
            // were recorded.
            for (std::int64_t i = 0; i < len; ++i)
                if (f[fs::hist_seen + i] == -2) f[fs::hist_seen + i] = (i == 0 && tick == 0) ? -1 : m;
        }
    } else {
        for (int s = 0; s < n; ++s) {
            Fighter& f = fighters[s];
            const std::int64_t len = f[fs::hist_len];
            // Recording stops when the record is full, which keeps the start of the trail and with
            // it the mark.
            if (!tracked(f) || f[fs::mark_set] == 0 || len >= kHistCap) continue;
            const std::int64_t at = len < 0 ? 0 : len;
            set_entry(f, at, f[fs::x], f[fs::y]);
            f[fs::hist_len] = at + 1;
        }
    }
}

}  // namespace kavro
