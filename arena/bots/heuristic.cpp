// heuristic: plays, for its own seat, the model the player uses to predict
// its enemies. Every tick it updates its beliefs, predicts the present and
// asks the model what its own fighter would do there.
#include "bot/bot.hpp"
#include "match/protocol.hpp"
#include "rules/game.hpp"

namespace {

struct Heuristic {
    Bot bot;
    kavro::Game past, now;

    void init(const kavro::GameInfo& gi) { bot.init(gi); }

    kavro::Action decide(const kavro::Obs& o) {
        const kavro::GameInfo& gi = *kavro::current_info();
        const int me = o.own_seat;
        const kavro::Fighter& f = o.fighters[me];
        if (f[kavro::fs::alive] == 0) return {};
        if (bot.nav.needs_rebuild(gi, o)) bot.nav.build(gi, &o);
        bot.nav.search(f[kavro::fs::x], f[kavro::fs::y]);
        bot.update_tracks(gi, o);
        bot.build_sim_states(gi, o, past, now);
        // Step 0 with no reaction delay: the model's considered move.
        const kavro::Action a = bot.sim_enemy_act(gi, now, me, 0, 0);
        // The predictions replay what this bot did, as the player's do.
        bot.remember(o, a);
        return a;
    }
};

}  // namespace

int main() { return kavro::run_bot<Heuristic>(); }
