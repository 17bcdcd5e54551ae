// Distances from a point to segments, for knives' lines and rewind sweeps.
#pragma once
#include <cstdint>

namespace kavro::bot {

// Squared distance from P to the segment AB.
std::int64_t pt_seg_dist2(std::int64_t px, std::int64_t py, std::int64_t ax, std::int64_t ay, std::int64_t bx,
                          std::int64_t by);

// Smallest squared distance from P to the segments from A to B and to the
// points one third, two thirds and all the way from B to C (C = 0: AB only).
std::int64_t min_sweep_fan_dist2(std::int64_t px, std::int64_t py, std::int64_t ax, std::int64_t ay, std::int64_t bx,
                                 std::int64_t by, std::int64_t cx, std::int64_t cy);

}  // namespace kavro::bot
