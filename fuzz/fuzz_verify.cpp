// Arbitrary bytes as a replay for `arena verify`: the JSON reader, the map,
// settings and seat records it rebuilds, and the re-play through the rules.
// Any input must end in a verdict (matches, differs or unreadable).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "arena/verify.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kavro::arena::VerifyResult r = kavro::arena::verify_replay(text);
    // A verdict always says why; an unreadable replay is never reported as matching.
    if (r.message.empty() || (r.ok && !r.readable)) std::abort();
    return 0;
}
