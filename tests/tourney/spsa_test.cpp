// The SPSA step: gain sequences against hand-worked values, clamping and
// rounding, the parameter list's errors, and the state's round trip.
#include <gtest/gtest.h>

#include <cmath>

#include "tourney/spsa.hpp"

using namespace kavro::tourney::spsa;

namespace {

// N = 100 and A = 10 make the numbers checkable by hand: c = c_end * 10^0.202
// and a_1 = a_end * (110 / 11)^0.602 = a_end * 10^0.602; at k = N the gains
// are c_end and a_end = r_end * c_end^2 exactly.
Hyper hundred() {
    // Fields not set here keep Hyper's defaults, and the expected numbers depend on them: the
    // exponents 0.202 / 2 = 0.101 for c and 0.602 for a must come from there.
    Hyper h;
    h.iterations = 100;
    h.A = 10;
    return h;
}

TEST(Spsa, GainsMatchHandWorkedValues) {
    struct Case {
        double c_end, r_end;
        std::int64_t k;
        double ck, ak;
    };
    // Both parameter pairs give a_end = 0.2 (0.002 * 10^2 and 0.05 * 2^2), so the ak column
    // repeats while ck scales with c_end. At k = 37, ck = 10 * (100 / 37)^0.101 and ak = 0.2 *
    // (110 / 47)^0.602.
    const Case cases[] = {
        {10, 0.002, 1, 15.9220872705, 0.799889499522},
        {10, 0.002, 37, 11.0563461199, 0.333691759303},
        {10, 0.002, 100, 10, 0.2},
        {2, 0.05, 1, 3.1844174541, 0.799889499522},
        {2, 0.05, 37, 2.21126922397, 0.333691759303},
        {2, 0.05, 100, 2, 0.2},
    };
    for (const Case& c : cases) {
        const Param p{"x", 0, -100, 100, c.c_end, c.r_end};
        EXPECT_NEAR(c_k(p, hundred(), c.k), c.ck, 1e-9) << c.c_end << " k=" << c.k;
        EXPECT_NEAR(a_k(p, hundred(), c.k), c.ak, 1e-9) << c.c_end << " k=" << c.k;
    }
}

TEST(Spsa, AStepMovesByTheGainRatioTimesTheResultAndStaysInRange) {
    // x sits mid-range and never meets a bound. y is 0.1 below its max, so one of its two sides is
    // cut from 109.9 to 100 whichever sign is drawn.
    const std::vector<Param> ps = {{"x", 50, 0, 100, 10, 0.002}, {"y", 99.9, 0, 100, 10, 0.002}};
    const Hyper h = hundred();
    // The seed's value doesn't matter: every expectation below is written in terms of it.flip, so
    // either sign passes.
    std::uint64_t rng = 7;
    std::vector<double> theta = {50, 99.9};
    const Iteration it = next_iteration(ps, h, theta, 100, rng);
    ASSERT_EQ(it.flip.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // c_100 = c_end: theta +- 10, clamped to the range.
        EXPECT_DOUBLE_EQ(it.plus[i], std::min(100.0, std::max(0.0, theta[i] + 10 * it.flip[i])));
        EXPECT_DOUBLE_EQ(it.minus[i], std::min(100.0, std::max(0.0, theta[i] - 10 * it.flip[i])));
    }
    // theta += a_k / c_k * result * flip = 0.2 / 10 * 2 * flip.
    apply_result(ps, h, it, 2, theta);
    EXPECT_NEAR(theta[0], 50 + 0.04 * it.flip[0], 1e-12);
    // The step divides by the full c_k = 10 even though y's upper side could only move 0.1. The
    // result is 99.94 or 99.86, by sign.
    EXPECT_NEAR(theta[1], std::min(100.0, 99.9 + 0.04 * it.flip[1]), 1e-12);
    // A draw (0) leaves theta where it was.
    const std::vector<double> before = theta;
    // Exact equality is fair here: a zero result adds zero, and theta is already inside its range.
    apply_result(ps, h, it, 0, theta);
    EXPECT_EQ(theta, before);
}

TEST(Spsa, FlipsComeFromTheSeedAndBothSignsAppear) {
    const std::vector<Param> ps(8, Param{"x", 0, -10, 10, 1, 0.002});
    std::uint64_t a = 3, b = 3, c = 4;
    int plus = 0;
    for (int k = 1; k <= 20; ++k) {
        const Iteration x = next_iteration(ps, hundred(), std::vector<double>(8, 0), k, a);
        const Iteration y = next_iteration(ps, hundred(), std::vector<double>(8, 0), k, b);
        // The flips are discarded; the call is made to advance c as many times as a and b.
        next_iteration(ps, hundred(), std::vector<double>(8, 0), k, c);
        EXPECT_EQ(x.flip, y.flip);
        for (int f : x.flip) plus += f > 0;
    }
    EXPECT_NE(a, c);
    // 8 parameters over 20 iterations give 160 flips, about 80 of them positive for a fair draw.
    // The bounds are wide, and the fixed seed makes the count the same on each run.
    EXPECT_GT(plus, 40);
    EXPECT_LT(plus, 120);
}

TEST(Spsa, PlayedValuesRoundToTheNearestHalvesAwayFromZero) {
    const std::pair<double, std::int64_t> cases[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {-0.4, 0},
                                                     {0.5, 1}, {-0.5, -1}, {7, 7},    {-7.51, -8}};
    for (const auto& [v, want] : cases) EXPECT_EQ(played_value(v), want) << v;
    const std::vector<Param> ps = {{"a", 0, -5, 5, 1, 1}, {"b", 0, -5, 5, 1, 1}};
    // -0.2 must print as 0, not -0, and 2.5 as 3, the same rounding as played_value.
    EXPECT_EQ(params_file(ps, {-0.2, 2.5}), "a = 0\nb = 3\n");
}

TEST(Spsa, TheParameterListReadsCommentsAndRefusesBadLinesWithOneMessage) {
    std::vector<Param> ps;
    std::string err;
    // Covers a comment line, a blank line, a trailing comment, leading spaces and commas without
    // spaces. It is an ASSERT because the lines below index into ps.
    ASSERT_TRUE(
        parse_params("# name, start, min, max, c_end, r_end\n\nx, 5, 0, 10, 1, 0.002  # unit\n"
                     "  y,-3,-8,8,0.5,0.01\n",
                     "p.txt", ps, err))
        << err;
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[1].name, "y");
    EXPECT_EQ(ps[1].start, -3);
    EXPECT_EQ(ps[1].c_end, 0.5);

    const std::pair<const char*, const char*> bad[] = {
        {"x, 5, 0, 10, 1\n", "p.txt:1: want `name, start, min, max, c_end, r_end`, found 5 fields"},
        {"x, 5, 0, 10, 1, 0.002, 3\n", "p.txt:1: want"},
        {"x, 5, 0, 10, 1, 0.002,\n", "p.txt:1: want"},
        {"ok, 1, 0, 2, 1, 1\nx, five, 0, 10, 1, 0.002\n", "p.txt:2: start 'five' is not a number"},
        {"x, 5, 0, 10, 1, nan\n", "p.txt:1: r_end 'nan' is not a number"},
        {"x y, 5, 0, 10, 1, 0.002\n", "p.txt:1: 'x y' is not a parameter name"},
        {"x, 5, 10, 0, 1, 0.002\n", "p.txt:1: x: min must be below max"},
        {"x, 11, 0, 10, 1, 0.002\n", "p.txt:1: x: start outside [min, max]"},
        {"x, 5, 0, 10, 0, 0.002\n", "p.txt:1: x: c_end must be above 0"},
        {"x, 5, 0, 10, -1, 0.002\n", "p.txt:1: x: c_end must be above 0"},
        {"x, 5, 0, 10, 1, 0\n", "p.txt:1: x: r_end must be above 0"},
        {"x, 5, 0, 10, 1, 1\n\nx, 5, 0, 10, 1, 1\n", "p.txt:3: x is given twice"},
        {"# nothing\n\n", "p.txt: no parameters to tune"},
    };
    for (const auto& [text, want] : bad) {
        // Without this, a message left from the previous case could satisfy the checks.
        err.clear();
        EXPECT_FALSE(parse_params(text, "p.txt", ps, err)) << text;
        // rfind with position 0 matches only at the start, so this is a starts-with test.
        EXPECT_EQ(err.rfind(want, 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << err;
    }
}

TEST(Spsa, TheStateSurvivesItsJsonAndRefusesAnInconsistentOne) {
    const std::vector<Param> ps = {{"x", 1, 0, 10, 1, 0.002}};
    Hyper h = hundred();
    // Too large for a signed 64-bit integer and not exact as a double, so a lossy path through
    // JSON would show.
    h.seed = 0xfedcba9876543210ull;
    State s = initial_state(ps, h, {{"params", params_json(ps)}, {"hyper", hyper_json(h)}});
    s.theta = {1.0 / 3};
    // Has to agree with the two history entries below, or the state is refused on reading.
    s.done = 2;
    s.rng = 0xffffffffffffffffull;
    s.history = {{{0.1}, 1}, {{1.0 / 3}, -2}};
    State back;
    std::string err;
    // Going through dump and parse tests the written text too, including whether 1.0 / 3 comes
    // back bit for bit.
    ASSERT_TRUE(state_from_json(nlohmann::json::parse(state_json(s).dump()), back, err)) << err;
    EXPECT_EQ(state_json(back), state_json(s));
    // Checked directly because a field missing from state_json would be missing on both sides of
    // the comparison above.
    EXPECT_EQ(back.theta[0], 1.0 / 3);
    EXPECT_EQ(back.hyper.seed, h.seed);
    EXPECT_EQ(back.rng, s.rng);

    nlohmann::json j = state_json(s);
    j["iteration"] = 3;  // more iterations than the history holds
    EXPECT_FALSE(state_from_json(j, back, err));
    // Start again from a good state, so that only the bad rng can cause the refusal.
    j = state_json(s);
    j["rng"] = "xyz";
    EXPECT_FALSE(state_from_json(j, back, err));

    EXPECT_EQ(first_difference(s.inputs, s.inputs), "");
    nlohmann::json other = s.inputs;
    other["hyper"]["alpha"] = 0.7;
    // The difference is named by its dotted path through the nested objects.
    EXPECT_EQ(first_difference(s.inputs, other), "hyper.alpha");
}

}  // namespace
