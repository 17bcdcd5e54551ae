// Game state basics: defaults, events, the live map and the snapshot ring.
#include "geometry/intmath.hpp"
#include "rules/game.hpp"

namespace kavro {

// Holds the basic state handling around a tick. current_map lays due waves and broken walls over a
// copy of the base map and reuses that copy until the stage or map_rev changes. write_snapshot
// stores fighters, knives and visibility in a ring slot chosen by the tick, and snapshot_at reads
// through the same index.
Config Game::zero_config() {
    Config c;
    for (const CfgItem& it : cfg_items()) c.*(it.field) = 0;
    return c;
}

int Game::seats() const { return seat_count < 0 ? 0 : (seat_count > kMaxSeats ? kMaxSeats : seat_count); }

void Game::add_event(std::int64_t kind, std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    if (record_events) events.push_back(Event{tick, kind, a, b, c, d});
}

const Map* Game::current_map() {
    if (!map) return nullptr;
    const Map& m = *map;
    std::int64_t stage = 0;
    for (std::int64_t i = 0; i < m.wave_count; ++i)
        if (tick >= wave_due(cfg, i)) stage = i + 1;
    // wall_hp is not compared, so a broken wall shows up only once map_rev has changed too.
    if (live_map && live_map_stage == stage && live_map_rev == map_rev) return live_map.get();
    auto lm = std::make_shared<Map>(m);
    const int cells = m.width * m.height;
    if (stage > 0) {
        for (int i = 0; i < cells; ++i) {
            std::int64_t t = 0;
            if (wave_tick(cfg, m.wave[i], t) && tick >= t) lm->tile[i] = TILE_PIT;
        }
    }
    // Runs after the waves and tests the copy's tile, so a broken wall in a fallen cell stays a
    // pit, as in sight_cell.
    for (int i = 0; i < cells; ++i) {
        const int o = m.cell_obj[i];
        if (lm->tile[i] == TILE_WALL && o >= 0 && o < kMaxObjects && wall_hp[o] < 1) lm->tile[i] = TILE_FLOOR;
    }
    live_map = std::move(lm);
    live_map_stage = stage;
    live_map_rev = map_rev;
    return live_map.get();
}

void Game::take_snapshot(Snap& out) const {
    out.tick = tick;
    const int n = seats();
    for (int s = 0; s < n; ++s) {
        out.fighters[s] = fighters[s];
        for (int k = 0; k < kMaxKnives; ++k) out.knives[s][k] = knives[s][k];
        out.vis[s] = vis_mask(s);
    }
}

std::size_t Game::snap_index(std::int64_t t) const {
    // With 64 slots, tick 70 lands in slot 6 and overwrites tick 6.
    return static_cast<std::size_t>(pmod(t, static_cast<std::int64_t>(snaps->size())));
}

// Needs a non-empty ring and does not check that the slot still holds tick t; the tick stored in
// the snapshot tells.
const Game::Snap& Game::snapshot_at(std::int64_t t) const { return (*snaps)[snap_index(t)]; }

void Game::write_snapshot() {
    if (!snaps || snaps->empty()) return;
    take_snapshot((*snaps)[snap_index(tick)]);
}

}  // namespace kavro
