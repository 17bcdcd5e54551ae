// Reads a scenario (settings, map, a starting state and per-tick actions),
// steps it with Game and writes a canonical dump after every step, so that
// two implementations of the rules can be compared slot by slot.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "match/config.hpp"
#include "match/map.hpp"
#include "rules/game.hpp"

using namespace kavro;

namespace {

// Takes one whitespace-separated token off the stream even when it does not match, so a caller
// cannot try another keyword afterwards.
bool word(std::istream& in, const char* w) {
    std::string s;
    return static_cast<bool>(in >> s) && s == w;
}

// The sections up to EVENTS come in a fixed order; FIGHTER and KNIFE records then follow in any
// order until STEPS. On success the stream stands at the first action. On failure g may be partly
// filled and must not be stepped.
bool read_scenario(std::istream& in, Game& g, std::int64_t& steps) {
    std::int64_t version = 0;
    if (!word(in, "SCENARIO") || !(in >> version) || !word(in, "CFG")) return false;
    std::string line;
    // Takes the rest of the CFG line, so the settings end at the line break and SEATS must start
    // on a later line.
    std::getline(in, line);
    Config cfg;
    apply_settings(cfg, line);
    g.cfg = cfg;
    std::int64_t n = 0;
    // This range keeps every per-seat loop below inside arrays of kMaxSeats entries.
    if (!word(in, "SEATS") || !(in >> n) || n < 1 || n > kMaxSeats) return false;
    g.seat_count = static_cast<std::int32_t>(n);
    std::int64_t team[kMaxSeats] = {};
    if (!word(in, "TEAMS")) return false;
    for (int s = 0; s < n; ++s)
        if (!(in >> team[s])) return false;
    auto m = std::make_shared<Map>();
    if (!read_map(in, *m)) return false;
    g.map = m;
    if (!word(in, "SPAWN")) return false;
    for (int s = 0; s < n; ++s)
        if (!(in >> g.spawn_x[s] >> g.spawn_y[s])) return false;
    // Written before the FIGHTER records are read, so a record that lists the team slot overrides
    // it.
    for (int s = 0; s < n; ++s) g.fighters[s][fs::team] = team[s];
    std::int64_t c = 0;
    if (!word(in, "TICK") || !(in >> g.tick) || !word(in, "WALLHP") || !(in >> c) || c < 0 || c > kMaxObjects)
        return false;
    // Objects beyond the c listed ones keep this marker: with c = 2 only entries 0 and 1 are
    // replaced.
    for (int i = 0; i < kMaxObjects; ++i) g.wall_hp[i] = kUnreportedWallHp;
    for (int i = 0; i < c; ++i)
        if (!(in >> g.wall_hp[i])) return false;
    std::int64_t snaps = 0, events = 0;
    if (!word(in, "AMP") || !(in >> g.amp_present >> g.amp_next_tick)) return false;
    if (!word(in, "SNAPS") || !(in >> snaps) || snaps < 0 || snaps > 100000) return false;
    // With a count of 0 the pointer stays null, which dump checks before it looks up a snapshot.
    if (snaps > 0) g.snaps = std::make_shared<std::vector<Game::Snap>>(static_cast<std::size_t>(snaps));
    if (!word(in, "EVENTS") || !(in >> events)) return false;
    g.record_events = events != 0;
    std::string kw;
    // STEPS is the only way out with success; an unknown keyword or the end of the input makes the
    // scenario malformed.
    while (in >> kw) {
        if (kw == "STEPS") return static_cast<bool>(in >> steps);
        std::int64_t s = 0, j = 0, k = 0;
        if (kw == "FIGHTER") {
            if (!(in >> s >> k) || s < 0 || s >= n) return false;
            Fighter& f = g.fighters[s];
            // Whether the record names the previous position itself.
            bool px = false, py = false;
            for (std::int64_t i = 0; i < k; ++i) {
                std::int64_t slot = 0, v = 0;
                if (!(in >> slot >> v) || slot < 0 || slot >= kFighterSlots) return false;
                f[static_cast<int>(slot)] = v;
                px = px || slot == fs::prev_x;
                py = py || slot == fs::prev_y;
            }
            // Done after all pairs, since x may be listed anywhere in the record. A fighter given
            // only x = 900 gets prev_x = 900, as if it had been standing still.
            if (!px) f[fs::prev_x] = f[fs::x];
            if (!py) f[fs::prev_y] = f[fs::y];
        } else if (kw == "KNIFE") {
            if (!(in >> s >> j >> k) || s < 0 || s >= n || j < 0 || j >= kMaxKnives) return false;
            for (std::int64_t i = 0; i < k; ++i) {
                std::int64_t slot = 0, v = 0;
                if (!(in >> slot >> v) || slot < 0 || slot >= kKnifeSlots) return false;
                g.knives[s][j][static_cast<int>(slot)] = v;
            }
        } else {
            return false;
        }
    }
    return false;
}

// Writes the state after one step in a fixed order. Not read-only: it also empties the event log.
void dump(std::ostream& out, Game& g, std::int64_t step) {
    const int n = g.seat_count;
    out << "STEP " << step << ' ' << g.tick << ' ' << (g.over ? 1 : 0) << ' ' << g.winner << ' ' << g.amp_present << ' '
        << g.amp_next_tick << ' ' << g.map_rev << '\n';
    out << 'W';
    // The whole array, including entries with no wall object, so the line has the same length for
    // every map.
    for (std::int64_t v : g.wall_hp) out << ' ' << v;
    out << '\n';
    for (int s = 0; s < n; ++s) {
        out << "F " << s;
        for (std::int64_t v : g.fighters[s].s) out << ' ' << v;
        out << '\n';
    }
    for (int s = 0; s < n; ++s) {
        // Every knife place is written, used or not, so a stray change in an idle one shows up
        // too.
        for (int j = 0; j < kMaxKnives; ++j) {
            out << "K " << s << ' ' << j;
            for (std::int64_t v : g.knives[s][j].s) out << ' ' << v;
            out << '\n';
        }
    }
    for (const Event& e : g.events)
        out << "E " << e.tick << ' ' << e.kind << ' ' << e.a << ' ' << e.b << ' ' << e.c << ' ' << e.d << '\n';
    // Without this the next dump would repeat the events of this step.
    g.events.clear();
    if (g.snaps && !g.snaps->empty()) {
        const Game::Snap& sn = g.snapshot_at(g.tick);
        // The entry's own tick is written as well, so an entry left from another tick can be told
        // apart.
        out << "S " << sn.tick;
        for (int s = 0; s < n; ++s) out << ' ' << sn.vis[s];
        out << '\n';
    }
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    static Game g;
    std::int64_t steps = 0;
    if (!read_scenario(std::cin, g, steps)) {
        std::cerr << "scenario_sim: malformed scenario\n";
        return 2;
    }
    // Output is held back until all steps are done, so a run that fails for missing actions writes
    // nothing to standard output.
    std::ostringstream out;
    for (std::int64_t i = 0; i < steps; ++i) {
        // Made anew for each step; places beyond seat_count keep the defaults of Action.
        Action acts[kMaxSeats];
        for (int s = 0; s < g.seat_count; ++s) {
            Action& a = acts[s];
            std::int64_t valid = 1;
            if (!(std::cin >> a.move_x >> a.move_y >> a.kind >> a.dir_x >> a.dir_y >> a.skill >> a.knife >> a.message >>
                  valid)) {
                std::cerr << "scenario_sim: missing actions\n";
                return 2;
            }
            a.valid = valid != 0;
        }
        // Once the match is over this changes nothing, but the loop goes on: it still needs
        // actions for each seat and writes a STEP block for each step asked for.
        g.step(acts);
        dump(out, g, i);
    }
    std::cout << out.str();
    return 0;
}
