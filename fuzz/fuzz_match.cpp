// Arbitrary bytes as the player's standard input with a bot that only
// answers: many thousand inputs a second through the header and observation
// readers, the map refresh and the tracker.
#include "fuzz/harness.hpp"

namespace {

struct NullBot {
    void init(const kavro::GameInfo&) {}
    kavro::Action decide(const kavro::GameInfo&, const kavro::Obs&) { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kavro::fuzz::play_bytes<NullBot>(data, size);
    return 0;
}
