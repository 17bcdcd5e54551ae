// heuristic: plays, for its own seat, the model the player uses to predict
// its enemies. Every tick it updates its beliefs, predicts the present and
// asks the model what its own fighter would do there.
#include "bot/bot.hpp"
#include "bot/model/enemy_model.hpp"
#include "bot/model/predict.hpp"
#include "bot/tick.hpp"
#include "match/loop.hpp"
#include "rules/game.hpp"

namespace {

struct Heuristic {
    kavro::bot::World world;
    const kavro::bot::Params params{};
    kavro::Game past, now;

    void init(const kavro::GameInfo& gi) { kavro::bot::init_world(world, gi); }

    void observe(const kavro::GameInfo& gi, kavro::Obs& o) { kavro::bot::track_histories(world.histories, gi, o); }

    kavro::Action decide(const kavro::GameInfo& gi, const kavro::Obs& o) {
        if (!kavro::bot::refresh(world, params, gi, o, past, now)) return {};
        // Step 0 with no reaction delay: the model's considered move.
        const kavro::bot::Tick tick(gi, o, now);
        const kavro::Action a = kavro::bot::enemy_act(world, tick, params, now, o.own_seat, 0, 0);
        // The predictions replay what this bot did, as the player's do.
        kavro::bot::remember(world, gi, o, a);
        return a;
    }
};

}  // namespace

int main() { return kavro::run_bot<Heuristic>(); }
