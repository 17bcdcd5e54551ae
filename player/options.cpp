/*
 * Decides from the command line whether the match is played or the program exits with a status. A
 * first pass looks for one of the player's own options, and without one everything is ignored.
 * Otherwise a strict second pass collects profile, file and flags, and only then are the
 * parameters loaded and, on request, printed.
 */
#include "player/options.hpp"

#include <cstdio>
#include <string>
#include <string_view>

#include "bot/params_file.hpp"

namespace kavro {

namespace {

// The trace texts become empty strings for a program without tracing. The six arguments must stay
// in the order of the %s marks.
void usage(const char* program, bool trace) {
    std::string names;
    for (const bot::Profile& p : bot::profiles()) names += std::string(" ") + p.name;
    std::printf(
        "usage: %s [--profile NAME] [--params FILE] [--print-params]%s\n"
        "       %s --version | --help\n"
        "Plays one match on its standard streams: a match header, then one answer line per observation.\n"
        "  --profile NAME   the compiled-in parameter set to play with (default: default; profiles:%s)\n"
        "  --params FILE    parameters set on top of the profile, one `name = value` a line, # comments\n"
        "  --print-params   print the parameters in force with their tuning ranges (the tuner's input)\n"
        "                   and exit without reading the match\n"
        "%s"
        "  --version        print the version and exit (only as the one argument)\n"
        "  --help           print this help and exit\n"
        "Without --profile, --params, --print-params%s or --help, arguments are ignored.\n",
        program, trace ? " [--trace]" : "", program, names.c_str(),
        trace ? "  --trace          after each answer, the decision's reasoning on standard error\n"
                "                   (#draw lines and one #trace record)\n"
              : "",
        trace ? ", --trace" : "");
}

// The options that make the command line count: a player started by a host
// with arguments of its own keeps speaking the protocol.
bool is_option(std::string_view a, bool trace) {
    // Matching prefixes makes a slip such as --params=x count as an option, so the strict pass
    // reports it as unknown instead of ignoring it.
    return a.starts_with("--params") || a.starts_with("--profile") || a.starts_with("--print-params") ||
        a == "--help" || (trace && a.starts_with("--trace"));
}

}  // namespace

int apply_options(int argc, char** argv, const char* program, bot::Params& p, bool* trace) {
    bool any = false;
    for (int i = 1; i < argc; ++i) any = any || is_option(argv[i], trace != nullptr);
    if (!any) return -1;
    const auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "%s: %s\n", program, what.c_str());
        return 2;
    };
    const char* profile = nullptr;
    const char* file = nullptr;
    bool print = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help") {
            usage(program, trace != nullptr);
            return 0;
        }
        if (a == "--print-params") {
            print = true;
            continue;
        }
        if (trace && a == "--trace") {
            *trace = true;
            continue;
        }
        // Points at the variable the option fills, or is null for an unknown argument. That
        // includes --trace when the caller passed no trace pointer.
        const char** slot = a == "--profile" ? &profile : a == "--params" ? &file : nullptr;
        const std::string see = std::string(" (see ") + program + " --help)";
        if (!slot) return fail("unknown argument '" + std::string(a) + "'" + see);
        if (i + 1 >= argc) return fail(std::string(a) + " wants a value" + see);
        // A slot already filled means a repeated option. The next argument is then taken whatever
        // it looks like, so --params --help names a file called --help.
        if (*slot) return fail(std::string(a) + " given twice");
        *slot = argv[++i];
    }
    std::string err;
    if (!bot::load_params(profile ? profile : "default", file, p, err)) return fail(err);
    if (!print) return -1;
    std::string source = std::string("profile ") + (profile ? profile : "default");
    if (file) source += std::string(", --params ") + file;
    std::fputs(bot::params_table(p, source).c_str(), stdout);
    // Flushing here turns a failed write of the table into exit status 1 instead of a silent
    // success.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace kavro
