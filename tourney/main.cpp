// tourney: plays tournaments between bot programs with the arena's match
// code, and computes their statistics from the results file.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <CLI/CLI.hpp>

#include "arena/maplookup.hpp"
#include "arena/proc.hpp"
#include "kavro/version.hpp"
#include "arena/wire.hpp"
#include "tourney/plan.hpp"
#include "tourney/report.hpp"
#include "tourney/results.hpp"
#include "tourney/runner.hpp"

using namespace kavro;
using namespace kavro::tourney;

namespace {

int fail(const std::string& msg) {
    std::cerr << "tourney: " << msg << '\n';
    return 2;
}

// The options that decide the plan, shared by `run` and `plan`.
struct PlanArgs {
    std::vector<std::string> bots, names, maps, sets;
    std::string format = "gauntlet", gen_maps, size, settings_path;
    int seats = 0, rounds = 1, map_start = 0, timeout_ms = 100, first_ms = 2000;
    std::uint64_t srand = 0;
    std::int64_t mode = 0, ticks = -1;
    bool baseline = false, no_timeout = false;
    CLI::Option* mode_opt = nullptr;

    void add(CLI::App* app) {
        app->add_option("bots", bots, "bot commands; gauntlet and ffa: the candidate first")->required();
        app->add_option("-f,--format", format, "gauntlet, round-robin or ffa")
            ->check(CLI::IsMember({"gauntlet", "round-robin", "ffa"}));
        app->add_option("--name", names, "a bot name, repeated in bot order (default: program names)")
            ->allow_extra_args(false);
        app->add_option("--seats", seats, "seats per match (default: 2; ffa: the number of bots, at most 8)")
            ->check(CLI::Range(2, kMaxSeats));
        app->add_flag("--baseline", baseline, "ffa: the second bot is the baseline the candidate is measured against");
        app->add_option("-r,--rounds", rounds, "rounds; each plays the next map of the book in every rotation")
            ->check(CLI::Range(1, 1000000));
        app->add_option("-m,--map", maps, "a map file or a directory of .map files (repeatable)")
            ->allow_extra_args(false);
        app->add_option("--gen-maps", gen_maps, "generated maps from a seed range, A..B");
        app->add_option("--size", size, "size of generated maps, WxH");
        app->add_option("--srand", srand, "shuffle the map book with this seed (0: keep the order)");
        app->add_option("--map-start", map_start, "start the book at this index")->check(CLI::NonNegativeNumber);
        app->add_option("-s,--set", sets, "a setting, KEY=VALUE (repeatable)")->allow_extra_args(false);
        app->add_option("--settings", settings_path, "file of KEY=VALUE settings");
        mode_opt = app->add_option("--mode", mode, "game mode; 2 plays two teams (seats by parity)");
        app->add_option("--ticks", ticks, "stop every match after this many ticks")->check(CLI::NonNegativeNumber);
        app->add_option("--timeout", timeout_ms, "milliseconds for an answer")->check(CLI::Range(1, 3600000));
        app->add_option("--first-timeout", first_ms, "milliseconds for the first answer, start-up included")
            ->check(CLI::Range(1, 3600000));
        app->add_flag("--no-timeout", no_timeout, "wait for every answer however long it takes");
    }

    bool build(Tournament& t, std::string& err) const {
        if (!parse_format(format, t.format)) {
            err = "unknown format " + format;
            return false;
        }
        for (std::size_t i = 0; i < bots.size(); ++i) {
            Bot b;
            b.command = bots[i];
            if (!arena::split_command(bots[i], b.argv, err)) return false;
            if (arena::find_program(b.argv[0]).empty()) {
                err = "cannot find an executable program '" + b.argv[0] + "'";
                return false;
            }
            const std::string& prog = b.argv[0];
            b.name = i < names.size() ? names[i] : prog.substr(prog.find_last_of('/') + 1);
            t.bots.push_back(std::move(b));
        }
        if (names.size() > bots.size()) {
            err = "more --name options than bots";
            return false;
        }
        t.baseline = baseline;
        if (!settings_path.empty()) {
            std::string text;
            if (!read_file(settings_path, text, err)) return false;
            if (!arena::apply_settings_strict(t.cfg, text, err)) {
                err = settings_path + ": " + err;
                return false;
            }
        }
        for (const std::string& kv : sets)
            if (!arena::apply_settings_strict(t.cfg, kv, err)) return false;
        if (mode_opt->count()) t.cfg.MODE = mode;
        t.seats = seats ? seats
                        : (t.format == Format::ffa ? std::min<int>(static_cast<int>(bots.size()), kMaxSeats) : 2);
        t.max_ticks = ticks;
        t.timeout_ms = timeout_ms;
        t.first_timeout_ms = first_ms;
        t.no_timeout = no_timeout;
        t.rounds = rounds;
        bool gen = false;
        std::uint64_t from = 0, to = 0;
        if (!gen_maps.empty()) {
            const std::size_t dots = gen_maps.find("..");
            try {
                std::size_t used = 0;
                from = std::stoull(gen_maps.substr(0, dots), &used);
                to = dots == std::string::npos ? from : std::stoull(gen_maps.substr(dots + 2));
                if (gen_maps[0] == '-') throw std::invalid_argument("negative");
            } catch (const std::exception&) {
                err = "--gen-maps wants a seed range A..B, e.g. 1..50";
                return false;
            }
            gen = true;
        } else if (!size.empty()) {
            err = "--size goes with --gen-maps";
            return false;
        }
        // Map names work as in the arena (octagon, octagon.map); paths and
        // directories are taken as they are.
        std::vector<std::string> paths;
        for (const std::string& m : maps) {
            std::error_code ec;
            std::string file = m;
            if (!std::filesystem::is_directory(m, ec) && !arena::resolve_map(m, arena::map_dirs(), file, err))
                return false;
            paths.push_back(file);
        }
        std::vector<std::string> skipped;
        if (!build_book(paths, gen, from, to, size, t.seats, srand, map_start, t.book, skipped, err)) return false;
        for (const std::string& s : skipped)
            std::cerr << "tourney: leaving out " << s << ": too few spawn points for " << t.seats << " seats\n";
        return check_tournament(t, err);
    }
};

bool is_number(const std::string& w) {
    if (w.empty()) return false;
    char* end = nullptr;
    std::strtod(w.c_str(), &end);
    return end && *end == 0;
}

bool parse_sprt(const std::string& text, SprtSetup& s, std::string& err) {
    std::vector<double> v;
    std::string spaced = text;
    std::replace(spaced.begin(), spaced.end(), ' ', ',');
    std::istringstream in(spaced);
    std::string word;
    while (std::getline(in, word, ',')) {
        if (!is_number(word)) {
            v.clear();
            break;
        }
        v.push_back(std::strtod(word.c_str(), nullptr));
    }
    if (v.size() != 2 && v.size() != 4) {
        err = "--sprt wants elo0 elo1 [alpha beta]";
        return false;
    }
    s.elo0 = v[0];
    s.elo1 = v[1];
    if (v.size() == 4) {
        s.alpha = v[2];
        s.beta = v[3];
    }
    if (!(s.elo0 < s.elo1) || !(s.alpha > 0 && s.alpha < 0.5) || !(s.beta > 0 && s.beta < 0.5)) {
        err = "--sprt needs elo0 < elo1 and alpha, beta between 0 and 0.5";
        return false;
    }
    return true;
}

// The cores this process may run on (a cpuset or a batch job may allow
// fewer than the machine has).
int hardware_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const unsigned n = std::thread::hardware_concurrency();
    return n ? static_cast<int>(n) : 1;
}

}  // namespace

int run_main(int argc, char** argv);

int main(int argc, char** argv) {
    // Every input is checked where it is read; this is the last line of
    // defence against a file that still surprises a reader.
    try {
        return run_main(argc, argv);
    } catch (const std::exception& e) {
        return fail(std::string("unexpected input: ") + e.what());
    }
}

int run_main(int argc, char** argv) {
    CLI::App app{"Plays tournaments between bot programs (gauntlet, round-robin, free-for-all) and rates them."};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("tourney ") + kVersionText);

    PlanArgs run_args;
    CLI::App* run = app.add_subcommand("run", "play a tournament (resumes when the results file exists)");
    run_args.add(run);
    std::string results = "tourney.jsonl", summary, replays, keep = "all", progress = "auto";
    int concurrency = hardware_cores();
    std::string sprt_values;
    run->add_option("-o,--results", results, "results file, one JSON line per match (appended)");
    run->add_option("--summary", summary, "summary JSON (default: the results file with .summary.json)");
    auto* conc_opt = run->add_option("-j,--concurrency", concurrency, "matches at once (default: the cores)")
                         ->check(CLI::Range(1, 1024));
    run->add_option("--sprt", sprt_values, "stop rule: elo0 elo1 [alpha beta] (alpha, beta default 0.05)");
    run->add_option("--replays", replays, "write replays into this directory");
    run->add_option("--replays-on", keep, "which replays to keep: all, loss (the candidate did not place first), crash")
        ->check(CLI::IsMember({"all", "loss", "crash"}));
    run->add_option("--progress", progress, "auto, tty (redraw in place) or plain (a line per match)")
        ->check(CLI::IsMember({"auto", "tty", "plain"}));

    PlanArgs plan_args;
    CLI::App* plan = app.add_subcommand("plan", "print the matches a tournament plays, one job (JSON) per line");
    plan_args.add(plan);

    CLI::App* report = app.add_subcommand("report", "write an HTML report of a results file");
    std::string report_path, report_out, report_sprt;
    report->add_option("results", report_path, "results file")->required();
    report->add_option("-o,--out", report_out, "the page (default: the results file with .html)");
    report->add_option("--sprt", report_sprt, "elo0 elo1 [alpha beta] for the LLR chart (default: the run's)");

    CLI::App* play = app.add_subcommand("play", "play one match given as a job (JSON) on standard input; print its record");
    pid_t play_parent = 0;
    std::string play_replay;
    play->add_option("--parent", play_parent, "end the match when this process ends");
    play->add_option("--replay", play_replay, "write the replay to this file");

    CLI::App* stats = app.add_subcommand("stats", "statistics of a results file");
    std::string stats_path;
    std::string stats_sprt;
    bool stats_json = false;
    stats->add_option("results", stats_path, "results file")->required();
    stats->add_option("--sprt", stats_sprt, "elo0 elo1 [alpha beta]");
    stats->add_flag("--json", stats_json, "print the summary JSON instead of the table");

    // "--sprt 0 5 BOT..." takes the numbers that follow and leaves the bots.
    std::vector<std::string> words(argv, argv + argc);
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] != "--sprt") continue;
        std::string joined;
        std::size_t j = i + 1;
        for (; j < words.size() && j < i + 5 && is_number(words[j]); ++j) joined += (joined.empty() ? "" : ",") + words[j];
        if (j == i + 1) continue;
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(i + 1), words.begin() + static_cast<std::ptrdiff_t>(j));
        words.insert(words.begin() + static_cast<std::ptrdiff_t>(i + 1), joined);
    }
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    CLI11_PARSE(app, static_cast<int>(args.size()), args.data());
    std::string err;

    if (*stats) {
        ResultsFile rf;
        std::string warn;
        if (!read_results(stats_path, rf, warn, err)) return fail(err);
        if (!warn.empty()) std::cerr << "tourney: " << warn << '\n';
        if (rf.records.empty()) return fail(stats_path + " holds no match records");
        SprtSetup sp;
        if (!stats_sprt.empty() && !parse_sprt(stats_sprt, sp, err)) return fail(err);
        const Tally t = tally_records(rf.records);
        if (stats_json) std::cout << summary_json(t, stats_sprt.empty() ? nullptr : &sp).dump(2) << '\n';
        else print_summary(std::cout, t, stats_sprt.empty() ? nullptr : &sp);
        return 0;
    }

    if (*play) return play_from_stdin(play_parent, play_replay);

    if (*report) {
        SprtSetup sp;
        if (!report_sprt.empty() && !parse_sprt(report_sprt, sp, err)) return fail(err);
        if (report_out.empty()) {
            const std::string ext = ".jsonl";
            const bool has_ext = report_path.size() > ext.size() &&
                                 report_path.compare(report_path.size() - ext.size(), ext.size(), ext) == 0;
            report_out = (has_ext ? report_path.substr(0, report_path.size() - ext.size()) : report_path) + ".html";
        }
        if (!write_report(report_path, report_out, report_sprt.empty() ? nullptr : &sp, err)) return fail(err);
        std::cout << "wrote " << report_out << '\n';
        return 0;
    }

    if (*plan) {
        Tournament t;
        if (!plan_args.build(t, err)) return fail(err);
        for (const PlannedMatch& m : make_plan(t)) std::cout << job_json(t, m).dump() << '\n';
        return 0;
    }

    Tournament t;
    if (!run_args.build(t, err)) return fail(err);
    RunSettings rs;
    rs.results_path = results;
    if (summary.empty()) {
        const std::string ext = ".jsonl";
        const bool has_ext = results.size() > ext.size() && results.compare(results.size() - ext.size(), ext.size(), ext) == 0;
        summary = (has_ext ? results.substr(0, results.size() - ext.size()) : results) + ".summary.json";
    }
    rs.summary_path = summary;
    rs.replays_dir = replays;
    rs.keep = keep == "loss" ? KeepReplays::loss : keep == "crash" ? KeepReplays::crash : KeepReplays::all;
    rs.concurrency = concurrency;
    rs.progress = progress == "tty" ? ProgressStyle::tty : progress == "plain" ? ProgressStyle::plain : ProgressStyle::automatic;
    if (!sprt_values.empty()) {
        if (!parse_sprt(sprt_values, rs.sprt, err)) return fail(err);
        rs.sprt_on = true;
        Tally probe;
        probe.format = format_name(t.format);
        bool avail = t.format == Format::gauntlet || (t.format == Format::ffa && t.baseline) ||
                     (t.format == Format::round_robin && t.bots.size() == 2);
        if (!avail)
            return fail("--sprt needs one comparison: a gauntlet, ffa with --baseline, or a round-robin of two bots");
    }
    if (conc_opt->count() && concurrency > hardware_cores())
        std::cerr << "tourney: warning: " << concurrency << " matches at once on " << hardware_cores()
                  << " cores; bots will share cores and may time out\n";
    rs.resume_command = shell_quote_args(argc, argv);
    return run_tournament(t, rs);
}
