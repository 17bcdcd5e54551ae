// Match texts for tests: a header with swappable lines, the headers the
// reader must refuse, and observations with recognisable values.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/match/map_text.hpp"

namespace kavro::test {

using i64 = std::int64_t;

// A header in the expected order; each test swaps the line it is about.
struct Header {
    std::string kavro = "KAVRO 1";
    std::string cfg = "CFG";
    // The own seat comes first, then the seat count, then two extra values. The count decides how
    // many team values and spawn pairs have to follow, so a test that changes it must change those
    // two lines as well.
    std::string seat = "SEAT 0 2 7 -9";
    std::string teams = "TEAMS 4 -3";
    // Wall objects: 0 = cells (1, 0) and (1, 1); 1 = cell (3, 2).
    std::string map = map_block({"0100", "0100", "0001"});
    std::string spawn = "SPAWN 250 250 1750 1250";
    // The map block already ends in a line break, so none is added after it. Any other line set to
    // "" leaves a blank line behind.
    std::string str() const { return kavro + "\n" + cfg + "\n" + seat + "\n" + teams + "\n" + map + spawn + "\n"; }
};

// Headers that must end the match before it starts, each with what is wrong.
inline std::vector<std::pair<std::string, std::string>> bad_headers() {
    std::vector<std::pair<std::string, std::string>> out;
    // Each case starts from a fresh valid header and changes one part, so a refusal can be traced
    // to that part alone.
    auto add = [&](const char* what, auto change) {
        Header h;
        change(h);
        out.emplace_back(what, h.str());
    };
    // These two are given as raw text because Header::str writes all of its lines.
    out.emplace_back("empty input", "");
    out.emplace_back("only the first word", "KAVRO");
    add("no number after KAVRO", [](Header& h) { h.kavro = "KAVRO x"; });
    add("wrong first word", [](Header& h) { h.kavro = "KAVRX 1"; });
    add("lower-case first word", [](Header& h) { h.kavro = "kavro 1"; });
    add("wrong CFG word", [](Header& h) { h.cfg = "CFGX"; });
    // Settings run to the end of their line, so SEAT and its values are used up there and the next
    // word the reader meets is TEAMS.
    add("SEAT swallowed by the settings line", [](Header& h) {
        h.cfg = "CFG KNIVES=2 " + h.seat;
        h.seat = "";
    });
    add("wrong SEAT word", [](Header& h) { h.seat = "SEATS 0 2 0 0"; });
    add("seat count 0", [](Header& h) { h.seat = "SEAT 0 0 0 0"; });
    add("seat count 9", [](Header& h) { h.seat = "SEAT 0 9 0 0"; });
    // Seats count from 0, so with two seats the last valid own seat is 1.
    add("own seat equal to the count", [](Header& h) { h.seat = "SEAT 2 2 0 0"; });
    add("negative own seat", [](Header& h) { h.seat = "SEAT -1 2 0 0"; });
    add("huge own seat", [](Header& h) { h.seat = "SEAT 2147483647 2 0 0"; });
    // 4294967296 is 2^32. Cut down to 32 bits it would become 0, a valid seat, so the range has to
    // be checked before any narrowing.
    add("own seat beyond 32 bits", [](Header& h) { h.seat = "SEAT 4294967296 2 0 0"; });
    // Values may continue on the next line, so the search for the fourth one runs into the word
    // TEAMS. A short TEAMS line runs into MAP in the same way.
    add("missing SEAT value", [](Header& h) { h.seat = "SEAT 0 2 0"; });
    add("non-numeric SEAT value", [](Header& h) { h.seat = "SEAT 0 2 x 0"; });
    add("wrong TEAMS word", [](Header& h) { h.teams = "TEAMZ 0 1"; });
    add("fewer teams than seats", [](Header& h) { h.teams = "TEAMS 0"; });
    add("non-numeric team", [](Header& h) { h.teams = "TEAMS 0 x"; });
    add("map with a bad cell size",
        [](Header& h) { h.map = "MAP 4 3 499\n0000\n0000\n0000\nWAVE\n....\n....\n....\n"; });
    add("map with a long row", [](Header& h) { h.map = "MAP 4 3 500\n00000\n0000\n0000\nWAVE\n....\n....\n....\n"; });
    add("map without WAVE", [](Header& h) { h.map = "MAP 4 3 500\n0000\n0000\n0000\n....\n....\n....\n"; });
    add("missing map", [](Header& h) { h.map = ""; });
    add("wrong SPAWN word", [](Header& h) { h.spawn = "SPAWNS 250 250 1750 1250"; });
    add("missing spawn value", [](Header& h) { h.spawn = "SPAWN 250 250 1750"; });
    add("no SPAWN line", [](Header& h) { h.spawn = ""; });
    return out;
}

// One observation in wire order with recognisable values.
struct Wire {
    i64 tick = 0;
    std::vector<std::array<i64, 26>> f;
    std::vector<std::vector<std::array<i64, 8>>> k;
    i64 amp_present = 0, amp_next = -1;
    std::vector<i64> walls;

    Wire(i64 t, int seats, int knives, int wall_count) : tick(t) {
        for (int s = 0; s < seats; ++s) {
            f.push_back({});
            // Seat, slot and tick all show in the value: seat 1, slot 3 at tick 42 gives 2000 + 3
            // + 42 = 2045.
            for (int i = 0; i < 26; ++i) f[s][i] = 1000 * (s + 1) + i + t;
            k.emplace_back();
            for (int j = 0; j < knives; ++j) {
                k[s].push_back({});
                // Seat 1, knife 2, slot 5 gives 200000 + 200 + 5 = 200205, so a swapped seat,
                // knife or slot shows up as a wrong number.
                for (int i = 0; i < 8; ++i) k[s][j][i] = 100000 * (s + 1) + 100 * j + i;
            }
        }
        amp_present = 1;
        amp_next = 77;
        // The values run -5, -2, 1, 4 and so on, so the first two wall objects count as fallen and
        // later ones stand.
        for (int w = 0; w < wall_count; ++w) walls.push_back(3 * w - 5);
    }
    // The tick comes first, then the fighters of all seats, the knives of all seats, the two amp
    // values, the wall count and the walls. Tests patch tokens by position, so a change of order
    // here breaks their indices.
    std::vector<std::string> tokens() const {
        std::vector<std::string> t{std::to_string(tick)};
        for (const auto& rec : f)
            for (i64 v : rec) t.push_back(std::to_string(v));
        for (const auto& seat : k)
            for (const auto& rec : seat)
                for (i64 v : rec) t.push_back(std::to_string(v));
        t.push_back(std::to_string(amp_present));
        t.push_back(std::to_string(amp_next));
        // The count comes from the list itself and so fits it; a test that needs a wrong count has
        // to replace this token.
        t.push_back(std::to_string(walls.size()));
        for (i64 v : walls) t.push_back(std::to_string(v));
        return t;
    }
    std::string str() const {
        std::string s;
        for (const std::string& tok : tokens()) s += tok + " ";
        return s + "\n";
    }
};

}  // namespace kavro::test
