// The player's command line: parameter files, profiles, the printed
// parameter table and the help, through the real binary.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bot/params_file.hpp"
#include "tests/player/run_player.hpp"

namespace {

// The profiles as the player lists them: adding one changes no test.
std::string profile_list() {
    std::string names;
    for (const kavro::bot::Profile& p : kavro::bot::profiles()) names += std::string(names.empty() ? "" : " ") + p.name;
    return names;
}

}  // namespace

namespace kavro {
namespace {

using test::Outcome;
using test::run_program;
using test::slurp;

int exit_status(const Outcome& r) { return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1; }

class PlayerOptions : public testing::Test {
protected:
    std::string dir = testing::TempDir() + "/player_options_" + std::to_string(getpid());
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string file(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// Runs the player with a pipe holding `waiting` as its standard input and
// returns what the pipe still holds after the player ended in `left`.
Outcome run_on_pipe(const std::vector<std::string>& args, const std::string& waiting, std::string& left) {
    // The writing end is closed first, so that a player that reads gets the
    // text and the end of its input rather than waiting.
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    EXPECT_EQ(write(fds[1], waiting.data(), waiting.size()), static_cast<ssize_t>(waiting.size()));
    close(fds[1]);
    const Outcome r = run_program(KAVRO_PLAYER_BIN, args, "", fds[0]);
    left.clear();
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) left.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    return r;
}

TEST_F(PlayerOptions, FaultsAreOneLineAndExitTwoBeforeTheMatch) {
    const std::string unknown = file("unknown.params", "# tuned\nhorizon = 12\nhorizon_two = 3\n");
    const std::string low = file("low.params", "horizon = 5\n");
    const std::string twice = file("twice.params", "horizon = 12\nhorizon=12\n");
    const std::string junk = file("junk.params", "\n\nhorizon = 12 ticks\n");
    struct Case {
        std::vector<std::string> args;
        std::string line;  // the whole standard error
    } const cases[] = {
        {{"--params", unknown}, unknown + ":3: unknown parameter 'horizon_two'"},
        {{"--params", low}, low + ":1: horizon: '5' is outside its range [6, 16]"},
        {{"--params", twice}, twice + ":2: horizon set twice (first on line 1)"},
        {{"--profile", "default", "--params", junk}, junk + ":3: horizon: '12 ticks' is not a decimal integer"},
        {{"--print-params", "--params", junk}, junk + ":3: horizon: '12 ticks' is not a decimal integer"},
        {{"--params", dir + "/none.params"}, dir + "/none.params: cannot open: No such file or directory"},
        {{"--profile", "strongest"}, "unknown profile 'strongest'; the profiles are: " + profile_list()},
        {{"--params"}, "--params wants a value (see player --help)"},
        {{"--params", low, "--params", low}, "--params given twice"},
        {{"--profile", "default", "--fast"}, "unknown argument '--fast' (see player --help)"},
        {{"--params=" + low}, "unknown argument '--params=" + low + "' (see player --help)"},
    };
    const std::string waiting = slurp(KAVRO_SAMPLE_MATCH);
    ASSERT_FALSE(waiting.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string left;
        const Outcome r = run_on_pipe(c.args, waiting.substr(0, 4096), left);
        EXPECT_EQ(exit_status(r), 2);
        EXPECT_EQ(r.err, "player: " + c.line + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(left, waiting.substr(0, 4096)) << "the player read its input";
    }
}

// The rows of a printed table, the header lines left out.
std::vector<std::string> rows(const std::string& table) {
    std::vector<std::string> v;
    std::istringstream in(table);
    for (std::string l; std::getline(in, l);)
        if (!l.empty() && l[0] != '#') v.push_back(l);
    return v;
}

TEST_F(PlayerOptions, PrintParamsShowsTheValuesInForceWithoutReadingInput) {
    std::string left;
    const Outcome plain = run_on_pipe({"--print-params"}, "KAVRO 1\n", left);
    EXPECT_EQ(exit_status(plain), 0);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(left, "KAVRO 1\n");
    EXPECT_EQ(plain.out.rfind("# Parameters in force: profile default\n", 0), 0u) << plain.out;
    const std::vector<std::string> defaults = rows(plain.out);
    ASSERT_FALSE(defaults.empty());
    EXPECT_EQ(defaults[1], "horizon, 11, 6, 16, 1, 0.002  # ticks");

    const std::string tuned = file("tuned.params", "horizon = 9  # shorter\n");
    const Outcome r = run_on_pipe({"--params", tuned, "--print-params"}, "KAVRO 1\n", left);
    EXPECT_EQ(exit_status(r), 0);
    EXPECT_EQ(left, "KAVRO 1\n");
    EXPECT_NE(r.out.find("# Parameters in force: profile default, --params " + tuned + "\n"), std::string::npos);
    std::vector<std::string> want = defaults;
    want[1] = "horizon, 9, 6, 16, 1, 0.002  # ticks";
    EXPECT_EQ(rows(r.out), want);

    // The table turned into `name = start` lines is a parameter file that
    // gives the same set back.
    std::string round;
    for (const std::string& row : rows(r.out)) {
        const std::size_t c1 = row.find(", "), c2 = row.find(',', c1 + 2);
        round += row.substr(0, c1) + " = " + row.substr(c1 + 2, c2 - c1 - 2) + "\n";
    }
    const Outcome back = run_program(KAVRO_PLAYER_BIN, {"--print-params", "--params", file("round.params", round)}, "");
    EXPECT_EQ(exit_status(back), 0) << back.err;
    EXPECT_EQ(rows(back.out), want);
}

#ifdef KAVRO_PLAYER_UNLIMITED_BIN
// The player without a time budget takes the same options and answers as a
// pure function of its input and parameters.
TEST_F(PlayerOptions, ParametersReachTheBot) {
    const char* const bin = KAVRO_PLAYER_UNLIMITED_BIN;
    const std::string match = slurp(KAVRO_SAMPLE_MATCH);
    const Outcome plain = run_program(bin, {}, match);
    ASSERT_TRUE(plain.exited_zero());
    ASSERT_FALSE(plain.out.empty());
    const std::string comments = file("comments.params", "# nothing set\n");
    for (const std::vector<std::string>& same : std::vector<std::vector<std::string>>{
             {"--profile", "default"}, {"--params", comments}, {"--profile", "default", "--params", comments}}) {
        const Outcome r = run_program(bin, same, match);
        EXPECT_TRUE(r.exited_zero()) << same.back();
        EXPECT_EQ(r.err, "") << same.back();
        EXPECT_EQ(r.out, plain.out) << same.back();
    }
    // A set that changes what the bot does: the answers change with it.
    const Outcome other =
        run_program(bin, {"--params", file("short.params", "horizon = 6\nhorizon_one_enemy = 8\n")}, match);
    EXPECT_TRUE(other.exited_zero());
    EXPECT_EQ(std::count(other.out.begin(), other.out.end(), '\n'),
              std::count(plain.out.begin(), plain.out.end(), '\n'));
    EXPECT_NE(other.out, plain.out);
    const Outcome bad = run_program(bin, {"--profile", "none"}, match);
    EXPECT_EQ(exit_status(bad), 2);
    EXPECT_EQ(bad.err, "player_unlimited: unknown profile 'none'; the profiles are: " + profile_list() + "\n");
}
#endif

TEST_F(PlayerOptions, HelpNamesTheOptions) {
    const Outcome r = run_program(KAVRO_PLAYER_BIN, {"--help"}, "");
    EXPECT_EQ(exit_status(r), 0);
    EXPECT_EQ(r.err, "");
    for (const char* option : {"--profile NAME", "--params FILE", "--print-params", "--version", "profiles: default"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace kavro
