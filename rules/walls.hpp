// Walls: the hit points a wall object starts with, points entering wall
// cells, discs pushed out of walls and bodies moved in sub-steps so that they
// slide along walls.
#pragma once
#include <cstdint>

#include "match/config.hpp"
#include "match/map.hpp"

namespace kavro {

// Hit points of a wall object nobody reports: walls that cannot be broken.
constexpr std::int64_t kUnreportedWallHp = std::int64_t{1} << 40;

// Hit points a wall object starts the match with; kUnreportedWallHp when
// walls are unbreakable (WALL_HP < 1), WALL_HP for an id beyond the objects.
std::int64_t initial_wall_hp(const Config& cfg, const Map& m, int obj);

// True when the segment (x0, y0) -> (x1, y1) enters a wall cell; (hx, hy) is then
// the entry point moved one unit back out of the wall. Outputs untouched on a miss.
bool seg_wall(const Map& m, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t& hx,
              std::int64_t& hy);

// Moves a disc of radius rad out of the wall cells it overlaps (up to 4 passes)
// and removes the velocity components that point into them.
void push_out_walls(const Map& m, std::int64_t rad, std::int64_t& x, std::int64_t& y, std::int64_t& vx,
                    std::int64_t& vy);

// Moves a disc by (vx, vy) in sub-steps of at most 250 units with a push-out
// after each; the velocity may change on wall contact.
void move_body(const Map& m, std::int64_t rad, std::int64_t& x, std::int64_t& y, std::int64_t& vx, std::int64_t& vy);

// True when a disc of radius rad at (x, y) overlaps a wall cell of the 3x3
// cells around its centre.
bool body_in_wall(const Map& m, std::int64_t rad, std::int64_t x, std::int64_t y);

}  // namespace kavro
