// Match results for people (a table) and for programs (JSON), and the replay
// file a viewer redraws a match from.
#pragma once
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "arena/mapfile.hpp"
#include "arena/wire.hpp"
#include "rules/game.hpp"

namespace kavro::arena {

struct SeatResult {
    int seat = 0;
    std::int64_t team = 0;
    std::string name;
    std::vector<std::string> command;
    std::int64_t score = 0;
    std::int64_t kills = 0;
    bool alive = false;
    std::int64_t answers = 0;    // answers that arrived in time
    std::int64_t timeouts = 0;   // ticks played with the null action for want of an answer
    std::int64_t malformed = 0;  // answer lines that were not eight integers
    bool crashed = false;        // stopped playing before the match ended
    std::string crash_reason;
    std::int64_t crash_tick = -1;
    double resp_mean_ms = 0;
    double resp_max_ms = 0;
    std::string exit;  // how the process ended
    std::int64_t death_tick = -1;  // tick of the fighter's death, -1 while alive
};

struct MatchResult {
    std::int64_t ticks = 0;
    bool over = false;
    std::int64_t winner = -2;  // as the rules report it
    bool team_mode = false;
    bool interrupted = false;
    std::vector<SeatResult> seats;
};

// "seat 1", "team 0", "draw" or "none (not decided)".
std::string winner_text(const MatchResult& r);

nlohmann::json result_json(const MatchResult& r);
void print_table(std::ostream& out, const MatchResult& r);

// Writes the replay as the match goes: a header, one line per tick, the
// result at the end.
class ReplayWriter {
public:
    bool open(const std::string& path, std::string& err);
    bool is_open() const { return out_.is_open(); }
    void header(const Config& cfg, const Map& m, const Seating& st, const std::vector<SeatResult>& seats);
    // State at the start of a tick and the actions played in it; the events
    // the step produced follow with end_tick.
    void begin_tick(const Game& g, const Action* actions);
    void end_tick(const std::vector<Event>& events);
    // The final state and the result; closes the file.
    bool finish(const Game& g, const MatchResult& r, std::string& err);

private:
    nlohmann::json state_json(const Game& g) const;
    std::ofstream out_;
    nlohmann::json frame_;
    std::string path_;
};

}  // namespace kavro::arena
