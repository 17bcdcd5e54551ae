/*
 * Writes down what happened in a match: a result as JSON or as a text table, and a replay as one
 * JSON document produced piece by piece. The replay's calls have a fixed order: open, header, then
 * for each tick begin_tick, optionally tick_io and tick_draw, and end_tick, with finish last. The
 * header leaves its object open, each tick builds one frame in memory and appends it, and finish
 * closes the brackets, so the text is valid JSON only after that. Frames hold bare arrays to stay
 * small; the names for their positions stand once in the header.
 */
#include "arena/report.hpp"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "arena/html.hpp"
#include "arena/mapfile.hpp"

namespace kavro::arena {

using nlohmann::json;

namespace {

// Replay fields of a fighter: the public slots and the score; `seen_by` is
// the mask of seats that see the fighter.
const int kFighterFields[] = {
    fs::alive,          fs::x,        fs::y,      fs::vx,       fs::vy,         fs::facing,    fs::phase,
    fs::phase_timer,    fs::dir_x,    fs::dir_y,  fs::dash_cd,  fs::throw_cd,   fs::recall_cd, fs::rewind_cd,
    fs::knives_in_hand, fs::mark_set, fs::mark_x, fs::mark_y,   fs::mark_timer, fs::safe,      fs::exposed,
    fs::kills,          fs::message,  fs::amp,    fs::amp_hold, fs::score};
// Position i names entry i of kFighterFields, and the extra last name belongs to the visibility
// mask that replay_state_json appends. A field added to one list needs its name at the same place
// in the other, or readers label the values wrongly.
const char* const kFighterNames[] = {
    "alive",          "x",        "y",      "vx",       "vy",         "facing",    "phase",
    "phase_timer",    "dir_x",    "dir_y",  "dash_cd",  "throw_cd",   "recall_cd", "rewind_cd",
    "knives_in_hand", "mark_set", "mark_x", "mark_y",   "mark_timer", "safe",      "exposed",
    "kills",          "message",  "amp",    "amp_hold", "score",      "seen_by"};
// Matched by position with the knife slots that replay_state_json writes, in slot order.
const char* const kKnifeNames[] = {"state", "x", "y", "dir_x", "dir_y", "range_left", "recall_delay", "age"};
// Frames carry only the event's kind; this list goes into the header once to give the kinds their
// names, so its order matters.
const char* const kEventNames[] = {
    "throw",       "release",     "drop",        "wall_stop",    "clash",      "recall",
    "return",      "catch",       "knife_lost",  "kick",         "kick_done",  "dash",
    "dash_end",    "knife_hit",   "kick_hit",    "over_pit",     "death",      "collapse_warning",
    "collapse",    "match_over",  "rewind_cast", "rewind_start", "rewind_end", "kick_escape",
    "wall_damage", "wall_broken", "amp_spawn",   "amp_taken",    "dazed",      "score"};

std::string ms(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

}  // namespace

// A winner of 0 or more is a team or seat number, -1 is a draw, and a lower value means that no
// decision was reached.
std::string winner_text(const MatchResult& r) {
    if (r.winner >= 0) return (r.team_mode ? "team " : "seat ") + std::to_string(r.winner);
    if (r.winner == -1) return "draw";
    return "none (not decided)";
}

json result_json(const MatchResult& r) {
    json seats = json::array();
    for (const SeatResult& s : r.seats) {
        seats.push_back({{"seat", s.seat},
                         {"team", s.team},
                         {"name", s.name},
                         {"command", s.command},
                         {"score", s.score},
                         {"kills", s.kills},
                         {"alive", s.alive},
                         {"answers", s.answers},
                         {"timeouts", s.timeouts},
                         {"malformed", s.malformed},
                         {"crashed", s.crashed},
                         {"stalled", s.stalled},
                         {"crash_reason", s.crash_reason},
                         {"crash_tick", s.crash_tick},
                         {"response_ms", {{"mean", s.resp_mean_ms}, {"max", s.resp_max_ms}}},
                         {"exit", s.exit},
                         {"leftovers_killed", s.leftovers}});
        // Present only when drawing was kept, so a missing key differs from a count of 0.
        if (r.draw_kept) seats.back()["draw_dropped"] = s.draw_dropped;
    }
    return {{"ticks", r.ticks},
            {"over", r.over},
            {"winner", r.winner},
            {"team_mode", r.team_mode},
            {"winner_text", winner_text(r)},
            {"interrupted", r.interrupted},
            {"stall_end", r.stall_end},
            {"leftovers_killed_unknown_seat", r.leftovers_unknown},
            {"seats", seats}};
}

void print_table(std::ostream& out, const MatchResult& r) {
    // Starts at the length of the heading "name". The column is two wider than the longest name: a
    // longest name of 9 characters gives 11.
    std::size_t name_w = 4;
    for (const SeatResult& s : r.seats) name_w = std::max(name_w, s.name.size());
    out << std::left << std::setw(5) << "seat" << std::setw(5) << "team" << std::setw(static_cast<int>(name_w + 2))
        << "name" << std::right << std::setw(6) << "score" << std::setw(6) << "kills" << std::setw(6) << "alive"
        << std::setw(9) << "timeouts" << std::setw(10) << "malformed" << std::setw(10) << "resp ms" << std::setw(9)
        << "max ms"
        << "  crash\n";
    for (const SeatResult& s : r.seats) {
        out << std::left << std::setw(5) << s.seat << std::setw(5) << s.team << std::setw(static_cast<int>(name_w + 2))
            << s.name << std::right << std::setw(6) << s.score << std::setw(6) << s.kills << std::setw(6)
            << (s.alive ? "yes" : "no") << std::setw(9) << s.timeouts << std::setw(10) << s.malformed << std::setw(10)
            << ms(s.resp_mean_ms) << std::setw(9) << ms(s.resp_max_ms) << "  "
            << (s.crashed ? s.crash_reason + " at tick " + std::to_string(s.crash_tick) : "-") << '\n';
    }
    out << "winner: " << winner_text(r) << " after " << r.ticks << " ticks" << (r.interrupted ? " (interrupted)" : "")
        << (r.stall_end ? " (ended early: a bot stalled)" : "") << '\n';
    // Each part brings its own leading ", ", and substr(2) cuts the first one: ", seat 0: 2, seat
    // 3: 1" prints as "seat 0: 2, seat 3: 1".
    std::string left;
    for (const SeatResult& s : r.seats)
        if (s.leftovers) left += ", seat " + std::to_string(s.seat) + ": " + std::to_string(s.leftovers);
    if (r.leftovers_unknown) left += ", seat unknown: " + std::to_string(r.leftovers_unknown);
    if (!left.empty()) out << "killed processes the bots left behind (" << left.substr(2) << ")\n";
    std::string dropped;
    for (const SeatResult& s : r.seats)
        if (s.draw_dropped) dropped += ", seat " + std::to_string(s.seat) + ": " + std::to_string(s.draw_dropped);
    if (!dropped.empty()) out << "drawing and trace lines over the caps, left out (" << dropped.substr(2) << ")\n";
}

// The space belongs to the prefix, so a bare "#draw" or "#drawing" does not count.
bool is_draw_line(std::string_view line) { return line.starts_with("#draw ") || line.starts_with("#trace "); }

// Bots can send bytes that are not valid UTF-8, on which a strict dump would throw. The replace
// handler puts U+FFFD there and the rest of the text survives.
std::string dump_json(const json& j, int indent) { return j.dump(indent, ' ', false, json::error_handler_t::replace); }

// An empty path is a success without a file; the replay then exists only as kept text, if
// keep_text is set.
bool ReplayWriter::open(const std::string& path, bool keep_text, std::string& err) {
    keep_ = keep_text;
    return path.empty() || out_.open(path, err);
}

// File and memory get the same pieces in the same order, so the kept text equals the uncompressed
// replay.
void ReplayWriter::put(const std::string& s) {
    if (out_.is_open()) out_.write(s);
    if (keep_) text_ += s;
}

void ReplayWriter::header(const Config& cfg, const Map& m, const Seating& st, const std::vector<SeatResult>& seats,
                          bool with_io, bool stderr_kept, const AnswerLimits& limits) {
    json settings = json::object();
    // Driven by the table of settings through member pointers, so a setting added to cfg_items
    // appears in the replay without a change here.
    for (const CfgItem& it : cfg_items()) settings[std::string(it.key)] = cfg.*(it.field);
    json tiles = json::array(), waves = json::array(), objects = json::array();
    for (int r = 0; r < m.height; ++r) {
        std::string t, w;
        json o = json::array();
        for (int c = 0; c < m.width; ++c) {
            // One character per cell, so a row is a string as long as the map is wide: tiles 0, 0,
            // 1 become "001". Object numbers go into an array instead, as they may need more than
            // one digit.
            t += static_cast<char>('0' + m.tile[m.index(c, r)]);
            w += wave_char(m.wave[m.index(c, r)]);
            o.push_back(m.cell_obj[m.index(c, r)]);
        }
        tiles.push_back(t);
        waves.push_back(w);
        objects.push_back(std::move(o));
    }
    json spawns = json::array(), players = json::array();
    for (int s = 0; s < st.seats; ++s) {
        spawns.push_back({st.spawn_x[s], st.spawn_y[s]});
        players.push_back({{"seat", s}, {"team", st.team[s]}, {"name", seats[s].name}, {"command", seats[s].command}});
    }
    json head = {{"format", "kavro-replay"},
                 {"version", 1},
                 {"settings", settings},
                 {"map",
                  {{"width", m.width},
                   {"height", m.height},
                   {"cell", kCell},
                   {"tiles", tiles},
                   {"waves", waves},
                   {"objects", objects},
                   {"spawns", spawns}}},
                 {"seats", players},
                 {"knives_per_seat", knife_count(cfg)},
                 {"fields",
                  {{"fighter", kFighterNames},
                   {"knife", kKnifeNames},
                   {"event", {"kind", "a", "b", "c", "d"}},
                   {"event_kinds", kEventNames},
                   {"action", {"move_x", "move_y", "kind", "dir_x", "dir_y", "skill", "knife", "message"}}}}};
    // Without time limits both answer times are null, which a reader can tell from a limit of 0.
    head["limits"] = {{"answer_ms", limits.timed ? json(limits.answer_ms) : json(nullptr)},
                      {"first_answer_ms", limits.timed ? json(limits.first_answer_ms) : json(nullptr)},
                      {"stall_after", limits.stall_after}};
    if (with_io) {
        head["io"] = {{"fields", {"status", "us", "answer", "obs", "delta", "stderr"}},
                      {"status", {"answered", "malformed", "no answer in time", "not playing"}},
                      {"key_every", kIoKeyEvery},
                      {"obs_lines", io_obs_lines(cfg, m, st.seats)},
                      {"stderr_kept", stderr_kept}};
        // One empty entry per seat. The first observation differs from it in length, so tick_io
        // stores it whole whatever the tick. Without this call the list stays empty and tick_io
        // writes no seats.
        last_obs_.assign(static_cast<std::size_t>(st.seats), {});
    }
    if (draw_)
        head["draw"] = {{"kept", true},
                        {"line_bytes", draw_caps_.line_bytes},
                        {"tick_lines", draw_caps_.tick_lines},
                        {"tick_bytes", draw_caps_.tick_bytes},
                        {"match_bytes", draw_caps_.match_bytes}};
    // The header object stays open: frames and the result are appended.
    std::string text = dump_json(head);
    // Drops the closing brace so that more keys can follow: {"a":1} becomes {"a":1,"frames":[ and
    // finish adds the brace back.
    text.pop_back();
    put(text + ",\"frames\":[\n");
}

// Gives the number of values on each line of an observation, so that a reader can cut the flat
// list in a frame back into lines. Two seats with 3 knives each give 1 + 2 + 6 + 2 = 11 entries.
// It has to change together with the observation format.
json io_obs_lines(const Config& cfg, const Map& m, int seats) {
    json lines = json::array({1});
    for (int s = 0; s < seats; ++s) lines.push_back(kWireSlots);
    for (int i = 0; i < seats * knife_count(cfg); ++i) lines.push_back(kKnifeWire);
    lines.push_back(2);
    lines.push_back(1 + std::min(m.obj_count, kMaxObjects));
    return lines;
}

// Shared by the ticks' frames and the closing state, so both have the same layout. Knives beyond
// the configured count and walls beyond the map's objects are left out.
json replay_state_json(const Game& g) {
    json fighters = json::array(), knives = json::array(), walls = json::array();
    const int kn = knife_count(g.cfg);
    for (int s = 0; s < g.seat_count; ++s) {
        json f = json::array();
        for (int slot : kFighterFields) f.push_back(g.fighters[s][slot]);
        f.push_back(g.vis_mask(s));
        fighters.push_back(std::move(f));
        json ks = json::array();
        for (int k = 0; k < kn; ++k) {
            json kr = json::array();
            for (int i = 0; i < kKnifeWire; ++i) kr.push_back(g.knives[s][k][i]);
            ks.push_back(std::move(kr));
        }
        knives.push_back(std::move(ks));
    }
    for (int i = 0; i < std::min(g.map->obj_count, kMaxObjects); ++i) walls.push_back(g.wall_hp[i]);
    return {{"tick", g.tick},
            {"fighters", fighters},
            {"knives", knives},
            {"amp", {g.amp_present, g.amp_next_tick}},
            {"walls", walls}};
}

void ReplayWriter::begin_tick(const Game& g, const Action* actions) {
    // Replaces the whole frame, so anything tick_io or tick_draw added before this call would be
    // lost.
    frame_ = replay_state_json(g);
    json acts = json::array();
    for (int s = 0; s < g.seat_count; ++s) {
        const Action& a = actions[s];
        acts.push_back({a.move_x, a.move_y, a.kind, a.dir_x, a.dir_y, a.skill, a.knife, a.message});
    }
    frame_["actions"] = std::move(acts);
}

void ReplayWriter::tick_io(std::int64_t tick, const std::vector<SeatIo>& io) {
    json seats = json::array();
    for (std::size_t s = 0; s < io.size() && s < last_obs_.size(); ++s) {
        const SeatIo& x = io[s];
        // Six fixed positions, named under "io" in the header. Nulls at the end are cut to save
        // space, but those in between stay to hold the places: an answer with a delta and no
        // stderr gives [status, us, answer, null, delta].
        json e = {x.status, x.us, nullptr, nullptr, nullptr, nullptr};
        if (x.status == IO_ANSWERED || x.status == IO_MALFORMED) e[2] = x.answer;
        std::vector<std::int64_t>& last = last_obs_[s];
        if (!x.obs.empty()) {
            // Whole observations at regular ticks let a reader start from the nearest one and not
            // from the beginning. A changed length also forces one, because a delta is made index
            // by index.
            if (tick % kIoKeyEvery == 0 || last.size() != x.obs.size()) {
                e[3] = x.obs;
            } else {
                // Pairs of index and new value: from [5,7,9] to [5,8,9] gives [1,8]. An unchanged
                // observation gives an empty array, which is not null and so differs from having
                // had no observation.
                json d = json::array();
                for (std::size_t i = 0; i < x.obs.size(); ++i)
                    if (x.obs[i] != last[i]) {
                        d.push_back(i);
                        d.push_back(x.obs[i]);
                    }
                e[4] = std::move(d);
            }
            // Updated after whole observations and deltas alike, so each delta builds on the last
            // observation the seat got. A tick without one leaves it as it was.
            last = x.obs;
        }
        if (!x.err.empty()) e[5] = x.err;
        while (!e.empty() && e.back().is_null()) e.erase(e.size() - 1);
        seats.push_back(std::move(e));
    }
    frame_["io"] = std::move(seats);
}

void ReplayWriter::tick_draw(const std::vector<std::vector<std::string>>& lines,
                             const std::vector<std::int64_t>& dropped) {
    json seats = json::array();
    // A seat without lines becomes null to keep the later seats at their index; nulls at the end
    // are cut. Lines from seat 1 alone give [null, [...]].
    for (const auto& l : lines) seats.push_back(l.empty() ? json(nullptr) : json(l));
    while (!seats.empty() && seats.back().is_null()) seats.erase(seats.size() - 1);
    frame_["draw"] = std::move(seats);
    // Written only when some seat lost lines this tick, with zeros at the end cut: 0, 3, 0 becomes
    // [0,3].
    if (std::any_of(dropped.begin(), dropped.end(), [](std::int64_t n) { return n > 0; })) {
        json d = dropped;
        while (!d.empty() && d.back() == 0) d.erase(d.size() - 1);
        frame_["draw_dropped"] = std::move(d);
    }
}

void ReplayWriter::end_tick(const std::vector<Event>& events) {
    json ev = json::array();
    for (const Event& e : events) ev.push_back({e.kind, e.a, e.b, e.c, e.d});
    frame_["events"] = std::move(ev);
    // The comma can always follow, because finish adds one more frame after the last tick.
    put(dump_json(frame_) + ",\n");
}

// The closing state has no actions or events of its own; its empty arrays keep the keys that other
// frames have. It goes out without a comma, then the frame array, the result and the header's open
// object are closed. Errors from closing the file are reported here.
bool ReplayWriter::finish(const Game& g, const MatchResult& r, std::string& err) {
    json last = replay_state_json(g);
    last["actions"] = json::array();
    last["events"] = json::array();
    put(dump_json(last) + "\n],\"result\":" + dump_json(result_json(r)) + "}\n");
    return out_.close(err);
}

std::string replay_page(const std::string& viewer_js, const std::string& replay_text, const std::string& title) {
    // The replay travels gzip-compressed in base64: a fraction of the JSON's
    // size, and nothing in it can be read as markup.
    return html_page(title, viewer_js, {{"kavro-replay", "application/gzip;base64", base64(gzip_bytes(replay_text))}});
}

}  // namespace kavro::arena
