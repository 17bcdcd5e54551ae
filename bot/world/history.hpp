// Position histories the host does not send: the bot rebuilds every seat's
// rewind history (the positions a rewind would travel back through) from the
// observations and writes it into the fighter records.
#pragma once
#include <cstdint>

#include "match/protocol.hpp"

namespace kavro::bot {

// Positions, oldest first, in a fixed array as long as a fighter's history.
struct Trail {
    static constexpr int kCap = kHistCap;
    std::int64_t x[kCap] = {};
    std::int64_t y[kCap] = {};
    int len = 0;

    void push(std::int64_t px, std::int64_t py) {
        x[len] = px;
        y[len] = py;
        ++len;
    }
    // Appends; a trail longer than keep (below kCap) first drops its oldest.
    void append(std::int64_t keep, std::int64_t px, std::int64_t py) {
        if (len > keep) {
            for (int i = 1; i < len; ++i) {
                x[i - 1] = x[i];
                y[i - 1] = y[i];
            }
            x[len - 1] = px;
            y[len - 1] = py;
        } else {
            push(px, py);
        }
    }
    // Starts over from one position.
    void restart(std::int64_t px, std::int64_t py) {
        len = 0;
        push(px, py);
    }
};

struct HistoryTracker {
    bool latched[kMaxSeats] = {};
    std::int64_t anchor_x[kMaxSeats] = {};
    std::int64_t anchor_y[kMaxSeats] = {};
    Trail trail[kMaxSeats];
};

// Updates the history of every seat and publishes it into the observation.
void track_histories(HistoryTracker& t, const GameInfo& gi, Obs& o);

}  // namespace kavro::bot
