/*
 * Tunes numeric bot parameters by playing pairs of points: an iteration shifts all parameters at
 * once by random signs, and the pair's result moves theta toward the better point. parse_params
 * and check_hyper come first, since the formulas rely on what they reject. initial_state sets
 * theta and the random state, next_iteration draws two points from them, and apply_result folds
 * the score back into theta. Playing matches, counting done and appending history are left to the
 * caller. state_json and state_from_json carry a tune across runs.
 */
#include "tourney/spsa.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace kavro::tourney::spsa {

using nlohmann::json;

namespace {

std::string trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The text must be consumed whole and be finite, so `12x`, `nan` and `1e999` fail. Empty text
// needs its own test: strtod would stop at the terminator, which looks like a complete number.
bool parse_real(const std::string& text, double& v) {
    if (text.empty()) return false;
    char* end = nullptr;
    v = std::strtod(text.c_str(), &end);
    return end && *end == 0 && std::isfinite(v);
}

bool valid_name(const std::string& n) {
    return !n.empty() &&
        n.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.") == std::string::npos;
}

// The one word s is the whole generator state, advanced by a fixed step with unsigned wraparound,
// so saving it is enough to continue the same sequence after a resume.
std::uint64_t splitmix64(std::uint64_t& s) {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Zero-padded to 16 digits, the exact length state_from_json demands.
std::string hex64(std::uint64_t v) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace

// Stops at the first bad line; params then still holds the entries read before it, so use the list
// when the result is true.
bool parse_params(const std::string& text, const std::string& source, std::vector<Param>& params, std::string& err) {
    params.clear();
    std::set<std::string> seen;
    std::istringstream in(text);
    std::string raw;
    int line_no = 0;
    auto bad = [&](const std::string& what) {
        err = source + ":" + std::to_string(line_no) + ": " + what;
        return false;
    };
    while (std::getline(in, raw)) {
        ++line_no;
        const std::string line = trim(raw.substr(0, raw.find('#')));
        if (line.empty()) continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        std::string w;
        while (std::getline(fields, w, ',')) f.push_back(trim(w));
        // getline yields no field after a final comma. `a,1,0,9,2,` would count as five fields;
        // the added empty one makes six, and the message names r_end as the missing number.
        if (line.back() == ',') f.push_back("");
        if (f.size() != 6)
            return bad("want `name, start, min, max, c_end, r_end`, found " + std::to_string(f.size()) +
                       (f.size() == 1 ? " field" : " fields"));
        Param p;
        p.name = f[0];
        if (!valid_name(p.name)) return bad("'" + p.name + "' is not a parameter name");
        double* const values[] = {&p.start, &p.min, &p.max, &p.c_end, &p.r_end};
        const char* const labels[] = {"start", "min", "max", "c_end", "r_end"};
        for (int i = 0; i < 5; ++i)
            if (!parse_real(f[static_cast<std::size_t>(i) + 1], *values[i]))
                return bad(std::string(labels[i]) + " '" + f[static_cast<std::size_t>(i) + 1] + "' is not a number");
        if (!(p.min < p.max)) return bad(p.name + ": min must be below max");
        if (p.start < p.min || p.start > p.max) return bad(p.name + ": start outside [min, max]");
        // Must not be 0: apply_result divides by c_k, which is proportional to c_end.
        if (!(p.c_end > 0)) return bad(p.name + ": c_end must be above 0");
        if (!(p.r_end > 0)) return bad(p.name + ": r_end must be above 0");
        if (!seen.insert(p.name).second) return bad(p.name + " is given twice");
        params.push_back(p);
    }
    if (params.empty()) {
        err = source + ": no parameters to tune";
        return false;
    }
    return true;
}

// err must come in empty, since the result is read from it. The negated comparisons also refuse
// NaN, for which a plain comparison is false.
bool check_hyper(const Hyper& h, std::string& err) {
    if (h.iterations < 1) err = "the iterations must be at least 1";
    else if (!(h.A >= 0) || !std::isfinite(h.A)) err = "A must be 0 or more";
    else if (!(h.alpha > 0 && h.alpha <= 1)) err = "alpha must be in (0, 1]";
    else if (!(h.gamma > 0 && h.gamma <= 1)) err = "gamma must be in (0, 1]";
    else if (h.batch < 1) err = "the batch must be at least 1 iteration";
    return err.empty();
}

// Falls slowly to c_end: with c_end 2, N 1000 and gamma 0.101 it is about 4.02 at k = 1 and 2 at k
// = 1000. k must be at least 1.
double c_k(const Param& p, const Hyper& h, std::int64_t k) {
    const double c = p.c_end * std::pow(static_cast<double>(h.iterations), h.gamma);
    return c / std::pow(static_cast<double>(k), h.gamma);
}

// A damps the early steps. With N 1000 and alpha 0.602, a_1 is about 64 times a_end when A is 0,
// but about 4.2 times when A is 100.
double a_k(const Param& p, const Hyper& h, std::int64_t k) {
    const double a_end = p.r_end * p.c_end * p.c_end;
    const double a = a_end * std::pow(h.A + static_cast<double>(h.iterations), h.alpha);
    return a / std::pow(h.A + static_cast<double>(k), h.alpha);
}

double clamp(const Param& p, double v) { return std::min(std::max(v, p.min), p.max); }

// Theta itself stays fractional, so moves smaller than a whole unit can add up over iterations
// until the played integer changes.
std::int64_t played_value(double v) { return static_cast<std::int64_t>(std::llround(v)); }

Iteration next_iteration(const std::vector<Param>& ps, const Hyper& h, const std::vector<double>& theta, std::int64_t k,
                         std::uint64_t& rng) {
    Iteration it;
    it.k = k;
    for (std::size_t i = 0; i < ps.size(); ++i) {
        // One draw per parameter in list order, the top bit giving the sign. Reordering the list
        // or drawing more often would change the flips a seed produces.
        const int flip = (splitmix64(rng) >> 63) ? 1 : -1;
        const double step = c_k(ps[i], h, k) * flip;
        it.flip.push_back(flip);
        // Near a bound the two points are not symmetric: in the range [0, 10], theta 9 with a step
        // of 4 gives 10 and 5.
        it.plus.push_back(clamp(ps[i], theta[i] + step));
        it.minus.push_back(clamp(ps[i], theta[i] - step));
    }
    return it;
}

void apply_result(const std::vector<Param>& ps, const Hyper& h, const Iteration& it, double result,
                  std::vector<double>& theta) {
    // A positive result moves theta toward plus, a negative one toward minus. With a_k / c_k =
    // 0.004, result 2 and flip -1, a theta of 50 becomes 49.992. The gains use it.k, so they match
    // the iteration that was played.
    for (std::size_t i = 0; i < ps.size(); ++i)
        theta[i] = clamp(ps[i], theta[i] + a_k(ps[i], h, it.k) / c_k(ps[i], h, it.k) * result * it.flip[i]);
}

std::string params_file(const std::vector<Param>& ps, const std::vector<double>& values) {
    std::string out;
    for (std::size_t i = 0; i < ps.size(); ++i)
        out += ps[i].name + " = " + std::to_string(played_value(values[i])) + "\n";
    return out;
}

json params_json(const std::vector<Param>& ps) {
    json a = json::array();
    for (const Param& p : ps)
        a.push_back({{"name", p.name},
                     {"start", p.start},
                     {"min", p.min},
                     {"max", p.max},
                     {"c_end", p.c_end},
                     {"r_end", p.r_end}});
    return a;
}

json hyper_json(const Hyper& h) {
    return {{"iterations", h.iterations}, {"A", h.A},         {"alpha", h.alpha},
            {"gamma", h.gamma},           {"batch", h.batch}, {"seed", h.seed}};
}

// inputs must already hold the same values under `params` and `hyper`: state_json saves inputs but
// not s.params or s.hyper, and state_from_json rebuilds both from there.
State initial_state(const std::vector<Param>& ps, const Hyper& h, const json& inputs) {
    State s;
    s.inputs = inputs;
    s.params = ps;
    s.hyper = h;
    for (const Param& p : ps) s.theta.push_back(p.start);
    s.rng = h.seed;
    return s;
}

json state_json(const State& s) {
    json hist = json::array();
    for (const State::Step& st : s.history) hist.push_back({{"theta", st.theta}, {"result", st.result}});
    return {{"tourney_tune", 1}, {"inputs", s.inputs},  {"iteration", s.done},
            {"theta", s.theta},  {"rng", hex64(s.rng)}, {"history", hist}};
}

// Fills s in place while reading, so after false it may be partly overwritten.
bool state_from_json(const json& j, State& s, std::string& err) {
    try {
        if (!j.is_object() || j.value("tourney_tune", 0) != 1) {
            err = "not a tune state (or one of another version)";
            return false;
        }
        s.inputs = j.at("inputs");
        s.params.clear();
        for (const json& p : s.inputs.at("params"))
            s.params.push_back({p.at("name").get<std::string>(), p.at("start").get<double>(), p.at("min").get<double>(),
                                p.at("max").get<double>(), p.at("c_end").get<double>(), p.at("r_end").get<double>()});
        const json& h = s.inputs.at("hyper");
        s.hyper.iterations = h.at("iterations").get<std::int64_t>();
        s.hyper.A = h.at("A").get<double>();
        s.hyper.alpha = h.at("alpha").get<double>();
        s.hyper.gamma = h.at("gamma").get<double>();
        s.hyper.batch = h.at("batch").get<int>();
        s.hyper.seed = h.at("seed").get<std::uint64_t>();
        s.done = j.at("iteration").get<std::int64_t>();
        s.theta = j.at("theta").get<std::vector<double>>();
        const std::string rng = j.at("rng").get<std::string>();
        char* end = nullptr;
        s.rng = std::strtoull(rng.c_str(), &end, 16);
        // strtoull would accept a shorter string or stop at a stray character; the length and the
        // end pointer rule out both.
        if (rng.size() != 16 || !end || *end) throw std::invalid_argument("rng");
        s.history.clear();
        for (const json& st : j.at("history"))
            s.history.push_back({st.at("theta").get<std::vector<double>>(), st.at("result").get<double>()});
        std::string herr;
        // There is one history entry per applied iteration. done is tested for a negative value
        // before the cast, which would turn -1 into a huge count.
        if (!check_hyper(s.hyper, herr) || s.theta.size() != s.params.size() || s.done < 0 ||
            s.done > s.hyper.iterations || s.history.size() != static_cast<std::size_t>(s.done))
            throw std::invalid_argument("inconsistent");
        for (const State::Step& st : s.history)
            if (st.theta.size() != s.params.size()) throw std::invalid_argument("inconsistent");
    } catch (const std::exception& e) {
        err = std::string("malformed tune state (") + e.what() + ")";
        return false;
    }
    return true;
}

// Walks the union of keys in sorted order, so a key missing on either side is found. A changed max
// of the third parameter comes back as `params[2].max`; arrays of unequal length are reported by
// their own path, without an index.
std::string first_difference(const json& a, const json& b, const std::string& path) {
    if (a.is_object() && b.is_object()) {
        std::set<std::string> keys;
        for (auto it = a.begin(); it != a.end(); ++it) keys.insert(it.key());
        for (auto it = b.begin(); it != b.end(); ++it) keys.insert(it.key());
        for (const std::string& k : keys) {
            const std::string sub = path.empty() ? k : path + "." + k;
            if (!a.contains(k) || !b.contains(k)) return sub;
            const std::string d = first_difference(a[k], b[k], sub);
            if (!d.empty()) return d;
        }
        return {};
    }
    if (a.is_array() && b.is_array() && a.size() == b.size()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::string d = first_difference(a[i], b[i], path + "[" + std::to_string(i) + "]");
            if (!d.empty()) return d;
        }
        return {};
    }
    // An empty path at the root would read as equal, hence `(all)`.
    return a == b ? std::string() : (path.empty() ? std::string("(all)") : path);
}

}  // namespace kavro::tourney::spsa
