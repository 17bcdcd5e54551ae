// Deterministic benchmark of the decision: plays a fixed set of short matches
// between copies of the bot, each seat fed through the real protocol reader,
// with an unlimited time budget so that every generated candidate is rated.
// Prints the number of decisions, the candidates rated, a signature of every
// chosen action (it changes only when behaviour changes) and the decision
// time per tick.
//
//   bench [--seats N]... [--matches NAME,...] [--profile NAME] [--params FILE] [--trace]
//
// selects the matches with N seats, or by name; by default all of them. The
// signature covers the selected matches only (the recorded one is for all).
// Every seat plays with the parameters in force as the player would have
// them with the same --profile and --params (by default the default profile).
// --trace records every decision and writes its trace lines to memory, both
// inside the timed section, for the cost of tracing (same signature).
// Instructions per decision come from the hardware counter where the kernel
// allows reading it (perf_event_open), "n/a" otherwise.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "arena/mapfile.hpp"
#include "arena/mapgen.hpp"
#include "arena/observe.hpp"
#include "arena/wire.hpp"
#include "bot/bot.hpp"
#include "bot/params_file.hpp"
#include "bot/trace.hpp"
#include "match/protocol.hpp"

using namespace kavro;
using namespace kavro::bot;

namespace {

// With time standing still, no elapsed time is ever seen through this clock, so the bot's choices
// can't depend on the speed of the machine.
std::int64_t frozen_clock() { return 0; }

// CPU time of this thread: steadier than wall time on a shared machine.
double cpu_micros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Seconds and nanoseconds both become microseconds: 2 s and 500000 ns give 2000500.
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// User-space instructions retired by this thread; unavailable on machines
// (or virtual machines, or kernel settings) without the counter.
class InstructionCounter {
public:
    // The C library has no wrapper for this call, hence syscall. The arguments after the
    // attributes mean this thread, any CPU, no group and no flags. Counting starts at once, since
    // the disabled bit stays 0. A refused call returns -1, which makes ok() false.
    InstructionCounter() {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCounter() {
        if (fd_ >= 0) close(fd_);
    }
    // The destructor closes the descriptor, so a copy would close it twice.
    InstructionCounter(const InstructionCounter&) = delete;
    InstructionCounter& operator=(const InstructionCounter&) = delete;
    bool ok() const { return fd_ >= 0; }
    // Returns the running total since construction, so callers subtract two readings. Without a
    // counter both are 0 and so is the difference.
    std::uint64_t read_count() const {
        std::uint64_t v = 0;
        if (fd_ >= 0 && read(fd_, &v, sizeof v) != static_cast<ssize_t>(sizeof v)) v = 0;
        return v;
    }

private:
    int fd_ = -1;
};

// Hashes each value as eight bytes, lowest first, by shifting rather than by reading memory, so
// the byte order of the machine doesn't matter. The result depends on the order of the calls.
struct Fnv {
    std::uint64_t h = 1469598103934665603ULL;
    void add(std::int64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= static_cast<std::uint64_t>(v >> (8 * i)) & 0xff;
            h *= 1099511628211ULL;
        }
    }
};

struct BenchMatch {
    const char* name;
    std::uint64_t gen_seed;  // 0: the built-in map
    int seats;
    std::int64_t ticks;
};

// The two time vectors get one entry per counted decision, in microseconds, so their size equals
// the number of decisions.
struct Totals {
    std::int64_t decisions = 0, evaluated = 0;
    std::vector<double> micros, cpu;
    std::uint64_t instructions = 0;
    Fnv sig;
};

// What one player keeps through a match. The trace stays null unless tracing is on; the bot then
// holds a plain pointer to it, so the record must outlive the bot's last decision.
struct Seat {
    GameInfo gi;
    Obs obs;
    std::unique_ptr<Bot> bot = std::make_unique<Bot>();
    std::unique_ptr<TraceRecord> trace;
};

// One trace rendering at a time: the lines of the last decision.
std::vector<char> trace_buf;
// Summed over all matches of the run, unlike the figures in Totals, which start afresh for each
// match.
std::size_t trace_bytes = 0;

// Plays one match and adds its figures to the totals. Returns false when the map can't be
// generated, has too few spawns, or a header or observation can't be read back; the totals may
// then hold part of a match.
bool play(const BenchMatch& bm, const Params& params, const InstructionCounter& counter, Totals& tot, bool traced) {
    arena::MapFile mf;
    std::string err;
    if (bm.gen_seed == 0) {
        mf = arena::default_map();
    } else {
        arena::GenOptions opt;
        opt.seed = bm.gen_seed;
        opt.seats = bm.seats;
        if (!arena::generate_map(opt, mf, err)) {
            std::fprintf(stderr, "bench: %s: %s\n", bm.name, err.c_str());
            return false;
        }
    }
    // The built-in map isn't made for a requested number of seats, so its spawns are checked here
    // too, before the seating loop reads one per seat.
    if (mf.spawn_count < bm.seats) {
        std::fprintf(stderr, "bench: %s: the map has %d spawns\n", bm.name, mf.spawn_count);
        return false;
    }
    const Config cfg;
    arena::Seating st;
    st.seats = bm.seats;
    for (int s = 0; s < bm.seats; ++s) st.spawn_x[s] = mf.spawn_x[s], st.spawn_y[s] = mf.spawn_y[s];
    arena::assign_teams(cfg, st);
    auto map = std::make_shared<const Map>(mf.map);
    Game g = arena::initial_game(cfg, map, st, bm.ticks);
    g.record_events = false;

    std::vector<std::unique_ptr<Seat>> seats;
    for (int s = 0; s < bm.seats; ++s) {
        auto seat = std::make_unique<Seat>();
        std::istringstream header(arena::header_text(cfg, st, *map, s));
        if (!read_info(header, seat->gi)) return false;
        // Clock, parameters and trace are all set before init, so the bot never runs with a real
        // clock or other parameters.
        seat->bot->clock_ns = frozen_clock;
        seat->bot->params = params;
        if (traced) {
            seat->trace = std::make_unique<TraceRecord>();
            seat->bot->trace = seat->trace.get();
        }
        seat->bot->init(seat->gi);
        seats.push_back(std::move(seat));
    }
    // The tick count is an upper limit: a match that is decided earlier ends earlier and yields
    // fewer decisions.
    for (std::int64_t t = 0; t < bm.ticks && !g.over; ++t) {
        Action acts[kMaxSeats];
        // The state the seats are shown is that of the tick given by seen_tick, not necessarily
        // the current one. One snapshot serves all seats of this tick.
        const Game::Snap& past = g.snapshot_at(arena::seen_tick(cfg, g.tick));
        for (int s = 0; s < bm.seats; ++s) {
            Seat& seat = *seats[s];
            // The observation is written as text and parsed again, so the bot works from what the
            // protocol carries. This and the observe call lie outside the timed section.
            Obs wire_obs;
            arena::build_obs(g, past, s, wire_obs);
            std::string text;
            arena::append_obs(text, cfg, bm.seats, wire_obs);
            std::istringstream in(text);
            if (!read_obs(in, seat.gi, seat.obs)) return false;
            sync_map(seat.gi, seat.obs);
            seat.bot->observe(seat.gi, seat.obs);
            // The bot's counter keeps growing over the match, so the candidates of one decision
            // are a difference.
            const std::int64_t before = seat.bot->evaluated;
            // The readings are nested: CPU time outermost, then wall time, then instructions. The
            // instruction count thus leaves out the clock calls. Moving one reading means moving
            // its partner below.
            const double c0 = cpu_micros();
            const auto t0 = std::chrono::steady_clock::now();
            const std::uint64_t i0 = counter.read_count();
            acts[s] = seat.bot->decide(seat.gi, seat.obs);
            if (traced) trace_bytes += render_trace(*seat.trace, trace_buf.data(), trace_buf.size());
            const std::uint64_t i1 = counter.read_count();
            const auto t1 = std::chrono::steady_clock::now();
            const double c1 = cpu_micros();
            // A dead seat still decides, and its action still enters the signature, but its
            // figures are left out so that they don't distort the times.
            if (seat.obs.fighters[s][fs::alive] != 0) {
                ++tot.decisions;
                tot.instructions += i1 - i0;
                tot.evaluated += seat.bot->evaluated - before;
                tot.micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                tot.cpu.push_back(c1 - c0);
            }
            const Action& a = acts[s];
            // All eight numbers count, in seat order within each tick. Changing the order of
            // fields or seats changes the signature even if play is the same.
            for (std::int64_t v : {a.move_x, a.move_y, a.kind, a.dir_x, a.dir_y, a.skill, a.knife, a.message})
                tot.sig.add(v);
        }
        // The game advances only after every seat has decided, so no seat sees another's action of
        // the same tick.
        g.step(acts);
    }
    return true;
}

// The sum is in microseconds, hence the division: 6000 candidates in 20000 us are 300 per
// millisecond. Without any measured time the result is 0.
double per_cpu_ms(const Totals& t) {
    double sum = 0;
    for (double v : t.cpu) sum += v;
    return sum > 0 ? t.evaluated / (sum / 1000.0) : 0.0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: bench [--seats N]... [--matches NAME[,NAME...]] [--profile NAME] [--params FILE] [--trace]\n");
    return 2;
}

}  // namespace

// Exits with 2 for bad arguments or parameters, 1 when a match can't be played and 0 otherwise.
int main(int argc, char** argv) {
    const BenchMatch matches[] = {
        {"default-2", 0, 2, 300},
        {"gen7-4", 7, 4, 200},
        {"gen11-4", 11, 4, 200},
        {"gen5-8", 5, 8, 120},
    };
    // Selections add up: "--seats 2 --matches gen5-8" runs default-2 and gen5-8.
    bool chosen[std::size(matches)] = {};
    bool any_choice = false, traced = false;
    const char* profile = nullptr;
    const char* params_file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--trace") {
            traced = true;
            // Sized before the first match, so the buffer doesn't grow inside the timed section.
            trace_buf.resize(TracedBot::kBufSize);
            continue;
        }
        if (i + 1 >= argc || (arg != "--seats" && arg != "--matches" && arg != "--profile" && arg != "--params"))
            return usage();
        const std::string val = argv[++i];
        // Keeps the pointer into argv, not into the local string, which ends with this loop pass.
        if (arg == "--profile" || arg == "--params") {
            (arg == "--profile" ? profile : params_file) = argv[i];
            continue;
        }
        bool found = false;
        if (arg == "--seats") {
            if (val.size() != 1 || val[0] < '1' || val[0] > '8') {
                std::fprintf(stderr, "bench: --seats wants a seat count 1..8, not '%s'\n", val.c_str());
                return 2;
            }
            const int n = val[0] - '0';
            for (std::size_t m = 0; m < std::size(matches); ++m)
                if (matches[m].seats == n) chosen[m] = found = true;
            if (!found) {
                std::fprintf(stderr, "bench: no match with %d seats\n", n);
                return 2;
            }
        } else {
            std::istringstream names(val);
            for (std::string name; std::getline(names, name, ',');) {
                // Reset for each name, so one valid name in a list can't hide an unknown one.
                found = false;
                for (std::size_t m = 0; m < std::size(matches); ++m)
                    if (name == matches[m].name) chosen[m] = found = true;
                if (!found) {
                    std::fprintf(stderr, "bench: unknown match '%s'; the matches are", name.c_str());
                    for (const BenchMatch& bm : matches) std::fprintf(stderr, " %s", bm.name);
                    std::fprintf(stderr, "\n");
                    return 2;
                }
            }
        }
        any_choice = true;
    }
    Params params;
    // Loaded after all arguments are read, so the order of the two options doesn't matter.
    if (std::string err; !load_params(profile ? profile : "default", params_file, params, err)) {
        std::fprintf(stderr, "bench: %s\n", err.c_str());
        return 2;
    }
    // Takes the times by value because it sorts them, leaving the caller's vector in order.
    const auto summary = [](const char* what, std::vector<double> t) {
        std::sort(t.begin(), t.end());
        // The position is rounded down: of 100 sorted values p99 takes index 98 (0.99 * 99 =
        // 98.01), and of four values the median takes index 1. The empty test comes first because
        // size() - 1 would wrap around.
        const auto pick = [&](double q) { return t.empty() ? 0.0 : t[static_cast<std::size_t>(q * (t.size() - 1))]; };
        std::printf("%-14s median %.0f  p99 %.0f  max %.0f\n", what, pick(0.5), pick(0.99), t.empty() ? 0.0 : t.back());
    };
    const InstructionCounter counter;
    const auto per_decision = [&](const Totals& t) {
        char buf[32] = "n/a";
        if (counter.ok() && t.decisions > 0)
            std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(t.instructions) / t.decisions);
        return std::string(buf);
    };
    Totals tot;
    // Runs in table order whatever the order on the command line, so the same selection gives the
    // same signature.
    for (std::size_t m = 0; m < std::size(matches); ++m) {
        if (any_choice && !chosen[m]) continue;
        Totals one;
        if (!play(matches[m], params, counter, one, traced)) return 1;
        char label[64];
        std::snprintf(label, sizeof label, "%s cpu us", matches[m].name);
        summary(label, one.cpu);
        std::printf("%-14s candidates/ms %.1f (cpu)  instructions/decision %s\n", "", per_cpu_ms(one),
                    per_decision(one).c_str());
        tot.decisions += one.decisions;
        tot.evaluated += one.evaluated;
        tot.instructions += one.instructions;
        tot.micros.insert(tot.micros.end(), one.micros.begin(), one.micros.end());
        tot.cpu.insert(tot.cpu.end(), one.cpu.begin(), one.cpu.end());
        // Folds the finished signature of the match into the total, lowest byte first. The total
        // therefore depends on which matches ran and in which order.
        for (std::uint64_t h = one.sig.h, i = 0; i < 8; ++i, h >>= 8) tot.sig.add(static_cast<std::int64_t>(h & 0xff));
    }
    if (profile || params_file)
        std::printf("parameters     profile %s%s%s\n", profile ? profile : "default", params_file ? ", --params " : "",
                    params_file ? params_file : "");
    std::printf("decisions      %lld\n", static_cast<long long>(tot.decisions));
    std::printf("candidates     %lld\n", static_cast<long long>(tot.evaluated));
    std::printf("signature      %016llx\n", static_cast<unsigned long long>(tot.sig.h));
    summary("wall us", tot.micros);
    summary("cpu us", tot.cpu);
    std::printf("candidates/ms  %.1f (cpu)\n", per_cpu_ms(tot));
    std::printf("instructions   %s per decision\n", per_decision(tot).c_str());
    if (traced)
        std::printf("trace bytes    %.0f per decision\n",
                    tot.decisions > 0 ? static_cast<double>(trace_bytes) / tot.decisions : 0.0);
    return 0;
}
