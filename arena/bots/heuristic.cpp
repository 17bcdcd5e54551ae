// heuristic: plays, for its own seat, the model the player uses to predict
// its enemies. Every tick it updates its beliefs, predicts the present and
// asks the model what its own fighter would do there.
#include "bot/bot.hpp"
#include "match/loop.hpp"
#include "rules/game.hpp"

namespace {

struct Heuristic {
    kavro::bot::Bot bot;
    kavro::Game past, now;

    void init(const kavro::GameInfo& gi) { bot.init(gi); }

    void observe(const kavro::GameInfo& gi, kavro::Obs& o) { bot.observe(gi, o); }

    kavro::Action decide(const kavro::GameInfo& gi, const kavro::Obs& o) {
        if (!bot.refresh(gi, o, past, now)) return {};
        // Step 0 with no reaction delay: the model's considered move.
        const kavro::Action a = bot.sim_enemy_act(gi, now, o.own_seat, 0, 0);
        // The predictions replay what this bot did, as the player's do.
        bot.remember(gi, o, a);
        return a;
    }
};

}  // namespace

int main() { return kavro::run_bot<Heuristic>(); }
