// Seeded generator of fair maps: every feature is repeated under a group of
// grid symmetries (a half turn for two seats, both mirrors for three or four,
// the eight symmetries of the square for five to eight), and the spawn points
// are images of one point under that group. Collapse waves fall ring by ring
// from the border inward; the centre (the amp) never falls.
#pragma once
#include <cstdint>
#include <string>

#include "arena/mapfile.hpp"

namespace kavro::arena {

struct GenOptions {
    std::uint64_t seed = 1;
    int seats = 2;
    int width = 0;  // 0: a size that suits the seat count
    int height = 0;
};

// Smallest and largest side the generator accepts.
constexpr int kGenMinSide = 12;
constexpr int kGenMaxSide = 100;

bool generate_map(const GenOptions& opt, MapFile& out, std::string& err);

// Parses "WxH" (e.g. "28x20").
bool parse_size(const std::string& text, int& w, int& h);

}  // namespace kavro::arena
