// The tourney program as its users run it: termination classes with
// misbehaving bots, resume after an interrupt, a cut last line, the
// progress line on a terminal and in a log, and statistics from the file.
#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/tourney/cli.hpp"
#include "tourney/runner.hpp"

using nlohmann::json;
namespace fsys = std::filesystem;

namespace {

using namespace tourney_cli;

const std::string kMaps = KAVRO_MAPS_DIR;

// Runs tourney on a pseudo-terminal of this many columns (0: the default
// size); out holds everything it drew.
Outcome on_terminal(const std::vector<std::string>& args, unsigned short columns = 0) {
    int master = -1;
    winsize ws{};
    ws.ws_col = columns;
    ws.ws_row = 24;
    Outcome r;
    // The child gets the terminal as its input, output and error stream, so both streams land in
    // out together. A null size leaves the default in place.
    const pid_t pid = forkpty(&master, nullptr, nullptr, columns ? &ws : nullptr);
    if (pid < 0) {
        r.code = -1;
        return r;
    }
    if (pid == 0) exec_tourney(args);
    char buf[4096];
    // The output is drained before the wait, since a child that fills the terminal's buffer would
    // block and never exit. On Linux the read fails with an error, not a plain end of file, once
    // the child's side is closed, so any result of 0 or less ends the loop.
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) r.out.append(buf, static_cast<std::size_t>(n));
    close(master);
    r.code = wait_exit(pid);
    return r;
}

// A record without what depends on the clock.
json timeless(json r) {
    // Wall time and response times differ from run to run even when the game is identical. The
    // record is taken by value, so the caller's copy keeps them.
    r.erase("time");
    for (json& s : r["seats"]) s.erase("response_ms");
    return r;
}

// Matches running side by side finish in varying order, so records are compared by id and not by
// line. A repeated id would overwrite the earlier record unseen, which is why callers that care
// check the number of lines too.
std::map<std::int64_t, json> by_id(const std::vector<json>& recs) {
    std::map<std::int64_t, json> m;
    for (const json& r : recs) m[r["id"].get<std::int64_t>()] = timeless(r);
    return m;
}

// Counts newlines, so a last line still being written is not included, and a missing file counts
// as 0.
std::size_t count_lines(const std::string& path) {
    const std::string t = slurp(path);
    return static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n'));
}

// Deterministic bots without time limits: the same matches every time, on
// the default book (a generated map per round).
std::vector<std::string> det_gauntlet(const std::string& results, int rounds) {
    // Three bots make two opponents for the first, in both seat orders: 4 matches a round, so 8
    // rounds give 32. "run" comes first, so tests add options just after it, at begin() + 1. The
    // random bot has a fixed seed, without which two runs could not be compared.
    return {"run",
            "-o",
            results,
            "--no-timeout",
            "--ticks",
            "150",
            "-r",
            std::to_string(rounds),
            "--progress",
            "plain",
            KAVRO_HEURISTIC_BOT,
            std::string(KAVRO_RANDOM_BOT) + " --seed 5",
            KAVRO_IDLE_BOT};
}

}  // namespace

TEST(TourneyRun, MisbehavingBotsAreClassifiedAndForfeit) {
    const std::string dir = temp_dir("classes");
    const std::string fake = KAVRO_FAKE_BOT;
    // The first bot meets each of the seven others in both seatings on one map, hence 14 matches.
    // Limits are short to keep the silent bots cheap, with a longer one for the first answer.
    // Names are given because six of the bots are the same program with different arguments.
    const Outcome r = tourney({"run",
                               "-o",
                               dir + "/r.jsonl",
                               "--ticks",
                               "20",
                               "--timeout",
                               "150",
                               "--first-timeout",
                               "2000",
                               "-j",
                               "2",
                               "--progress",
                               "plain",
                               "-m",
                               kMaps + "/bridges.map",
                               "--replays",
                               dir + "/replays",
                               "--replays-on",
                               "crash",
                               KAVRO_IDLE_BOT,
                               fake + " echo",
                               fake + " crash 5",
                               fake + " exit 4",
                               fake + " deaf",
                               fake + " mute",
                               fake + " garbage",
                               fake + " late 3 400",
                               "--name",
                               "idle",
                               "--name",
                               "echo",
                               "--name",
                               "crash",
                               "--name",
                               "exit",
                               "--name",
                               "deaf",
                               "--name",
                               "mute",
                               "--name",
                               "garbage",
                               "--name",
                               "late"},
                              dir);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto recs = records(dir + "/r.jsonl");
    ASSERT_EQ(recs.size(), 14u);
    // On a loaded machine a well-behaved bot may miss a deadline now and
    // then (timeout); it never becomes a fault.
    const std::map<std::string, std::set<std::string>> expect = {{"echo", {"normal", "timeout"}},
                                                                 {"crash", {"crash"}},
                                                                 {"exit", {"crash"}},
                                                                 {"deaf", {"stall"}},
                                                                 {"mute", {"stall"}},
                                                                 {"garbage", {"malformed"}},
                                                                 {"late", {"timeout"}}};
    for (const json& rec : recs) {
        std::string opp;
        int idle_place = 0, opp_place = 0;
        // The two bots swap seats between games, so they are told apart by name and not by seat
        // index.
        for (const json& s : rec["seats"]) {
            if (s["bot"] == "idle") {
                idle_place = s["place"];
                EXPECT_TRUE(s["class"] == "normal" || s["class"] == "timeout") << s.dump();
            } else {
                opp = s["bot"];
                opp_place = s["place"];
            }
        }
        SCOPED_TRACE(opp);
        std::string opp_class;
        for (const json& s : rec["seats"])
            if (s["bot"] == opp) opp_class = s["class"];
        // at() throws on a name missing from the table, so an unexpected bot fails the test.
        EXPECT_TRUE(expect.at(opp).count(opp_class)) << rec.dump();
        // A crash or a stall loses; timeouts and malformed lines play on.
        if (opp == "crash" || opp == "exit" || opp == "deaf" || opp == "mute") {
            EXPECT_EQ(idle_place, 1);
            EXPECT_EQ(opp_place, 2);
        }
        // Only matches that did not end normally keep their replay.
        EXPECT_EQ(rec.contains("replay"), rec["termination"] != "normal") << rec.dump();
        if (rec.contains("replay")) {
            EXPECT_TRUE(fsys::exists(rec["replay"].get<std::string>()));
        }
    }
    std::size_t kept = 0;
    for (const json& rec : recs) kept += rec.contains("replay");
    // Six misbehaving opponents with two games each give at least 12 replays. The two echo games
    // may add to that if a deadline is missed on a busy machine, so the count has no fixed value.
    EXPECT_GE(kept, 12u);
    // The directory must hold as many entries as there are records naming a replay, so a discarded
    // replay leaves no file behind.
    EXPECT_EQ(
        static_cast<std::size_t>(std::distance(fsys::directory_iterator(dir + "/replays"), fsys::directory_iterator())),
        kept);
    // The table keeps the fault classes apart per bot.
    EXPECT_NE(r.out.find("crash 2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("stall 2"), std::string::npos) << r.out;
}

TEST(TourneyRun, ResumeAfterInterruptsEqualsAnUninterruptedRun) {
    const std::string dir = temp_dir("resume");
    const std::string whole = dir + "/whole.jsonl", parts = dir + "/parts.jsonl";
    // The reference is one undisturbed run of the same matches; parts is filled by two interrupted
    // runs and a last one that completes it.
    const Outcome full = tourney(det_gauntlet(whole, 8), dir);
    ASSERT_EQ(full.code, 0) << full.err;
    ASSERT_EQ(count_lines(whole), 32u);

    // First Ctrl-C: running matches finish; second Ctrl-C: they are
    // abandoned. Each time the command to resume is printed.
    auto args = det_gauntlet(parts, 8);
    // Two matches at once leave one in progress at the moment of the interrupt. The reference run
    // has no -j option, so the comparison also shows that concurrency does not alter the games.
    args.insert(args.begin() + 1, {"-j", "2"});
    for (int presses : {1, 2}) {
        // The second pass resumes the file left by the first, so progress is measured from the
        // lines already there.
        const std::size_t before = count_lines(parts);
        const pid_t pid = spawn(args, dir + "/o.txt", dir + "/e.txt");
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Three new lines prove that the program has started and is playing before it gets the
        // signal. The 60 second limit ends the polling if no lines appear.
        while (count_lines(parts) < before + 3 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int i = 0; i < presses; ++i) {
            kill(pid, SIGINT);
            // Signals of the same kind do not queue: a second SIGINT sent while the first is
            // pending would merge with it and count as one press. The pause gives the program time
            // to take the first.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // 130 is 128 plus SIGINT's number 2, the usual code for a program ended by Ctrl-C.
        EXPECT_EQ(wait_exit(pid), 130) << slurp(dir + "/e.txt");
        const std::string err = slurp(dir + "/e.txt");
        EXPECT_NE(err.find("to resume:"), std::string::npos) << err;
        EXPECT_NE(err.find(parts), std::string::npos) << err;
        EXPECT_LT(count_lines(parts), 32u) << "the interrupt came too late to test anything";
    }
    // Resume: plays only what is missing.
    const Outcome rest = tourney(args, dir);
    ASSERT_EQ(rest.code, 0) << rest.err;
    EXPECT_NE(rest.err.find("resuming:"), std::string::npos);
    const auto a = records(whole), b = records(parts);
    // The line count comes first because by_id would hide a match that was played and recorded
    // twice.
    ASSERT_EQ(b.size(), 32u);
    EXPECT_EQ(by_id(a), by_id(b));
    // Same totals: the tables after the match lists agree.
    EXPECT_EQ(full.out.substr(0, full.out.find("runner:")), rest.out.substr(0, rest.out.find("runner:")));

    // Statistics come from the results file alone.
    const Outcome st = tourney({"stats", "--json", whole}, dir);
    ASSERT_EQ(st.code, 0) << st.err;
    json from_file = json::parse(st.out);
    json summary = json::parse(slurp(dir + "/whole.summary.json"));
    // These parts are removed before comparing: the runner details and the planned count are
    // absent from what stats derives from the records, and cpu is taken out of both sides.
    summary.erase("runner");
    summary.erase("planned");
    summary.erase("cpu");
    from_file.erase("cpu");
    EXPECT_EQ(from_file, summary);
}

TEST(TourneyRun, CutLastLineIsDroppedAndOtherOptionsAreRefused) {
    const std::string dir = temp_dir("cut");
    const std::string path = dir + "/r.jsonl";
    ASSERT_EQ(tourney(det_gauntlet(path, 2), dir).code, 0);
    const auto whole = records(path);
    // Two rounds of 4 matches.
    ASSERT_EQ(whole.size(), 8u);
    // Keep five lines and half of the sixth, as a crash in mid-write would.
    std::string text = slurp(path);
    std::size_t cut = 0;
    // Each pass moves cut to the start of the following line, so after five it stands at the
    // sixth. Keeping 40 more bytes leaves a fragment without a newline.
    for (int i = 0; i < 5; ++i) cut = text.find('\n', cut) + 1;
    text = text.substr(0, cut + 40);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

    const Outcome r = tourney(det_gauntlet(path, 2), dir);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("dropping an incomplete last line"), std::string::npos) << r.err;
    // The five whole records are kept, and the sixth match and the two after it are played again.
    // Being deterministic, they come out equal to the lost ones.
    EXPECT_EQ(by_id(records(path)), by_id(whole));
    // The exact bytes are kept so that the refusals below can be shown to leave the file as it
    // was.
    const std::string done = slurp(path);

    // The same file with other options: refused, nothing touched.
    auto other = det_gauntlet(path, 2);
    // The option goes after "run" and before the bots. It changes the game settings, so the
    // records in the file belong to different matches.
    other.insert(other.begin() + 1, {"--set", "KNIVES=1"});
    const Outcome o = tourney(other, dir);
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("other options"), std::string::npos) << o.err;
    EXPECT_EQ(slurp(path), done);

    // A file another runner is writing is left alone.
    {
        const int held = open(path.c_str(), O_RDONLY);
        // An flock belongs to this open of the file, so an attempt to lock the file through a
        // separate open conflicts with it. A descriptor opened for reading is enough to take the
        // exclusive lock, and closing it below releases the lock.
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        const Outcome busy = tourney(det_gauntlet(path, 2), dir);
        EXPECT_EQ(busy.code, 2);
        EXPECT_NE(busy.err.find("another tourney is writing"), std::string::npos) << busy.err;
        close(held);
        EXPECT_EQ(slurp(path), done);
    }

    // A damaged line before the end is not silently dropped either, by a
    // run or by the statistics.
    const std::string good = slurp(path).substr(0, slurp(path).find('\n') + 1);
    // Only the first is not JSON at all. The others parse but have a wrong type somewhere inside,
    // such as seats as a string or a bot name as a number, so parsing alone must not be taken as
    // proof of a record.
    for (const std::string bad : {"not json", R"({"id":3,"seats":"x"})", R"({"id":3,"seats":[{"bot":3,"place":1}]})",
                                  R"({"id":3,"seats":[{"bot":"a","place":1,"timeouts":"many"}]})",
                                  R"({"id":3,"seats":[],"time":{"wall_s":"slow"}})"}) {
        // The bad line stands second with a good one after it, so it cannot pass for the cut last
        // line that a resumed run may drop. The error must give its number, 2.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << good << bad << "\n" << good;
        const Outcome d = tourney(det_gauntlet(path, 2), dir);
        EXPECT_EQ(d.code, 2) << bad;
        EXPECT_NE(d.err.find(":2: not a match record"), std::string::npos) << d.err;
        const Outcome st = tourney({"stats", path}, dir);
        EXPECT_EQ(st.code, 2) << bad;
        EXPECT_NE(st.err.find("damaged"), std::string::npos) << st.err;
    }
}

TEST(TourneyRun, ProgressRedrawsOnATerminalAndPrintsLinesOtherwise) {
    const std::string dir = temp_dir("progress");
    // Not a terminal: one plain line per finished match.
    auto args = det_gauntlet(dir + "/plain.jsonl", 2);
    // Removes the option and its value so the program chooses the style itself. Both searches run
    // before erase changes the vector, so they find the same position.
    args.erase(std::find(args.begin(), args.end(), "--progress"),
               std::find(args.begin(), args.end(), "--progress") + 2);
    const Outcome plain = tourney(args, dir);
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(plain.err.find('\r'), std::string::npos);
    EXPECT_NE(plain.err.find("8/8 matches"), std::string::npos) << plain.err;
    // At least one line for each of the 8 matches; other messages may add more.
    EXPECT_GE(std::count(plain.err.begin(), plain.err.end(), '\n'), 8);

    // On a terminal: the line is redrawn in place.
    args = det_gauntlet(dir + "/tty.jsonl", 2);
    args.erase(std::find(args.begin(), args.end(), "--progress"),
               std::find(args.begin(), args.end(), "--progress") + 2);
    const Outcome tty = on_terminal(args);
    const std::string& screen = tty.out;
    EXPECT_EQ(tty.code, 0) << screen;
    // Progress text between redraws never ends its line.
    const std::size_t first = screen.find("\r0/8 matches");
    ASSERT_NE(first, std::string::npos) << screen;
    const std::size_t last = screen.find("8/8 matches");
    ASSERT_NE(last, std::string::npos) << screen;
    // Just the stretch from the first drawing to the final count is examined, since ordinary
    // output with line ends comes before or after it.
    const std::string redraws = screen.substr(first, last - first);
    EXPECT_EQ(redraws.find('\n'), std::string::npos) << redraws;
    EXPECT_NE(redraws.find("\r4/8 matches"), std::string::npos) << redraws;
    // This sequence clears to the end of the line; without it a shorter redraw would leave the
    // tail of the longer one on screen.
    EXPECT_NE(redraws.find("\033[K"), std::string::npos);
    EXPECT_NE(screen.find("heuristic vs all: Elo"), std::string::npos);
}

TEST(TourneyRun, FreeForAllWithBaselineAndSprtStop) {
    const std::string dir = temp_dir("ffa");
    const Outcome r = tourney({"run",
                               "-o",
                               dir + "/r.jsonl",
                               "-f",
                               "ffa",
                               "--baseline",
                               "--seats",
                               "4",
                               "--ticks",
                               "200",
                               "--no-timeout",
                               "--gen-maps",
                               "1..3",
                               "-r",
                               "3",
                               "-j",
                               "2",
                               "--progress",
                               "plain",
                               KAVRO_HEURISTIC_BOT,
                               std::string(KAVRO_RANDOM_BOT) + " --seed 1",
                               KAVRO_IDLE_BOT,
                               std::string(KAVRO_RANDOM_BOT) + " --seed 2",
                               "--name",
                               "cand",
                               "--name",
                               "base",
                               "--name",
                               "idle",
                               "--name",
                               "rnd2"},
                              dir);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto recs = records(dir + "/r.jsonl");
    // Three rounds with one rotation per seat: 3 x 4 = 12 matches.
    ASSERT_EQ(recs.size(), 12u);
    for (const json& rec : recs) {
        EXPECT_EQ(rec["seats"].size(), 4u);
        // The recorded rotation is the candidate's seat, as in the plan, so the record can be read
        // without the plan at hand.
        EXPECT_EQ(rec["seats"][rec["rotation"].get<int>()]["bot"], "cand");
    }
    // With the baseline option the headline compares the first two bots directly; without it the
    // candidate is rated against all, as in the progress test.
    EXPECT_NE(r.out.find("cand vs base: Elo"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ratings (Bradley-Terry"), std::string::npos) << r.out;

    // SPRT: a strong bot against an idle one is decided long before the
    // planned 200 matches.
    const Outcome s = tourney({"run", "-o", dir + "/s.jsonl", "--sprt", "0", "50", "--ticks", "200", "--no-timeout",
                               "-r", "100", "-j", "2", "--progress", "plain", KAVRO_HEURISTIC_BOT, KAVRO_IDLE_BOT},
                              dir);
    ASSERT_EQ(s.code, 0) << s.err;
    EXPECT_NE(s.err.find("SPRT decided"), std::string::npos) << s.err;
    EXPECT_NE(s.out.find("H1 accepted"), std::string::npos) << s.out;
    EXPECT_LT(count_lines(dir + "/s.jsonl"), 200u);
}

TEST(TourneyRun, BadCommandLinesGetOneClearError) {
    const std::string dir = temp_dir("bad");
    struct Case {
        std::vector<std::string> args;
        // A fragment of the error that names the actual problem, so a refusal for some other
        // reason fails the case.
        const char* says;
    };
    // For the replay case, 3 rounds on 2 maps make 6 matches, and the third round returns to the
    // first map in both seatings, so 2 are repeats. The same idle bot given twice would have one
    // name twice, so the error points to --name. An unknown map name is answered with maps that do
    // exist, octagon among them.
    const Case cases[] = {
        {{"run", "/nonexistent/bot", KAVRO_IDLE_BOT}, "cannot find"},
        {{"run", KAVRO_IDLE_BOT, KAVRO_IDLE_BOT}, "--name"},
        {{"run", "--gen-maps", "9..1", KAVRO_IDLE_BOT, KAVRO_RANDOM_BOT}, "seed range"},
        {{"run", "--gen-maps", "x", KAVRO_IDLE_BOT, KAVRO_RANDOM_BOT}, "seed range"},
        {{"run", "--sprt", "5", "0", KAVRO_IDLE_BOT, KAVRO_RANDOM_BOT}, "elo0 < elo1"},
        {{"run", "-f", "round-robin", "--sprt", "0", "5", KAVRO_IDLE_BOT, KAVRO_RANDOM_BOT, KAVRO_HEURISTIC_BOT},
         "tests one pair"},
        // The candidate against a mix of bots has no single Elo to test.
        {{"run", "--sprt", "0", "5", KAVRO_IDLE_BOT, KAVRO_RANDOM_BOT, KAVRO_HEURISTIC_BOT}, "--baseline"},
        {{"run", "-f", "round-robin", "--baseline", KAVRO_IDLE_BOT, KAVRO_RANDOM_BOT}, "gauntlet or ffa"},
        // More rounds than maps replay the same games.
        {{"run", "-r", "3", "-m", "bridges", "-m", "octagon", KAVRO_IDLE_BOT, KAVRO_RANDOM_BOT},
         "3 rounds on 2 maps replay 2 of 6 matches"},
        {{"plan", "-r", "2", "-m", "bridges", KAVRO_IDLE_BOT, KAVRO_RANDOM_BOT}, "--gen-maps 1..2"},
        {{"run", "--replay-io", KAVRO_IDLE_BOT, KAVRO_RANDOM_BOT}, "--replay-io needs --replays"},
        {{"run", "--draw", KAVRO_IDLE_BOT, KAVRO_RANDOM_BOT}, "--draw needs --replays"},
        {{"run", "--set", "NOPE=1", KAVRO_IDLE_BOT, KAVRO_RANDOM_BOT}, "unknown setting"},
        {{"stats", "/nonexistent.jsonl"}, "no match records"},
        {{"run", "-m", "no-such-map", KAVRO_IDLE_BOT, KAVRO_RANDOM_BOT}, "octagon"},
    };
    for (const Case& c : cases) {
        const Outcome r = tourney(c.args, dir);
        // Code 2 marks a request that was refused; a job or bot that fails in playing gives 1 in
        // the tests below.
        EXPECT_EQ(r.code, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// The stall limit travels with the job: a bot silent for that many ticks is
// stalled, its match ends there and it forfeits. Processes a bot left
// outside its group are killed and counted in its record.
TEST(TourneyRun, StallLimitTravelsWithTheJobAndLeftoversAreRecorded) {
    const std::string dir = temp_dir("stall");
    const std::string fake = KAVRO_FAKE_BOT;
    // Two bots on one map give a job for each seating, one per line. The first line has the bots
    // in the order given, so seat 0 is the one that leaves processes behind and seat 1 the silent
    // one.
    const Outcome plan = tourney(
        {"plan", "--ticks", "30", "--timeout", "100", "--first-timeout", "300", "--stall-after", "3", "-m", "bridges",
         "--name", "orphans", "--name", "mute", fake + " orphans -1 " + dir + "/left", fake + " mute"},
        dir);
    ASSERT_EQ(plan.code, 0) << plan.err;
    const json job = json::parse(plan.out.substr(0, plan.out.find('\n')));
    EXPECT_EQ(job["stall_after"], 3);
    // The temporary stream is closed at the end of the statement, so the job is complete on disk
    // before the next program reads it as its standard input.
    std::ofstream(dir + "/job.json") << job.dump();
    const Outcome one = tourney({"play"}, dir, dir + "/job.json");
    ASSERT_EQ(one.code, 0) << one.err;
    const json rec = json::parse(one.out);
    EXPECT_EQ(rec["stall_after"], 3);
    // The job allows 30 ticks, but the mute bot misses the first three, which reaches its limit of
    // 3 and ends the match there.
    EXPECT_EQ(rec["ticks"], 3);
    EXPECT_EQ(rec["stall_end"], true);
    EXPECT_EQ(rec["termination"], "stall");
    EXPECT_EQ(rec["seats"][0]["class"], "normal");
    EXPECT_EQ(rec["seats"][0]["place"], 1);
    // Two leftover processes are traced to the seat that started them. The third cannot be tied to
    // a seat and is counted for the match as a whole, so it is not blamed on either bot.
    EXPECT_EQ(rec["seats"][0]["leftovers_killed"], 2);
    EXPECT_EQ(rec["leftovers_killed_unknown_seat"], 1);
    EXPECT_EQ(rec["seats"][1]["class"], "stall");
    EXPECT_EQ(rec["seats"][1]["place"], 2);
    EXPECT_EQ(rec["seats"][1]["leftovers_killed"], 0);
}

TEST(TourneyRun, PlanPrintsJobsThatPlayAnywhere) {
    const std::string dir = temp_dir("jobs");
    const Outcome plan = tourney({"plan", "--ticks", "60", "--no-timeout", "-r", "2", "-m", "bridges", "-m", "octagon",
                                  KAVRO_HEURISTIC_BOT, std::string(KAVRO_RANDOM_BOT) + " --seed 5"},
                                 dir);
    ASSERT_EQ(plan.code, 0) << plan.err;
    std::istringstream lines(plan.out);
    std::string line;
    std::vector<json> jobs;
    while (std::getline(lines, line)) jobs.push_back(json::parse(line));
    // Two rounds in two seatings. The book has two maps, so no round replays another and the plan
    // is accepted.
    ASSERT_EQ(jobs.size(), 4u);
    // A map named as in the arena is found through the build tree's link.
    EXPECT_NE(jobs[0]["map"]["file"].get<std::string>().find("maps/bridges.map"), std::string::npos);

    // A job played on its own gives the record a run gives for that id.
    const Outcome run =
        tourney({"run", "-o", dir + "/r.jsonl", "--ticks", "60", "--no-timeout", "-r", "2", "-m", "bridges", "-m",
                 "octagon", "--progress", "plain", KAVRO_HEURISTIC_BOT, std::string(KAVRO_RANDOM_BOT) + " --seed 5"},
                dir);
    ASSERT_EQ(run.code, 0) << run.err;
    const auto ran = by_id(records(dir + "/r.jsonl"));
    // Ids start at 0 and follow the plan's order, so the fourth job belongs to the record with id
    // 3.
    std::ofstream(dir + "/job.json") << jobs[3].dump();
    const Outcome one = tourney({"play"}, dir, dir + "/job.json");
    ASSERT_EQ(one.code, 0) << one.err;
    // by_id already took the clock values out of the run's records, so the single record needs the
    // same treatment before the comparison.
    EXPECT_EQ(timeless(json::parse(one.out)), ran.at(3));

    // A bot that cannot be started is the host's fault: no record, no game.
    json broken = jobs[0];
    // Just the command of seat 1 changes. The rest of the job stays valid, so the failure comes
    // from starting the bot and not from reading the job.
    broken["seats"][1]["command"] = {"/nonexistent/bot"};
    std::ofstream(dir + "/broken.json") << broken.dump();
    const Outcome b = tourney({"play"}, dir, dir + "/broken.json");
    EXPECT_EQ(b.code, 1) << b.out;
    // Even on failure the standard output holds one JSON object, so whoever handed out the job can
    // tell a host problem from a finished game. The missing seats keep it from being taken for a
    // record.
    const json rec = json::parse(b.out);
    EXPECT_FALSE(rec.contains("seats")) << b.out;
    EXPECT_TRUE(rec.value("bot_unavailable", false)) << b.out;
    EXPECT_NE(b.err.find("bot 'random' cannot start here"), std::string::npos) << b.err;

    // Jobs that cannot be played at all say why.
    struct Case {
        std::string job;
        const char* says;
    };
    json edited = jobs[0];
    // A job carries the hash of its map, so a host with another version of the file refuses it
    // instead of playing a different game under the same id.
    edited["map"]["hash"] = "0000000000000000";
    json bad_setting = jobs[0];
    bad_setting["settings"] = {{"NOPE", 1}};
    // Ordered from unreadable to well formed but unplayable: broken text, an object without the
    // needed fields, a map that does not match, and a setting that does not exist.
    const Case cases[] = {{"not json", "not a JSON object"},
                          {"{}", "malformed job"},
                          {edited.dump(), "changed since"},
                          {bad_setting.dump(), "unknown setting"}};
    for (const Case& c : cases) {
        std::ofstream(dir + "/bad.json", std::ios::trunc) << c.job;
        const Outcome o = tourney({"play"}, dir, dir + "/bad.json");
        EXPECT_EQ(o.code, 1) << c.job;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        // The reason goes to both streams: plain text for a person and a runner_error object for a
        // program reading the output, even when the input was not JSON.
        EXPECT_TRUE(json::parse(o.out).contains("runner_error"));
    }
}

namespace {

// A bot program of the test's own: a shell script in dir.
std::string script_bot(const std::string& dir, const std::string& name, const std::string& body) {
    // The script is written and closed in one statement, then given the owner's execute
    // permission, without which it could not be started as a bot. An existing script of that name
    // is replaced.
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::trunc) << "#!/bin/sh\n" << body << "\n";
    fsys::permissions(path, fsys::perms::owner_all);
    return path;
}

std::vector<std::string> two_bot_run(const std::string& results, const std::string& bot, int rounds) {
    // One match at a time, so the order of events is fixed, and 2 matches a round. The fixed names
    // matter: a test can swap the program behind bot while the records keep calling it mybot.
    return {
        "run",    "-o",   results,      "--no-timeout", "--ticks",           "100", "-r",     std::to_string(rounds),
        "-j",     "1",    "--progress", "plain",        KAVRO_HEURISTIC_BOT, bot,   "--name", "heuristic",
        "--name", "mybot"};
}

}  // namespace

TEST(TourneyRun, ARebuiltBotIsNeverResumedInto) {
    const std::string dir = temp_dir("rebuilt");
    const std::string bot = dir + "/mybot", results = dir + "/r.jsonl";
    // A private copy under a neutral file name lets the test replace the program without touching
    // the real one.
    fsys::copy_file(KAVRO_IDLE_BOT, bot);
    ASSERT_EQ(tourney(two_bot_run(results, bot, 1), dir).code, 0);
    for (const json& rec : records(results))
        for (const json& s : rec["seats"]) EXPECT_EQ(s["identity"].get<std::string>().size(), 64u) << rec.dump();
    const std::string before = slurp(results);

    // The same path, another program: the old records are not its games.
    fsys::copy_file(KAVRO_RANDOM_BOT, bot, fsys::copy_options::overwrite_existing);
    // Asking for a second round gives the run something left to play; without the identity check
    // it would add games of the new program to those of the old.
    const Outcome o = tourney(two_bot_run(results, bot, 2), dir);
    EXPECT_EQ(o.code, 2) << o.err;
    EXPECT_NE(o.err.find("another build of bot 'mybot'"), std::string::npos) << o.err;
    EXPECT_EQ(slurp(results), before);

    // The program back as it was: the run resumes.
    fsys::copy_file(KAVRO_IDLE_BOT, bot, fsys::copy_options::overwrite_existing);
    // The copy is a newly written file, yet it is accepted: what counts is the content and not
    // when the file was made.
    const Outcome back = tourney(two_bot_run(results, bot, 2), dir);
    EXPECT_EQ(back.code, 0) << back.err;
    // The single round played at the start left 2 records, and two rounds plan 4.
    EXPECT_NE(back.err.find("resuming: 2 of 4"), std::string::npos) << back.err;

    // A job list is bound to its programs too: a job played by another
    // build is refused on that host, with no record.
    const Outcome plan = tourney({"plan", "--no-timeout", "--ticks", "50", KAVRO_HEURISTIC_BOT, bot}, dir);
    ASSERT_EQ(plan.code, 0) << plan.err;
    std::ofstream(dir + "/job.json") << plan.out.substr(0, plan.out.find('\n'));
    fsys::copy_file(KAVRO_RANDOM_BOT, bot, fsys::copy_options::overwrite_existing);
    const Outcome play = tourney({"play"}, dir, dir + "/job.json");
    EXPECT_EQ(play.code, 1);
    EXPECT_NE(play.err.find("not the program the tournament was planned with"), std::string::npos) << play.err;
}

TEST(TourneyRun, ABotThatCannotStartStopsTheRunAndIsNoGame) {
    const std::string dir = temp_dir("nostart");
    // It plays its first match and removes itself: every later match
    // would find no program.
    const std::string bot = script_bot(dir, "gone", std::string("rm -f \"$0\"\nexec ") + KAVRO_IDLE_BOT);
    const std::string results = dir + "/r.jsonl";
    const Outcome r = tourney(two_bot_run(results, bot, 3), dir);
    // A bot that cannot be started is treated as a failure of the host and stops the run with 1,
    // in place of a row of forfeits that would distort its rating.
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("bot 'mybot' cannot start here"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no game was counted"), std::string::npos) << r.err;
    const auto recs = records(results);
    // Three rounds plan 6 matches. With one match at a time the first ends before the second finds
    // the program gone, so exactly one record is written.
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0]["termination"], "normal");
    // The table is still printed for the match that was played, and the failed start must not show
    // up in it as a class of its own.
    EXPECT_NE(r.out.find("1 matches (gauntlet)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("could-not-start"), std::string::npos) << r.out;
}

TEST(TourneyRun, LogsAndReplayIoKeepTheBotsStandardError) {
    const std::string dir = temp_dir("logs");
    // Both lines go to standard error before the real bot takes over: one is ordinary text and the
    // other a drawing command. The crash that follows is what makes the run keep the replay under
    // "--replays-on crash".
    const std::string bot = script_bot(
        dir, "noisy",
        std::string("echo 'dying words' >&2\necho '#draw point 1 2' >&2\nexec ") + KAVRO_FAKE_BOT + " crash 3");
    const Outcome r = tourney({"run", "-o", dir + "/r.jsonl", "--ticks", "30", "-j", "1", "--progress", "plain",
                               "--replays", dir + "/replays", "--replays-on", "crash", "--replay-io", "--draw",
                               "--log-dir", dir + "/logs", KAVRO_IDLE_BOT, bot},
                              dir);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto recs = records(dir + "/r.jsonl");
    // One game in each seating, so the noisy bot is checked in seat 0 and in seat 1.
    ASSERT_EQ(recs.size(), 2u);
    for (const json& rec : recs) {
        ASSERT_TRUE(rec.contains("replay")) << rec.dump();
        const json rep = json::parse(slurp(rec["replay"]));
        // The whole replay is searched as text, so the test does not depend on where the captured
        // output is stored.
        EXPECT_NE(rep.dump().find("dying words"), std::string::npos) << rec["replay"];
        const int noisy = rec["seats"][0]["bot"] == "noisy" ? 0 : 1;
        // The drawing lines are held per frame and per seat. The line was written at startup,
        // before any answer, and belongs to the first frame; the ordinary line must not be among
        // the drawings.
        EXPECT_EQ(rep["frames"][0]["draw"][noisy], json::array({"#draw point 1 2"})) << rec["replay"];
        const int seat = rec["seats"][0]["bot"] == "noisy" ? 0 : 1;
        char name[64];
        // The id is padded to six digits, so match 1 gives match-000001. It is read as long long
        // to match the format.
        std::snprintf(name, sizeof name, "/logs/match-%06lld/seat%d.log", rec["id"].get<long long>(), seat);
        EXPECT_NE(slurp(dir + name).find("dying words"), std::string::npos) << name;
        // A bot that wrote nothing leaves no log behind.
        std::snprintf(name, sizeof name, "/logs/match-%06lld/seat%d.log", rec["id"].get<long long>(), 1 - seat);
        EXPECT_FALSE(fsys::exists(dir + name)) << name;
    }
}

TEST(TourneyRun, DefaultConcurrencyLeavesACorePerSeat) {
    const std::string dir = temp_dir("cores");
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts the cores this process may use, which can be fewer than the machine
    // has, for instance in a container. The child inherits the mask, so both work from the same
    // number.
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const int cores = CPU_COUNT(&set);
    const Outcome r = tourney(
        {"run", "-o", dir + "/r.jsonl", "--ticks", "20", "--progress", "plain", KAVRO_IDLE_BOT, KAVRO_RANDOM_BOT}, dir);
    ASSERT_EQ(r.code, 0) << r.err;
    const json summary = json::parse(slurp(dir + "/r.summary.json"));
    // A match has two seats, so half the cores run matches: 8 cores give 4 at a time. The lower
    // bound of 1 keeps a single core working, where the division gives 0.
    EXPECT_EQ(summary["runner"]["concurrency"], std::max(1, cores / 2));
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    // More than a core per seat: a warning that bots may time out.
    const Outcome busy = tourney({"run", "-o", dir + "/busy.jsonl", "--ticks", "20", "-j", std::to_string(cores),
                                  "--progress", "plain", KAVRO_IDLE_BOT, KAVRO_RANDOM_BOT},
                                 dir);
    ASSERT_EQ(busy.code, 0) << busy.err;
    EXPECT_NE(busy.err.find("keep up to " + std::to_string(2 * cores) + " bots thinking on"), std::string::npos)
        << busy.err;
}

// The line is built from plain numbers, so every width can be tested without a terminal or a real
// run.
TEST(TourneyProgress, TheLineKeepsTheMostUsefulFieldsAtEveryWidth) {
    kavro::tourney::ProgressParts p;
    p.done = 137;
    p.total = 20000;
    p.running = 2;
    p.rate = 4.1;
    // 4500 seconds are 75 minutes, shown as 1h15m.
    p.eta_s = 4500;
    p.has_elo = true;
    p.label = "player-new vs player-old";
    p.elo = -12.3;
    p.elo_err = 40.1;
    p.has_llr = true;
    p.llr = 0.45;
    p.lower = -2.94;
    p.upper = 2.94;
    // Width 0 means no limit and gives every field in full, 121 characters with these values.
    const std::string full = kavro::tourney::progress_line(p, 0);
    EXPECT_EQ(full,
              "137/20000 matches (2 running), 4.1/min, ETA 1h15m | player-new vs player-old: Elo -12.3 +/- 40.1 | "
              "LLR 0.45 [-2.94, 2.94]");
    struct Case {
        std::size_t width;
        // Lists what must still be present at this width. A field missing from the list may or may
        // not appear, so the rows set a minimum and not the exact text.
        std::vector<std::string> has;
    };
    // As the width shrinks the LLR outlasts the rest: at 60 its bounds are no longer required, at
    // 50 the ETA is not, and at 30 the Elo is not, while the count and the LLR value are. At 10
    // columns the start of the count is enough.
    const Case cases[] = {
        {200, {"(2 running)", "4.1/min", "ETA 1h15m", "player-new vs player-old", "LLR 0.45 [-2.94, 2.94]"}},
        {100, {"137/20000 matches", "ETA 1h15m", "Elo -12.3 +/- 40.1", "LLR 0.45 [-2.94, 2.94]"}},
        {80, {"137/20000 matches", "ETA 1h15m", "Elo -12.3 +/- 40.1", "LLR 0.45 [-2.94, 2.94]"}},
        {66, {"137/20000", "ETA 1h15m", "Elo -12.3 +/- 40.1", "LLR 0.45 [-2.94, 2.94]"}},
        {60, {"137/20000", "ETA 1h15m", "Elo -12.3 +/- 40.1", "LLR 0.45"}},
        {50, {"137/20000", "Elo -12.3 +/- 40.1", "LLR 0.45"}},
        {30, {"137/20000", "LLR 0.45"}},
        {10, {"137/2000"}},
    };
    for (const Case& c : cases) {
        const std::string line = kavro::tourney::progress_line(p, c.width);
        SCOPED_TRACE(line);
        // Strictly less, so one column stays free: a line that fills the last column can make a
        // terminal wrap, and a carriage return would then no longer reach the start of the line.
        EXPECT_LT(line.size(), c.width);
        for (const std::string& h : c.has) EXPECT_NE(line.find(h), std::string::npos) << c.width << ": " << h;
    }
}

TEST(TourneyProgress, OnASixtyColumnTerminalTheLlrStaysInView) {
    const std::string dir = temp_dir("narrow");
    // Three rounds against one opponent make 6 matches. The SPRT option is what puts an LLR in the
    // line.
    const Outcome tty = on_terminal({"run", "-o", dir + "/r.jsonl", "--no-timeout", "--ticks", "100", "-r", "3",
                                     "--sprt", "0", "5", KAVRO_HEURISTIC_BOT, KAVRO_IDLE_BOT},
                                    60);
    const std::string& screen = tty.out;
    EXPECT_EQ(tty.code, 0) << screen;
    // Every redraw fits in the 60 columns and shows the LLR once known.
    const std::string progress = screen.substr(0, screen.find("\r\n"));
    std::size_t redraws = 0, with_llr = 0;
    // Each carriage return starts a new drawing, and its text runs to the following one. For the
    // last drawing the search finds nothing, and substr then takes all that is left.
    for (std::size_t at = progress.find('\r'); at != std::string::npos; at = progress.find('\r', at + 1)) {
        std::string line = progress.substr(at + 1, progress.find('\r', at + 1) - at - 1);
        // The clearing sequence takes up no column, so it is cut off before the length is
        // measured.
        line = line.substr(0, line.find("\033[K"));
        EXPECT_LT(line.size(), 60u) << line;
        ++redraws;
        with_llr += line.find("LLR ") != std::string::npos;
    }
    EXPECT_GE(redraws, 3u) << progress;
    // Early drawings may come before there is a value to show, so one with the LLR is enough.
    EXPECT_GE(with_llr, 1u) << progress;
    // The count is followed by a space and not by a particular word, because a narrow line may
    // drop "matches".
    EXPECT_NE(progress.find("\r6/6 "), std::string::npos) << progress;
}
