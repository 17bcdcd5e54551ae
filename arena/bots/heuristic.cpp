// heuristic: plays, for its own seat, the model the player uses to predict
// its enemies. Every tick it updates its beliefs, predicts the present and
// asks the model what its own fighter would do there.
//   heuristic [--draw]   --draw: also writes "#draw" lines on standard error
//                        for the viewer: the present it predicts for every
//                        other fighter (a point and a line to it), the move it
//                        chose (a line) and its seat (text)
#include <cstdio>
#include <cstring>
#include <string>

#include "bot/bot.hpp"
#include "bot/model/enemy_model.hpp"
#include "bot/model/predict.hpp"
#include "bot/tick.hpp"
#include "match/loop.hpp"
#include "rules/game.hpp"

namespace {

bool g_draw = false;

// The drawing is written before the answer, so that it files under the
// tick answered.
void draw(const kavro::Game& now, const kavro::Obs& o, const kavro::Action& a) {
    using std::to_string;
    const auto& me = now.fighters[o.own_seat];
    const std::int64_t x = me[kavro::fs::x], y = me[kavro::fs::y];
    std::string out;
    for (int s = 0; s < now.seat_count; ++s) {
        const auto& f = now.fighters[s];
        if (s == o.own_seat || !f[kavro::fs::alive]) continue;
        out += "#draw color grey\n#draw line " + to_string(x) + ' ' + to_string(y) + ' ' + to_string(f[kavro::fs::x]) +
            ' ' + to_string(f[kavro::fs::y]) + "\n#draw color red\n#draw point " + to_string(f[kavro::fs::x]) + ' ' +
            to_string(f[kavro::fs::y]) + '\n';
    }
    out += "#draw color cyan\n#draw line " + to_string(x) + ' ' + to_string(y) + ' ' + to_string(x + a.move_x) + ' ' +
        to_string(y + a.move_y) + "\n#draw color white\n#draw text " + to_string(x) + ' ' + to_string(y - 600) +
        " seat " + to_string(o.own_seat) + '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
}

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
        if (g_draw) draw(now, o, a);
        return a;
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--draw") == 0) g_draw = true;
    return kavro::run_bot<Heuristic>();
}
