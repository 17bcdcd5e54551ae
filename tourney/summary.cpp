/*
 * Reports a finished Tally in two forms, a JSON object and a text page, without changing it. Both
 * take their Elo figures, likelihood of superiority and SPRT verdict from the same statistics
 * functions on the same counts, so a change to what is computed in one usually belongs in the
 * other too. The small helpers at the top decide how infinite and undefined values appear in
 * either form.
 */
#include "tourney/summary.hpp"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace kavro::tourney {

using nlohmann::json;

namespace {

// JSON has no infinity or NaN, so those become null, as lo, hi and err do after a clean sweep. n
// and score are finite for finite counts and need no such test.
json elo_json(const EloEstimate& e) {
    auto num = [](double v) { return std::isfinite(v) ? json(v) : json(nullptr); };
    return {{"n", e.games},    {"score", e.score}, {"elo", num(e.elo)},
            {"lo", num(e.lo)}, {"hi", num(e.hi)},  {"err", num(e.err)}};
}

json tri_json(const Trinomial& t) { return {{"wins", t.wins}, {"losses", t.losses}, {"draws", t.draws}}; }

// Formats through a stream of its own, so the precision does not stick to the caller's output.
std::string fixed(double v, int prec) {
    if (std::isnan(v)) return "n/a";
    if (!std::isfinite(v)) return v > 0 ? "inf" : (v < 0 ? "-inf" : "nan");
    std::ostringstream ss;
    ss << std::fixed << std::setprecision(prec) << v;
    // A value that rounds to zero has no sign.
    const std::string text = ss.str();
    // -0.04 at one decimal prints as `-0.0` and loses the sign, while -0.06 keeps it as `-0.1`.
    return text.find_first_not_of("-0.") == std::string::npos && text[0] == '-' ? text.substr(1) : text;
}

// 6 wins, 2 draws and 2 losses read `147.2 +/- 268.7 [-33.4, 504.0]`. A clean sweep reads `inf +/-
// n/a [inf, inf]`, as its width is undefined.
std::string elo_text(const EloEstimate& e) {
    if (e.games <= 0) return "n/a";
    return fixed(e.elo, 1) + " +/- " + fixed(e.err, 1) + " [" + fixed(e.lo, 1) + ", " + fixed(e.hi, 1) + "]";
}

}  // namespace

// sprt may be null, which means no test was asked for; the `sprt` block is then left out. Other
// blocks are optional too, so readers must allow for missing keys.
json summary_json(const Tally& t, const SprtSetup* sprt) {
    json j;
    j["format"] = t.format;
    j["matches"] = t.matches;
    j["distinct_games"] = t.distinct_games();
    j["terminations"] = t.terms;
    json bots = json::array();
    for (const Tally::BotRow& b : t.bots) {
        json seat = json::object(), map = json::object();
        // JSON keys are strings, so the seat number is converted. A zero divisor gives 0, which a
        // reader can't tell from a real score of 0.
        for (auto& [s, v] : b.by_seat) seat[std::to_string(s)] = v.second > 0 ? v.first / v.second : 0.0;
        for (auto& [m, v] : b.by_map) map[m] = v.second > 0 ? v.first / v.second : 0.0;
        // Draws count half: 2 wins, 1 loss and 1 draw score 2.5 / 4 = 0.625. A bot without matches
        // or comparisons gets 0 for the ratios instead of a division by zero.
        bots.push_back({{"name", b.name},
                        {"matches", b.matches},
                        {"firsts", b.firsts},
                        {"mean_place", b.matches > 0 ? b.place_sum / b.matches : 0.0},
                        {"pairwise", tri_json(b.vs_all)},
                        {"score", b.vs_all.games() > 0 ? (b.vs_all.wins + b.vs_all.draws / 2) / b.vs_all.games() : 0.0},
                        {"timeouts", b.timeouts},
                        {"timeout_matches", b.timeout_matches},
                        {"malformed", b.malformed},
                        {"classes", b.terms},
                        {"score_by_seat", seat},
                        {"score_by_map", map}});
    }
    j["bots"] = bots;
    json pairs = json::array();
    for (const Tally::PairRow& p : t.pairs) {
        // p.a and p.b are positions in t.bots, so that list must keep its order after the pairs
        // are built.
        json pj{{"a", t.bots[static_cast<std::size_t>(p.a)].name},
                {"b", t.bots[static_cast<std::size_t>(p.b)].name},
                {"results", tri_json(p.tri)},
                {"elo", elo_json(elo_trinomial(p.tri))},
                {"los", likelihood_of_superiority(p.tri)},
                {"draw_ratio", draw_ratio(p.tri)}};
        // Without seat-swapped pairs these estimates would rest on nothing, so their keys are
        // absent.
        if (p.penta.pairs() > 0) {
            pj["pentanomial"] = p.penta.n;
            pj["elo_pairs"] = elo_json(elo_pentanomial(p.penta));
            pj["normalized_elo"] = elo_json(normalized_elo(p.penta));
        }
        pairs.push_back(pj);
    }
    j["pairs"] = pairs;
    Trinomial tri;
    Pentanomial penta;
    bool has_pairs = false;
    std::string label;
    // The four variables are used only when headline returns true; otherwise the `headline` key is
    // missing.
    if (t.headline(tri, penta, has_pairs, label)) {
        json h{{"label", label},
               {"results", tri_json(tri)},
               {"elo", elo_json(elo_trinomial(tri))},
               {"los", likelihood_of_superiority(tri)},
               {"draw_ratio", draw_ratio(tri)}};
        if (has_pairs) {
            h["pentanomial"] = penta.n;
            h["elo_pairs"] = elo_json(elo_pentanomial(penta));
            h["normalized_elo"] = elo_json(normalized_elo(penta));
        }
        h["tested_pair"] = t.headline_is_pair();
        if (sprt && t.headline_is_pair()) {
            // Pair counts are preferred when there are any to use, and `statistic` records which
            // kind gave the ratio. The two can differ on the same games because their variances
            // do.
            const double llr = has_pairs ? llr_pentanomial(penta, *sprt) : llr_trinomial(tri, *sprt);
            const SprtState st = sprt_state(llr, *sprt);
            h["sprt"] = {{"elo0", sprt->elo0},
                         {"elo1", sprt->elo1},
                         {"alpha", sprt->alpha},
                         {"beta", sprt->beta},
                         {"statistic", has_pairs ? "pentanomial" : "trinomial"},
                         {"llr", llr},
                         {"lower", sprt_lower(*sprt)},
                         {"upper", sprt_upper(*sprt)},
                         {"state", st == SprtState::running ? "running" : (st == SprtState::accept_h1 ? "H1" : "H0")}};
        }
        j["headline"] = h;
    }
    json rt = json::array();
    for (const Rating& r : ratings(t)) rt.push_back({{"name", r.name}, {"elo", r.elo}, {"lo", r.lo}, {"hi", r.hi}});
    j["ratings"] = rt;
    // Clock readings, apart from the figures the same games always give.
    json slowest = json::object();
    for (const Tally::BotRow& b : t.bots) slowest[b.name] = b.resp_max_ms;
    j["cpu"] = {{"match_wall_s", t.wall_s},
                {"host_cpu_s", t.host_cpu_s},
                {"bots_cpu_s", t.bots_cpu_s},
                {"response_max_ms", slowest}};
    return j;
}

void print_summary(std::ostream& out, const Tally& t, const SprtSetup* sprt) {
    std::size_t w = 4;
    // The name column fits the longest name plus a gap of two, and is at least 6 wide: a longest
    // name of 9 characters gives 11.
    for (const auto& b : t.bots) w = std::max(w, b.name.size());
    const int nw = static_cast<int>(w + 2);
    out << t.matches << " matches (" << t.format << "), " << t.distinct_games()
        << " distinct games (by map, bots in their seats, settings)\n";
    // The test also keeps the difference positive: 100 matches with 60 distinct games report 40
    // repeats.
    if (t.distinct_games() < t.matches)
        out << "warning: " << t.matches - t.distinct_games()
            << " matches repeat a game already counted; deterministic bots play it identically, so those are no "
               "independent samples and the intervals and the SPRT overstate the evidence\n";
    out << '\n';
    // setw holds for one item, so it is repeated, while left and right stay in force until
    // changed. The widths here must equal those of the rows below or the columns drift apart.
    out << std::left << std::setw(nw) << "bot" << std::right << std::setw(8) << "matches" << std::setw(8) << "wins"
        << std::setw(8) << "losses" << std::setw(8) << "draws" << std::setw(8) << "score" << std::setw(8) << "firsts"
        << std::setw(8) << "place" << std::setw(10) << "timeouts" << std::setw(10) << "malformed"
        << "  faults\n";
    for (const auto& b : t.bots) {
        std::string faults;
        // Timeouts and malformed answers have columns of their own, and normal endings are no
        // fault, so the last column lists what remains.
        for (auto& [k, v] : b.terms)
            if (k != "normal" && k != "timeout" && k != "malformed") faults += k + " " + std::to_string(v) + " ";
        // Comparisons, not matches: second place among four bots without ties is 2 wins and 1
        // loss, a score of 0.667 from a single match.
        const double g = b.vs_all.games();
        out << std::left << std::setw(nw) << b.name << std::right << std::setw(8) << b.matches << std::setw(8)
            << b.vs_all.wins << std::setw(8) << b.vs_all.losses << std::setw(8) << b.vs_all.draws << std::setw(8)
            << fixed(g > 0 ? (b.vs_all.wins + b.vs_all.draws / 2) / g : 0, 3) << std::setw(8) << b.firsts
            << std::setw(8) << fixed(b.matches > 0 ? b.place_sum / b.matches : 0, 2) << std::setw(10) << b.timeouts
            << std::setw(10) << b.malformed << "  " << (faults.empty() ? "-" : faults) << '\n';
    }
    out << "(wins, losses, draws and score are pairwise: every other bot in a match is one comparison)\n";
    // Collected first so that the heading appears only when some bot was late.
    std::string late;
    for (const auto& b : t.bots)
        if (b.timeouts > 0)
            late += "  " + b.name + ": " + std::to_string(b.timeouts) + " in " + std::to_string(b.timeout_matches) +
                " of " + fixed(b.matches, 0) + " matches, slowest answer " + fixed(b.resp_max_ms, 0) + " ms\n";
    if (!late.empty())
        out << "timeouts (late answers, played as the null action; too many matches at once can cause them):\n" << late;
    out << '\n';
    for (const Tally::PairRow& p : t.pairs) {
        out << t.bots[static_cast<std::size_t>(p.a)].name << " vs " << t.bots[static_cast<std::size_t>(p.b)].name
            << ": +" << p.tri.wins << " -" << p.tri.losses << " =" << p.tri.draws << "  Elo "
            << elo_text(elo_trinomial(p.tri)) << "  LOS " << fixed(100 * likelihood_of_superiority(p.tri), 1)
            << "%  draws " << fixed(100 * draw_ratio(p.tri), 1) << "%";
        if (p.penta.pairs() > 0) out << "  nElo " << elo_text(normalized_elo(p.penta));
        out << '\n';
    }
    Trinomial tri;
    Pentanomial penta;
    bool has_pairs = false;
    std::string label;
    if (t.headline(tri, penta, has_pairs, label)) {
        out << '\n'
            << label << ": Elo " << elo_text(elo_trinomial(tri)) << ", LOS "
            << fixed(100 * likelihood_of_superiority(tri), 1) << "%, draw ratio " << fixed(100 * draw_ratio(tri), 1)
            << "%\n";
        // With has_pairs set but no pair counted, this line is skipped; the SPRT below still uses
        // the pair statistic, whose ratio is then 0.
        if (has_pairs && penta.pairs() > 0) {
            out << "  pairs [LL LD DD/WL WD WW]: [";
            for (std::size_t k = 0; k < 5; ++k) out << (k ? " " : "") << penta.n[k];
            out << "]  Elo " << elo_text(elo_pentanomial(penta)) << "  nElo " << elo_text(normalized_elo(penta))
                << '\n';
        }
        // Tells the user why a requested test has no result. The JSON form signals the same case
        // by `tested_pair` being false and no `sprt` block.
        if (sprt && !t.headline_is_pair())
            out << "  SPRT: not computed; it tests one pair (name the baseline, the second bot, with --baseline)\n";
        if (sprt && t.headline_is_pair()) {
            // The same choice as in summary_json, so both forms give the same verdict. With alpha
            // and beta 0.05, a ratio of 0.74 prints as `LLR 0.74 (-2.94, 2.94) undecided`.
            const double llr = has_pairs ? llr_pentanomial(penta, *sprt) : llr_trinomial(tri, *sprt);
            const SprtState st = sprt_state(llr, *sprt);
            out << "  SPRT elo0 " << sprt->elo0 << " elo1 " << sprt->elo1 << " alpha " << sprt->alpha << " beta "
                << sprt->beta << ": LLR " << fixed(llr, 2) << " (" << fixed(sprt_lower(*sprt), 2) << ", "
                << fixed(sprt_upper(*sprt), 2) << ") "
                << (st == SprtState::running         ? "undecided"
                        : st == SprtState::accept_h1 ? "H1 accepted"
                                                     : "H0 accepted")
                << '\n';
        }
    }
    const auto rt = ratings(t);
    // An empty list drops the whole section, heading included, while the JSON keeps an empty
    // array.
    if (!rt.empty()) {
        out << "\nratings (Bradley-Terry on pairwise placements, 95% interval by resampling matches):\n";
        for (const Rating& r : rt)
            out << "  " << std::left << std::setw(nw) << r.name << std::right << std::setw(8) << fixed(r.elo, 1)
                << "  [" << fixed(r.lo, 1) << ", " << fixed(r.hi, 1) << "]\n";
    }
    out << "\nterminations:";
    // Counts for the whole tally, normal endings included, unlike the faults column.
    for (auto& [k, v] : t.terms) out << ' ' << k << ' ' << v;
    out << '\n';
    // Reported apart because these records are not part of the figures above.
    if (t.not_started > 0)
        out << t.not_started << " records of a bot that could not start are no games and were left out\n";
}

}  // namespace kavro::tourney
