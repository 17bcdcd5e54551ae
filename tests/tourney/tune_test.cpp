// `tourney tune` as its users run it, with a stand-in bot whose chance to
// win a game falls with its parameters' distance to a known optimum:
// convergence through the real runner, resume after an interrupt, the
// batch path through run-job, and bad inputs.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "tests/tourney/cli.hpp"
#include "tourney/tune.hpp"

using namespace tourney_cli;

namespace {

// The start (0, 20) lies about 42.4 from the optimum (30, -10) that tune_args sets, so a tune has
// real ground to cover. The leading `#` line also makes these runs go through the parameter
// reader's handling of comments.
const std::string kParams =
    "# name, start, min, max, c_end, r_end\nx, 0, -100, 100, 10, 0.1\ny, 20, -100, 100, 10, 0.1\n";

// Overwrites the same params.txt on each call, so one directory can serve several parameter texts
// in turn. The stream is a temporary that closes at the end of its statement, so the text is on
// disk before a tune starts.
std::string write_params(const std::string& dir, const std::string& text = kParams) {
    const std::string path = dir + "/params.txt";
    std::ofstream(path) << text;
    return path;
}

// A tune of the stand-in: optimum x = 30, y = -10; games of 3 ticks.
std::vector<std::string> tune_args(const std::string& params, const std::string& dir, int iterations,
                                   std::vector<std::string> extra = {}) {
    // Order matters to callers: index 3 is the player command, which one test replaces, and
    // `extra` goes last, so the final element is the value of the last extra option, which the
    // resume test changes.
    std::vector<std::string> a = {
        "tune",         params,
        "--player",     std::string(KAVRO_TUNE_BOT) + " --optimum x=30 --optimum y=-10 --width 30",
        "-n",           std::to_string(iterations),
        "-d",           dir,
        "--ticks",      "3",
        "--no-timeout", "--progress",
        "plain"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

// Throws if the file holds no valid JSON, which fails the test; the polling loop below parses
// without exceptions instead.
json state(const std::string& dir) { return json::parse(slurp(dir + "/state.json")); }

// The state without what names the run's own directory.
json tune_of(json s) {
    // `s` is a copy, so the caller's state keeps its inputs.
    s.erase("inputs");
    return s;
}

TEST(TourneyTune, ConvergesTowardsTheOptimumOfANoisyObjective) {
    const std::string dir = temp_dir("tune_converge");
    const std::string params = write_params(dir);
    const Outcome o = tourney(tune_args(params, dir + "/t", 80, {"-j", "2"}), dir);
    ASSERT_EQ(o.code, 0) << o.err;
    const json s = state(dir + "/t");
    ASSERT_EQ(s["iteration"], 80);
    const double x = s["theta"][0], y = s["theta"][1];
    const double start = std::hypot(0 - 30, 20 - -10), end = std::hypot(x - 30, y - -10);
    // The start distance is hypot(30, 30) = 42.4, so the end must lie within about 14.1 of the
    // optimum. The bound is loose because the games are noisy.
    EXPECT_LT(end, start / 3) << x << ", " << y;
    // The values ready to be a profile, as played.
    EXPECT_NE(o.out.find("x = " + std::to_string(std::llround(x)) + "\n"), std::string::npos) << o.out;
    // Progress lines: iteration/N and the running result.
    EXPECT_NE(o.err.find("iteration 80/80"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("recent "), std::string::npos) << o.err;
}

TEST(TourneyTune, ResumeAfterAnInterruptEqualsAnUninterruptedTuneWhateverTheConcurrency) {
    const std::string dir = temp_dir("tune_resume");
    const std::string params = write_params(dir);
    const int n = 24;
    ASSERT_EQ(tourney(tune_args(params, dir + "/whole", n, {"--batch", "4", "-j", "1"}), dir).code, 0);

    // Ctrl-C once the state holds a few batches; the run stops after the
    // running matches, the half-played batch is played again on resume.
    const std::vector<std::string> args = tune_args(params, dir + "/cut", n, {"--batch", "4", "-j", "2"});
    // Started in the background, since the test needs the process id to interrupt the tune while
    // it runs.
    const pid_t pid = spawn(args, dir + "/o1", dir + "/e1");
    // Waits at most 600 x 20 ms = 12 s for iteration 8, two batches of 4. If that never comes, the
    // signal is sent anyway and the assertions below judge the outcome.
    for (int i = 0; i < 600; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string text = slurp(dir + "/cut/state.json");
        // Parsing without exceptions turns text that is not yet valid JSON into a discarded value,
        // so the loop just polls again.
        const json j = json::parse(text, nullptr, false);
        if (!j.is_discarded() && j.value("iteration", 0) >= 8) break;
    }
    kill(pid, SIGINT);
    const int code = wait_exit(pid);
    const json cut = state(dir + "/cut");
    // Guards the rest of the test: a tune that had already finished would leave nothing to resume,
    // and the final comparison would prove little.
    ASSERT_LT(cut["iteration"].get<int>(), n) << "the tune ended before the interrupt";
    // 130 is the shell convention for an end by SIGINT, 128 + 2.
    EXPECT_EQ(code, 130) << slurp(dir + "/e1");
    // The state advances by whole batches of 4 only, so a half-played batch leaves no trace in the
    // iteration count.
    EXPECT_EQ(cut["iteration"].get<int>() % 4, 0);
    EXPECT_NE(slurp(dir + "/e1").find("to resume"), std::string::npos);

    std::vector<std::string> again = args;
    again[again.size() - 1] = "1";  // -j 1 now
    const Outcome r = tourney(again, dir);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("resuming at iteration"), std::string::npos) << r.err;
    // Exact equality, floating-point values included: a result that depended on the order in which
    // parallel matches finish, or on where the run was cut, would show here.
    EXPECT_EQ(tune_of(state(dir + "/cut")), tune_of(state(dir + "/whole")));
}

TEST(TourneyTune, BatchesPlayedByRunJobAndMergedEqualALocalTune) {
    const std::string dir = temp_dir("tune_batches");
    const std::string params = write_params(dir);
    const int n = 6;
    ASSERT_EQ(tourney(tune_args(params, dir + "/local", n, {"--batch", "4"}), dir).code, 0);
    const std::vector<std::string> args = tune_args(params, dir + "/dist", n, {"--batch", "4"});
    // Six iterations in batches of 4 make two rounds, of 4 and then 2 iterations. Each round must
    // plan, play and merge in that order, as the next plan starts from the merged state.
    for (int b = 0; b < 2; ++b) {
        std::vector<std::string> plan = args;
        plan.push_back("--plan-batch");
        const Outcome p = tourney(plan, dir);
        ASSERT_EQ(p.code, 0) << p.err;
        // The first line of the planning output is the path of the job file.
        const std::string jobs = p.out.substr(0, p.out.find('\n'));
        const std::string out = dir + "/res" + std::to_string(b);
        // Merging before the matches are played applies nothing.
        std::vector<std::string> merge = args;
        merge.insert(merge.end(), {"--merge-batch", out});
        // The directory exists but holds no results yet, so the early merge has to fail on the
        // matches it misses.
        fsys::create_directories(out);
        const Outcome early = tourney(merge, dir);
        EXPECT_EQ(early.code, 1);
        EXPECT_NE(early.err.find("misses"), std::string::npos) << early.err;
        // Shards of two matches, as several hosts would play them.
        const std::string lines = slurp(jobs);
        const auto shards = std::count(lines.begin(), lines.end(), '\n') / 2;
        // Each iteration is two matches: 4 iterations give 8 jobs or 4 shards of two, and the last
        // 2 iterations give 4 jobs or 2 shards.
        EXPECT_EQ(shards, b == 0 ? 4 : 2);
        for (int i = 0; i < shards; ++i)
            ASSERT_EQ(
                tourney({"run-job", jobs, "--index", std::to_string(i), "--count", "2", "--out", out, "-q"}, dir).code,
                0);
        const Outcome m = tourney(merge, dir);
        ASSERT_EQ(m.code, 0) << m.err;
    }
    EXPECT_EQ(tune_of(state(dir + "/dist")), tune_of(state(dir + "/local")));
    std::vector<std::string> plan = args;
    plan.push_back("--plan-batch");
    EXPECT_EQ(tourney(plan, dir).code, 1);  // complete
}

TEST(TourneyTune, BadInputsExitWithOneMessage) {
    const std::string dir = temp_dir("tune_bad");
    struct Case {
        std::string params;
        std::vector<std::string> extra;
        std::string want;
    };
    // `want` is the start of the message after "tourney: ", and for parameter errors after the
    // directory too.
    const Case cases[] = {
        {"x, 0, -100, 100, 10\n", {}, "params.txt:1: want `name, start, min, max, c_end, r_end`"},
        {"x, 0, 100, -100, 10, 0.002\n", {}, "params.txt:1: x: min must be below max"},
        {"x, 200, -100, 100, 10, 0.002\n", {}, "params.txt:1: x: start outside [min, max]"},
        {"x, 0, -100, 100, 0, 0.002\n", {}, "params.txt:1: x: c_end must be above 0"},
        {kParams, {"--alpha", "0"}, "alpha must be in (0, 1]"},
        {kParams, {"--plan-batch", "--merge-batch", "x"}, "--plan-batch and --merge-batch are two steps"},
    };
    for (const Case& c : cases) {
        const std::string params = write_params(dir, c.params);
        // Clears what an earlier case may have left, so that the check for an absent state.json
        // speaks of this case alone.
        fsys::remove_all(dir + "/t");
        const Outcome o = tourney(tune_args(params, dir + "/t", 10, c.extra), dir);
        EXPECT_EQ(o.code, 2) << c.want;
        const std::string where = c.want.rfind("params.txt", 0) == 0 ? dir + "/" : "";
        // rfind from position 0 matches at the very start only, so nothing may be printed before
        // the message.
        EXPECT_EQ(o.err.rfind("tourney: " + where + c.want, 0), 0u) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_FALSE(fsys::exists(dir + "/t/state.json")) << c.want;
    }
    // A player command that fails before its first answer makes every game
    // a draw: the tune stops rather than learn nothing.
    {
        const std::string params = write_params(dir);
        fsys::remove_all(dir + "/t");
        std::vector<std::string> args = tune_args(params, dir + "/t", 8);
        args[3] = std::string(KAVRO_TUNE_BOT) + " --no-such-option 1";
        const Outcome o = tourney(args, dir);
        // A failure while playing exits with 1, unlike the 2 of rejected inputs, and the state
        // stays at iteration 0.
        EXPECT_EQ(o.code, 1);
        EXPECT_NE(o.err.find("no bot of this batch answered a single tick"), std::string::npos) << o.err;
        EXPECT_EQ(state(dir + "/t")["iteration"], 0);
    }
    // A state of other hyperparameters is refused and left as it was.
    const std::string params = write_params(dir);
    fsys::remove_all(dir + "/t");
    ASSERT_EQ(tourney(tune_args(params, dir + "/t", 2), dir).code, 0);
    // Kept as raw bytes, so that even a rewrite with equal values but another layout would be
    // noticed.
    const std::string before = slurp(dir + "/t/state.json");
    const Outcome o = tourney(tune_args(params, dir + "/t", 2, {"--gamma", "0.2"}), dir);
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("hyper.gamma differs"), std::string::npos) << o.err;
    EXPECT_EQ(slurp(dir + "/t/state.json"), before);
}

TEST(TourneyTune, ProgressLineFitsItsWidth) {
    kavro::tourney::TuneProgress p;
    p.done = 12345;
    p.total = 20000;
    // 3725 s is 1 h 2 min 5 s, shown as 1h02m with the seconds dropped.
    p.eta_s = 3725;
    p.recent = -0.126;
    p.wins = 4000;
    p.draws = 16000;
    p.losses = 4690;
    // Width 0 means no limit and gives the longest form.
    const std::string full = kavro::tourney::tune_progress_line(p, 0);
    EXPECT_EQ(full, "iteration 12345/20000, ETA 1h02m | theta+ W-D-L 4000-16000-4690, recent -0.13");
    for (std::size_t w : {80u, 60u, 40u, 20u, 8u}) {
        const std::string l = kavro::tourney::tune_progress_line(p, w);
        // Strictly shorter than the width, so one column stays free.
        EXPECT_LT(l.size(), w) << l;
        // The count must survive shortening. At width 8 it cannot, as "12345/20000" alone takes 11
        // characters, so the check is waived below 12.
        EXPECT_EQ(l.rfind("12345/2000", 0) == 0 || l.rfind("iteration 12345/20000", 0) == 0 || w < 12, true) << l;
    }
    // This form is 60 characters long, so 61 is the smallest width that still admits it.
    EXPECT_EQ(kavro::tourney::tune_progress_line(p, 61),
              "12345/20000 ETA 1h02m | W-D-L 4000-16000-4690 | recent -0.13");
}

}  // namespace
