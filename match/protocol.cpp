#include "match/protocol.hpp"

#include <string>

namespace kavro {

namespace {

bool expect_word(std::istream& in, const char* w) {
    std::string s;
    return static_cast<bool>(in >> s) && s == w;
}

}  // namespace

GameInfo*& current_info() {
    static thread_local GameInfo* info = nullptr;
    return info;
}

bool read_info(std::istream& in, GameInfo& gi) {
    std::string word;
    std::int64_t version = 0;
    if (!(in >> word >> version) || word != "KAVRO") return false;

    if (!expect_word(in, "CFG")) return false;
    std::string line;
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
    int first = 0;
    while (first < cells && !fallen(first)) ++first;
    if (first == cells) return;
    auto copy = std::make_shared<Map>(m);
    for (int i = first; i < cells; ++i)
        if (fallen(i)) copy->tile[i] = TILE_FLOOR;
    gi.map = std::move(copy);
}

namespace {

void publish(const Tracker& t, int s, Fighter& f) {
    const std::int64_t n = t.len[s];
    f[fs::hist_len] = n;
    for (std::int64_t i = 0; i < n; ++i) {
        f[fs::hist_x + i] = t.hx[s][i];
        f[fs::hist_y + i] = t.hy[s][i];
    }
}

void push_pos(Tracker& t, int s, std::int64_t x, std::int64_t y) {
    t.hx[s][t.len[s]] = x;
    t.hy[s][t.len[s]] = y;
    ++t.len[s];
}

}  // namespace

void update_tracker(Tracker& t, const GameInfo& gi, Obs& o) {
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
                t.latched[s] = true;
            } else if (t.latched[s]) {
                t.latched[s] = false;
                t.len[s] = 0;
                push_pos(t, s, px, py);
            } else if (t.len[s] > keep) {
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

void write_action(std::ostream& out, const Action& a) {
    out << a.move_x << ' ' << a.move_y << ' ' << a.kind << ' ' << a.dir_x << ' ' << a.dir_y << ' '
        << a.skill << ' ' << a.knife << ' ' << a.message << '\n';
    out.flush();
}

}  // namespace kavro
