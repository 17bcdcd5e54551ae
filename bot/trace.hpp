// What one decision reports when a trace is kept: the predicted present
// against the observation, every candidate with where it came from, its
// play-out path and its rating split into named terms, the choice and the
// decision time. The decision fills a caller-owned TraceRecord through the
// recorder types below; without one (NoRecord) the recording compiles away.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bot/bot.hpp"
#include "bot/candidates/candidates.hpp"
#include "bot/record.hpp"
#include "bot/tick.hpp"
#include "match/protocol.hpp"

namespace kavro::bot {

const char* cand_src_name(CandSrc s);
const char* term_name(int t);

// One traced decision.
struct TraceRecord {
    static constexpr bool kOn = true;

    // Another seat, as believed (the predicted present) and as observed.
    struct Other {
        int seat = 0;
        bool believed = false;
        std::int64_t bx = 0, by = 0;
        bool balive = false;
        bool observed = false;
        std::int64_t ox = 0, oy = 0;
        bool visible = false, alive = false;
    };

    std::int64_t tick = 0;
    int seat = 0;
    std::int64_t us = 0;
    Action answer;
    bool decided = false;  // false: the own fighter was out of play, nothing was rated
    int others = 0;
    Other other[kMaxSeats];
    int n = 0;
    CandRecord cands[kMaxCands];
    int chosen = -1, runner_up = -1, cut = 0;
    std::int64_t body_r = 0;  // the fighters' radius, for drawing

    // Filled by the decision, in this order.
    void out_of_play(const GameInfo& gi, const Obs& obs);
    void start(const Tick& t, const SrcCandList& list);
    void rated(int i, std::int64_t rating, bool died) {
        cands[i].rated = true;
        cands[i].r = rating;
        cands[i].died = died;
    }
    void finish(int best, int second, int unrated, const Action& result) {
        chosen = best;
        runner_up = second;
        cut = unrated;
        answer = result;
    }
};

// Writes the record's lines into buf: `#draw` lines of the reasoning, then
// `#trace {JSON}`, each ending in '\n'. Returns the length; whole lines only.
std::size_t render_trace(const TraceRecord& rec, char* buf, std::size_t cap);

// Bot that traces every decision and writes it to standard error after the
// answer: `#draw` lines of its reasoning, then one `#trace {JSON}` line.
class TracedBot : public Bot {
public:
    TracedBot() { trace = &record_; }
    TracedBot(const TracedBot&) = delete;
    TracedBot& operator=(const TracedBot&) = delete;

    void observe(const GameInfo& gi, Obs& obs) {
        start_ns_ = clock_ns();
        Bot::observe(gi, obs);
    }
    // After the answer is flushed: stamps the decision time and writes.
    void answered(const GameInfo& gi, const Obs& obs);

    const TraceRecord& record() const { return record_; }
    // The record's lines (`#draw` ..., `#trace` ...), each ending in '\n';
    // valid until the next call.
    std::string_view render();

private:
public:
    static constexpr std::size_t kBufSize = 1 << 19;  // well above the largest record

private:
    TraceRecord record_;
    std::int64_t start_ns_ = 0;
    char buf_[kBufSize];
};

}  // namespace kavro::bot
