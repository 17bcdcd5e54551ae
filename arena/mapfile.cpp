/*
 * Reads and writes arena maps as text: a map block, the word SPAWN, then coordinate pairs up to
 * the end of the input. Files on disk and the compiled-in map go through the same parser, which
 * fills a MapFile in place and words its own errors; loading by path only adds the path in front.
 * The writers put out the sections in the order the parser expects them.
 */
#include "arena/mapfile.hpp"

#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

namespace kavro::arena {

extern const char* const kDefaultMapText;

// Waves 0 to 35 fit one character: 9 gives '9', 10 gives 'a', 35 gives 'z'. Any other number, such
// as the -1 of a cell that stays, gives '.'.
char wave_char(int wave) {
    if (wave >= 0 && wave <= 9) return static_cast<char>('0' + wave);
    if (wave >= 10 && wave <= 35) return static_cast<char>('a' + wave - 10);
    return '.';
}

bool read_map_file(std::istream& in, MapFile& mf, std::string& err) {
    // Nothing of an earlier map survives, but after a failure mf may hold the part read so far.
    mf = MapFile{};
    if (!read_map(in, mf.map)) {
        err = "bad map block (MAP W H 500, rows, WAVE, rows; at most 64 wall objects)";
        return false;
    }
    std::string word;
    if (!(in >> word) || word != "SPAWN") {
        err = "missing SPAWN after the map block";
        return false;
    }
    std::int64_t x = 0, y = 0;
    while (in >> x) {
        if (!(in >> y)) {
            err = "odd number of SPAWN coordinates";
            return false;
        }
        // Tested before storing, so that a ninth pair cannot write past the kMaxSeats entries of
        // the arrays.
        if (mf.spawn_count == kMaxSeats) {
            err = "more than 8 spawn points";
            return false;
        }
        mf.spawn_x[mf.spawn_count] = x;
        mf.spawn_y[mf.spawn_count] = y;
        ++mf.spawn_count;
    }
    if (!in.eof()) {
        err = "SPAWN must be followed by integers only";
        return false;
    }
    if (mf.spawn_count == 0) {
        err = "no spawn points";
        return false;
    }
    // Spawn points are in map units, not cells, and the far edge is already outside: with cells of
    // 500 units, a map 28 cells wide takes x from 0 to 13999.
    const std::int64_t w = std::int64_t{mf.map.width} * kCell, h = std::int64_t{mf.map.height} * kCell;
    for (int s = 0; s < mf.spawn_count; ++s) {
        if (mf.spawn_x[s] < 0 || mf.spawn_y[s] < 0 || mf.spawn_x[s] >= w || mf.spawn_y[s] >= h) {
            err = "spawn point " + std::to_string(s) + " lies outside the map";
            return false;
        }
    }
    return true;
}

bool load_map_file(const std::string& path, MapFile& mf, std::string& err) {
    std::ifstream f(path);
    if (!f) {
        err = "cannot open " + path;
        return false;
    }
    if (!read_map_file(f, mf, err)) {
        err = path + ": " + err;
        return false;
    }
    return true;
}

void write_map_block(std::ostream& out, const Map& m) {
    out << "MAP " << m.width << ' ' << m.height << ' ' << kCell << '\n';
    // One buffer serves both blocks, since each pass overwrites all m.width characters. Tile codes
    // must stay below 10 to fit one digit.
    std::string row(static_cast<std::size_t>(m.width), '0');
    for (int r = 0; r < m.height; ++r) {
        for (int c = 0; c < m.width; ++c) row[c] = static_cast<char>('0' + m.tile[m.index(c, r)]);
        out << row << '\n';
    }
    out << "WAVE\n";
    for (int r = 0; r < m.height; ++r) {
        for (int c = 0; c < m.width; ++c) row[c] = wave_char(m.wave[m.index(c, r)]);
        out << row << '\n';
    }
}

void write_map_file(std::ostream& out, const MapFile& mf) {
    write_map_block(out, mf.map);
    out << "SPAWN\n";
    for (int s = 0; s < mf.spawn_count; ++s) out << mf.spawn_x[s] << ' ' << mf.spawn_y[s] << '\n';
}

const MapFile& default_map() {
    // A function-local static is built once, on the first call, and later calls return the same
    // object.
    static const MapFile mf = [] {
        MapFile m;
        std::istringstream in(kDefaultMapText);
        std::string err;
        // The text is compiled in from maps/default.map and checked by the tests.
        read_map_file(in, m, err);
        return m;
    }();
    return mf;
}

}  // namespace kavro::arena
