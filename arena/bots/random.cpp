// random: seeded random valid actions. It keeps a heading for a while and
// turns now and then, so that it wanders instead of trembling on the spot.
//   random [--seed N]   (the seat number is mixed in, so seats differ)
#include <cstdlib>
#include <cstring>

#include "arena/rng.hpp"
#include "match/loop.hpp"

namespace {

std::uint64_t g_seed = 1;

struct Random {
    kavro::arena::SplitMix rng;
    std::int64_t msg_max = 0;
    int knives = 1;
    std::int64_t mx = 0, my = 0;

    void init(const kavro::GameInfo& gi) {
        rng.s = g_seed * 0x2545F4914F6CDD1DULL + static_cast<std::uint64_t>(gi.own_seat) * 7919;
        msg_max = gi.cfg.MSG_MAX;
        knives = kavro::knife_count(gi.cfg);
    }

    kavro::Action decide(const kavro::GameInfo&, const kavro::Obs&) {
        kavro::Action a;
        if (rng.range(0, 9) == 0 || (mx == 0 && my == 0)) {
            mx = rng.range(-1000, 1000);
            my = rng.range(-1000, 1000);
        }
        a.move_x = mx;
        a.move_y = my;
        const std::int64_t roll = rng.range(0, 99);
        a.kind = roll < 85 ? 0 : (roll < 92 ? 1 : (roll < 96 ? 2 : 3));
        if (a.kind != 0) {
            a.dir_x = rng.range(-1000, 1000);
            a.dir_y = rng.range(-1000, 1000);
        }
        const std::int64_t sk = rng.range(0, 99);
        a.skill = sk < 92 ? 0 : (sk < 97 ? 1 : 2);
        if (a.skill == 1) a.knife = rng.range(0, knives - 1);
        a.message = msg_max > 0 ? rng.range(0, msg_max) : 0;
        return a;
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seed") == 0) g_seed = std::strtoull(argv[i + 1], nullptr, 10);
    return kavro::run_bot<Random>();
}
