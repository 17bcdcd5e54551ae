#include "match/protocol.hpp"
#include "player/bot.hpp"

int main() { return kavro::run_bot<Bot>(); }
