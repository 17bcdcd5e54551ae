#include <cstring>
#include <iostream>

#include "bot/bot.hpp"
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
    static kavro::bot::Bot bot;
    if (const int status = kavro::apply_options(argc, argv, "player", bot.params); status >= 0) return status;
    return kavro::run_bot(bot);
}
