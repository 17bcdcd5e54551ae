// The order of one tick.
#include "rules/game.hpp"
#include "rules/scratch.hpp"

namespace kavro {

// Advances the match by one tick in a fixed order, with one scratch record carrying results from
// the phase ends through knives and kicks to the end of the tick.
void Game::step(const Action* actions) {
    if (over || !map) return;
    const Map& live = *current_map();
    const int n = seats();
    TickScratch t(n, knife_n());
    for (int s = 0; s < n; ++s) {
        const Fighter& f = fighters[s];
        // Taken before intake, so phase changes later in the tick do not alter this entry here.
        t.immune[s] = f[fs::phase] == PH_KNOCKED || (f[fs::phase] == PH_IDLE && f[fs::phase_timer] > 0);
    }
    for (int s = 0; s < n; ++s) {
        fighters[s][fs::prev_x] = fighters[s][fs::x];
        fighters[s][fs::prev_y] = fighters[s][fs::y];
    }
    intake(actions);
    move_fighters(live);
    separate(live);
    record_history();
    carry_knives();
    phase_ends(live, t);
    move_knives(live, t);
    apply_kicks(t);
    end_of_tick(live, t);
}

}  // namespace kavro
