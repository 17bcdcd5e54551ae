/*
 * Re-plays a recorded match through the rules and reports the first place where the recording and
 * the rules part. verify_replay parses the JSON, rebuilds settings, map and seating, then walks
 * the frames: state first, then drawing lines, actions, the I/O record, and the events of the
 * step. Input that can't be read as a replay is thrown as Bad and ends as readable = false, while
 * a difference is returned with its tick and field. IoCheck and DrawCheck carry per-seat state
 * from frame to frame, so they must see each frame once and in order. verify_main turns the
 * outcome into output and an exit status.
 */
#include "arena/verify.hpp"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <new>
#include <memory>
#include <sstream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "arena/gz.hpp"
#include "arena/mapfile.hpp"
#include "arena/observe.hpp"
#include "arena/report.hpp"
#include "arena/wire.hpp"

namespace kavro::arena {

using nlohmann::json;

namespace {

// Largest delay the re-play takes on. With DELAY + 1 snapshots kept, 1023 means at most 1024 of
// them.
constexpr std::int64_t kMaxReplayDelay = 1023;

// Thrown when the input can't be taken as a replay at all, and caught in verify_replay. A replay
// that reads well but disagrees with the rules doesn't use it: that outcome is returned as tick,
// field and message.
struct Bad {
    std::string what;
};

// Returns a reference into j, so j must outlive the result. If j is not an object, find gives
// end() and the key counts as missing. The parser stores 5 as unsigned and -5 as signed, which is
// why number_integer accepts both kinds instead of comparing the type alone.
const json& need(const json& j, const char* key, json::value_t type) {
    const auto it = j.find(key);
    // Numbers: any integer kind will do.
    const bool fits =
        it != j.end() && (it->type() == type || (type == json::value_t::number_integer && it->is_number_integer()));
    if (!fits) throw Bad{std::string("missing or wrong \"") + key + "\""};
    return *it;
}

// Names a field of a frame: fighters[2].x, knives[1][0].state, events[3].kind.
std::string field_name(const json& fields, const std::string& top, const std::vector<std::size_t>& path) {
    std::string out = top;
    // The header's tables are keyed by the singular word. Other parts, such as amp and walls, have
    // no table and keep their indices.
    const char* table = top == "fighters" ? "fighter" : top == "knives" ? "knife" : top == "events" ? "event" : nullptr;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const bool last = i + 1 == path.size();
        const json* names = table && fields.contains(table) ? &fields[table] : nullptr;
        if (last && names && names->is_array() && path[i] < names->size() && (*names)[path[i]].is_string() &&
            path.size() >= (top == "knives" ? 3u : 2u))
            out += "." + (*names)[path[i]].get<std::string>();
        else out += "[" + std::to_string(path[i]) + "]";
    }
    return out;
}

// First difference between two JSON values (arrays of integers, nested).
bool first_diff(const json& want, const json& got, std::vector<std::size_t>& path, std::string& detail) {
    if (want.is_array() && got.is_array()) {
        // Runs to the longer of the two lengths, so that arrays with a common beginning but
        // different sizes still count as different, at the first index past the shorter one.
        for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
            path.push_back(i);
            if (i >= want.size() || i >= got.size()) {
                detail = i >= got.size() ? "missing in the replay" : "not in the replay";
                return true;
            }
            if (first_diff(want[i], got[i], path, detail)) return true;
            path.pop_back();
        }
        return false;
    }
    // Also reached when just one side is an array, which then counts as a difference as a whole.
    // Integers compare by value here, so a 5 parsed as unsigned equals a signed 5 from the rules.
    if (want == got) return false;
    detail = "the replay has " + dump_json(got) + ", the rules give " + dump_json(want);
    return true;
}

// Settings the replay leaves out keep Config's defaults. An unknown name is refused rather than
// skipped, because the re-play would otherwise run under other rules than the replay claims.
Config read_settings(const json& settings) {
    Config cfg;
    for (const auto& [key, value] : settings.items()) {
        const CfgItem* item = find_setting(key);
        if (!item) throw Bad{"unknown setting \"" + key + "\""};
        if (!value.is_number_integer()) throw Bad{"setting " + key + " is not an integer"};
        cfg.*(item->field) = value.get<std::int64_t>();
    }
    return cfg;
}

// Writes the JSON map out as map file text and hands it to read_map_file, so that a replay's map
// goes through the same parser as a map from disk and there is no second set of map rules to keep
// in step.
MapFile read_replay_map(const json& m) {
    const json& tiles = need(m, "tiles", json::value_t::array);
    const json& waves = need(m, "waves", json::value_t::array);
    const json& spawns = need(m, "spawns", json::value_t::array);
    std::ostringstream text;
    text << "MAP " << need(m, "width", json::value_t::number_integer).get<std::int64_t>() << ' '
         << need(m, "height", json::value_t::number_integer).get<std::int64_t>() << " 500\n";
    // Checks the characters before a row goes into the text. A space or line break inside a row
    // would otherwise shift what the parser reads next, for instance by adding a row or a keyword
    // line. Tile rows take 0 to 3; wave rows take digits, lower-case letters and the dot.
    auto rows = [&](const json& list, bool tile) {
        for (const json& r : list) {
            if (!r.is_string()) throw Bad{"map rows must be strings"};
            const std::string row = r.get<std::string>();
            for (const char c : row)
                if (tile ? (c < '0' || c > '3') : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '.'))
                    throw Bad{"bad character in a map row"};
            text << row << '\n';
        }
    };
    rows(tiles, true);
    text << "WAVE\n";
    rows(waves, false);
    text << "SPAWN";
    for (const json& p : spawns) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_number_integer() || !p[1].is_number_integer())
            throw Bad{"spawns must be x y pairs"};
        text << ' ' << p[0].get<std::int64_t>() << ' ' << p[1].get<std::int64_t>();
    }
    text << '\n';
    MapFile mf;
    std::string err;
    std::istringstream in(text.str());
    if (!read_map_file(in, mf, err)) throw Bad{"map: " + err};
    return mf;
}

Action read_action(const json& a) {
    if (!a.is_array() || a.size() != 8) throw Bad{"an action is not eight integers"};
    std::int64_t v[8];
    for (int i = 0; i < 8; ++i) {
        if (!a[i].is_number_integer()) throw Bad{"an action is not eight integers"};
        v[i] = a[i].get<std::int64_t>();
    }
    return Action{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], true};
}

// The eight numbers in the order read_action takes them, joined by single spaces. It serves both
// the messages and same_action, so a field left out here would also drop out of the comparison.
std::string action_text(const Action& a) {
    std::string out;
    for (const std::int64_t v : {a.move_x, a.move_y, a.kind, a.dir_x, a.dir_y, a.skill, a.knife, a.message})
        out += (out.empty() ? "" : " ") + std::to_string(v);
    return out;
}

// Compares the eight numbers and not the ninth member that read_action sets to true. A parsed
// answer or a default Action can therefore equal a recorded action whatever that member holds.
bool same_action(const Action& a, const Action& b) { return action_text(a) == action_text(b); }

// The I/O record of a replay against what the arena would have sent and how
// it reads answers. Response times and standard error come from the bots and
// the clock alone: only their form is checked.
class IoCheck {
public:
    // Keeps a reference to head, so the parsed replay must outlive this object. The per-seat
    // observations start empty, which is how a delta without a base is noticed.
    IoCheck(const json& head, int seats) : head_(head), seats_(seats), last_(static_cast<std::size_t>(seats)) {
        gone_.assign(static_cast<std::size_t>(seats), false);
    }

    // The header's description of the observations; empty when it holds.
    std::string header(const Config& cfg, const Map& m) const {
        const json want_lines = io_obs_lines(cfg, m, seats_);
        if (head_.value("obs_lines", json()) != want_lines)
            return "io.obs_lines: the replay has " + dump_json(head_.value("obs_lines", json())) +
                ", the arena sends " + dump_json(want_lines);
        if (head_.value("key_every", json()) != kIoKeyEvery)
            return "io.key_every: the replay has " + dump_json(head_.value("key_every", json())) +
                ", the arena writes " + std::to_string(kIoKeyEvery);
        return {};
    }

    // One frame's io against the state at its start and the actions played;
    // false with field and detail at the first difference.
    bool frame(const Game& g, const json& io, const Action* played, std::string& field, std::string& detail) {
        if (!io.is_array() || io.size() != static_cast<std::size_t>(seats_)) {
            field = "io";
            detail = "not one entry per seat";
            return false;
        }
        const Game::Snap& past = g.snapshot_at(seen_tick(g.cfg, g.tick));
        for (int s = 0; s < seats_; ++s) {
            field = "io[" + std::to_string(s) + "]";
            if (!seat(g, past, s, io[static_cast<std::size_t>(s)], played[s], field, detail)) return false;
        }
        return true;
    }

private:
    // An entry is [status, us, answer, obs, delta, err]. field comes in as the seat's name, such
    // as "io[2]", and goes out extended by bad(), for example to "io[2].us". On success the seat's
    // last observation and gone flag are updated for the next frame.
    bool seat(const Game& g, const Game::Snap& past, int s, const json& e, const Action& played, std::string& field,
              std::string& detail) {
        const std::string base = field;
        // Trailing parts may be left off and then read as null. [3, -1] is a complete entry for a
        // seat that has left: status IO_GONE, no response time, no answer, no observation.
        auto at = [&](std::size_t i) { return i < e.size() ? e[i] : json(); };
        auto bad = [&](const std::string& name, const std::string& why) {
            field = base + "." + name;
            detail = why;
            return false;
        };
        if (!e.is_array() || e.size() > 6 || !at(0).is_number_integer() || at(0).get<std::int64_t>() < IO_ANSWERED ||
            at(0).get<std::int64_t>() > IO_GONE)
            return bad("status", "not a status (0 to 3)");
        const int status = static_cast<int>(at(0).get<std::int64_t>());
        const bool answered = status == IO_ANSWERED || status == IO_MALFORMED;
        const json us = at(1), answer = at(2), obs = at(3), delta = at(4), err = at(5);

        // Statuses: a seat that left the match never comes back.
        const std::size_t si = static_cast<std::size_t>(s);
        if (gone_[si] && status != IO_GONE) return bad("status", "the seat left the match at an earlier tick");

        // The answer, read as the arena reads it, against the action played.
        if (answered != answer.is_string())
            return bad("answer", answered ? "missing for an answer" : "present without an answer in time");
        const Action null_action{};
        if (status == IO_ANSWERED) {
            const std::string line = answer.get<std::string>();
            Action a;
            if (line.size() > kMaxAnswerLine || !parse_answer(line, a))
                return bad("answer", dump_json(answer) + " is malformed, the replay calls it answered");
            if (!same_action(a, played))
                return bad("answer",
                           dump_json(answer) + " is the action " + action_text(a) + ", the replay played " +
                               action_text(played));
        } else {
            // The limits overlap on purpose at kMaxAnswerLine. A valid line of exactly 4096
            // characters passes as answered, since it isn't over the limit, and also passes as
            // malformed, since it may be the kept beginning of a longer line. At 4095 it can't
            // have been cut, so a valid line there must be called answered.
            if (status == IO_MALFORMED) {
                const std::string line = answer.get<std::string>();
                Action a;
                // A line cut at the limit was longer: malformed whatever it holds.
                if (line.size() < kMaxAnswerLine && parse_answer(line, a))
                    return bad("answer", dump_json(answer) + " is a valid answer, the replay calls it malformed");
            }
            // Holds for malformed, unanswered and gone seats alike: without a valid answer the
            // tick must have been played with the null action.
            if (!same_action(null_action, played))
                return bad("status", "no valid answer, yet the replay played " + action_text(played));
        }
        if (!us.is_number_integer() || (answered ? us.get<std::int64_t>() < 0 : us.get<std::int64_t>() != -1))
            return bad("us", answered ? "not a response time" : "a response time without an answer in time");
        if (!err.is_null()) {
            if (!err.is_array()) return bad("stderr", "not a list of lines");
            for (const json& l : err)
                if (!l.is_string()) return bad("stderr", "not a list of lines");
        }

        // The observation: whole, or changes against the seat's previous one.
        std::vector<std::int64_t>& last = last_[si];
        // At most one of obs and delta is needed; with neither, nothing was sent, which is
        // accepted only from a seat with status IO_GONE.
        const bool sent = !obs.is_null() || !delta.is_null();
        if (!sent) {
            if (status != IO_GONE) return bad("obs", "missing for a seat in play");
            gone_[si] = true;
            return true;
        }
        if (gone_[si]) return bad("obs", "sent to a seat that had left");
        // Comes after the test above so that a seat may leave in the very tick it was sent an
        // observation. That observation is still compared below; one in a later tick is refused.
        if (status == IO_GONE) gone_[si] = true;
        // Builds the observation as wire text and reads the integers back, so that their order is
        // the one the bots receive and the indices in messages match it.
        Obs o;
        build_obs(g, past, s, o);
        std::string text;
        append_obs(text, g.cfg, seats_, o);
        std::vector<std::int64_t> want;
        read_ints(text, want);
        std::vector<std::int64_t> got;
        if (!obs.is_null()) {
            if (!obs.is_array()) return bad("obs", "not a list of integers");
            for (const json& v : obs) {
                if (!v.is_number_integer()) return bad("obs", "not a list of integers");
                got.push_back(v.get<std::int64_t>());
            }
        } else {
            // Ticks divisible by kIoKeyEvery must hold the whole observation: tick 100 needs obs,
            // while 101 to 199 may use changes. A whole one is accepted at any tick.
            if (g.tick % kIoKeyEvery == 0) return bad("delta", "changes at a tick that keeps the observation whole");
            // Catches a delta before any whole observation, when last is still empty, and also a
            // base of another length, on which the indices would not fit.
            if (last.size() != want.size()) return bad("delta", "changes without a whole observation before");
            if (!delta.is_array() || delta.size() % 2) return bad("delta", "not index and value pairs");
            got = last;
            for (std::size_t i = 0; i < delta.size(); i += 2) {
                // The parser stores non-negative integers as unsigned, so this type test already
                // refuses negative indices, and the bound keeps the write below inside got. The
                // delta [3, 7, 5, -1] sets integer 3 to 7 and integer 5 to -1.
                if (!delta[i].is_number_unsigned() || delta[i].get<std::uint64_t>() >= got.size() ||
                    !delta[i + 1].is_number_integer())
                    return bad("delta", "not index and value pairs");
                got[delta[i].get<std::size_t>()] = delta[i + 1].get<std::int64_t>();
            }
        }
        // Becomes the base of the seat's next delta. It is stored before the comparison, which
        // does no harm because the caller stops at the first difference.
        last = got;
        const std::string name = obs.is_null() ? "obs (from delta)" : "obs";
        for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
            if (i >= got.size()) return bad(name, std::to_string(want.size() - i) + " integers missing");
            if (i >= want.size()) return bad(name, std::to_string(got.size() - i) + " integers too many");
            if (got[i] != want[i])
                return bad(name + "[" + std::to_string(i) + "]",
                           "the replay has " + std::to_string(got[i]) + ", the rules give " + std::to_string(want[i]));
        }
        return true;
    }

    const json& head_;
    int seats_;
    std::vector<std::vector<std::int64_t>> last_;  // per seat, the observation before
    std::vector<bool> gone_;
};

// The drawing and trace lines come from the bots: only their form is
// checked, against the caps the header states.
class DrawCheck {
public:
    // A null head means the header has no draw part. kept_ then stays false and frame() refuses
    // drawing fields. The caps are read from the header, so a replay written with other caps is
    // held to its own.
    DrawCheck(const json* head, int seats) : seats_(seats), total_(static_cast<std::size_t>(seats)) {
        if (!head) return;
        kept_ = true;
        auto cap = [&](const char* key, std::size_t& out) {
            const auto it = head->find(key);
            if (it == head->end() || !it->is_number_unsigned() || it->get<std::uint64_t>() == 0) return false;
            // Limits the value to SIZE_MAX, so that the cast doesn't wrap where size_t is narrower
            // than 64 bits.
            out = static_cast<std::size_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), SIZE_MAX));
            return true;
        };
        // is_object must come first, since value() throws on other types. The chain stops at the
        // first cap that is missing, zero or not a non-negative integer.
        valid_ = head->is_object() && head->value("kept", false) == true && cap("line_bytes", caps_.line_bytes) &&
            cap("tick_lines", caps_.tick_lines) && cap("tick_bytes", caps_.tick_bytes) &&
            cap("match_bytes", caps_.match_bytes);
    }

    // Empty when the header's part holds, else "draw: why".
    std::string header() const {
        return kept_ && !valid_ ? "draw: not an object with \"kept\": true and the caps as positive integers" : "";
    }

    // One frame's lines; false with the field and why.
    bool frame(const json& f, std::string& field, std::string& detail) {
        if (const auto d = f.find("draw_dropped"); d != f.end()) {
            field = "draw_dropped";
            if (!kept_) return fail(detail, "drawing lines in a replay whose header does not keep them");
            // The list may be shorter than the number of seats but not longer. The same bound on
            // draw below keeps the index into total_ in range.
            if (!d->is_array() || d->size() > static_cast<std::size_t>(seats_))
                return fail(detail, "not a count per seat");
            for (const json& n : *d)
                if (!n.is_number_unsigned()) return fail(detail, "not a count per seat");
        }
        const auto it = f.find("draw");
        if (it == f.end()) return true;
        field = "draw";
        if (!kept_) return fail(detail, "drawing lines in a replay whose header does not keep them");
        if (!it->is_array() || it->size() > static_cast<std::size_t>(seats_))
            return fail(detail, "not one entry per seat");
        for (std::size_t s = 0; s < it->size(); ++s) {
            const json& lines = (*it)[s];
            field = "draw[" + std::to_string(s) + "]";
            if (lines.is_null()) continue;
            if (!lines.is_array()) return fail(detail, "neither null nor a list of lines");
            if (lines.size() > caps_.tick_lines)
                return fail(detail,
                            std::to_string(lines.size()) + " lines, over the cap of " +
                                std::to_string(caps_.tick_lines) + " a tick");
            std::size_t bytes = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                field = "draw[" + std::to_string(s) + "][" + std::to_string(i) + "]";
                if (!lines[i].is_string()) return fail(detail, "not a line of text");
                const std::string& l = lines[i].get_ref<const std::string&>();
                if (!is_draw_line(l)) return fail(detail, "starts with neither \"#draw \" nor \"#trace \"");
                // One byte is added for each line in the sums, and >= leaves room for it here:
                // under a cap of 65536 the longest text is 65535 bytes, counted as 65536. Two
                // lines of 10 and 20 bytes add 32 to the tick.
                if (l.size() >= caps_.line_bytes || l.find('\n') != std::string::npos)
                    return fail(detail, "longer than a line may be, or more than one line");
                bytes += l.size() + 1;
            }
            // Names the seat again, because the loop left field at its last line and the two caps
            // below concern the seat's lines together.
            field = "draw[" + std::to_string(s) + "]";
            total_[s] += bytes;
            if (bytes > caps_.tick_bytes) return fail(detail, std::to_string(bytes) + " bytes, over the cap a tick");
            if (total_[s] > caps_.match_bytes) return fail(detail, "over the cap of the match");
        }
        return true;
    }

private:
    static bool fail(std::string& detail, std::string why) {
        detail = std::move(why);
        return false;
    }
    int seats_;
    bool kept_ = false, valid_ = false;
    DrawCaps caps_;
    std::vector<std::size_t> total_;  // per seat, bytes so far
};

}  // namespace

// Unless an exception passes through that isn't caught below, the result is one of three: readable
// is false with a reason; readable but not ok, with tick, field and message of the first
// difference; or ok with a summary. The header is checked in full before any frame.
VerifyResult verify_replay(std::string_view text) {
    VerifyResult r;
    try {
        const json rep = json::parse(text);
        if (!rep.is_object() || rep.value("format", "") != "kavro-replay")
            throw Bad{"not a replay (no \"format\": \"kavro-replay\")"};
        const Config cfg = read_settings(need(rep, "settings", json::value_t::object));
        const MapFile mf = read_replay_map(need(rep, "map", json::value_t::object));
        const json& seats = need(rep, "seats", json::value_t::array);
        const json& frames = need(rep, "frames", json::value_t::array);
        const json fields = rep.value("fields", json::object());
        Seating st;
        st.seats = static_cast<int>(seats.size());
        // Must precede the loop, which writes st's per-seat arrays and reads the map's spawns by
        // seat number. Teams come from the replay, spawn points from its map.
        if (st.seats < 1 || st.seats > kMaxSeats || st.seats > mf.spawn_count)
            throw Bad{"1 to 8 seats with a spawn each"};
        for (int s = 0; s < st.seats; ++s) {
            st.team[s] = need(seats[s], "team", json::value_t::number_integer).get<std::int64_t>();
            st.spawn_x[s] = mf.spawn_x[s];
            st.spawn_y[s] = mf.spawn_y[s];
        }
        if (frames.empty()) throw Bad{"no frames"};
        // The arena keeps DELAY + 1 ticks of snapshots and plays no longer delay.
        if (std::min<std::int64_t>(cfg.DELAY, static_cast<std::int64_t>(frames.size())) > kMaxReplayDelay)
            throw Bad{"DELAY above " + std::to_string(kMaxReplayDelay) + " is not supported"};
        r.readable = true;

        // From here on the game runs on its own: apart from the recorded actions, nothing in the
        // frames feeds back into g, so an altered state can't hide itself by steering the re-play.
        Game g = initial_game(cfg, std::make_shared<const Map>(mf.map), st, static_cast<std::int64_t>(frames.size()));
        const bool with_io = rep.contains("io");
        std::unique_ptr<IoCheck> io;
        if (with_io) {
            if (!rep["io"].is_object()) throw Bad{"\"io\" is not an object"};
            io = std::make_unique<IoCheck>(rep["io"], st.seats);
            r.io = true;
            if (std::string d = io->header(cfg, mf.map); !d.empty()) {
                r.tick = 0;
                r.field = d.substr(0, d.find(':'));
                r.message = d;
                return r;
            }
        }
        // Made even without a draw part, so that drawing lines in such a replay's frames are still
        // noticed.
        DrawCheck draw(rep.contains("draw") ? &rep["draw"] : nullptr, st.seats);
        if (std::string d = draw.header(); !d.empty()) {
            r.tick = 0;
            r.field = "draw";
            r.message = d;
            return r;
        }
        r.draw = rep.contains("draw");
        // True means a difference was found and r is already filled in, so the caller just returns
        // r.
        auto differ = [&](std::int64_t tick, const std::string& top, const json& want, const json& got) {
            std::vector<std::size_t> path;
            std::string detail;
            if (!first_diff(want, got, path, detail)) return false;
            r.tick = tick;
            r.field = field_name(fields, top, path);
            r.message = "tick " + std::to_string(tick) + ": " + r.field + ": " + detail;
            return true;
        };
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const json& f = frames[i];
            if (!f.is_object()) throw Bad{"frame " + std::to_string(i) + " is not an object"};
            // The state is compared before the frame's actions are played. A key the frame lacks
            // is read as null and shows up as a difference rather than as an error.
            const json want = replay_state_json(g);
            for (const char* key : {"tick", "fighters", "knives", "amp", "walls"})
                if (differ(g.tick, key, want[key], f.value(key, json()))) return r;
            if (std::string field, detail; !draw.frame(f, field, detail)) {
                r.tick = g.tick;
                r.field = field;
                r.message = "tick " + std::to_string(g.tick) + ": " + field + ": " + detail;
                return r;
            }
            // Counts frames whose state and drawing lines hold; the actions, I/O and events of the
            // same frame are looked at afterwards.
            ++r.frames;
            const bool last = i + 1 == frames.size();
            // The last frame is the final state: no actions are read from it and no step follows.
            // It need not be the end by the rules, so a match that was cut short can still verify.
            if (last) break;
            if (g.over) {
                r.tick = g.tick;
                r.field = "frames";
                r.message = "tick " + std::to_string(g.tick) + ": the rules ended the match, the replay goes on";
                return r;
            }
            const json& acts = need(f, "actions", json::value_t::array);
            if (static_cast<int>(acts.size()) != st.seats)
                throw Bad{"frame " + std::to_string(i) + ": one action per seat"};
            Action actions[kMaxSeats];
            for (int s = 0; s < st.seats; ++s) actions[s] = read_action(acts[s]);
            // Has to run before the step, while g is still the state this tick's observations were
            // made from.
            if (io) {
                std::string field, detail;
                if (!io->frame(g, f.value("io", json()), actions, field, detail)) {
                    r.tick = g.tick;
                    r.field = field;
                    r.message = "tick " + std::to_string(g.tick) + ": " + field + ": " + detail;
                    return r;
                }
            }
            // Saved before the step, so that a difference in the events is reported under the tick
            // whose actions caused them.
            const std::int64_t tick = g.tick;
            // Without this, events from earlier ticks could stay in the list and be compared with
            // this frame's.
            g.events.clear();
            g.step(actions);
            json ev = json::array();
            for (const Event& e : g.events) ev.push_back({e.kind, e.a, e.b, e.c, e.d});
            // A played frame needs its events list even when nothing happened: a missing one reads
            // as null, which differs from the empty list.
            if (differ(tick, "events", ev, f.value("events", json()))) return r;
        }
        // The result is optional, and its winner is the one part compared. A missing winner is
        // taken as -3 for the comparison and shown as null in the message.
        if (rep.contains("result") && rep["result"].is_object()) {
            const json& res = rep["result"];
            if (res.value("winner", std::int64_t{-3}) != g.winner) {
                r.tick = g.tick;
                r.field = "result.winner";
                r.message = "result: the replay names winner " + dump_json(res.value("winner", json())) +
                    ", the rules " + std::to_string(g.winner);
                return r;
            }
        }
        r.ok = true;
        r.message = "all " + std::to_string(r.frames) + " frames match" +
            (r.io ? "; so do the answers, statuses and observations of the I/O record (response times and standard "
                    "error come from the bots and cannot be checked)"
                  : " (no I/O record)") +
            (r.draw ? "; the drawing and trace lines are well-formed and within the caps (their content comes from "
                      "the bots)"
                    : "");
    } catch (const Bad& b) {
        // readable may already be true by now, since a malformed frame throws in the middle of the
        // re-play. Resetting it makes the exit status 2 instead of 1.
        r.readable = false;
        r.message = b.what;
    } catch (const json::exception& e) {
        r.readable = false;
        r.message = std::string("not a readable replay: ") + e.what();
    } catch (const std::bad_alloc&) {
        r.readable = false;
        r.message = "the replay is too large to verify here";
    }
    return r;
}

int verify_main(int argc, char** argv) {
    CLI::App app{
        "Re-plays a replay's recorded actions through the rules model and checks every frame.\n"
        "Exit status: 0 when all frames match, 1 at the first difference (its tick and field are\n"
        "printed), 2 when the file cannot be read as a replay."};
    app.name("arena verify");
    std::string path;
    app.add_option("REPLAY", path, "replay file (JSON, or gzip-compressed JSON)")->required();
    // The macro returns from verify_main itself on a usage error or a help request, with the exit
    // code CLI11 chooses.
    CLI11_PARSE(app, argc, argv);
    std::string text, err;
    if (!read_maybe_gzip(path, text, err)) {
        std::cerr << "arena verify: " << err << '\n';
        return 2;
    }
    const VerifyResult r = verify_replay(text);
    // Tested before ok, so that an unreadable file is not reported as a difference and its message
    // goes to standard error.
    if (!r.readable) {
        std::cerr << "arena verify: " << path << ": " << r.message << '\n';
        return 2;
    }
    // The message of a difference starts with its place, so the line reads on from the prefix, as
    // in "differs at tick 12: fighters[2].x: ...".
    std::cout << path << ": " << (r.ok ? "" : "differs at ") << r.message << '\n';
    return r.ok ? 0 : 1;
}

}  // namespace kavro::arena
