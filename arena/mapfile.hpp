// Map files: the protocol's map block followed by "SPAWN" and up to eight
// x y pairs, one per seat in seat order.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>

#include "match/map.hpp"
#include "match/protocol.hpp"

namespace kavro::arena {

struct MapFile {
    Map map;
    int spawn_count = 0;
    std::int64_t spawn_x[kMaxSeats] = {};
    std::int64_t spawn_y[kMaxSeats] = {};
};

// Reads a map file. On failure returns false and says why in err.
bool read_map_file(std::istream& in, MapFile& mf, std::string& err);
bool load_map_file(const std::string& path, MapFile& mf, std::string& err);

// Writes the map block exactly as the protocol carries it.
void write_map_block(std::ostream& out, const Map& m);
void write_map_file(std::ostream& out, const MapFile& mf);

// The built-in map (maps/default.map, compiled in).
const MapFile& default_map();

// Character of a collapse wave in the WAVE rows ('.' for never).
char wave_char(int wave);

}  // namespace kavro::arena
