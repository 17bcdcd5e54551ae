/*
 * Rebuilds position trails from successive observations and writes them into the fighter records.
 * It expects one call per tick on the same tracker, since a call adds at most one current position
 * per seat. With a positive REWIND_BACK a trail is a sliding window of recent positions; otherwise
 * it grows from the fighter's mark. The latch means "was rewinding" in the first case and "anchor
 * known" in the second.
 */
#include "bot/world/history.hpp"

namespace kavro::bot {

namespace {

void publish(const Trail& t, Fighter& f) {
    const int n = t.len;
    f[fs::hist_len] = n;
    for (int i = 0; i < n; ++i) {
        f[fs::hist_x + i] = t.x[i];
        f[fs::hist_y + i] = t.y[i];
    }
}

}  // namespace

void track_histories(HistoryTracker& t, const GameInfo& gi, Obs& o) {
    const std::int64_t back = gi.cfg.REWIND_BACK;
    // The record holds 128 positions: a longer window keeps the last 128.
    const std::int64_t keep = back > kHistCap - 1 ? kHistCap - 1 : back;
    for (int s = 0; s < gi.seat_count; ++s) {
        Fighter& f = o.fighters[s];
        Trail& tr = t.trail[s];
        const std::int64_t px = f[fs::x], py = f[fs::y];
        if (back > 0) {
            if (f[fs::alive] == 0 || f[fs::visible] == 0) {
                // The trail is emptied but not published, so the record's history fields stay as
                // received.
                tr.len = 0;
                t.latched[s] = false;
                continue;
            }
            if (f[fs::phase] == PH_REWIND) {
                t.latched[s] = true;
            } else if (t.latched[s]) {
                t.latched[s] = false;
                tr.restart(px, py);
            } else {
                // With a keep of 3 the trail grows to four entries, the current position and three
                // before it, then slides.
                tr.append(keep, px, py);
            }
            publish(tr, f);
        } else {
            if (f[fs::alive] == 0 || f[fs::visible] == 0 || f[fs::mark_set] == 0) {
                t.latched[s] = false;
                tr.len = 0;
                continue;
            }
            if (t.latched[s] && f[fs::mark_x] == t.anchor_x[s] && f[fs::mark_y] == t.anchor_y[s]) {
                // A full trail stops growing instead of sliding, which keeps the anchor at index
                // 0.
                if (f[fs::phase] != PH_REWIND && tr.len < kHistCap) tr.push(px, py);
            } else {
                t.latched[s] = true;
                t.anchor_x[s] = f[fs::mark_x];
                t.anchor_y[s] = f[fs::mark_y];
                tr.restart(t.anchor_x[s], t.anchor_y[s]);
                if (f[fs::phase] != PH_REWIND) tr.push(px, py);
            }
            publish(tr, f);
        }
    }
}

}  // namespace kavro::bot
