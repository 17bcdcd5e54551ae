#include "bot/bot.hpp"
#include "match/protocol.hpp"

int main() { return kavro::run_bot<Bot>(); }
