// The player with a clock that never advances: every generated candidate is
// rated, so its answers are a pure function of its input.
#include "bot/bot.hpp"
#include "match/loop.hpp"

namespace {

std::int64_t frozen_clock() { return 0; }

struct UnlimitedBot : kavro::bot::Bot {
    UnlimitedBot() { clock_ns = frozen_clock; }
};

}  // namespace

int main() { return kavro::run_bot<UnlimitedBot>(); }
