// Position histories the host does not send: the bot rebuilds every seat's
// rewind history (the positions a rewind would travel back through) from the
// observations and writes it into the fighter records.
#pragma once
#include <cstdint>

#include "match/protocol.hpp"

namespace kavro::bot {

struct HistoryTracker {
    bool latched[kMaxSeats] = {};
    std::int64_t anchor_x[kMaxSeats] = {};
    std::int64_t anchor_y[kMaxSeats] = {};
    std::int64_t len[kMaxSeats] = {};
    std::int64_t hx[kMaxSeats][kHistCap] = {};
    std::int64_t hy[kMaxSeats][kHistCap] = {};
};

// Updates the history of every seat and publishes it into the observation.
void track_histories(HistoryTracker& t, const GameInfo& gi, Obs& o);

}  // namespace kavro::bot
