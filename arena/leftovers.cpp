/*
 * Finds and kills processes that bots started and left running, working from snapshots of /proc.
 * start must run before the first bot: it makes this process the adoptive parent of orphans,
 * builds the environment key that marks the bots, and lists the descendants to spare. sweep then
 * scans, kills and scans again until a round finds nothing left for it to do or the rounds run
 * out. The counts it adds up last until the next start, so several sweeps share them.
 */
#include "arena/leftovers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>

namespace kavro::arena {

namespace {

constexpr const char* kSeatKey = "KAVRO_ARENA_SEAT";
constexpr int kSweepRounds = 100;  // a process that forks faster than we kill is given up on
// With 100 rounds, the pauses of one sweep add up to about 200 ms.
constexpr int kRoundMs = 2;
constexpr std::size_t kMaxEnviron = 1 << 20;

struct Proc {
    pid_t ppid = 0, pgid = 0;
    char state = 0;
};
using Table = std::unordered_map<pid_t, Proc>;

// Reads until end of file, because /proc files do not tell their size. A file that cannot be
// opened gives an empty string, which is how a process that has just ended looks to the callers.
// The result can pass cap by less than one buffer.
std::string read_small(const std::string& path, std::size_t cap) {
    std::string out;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buf[4096];
    while (out.size() < cap) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return out;
}

// Every process this one can see, from /proc.
Table scan() {
    Table t;
    DIR* d = opendir("/proc");
    if (!d) return t;
    while (const dirent* e = readdir(d)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Entries such as "self" or "meminfo" are not numbers and are skipped.
        if (*end || pid <= 0) continue;
        const std::string stat = read_small("/proc/" + std::string(e->d_name) + "/stat", 1024);
        // "pid (name) state ppid pgrp ...": the name may hold anything, so
        // the fields are read after its last parenthesis.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        Proc p;
        int ppid = 0, pgid = 0;
        // For "12 (a) b) S 7 12" this reads state S, parent 7 and group 12.
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &p.state, &ppid, &pgid) != 3) continue;
        p.ppid = ppid;
        p.pgid = pgid;
        t[static_cast<pid_t>(pid)] = p;
    }
    closedir(d);
    return t;
}

// Tells whether self is an ancestor of pid, by following parents through the snapshot. The match
// with self is tested before the stop at pid 1, so it also works when self is pid 1. The depth
// bound ends the walk even if the table should hold a loop.
bool below(const Table& t, pid_t pid, pid_t self) {
    for (int depth = 0; depth < 4096; ++depth) {
        const auto it = t.find(pid);
        if (it == t.end()) return false;
        if (it->second.ppid == self) return true;
        if (it->second.ppid <= 1) return false;
        pid = it->second.ppid;
    }
    return false;
}

bool has(const std::vector<pid_t>& v, pid_t p) { return std::find(v.begin(), v.end(), p) != v.end(); }

}  // namespace

void Leftovers::start(int seats) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    started_ = true;
    // The pid in the key tells this run's bots from those of another: seat 2 of process 4321 gets
    // KAVRO_ARENA_SEAT=4321:2.
    key_ = std::string(kSeatKey) + "=" + std::to_string(getpid()) + ":";
    per_seat.assign(static_cast<std::size_t>(seats), 0);
    unknown = 0;
    counted_.clear();
    spare_.clear();
    const pid_t self = getpid();
    const Table t = scan();
    for (const auto& [pid, p] : t)
        if (below(t, pid, self)) spare_.push_back(pid);
}

std::string Leftovers::env_entry(int seat) const { return key_ + std::to_string(seat); }

void Leftovers::sweep(int seat, const std::vector<pid_t>& bots, const std::vector<pid_t>& killed_groups) {
    if (!started_) return;
    const pid_t self = getpid();
    // The seat named in a process's environment, or in its nearest ancestor's
    // below us (a child that cleared its own); -1 when none does.
    auto seat_of = [&](const Table& t, pid_t pid) {
        for (int depth = 0; depth < 4096 && pid != self; ++depth) {
            const std::string env = read_small("/proc/" + std::to_string(pid) + "/environ", kMaxEnviron);
            // environ holds entries that each end in a NUL byte, so comparing at the start of an
            // entry cannot match text inside some other value.
            for (std::size_t at = 0; at < env.size();) {
                const std::size_t end = std::min(env.find('\0', at), env.size());
                if (env.compare(at, key_.size(), key_) == 0) {
                    const std::string v = env.substr(at + key_.size(), end - at - key_.size());
                    char* rest = nullptr;
                    const long s = std::strtol(v.c_str(), &rest, 10);
                    if (!v.empty() && !*rest && s >= 0 && s < static_cast<long>(per_seat.size()))
                        return static_cast<int>(s);
                }
                at = end + 1;
            }
            const auto it = t.find(pid);
            if (it == t.end()) break;
            pid = it->second.ppid;
        }
        return -1;
    };
    for (int round = 0; round < kSweepRounds; ++round) {
        // Each round needs a new snapshot, since a process may have forked before its signal
        // arrived.
        const Table t = scan();
        bool left = false;
        for (const auto& [pid, p] : t) {
            // Bots are passed over even when they have ended, so their exit status is not consumed
            // here.
            if (has(spare_, pid) || has(bots, pid) || !below(t, pid, self)) continue;
            if (p.state == 'Z' || p.state == 'X') {
                // Ended already: reaped when it is ours, otherwise once its
                // parent is gone and it has come to us.
                if (p.ppid == self) waitpid(pid, nullptr, WNOHANG);
                else if (seat < 0) left = true;
                continue;
            }
            const int owner = seat_of(t, pid);
            // A process without a known seat has owner -1, so it waits for the sweep with a
            // negative seat.
            if (seat >= 0 && owner != seat) continue;
            left = true;
            // A killed process can still be listed in the next round; counted_ keeps it from being
            // counted twice.
            if (kill(pid, SIGKILL) != 0 || has(killed_groups, p.pgid) || has(counted_, pid)) continue;
            counted_.push_back(pid);
            if (owner >= 0) ++per_seat[static_cast<std::size_t>(owner)];
            else ++unknown;
        }
        if (!left) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRoundMs));
    }
}

}  // namespace kavro::arena
