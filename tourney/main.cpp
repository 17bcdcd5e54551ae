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

#include "arena/html.hpp"
#include "arena/maplookup.hpp"
#include "arena/proc.hpp"
#include "kavro/version.hpp"
#include "arena/wire.hpp"
#include "tourney/distributed.hpp"
#include "tourney/identity.hpp"
#include "tourney/plan.hpp"
#include "tourney/report.hpp"
#include "tourney/results.hpp"
#include "tourney/runner.hpp"
#include "tourney/tune.hpp"

using namespace kavro;
using namespace kavro::tourney;

namespace {

// Prints the message and hands back exit status 2, so that a caller can leave with "return
// fail(...)". Status 1 stays free for a merge that still lacks matches.
int fail(const std::string& msg) {
    std::cerr << "tourney: " << msg << '\n';
    return 2;
}

// The options of a match's settings and limits, shared by `run`, `plan`
// and `tune`.
struct MatchArgs {
    std::vector<std::string> sets;
    std::string settings_path;
    int timeout_ms = 100, first_ms = 2000, stall_after = arena::kDefaultStallAfter;
    // The -1 stands for "not given": the option's check refuses negative numbers, so a user cannot
    // type it.
    std::int64_t mode = 0, ticks = -1;
    bool no_timeout = false;
    // Set by add and read by build, so add has to run first; without it build would follow a null
    // pointer. CLI11 owns the option and the pointer lives as long as the app.
    CLI::Option* mode_opt = nullptr;

    // CLI11 keeps references to these fields and fills them while it parses. The object must
    // therefore stay where it is from this call until the parse is done, and the fields hold just
    // their defaults before that.
    void add(CLI::App* app) {
        // One value per -s. A vector option would otherwise go on taking words, and in "-s KEY=1
        // botA botB" the two bot commands would be read as settings.
        app->add_option("-s,--set", sets, "a setting, KEY=VALUE (repeatable)")->allow_extra_args(false);
        app->add_option("--settings", settings_path, "file of KEY=VALUE settings");
        mode_opt = app->add_option("--mode", mode, "game mode; 2 plays two teams (seats by parity)");
        app->add_option("--ticks", ticks, "stop every match after this many ticks")->check(CLI::NonNegativeNumber);
        app->add_option("--timeout", timeout_ms, "milliseconds for an answer")->check(CLI::Range(1, 3600000));
        app->add_option("--first-timeout", first_ms, "milliseconds for the first answer, start-up included")
            ->check(CLI::Range(1, 3600000));
        app->add_flag("--no-timeout", no_timeout, "wait for every answer however long it takes");
        app->add_option("--stall-after", stall_after,
                        "consecutive ticks without an answer in time after which a bot is stalled (0: never)")
            ->check(CLI::Range(0, 1000000))
            ->capture_default_str();
    }

    // Applies the sources in a fixed order onto the same configuration: the settings file, then
    // each --set in the order typed, then --mode. A later source is applied on top of an earlier
    // one, so the command line can adjust a shared file. On false the configuration may be partly
    // changed and the caller has to give up the tournament.
    bool build(Tournament& t, std::string& err) const {
        if (!settings_path.empty()) {
            std::string text;
            if (!arena::read_text_file(settings_path, text, err)) return false;
            if (!arena::apply_settings_strict(t.cfg, text, err)) {
                err = settings_path + ": " + err;
                return false;
            }
        }
        for (const std::string& kv : sets)
            if (!arena::apply_settings_strict(t.cfg, kv, err)) return false;
        // Copied just when --mode was typed. Its default of 0 would otherwise overwrite a MODE
        // that the settings file or a --set has just put there.
        if (mode_opt->count()) t.cfg.MODE = mode;
        t.max_ticks = ticks;
        t.timeout_ms = timeout_ms;
        t.first_timeout_ms = first_ms;
        t.no_timeout = no_timeout;
        t.stall_after = stall_after;
        return true;
    }
};

// Map names work as in the arena (octagon, octagon.map); paths and
// directories are taken as they are.
bool resolve_maps(const std::vector<std::string>& maps, std::vector<std::string>& paths, std::string& err) {
    // Appends to paths in the order given and stops at the first name that cannot be resolved. The
    // entries added before that stay in the list, so a caller uses it after true alone.
    for (const std::string& m : maps) {
        std::error_code ec;
        std::string file = m;
        // The error_code form makes a missing path count as "not a directory" instead of throwing,
        // and the name then goes on to the arena's lookup, which may know it without its full
        // path.
        if (!std::filesystem::is_directory(m, ec) && !arena::resolve_map(m, arena::map_dirs(), file, err)) return false;
        paths.push_back(file);
    }
    return true;
}

// The options that decide the plan, shared by `run` and `plan`.
struct PlanArgs {
    std::vector<std::string> bots, names, maps;
    std::string format = "gauntlet", gen_maps, size;
    // Zero seats means that --seats was not given, since the option accepts nothing below 2; build
    // then picks the number from the format.
    int seats = 0, rounds = 1, map_start = 0;
    std::uint64_t srand = 0;
    bool baseline = false, repeat_maps = false;
    MatchArgs match;

    // Binds these fields in the same way as MatchArgs::add, which it calls at the end. `run` and
    // `plan` each have an object of their own, so the same words describe the same tournament
    // under either command.
    void add(CLI::App* app) {
        app->add_option("bots", bots, "bot commands; gauntlet and ffa: the candidate first")->required();
        app->add_option("-f,--format", format, "gauntlet, round-robin or ffa")
            ->check(CLI::IsMember({"gauntlet", "round-robin", "ffa"}));
        app->add_option("--name", names, "a bot name, repeated in bot order (default: program names)")
            ->allow_extra_args(false);
        app->add_option("--seats", seats, "seats per match (default: 2; ffa: the number of bots, at most 8)")
            ->check(CLI::Range(2, kMaxSeats));
        app->add_flag("--baseline", baseline,
                      "gauntlet, ffa: the second bot is the baseline; the SPRT and the headline test the candidate "
                      "against it, the other bots spar");
        app->add_option("-r,--rounds", rounds, "rounds; each plays the next map of the book in every rotation")
            ->check(CLI::Range(1, 1000000));
        // One value per -m, for the same reason as with --set: the bot commands are positional and
        // may follow a map.
        app->add_option("-m,--map", maps,
                        "a map file or a directory of .map files (repeatable); default: a generated map per round")
            ->allow_extra_args(false);
        app->add_flag("--repeat-maps", repeat_maps,
                      "allow more rounds than maps (the same game again: only for bots that vary between games)");
        app->add_option("--gen-maps", gen_maps, "generated maps from a seed range, A..B");
        app->add_option("--size", size, "size of generated maps, WxH");
        app->add_option("--srand", srand, "shuffle the map book with this seed (0: keep the order)");
        app->add_option("--map-start", map_start, "start the book at this index")->check(CLI::NonNegativeNumber);
        match.add(app);
    }

    // Fills a fresh Tournament from the parsed options. The steps depend on each other: bots come
    // before the seat count, which ffa derives from their number, and the seat count comes before
    // the book, which leaves out maps with too few spawn points. The plan is made last, from the
    // finished tournament, to look for repeated games.
    bool build(Tournament& t, std::string& err) const {
        if (!parse_format(format, t.format)) {
            err = "unknown format " + format;
            return false;
        }
        for (std::size_t i = 0; i < bots.size(); ++i) {
            Bot b;
            b.command = bots[i];
            if (!arena::split_command(bots[i], b.argv, err)) return false;
            // Hashes the program and its file arguments now, so a bot that cannot be found stops
            // the command before a match is planned. It also refuses an empty command, which makes
            // argv[0] below valid.
            if (!bot_identity(b.argv, b.identity, err)) return false;
            const std::string& prog = b.argv[0];
            // Without a --name the part after the last slash is used: "./bots/alpha" becomes
            // "alpha". When there is no slash, find_last_of gives npos, and npos + 1 wraps to 0,
            // so the whole word is kept.
            b.name = i < names.size() ? names[i] : prog.substr(prog.find_last_of('/') + 1);
            t.bots.push_back(std::move(b));
        }
        if (names.size() > bots.size()) {
            err = "more --name options than bots";
            return false;
        }
        t.baseline = baseline;
        if (!match.build(t, err)) return false;
        // An explicit --seats wins. Otherwise ffa seats all bots up to kMaxSeats, and the other
        // formats play with two.
        t.seats =
            seats ? seats : (t.format == Format::ffa ? std::min<int>(static_cast<int>(bots.size()), kMaxSeats) : 2);
        t.rounds = rounds;
        bool gen = false;
        std::uint64_t from = 0, to = 0;
        if (!gen_maps.empty()) {
            const std::size_t dots = gen_maps.find("..");
            try {
                std::size_t used = 0;
                // For "1..50" this reads 1 and the next line reads 50. A single number without
                // dots is a range of one: "7" gives the seeds 7 to 7, because substr with npos
                // takes the whole text.
                from = std::stoull(gen_maps.substr(0, dots), &used);
                to = dots == std::string::npos ? from : std::stoull(gen_maps.substr(dots + 2));
                // stoull takes a minus sign and wraps the value round to a huge one instead of
                // failing. The throw joins the path of unreadable or too large numbers, so they
                // share one message.
                if (gen_maps[0] == '-') throw std::invalid_argument("negative");
            } catch (const std::exception&) {
                err = "--gen-maps wants a seed range A..B, e.g. 1..50";
                return false;
            }
            gen = true;
        } else if (maps.empty()) {
            // No book: a generated map per round (seeds 1, 2, ...), so that
            // every round is a new game and the plan stays reproducible.
            gen = true;
            from = 1;
            // With --rounds 20 the book is built from the seeds 1 to 20.
            to = static_cast<std::uint64_t>(rounds);
        } else if (!size.empty()) {
            // Reached when map files are given without a seed range, where there is no generated
            // map for the size to apply to. With neither -m nor --gen-maps, --size is accepted and
            // shapes the default maps.
            err = "--size goes with --gen-maps";
            return false;
        }
        std::vector<std::string> paths;
        if (!resolve_maps(maps, paths, err)) return false;
        std::vector<std::string> skipped;
        // The seed range is passed along with the paths, so -m and --gen-maps can be given
        // together. Maps it leaves out are reported below rather than treated as errors.
        if (!build_book(paths, gen, from, to, size, t.seats, srand, map_start, t.book, skipped, err)) return false;
        for (const std::string& s : skipped)
            std::cerr << "tourney: leaving out " << s << ": too few spawn points for " << t.seats << " seats\n";
        if (!check_tournament(t, err)) return false;
        const auto plan = make_plan(t);
        // Looks at the real plan instead of comparing rounds with maps. Repeats are refused by
        // default, since a deterministic pair would add the same result again and make the
        // statistics look surer than they are; --repeat-maps turns the refusal into a warning with
        // the same text.
        if (const std::int64_t again = repeated_matches(plan); again > 0) {
            const std::string what = std::to_string(t.rounds) + " rounds on " + std::to_string(t.book.size()) +
                (t.book.size() == 1 ? " map replay " : " maps replay ") + std::to_string(again) + " of " +
                std::to_string(plan.size()) +
                " matches with the same map and seats; deterministic bots play them identically";
            if (!repeat_maps) {
                err = what + ". Give a map per round (leave out -m for generated maps, or --gen-maps 1.." +
                    std::to_string(t.rounds) + ") or --repeat-maps for bots that vary between games";
                return false;
            }
            std::cerr << "tourney: warning: " << what << " (--repeat-maps)\n";
        }
        return true;
    }
};

// True when strtod uses up the whole word: "0.05" and "-3" pass, "5bots" does not. The empty word
// is refused first, since strtod would stop at its end at once and look successful.
bool is_number(const std::string& w) {
    if (w.empty()) return false;
    char* end = nullptr;
    std::strtod(w.c_str(), &end);
    return end && *end == 0;
}

// Reads two or four numbers separated by commas or spaces; "0 5" and "0,5" give the same test.
// With two, alpha and beta keep the values that the setup came with. The setup is written after
// the count is known, but before the range check, so it must not be used after false.
bool parse_sprt(const std::string& text, SprtSetup& s, std::string& err) {
    std::vector<double> v;
    std::string spaced = text;
    std::replace(spaced.begin(), spaced.end(), ' ', ',');
    std::istringstream in(spaced);
    std::string word;
    while (std::getline(in, word, ',')) {
        if (!is_number(word)) {
            // An emptied list fails the count test below, so a bad word and a wrong number of
            // words end in the same message. Two separators in a row give an empty word and land
            // here too.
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
    // The comparisons are written as negations because strtod also reads "nan": every comparison
    // with it is false, so the negated form refuses it, where a plain elo0 >= elo1 would let it
    // through.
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
    // The call fails when the kernel's CPU mask is larger than cpu_set_t, as on very large
    // machines; the count of the standard library is then used instead. That one may be 0 for
    // "unknown", which becomes 1, so callers can divide and multiply by a positive number.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const unsigned n = std::thread::hardware_concurrency();
    return n ? static_cast<int>(n) : 1;
}

// Replaces a final .jsonl by the extension, or appends it to any other name: "a.jsonl" gives
// "a.summary.json", "a.txt" gives "a.txt.summary.json". A name that is nothing but ".jsonl" is
// kept whole, as the size test asks for at least one character before it.
std::string with_ext(const std::string& path, const std::string& ext) {
    const std::string jsonl = ".jsonl";
    const bool has = path.size() > jsonl.size() && path.compare(path.size() - jsonl.size(), jsonl.size(), jsonl) == 0;
    return (has ? path.substr(0, path.size() - jsonl.size()) : path) + ext;
}

// `tourney merge`: the results, summary and statistics of a local run from
// the result files of many shards. Exit 1 while matches are missing.
int merge_main(const std::vector<std::string>& in, const std::string& jobs_path, const std::string& out,
               std::string summary, const std::string& missing_path, const std::string& sprt_text) {
    std::string err;
    SprtSetup sp;
    // The test values are parsed before any result file is read, so a typing error ends the
    // command before it writes anything.
    if (!sprt_text.empty() && !parse_sprt(sprt_text, sp, err)) return fail(err);
    std::vector<nlohmann::json> jobs;
    if (!jobs_path.empty() && !read_jobs(jobs_path, jobs, err)) return fail(err);
    MergeResult m;
    // A null pointer tells the merge that there is no plan to compare with. An empty list would
    // instead mean a plan without matches, in which no record could belong.
    if (!merge_results(in, jobs_path.empty() ? nullptr : &jobs, m, err)) return fail(err);
    for (const std::string& w : m.warnings) std::cerr << "tourney: " << w << '\n';
    if (m.duplicates)
        std::cerr << "tourney: " << m.duplicates << " matches were played twice; the first record of each stands\n";
    if (!out.empty()) {
        std::string lines;
        // One record per line, put together in memory first, so the rename in write_atomically
        // replaces the old file in one step. A reader sees the old results or the new ones.
        for (const nlohmann::json& r : m.records) lines += r.dump() + '\n';
        if (!write_atomically(out, lines, err)) return fail(err);
    }
    if (!missing_path.empty()) {
        std::string lines;
        // Walks the jobs and the missing ids side by side in one pass, which needs both in the
        // same order. With jobs 1, 2, 3, 4 and missing 2, 4, the index moves on at job 2 and again
        // at job 4, and those two lines are copied unchanged, ready for another run-job.
        std::size_t k = 0;
        for (const nlohmann::json& j : jobs) {
            if (k < m.missing.size() && j["id"].get<std::int64_t>() == m.missing[k]) {
                lines += j.dump() + '\n';
                ++k;
            }
        }
        if (!write_atomically(missing_path, lines, err)) return fail(err);
    }
    // Without records there is nothing to tally, so no summary is written or printed; the counts
    // below still are.
    if (!m.records.empty()) {
        const Tally t = tally_records(m.records);
        if (!out.empty()) {
            nlohmann::json sj = summary_json(t, sprt_text.empty() ? nullptr : &sp);
            // Stored beside the statistics so that a reader of the summary can tell a partial
            // merge from a full one.
            if (!jobs_path.empty()) sj["planned"] = jobs.size();
            if (summary.empty()) summary = with_ext(out, ".summary.json");
            if (!write_atomically(summary, sj.dump(2) + '\n', err)) return fail(err);
        }
        print_summary(std::cout, t, sprt_text.empty() ? nullptr : &sp);
    }
    std::cout << "merged " << m.records.size() << " matches";
    if (!jobs_path.empty()) std::cout << " of " << jobs.size() << " planned";
    std::cout << '\n' << std::flush;
    // Files and statistics are out by now even when matches are missing. Status 1 tells a script
    // to run those matches again, while status 2 means that the merge itself failed.
    if (m.missing.empty()) return 0;
    std::string ids;
    for (std::size_t i = 0; i < m.missing.size(); ++i) ids += (i ? "," : "") + std::to_string(m.missing[i]);
    std::cerr << "tourney: missing " << m.missing.size() << " matches: " << ids << '\n';
    return 1;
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

// Declares every subcommand, joins the numbers after --sprt, parses, and then branches on the
// subcommand that was chosen. The variables the options are bound to live in this function, so
// they outlast the parse that fills them.
int run_main(int argc, char** argv) {
    CLI::App app{"Plays tournaments between bot programs (gauntlet, round-robin, free-for-all) and rates them."};
    // Exactly one subcommand is required. The code at the end relies on it: once the other
    // branches have been passed, `run` is the one left.
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("tourney ") + kVersionText);

    PlanArgs run_args;
    CLI::App* run = app.add_subcommand("run", "play a tournament (resumes when the results file exists)");
    run_args.add(run);
    std::string results = "tourney.jsonl", summary, replays, keep = "all", progress = "auto", log_dir;
    bool replay_io = false, draw = false;
    int concurrency = 1;
    std::string sprt_values;
    run->add_option("-o,--results", results, "results file, one JSON line per match (appended)");
    run->add_option("--summary", summary, "summary JSON (default: the results file with .summary.json)");
    // The option itself is kept because its count tells a typed -j 1 from the default of 1, which
    // is replaced below by a value taken from the cores.
    auto* conc_opt =
        run->add_option("-j,--concurrency", concurrency, "matches at once (default: the cores / the seats per match)")
            ->check(CLI::Range(1, 1024));
    run->add_option("--sprt", sprt_values, "stop rule: elo0 elo1 [alpha beta] (alpha, beta default 0.05)");
    run->add_option("--replays", replays, "write replays into this directory");
    run->add_option("--replays-on", keep, "which replays to keep: all, loss (the candidate did not place first), crash")
        ->check(CLI::IsMember({"all", "loss", "crash"}));
    run->add_flag("--replay-io", replay_io, "replays hold every seat's I/O, response time and standard error per tick");
    run->add_flag("--draw", draw, "replays keep the bots' \"#draw \" and \"#trace \" lines per tick (arena --draw)");
    run->add_option("--log-dir", log_dir, "keep the bots' standard error as DIR/match-<id>/seat<N>.log");
    run->add_option("--progress", progress, "auto, tty (redraw in place) or plain (a line per match)")
        ->check(CLI::IsMember({"auto", "tty", "plain"}));

    PlanArgs plan_args;
    CLI::App* plan = app.add_subcommand("plan", "print the matches a tournament plays, one job (JSON) per line");
    plan_args.add(plan);
    std::string plan_out;
    plan->add_option("--out", plan_out, "write the job list to this file (default: standard output)");

    CLI::App* run_job =
        app.add_subcommand("run-job", "play one shard of a job list, each match's record to a file of its own in DIR");
    std::string rj_jobs, rj_out;
    std::int64_t rj_index = 0, rj_count = 1;
    bool rj_quiet = false, rj_print = false;
    ShardOptions rj;
    std::string rj_keep = "all";
    run_job->add_option("jobs", rj_jobs, "job list (tourney plan --out)")->required();
    run_job->add_option("--index", rj_index, "shard index, from 0 (e.g. $SLURM_ARRAY_TASK_ID)")->required();
    run_job->add_option("--count", rj_count, "jobs per shard (default 1)")->check(CLI::PositiveNumber);
    run_job->add_option("--out", rj_out, "result directory (match-<id>.jsonl per match)")->required();
    run_job->add_flag("-q,--quiet", rj_quiet, "no line per match on standard error");
    run_job->add_flag("--print", rj_print, "also print every record of the shard on standard output");
    run_job->add_option("--replays", rj.replays_dir, "write replays into this directory as match-<id>.json");
    run_job
        ->add_option("--replays-on", rj_keep,
                     "which replays to keep: all, loss (the candidate did not place first), crash")
        ->check(CLI::IsMember({"all", "loss", "crash"}));
    run_job->add_flag("--replay-io", rj.replay_io,
                      "replays hold every seat's I/O, response time and standard error per tick");
    run_job->add_flag("--draw", rj.draw,
                      "replays keep the bots' \"#draw \" and \"#trace \" lines per tick (arena --draw)");
    run_job->add_option("--log-dir", rj.log_dir, "keep the bots' standard error as DIR/match-<id>/seat<N>.log");

    CLI::App* merge = app.add_subcommand(
        "merge", "combine result files and directories into one results file, summary and statistics");
    std::vector<std::string> merge_in;
    std::string merge_jobs, merge_out, merge_summary, merge_missing, merge_sprt;
    merge->add_option("results", merge_in, "result files or directories, any order")->required();
    merge->add_option("--jobs", merge_jobs, "the job list, to report the matches still missing");
    merge->add_option("-o,--results", merge_out, "merged results file, in id order (default: none)");
    merge->add_option("--summary", merge_summary, "summary JSON (default: the results file with .summary.json)");
    merge->add_option("--missing", merge_missing, "write the jobs of the missing matches to this job list");
    merge->add_option("--sprt", merge_sprt, "elo0 elo1 [alpha beta]");

    CLI::App* report = app.add_subcommand("report", "write an HTML report of a results file");
    std::string report_path, report_out, report_sprt;
    report->add_option("results", report_path, "results file")->required();
    report->add_option("-o,--out", report_out, "the page (default: the results file with .html)");
    report->add_option("--sprt", report_sprt, "elo0 elo1 [alpha beta] for the LLR chart (default: the run's)");

    CLI::App* play =
        app.add_subcommand("play", "play one match given as a job (JSON) on standard input; print its record");
    pid_t play_parent = 0;
    PlayOptions play_opts;
    play->add_option("--parent", play_parent, "end the match when this process ends");
    play->add_option("--replay", play_opts.replay_path, "write the replay to this file");
    play->add_flag("--replay-io", play_opts.replay_io, "the replay holds every seat's I/O and standard error");
    play->add_flag("--draw", play_opts.draw, "the replay keeps the bots' drawing and trace lines");
    play->add_option("--log-dir", play_opts.log_dir, "keep each bot's standard error as DIR/seat<N>.log");

    CLI::App* stats = app.add_subcommand("stats", "statistics of a results file");
    std::string stats_path;
    std::string stats_sprt;
    bool stats_json = false;
    stats->add_option("results", stats_path, "results file")->required();
    stats->add_option("--sprt", stats_sprt, "elo0 elo1 [alpha beta]");
    stats->add_flag("--json", stats_json, "print the summary JSON instead of the table");

    CLI::App* tune = app.add_subcommand(
        "tune", "tune a bot's parameters by SPSA, pairs of theta+ against theta- (resumes from DIR/state.json)");
    TuneSettings ts;
    std::string tune_player, tune_progress = "auto";
    std::vector<std::string> tune_maps;
    MatchArgs tune_match;
    tune->add_option("params", ts.params_path,
                     "the parameters to tune, `name, start, min, max, c_end, r_end` a line (player --print-params)")
        ->required();
    tune->add_option("--player", tune_player, "the bot command; each side runs it with --params FILE added")
        ->required();
    tune->add_option("-n,--iterations", ts.hyper.iterations, "iterations: seat-swapped pairs of games")
        ->required()
        ->check(CLI::Range(1, 1000000));
    tune->add_option("-d,--dir", ts.dir, "the tune's directory: state.json, report.html, parameter files, batches")
        ->capture_default_str();
    auto* tune_A =
        tune->add_option("--A", ts.hyper.A, "stability constant of the step size (default: 0.1 x iterations)");
    tune->add_option("--alpha", ts.hyper.alpha, "decay exponent of the step size")->capture_default_str();
    tune->add_option("--gamma", ts.hyper.gamma, "decay exponent of the perturbation")->capture_default_str();
    tune->add_option("--batch", ts.hyper.batch,
                     "iterations played from one theta, their updates applied in order after the batch")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    tune->add_option("--seed", ts.hyper.seed, "seed of the perturbation signs")->capture_default_str();
    tune->add_option("--map-seed", ts.map_seed, "iteration k plays the generated map of seed k + this")
        ->capture_default_str();
    tune->add_option("-m,--map", tune_maps,
                     "a map file or directory (repeatable): iteration k plays map (k-1) mod the book's size; default: "
                     "a generated map per iteration")
        ->allow_extra_args(false);
    tune->add_option("--size", ts.map_size, "size of generated maps, WxH");
    tune_match.add(tune);
    auto* tune_conc = tune->add_option("-j,--concurrency", ts.concurrency, "matches at once (default: the cores / 2)")
                          ->check(CLI::Range(1, 1024));
    tune->add_option("--progress", tune_progress, "auto, tty (redraw in place) or plain (a line per batch)")
        ->check(CLI::IsMember({"auto", "tty", "plain"}));
    tune->add_option("--report", ts.report_path, "the HTML report (default: DIR/report.html)");
    tune->add_flag("--plan-batch", ts.plan_batch,
                   "write the next batch's jobs to DIR/batch-K.jobs for run-job, and stop");
    tune->add_option("--merge-batch", ts.merge_batch,
                     "apply the planned batch from these result files or directories (repeatable)")
        ->allow_extra_args(false);

    // "--sprt 0 5 BOT..." takes the numbers that follow and leaves the bots.
    std::vector<std::string> words(argv, argv + argc);
    // Runs before CLI11 sees the words, for whichever subcommand was typed. "--sprt 0 5 botA"
    // becomes "--sprt", "0,5", "botA", so the option takes one value and the bot stays positional.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] != "--sprt") continue;
        std::string joined;
        std::size_t j = i + 1;
        // Takes at most four words, the most that parse_sprt accepts, and stops at the first that
        // is not a number. A value already joined, such as "0,5", is not a number for is_number
        // and is left as it is.
        for (; j < words.size() && j < i + 5 && is_number(words[j]); ++j)
            joined += (joined.empty() ? "" : ",") + words[j];
        if (j == i + 1) continue;
        // Erases before it inserts, so that the position i + 1 is right for both steps. The next
        // turn of the loop meets the joined word, which is not "--sprt", and passes over it.
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(i + 1), words.begin() + static_cast<std::ptrdiff_t>(j));
        words.insert(words.begin() + static_cast<std::ptrdiff_t>(i + 1), joined);
    }
    // These pointers lead into the strings of words, so that vector must not change from here
    // until the parse is over.
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    // The macro catches CLI11's own parse errors and returns from this function with the library's
    // exit code; help and version texts leave the same way, with 0.
    CLI11_PARSE(app, static_cast<int>(args.size()), args.data());
    std::string err;

    if (*stats) {
        ResultsFile rf;
        std::string warn;
        if (!read_results(stats_path, rf, warn, err)) return fail(err);
        if (!warn.empty()) std::cerr << "tourney: " << warn << '\n';
        // A file without records would give a table of nothing, so it is an error here, while a
        // warning from the reader is printed and the statistics still follow.
        if (rf.records.empty()) return fail(stats_path + " holds no match records");
        SprtSetup sp;
        if (!stats_sprt.empty() && !parse_sprt(stats_sprt, sp, err)) return fail(err);
        const Tally t = tally_records(rf.records);
        if (stats_json) std::cout << summary_json(t, stats_sprt.empty() ? nullptr : &sp).dump(2) << '\n';
        else print_summary(std::cout, t, stats_sprt.empty() ? nullptr : &sp);
        return 0;
    }

    if (*tune) {
        // Planning writes a batch for other machines and merging applies its results, so one call
        // can do just one of them.
        if (ts.plan_batch && !ts.merge_batch.empty()) return fail("--plan-batch and --merge-batch are two steps");
        if (!arena::split_command(tune_player, ts.player, err)) return fail("--player: " + err);
        // The field alone cannot show whether the option was typed, so the count is passed on and
        // the default can be worked out later from the number of iterations.
        ts.A_given = tune_A->count() > 0;
        if (!tune_match.build(ts.match, err)) return fail(err);
        // Set after build and fixed at two, as each game has theta+ on one side and theta- on the
        // other. The book and the default concurrency below use the same number.
        ts.match.seats = 2;
        std::vector<std::string> paths;
        if (!resolve_maps(tune_maps, paths, err)) return fail(err);
        // Both options describe generated maps. With map files they would have no effect, so they
        // are refused rather than dropped in silence.
        if (!paths.empty() && (!ts.map_size.empty() || ts.map_seed != 0))
            return fail("--size and --map-seed go with generated maps (no -m)");
        std::vector<std::string> skipped;
        // Iteration k plays seed k + map_seed, with k counted from 1: a map seed of 100 and 50
        // iterations need the seeds 101 to 150.
        const std::uint64_t first = ts.map_seed + 1,
                            last = ts.map_seed + static_cast<std::uint64_t>(ts.hyper.iterations);
        // The second argument turns generation on just when no map was named. The two zeros are
        // the shuffle seed and the start index, which keep the book in order so that an iteration
        // finds the same map after a resume.
        if (!build_book(paths, paths.empty(), first, last, ts.map_size, 2, 0, 0, ts.match.book, skipped, err))
            return fail(err);
        for (const std::string& sk : skipped) std::cerr << "tourney: leaving out " << sk << ": too few spawn points\n";
        if (!tune_conc->count()) ts.concurrency = std::max(1, hardware_cores() / 2);
        ts.progress = tune_progress == "tty" ? ProgressStyle::tty
            : tune_progress == "plain"       ? ProgressStyle::plain
                                             : ProgressStyle::automatic;
        // Built from the untouched argv, not from words, so the command shown for resuming is the
        // one the user typed.
        ts.resume_command = shell_quote_args(argc, argv);
        return tune_main(ts);
    }

    if (*run_job) {
        std::vector<nlohmann::json> jobs;
        std::size_t begin = 0, end = 0;
        // The range depends on the length of the list, so the list is read first; the || skips the
        // range when reading fails, and err then holds the reader's message. With --count 10,
        // index 3 means the jobs 30 to 39, or fewer at the end of the list.
        if (!read_jobs(rj_jobs, jobs, err) || !shard_range(jobs.size(), rj_index, rj_count, begin, end, err))
            return fail(err);
        rj.quiet = rj_quiet;
        rj.print = rj_print;
        // The option's check has already limited the word to three values, so what is left after
        // loss and crash is "all".
        rj.keep = rj_keep == "loss" ? KeepReplays::loss : rj_keep == "crash" ? KeepReplays::crash : KeepReplays::all;
        // Both extras are stored inside replays, so without a replay directory they would be lost.
        // This is found out before a match is played, not after a long shard.
        if (rj.replay_io && rj.replays_dir.empty()) return fail("--replay-io needs --replays");
        if (rj.draw && rj.replays_dir.empty()) return fail("--draw needs --replays");
        return run_jobs(jobs, begin, end, rj_out, rj);
    }

    if (*merge) return merge_main(merge_in, merge_jobs, merge_out, merge_summary, merge_missing, merge_sprt);

    if (*play) return play_from_stdin(play_parent, play_opts);

    if (*report) {
        SprtSetup sp;
        if (!report_sprt.empty() && !parse_sprt(report_sprt, sp, err)) return fail(err);
        if (report_out.empty()) {
            const std::string ext = ".jsonl";
            const bool has_ext = report_path.size() > ext.size() &&
                report_path.compare(report_path.size() - ext.size(), ext.size(), ext) == 0;
            // "a.jsonl" becomes "a.html", beside the results; a name with another ending keeps it
            // and gets .html added.
            report_out = (has_ext ? report_path.substr(0, report_path.size() - ext.size()) : report_path) + ".html";
        }
        if (!write_report(report_path, report_out, report_sprt.empty() ? nullptr : &sp, err)) return fail(err);
        std::cout << "wrote " << report_out << '\n';
        return 0;
    }

    if (*plan) {
        Tournament t;
        if (!plan_args.build(t, err)) return fail(err);
        std::string lines;
        // One compact JSON object per line, the form that run-job and merge --jobs read back. It
        // is built from the same PlanArgs steps as `run`, so repeats and unusable bots are refused
        // here too.
        for (const PlannedMatch& m : make_plan(t)) lines += job_json(t, m).dump() + '\n';
        if (plan_out.empty()) {
            std::cout << lines << std::flush;
            // The flush comes first, so a full disk or a failed write shows in the stream's state
            // and the exit status. Otherwise a cut job list could pass for a whole one.
            return std::cout ? 0 : 1;
        }
        if (!write_atomically(plan_out, lines, err)) return fail(err);
        return 0;
    }

    // The `run` subcommand starts here. The tournament is built before the defaults below, since
    // the concurrency needs its final seat count.
    Tournament t;
    if (!run_args.build(t, err)) return fail(err);
    RunSettings rs;
    rs.results_path = results;
    if (summary.empty()) {
        const std::string ext = ".jsonl";
        const bool has_ext =
            results.size() > ext.size() && results.compare(results.size() - ext.size(), ext.size(), ext) == 0;
        // The summary is placed beside the results: "tourney.jsonl" leads to
        // "tourney.summary.json".
        summary = (has_ext ? results.substr(0, results.size() - ext.size()) : results) + ".summary.json";
    }
    rs.summary_path = summary;
    rs.replays_dir = replays;
    rs.keep = keep == "loss" ? KeepReplays::loss : keep == "crash" ? KeepReplays::crash : KeepReplays::all;
    rs.replay_io = replay_io;
    rs.draw = draw;
    rs.log_dir = log_dir;
    if (replay_io && replays.empty()) return fail("--replay-io needs --replays");
    if (draw && replays.empty()) return fail("--draw needs --replays");
    // Every seat of a match thinks at once: a match wants a core per seat.
    const int cores = hardware_cores();
    // The division rounds down so that the default does not ask for more cores than there are: 16
    // cores and 4 seats give 4 matches, 6 cores and 4 seats give 1. With fewer cores than seats it
    // would be 0, so at least one match runs.
    if (!conc_opt->count()) concurrency = std::max(1, cores / t.seats);
    rs.concurrency = concurrency;
    rs.progress = progress == "tty" ? ProgressStyle::tty
        : progress == "plain"       ? ProgressStyle::plain
                                    : ProgressStyle::automatic;
    if (!sprt_values.empty()) {
        if (!parse_sprt(sprt_values, rs.sprt, err)) return fail(err);
        rs.sprt_on = true;
        // Two bots form a pair by themselves, except in ffa, where --baseline has to be given even
        // then.
        const bool pair = t.baseline || (t.format != Format::ffa && t.bots.size() == 2);
        if (!pair)
            return fail(
                "--sprt tests one pair: name the baseline (the second bot) with --baseline, or play two bots; the "
                "candidate against a mix of bots has no single Elo to test");
    }
    // Reached by an explicit -j, or by a single match with more seats than cores. With -j 6, 4
    // seats and 16 cores, 24 bots may think at once. It warns and goes on, because bots that
    // answer fast may still keep the limit; without a time limit there is nothing to miss.
    if (!t.no_timeout && concurrency * t.seats > cores)
        std::cerr << "tourney: warning: " << concurrency << (concurrency == 1 ? " match" : " matches") << " of "
                  << t.seats << " seats at once keep up to " << concurrency * t.seats << " bots thinking on " << cores
                  << (cores == 1 ? " core" : " cores") << "; bots that think near the " << t.timeout_ms
                  << " ms limit will time out (timeouts per bot are in the summary)\n";
    rs.resume_command = shell_quote_args(argc, argv);
    // From here the runner decides the exit status; an existing results file is picked up again
    // and added to.
    return run_tournament(t, rs);
}
