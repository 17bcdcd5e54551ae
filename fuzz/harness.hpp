// One fuzz input played as a whole match: the bytes are the player's standard
// input, the answers go nowhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "match/loop.hpp"

namespace kavro::fuzz {

// An output stream that drops what it is given.
struct NullBuf : std::streambuf {
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Plays the input through the main loop with fresh match records, as a new
// process would have them.
template <class B>
void play_bytes(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    NullBuf sink;
    std::ostream out(&sink);
    auto gi = std::make_unique<GameInfo>();
    auto obs = std::make_unique<Obs>();
    auto bot = std::make_unique<B>();
    play_match(in, out, *gi, *obs, *bot);
}

}  // namespace kavro::fuzz
