#include <cstring>
#include <iostream>

#include "bot/bot.hpp"
#include "bot/trace.hpp"
#include "kavro/version.hpp"
#include "match/loop.hpp"
#include "player/options.hpp"

int main(int argc, char** argv) {
    // Only this exact call answers; otherwise the player speaks nothing but
    // the protocol, whatever its arguments, its own options aside.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "player " << kavro::kVersionText << '\n';
        return 0;
    }
    bool trace = false;
    kavro::bot::Params params;
    if (const int status = kavro::apply_options(argc, argv, "player", params, &trace); status >= 0) return status;
    // --trace: each decision's reasoning on standard error after its answer.
    if (trace) {
        static kavro::bot::TracedBot traced;
        traced.params = params;
        return kavro::run_bot(traced);
    }
    static kavro::bot::Bot bot;
    bot.params = params;
    return kavro::run_bot(bot);
}
