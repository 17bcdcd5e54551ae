// Places and termination classes from a match result: who placed where when
// fighters die at different ticks, when a bot fails, and in team matches.
#include <gtest/gtest.h>

#include "tourney/record.hpp"

using namespace kavro;
using namespace kavro::tourney;

namespace {

// alive, death tick, team per seat.
arena::MatchResult result(std::vector<std::tuple<bool, std::int64_t, std::int64_t>> seats, std::int64_t winner,
                          bool teams = false) {
    arena::MatchResult r;
    r.team_mode = teams;
    r.winner = winner;
    // Seats are numbered in the order given. By the convention of these tables a living fighter
    // carries death tick -1.
    for (auto [alive, death, team] : seats) {
        arena::SeatResult s;
        s.seat = static_cast<int>(r.seats.size());
        s.alive = alive;
        s.death_tick = death;
        s.team = team;
        r.seats.push_back(s);
    }
    return r;
}

}  // namespace

TEST(TourneyResults, PlacesFollowSurvivalAndFaultsPlaceLast) {
    using T = Term;
    struct Case {
        const char* what;
        arena::MatchResult r;
        // One class per seat, in the order of the seats in r; places is read the same way.
        std::vector<Term> terms;
        std::vector<int> places;
    };
    // A place is one more than the number of seats ahead. In the first case seat 2 survives and is
    // first, seats 1 and 3 die at tick 30 and share second, and seat 0 has three ahead, so it is
    // fourth. The winner argument is a seat, or a side in team matches; -1 marks a draw and -2 a
    // match cut by the tick limit. A fault outweighs it: in the last case side 1 won, but both
    // sides have a faulty bot and share first.
    const Case cases[] = {
        {"last survivor first, then later deaths, same tick shared",
         result({{false, 10, 0}, {false, 30, 1}, {true, -1, 2}, {false, 30, 3}}, 2),
         {T::normal, T::normal, T::normal, T::normal},
         {4, 2, 1, 2}},
        {"a crashed seat is last even if its fighter outlived others",
         result({{false, 10, 0}, {false, 30, 1}, {true, -1, 2}, {false, 30, 3}}, 2),
         {T::normal, T::normal, T::crash, T::normal},
         {3, 1, 4, 1}},
        {"cut by the tick limit: the survivors share first place",
         result({{true, -1, 0}, {false, 5, 1}, {true, -1, 2}}, -2),
         {T::normal, T::timeout, T::malformed},
         {1, 3, 1}},
        {"two bots, both dead in one tick: a draw",
         result({{false, 7, 0}, {false, 7, 1}}, -1),
         {T::normal, T::normal},
         {1, 1}},
        {"two bots, one stalls: it loses whatever happened",
         result({{true, -1, 0}, {false, 3, 1}}, 0),
         {T::stall, T::normal},
         {2, 1}},
        {"teams: the winning side places first",
         result({{false, 4, 0}, {true, -1, 1}, {true, -1, 0}, {false, 9, 1}}, 0, true),
         {T::normal, T::normal, T::normal, T::normal},
         {1, 2, 1, 2}},
        {"teams: a side with a faulty bot loses",
         result({{true, -1, 0}, {false, 4, 1}, {true, -1, 0}, {false, 9, 1}}, 0, true),
         {T::crash, T::normal, T::normal, T::normal},
         {2, 1, 2, 1}},
        {"teams: faults on both sides make a draw",
         result({{true, -1, 0}, {true, -1, 1}}, 1, true),
         {T::crash, T::stall},
         {1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(placements(c.r, c.terms), c.places) << c.what;
}

TEST(TourneyResults, TerminationClasses) {
    struct Case {
        bool crashed;
        const char* reason;
        // Counts of ticks answered in time, missed, and answered with an unusable line; together
        // with the crash fields they decide the class.
        std::int64_t answers, timeouts, malformed;
        Term expect;
        bool stalled = false;
    };
    // The rows also fix the precedence. Malformed lines outrank a few timeouts (3 and 7 give
    // malformed), and misses equal to or above the answers make a stall. A bot marked as crashed
    // is still a stall when it stopped reading its input or when the arena ended it for silence.
    const Case cases[] = {
        {false, "", 100, 0, 0, Term::normal},
        {false, "", 98, 2, 0, Term::timeout},
        {false, "", 50, 50, 0, Term::stall},  // missed as many ticks as it answered: hung
        {false, "", 0, 100, 0, Term::stall},
        {false, "", 100, 3, 7, Term::malformed},
        {true, "signal 11 (Segmentation fault)", 10, 0, 0, Term::crash},
        {true, "exit 3", 10, 0, 0, Term::crash},
        {true, "closed its output", 10, 0, 0, Term::crash},
        {true, "stopped reading its input", 10, 90, 0, Term::stall},
        // Killed by the arena after a run of timeouts, however much it answered before.
        {true, "stalled: no answer in time for 20 ticks", 500, 20, 0, Term::stall, true},
    };
    for (const Case& c : cases) {
        arena::SeatResult s;
        s.crashed = c.crashed;
        s.crash_reason = c.reason;
        s.answers = c.answers;
        s.timeouts = c.timeouts;
        s.malformed = c.malformed;
        s.stalled = c.stalled;
        EXPECT_EQ(seat_term(s), c.expect) << c.reason << " " << c.answers << "/" << c.timeouts;
        // Of the classes listed here, crash and stall cost a bot the match; a late or malformed
        // bot keeps the place its fighter earned.
        EXPECT_EQ(forfeits(c.expect), c.expect == Term::crash || c.expect == Term::stall);
    }
}
