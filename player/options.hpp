// The player's command line, shared by the player and the player without a
// time budget: parameter files, profiles, the printed parameter table.
#pragma once
#include "bot/params.hpp"

namespace kavro {

// Sets p from the options and returns -1 when the match is to be played
// with it, or else the exit status (after the table, the help or one line
// on standard error, "program: ..."). Without any of its options the
// arguments are ignored and p stays the default set. With trace given,
// --trace is one of the options and sets it.
int apply_options(int argc, char** argv, const char* program, bot::Params& p, bool* trace = nullptr);

}  // namespace kavro
