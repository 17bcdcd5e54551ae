// SPSA over a bot's parameters: the parameter list, the gain sequences, one
// step, and the tune's state. Nothing here plays a match.
//
// Per parameter (name, start, min, max, c_end, r_end) and N iterations:
//   c = c_end * N^gamma, a_end = r_end * c_end^2, a = a_end * (A + N)^alpha
//   at iteration k (from 1): c_k = c / k^gamma, a_k = a / (A + k)^alpha
//   theta+- = clamp(theta +- c_k * flip), flip = +-1 per parameter
//   after the pair: theta = clamp(theta + a_k / c_k * result * flip)
// so that the last iteration perturbs by c_end and moves by r_end * c_end
// per won game.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavro::tourney::spsa {

struct Param {
    std::string name;
    double start = 0, min = 0, max = 0, c_end = 0, r_end = 0;
};

struct Hyper {
    std::int64_t iterations = 0;  // N
    double A = 0;                 // default 0.1 * N
    double alpha = 0.602, gamma = 0.101;
    int batch = 8;           // iterations played from one theta
    std::uint64_t seed = 1;  // of the flips
};

// Reads the parameter list: one `name, start, min, max, c_end, r_end` a
// line; blank lines, lines starting with '#' and trailing "# ..." are
// ignored. False with one message naming source:line otherwise.
bool parse_params(const std::string& text, const std::string& source, std::vector<Param>& params, std::string& err);

// Checks the hyperparameters; false with a message.
bool check_hyper(const Hyper& h, std::string& err);

double c_k(const Param& p, const Hyper& h, std::int64_t k);
double a_k(const Param& p, const Hyper& h, std::int64_t k);

double clamp(const Param& p, double v);

// The value a match plays: the nearest integer, halves away from zero.
std::int64_t played_value(double v);

// One iteration: the flips and the two points it plays.
struct Iteration {
    std::int64_t k = 0;
    std::vector<int> flip;
    std::vector<double> plus, minus;
};

// The next iteration from theta, its flips drawn from rng (advanced).
Iteration next_iteration(const std::vector<Param>& ps, const Hyper& h, const std::vector<double>& theta, std::int64_t k,
                         std::uint64_t& rng);

// theta after an iteration whose pair theta+ scored result (wins - losses).
void apply_result(const std::vector<Param>& ps, const Hyper& h, const Iteration& it, double result,
                  std::vector<double>& theta);

// `name = value` lines (values as played), a parameter file for the bot.
std::string params_file(const std::vector<Param>& ps, const std::vector<double>& values);

// The tune's state: what decides it (inputs), and where it stands. Written
// after every batch; a batch half played is played again on resume.
struct State {
    nlohmann::json inputs;  // parameters, hyperparameters, bot, maps, match settings
    std::vector<Param> params;
    Hyper hyper;
    std::int64_t done = 0;  // iterations applied
    std::vector<double> theta;
    std::uint64_t rng = 0;
    struct Step {
        std::vector<double> theta;  // after the iteration
        double result = 0;
    };
    std::vector<Step> history;
};

// A new state at iteration 0.
State initial_state(const std::vector<Param>& ps, const Hyper& h, const nlohmann::json& inputs);

nlohmann::json state_json(const State& s);
// False (err) for a state this program did not write.
bool state_from_json(const nlohmann::json& j, State& s, std::string& err);

// Inputs JSON of parameters and hyperparameters (the caller adds the rest).
nlohmann::json params_json(const std::vector<Param>& ps);
nlohmann::json hyper_json(const Hyper& h);

// The first key path where two inputs differ ("" when equal).
std::string first_difference(const nlohmann::json& a, const nlohmann::json& b, const std::string& path = "");

}  // namespace kavro::tourney::spsa
