// The real `player` process through whole recorded matches: every
// observation gets one action line that the host would accept, and the
// process ends quietly with status 0.
//
// The inputs are what the project's arena sent to each seat of one match:
//   arena --seed 2 --size 20x14 --ticks 150 --record DIR player arena/bots/heuristic
// (seat 0 was this player, seat 1 the heuristic bot).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "match/protocol.hpp"
#include "tests/player/run_player.hpp"

namespace kavro {
namespace {

using test::run_player;
using test::slurp;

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
        const std::string text = slurp(in_path);
        const int observations = count_observations(text);
        ASSERT_GE(observations, 100);
        const auto r = run_player(text);
        const std::string& out = r.out;
        EXPECT_TRUE(r.exited_zero()) << "wait status " << r.status;
        EXPECT_EQ(r.err, "");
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

// --trace: after each answer, drawing lines and one record whose answer and
// chosen candidate are that answer, on standard error only.
TEST(PlayerMatch, TraceFollowsEveryAnswer) {
    for (const char* seat : {"seat0", "seat1"}) {
        SCOPED_TRACE(seat);
        const std::string text = slurp(std::string(KAVRO_DATA_DIR) + "/arena_match_" + seat + ".txt");
        const auto r = run_player(text, {"--trace"});
        EXPECT_TRUE(r.exited_zero()) << "wait status " << r.status;
        const auto answers = r.lines();
        ASSERT_EQ(static_cast<int>(answers.size()), count_observations(text));
        std::istringstream err(r.err);
        std::size_t n = 0;
        long long last_tick = -1;
        bool drew = false;
        for (std::string l; std::getline(err, l);) {
            if (l.rfind("#draw ", 0) == 0) {
                drew = true;
                continue;
            }
            ASSERT_EQ(l.rfind("#trace ", 0), 0u) << "neither drawing nor trace: " << l.substr(0, 80);
            ASSERT_LT(n, answers.size());
            const auto rec = nlohmann::json::parse(l.substr(7));
            std::istringstream line(answers[n]);
            std::vector<long long> answer;
            for (long long v; line >> v;) answer.push_back(v);
            EXPECT_EQ(rec["answer"].get<std::vector<long long>>(), answer) << "answer " << n + 1;
            const int chosen = rec["chosen"];
            ASSERT_GE(chosen, 0) << "answer " << n + 1;
            EXPECT_EQ(rec["cands"][chosen]["a"].get<std::vector<long long>>(), answer) << "answer " << n + 1;
            EXPECT_GT(rec["tick"].get<long long>(), last_tick);
            last_tick = rec["tick"];
            ++n;
        }
        EXPECT_EQ(n, answers.size());
        EXPECT_TRUE(drew);
        EXPECT_EQ(r.err.back(), '\n');
    }
}

}  // namespace
}  // namespace kavro
