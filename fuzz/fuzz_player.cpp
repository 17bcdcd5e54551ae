// Arbitrary bytes as the player's standard input, with the player's bot: the
// readers, the map refresh, the tracker and every decision must take any of
// them without crashing or undefined behaviour.
#include "bot/bot.hpp"
#include "fuzz/harness.hpp"

namespace {

// A clock that advances half a millisecond per reading: the time budget still
// cuts the candidate list short, but the same input always takes the same
// path, so every finding reproduces.
std::int64_t now_ns = 0;
std::int64_t stepping_clock() { return now_ns += 500000; }

struct FuzzBot : kavro::bot::Bot {
    FuzzBot() { clock_ns = stepping_clock; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    now_ns = 0;
    kavro::fuzz::play_bytes<FuzzBot>(data, size);
    return 0;
}
