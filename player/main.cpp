#include "bot/bot.hpp"
#include "match/loop.hpp"

int main() { return kavro::run_bot<kavro::bot::Bot>(); }
