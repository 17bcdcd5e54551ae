// Builds maps for tests from tile rows ('1' wall, '0' floor, ...) the way the
// map reader would.
#pragma once
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>

#include "match/map.hpp"

namespace kavro::test {

// The map block text for the given tile rows; waves all '.' unless given.
inline std::string map_block(std::initializer_list<std::string> rows, std::initializer_list<std::string> waves = {}) {
    const std::size_t w = rows.begin()->size();
    std::string s = "MAP " + std::to_string(w) + " " + std::to_string(rows.size()) + " 500\n";
    for (const std::string& r : rows) s += r + "\n";
    s += "WAVE\n";
    if (waves.size() == 0)
        for (std::size_t i = 0; i < rows.size(); ++i) s += std::string(w, '.') + "\n";
    for (const std::string& r : waves) s += r + "\n";
    return s;
}

// Reads a map from tile rows; the test fails when the reader refuses it.
inline Map make_map(std::initializer_list<std::string> rows, std::initializer_list<std::string> waves = {}) {
    Map m;
    std::istringstream in(map_block(rows, waves));
    if (!read_map(in, m)) throw std::runtime_error("test map refused");
    return m;
}

}  // namespace kavro::test
