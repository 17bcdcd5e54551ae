// Match statistics: Elo from a score with its 95% interval, likelihood of
// superiority, the generalized SPRT on trinomial (per game) and pentanomial
// (per seat-swapped pair) counts, normalized Elo, and Bradley-Terry ratings
// of many bots from pairwise results.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace kavro::tourney {

// Wins, losses and draws of one side; a fractional score counts as a draw.
struct Trinomial {
    double wins = 0, losses = 0, draws = 0;
    double games() const { return wins + losses + draws; }
};

// Pairs of games on one map with the seats swapped, by the pair's score for
// one side: 0, 0.5, 1, 1.5, 2 points (loss-loss ... win-win).
struct Pentanomial {
    std::array<double, 5> n{};
    double pairs() const { return n[0] + n[1] + n[2] + n[3] + n[4]; }
};

// Logistic Elo difference of a mean score in (0, 1); infinite at the ends.
double elo_of_score(double score);
// Mean score of an Elo difference.
double score_of_elo(double elo);

struct EloEstimate {
    double games = 0;  // games or pairs the estimate rests on
    double score = 0;  // mean score per game
    double elo = 0;
    double lo = 0, hi = 0;  // 95% interval
    double err = 0;         // (hi - lo) / 2, the "+/-" figure
};

// From per-game results: the interval is the score's mean +/- 1.96 standard
// errors mapped through the logistic curve.
EloEstimate elo_trinomial(const Trinomial& t);
// The same from pairs: the variance is that of the pair scores.
EloEstimate elo_pentanomial(const Pentanomial& p);

// Probability that the side is stronger: 0.5 (1 + erf((W - L) / sqrt(2 (W + L)))).
double likelihood_of_superiority(const Trinomial& t);
double draw_ratio(const Trinomial& t);

// Normalized Elo from pairs, (mu - 0.5) / (sqrt(2) sigma_pair) * 800 / ln 10,
// with its 95% interval.
EloEstimate normalized_elo(const Pentanomial& p);

struct SprtSetup {
    double elo0 = 0, elo1 = 5;
    double alpha = 0.05, beta = 0.05;
};

// log(beta / (1 - alpha)) and log((1 - beta) / alpha).
double sprt_lower(const SprtSetup& s);
double sprt_upper(const SprtSetup& s);

// Generalized SPRT log-likelihood ratio between logistic Elo elo1 and elo0:
// the likelihood of the results under the most likely distribution with
// mean score s1 against the one with mean s0 (the stop rule uses these).
double llr_trinomial(const Trinomial& t, const SprtSetup& s);
double llr_pentanomial(const Pentanomial& p, const SprtSetup& s);
// Its normal approximation, N (s1 - s0)(2 mu - s0 - s1) / (2 var); 0 while
// the variance is 0. Close to the above once there are a few dozen results.
double llr_trinomial_normal(const Trinomial& t, const SprtSetup& s);
double llr_pentanomial_normal(const Pentanomial& p, const SprtSetup& s);

enum class SprtState { running, accept_h0, accept_h1 };
SprtState sprt_state(double llr, const SprtSetup& s);

// Bradley-Terry ratings from pairwise scores. score[i][j] is what i scored
// against j (a draw gives each half), games[i][j] = games[j][i] how often
// they met. prior_draws virtual draws are added to every pair that met, so
// that a clean sweep still has a finite rating. Ratings are Elo, mean 0.
std::vector<double> bradley_terry(const std::vector<std::vector<double>>& score,
                                  const std::vector<std::vector<double>>& games, double prior_draws);

// 95% quantile of the standard normal, as the intervals use it.
constexpr double kZ95 = 1.959963984540054;

}  // namespace kavro::tourney
