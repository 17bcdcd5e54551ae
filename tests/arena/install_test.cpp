// What a moved or installed tree relies on: the arena finds maps by name
// beside its own executable, and both programs tell their version.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "arena/mapfile.hpp"
#include "arena/maplookup.hpp"

extern char** environ;

namespace kavro::arena {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

struct Outcome {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string out, err;
};

// Runs argv in dir with the file `input` (or nothing) as standard input.
Outcome run(const std::vector<std::string>& args, const fs::path& dir, const std::string& input = "/dev/null") {
    static int serial = 0;
    const fs::path base =
        fs::path(testing::TempDir()) / ("install_test_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
    const std::string out_path = base.string() + ".out", err_path = base.string() + ".err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int ws = 0;
    Outcome r;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0 && waitpid(pid, &ws, 0) == pid)
        r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    posix_spawn_file_actions_destroy(&fa);
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    fs::remove(out_path);
    fs::remove(err_path);
    return r;
}

// A scratch tree laid out like an installation: bin/arena (never run), the
// installed maps directory, and a working directory elsewhere.
class MapLookup : public testing::Test {
protected:
    void SetUp() override {
        root = fs::path(testing::TempDir()) / ("maplookup_" + std::to_string(getpid()));
        fs::remove_all(root);
        dirs = map_dirs_for((root / "prefix/bin/arena").string());
        installed = root / "prefix/share/kavro-player/maps";
        write_file(installed / "octagon.map", "installed octagon");
        write_file(installed / "bridges.map", "installed bridges");
        write_file(installed / "notes.txt", "not a map");
        fs::create_directories(installed / "dir.map");
        work = root / "work";
        fs::create_directories(work);
        old_cwd = fs::current_path();
        fs::current_path(work);
    }
    void TearDown() override {
        fs::current_path(old_cwd);
        fs::remove_all(root);
    }
    fs::path root, installed, work, old_cwd;
    std::vector<std::string> dirs;
};

TEST_F(MapLookup, InstalledLayoutIsFoundRelativeToTheExecutable) {
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs[0], (root / "prefix/bin/maps").string());
    EXPECT_EQ(dirs[1], installed.string());
    EXPECT_EQ(list_maps(dirs), (std::vector<std::string>{"bridges", "octagon"}));
}

TEST_F(MapLookup, NamesPathsAndFilesHere) {
    write_file(work / "bridges.map", "bridges here");
    write_file(work / "sub/octagon.map", "octagon in sub");
    fs::create_directories(work / "octagon");  // a directory is no map file
    struct Case {
        std::string arg, want;  // want: the file's text
    } cases[] = {
        {"octagon", "installed octagon"},      {"octagon.map", "installed octagon"},
        {"bridges", "installed bridges"},  // a name: "bridges" is no file here
        {"bridges.map", "bridges here"},   // a file here wins over the installed map
        {"sub/octagon.map", "octagon in sub"}, {"./bridges.map", "bridges here"},
    };
    for (const Case& c : cases) {
        std::string path, err;
        ASSERT_TRUE(resolve_map(c.arg, dirs, path, err)) << c.arg << ": " << err;
        EXPECT_EQ(slurp(path), c.want) << c.arg << " -> " << path;
    }
}

TEST_F(MapLookup, UnknownNamesListTheMaps) {
    for (const std::string arg : {"nosuch", "nosuch.map", "notes", "dir", "", "octagon.map.map"}) {
        std::string path, err;
        EXPECT_FALSE(resolve_map(arg, dirs, path, err)) << arg << " -> " << path;
        EXPECT_NE(err.find("no map '" + arg + "'"), std::string::npos) << err;
        EXPECT_NE(err.find(installed.string()), std::string::npos) << err;
        EXPECT_NE(err.find("available maps: bridges octagon"), std::string::npos) << err;
    }
    // A path is a path: nothing is looked up for it.
    std::string path, err;
    ASSERT_TRUE(resolve_map("nowhere/octagon", dirs, path, err));
    EXPECT_EQ(path, "nowhere/octagon");
    // Without any map directory the error says so.
    EXPECT_FALSE(resolve_map("octagon", map_dirs_for((root / "empty/bin/arena").string()), path, err));
    EXPECT_NE(err.find("no map directory"), std::string::npos) << err;
}

TEST_F(MapLookup, SparringBotsByBareNameOnly) {
    const std::vector<std::string> bots = bot_dirs_for((root / "prefix/bin/arena").string());
    ASSERT_EQ(bots.size(), 2u);
    const fs::path installed_bots = root / "prefix/libexec/kavro-player/bots";
    EXPECT_EQ(bots[1], installed_bots.string());
    write_file(installed_bots / "heuristic", "#!/bin/sh\n");
    fs::permissions(installed_bots / "heuristic", fs::perms::owner_all);
    write_file(installed_bots / "notes", "not executable");
    fs::create_directories(installed_bots / "subdir");
    write_file(installed_bots / "subdir/random", "#!/bin/sh\n");
    fs::permissions(installed_bots / "subdir/random", fs::perms::owner_all);
    EXPECT_EQ(find_sparring_bot("heuristic", bots), (installed_bots / "heuristic").string());
    // Only an executable file directly in a bot directory: no paths, no
    // climbing out, no directories.
    for (const std::string name : {"notes", "subdir", "subdir/random", "..", ".", "", "../bots/heuristic", "nosuch"})
        EXPECT_EQ(find_sparring_bot(name, bots), "") << name;
}

// The built arena plays a sparring bot given by its bare name.
TEST(ArenaProgram, SparringBotsByName) {
    const fs::path elsewhere = testing::TempDir();
    const Outcome r = run({KAVRO_ARENA, "--map", "octagon", "--ticks", "5", "idle", "random"}, elsewhere);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("idle"), std::string::npos) << r.out;
    const Outcome bad = run({KAVRO_ARENA, "--map", "octagon", "--ticks", "5", "idle", "nosuchbot"}, elsewhere);
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("nosuchbot"), std::string::npos) << bad.err;
}

// The built arena, started from an unrelated directory, plays the source
// tree's maps by name.
TEST(ArenaProgram, MapsByNameFromAnyDirectory) {
    const fs::path elsewhere = testing::TempDir();
    for (const std::string name : {"octagon", "octagon.map", "bridges"}) {
        const std::string file = std::string(KAVRO_MAPS_DIR) + "/" + fs::path(name).stem().string() + ".map";
        const Outcome by_name = run({KAVRO_ARENA, "--map", name, "--print-map"}, elsewhere);
        const Outcome by_path = run({KAVRO_ARENA, "--map", file, "--print-map"}, elsewhere);
        ASSERT_EQ(by_name.status, 0) << name << ": " << by_name.err;
        ASSERT_EQ(by_path.status, 0) << file << ": " << by_path.err;
        EXPECT_EQ(by_name.out, by_path.out) << name;
    }
    const Outcome bad = run({KAVRO_ARENA, "--map", "nosuch", KAVRO_IDLE_BOT}, elsewhere);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    const std::string listed = "; available maps: ";
    const std::size_t at = bad.err.find(listed);
    ASSERT_NE(at, std::string::npos) << bad.err;
    EXPECT_EQ(bad.err.rfind("arena: no map 'nosuch' ", 0), 0u) << bad.err;
    EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1) << "one line: " << bad.err;
    const std::string names = " " + bad.err.substr(at + listed.size());
    EXPECT_NE(names.find(" bridges "), std::string::npos) << bad.err;
    EXPECT_NE(names.find(" octagon\n"), std::string::npos) << bad.err;
}

// "PROGRAM VERSION\n", or with " (git <12 hex digits>[, modified])" before
// the newline.
bool is_version_line(const std::string& text, const std::string& program) {
    const std::string head = program + " " KAVRO_PROJECT_VERSION;
    if (text.rfind(head, 0) != 0) return false;
    std::string rest = text.substr(head.size());
    if (rest == "\n") return true;
    if (rest.rfind(" (git ", 0) != 0 || rest.size() < 20) return false;
    const std::string hash = rest.substr(6, 12);
    if (hash.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    rest = rest.substr(18);
    return rest == ")\n" || rest == ", modified)\n";
}

TEST(Version, BothProgramsTellIt) {
    const Outcome arena = run({KAVRO_ARENA, "--version"}, ".");
    EXPECT_EQ(arena.status, 0);
    EXPECT_TRUE(is_version_line(arena.out, "arena")) << arena.out;
    const Outcome player = run({KAVRO_PLAYER, "--version"}, ".");
    EXPECT_EQ(player.status, 0);
    EXPECT_TRUE(is_version_line(player.out, "player")) << player.out;
    EXPECT_EQ(player.out.substr(6), arena.out.substr(5));
}

// Any other arguments, its own options aside (--help, --params, --profile,
// --print-params), leave the player a protocol speaker: silent without
// input, one answer per observation with it.
TEST(Version, PlayerProtocolIgnoresOtherArguments) {
    const Outcome plain = run({KAVRO_PLAYER}, ".", KAVRO_SAMPLE_MATCH);
    ASSERT_EQ(plain.status, 0);
    const auto answers = std::count(plain.out.begin(), plain.out.end(), '\n');
    ASSERT_GT(answers, 10);
    const std::vector<std::vector<std::string>> arg_sets = {
        {"--version", "extra"}, {"-h"}, {"-v"}, {"--version="}, {"version"}};
    for (const auto& extra : arg_sets) {
        std::vector<std::string> args{KAVRO_PLAYER};
        args.insert(args.end(), extra.begin(), extra.end());
        const Outcome silent = run(args, ".");
        EXPECT_EQ(silent.status, 0) << extra[0];
        EXPECT_EQ(silent.out + silent.err, "") << extra[0];
        const Outcome r = run(args, ".", KAVRO_SAMPLE_MATCH);
        EXPECT_EQ(r.status, 0) << extra[0];
        EXPECT_EQ(r.err, "") << extra[0];
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), answers) << extra[0];
        EXPECT_EQ(r.out.find("player "), std::string::npos) << extra[0];
    }
}

}  // namespace
}  // namespace kavro::arena
