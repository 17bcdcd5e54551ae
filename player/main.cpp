#include <cstring>
#include <iostream>

#include "bot/bot.hpp"
#include "bot/trace.hpp"
#include "kavro/version.hpp"
#include "match/loop.hpp"

int main(int argc, char** argv) {
    // Only this exact call answers; otherwise the player speaks nothing but
    // the protocol, whatever its arguments.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "player " << kavro::kVersionText << '\n';
        return 0;
    }
    // --trace: each decision's reasoning on standard error after its answer.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--trace") == 0) return kavro::run_bot<kavro::bot::TracedBot>();
    return kavro::run_bot<kavro::bot::Bot>();
}
