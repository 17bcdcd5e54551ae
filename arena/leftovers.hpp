// What bots leave behind: processes that left a bot's process group (a
// setsid, a double fork) and would outlive the match. The process that starts
// the bots becomes the reaper of every orphan below it, so nothing escapes
// its descendants, and each bot's environment names its seat, so that what
// is killed can be told to the seat that started it.
#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kavro::arena {

class Leftovers {
public:
    // Becomes a subreaper and notes the processes already below this one,
    // which are never touched.
    void start(int seats);
    // KEY=VALUE for seat s's environment.
    std::string env_entry(int seat) const;
    // Kills the processes below this one that seat s (seat < 0: anybody,
    // once every bot has been reaped) left behind, until none is left (with
    // a bound). Never touches the pids in `bots`; the members of the groups
    // in `killed_groups` (a bot's own group, killed whole) are killed but
    // not counted. Does nothing before start().
    void sweep(int seat, const std::vector<pid_t>& bots, const std::vector<pid_t>& killed_groups);

    std::vector<std::int64_t> per_seat;  // processes killed, told by their seat
    std::int64_t unknown = 0;            // killed, seat unknown (it cleared its environment)

private:
    bool started_ = false;
    std::string key_;
    std::vector<pid_t> spare_;    // below us before the match
    std::vector<pid_t> counted_;  // killed and counted already
};

}  // namespace kavro::arena
