/*
 * Folds match records into running totals and derives from them a headline comparison, a
 * log-likelihood ratio and Bradley-Terry ratings. An accepted record turns its seats into per-bot
 * rows, then into scores between different bots, which feed the pair table, the seat-swapped
 * pentanomial and the contributions. Bots are referred to by their index in bots, so that vector
 * may grow but must not be reordered. The headline reads the pair table, while the ratings refit
 * the contributions of whole matches.
 */
#include "tourney/tally.hpp"

#include <algorithm>
#include <cmath>

#include "arena/rng.hpp"

namespace kavro::tourney {

using nlohmann::json;

// Finds the bot by name or appends it, so an index stays valid once given. An append can move the
// vector's storage: a BotRow reference taken before this call must not be used after it.
int Tally::bot_index(const std::string& name) {
    for (std::size_t i = 0; i < bots.size(); ++i)
        if (bots[i].name == name) return static_cast<int>(i);
    bots.push_back({});
    bots.back().name = name;
    return static_cast<int>(bots.size() - 1);
}

bool Tally::add(const json& rec) {
    // Leaves before the id is stored, so a later record with the same id can still count.
    if (rec.value("termination", "") == "could-not-start") {
        ++not_started;
        return false;
    }
    // Records without an id share -1, so the second of them is dropped as a duplicate.
    const std::int64_t id = rec.value("id", std::int64_t{-1});
    if (!ids.insert(id).second) return false;
    ++matches;
    keys.insert(rec.value("key", std::to_string(id)));
    // The first accepted record that names a format fixes the comparison. If that is the very
    // first record, a named candidate becomes bot 0 and so the a side of its pairs.
    if (format.empty()) {
        format = rec.value("format", "");
        candidate = rec.value("candidate", "");
        baseline = rec.value("baseline", "");
        rotations = rec.value("rotations", 2);
        if (!candidate.empty()) bot_index(candidate);
        if (!baseline.empty()) bot_index(baseline);
        // Every bot of the tournament from the first record on, so that the
        // headline is the same comparison before each bot has played.
        if (rec.contains("bots") && rec["bots"].is_array())
            for (const json& b : rec["bots"])
                if (b.is_string()) bot_index(b.get<std::string>());
    }
    ++terms[rec.value("termination", "normal")];
    if (rec.contains("time")) {
        const json& tm = rec["time"];
        host_cpu_s += tm.value("host_cpu_s", 0.0);
        bots_cpu_s += tm.value("bots_cpu_s", 0.0);
        wall_s += tm.value("wall_s", 0.0);
    }
    const std::string map = rec.contains("map") ? rec["map"].value("name", "?") : "?";
    const json& seats = rec.contains("seats") ? rec["seats"] : json::array();
    std::vector<int> bot_of;
    std::vector<int> place;
    for (const json& s : seats) {
        const int b = bot_index(s.value("bot", "?"));
        bot_of.push_back(b);
        place.push_back(s.value("place", 1));
        BotRow& row = bots[static_cast<std::size_t>(b)];
        row.timeouts += s.value("timeouts", std::int64_t{0});
        row.malformed += s.value("malformed", std::int64_t{0});
        if (s.value("timeouts", std::int64_t{0}) > 0) ++row.timeout_matches;
        if (s.contains("response_ms") && s["response_ms"].is_object()) {
            const json& max = s["response_ms"].value("max", json(0.0));
            if (max.is_number()) row.resp_max_ms = std::max(row.resp_max_ms, max.get<double>());
        }
        ++row.terms[s.value("class", "normal")];
    }
    // A bot plays one or more seats; it counts once per match, at its best place.
    std::map<int, int> best;
    // Lower places are better: a bot in seats 0 and 2 with places 3 and 1 adds one match, place 1
    // and one first.
    for (std::size_t i = 0; i < bot_of.size(); ++i) {
        auto it = best.find(bot_of[i]);
        if (it == best.end() || place[i] < it->second) best[bot_of[i]] = place[i];
    }
    for (auto [b, p] : best) {
        BotRow& row = bots[static_cast<std::size_t>(b)];
        row.matches += 1;
        row.place_sum += p;
        if (p == 1) row.firsts += 1;
    }
    // Pairwise scores between different bots, averaged over their seats.
    std::map<std::pair<int, int>, std::pair<double, double>> cmp;
    // Goes over ordered pairs, so both sides get their score. With A at places 1 and 3 and B at
    // place 2, A scores 1 and 0: cmp holds 1 over 2, while by_seat keeps the two seats apart.
    for (std::size_t i = 0; i < bot_of.size(); ++i)
        for (std::size_t j = 0; j < bot_of.size(); ++j) {
            if (bot_of[i] == bot_of[j]) continue;
            const double s = place[i] < place[j] ? 1.0 : (place[i] == place[j] ? 0.5 : 0.0);
            auto& c = cmp[{bot_of[i], bot_of[j]}];
            c.first += s;
            c.second += 1;
            BotRow& row = bots[static_cast<std::size_t>(bot_of[i])];
            auto& bs = row.by_seat[static_cast<int>(i)];
            bs.first += s;
            bs.second += 1;
            auto& bm = row.by_map[map];
            bm.first += s;
            bm.second += 1;
        }
    std::vector<std::tuple<int, int, double>> contrib;
    const std::int64_t group = rec.value("group", std::int64_t{-1});
    const int rotation = rec.value("rotation", 0);
    for (auto& [ab, c] : cmp) {
        // The mean is exactly 1 or 0 when all comparisons went one way; a mixed result such as
        // 0.75 counts as a draw.
        const double s = c.first / c.second;
        BotRow& row = bots[static_cast<std::size_t>(ab.first)];
        (s == 1 ? row.vs_all.wins : s == 0 ? row.vs_all.losses : row.vs_all.draws) += 1;
        // cmp holds both (a,b) and (b,a). vs_all needs both, but the pair table and the
        // contributions take the lower index first, or a match would count twice there.
        if (ab.first > ab.second) continue;
        contrib.emplace_back(ab.first, ab.second, s);
        PairRow* pr = nullptr;
        for (PairRow& p : pairs)
            if (p.a == ab.first && p.b == ab.second) pr = &p;
        if (!pr) {
            pairs.push_back({});
            pr = &pairs.back();
            pr->a = ab.first;
            pr->b = ab.second;
        }
        (s == 1 ? pr->tri.wins : s == 0 ? pr->tri.losses : pr->tri.draws) += 1;
        // Seat-swapped pairs of a two-bot format make the pentanomial.
        if (rotations == 2 && format != "ffa" && group >= 0) {
            // A group waits here until both rotations are in. Scores 1 and 0.5 sum to 1.5, which
            // lands in bin 3 of 0..4. A repeated rotation overwrites its entry instead of
            // completing the pair, and g is gone after the erase.
            auto& g = pr->open_groups[group];
            g[rotation] = s;
            if (g.size() == 2) {
                const double sum = g.begin()->second + std::next(g.begin())->second;
                pr->penta.n[static_cast<std::size_t>(std::lround(sum * 2))] += 1;
                pr->open_groups.erase(group);
            }
        }
    }
    contributions.push_back(std::move(contrib));
    return true;
}

bool Tally::headline(Trinomial& tri, Pentanomial& penta, bool& has_pairs, std::string& label) const {
    tri = {};
    penta = {};
    has_pairs = format != "ffa";
    auto name_idx = [&](const std::string& n) {
        for (std::size_t i = 0; i < bots.size(); ++i)
            if (bots[i].name == n) return static_cast<int>(i);
        return -1;
    };
    // Rows store the lower index as a. Seen from the other side, wins and losses change places and
    // bin k is read from 4 - k: bins 0,1,0,2,0 become 0,2,0,1,0. An index of -1 matches no row.
    auto add_pair = [&](int a, int b) {
        for (const PairRow& p : pairs) {
            const bool fwd = p.a == a && p.b == b, rev = p.a == b && p.b == a;
            if (!fwd && !rev) continue;
            tri.wins += fwd ? p.tri.wins : p.tri.losses;
            tri.losses += fwd ? p.tri.losses : p.tri.wins;
            tri.draws += p.tri.draws;
            for (std::size_t k = 0; k < 5; ++k) penta.n[k] += fwd ? p.penta.n[k] : p.penta.n[4 - k];
        }
    };
    if ((format == "gauntlet" || format == "ffa") && !baseline.empty()) {
        const int c = name_idx(candidate), b = name_idx(baseline);
        add_pair(c, b);
        label = candidate + " vs " + baseline;
        // Tells whether both bots are known, not whether they have met: before their first game
        // the counts are zero.
        return c >= 0 && b >= 0;
    }
    if (format == "gauntlet" && !candidate.empty()) {
        const int c = name_idx(candidate);
        for (std::size_t i = 0; i < bots.size(); ++i)
            if (static_cast<int>(i) != c) add_pair(c, static_cast<int>(i));
        label = bots.size() == 2 ? bots[0].name + " vs " + bots[1].name : candidate + " vs all";
        return c >= 0 && bots.size() >= 2;
    }
    if (format == "round-robin" && bots.size() == 2) {
        add_pair(0, 1);
        label = bots[0].name + " vs " + bots[1].name;
        return true;
    }
    return false;
}

bool Tally::headline_is_pair() const {
    if ((format == "gauntlet" || format == "ffa") && !baseline.empty()) return true;
    return (format == "gauntlet" || format == "round-robin") && bots.size() == 2;
}

Tally tally_records(std::vector<json> records) {
    // The first record sets the format and the indices, and the resampling picks contributions by
    // position, so the order affects the outcome. Among equal ids the record listed first is the
    // one kept.
    std::stable_sort(records.begin(), records.end(), [](const json& a, const json& b) {
        return a.value("id", std::int64_t{-1}) < b.value("id", std::int64_t{-1});
    });
    Tally t;
    for (const json& r : records) t.add(r);
    return t;
}

double headline_llr(const Tally& t, const SprtSetup& s, bool& available) {
    Trinomial tri;
    Pentanomial penta;
    bool pairs = false;
    std::string label;
    // Both tests are needed, since headline also accepts a candidate against all. The 0 returned
    // when this is false is no result, so callers must look at available.
    available = t.headline(tri, penta, pairs, label) && t.headline_is_pair();
    if (!available) return 0;
    return pairs ? llr_pentanomial(penta, s) : llr_trinomial(tri, s);
}

namespace {

std::vector<double> fit(const std::vector<const std::vector<std::tuple<int, int, double>>*>& matches, std::size_t n) {
    std::vector<std::vector<double>> score(n, std::vector<double>(n, 0)), games(n, std::vector<double>(n, 0));
    for (const auto* m : matches)
        for (auto [a, b, s] : *m) {
            score[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] += s;
            score[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)] += 1 - s;
            games[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] += 1;
            games[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)] += 1;
        }
    return bradley_terry(score, games, 1.0);
}

}  // namespace

std::vector<Rating> ratings(const Tally& t, int resamples) {
    const std::size_t n = t.bots.size();
    std::vector<Rating> out(n);
    if (n < 2) return {};
    std::vector<const std::vector<std::tuple<int, int, double>>*> all;
    for (const auto& c : t.contributions) all.push_back(&c);
    const std::vector<double> base = fit(all, n);
    // Matches are resampled whole, so that the pairs of one free-for-all
    // match (which are not independent) stay together.
    std::vector<std::vector<double>> samples(n);
    // The seed is constant, so the same tally gives the same intervals on each call.
    arena::SplitMix rng{0x5eed};
    std::vector<const std::vector<std::tuple<int, int, double>>*> pick(all.size());
    for (int r = 0; r < resamples && !all.empty(); ++r) {
        // Draws with replacement, as many as there are matches, and through pointers into
        // t.contributions, so no match is copied.
        for (auto& p : pick) p = all[rng.next() % all.size()];
        const std::vector<double> e = fit(pick, n);
        for (std::size_t i = 0; i < n; ++i) samples[i].push_back(e[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        out[i].name = t.bots[i].name;
        out[i].elo = base[i];
        auto& s = samples[i];
        std::sort(s.begin(), s.end());
        // With 200 resamples the sorted indices run from 0 to 199: lo takes 4 (4.975 cut down) and
        // hi takes 195 (194.025 rounded up). Without resamples both are the base rating.
        out[i].lo = s.empty() ? base[i] : s[static_cast<std::size_t>(0.025 * static_cast<double>(s.size() - 1))];
        out[i].hi =
            s.empty() ? base[i] : s[static_cast<std::size_t>(std::ceil(0.975 * static_cast<double>(s.size() - 1)))];
    }
    std::sort(out.begin(), out.end(), [](const Rating& a, const Rating& b) { return a.elo > b.elo; });
    return out;
}
}  // namespace kavro::tourney
