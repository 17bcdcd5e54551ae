// The real `player` process fed whole match texts on standard input: one
// answer line per observation, nothing on standard error, exit status 0
// whatever the input.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "match/protocol.hpp"
#include "tests/match/match_text.hpp"
#include "tests/player/run_player.hpp"

namespace kavro {
namespace {

using test::Header;
using test::Outcome;
using test::run_player;
using test::slurp;
using test::i64;
using test::Wire;

// Eight decimal integers, single blanks between them, nothing else.
bool is_answer(const std::string& line) {
    int fields = 0;
    std::size_t p = 0;
    // The test is <= so that a blank at the end of the line leads to one more round, which finds
    // no digits and fails. An empty line fails the same way.
    while (p <= line.size()) {
        // One minus is skipped at most, so "--1" has no digit where one is needed and is refused.
        if (p < line.size() && line[p] == '-') ++p;
        const std::size_t digits = p;
        while (p < line.size() && line[p] >= '0' && line[p] <= '9') ++p;
        if (p == digits) return false;
        ++fields;
        // Leaving here keeps the next line from reading past the end.
        if (p == line.size()) break;
        if (line[p] != ' ') return false;
        ++p;
    }
    return fields == 8;
}

void expect_answers(const Outcome& r, std::size_t n, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(r.exited_zero()) << "wait status " << r.status;
    EXPECT_EQ(r.err, "");
    const auto lines = r.lines();
    // This is an EXPECT, so the form of the lines is still checked when their number is wrong.
    EXPECT_EQ(lines.size(), n);
    for (const std::string& l : lines) EXPECT_TRUE(is_answer(l)) << '"' << l << '"';
    // When no answers are expected the output should be empty, and an empty string has no last
    // character to look at.
    if (n) {
        EXPECT_EQ(r.out.back(), '\n');
    }
}

// The defaults fit the default Header: two seats, the default three knives and the map's two wall
// objects. With other settings the arguments must follow, or the values shift.
std::string observations(int count, int seats = 2, int knives = 3, int walls = 2) {
    std::string s;
    for (int t = 0; t < count; ++t) s += Wire(t, seats, knives, walls).str();
    return s;
}

TEST(Player, RecordedSampleMatch) {
    const std::string text = slurp(KAVRO_SAMPLE_MATCH);
    ASSERT_FALSE(text.empty());
    expect_answers(run_player(text), 120, "sample");
}

TEST(Player, EndsWithTheInput) {
    expect_answers(run_player(""), 0, "empty input");
    expect_answers(run_player(Header{}.str()), 0, "header only");
    expect_answers(run_player(Header{}.str() + observations(3)), 3, "three observations");
    // No line break after the last value.
    std::string text = Header{}.str() + observations(2);
    // Only the line break goes; the blank that Wire::str puts after each value stays.
    text.pop_back();
    expect_answers(run_player(text), 2, "no final line break");
}

TEST(Player, MalformedHeadersEndSilently) {
    for (const auto& [what, text] : test::bad_headers()) expect_answers(run_player(text), 0, what);
    // Observations after a refused header are never answered.
    Header h;
    h.seat = "SEAT 0 9 0 0";
    expect_answers(run_player(h.str() + observations(3)), 0, "seat count 9, then observations");
    h = Header{};
    h.kavro = "KAVRO x";
    expect_answers(run_player(h.str() + observations(3)), 0, "no version, then observations");
}

TEST(Player, MalformedObservationsEndSilently) {
    const std::string good = Header{}.str() + observations(2);
    // The 106 tokens are the tick at 0, fighters at 1 to 52, knives at 53 to 100, amp values at
    // 101 and 102, the wall count at 103 and walls at 104 and 105. The indices below depend on
    // this layout.
    const std::vector<std::string> base = Wire(2, 2, 3, 2).tokens();
    auto join = [](const std::vector<std::string>& t) {
        std::string s;
        for (const auto& x : t) s += x + " ";
        return s + "\n";
    };
    struct Case {
        const char* what;
        std::vector<std::string> tokens;
        bool truncated = false;  // the input ends with it
    };
    std::vector<Case> cases;
    // One token is replaced and none is added or removed, so the observation keeps its length.
    auto variant = [&](const char* what, std::size_t i, const std::string& tok) {
        std::vector<std::string> t = base;
        t[i] = tok;
        cases.push_back({what, t});
    };
    variant("non-numeric tick", 0, "x");
    // Even a reader that takes the 1 is then left with ".5" as the start of the next value.
    variant("non-numeric fighter value", 5, "1.5");
    variant("fighter value beyond 64 bits", 3, "99999999999999999999");
    // This is the eleventh knife value: seat 0, knife 1, slot 2.
    variant("non-numeric knife value", 1 + 52 + 10, "--1");
    variant("non-numeric amp value", base.size() - 5, "on");
    variant("wall count 65", base.size() - 3, "65");
    variant("negative wall count", base.size() - 3, "-1");
    // 4294967298 is 2^32 + 2. Cut down to 32 bits it would be 2, the correct count, and the
    // observation would pass.
    variant("wall count beyond 32 bits", base.size() - 3, "4294967298");
    variant("non-numeric wall value", base.size() - 1, "x");
    // Forty tokens are the tick, all 26 values of seat 0 and 13 of seat 1.
    std::vector<std::string> cut(base.begin(), base.begin() + 40);
    cases.push_back({"truncated fighters", cut, true});
    cut.assign(base.begin(), base.end() - 1);
    cases.push_back({"missing wall value", cut, true});
    for (const Case& c : cases) {
        // Answers for the two good observations, none for the bad one, and
        // nothing for the observations after it.
        const std::string after = c.truncated ? "" : observations(2);
        expect_answers(run_player(good + join(c.tokens) + after), 2, c.what);
    }
}

TEST(Player, AbsurdValuesAreAnsweredWithoutTrouble) {
    struct Case {
        const char* what;
        std::string cfg;
        // This must match the clamped KNIVES setting: the lowest value gives 1, the highest 5, and
        // no setting gives 3. Otherwise the observations would not parse and nothing would be
        // answered properly.
        int knives;  // knife lines per seat
    } const cases[] = {
        {"extreme settings",
         "CFG KNIVES=-9223372036854775808 REWIND_BACK=9223372036854775807 COL_EVERY=0 "
         "COL_START=-9223372036854775808 STEPS=0 DELAY=-5 BODY_R=-1 MSG_MAX=-1 RUN_V=9223372036854775807",
         1},
        {"zero divisors", "CFG ACC=0 KNIFE_V=0 RECALL_V=0 KICK_KEEP=0 AMP_CD=0 COL_EVERY=0 DASH_T=0 REWIND_DUR=0", 3},
        {"mark mode", "CFG REWIND_BACK=-9223372036854775808 KNIVES=9223372036854775807", 5},
        {"history mode past the record", "CFG REWIND_BACK=500", 3},
    };
    // The two limits overflow on simple sums or negation. The seventh value is the largest that
    // can still be multiplied by 500, the cell size of the header's map, without overflow.
    const i64 wild[] = {INT64_MIN, INT64_MAX, -1, 0, 7, -36001, 9223372036854775807 / 500, -123456789012345};
    // The seed is fixed, so a failing run can be repeated with the same input.
    std::mt19937_64 rng(1);
    for (const Case& c : cases) {
        Header h;
        h.cfg = c.cfg;
        std::string text = h.str();
        for (int t = 0; t < 300; ++t) {
            // Ticks run 0, 1, 2, -3, 4, 5, -6, so they also jump backwards.
            Wire w(t % 3 == 0 ? -t : t, 2, c.knives, 2);
            for (auto& f : w.f)
                for (auto& v : f) v = wild[rng() % 8];
            // These slots are set after the wild fill, which would overwrite them. Both fighters
            // stay alive, are visible about three times in four, and have a phase from 0 to 8.
            for (auto& f : w.f) {
                f[fs::alive] = 1;
                f[fs::visible] = rng() % 4 != 0;
                f[fs::phase] = rng() % 9;
                f[fs::mark_set] = rng() % 2;
            }
            for (auto& seat : w.k)
                for (auto& k : seat)
                    for (auto& v : k) v = wild[rng() % 8];
            w.amp_next = wild[rng() % 8];
            // Hit points are drawn anew each tick, so a wall reported as gone may be reported as
            // standing later.
            w.walls = {wild[rng() % 8], wild[rng() % 8]};
            text += w.str();
        }
        // Exactly 300 answers show that no observation was refused, however odd its values.
        expect_answers(run_player(text), 300, c.what);
    }
}

TEST(Player, ArbitraryBytesNeverCrash) {
    std::mt19937_64 rng(2024);
    const std::string prefix = Header{}.str() + observations(1);
    for (int i = 0; i < 40; ++i) {
        std::string bytes(rng() % 4000, '\0');
        // The cast keeps the low eight bits, so zero bytes, line breaks and bytes above 127 all
        // can occur.
        for (char& b : bytes) b = static_cast<char>(rng());
        // Half of the runs get past the header first.
        const std::string text = (i % 2 ? prefix : std::string()) + bytes;
        const Outcome r = run_player(text);
        EXPECT_TRUE(r.exited_zero()) << "run " << i << ", wait status " << r.status;
        EXPECT_EQ(r.err, "") << "run " << i;
        // The number of answers is left open for random input; whatever is printed must still have
        // the right form.
        for (const std::string& l : r.lines()) EXPECT_TRUE(is_answer(l)) << "run " << i;
    }
}

}  // namespace
}  // namespace kavro
