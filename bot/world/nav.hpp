// The bot's path-finding lattice: a node every 250 units (cell centres and
// cell borders), two passability marks per node, a Dijkstra search from the
// bot's own position and a steering query that follows the found route.
#pragma once
#include <cstdint>

#include "match/protocol.hpp"

namespace kavro::bot {

struct NavGrid {
    static constexpr int kMaxSide = 128;
    static constexpr int kMaxNodes = kMaxSide * kMaxSide;  // node index fits in 14 bits
    static constexpr std::int32_t kUnreached = 1000000000;
    // Open costs lie within the largest step cost (32) of the one being
    // settled, so a ring of 64 cost buckets holds them all.
    static constexpr int kBuckets = 64;
    // A node is queued at most once per settled neighbour.
    static constexpr int kQueueCap = 8 * kMaxNodes + 1;

    std::int32_t nx = 0;
    std::int32_t ny = 0;
    std::int64_t spacing = 250;
    std::uint8_t strict_ok[kMaxNodes] = {};
    std::uint8_t loose_ok[kMaxNodes] = {};
    // Bit k set: the search may step from the node to its k-th neighbour
    // (kStep order); fixed between builds, so worked out once per build.
    std::uint8_t steps[kMaxNodes] = {};
    std::int32_t dist[kMaxNodes];
    std::int32_t parent[kMaxNodes];
    // The search's queue: per cost bucket a list of queued nodes (stale
    // entries included) chained through entry_next.
    std::int32_t bucket_head[kBuckets] = {};
    std::int32_t entry_node[kQueueCap] = {};
    std::int32_t entry_next[kQueueCap] = {};
    std::int32_t settle[kMaxNodes] = {};
    std::int64_t wall_hp[kMaxObjects] = {};
    std::int32_t built_wall_count = -1;
    std::int32_t built_stage = -1;

    NavGrid();

    // obs may be null (initialisation: tick 0, the map's own objects).
    void build(const GameInfo& gi, const Obs* obs);
    bool needs_rebuild(const GameInfo& gi, const Obs& obs) const;
    void search(std::int64_t x, std::int64_t y);
    // strict_first: look for a strict node first and fall back to loose ones;
    // false looks at loose nodes only.
    std::int32_t nearest_node(std::int64_t x, std::int64_t y, bool strict_first = true) const;
    bool dir_to(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t& dx,
                std::int64_t& dy) const;

    // Node nearest to a position (halves away from zero, clamped to the grid).
    std::int32_t node_of(std::int64_t x, std::int64_t y) const;
    std::int64_t node_x(std::int32_t n) const { return nx > 0 ? (n % nx) * spacing : 0; }
    std::int64_t node_y(std::int32_t n) const { return nx > 0 ? (n / nx) * spacing : 0; }
    bool strict_at(std::int64_t x, std::int64_t y) const { return strict_ok[node_of(x, y)] != 0; }

    // True when every sample of the segment lands on a strict node.
    bool line_clear(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) const;
};

// Collapse stage at a tick: per wave 2 once fallen, 1 while warned, else 0.
std::int32_t collapse_stage(const Config& cfg, const Map& m, std::int64_t tick);

}  // namespace kavro::bot
