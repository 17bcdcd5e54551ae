// The main loop of a bot program: the match header, then one answer per
// observation until the input ends or cannot be read.
#pragma once
#include <iostream>

#include "match/protocol.hpp"

namespace kavro {

// What the loop asks of a bot type B:
//   void init(const GameInfo&)                     once, after the header
//   void observe(const GameInfo&, Obs&)            optional: completes the observation
//   Action decide(const GameInfo&, const Obs&)     the answer for the tick
//   void answered(const GameInfo&, const Obs&)     optional: after the answer is flushed
template <class B>
concept MatchBot = requires(B& b, const GameInfo& gi, const Obs& o) {
    b.init(gi);
    { b.decide(gi, o) } -> std::convertible_to<Action>;
};

// Drives one match with caller-owned records: reads the header, then answers
// every observation until a read fails. Returns 0 (the exit status). The
// records must be fresh: gi with default settings.
template <MatchBot B>
int play_match(std::istream& in, std::ostream& out, GameInfo& gi, Obs& o, B& bot) {
    if (!read_info(in, gi)) return 0;
    bot.init(gi);
    while (read_obs(in, gi, o)) {
        sync_map(gi, o);
        if constexpr (requires { bot.observe(gi, o); }) bot.observe(gi, o);
        write_action(out, bot.decide(gi, o));
        if constexpr (requires { bot.answered(gi, o); }) bot.answered(gi, o);
    }
    return 0;
}

// The main loop on the standard streams with a caller's bot, which should
// live for the whole process as the match records (static) do.
template <MatchBot B>
int run_bot(B& bot, std::istream& in = std::cin, std::ostream& out = std::cout) {
    std::ios::sync_with_stdio(false);
    in.tie(nullptr);
    static GameInfo gi;
    static Obs o;
    return play_match(in, out, gi, o, bot);
}

// The same with a default-made static bot.
template <MatchBot B>
int run_bot(std::istream& in = std::cin, std::ostream& out = std::cout) {
    static B bot;
    return run_bot(bot, in, out);
}

}  // namespace kavro
