// Parameter sets as text: the `name = value` files that set some parameters
// (profiles and --params), the compiled-in profiles, and the table of the
// whole set in the tuner's input format. Start-up only: these allocate.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "bot/params.hpp"

namespace kavro::bot {

// Applies the `name = value` lines of text to p: all of them, or nothing
// when a line is at fault. On a fault, line (1-based) and what say which
// and why.
struct ParamsFault {
    int line = 0;
    std::string what;
};
bool apply_params(std::string_view text, Params& p, ParamsFault& fault);

// A named parameter set compiled into the program from profiles/NAME.params.
struct Profile {
    const char* name;
    const char* text;
};
std::span<const Profile> profiles();  // sorted by name; "default" among them

// The set in force: the profile, then the file (when not null) on top.
// false with one line (no newline) naming the profile or FILE:LINE and the
// fault.
bool load_params(std::string_view profile, const char* file, Params& p, std::string& err);

// The whole set, one `name, start, min, max, c_end, r_end  # unit` line per
// parameter after `#` lines naming the columns; `source` says where the
// starts came from.
std::string params_table(const Params& p, std::string_view source);

}  // namespace kavro::bot
