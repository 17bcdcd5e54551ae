// Statistics against values worked out by hand (and checked with an
// independent calculator). The formulas are the ones the established
// chess-engine runners document: the Elo interval of cutechess-cli (score
// +/- 1.96 standard errors through the logistic curve), LOS as
// 0.5 (1 + erf((W - L) / sqrt(2 (W + L)))), and the GSPRT normal
// log-likelihood ratio as fishtest computes it (the maximum-likelihood
// distributions with the two hypotheses' mean scores, after Michel Van den
// Bergh's notes on the GSPRT), its normal approximation as fastchess
// documents it, and pentanomial pairs and normalized Elo as both describe
// them.
#include <gtest/gtest.h>

#include <cmath>

#include "tourney/stats.hpp"

using namespace kavro::tourney;

TEST(TourneyStats, EloIntervalLosAndDrawsFromWinsLossesDraws) {
    // W 60, L 40, D 100 of N 200.
    //   mu = (60 + 100/2) / 200 = 0.55
    //   Elo = -400 log10(1/0.55 - 1) = -400 log10(0.818182) = 34.860
    //   per-game variance = 0.3 (1 - 0.55)^2 + 0.2 (0.55)^2 + 0.5 (0.5 - 0.55)^2
    //                     = 0.06075 + 0.0605 + 0.00125 = 0.1225 (sd 0.35)
    //   standard error = 0.35 / sqrt(200) = 0.0247487
    //   mu -/+ 1.959964 se = 0.501494 .. 0.598506 -> Elo 1.0377 .. 69.356
    //   +/- = (69.356 - 1.0377) / 2 = 34.159
    //   LOS = 0.5 (1 + erf(20 / sqrt(200))) = 0.5 (1 + erf(sqrt 2)) = Phi(2) = 0.977250
    const Trinomial t{60, 40, 100};
    const EloEstimate e = elo_trinomial(t);
    EXPECT_NEAR(e.score, 0.55, 1e-12);
    EXPECT_NEAR(e.elo, 34.8601, 1e-3);
    EXPECT_NEAR(e.lo, 1.0377, 1e-3);
    EXPECT_NEAR(e.hi, 69.3562, 1e-3);
    EXPECT_NEAR(e.err, 34.1593, 1e-3);
    EXPECT_NEAR(likelihood_of_superiority(t), 0.977250, 1e-6);
    EXPECT_NEAR(draw_ratio(t), 0.5, 1e-12);

    // Even results: Elo 0, LOS one half; a clean sweep has no finite Elo.
    EXPECT_NEAR(elo_trinomial({10, 10, 5}).elo, 0, 1e-9);
    EXPECT_NEAR(likelihood_of_superiority({10, 10, 5}), 0.5, 1e-12);
    EXPECT_TRUE(std::isinf(elo_trinomial({5, 0, 0}).elo));
    EXPECT_EQ(elo_trinomial({}).games, 0);
}

TEST(TourneyStats, SprtBoundsAndTrinomialLlr) {
    // Bounds: log(beta / (1 - alpha)) and log((1 - beta) / alpha).
    //   alpha = beta = 0.05: log(1/19) = -2.944439, log 19 = 2.944439
    //   alpha 0.05, beta 0.1: log(0.1/0.95) = -2.251292, log(0.9/0.05) = 2.890372
    const SprtSetup s{0, 10, 0.05, 0.05};
    EXPECT_NEAR(sprt_lower(s), -2.944439, 1e-6);
    EXPECT_NEAR(sprt_upper(s), 2.944439, 1e-6);
    const SprtSetup s2{0, 10, 0.05, 0.10};
    EXPECT_NEAR(sprt_lower(s2), -2.251292, 1e-6);
    EXPECT_NEAR(sprt_upper(s2), 2.890372, 1e-6);

    // The same 60/40/100 with elo0 = 0, elo1 = 10:
    //   s0 = 0.5, s1 = 1 / (1 + 10^(-10/400)) = 1 / 1.944061 = 0.514387
    //   LLR = (s1 - s0)(2 mu - s0 - s1) / (2 var / N)
    //       = 0.014387 * (1.1 - 1.014387) / (2 * 0.1225 / 200)
    //       = 0.014387 * 0.085613 / 0.001225 = 1.00549
    const Trinomial t{60, 40, 100};
    EXPECT_NEAR(llr_trinomial_normal(t, s), 1.00549, 1e-4);
    // Exact: the observed distribution q = (0.2, 0.5, 0.3) over scores
    // (0, 0.5, 1) moved to mean s by p_i = q_i / (1 + lambda (x_i - s)):
    //   s0 = 0.5: lambda = 0.4, p0 = (0.25, 0.5, 0.25)
    //   s1 = 0.514387: lambda = 0.286563, p1 = (0.234578, 0.502070, 0.263352)
    //   LLR = 200 (0.2 log(0.234578/0.25) + 0.5 log(0.502070/0.5)
    //              + 0.3 log(0.263352/0.25)) = 200 * 0.00494041 = 0.98808
    EXPECT_NEAR(llr_trinomial(t, s), 0.98808, 1e-4);
    EXPECT_EQ(sprt_state(0.98808, s), SprtState::running);
    EXPECT_EQ(sprt_state(3.0, s), SprtState::accept_h1);
    EXPECT_EQ(sprt_state(-3.0, s), SprtState::accept_h0);
    // Mirrored results mirror the LLR around the midpoint of the hypotheses.
    const SprtSetup sym{-10, 10, 0.05, 0.05};
    EXPECT_NEAR(llr_trinomial({60, 40, 100}, sym), -llr_trinomial({40, 60, 100}, sym), 1e-12);
    // A sweep has no variance: the approximation says nothing, the exact
    // ratio tends to (s1 / s0)^N: 50 wins give 50 log(0.514387 / 0.5) =
    // 1.41845 (1.41835 with the regularized empty categories). Tight
    // hypotheses need many games even then.
    EXPECT_EQ(llr_trinomial_normal({50, 0, 0}, s), 0);
    EXPECT_NEAR(llr_trinomial({50, 0, 0}, s), 1.41835, 1e-4);
    // 50 losses: 50 log((1 - 0.514387) / 0.5) = -1.45977.
    EXPECT_NEAR(llr_trinomial({0, 50, 0}, s), -1.45977, 1e-4);
    EXPECT_EQ(llr_trinomial({}, s), 0);
}

TEST(TourneyStats, PentanomialLlrEloAndNormalizedElo) {
    // 100 pairs [LL, LD, DD or WL, WD, WW] = [5, 20, 40, 25, 10]; pair
    // scores per game 0, 0.25, 0.5, 0.75, 1.
    //   mu = (20*0.25 + 40*0.5 + 25*0.75 + 10) / 100 = 53.75 / 100 = 0.5375
    //   E[x^2] = (20*0.0625 + 40*0.25 + 25*0.5625 + 10) / 100 = 0.353125
    //   var = 0.353125 - 0.5375^2 = 0.353125 - 0.28890625 = 0.06421875
    // SPRT elo0 0, elo1 5: s1 = 1 / (1 + 10^(-5/400)) = 0.507195
    //   LLR = (0.007195)(1.075 - 1.007195) / (2 * 0.06421875 / 100)
    //       = 0.00048786 / 0.00128438 = 0.37984
    // Normalized Elo: (mu - 0.5) / sqrt(2 var) * 800 / ln 10
    //   = 0.0375 / 0.358382 * 347.4355 = 36.355
    //   its +/- = 1.959964 sqrt(var / 100) / sqrt(2 var) * 347.4355
    //           = 1.959964 / sqrt(200) * 347.4355 = 48.151
    // Logistic Elo of the pairs: -400 log10(1/0.5375 - 1) = 26.107, interval
    //   0.5375 -/+ 1.959964 * 0.025342 -> -8.457 .. 61.196
    // Exact, as above: p0 = (0.070174, 0.233575, 0.4, 0.218581, 0.077671),
    //   p1 = (0.065519, 0.227302, 0.401349, 0.224539, 0.081291), LLR = 0.37496.
    Pentanomial p;
    p.n = {5, 20, 40, 25, 10};
    EXPECT_NEAR(llr_pentanomial_normal(p, {0, 5, 0.05, 0.05}), 0.37984, 1e-4);
    EXPECT_NEAR(llr_pentanomial(p, {0, 5, 0.05, 0.05}), 0.374955, 1e-5);
    const EloEstimate n = normalized_elo(p);
    EXPECT_NEAR(n.elo, 36.3546, 1e-3);
    EXPECT_NEAR(n.err, 48.1512, 1e-3);
    const EloEstimate e = elo_pentanomial(p);
    EXPECT_NEAR(e.elo, 26.1067, 1e-3);
    EXPECT_NEAR(e.lo, -8.4570, 1e-3);
    EXPECT_NEAR(e.hi, 61.1958, 1e-3);
    // One even pair is weak evidence, not a decision: q regularized to
    // (0.000996, 0.000996, 0.996016, 0.000996, 0.000996); under elo1 = 50
    // (s1 = 0.571463) the best fit moves 14% to the win-win pair, and
    // LLR = log of the likelihood ratio = -0.148540.
    Pentanomial one;
    one.n = {0, 0, 1, 0, 0};
    EXPECT_NEAR(llr_pentanomial(one, {0, 50, 0.05, 0.05}), -0.148540, 1e-5);
    // Even pairs are evidence for neither of two hypotheses symmetric about 0.
    Pentanomial even;
    even.n = {0, 0, 30, 0, 0};
    EXPECT_NEAR(llr_pentanomial(even, {-5, 5, 0.05, 0.05}), 0, 1e-9);
}

TEST(TourneyStats, BradleyTerryRecoversKnownStrengths) {
    // Two bots: the fit is the Elo of the score, 30 of 40 -> 400 log10(3) =
    // 190.849 apart.
    {
        const std::vector<std::vector<double>> score = {{0, 30}, {10, 0}}, games = {{0, 40}, {40, 0}};
        const auto e = bradley_terry(score, games, 0);
        EXPECT_NEAR(e[0] - e[1], 190.8485, 1e-3);
        EXPECT_NEAR(e[0] + e[1], 0, 1e-9);
    }
    // Three bots with strengths 4 : 2 : 1 and results exactly as expected
    // (A-B 20 of 30, B-C 20 of 30, A-C 40 of 50): the likelihood equations
    // hold at those strengths, so the ratings are 400 log10 of them,
    // centred: +120.412, 0, -120.412.
    {
        const std::vector<std::vector<double>> score = {{0, 20, 40}, {10, 0, 20}, {10, 10, 0}};
        const std::vector<std::vector<double>> games = {{0, 30, 50}, {30, 0, 30}, {50, 30, 0}};
        const auto e = bradley_terry(score, games, 0);
        EXPECT_NEAR(e[0], 120.412, 1e-3);
        EXPECT_NEAR(e[1], 0, 1e-3);
        EXPECT_NEAR(e[2], -120.412, 1e-3);
    }
    // A clean sweep stays finite with the prior draws.
    {
        const std::vector<std::vector<double>> score = {{0, 10}, {0, 0}}, games = {{0, 10}, {10, 0}};
        const auto e = bradley_terry(score, games, 1);
        // 10.5 of 11 -> 400 log10(21) = 528.88
        EXPECT_NEAR(e[0] - e[1], 528.878, 1e-2);
    }
}
