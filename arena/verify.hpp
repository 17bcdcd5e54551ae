// Re-plays a replay through the rules model: the recorded actions from the
// recorded settings, map and seats, checking every frame and its events, and
// with an I/O record each seat's observation (as the arena builds it), answer
// (read as the arena reads it, against the action played) and status.
// Response times and standard error come from the bots: only their form is
// checked.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kavro::arena {

struct VerifyResult {
    bool ok = false;
    bool readable = false;    // false: not a replay this program can read (message says why)
    std::int64_t frames = 0;  // frames checked
    bool io = false;          // the replay has an I/O record, checked with the frames
    bool draw = false;        // the replay keeps drawing and trace lines, their form checked
    std::int64_t tick = -1;   // first tick that differs
    std::string field;        // e.g. "fighters[2].x", "events[0].kind"
    std::string message;      // one line for people
};

VerifyResult verify_replay(std::string_view text);

// `arena verify REPLAY`: 0 when every frame matches, 1 at the first
// difference, 2 when the file cannot be read as a replay.
int verify_main(int argc, char** argv);

}  // namespace kavro::arena
