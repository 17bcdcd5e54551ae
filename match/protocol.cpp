/*
 * Turns the host's whitespace-separated words into GameInfo and Obs records, and prints actions
 * back as text. The header has to be read first, since read_obs takes the seat count, teams and
 * knife count from the GameInfo it filled. Both readers stop at the first bad value and keep what
 * they had stored by then, so a record is complete only after true. sync_map then carries an
 * observation's wall hit points over into the map.
 */
#include "match/protocol.hpp"

#include <string>

namespace kavro {

namespace {

bool expect_word(std::istream& in, const char* w) {
    std::string s;
    return static_cast<bool>(in >> s) && s == w;
}

}  // namespace

bool read_info(std::istream& in, GameInfo& gi) {
    std::string word;
    std::int64_t version = 0;
    if (!(in >> word >> version) || word != "KAVRO") return false;

    if (!expect_word(in, "CFG")) return false;
    std::string line;
    // The settings share the line with CFG, so they are taken up to the line end and not word by
    // word.
    if (!std::getline(in, line)) return false;
    apply_settings(gi.cfg, line);

    if (!(in >> word >> gi.own_seat >> gi.seat_count >> gi.seat_extra_a >> gi.seat_extra_b)) return false;
    if (word != "SEAT" || gi.seat_count < 1 || gi.seat_count > kMaxSeats) return false;
    // Everything downstream indexes its records by the own seat.
    if (gi.own_seat < 0 || gi.own_seat >= gi.seat_count) return false;

    if (!expect_word(in, "TEAMS")) return false;
    for (auto& t : gi.team) t = -1;
    for (int i = 0; i < gi.seat_count; ++i)
        if (!(in >> gi.team[i])) return false;

    // Built aside because gi.map points to a const map; a failure here or in the spawns leaves
    // gi.map as it was.
    auto m = std::make_shared<Map>();
    if (!read_map(in, *m)) return false;

    if (!expect_word(in, "SPAWN")) return false;
    for (int i = 0; i < gi.seat_count; ++i)
        if (!(in >> gi.spawn_x[i] >> gi.spawn_y[i])) return false;

    gi.map = std::move(m);
    return true;
}

bool read_obs(std::istream& in, const GameInfo& gi, Obs& o) {
    if (!(in >> o.tick)) return false;
    o.seat_count = gi.seat_count;
    o.own_seat = gi.own_seat;
    const int n = gi.seat_count;
    for (int s = 0; s < n; ++s) {
        Fighter& f = o.fighters[s];
        f = Fighter{};
        for (int i = 0; i < kWireSlots; ++i)
            if (!(in >> f[i])) return false;
        // The team slot (411) lies beyond the 26 slots on the wire, so it comes from the header.
        f[fs::team] = gi.team[s];
    }
    const int kn = knife_count(gi.cfg);
    for (int s = 0; s < n; ++s) {
        for (int k = 0; k < kMaxKnives; ++k) {
            Knife& kn_rec = o.knives[s][k];
            kn_rec = Knife{};
            if (k < kn) {
                for (int i = 0; i < kKnifeWire; ++i)
                    if (!(in >> kn_rec[i])) return false;
            } else {
                // A fresh Knife has state 0, which is KN_HAND, so unused places must be marked
                // absent.
                kn_rec[ks::state] = KN_ABSENT;
            }
        }
    }
    if (!(in >> o.amp_present >> o.amp_next_tick >> o.wall_count)) return false;
    if (o.wall_count < 0 || o.wall_count > kMaxObjects) return false;
    for (int i = 0; i < o.wall_count; ++i)
        if (!(in >> o.wall_hp[i])) return false;
    return true;
}

void sync_map(GameInfo& gi, const Obs& o) {
    if (!gi.map) return;
    const Map& m = *gi.map;
    const int cells = m.width * m.height;
    auto fallen = [&](int i) {
        const int id = m.cell_obj[i];
        return m.tile[i] == TILE_WALL && id >= 0 && id < o.wall_count && o.wall_hp[id] <= 0;
    };
    // The map is copied only when a wall has newly fallen. Tiles cleared by an earlier call are
    // floor and no longer match.
    int first = 0;
    while (first < cells && !fallen(first)) ++first;
    if (first == cells) return;
    auto copy = std::make_shared<Map>(m);
    for (int i = first; i < cells; ++i)
        if (fallen(i)) copy->tile[i] = TILE_FLOOR;
    gi.map = std::move(copy);
}

void write_action(std::ostream& out, const Action& a) {
    out << a.move_x << ' ' << a.move_y << ' ' << a.kind << ' ' << a.dir_x << ' ' << a.dir_y << ' ' << a.skill << ' '
        << a.knife << ' ' << a.message << '\n';
    out.flush();
}

}  // namespace kavro
