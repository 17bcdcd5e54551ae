// The player with a clock that never advances: every generated candidate is
// rated, so its answers are a pure function of its input (and options, the
// player's own).
#include "bot/bot.hpp"
#include "match/loop.hpp"
#include "player/options.hpp"

namespace {

std::int64_t frozen_clock() { return 0; }

struct UnlimitedBot : kavro::bot::Bot {
    UnlimitedBot() { clock_ns = frozen_clock; }
};

}  // namespace

int main(int argc, char** argv) {
    static UnlimitedBot bot;
    if (const int status = kavro::apply_options(argc, argv, "player_unlimited", bot.params); status >= 0) return status;
    return kavro::run_bot(bot);
}
