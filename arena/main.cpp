// arena: plays one match between bot programs and reports the result.
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "arena/html.hpp"
#include "arena/mapgen.hpp"
#include "arena/maplookup.hpp"
#include "arena/proc.hpp"
#include "arena/match.hpp"
#include "arena/verify.hpp"
#include "kavro/version.hpp"

using namespace kavro;
using namespace kavro::arena;

namespace {

// Serves both SIGINT and SIGTERM, and does no more than pass the request on, as little can be done
// inside a signal handler.
void on_signal(int) { request_stop(); }

void install_signals() {
    struct sigaction sa {};
    // sa was zeroed, so SA_RESTART is not set and a blocking call can return with EINTR when a
    // signal comes.
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// "arena/bots/random" gives "random"; a name without a slash comes back whole.
std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns the exit status for main to pass on, so that an error can be reported and returned in
// one statement.
int fail(const std::string& msg) {
    std::cerr << "arena: " << msg << '\n';
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before the option parser, which would take the word for a bot command. Moving argv
    // on by one makes "verify" the program name of the subcommand.
    if (argc >= 2 && std::string_view(argv[1]) == "verify") return verify_main(argc - 1, argv + 1);
    CLI::App app{"Plays one match between 1 to 8 bot programs and prints the result."};
    app.footer(
        "Each BOT is one argument holding a program and its arguments, for example\n"
        "  arena build/player/player \"arena/bots/random --seed 7\"\n"
        "Words are split at blanks; quotes and backslashes protect them. Nothing is\n"
        "expanded and no shell is involved.\n\n"
        "arena verify REPLAY re-plays a replay through the rules model and checks every frame.");

    std::vector<std::string> bot_cmds, names, sets;
    std::string map_path, settings_path, size_text, replay_path, log_dir, record_dir;
    std::uint64_t seed = 1;
    // gen_seats 0 means not given: the option itself accepts nothing below 2.
    int gen_seats = 0, timeout_ms = 100, first_ms = 2000, stall_after = kDefaultStallAfter;
    // ticks -1 means no limit was given. It cannot come from the command line, where 0 is the
    // lowest value accepted.
    std::int64_t mode = 0, ticks = -1;
    std::size_t log_cap = 1 << 20;
    std::string html_path;
    bool gen_only = false, print_map = false, json_out = false, no_timeout = false, replay_io = false, draw = false;

    app.set_version_flag("--version", std::string("arena ") + kVersionText);
    // No bots at all is valid here, because printing a map needs none; a match checks for them
    // further down.
    app.add_option("bots", bot_cmds, "bot commands, one per seat")->expected(0, kMaxSeats);
    auto* map_opt = app.add_option("-m,--map", map_path,
                                   "map file (map block, then SPAWN and x y pairs), or a map name such as octagon");
    auto* seed_opt = app.add_option("--seed", seed, "play on a generated map made from this seed");
    auto* size_opt = app.add_option("--size", size_text, "size of the generated map, WxH (e.g. 28x20)");
    app.add_option("--seats", gen_seats, "seats of the generated map (default: the number of bots)")
        ->check(CLI::Range(2, kMaxSeats));
    app.add_flag("--gen-map", gen_only, "print the generated map and exit");
    app.add_flag("--print-map", print_map, "print the map the match would use and exit");
    map_opt->excludes(seed_opt)->excludes(size_opt);
    // Without allow_extra_args(false), a repeatable option would also swallow the words after its
    // value: in "-s A=1 player", player must remain a bot.
    app.add_option("-s,--set", sets, "a setting, KEY=VALUE (repeatable; later ones win)")->allow_extra_args(false);
    app.add_option("--settings", settings_path, "file of KEY=VALUE settings ('#' starts a comment)");
    auto* mode_opt = app.add_option("--mode", mode, "game mode; 2 plays two teams, seats by parity");
    app.add_option("--ticks", ticks, "stop after this many ticks (default: until decided)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--timeout", timeout_ms, "milliseconds for an answer")->check(CLI::Range(1, 3600000));
    app.add_option("--first-timeout", first_ms, "milliseconds for the first answer, start-up included")
        ->check(CLI::Range(1, 3600000));
    app.add_flag("--no-timeout", no_timeout, "wait for every answer however long it takes");
    app.add_option("--stall-after", stall_after,
                   "consecutive ticks without an answer in time after which a bot is stalled: killed, its seat "
                   "plays null actions (0: never)")
        ->check(CLI::Range(0, 1000000))
        ->capture_default_str();
    app.add_option("--replay", replay_path, "write the replay (JSON; gzip-compressed when FILE ends in .gz)");
    app.add_flag("--replay-io", replay_io,
                 "the replay also holds every seat's observation, answer, response time and (with --log-dir) "
                 "standard error per tick");
    app.add_flag("--draw", draw,
                 "the replay keeps each bot's standard-error lines that start with \"#draw \" or \"#trace \", per "
                 "tick (for the viewer's drawings)");
    app.add_option("--html", html_path, "write the replay viewer with the replay inside as one HTML file");
    app.add_flag("--json", json_out, "print the result as JSON instead of a table");
    app.add_option("--log-dir", log_dir, "keep each bot's standard error in DIR/seat<N>.log");
    app.add_option("--log-cap", log_cap, "bytes kept per log")->check(CLI::PositiveNumber);
    app.add_option("--record", record_dir, "write DIR/seat<N>.in and .out: all that was sent and answered");
    app.add_option("--name", names, "a seat name, repeated in seat order (default: program names)")
        ->allow_extra_args(false);
    // The macro returns from main by itself on a bad option, and also after --help or --version.
    CLI11_PARSE(app, argc, argv);

    // Settings: file, then KEY=VALUE pairs, then --mode.
    Config cfg;
    std::string err;
    if (!settings_path.empty()) {
        std::string text;
        if (!read_text_file(settings_path, text, err) || !apply_settings_strict(cfg, text, err))
            return fail(settings_path + ": " + err);
    }
    for (const std::string& kv : sets)
        if (!apply_settings_strict(cfg, kv, err)) return fail(err);
    // Asks whether the option was given, not what it holds, so that --mode 0 can override a MODE=2
    // from the settings and leaving it out changes nothing.
    if (mode_opt->count()) cfg.MODE = mode;

    // The map: a file, a generated one, or the built-in default.
    MapFile mf;
    // seed starts at 1, so its value cannot show whether --seed was given. --size alone is enough
    // and generates from seed 1.
    const bool generated = seed_opt->count() || size_opt->count() || gen_only;
    if (!map_path.empty()) {
        std::string file;
        if (!resolve_map(map_path, map_dirs(), file, err) || !load_map_file(file, mf, err)) return fail(err);
    } else if (generated) {
        GenOptions go;
        go.seed = seed;
        // An explicit --seats wins. Otherwise five bots get five seats, while one bot, or none
        // with --gen-map, gets two.
        go.seats = gen_seats ? gen_seats : std::max<int>(2, static_cast<int>(bot_cmds.size()));
        if (!size_text.empty() && !parse_size(size_text, go.width, go.height))
            return fail("--size wants WxH, e.g. 28x20");
        if (!generate_map(go, mf, err)) return fail(err);
    } else {
        mf = default_map();
    }
    // Comes after the map is settled and before bots are required, so both options work without
    // any.
    if (gen_only || print_map) {
        write_map_file(std::cout, mf);
        return 0;
    }

    if (bot_cmds.empty()) return fail("no bots given (try --help)");
    MatchSetup su;
    su.cfg = cfg;
    su.map = mf;
    for (std::size_t i = 0; i < bot_cmds.size(); ++i) {
        BotSpec b;
        if (!split_command(bot_cmds[i], b.argv, err)) return fail(err);
        // A bare name of a sparring bot shipped with the arena names that bot
        // (`arena player heuristic`), before any program of that name on PATH:
        // the names are generic (a system may well have another "idle").
        if (const std::string bot = find_sparring_bot(b.argv[0], bot_dirs()); !bot.empty()) b.argv[0] = bot;
        // Names go by position, and a bot beyond the end of the list is called after its program.
        // argv[0] may have become a full path just above, hence base_name.
        b.name = i < names.size() ? names[i] : base_name(b.argv[0]);
        su.bots.push_back(std::move(b));
    }
    // Without --ticks the limit that MatchSetup starts with stays in place.
    if (ticks >= 0) su.max_ticks = ticks;
    su.tick_ms = timeout_ms;
    su.first_tick_ms = first_ms;
    su.no_timeout = no_timeout;
    su.stall_after = stall_after;
    su.log_dir = log_dir;
    su.log_cap = log_cap;
    su.record_dir = record_dir;
    su.replay_path = replay_path;
    su.replay_io = replay_io;
    su.draw = draw;
    // Either output will do, since the HTML page carries the replay too. Both checks come before
    // the match, so a wrong combination costs no playing time.
    if (replay_io && replay_path.empty() && html_path.empty()) return fail("--replay-io needs --replay or --html");
    if (draw && replay_path.empty() && html_path.empty()) return fail("--draw needs --replay or --html");
    if (!html_path.empty()) {
        // Found before the match, so that a missing bundle costs no match.
        const std::string bundle = find_viewer_bundle(err);
        if (bundle.empty() || !read_text_file(bundle, su.viewer_js, err)) return fail(err);
        su.html_path = html_path;
    }

    // Installed only now, so that during the set-up above Ctrl-C still ends the program in the
    // default way.
    install_signals();
    MatchResult res;
    if (!run_match(su, res, err)) return fail(err);
    // An interrupted match gets here too when run_match returns true, so its result is printed
    // before the exit status tells of the interruption.
    if (json_out) std::cout << dump_json(result_json(res), 2) << '\n';
    else print_table(std::cout, res);
    // With --json this line goes to standard error, so that standard output holds nothing but the
    // JSON.
    if (!html_path.empty()) (json_out ? std::cerr : std::cout) << "viewer page: " << html_path << '\n';
    // 130 is the shell's convention for an end by SIGINT, 128 + 2. It is used for any interrupted
    // match and differs from the 2 that fail returns.
    return res.interrupted ? 130 : 0;
}
