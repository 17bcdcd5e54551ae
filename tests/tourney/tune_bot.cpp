// A stand-in for a tunable bot: reads `--params FILE` (`name = value` lines)
// and, at the start of each match, stays in it (answering the null action)
// with a chance that falls with the distance of its values to a known
// optimum, else leaves at once and forfeits. So theta+ beats theta- more
// often the nearer it is, and a match is decided in a tick. The draw is a
// hash of the map's spawns, the seat and the values: deterministic.
//   tune_bot --optimum NAME=V [--optimum ...] [--width W] --params FILE
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "match/loop.hpp"

namespace {

std::map<std::string, double> g_optimum, g_values;
double g_width = 40;

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 29);
}

struct StandIn {
    void init(const kavro::GameInfo& gi) {
        double d2 = 0;
        std::uint64_t h = mix(0, static_cast<std::uint64_t>(gi.own_seat));
        for (int s = 0; s < gi.seat_count; ++s)
            h = mix(mix(h, static_cast<std::uint64_t>(gi.spawn_x[s])), static_cast<std::uint64_t>(gi.spawn_y[s]));
        for (const auto& [name, opt] : g_optimum) {
            const double v = g_values.count(name) ? g_values[name] : 0;
            d2 += (v - opt) * (v - opt);
            h = mix(h, static_cast<std::uint64_t>(std::llround(v)));
        }
        const double stay = std::exp(-d2 / (2 * g_width * g_width));
        const double u = static_cast<double>(mix(h, 1) >> 11) / 9007199254740992.0;
        if (u >= stay) std::exit(0);
    }
    kavro::Action decide(const kavro::GameInfo&, const kavro::Obs&) { return {}; }
};

int usage(const std::string& why) {
    std::cerr << "tune_bot: " << why << '\n';
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i], arg = argv[i + 1];
        if (opt == "--optimum") {
            const std::size_t eq = arg.find('=');
            if (eq == std::string::npos) return usage("--optimum wants NAME=VALUE");
            g_optimum[arg.substr(0, eq)] = std::atof(arg.c_str() + eq + 1);
        } else if (opt == "--width") {
            g_width = std::atof(arg.c_str());
        } else if (opt == "--params") {
            std::ifstream f(arg);
            if (!f) return usage("cannot read " + arg);
            std::string line;
            while (std::getline(f, line)) {
                const std::size_t eq = line.find('=');
                if (line.empty() || line[0] == '#') continue;
                if (eq == std::string::npos) return usage(arg + ": a line without '='");
                std::string name = line.substr(0, eq);
                while (!name.empty() && name.back() == ' ') name.pop_back();
                g_values[name] = std::atof(line.c_str() + eq + 1);
            }
        } else {
            return usage("unknown option " + opt);
        }
    }
    if (argc % 2 == 0) return usage("options come in pairs");
    return kavro::run_bot<StandIn>();
}
