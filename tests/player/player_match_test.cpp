// The real `player` process through whole recorded matches: every
// observation gets one action line that the host would accept, and the
// process ends quietly with status 0.
//
// The inputs are what the project's arena sent to each seat of one match:
//   arena --seed 2 --size 20x14 --ticks 150 --record DIR player arena/bots/heuristic
// (seat 0 was this player, seat 1 the heuristic bot).
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "match/protocol.hpp"

namespace kavro {
namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Observations in a match text, as the project's reader counts them.
int count_observations(const std::string& text) {
    std::istringstream in(text);
    GameInfo gi;
    if (!read_info(in, gi)) return -1;
    Obs o;
    int n = 0;
    while (read_obs(in, gi, o)) ++n;
    return n;
}

// Why an answer line would not do, or "" when it is a valid action.
std::string check_answer(const std::string& line) {
    std::istringstream in(line);
    std::vector<long long> v;
    for (long long x; in >> x;) v.push_back(x);
    if (!in.eof() || v.size() != 8) return "not eight integers";
    std::string canonical;
    for (long long x : v) canonical += (canonical.empty() ? "" : " ") + std::to_string(x);
    if (canonical != line) return "not plain decimals with single blanks";
    const char* names[] = {"move_x", "move_y", "kind", "dir_x", "dir_y", "skill", "knife", "message"};
    const long long lo[] = {-1000000, -1000000, 0, -1000000, -1000000, 0, 0, 0};
    const long long hi[] = {1000000, 1000000, 3, 1000000, 1000000, 2, 4, 0};
    for (int i = 0; i < 8; ++i)
        if (v[i] < lo[i] || v[i] > hi[i]) return std::string(names[i]) + " out of range";
    return "";
}

TEST(PlayerMatch, RecordedArenaMatchGetsOneValidActionPerObservation) {
    for (const char* seat : {"seat0", "seat1"}) {
        SCOPED_TRACE(seat);
        const std::string in_path = std::string(KAVRO_DATA_DIR) + "/arena_match_" + seat + ".txt";
        const int observations = count_observations(slurp(in_path));
        ASSERT_GE(observations, 100);
        const std::string base = testing::TempDir() + "/player_match_" + seat + "_" + std::to_string(getpid());
        const std::string out_path = base + ".out", err_path = base + ".err";
        const std::string cmd = std::string("'") + KAVRO_PLAYER_BIN + "' < '" + in_path + "' > '" + out_path +
                                "' 2> '" + err_path + "'";
        const int status = std::system(cmd.c_str());
        const std::string out = slurp(out_path), err = slurp(err_path);
        unlink(out_path.c_str());
        unlink(err_path.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(err, "");
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), '\n');
        std::istringstream lines(out);
        int n = 0;
        for (std::string l; std::getline(lines, l); ++n) {
            const std::string why = check_answer(l);
            EXPECT_EQ(why, "") << "line " << n + 1 << ": \"" << l << '"';
        }
        EXPECT_EQ(n, observations);
    }
}

}  // namespace
}  // namespace kavro
