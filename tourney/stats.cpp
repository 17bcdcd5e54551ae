/*
 * Turns result counts into Elo figures, test statistics and ratings, with no state kept between
 * calls. Counts are paired with score points from 0 to 1; moments reduces them to a mean and
 * variance, from which the Elo intervals and the normal approximation follow. The exact likelihood
 * ratio instead refits the whole distribution twice, once per hypothesis, and sprt_state compares
 * the ratio with the two bounds. bradley_terry stands apart and works on score matrices between
 * many bots.
 */
#include "tourney/stats.hpp"

#include <cmath>
#include <limits>

namespace kavro::tourney {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// About 347.4. Near a score of 0.5 the logistic curve rises by 1600 / ln 10 per point, so with a
// per-game deviation of 0.5 (no draws) normalized and logistic Elo agree for small differences.
const double kNeloScale = 800.0 / std::log(10.0);

// Mean and variance of a discrete distribution given by counts at points.
template <std::size_t N>
void moments(const std::array<double, N>& count, const std::array<double, N>& x, double& n, double& mean, double& var) {
    n = 0;
    double s = 0, s2 = 0;
    for (std::size_t i = 0; i < N; ++i) {
        n += count[i];
        s += count[i] * x[i];
        s2 += count[i] * x[i] * x[i];
    }
    // Without results the mean reads as even. The variance is held at 0 or above because rounding
    // can push the difference slightly negative. For 6 wins, 2 draws and 2 losses the mean is 0.7
    // and the variance 0.65 - 0.49 = 0.16.
    mean = n > 0 ? s / n : 0.5;
    var = n > 0 ? std::max(0.0, s2 / n - mean * mean) : 0.0;
}

// Empty categories get a tiny count, as fishtest regularizes its counts, so
// that a distribution with every result in one category still has a
// likelihood to compare.
template <std::size_t N>
std::array<double, N> regularized(std::array<double, N> count) {
    // A zero count would make both fitted probabilities 0 and their ratio 0 / 0 in gsprt_exact.
    // count is a copy, so the caller's figures stay as they are.
    for (double& c : count)
        if (c <= 0) c = 1e-3;
    return count;
}

// The distribution closest to the observed one (maximum likelihood) whose
// mean is s: p_i = q_i / (1 + lambda (x_i - s)), with lambda the root of
// sum q_i (x_i - s) / (1 + lambda (x_i - s)) = 0, found by bisection on the
// interval that keeps every p_i positive.
template <std::size_t N>
std::array<double, N> mle_with_mean(const std::array<double, N>& q, const std::array<double, N>& x, double s) {
    // With s strictly between 0 and 1 there are points on both sides of it, so both limits become
    // finite: for s = 0.5 they are -2 and 2, set by the points 1 and 0.
    double lo = -1e300, hi = 1e300;
    for (std::size_t i = 0; i < N; ++i) {
        const double d = x[i] - s;
        if (d > 0) lo = std::max(lo, -1.0 / d);
        if (d < 0) hi = std::min(hi, -1.0 / d);
    }
    auto f = [&](double lam) {
        double sum = 0;
        for (std::size_t i = 0; i < N; ++i) sum += q[i] * (x[i] - s) / (1 + lam * (x[i] - s));
        return sum;  // decreasing in lambda
    };
    for (int it = 0; it < 200; ++it) {
        const double mid = lo + (hi - lo) / 2;
        // The midpoint no longer falls between lo and hi once they are neighbouring doubles.
        if (mid <= lo || mid >= hi) break;
        (f(mid) > 0 ? lo : hi) = mid;
    }
    const double lam = lo + (hi - lo) / 2;
    std::array<double, N> p{};
    double total = 0;
    for (std::size_t i = 0; i < N; ++i) total += p[i] = q[i] / (1 + lam * (x[i] - s));
    // At the exact root the sum is already 1; this removes what the bisection left over.
    for (double& v : p) v /= total;
    return p;
}

// Generalized SPRT: N times the mean log ratio of the likelihoods under the
// best distributions with mean s1 and with mean s0.
template <std::size_t N>
double gsprt_exact(const std::array<double, N>& count, const std::array<double, N>& x, const SprtSetup& s) {
    double n = 0;
    for (double c : count) n += c;
    if (n <= 0) return 0;
    const std::array<double, N> reg = regularized(count);
    double total = 0;
    for (double c : reg) total += c;
    std::array<double, N> q{};
    for (std::size_t i = 0; i < N; ++i) q[i] = reg[i] / total;
    const auto p0 = mle_with_mean(q, x, score_of_elo(s.elo0));
    const auto p1 = mle_with_mean(q, x, score_of_elo(s.elo1));
    double llr = 0;
    for (std::size_t i = 0; i < N; ++i) llr += q[i] * std::log(p1[i] / p0[i]);
    // Scaled by the real count, not by total, so the tiny filler counts shape the distribution but
    // add no evidence.
    return n * llr;
}

const std::array<double, 3> kTriX = {0.0, 0.5, 1.0};
const std::array<double, 5> kPentaX = {0.0, 0.25, 0.5, 0.75, 1.0};

// The order must match kTriX: loss 0, draw 0.5, win 1.
std::array<double, 3> tri_counts(const Trinomial& t) { return {t.losses, t.draws, t.wins}; }

EloEstimate estimate(double n, double mean, double var) {
    EloEstimate e;
    e.games = n;
    e.score = mean;
    e.elo = elo_of_score(mean);
    if (n <= 0) {
        e.lo = -kInf;
        e.hi = kInf;
        e.err = kInf;
        return e;
    }
    const double se = std::sqrt(var / n);
    // The ends are mapped one by one, so the interval is lopsided in Elo. A mean of 0.7 with
    // variance 0.16 over 10 games gives 147.2 with ends near -33.4 and 504.0. An end beyond 0 or 1
    // becomes infinite.
    e.lo = elo_of_score(mean - kZ95 * se);
    e.hi = elo_of_score(mean + kZ95 * se);
    // At a score of 0 or 1 both ends are infinite and the width means nothing.
    e.err = std::isinf(e.lo) && e.lo == e.hi ? std::numeric_limits<double>::quiet_NaN() : (e.hi - e.lo) / 2;
    return e;
}

double gsprt(double n, double mean, double var, const SprtSetup& s) {
    if (n <= 0 || var <= 0) return 0;
    const double s0 = score_of_elo(s.elo0), s1 = score_of_elo(s.elo1);
    // Positive once the mean passes the midpoint of s0 and s1. For Elo 0 against 5, a mean of 0.52
    // with variance 0.16 over 1000 games gives about 0.74.
    return (s1 - s0) * (2 * mean - s0 - s1) / (2 * var / n);
}

}  // namespace

double elo_of_score(double score) {
    // These guards avoid dividing by zero and the log of 0, and let estimate pass scores outside
    // [0, 1].
    if (score <= 0) return -kInf;
    if (score >= 1) return kInf;
    return -400.0 * std::log10(1.0 / score - 1.0);
}

double score_of_elo(double elo) { return 1.0 / (1.0 + std::pow(10.0, -elo / 400.0)); }

EloEstimate elo_trinomial(const Trinomial& t) {
    double n, mean, var;
    moments(tri_counts(t), kTriX, n, mean, var);
    return estimate(n, mean, var);
}

// n counts pairs here, not games. Taking the pair as the sample lets the variance include any
// correlation between its two games.
EloEstimate elo_pentanomial(const Pentanomial& p) {
    double n, mean, var;
    moments(p.n, kPentaX, n, mean, var);
    return estimate(n, mean, var);
}

double likelihood_of_superiority(const Trinomial& t) {
    // Draws do not enter. 60 wins against 40 losses give 0.5 (1 + erf(1.414)), about 0.977.
    if (t.wins + t.losses <= 0) return 0.5;
    return 0.5 * (1.0 + std::erf((t.wins - t.losses) / std::sqrt(2.0 * (t.wins + t.losses))));
}

double draw_ratio(const Trinomial& t) { return t.games() > 0 ? t.draws / t.games() : 0.0; }

EloEstimate normalized_elo(const Pentanomial& p) {
    double n, mean, var;
    moments(p.n, kPentaX, n, mean, var);
    EloEstimate e;
    e.games = n;
    e.score = mean;
    if (n <= 0 || var <= 0) {
        // No spread: unbounded unless every pair was even.
        e.elo = n <= 0 || mean == 0.5 ? 0 : (mean > 0.5 ? kInf : -kInf);
        e.lo = -kInf;
        e.hi = kInf;
        e.err = std::numeric_limits<double>::quiet_NaN();
        return e;
    }
    // A pair score is the mean of two games, so the variance of one game is taken as twice that of
    // the pair.
    const double sigma_game = std::sqrt(2.0 * var);
    const double se = std::sqrt(var / n);
    e.elo = (mean - 0.5) / sigma_game * kNeloScale;
    e.lo = (mean - kZ95 * se - 0.5) / sigma_game * kNeloScale;
    e.hi = (mean + kZ95 * se - 0.5) / sigma_game * kNeloScale;
    e.err = (e.hi - e.lo) / 2;
    return e;
}

// With alpha = beta = 0.05 the bounds are about -2.944 and 2.944. The lower stays below the upper
// as long as alpha + beta is below 1.
double sprt_lower(const SprtSetup& s) { return std::log(s.beta / (1.0 - s.alpha)); }
double sprt_upper(const SprtSetup& s) { return std::log((1.0 - s.beta) / s.alpha); }

double llr_trinomial(const Trinomial& t, const SprtSetup& s) { return gsprt_exact(tri_counts(t), kTriX, s); }

double llr_pentanomial(const Pentanomial& p, const SprtSetup& s) { return gsprt_exact(p.n, kPentaX, s); }

double llr_trinomial_normal(const Trinomial& t, const SprtSetup& s) {
    double n, mean, var;
    moments(tri_counts(t), kTriX, n, mean, var);
    return gsprt(n, mean, var, s);
}

double llr_pentanomial_normal(const Pentanomial& p, const SprtSetup& s) {
    double n, mean, var;
    moments(p.n, kPentaX, n, mean, var);
    return gsprt(n, mean, var, s);
}

SprtState sprt_state(double llr, const SprtSetup& s) {
    if (llr >= sprt_upper(s)) return SprtState::accept_h1;
    if (llr <= sprt_lower(s)) return SprtState::accept_h0;
    return SprtState::running;
}

std::vector<double> bradley_terry(const std::vector<std::vector<double>>& score,
                                  const std::vector<std::vector<double>>& games, double prior_draws) {
    const std::size_t n = score.size();
    std::vector<double> wins(n, 0), gamma(n, 1.0), next(n);
    std::vector<std::vector<double>> met(n, std::vector<double>(n, 0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            if (i == j || games[i][j] <= 0) continue;
            // The virtual draws give half a point to either side. A 10-0 sweep with prior_draws 1
            // counts as 10.5 to 0.5, a strength ratio of 21 or about 529 Elo.
            met[i][j] = games[i][j] + prior_draws;
            wins[i] += score[i][j] + prior_draws / 2;
        }
    // Minorization-maximization (Hunter 2004): each step raises the
    // likelihood; the geometric mean is pinned to 1.
    for (int iter = 0; iter < 100000; ++iter) {
        double change = 0;
        for (std::size_t i = 0; i < n; ++i) {
            double denom = 0;
            for (std::size_t j = 0; j < n; ++j)
                if (met[i][j] > 0) denom += met[i][j] / (gamma[i] + gamma[j]);
            // Filled from the old gamma throughout, which is replaced after this loop. A bot that
            // met others but has no points gets a tiny positive strength, so its log stays finite;
            // one that met nobody gets 1.
            next[i] = denom > 0 && wins[i] > 0 ? wins[i] / denom : (denom > 0 ? 1e-300 : 1.0);
        }
        double logsum = 0;
        for (double g : next) logsum += std::log(g);
        const double scale = std::exp(-logsum / static_cast<double>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const double g = next[i] * scale;
            change = std::max(change, std::fabs(std::log(g / gamma[i])));
            gamma[i] = g;
        }
        if (change < 1e-12) break;
    }
    std::vector<double> elo(n);
    double mean = 0;
    for (std::size_t i = 0; i < n; ++i) mean += (elo[i] = 400.0 * std::log10(gamma[i]));
    mean /= static_cast<double>(n ? n : 1);
    // Fixes the zero point: the games determine differences between ratings, not their level.
    for (double& e : elo) e -= mean;
    return elo;
}

}  // namespace kavro::tourney
