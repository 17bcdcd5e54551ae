// The trace of a decision: filled by the decision, written after the answer
// as drawing lines and one JSON record, by hand into a fixed buffer so that
// a traced tick allocates nothing and formats numbers cheaply.
#include "bot/trace.hpp"

#include <charconv>
#include <cstdio>

#include "bot/common.hpp"

namespace kavro::bot {

// With no default label, compilers can warn when a new CandSrc is left out; a value outside the
// enum falls through to "?".
const char* cand_src_name(CandSrc s) {
    switch (s) {
        case CandSrc::rewind: return "rewind";
        case CandSrc::idle: return "idle";
        case CandSrc::move: return "move";
        case CandSrc::dodge: return "dodge";
        case CandSrc::chase: return "chase";
        case CandSrc::strike: return "strike";
        case CandSrc::amp: return "amp";
        case CandSrc::kick: return "kick";
        case CandSrc::kick_recall: return "kick_recall";
        case CandSrc::throw_: return "throw";
        case CandSrc::dash: return "dash";
        case CandSrc::dash_kick: return "dash_kick";
    }
    return "?";
}

const char* term_name(int t) {
    // The position is the term's index in a candidate's t array, so the order must match the code
    // that fills it. Too many names fail to compile; too few leave null pointers, which must not
    // reach a string_view.
    static const char* const names[kTerms] = {"kicked_back",
                                              "points",
                                              "throw_invites_kick",
                                              "kick_landed",
                                              "enemy_knife_passed",
                                              "attack_in_dodge",
                                              "amp",
                                              "knives_held",
                                              "by_kind",
                                              "idle_rewind",
                                              "own_knives",
                                              "footing",
                                              "cornered",
                                              "enemy_knife_threats",
                                              "target_position",
                                              "crossfire",
                                              "enemy_rewind",
                                              "rewind_dodge",
                                              "throw_dodge",
                                              "kick_check",
                                              "death"};
    return t >= 0 && t < kTerms ? names[t] : "?";
}

// Fills the record for a tick without a decision. The record is reused, so the candidate count and
// the choice are cleared here, or the last decision would show again. With decided false, draw
// writes nothing and json gives the reason.
void TraceRecord::out_of_play(const GameInfo& gi, const Obs& obs) {
    tick = obs.tick;
    seat = detail::own_seat(gi);
    decided = false;
    answer = Action{};
    others = 0;
    const int seats = detail::clamp_int(obs.seat_count, 0, kMaxSeats);
    for (int s = 0; s < seats; ++s) {
        if (s == seat) continue;
        const Fighter& f = obs.fighters[s];
        // Entries are packed with the own seat left out, so the index is not the seat number;
        // o.seat holds that.
        Other& o = other[others++];
        o = Other{};
        o.seat = s;
        o.ox = f[fs::x], o.oy = f[fs::y], o.visible = f[fs::visible] != 0, o.alive = f[fs::alive] != 0;
        o.observed = true;
    }
    n = 0;
    chosen = runner_up = -1;
    cut = 0;
    body_r = gi.cfg.BODY_R;
}

// Begins the record of a real decision, before any candidate is rated; rated and finish then fill
// in the rest.
void TraceRecord::start(const Tick& t, const SrcCandList& list) {
    tick = t.obs.tick;
    seat = t.own;
    decided = true;
    answer = Action{};
    others = 0;
    const int believed = t.seats(), observed = t.obs_seats;
    // Covers seats known to either side. With 4 believed and 6 observed, seats 4 and 5 get only
    // the observed half, and their believed flag stays false.
    for (int s = 0; s < kMaxSeats && (s < believed || s < observed); ++s) {
        if (s == seat) continue;
        Other& o = other[others++];
        o = Other{};
        o.seat = s;
        if (s < believed) {
            const Fighter& f = t.now.fighters[s];
            o.bx = f[fs::x], o.by = f[fs::y], o.balive = f[fs::alive] != 0;
            o.believed = true;
        }
        if (s < observed) {
            const Fighter& f = t.obs.fighters[s];
            o.ox = f[fs::x], o.oy = f[fs::y], o.visible = f[fs::visible] != 0, o.alive = f[fs::alive] != 0;
            o.observed = true;
        }
    }
    n = list.n;
    for (int i = 0; i < n; ++i) cands[i].reset(list.items[i], list.src[i]);
    chosen = runner_up = -1;
    // Nothing is rated yet, so all candidates count as cut until finish sets the real number.
    cut = n;
    body_r = t.cfg.BODY_R;
}

namespace {

// Appends to a fixed buffer; past its end nothing more is written and the
// writer is marked full.
class Out {
public:
    Out(char* b, std::size_t cap) : p_(b), end_(b + cap) {}
    bool full() const { return full_; }
    char* pos() const { return p_; }

    // Writes the whole string or none of it.
    Out& s(std::string_view v) {
        if (static_cast<std::size_t>(end_ - p_) < v.size()) return overflow();
        for (char c : v) *p_++ = c;
        return *this;
    }
    Out& c(char ch) {
        if (p_ == end_) return overflow();
        *p_++ = ch;
        return *this;
    }
    // std::to_chars neither allocates nor depends on the locale, and reports an error when the
    // number does not fit.
    Out& i(std::int64_t v) {
        const auto r = std::to_chars(p_, end_, v);
        if (r.ec != std::errc{}) return overflow();
        p_ = r.ptr;
        return *this;
    }
    Out& b(bool v) { return s(v ? "true" : "false"); }
    // Eight numbers without keys, so a reader depends on this order: move x and y, kind, direction
    // x and y, skill, knife, message.
    Out& action(const Action& a) {
        c('[').i(a.move_x).c(',').i(a.move_y).c(',').i(a.kind).c(',').i(a.dir_x).c(',').i(a.dir_y);
        return c(',').i(a.skill).c(',').i(a.knife).c(',').i(a.message).c(']');
    }

private:
    // With p_ at the end, later non-empty appends fail too, so a short piece cannot slip in after
    // a longer one was dropped.
    Out& overflow() {
        full_ = true;
        p_ = end_;
        return *this;
    }
    char* p_;
    char* end_;
    bool full_ = false;
};

// A rating's colour between red (worst) and green (best) of the survivors.
void rating_colour(Out& o, std::int64_t r, std::int64_t lo, std::int64_t hi) {
    // With lo = -1000, hi = 1000 and r = 0, green is 127 and red 128, giving #807f00. Equal bounds
    // give full green, which also avoids dividing by zero. r must lie within lo..hi, or the hex
    // lookups run outside the table.
    const std::int64_t g = hi > lo ? (r - lo) * 255 / (hi - lo) : 255;
    static const char hex[] = "0123456789abcdef";
    const std::int64_t red = 255 - g;
    const char col[] = {'#', hex[red >> 4], hex[red & 15], hex[g >> 4], hex[g & 15], '0', '0'};
    o.s("#draw color ").s(std::string_view(col, sizeof col)).c('\n');
}

// path holds x, y pairs, so n points are 2 * n numbers. Drawing stops at 64 points.
void draw_path(Out& o, const CandRecord& c) {
    const int n = c.path_n < 64 ? c.path_n : 64;
    o.s("#draw path");
    for (int k = 0; k < 2 * n; ++k) o.c(' ').i(c.path[k]);
    o.c('\n');
}

void draw(Out& o, const TraceRecord& rec) {
    if (!rec.decided) return;
    std::int64_t lo = 0, hi = 0;
    bool any = false;
    for (int i = 0; i < rec.n; ++i) {
        const CandRecord& c = rec.cands[i];
        // Dead candidates are left out of the range: their huge negative ratings would push every
        // survivor to the green end.
        if (!c.rated || c.died) continue;
        // The first survivor sets both bounds. Starting from 0 instead would give ratings 500 and
        // 900 a low bound of 0.
        lo = any && lo < c.r ? lo : c.r;
        hi = any && hi > c.r ? hi : c.r;
        any = true;
    }
    // Every rated candidate's path, the chosen one last and white.
    for (int i = 0; i < rec.n; ++i) {
        const CandRecord& c = rec.cands[i];
        // A path needs two points to be a line. The chosen one is skipped here and drawn after the
        // others, so it lies on top.
        if (!c.rated || i == rec.chosen || c.path_n < 2) continue;
        if (c.died) o.s("#draw color grey\n");
        else rating_colour(o, c.r, lo, hi);
        draw_path(o, c);
    }
    // Believed enemies as circles, the observation as points tied to them.
    for (int k = 0; k < rec.others; ++k) {
        const TraceRecord::Other& e = rec.other[k];
        if (e.believed && e.balive)
            o.s("#draw color orange\n#draw circle ").i(e.bx).c(' ').i(e.by).c(' ').i(rec.body_r).c('\n');
        if (e.observed && e.alive && e.visible) {
            o.s("#draw color cyan\n#draw point ").i(e.ox).c(' ').i(e.oy).c('\n');
            // Drawn only where prediction and observation differ; its length is the prediction
            // error.
            if (e.believed && e.balive && (e.ox != e.bx || e.oy != e.by))
                o.s("#draw line ").i(e.ox).c(' ').i(e.oy).c(' ').i(e.bx).c(' ').i(e.by).c('\n');
        }
    }
    // chosen is -1 when nothing was rated.
    if (rec.chosen >= 0) {
        const CandRecord& c = rec.cands[rec.chosen];
        o.s("#draw color white\n");
        if (c.path_n >= 2) draw_path(o, c);
        if (c.path_n >= 1) {
            o.s("#draw text ").i(c.path[0]).c(' ').i(c.path[1]).s(" chosen ").s(cand_src_name(c.src));
            o.s(" r=").i(c.r).c('\n');
        }
    }
}

// Writes the record as a single line. The strings come from fixed names without quotes or
// backslashes, so nothing is escaped.
void json(Out& o, const TraceRecord& rec) {
    o.s("#trace {\"v\":1,\"tick\":").i(rec.tick).s(",\"seat\":").i(rec.seat).s(",\"us\":").i(rec.us);
    o.s(",\"answer\":").action(rec.answer).s(",\"believed\":[");
    // Seats can be skipped, so the comma depends on whether one was written, not on k.
    bool first = true;
    for (int k = 0; k < rec.others; ++k) {
        const TraceRecord::Other& e = rec.other[k];
        if (!e.believed) continue;
        if (!first) o.c(',');
        first = false;
        // Flags in these seat arrays are written as 0 or 1, while died below is true or false.
        o.c('[').i(e.seat).c(',').i(e.bx).c(',').i(e.by).c(',').i(e.balive).c(']');
    }
    o.s("],\"observed\":[");
    first = true;
    for (int k = 0; k < rec.others; ++k) {
        const TraceRecord::Other& e = rec.other[k];
        if (!e.observed) continue;
        if (!first) o.c(',');
        first = false;
        o.c('[').i(e.seat).c(',').i(e.ox).c(',').i(e.oy).c(',').i(e.visible).c(',').i(e.alive).c(']');
    }
    o.s("],\"terms\":[");
    // The term names are written once; each rated candidate then lists bare numbers in the same
    // order.
    for (int t = 0; t < kTerms; ++t) o.s(t ? ",\"" : "\"").s(term_name(t)).c('"');
    o.s("],\"cands\":[");
    for (int i = 0; i < rec.n; ++i) {
        const CandRecord& c = rec.cands[i];
        o.s(i ? ",{\"src\":\"" : "{\"src\":\"").s(cand_src_name(c.src)).s("\",\"a\":").action(c.a);
        o.s(c.rated ? ",\"st\":\"rated\"" : ",\"st\":\"cut\"");
        // A cut candidate has no rating or terms, but its died flag and path are still written.
        if (c.rated) {
            o.s(",\"r\":").i(c.r).s(",\"t\":[");
            for (int t = 0; t < kTerms; ++t) {
                if (t) o.c(',');
                o.i(c.t[t]);
            }
            o.c(']');
        }
        o.s(",\"died\":").b(c.died).s(",\"path\":[");
        // The full path, without the 64-point limit of the drawing.
        for (int k = 0; k < 2 * c.path_n; ++k) {
            if (k) o.c(',');
            o.i(c.path[k]);
        }
        o.s("]}");
    }
    o.s("],\"chosen\":").i(rec.chosen).s(",\"runner_up\":").i(rec.runner_up).s(",\"cut\":").i(rec.cut);
    // Tells apart the two ways to end without a choice: a decision that rated nothing, and no
    // decision at all.
    if (rec.chosen < 0) o.s(rec.decided ? ",\"why\":\"nothing rated\"" : ",\"why\":\"own fighter out of play\"");
    o.s("}\n");
}

}  // namespace

std::size_t render_trace(const TraceRecord& rec, char* buf, std::size_t cap) {
    Out o(buf, cap);
    draw(o, rec);
    json(o, rec);
    // Sized for the largest record; should it ever fill, only whole lines go.
    std::size_t n = static_cast<std::size_t>(o.pos() - buf);
    if (o.full())
        while (n > 0 && buf[n - 1] != '\n') --n;
    return n;
}

// The view points into buf_, so a later call, including the one in answered, overwrites what it
// shows.
std::string_view TracedBot::render() { return {buf_, render_trace(record_, buf_, kBufSize)}; }

void TracedBot::answered(const GameInfo&, const Obs&) {
    // start_ns_ is set in observe, which must run first for the same tick. The division drops the
    // remainder: 1,234,567 ns becomes 1234. It must be stored before render, which writes it into
    // the JSON.
    record_.us = (clock_ns() - start_ns_) / 1000;
    const std::string_view v = render();
    // Written by length, as the buffer has no terminating zero.
    std::fwrite(v.data(), 1, v.size(), stderr);
    std::fflush(stderr);
}

}  // namespace kavro::bot
