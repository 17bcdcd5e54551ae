/*
 * Rebuilds the positions a rewind could travel back through and writes them into the fighter
 * records. With a positive REWIND_BACK the history is a sliding window of recent positions;
 * otherwise it runs from the placed mark to the present. The tracker carries the state between
 * calls, and a call may append a position, so it has to run once per observation, in tick order.
 */
#include "bot/history.hpp"

namespace kavro::bot {

namespace {

void publish(const HistoryTracker& t, int s, Fighter& f) {
    const std::int64_t n = t.len[s];
    f[fs::hist_len] = n;
    for (std::int64_t i = 0; i < n; ++i) {
        f[fs::hist_x + i] = t.hx[s][i];
        f[fs::hist_y + i] = t.hy[s][i];
    }
}

// Has no bounds check: the caller must make sure that len is below kHistCap.
void push_pos(HistoryTracker& t, int s, std::int64_t x, std::int64_t y) {
    t.hx[s][t.len[s]] = x;
    t.hy[s][t.len[s]] = y;
    ++t.len[s];
}

}  // namespace

void track_histories(HistoryTracker& t, const GameInfo& gi, Obs& o) {
    const std::int64_t back = gi.cfg.REWIND_BACK;
    // The record holds 128 positions: a longer window keeps the last 128.
    const std::int64_t keep = back > kHistCap - 1 ? kHistCap - 1 : back;
    for (int s = 0; s < gi.seat_count; ++s) {
        Fighter& f = o.fighters[s];
        const std::int64_t px = f[fs::x], py = f[fs::y];
        if (back > 0) {
            if (f[fs::alive] == 0 || f[fs::visible] == 0) {
                t.len[s] = 0;
                t.latched[s] = false;
                continue;
            }
            if (f[fs::phase] == PH_REWIND) {
                // The history stays frozen during a rewind; the latch makes the first tick after
                // it start anew from the landing position.
                t.latched[s] = true;
            } else if (t.latched[s]) {
                t.latched[s] = false;
                t.len[s] = 0;
                push_pos(t, s, px, py);
            } else if (t.len[s] > keep) {
                // The window is full at keep + 1 entries, so the oldest makes room for the newest.
                // With REWIND_BACK 3 it grows to 4 positions and stays there.
                for (std::int64_t i = 1; i < t.len[s]; ++i) {
                    t.hx[s][i - 1] = t.hx[s][i];
                    t.hy[s][i - 1] = t.hy[s][i];
                }
                t.hx[s][t.len[s] - 1] = px;
                t.hy[s][t.len[s] - 1] = py;
            } else {
                push_pos(t, s, px, py);
            }
            publish(t, s, f);
        } else {
            if (f[fs::alive] == 0 || f[fs::visible] == 0 || f[fs::mark_set] == 0) {
                t.latched[s] = false;
                t.len[s] = 0;
                continue;
            }
            if (t.latched[s] && f[fs::mark_x] == t.anchor_x[s] && f[fs::mark_y] == t.anchor_y[s]) {
                // Once the record is full, new positions are dropped rather than old ones, because
                // the first entry must stay the mark.
                if (f[fs::phase] != PH_REWIND && t.len[s] < kHistCap) push_pos(t, s, px, py);
            } else {
                t.latched[s] = true;
                t.anchor_x[s] = f[fs::mark_x];
                t.anchor_y[s] = f[fs::mark_y];
                t.len[s] = 0;
                push_pos(t, s, t.anchor_x[s], t.anchor_y[s]);
                if (f[fs::phase] != PH_REWIND) push_pos(t, s, px, py);
            }
            publish(t, s, f);
        }
    }
}

}  // namespace kavro::bot
