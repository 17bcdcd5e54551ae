/*
 * Turns tournament options into a numbered list of matches. build_book collects and orders the
 * maps, check_tournament vets the whole shape, and make_plan crosses rounds, lineups and seat
 * rotations into matches, with a key hashed from the conditions of play. make_plan checks nothing
 * itself and takes remainders by the book size and the number of sparring bots, so
 * check_tournament has to pass first. A book entry is just a description; load_book_map turns it
 * into a playable map.
 */
#include "tourney/plan.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "arena/html.hpp"
#include "arena/mapgen.hpp"
#include "arena/rng.hpp"

namespace kavro::tourney {

namespace fsys = std::filesystem;
using nlohmann::json;

const char* format_name(Format f) {
    switch (f) {
        case Format::gauntlet: return "gauntlet";
        case Format::round_robin: return "round-robin";
        case Format::ffa: return "ffa";
    }
    return "?";
}

// Compares against format_name's own strings, so parsing and printing stay in step. A new format
// must join this list as well as the switch. On failure f keeps its old value.
bool parse_format(const std::string& text, Format& f) {
    for (Format c : {Format::gauntlet, Format::round_robin, Format::ffa})
        if (text == format_name(c)) {
            f = c;
            return true;
        }
    return false;
}

bool two_sided(const Tournament& t) { return t.format != Format::ffa; }

// Two-sided games need one swap to even out the sides. In ffa the lineup shifts by one seat per
// game, so it takes as many games as seats to put each entry in every seat.
int rotations(const Tournament& t) { return two_sided(t) ? 2 : t.seats; }

std::string hash_hex(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    // The loop variable is unsigned so that bytes above 127 are not sign-extended into the high
    // bits of h, which would make the hash depend on the platform's char.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    char buf[17];
    // Zero padding keeps the length at 16 digits; the 17th byte of buf is the terminator.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

json settings_json(const Config& cfg) {
    const Config def;
    // Starts as an object, so a config with nothing changed gives {} and not null. The result
    // feeds match_key, and job_setup walks it as key and value pairs.
    json out = json::object();
    for (const CfgItem& it : cfg_items())
        if (cfg.*(it.field) != def.*(it.field)) out[std::string(it.key)] = cfg.*(it.field);
    return out;
}

// Stops at the first problem and puts the reason in err. Later checks lean on earlier ones, and
// make_plan leans on all of them.
bool check_tournament(const Tournament& t, std::string& err) {
    const int n = static_cast<int>(t.bots.size());
    if (t.seats < 2 || t.seats > kMaxSeats) {
        err = "--seats must be 2 to 8";
        return false;
    }
    // Names must be unique because records and keep_replay tell bots apart by name alone.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            if (t.bots[i].name == t.bots[j].name) {
                err = "two bots are named '" + t.bots[i].name + "'; give them names with --name";
                return false;
            }
    if (t.book.empty()) {
        err = "the map book is empty";
        return false;
    }
    if (t.rounds < 1) {
        err = "--rounds must be at least 1";
        return false;
    }
    if (t.baseline && t.format == Format::round_robin) {
        err = "--baseline goes with a gauntlet or ffa (a round-robin of two bots tests that pair anyway)";
        return false;
    }
    if (two_sided(t)) {
        if (n < 2) {
            err = std::string(format_name(t.format)) + " needs at least two bots";
            return false;
        }
        // make_plan deals sides by seat parity, so an odd count would give uneven teams: 5 seats
        // would be 3 against 2. Outside MODE 2 a pair fills exactly two seats.
        if (t.cfg.MODE == 2 ? t.seats % 2 != 0 : t.seats != 2) {
            err = t.cfg.MODE == 2 ? "team matches (--mode 2) need an even number of seats"
                                  : std::string(format_name(t.format)) +
                    " plays two seats (use --mode 2 for teams, or ffa for more seats)";
            return false;
        }
        return true;
    }
    if (t.cfg.MODE == 2) {
        err = "ffa plays every seat for itself; team matches (--mode 2) use gauntlet or round-robin";
        return false;
    }
    // Seats held in every ffa match: the candidate, plus the baseline if there is one. make_plan
    // computes the same number.
    const int fixed = t.baseline ? 2 : 1;
    if (n < fixed) {
        err = "ffa with --baseline needs the candidate and the baseline";
        return false;
    }
    if (t.seats < fixed) {
        err = "too few seats for the candidate and the baseline";
        return false;
    }
    // No sparring bots are left to fill the other seats, and make_plan would take a remainder by
    // zero. Two bots with a baseline in two seats pass, since no seat needs filling.
    if (n == fixed && t.seats > fixed) {
        err = "ffa needs sparring bots after the candidate" + std::string(t.baseline ? " and the baseline" : "");
        return false;
    }
    return true;
}

namespace {

// False means the file could not be read or parsed, which ends build_book. A map with too few
// spawn points is no error: it goes into skipped and the result is true.
bool add_file(const std::string& path, int seats, std::vector<BookMap>& book, std::vector<std::string>& skipped,
              std::string& err) {
    std::string text;
    if (!arena::read_text_file(path, text, err)) return false;
    std::istringstream in(text);
    arena::MapFile mf;
    if (!arena::read_map_file(in, mf, err)) {
        err = path + ": " + err;
        return false;
    }
    if (mf.spawn_count < seats) {
        skipped.push_back(path + " (" + std::to_string(mf.spawn_count) + " spawn points)");
        return true;
    }
    BookMap m;
    m.file = path;
    m.name = fsys::path(path).stem().string();
    // Hashes the very text that was parsed above, so the hash and the spawn count describe the
    // same bytes.
    m.hash = hash_hex(text);
    book.push_back(std::move(m));
    return true;
}

}  // namespace

bool build_book(const std::vector<std::string>& paths, bool gen, std::uint64_t gen_from, std::uint64_t gen_to,
                const std::string& gen_size, int seats, std::uint64_t srand, int start, std::vector<BookMap>& book,
                std::vector<std::string>& skipped, std::string& err) {
    book.clear();
    for (const std::string& p : paths) {
        std::error_code ec;
        if (fsys::is_directory(p, ec)) {
            std::vector<std::string> files;
            for (const auto& e : fsys::directory_iterator(p, ec))
                if (e.path().extension() == ".map" && e.is_regular_file(ec)) files.push_back(e.path().string());
            if (ec) {
                err = "cannot read the directory " + p + ": " + ec.message();
                return false;
            }
            // Directory iteration has no specified order; sorting keeps the book, and with it the
            // match ids, the same from run to run.
            std::sort(files.begin(), files.end());
            if (files.empty()) {
                err = p + " holds no .map files";
                return false;
            }
            for (const std::string& f : files)
                if (!add_file(f, seats, book, skipped, err)) return false;
        } else if (!add_file(p, seats, book, skipped, err)) {
            return false;
        }
    }
    if (gen) {
        if (gen_to < gen_from) {
            err = "the seed range ends before it starts";
            return false;
        }
        // Both ends belong to the range, so 0 to 999999 is exactly a million maps and still
        // passes.
        if (gen_to - gen_from >= 1000000) {
            err = "the seed range holds more than a million maps";
            return false;
        }
        // The parsed width and height are dropped: this only rejects a bad size early. The entry
        // keeps the text, and load_book_map parses it again.
        int w = 0, h = 0;
        if (!gen_size.empty() && !arena::parse_size(gen_size, w, h)) {
            err = "--size wants WxH, e.g. 28x20";
            return false;
        }
        // Tests for the end after adding, so one seed gives one map, and a range that ends at the
        // largest 64-bit value stops instead of wrapping round.
        for (std::uint64_t s = gen_from;; ++s) {
            BookMap m;
            m.generated = true;
            m.seed = s;
            m.size = gen_size;
            m.name = "gen-" + std::to_string(s);
            book.push_back(std::move(m));
            if (s == gen_to) break;
        }
    }
    if (paths.empty() && !gen) {
        // No book: the arena's built-in map, as arena plays without --map.
        BookMap m;
        m.name = "default";
        std::ostringstream ss;
        arena::write_map_file(ss, arena::default_map());
        // There is no file to hash, so the map's written form stands in for the bytes.
        m.hash = hash_hex(ss.str());
        if (arena::default_map().spawn_count >= seats) book.push_back(std::move(m));
        else skipped.push_back("the built-in map");
    }
    if (book.empty()) {
        err = skipped.empty() ? "no maps given (--map or --gen-maps)"
                              : "no map has spawn points for " + std::to_string(seats) + " seats";
        return false;
    }
    if (srand != 0) {
        // Fisher-Yates with the arena's portable generator: the same order
        // on every platform.
        arena::SplitMix rng{srand};
        // The book is known to hold a map here, so size() - 1 cannot wrap.
        for (std::size_t i = book.size() - 1; i > 0; --i)
            std::swap(book[i], book[static_cast<std::size_t>(rng.range(0, static_cast<std::int64_t>(i)))]);
    }
    if (start < 0) {
        err = "--map-start must not be negative";
        return false;
    }
    // Runs after the shuffle, so the start index counts in the shuffled order. With 5 maps, start
    // 7 gives 2, and the order becomes 2, 3, 4, 0, 1.
    std::rotate(book.begin(), book.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(start) % book.size()),
                book.end());
    return true;
}

bool load_book_map(const BookMap& m, int seats, arena::MapFile& mf, std::string& err) {
    if (!m.generated && m.file.empty()) {
        mf = arena::default_map();
        return true;
    }
    if (!m.generated) {
        if (!arena::load_map_file(m.file, mf, err)) return false;
        // Checked again because the file may have changed since build_book read it.
        if (mf.spawn_count < seats) {
            err = m.file + " has too few spawn points";
            return false;
        }
        return true;
    }
    arena::GenOptions go;
    go.seed = m.seed;
    go.seats = seats;
    if (!m.size.empty() && !arena::parse_size(m.size, go.width, go.height)) {
        err = "bad map size " + m.size;
        return false;
    }
    return arena::generate_map(go, mf, err);
}

namespace {

// Everything that decides how a match goes, so that a results file made
// with other options is told apart from this tournament's.
std::string match_key(const Tournament& t, const BookMap& m, const std::vector<int>& seat_bot) {
    // Round, group and id are left out, so the same game in a later round gets the same key;
    // repeated_matches relies on that. Bots enter by name and argument list in seat order, so a
    // swapped game has a different key. Their identity is compared in play_job instead.
    json k;
    k["map"] = m.generated ? json{{"gen", m.seed}, {"size", m.size}} : json{{"file", m.file}, {"hash", m.hash}};
    json seats = json::array();
    for (int b : seat_bot)
        seats.push_back({t.bots[static_cast<std::size_t>(b)].name, t.bots[static_cast<std::size_t>(b)].argv});
    k["seats"] = seats;
    k["settings"] = settings_json(t.cfg);
    k["ticks"] = t.max_ticks;
    k["timeout"] = t.no_timeout ? json(nullptr) : json{t.timeout_ms, t.first_timeout_ms};
    // Only another limit than the default changes the key: results played
    // before the limit existed stay resumable.
    if (t.stall_after != arena::kDefaultStallAfter) k["stall_after"] = t.stall_after;
    return hash_hex(k.dump());
}

}  // namespace

std::vector<PlannedMatch> make_plan(const Tournament& t) {
    const int n = static_cast<int>(t.bots.size());
    // The lineups of one round: (first, second) for two-sided formats, the
    // seat order of rotation 0 for ffa (filled per round below).
    std::vector<std::pair<int, int>> pairings;
    // With three bots a gauntlet gives (0,1) and (0,2); a round-robin adds (1,2).
    if (t.format == Format::gauntlet)
        for (int j = 1; j < n; ++j) pairings.push_back({0, j});
    else if (t.format == Format::round_robin)
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) pairings.push_back({i, j});
    const int per_round = t.format == Format::ffa ? 1 : static_cast<int>(pairings.size());
    const int rot = rotations(t);
    const int fixed = t.baseline ? 2 : 1;
    const int pool = n - fixed;

    std::vector<PlannedMatch> plan;
    std::int64_t id = 0;
    for (int r = 0; r < t.rounds; ++r) {
        // All matches of a round share one map, and the book starts over when it runs out: with 4
        // maps, round 5 plays map 1.
        const int map = static_cast<int>(static_cast<std::size_t>(r) % t.book.size());
        for (int p = 0; p < per_round; ++p) {
            std::vector<int> lineup;
            if (t.format == Format::ffa) {
                for (int f = 0; f < fixed; ++f) lineup.push_back(f);
                // Sparring bots in turn, so that every one of them meets the
                // candidate equally often over the rounds.
                const int need = t.seats - fixed;
                // With 4 seats, one fixed bot and sparring bots 1 to 4, round 0 takes 1, 2, 3 and
                // round 1 takes 4, 1, 2. If there are fewer sparring bots than seats to fill, some
                // sit twice. The 64-bit product cannot overflow over many rounds.
                for (int j = 0; j < need; ++j)
                    lineup.push_back(fixed + static_cast<int>((static_cast<std::int64_t>(r) * need + j) % pool));
            }
            for (int k = 0; k < rot; ++k) {
                PlannedMatch m;
                m.id = id++;
                m.round = r;
                // With 3 pairings, pairing 1 of round 2 is group 7, and its two games have ids 14
                // and 15. Both numbers depend on the pairings per round, so adding a bot renumbers
                // later rounds.
                m.group = static_cast<std::int64_t>(r) * per_round + p;
                m.rotation = k;
                m.map = map;
                m.seat_bot.resize(static_cast<std::size_t>(t.seats));
                for (int s = 0; s < t.seats; ++s) {
                    if (t.format == Format::ffa) {
                        // Adding t.seats keeps the index from going negative. With 3 seats,
                        // rotation 1 seats lineup entries 2, 0, 1.
                        m.seat_bot[static_cast<std::size_t>(s)] =
                            lineup[static_cast<std::size_t>((s - k + t.seats) % t.seats)];
                    } else {
                        // Sides by seat parity (the teams of MODE 2); the
                        // second game swaps them.
                        const bool first_side = (s % 2 == 0) == (k == 0);
                        // For pair (0, 2) in 4 seats, rotation 0 seats 0, 2, 0, 2 and rotation 1
                        // seats 2, 0, 2, 0.
                        m.seat_bot[static_cast<std::size_t>(s)] = first_side
                            ? pairings[static_cast<std::size_t>(p)].first
                            : pairings[static_cast<std::size_t>(p)].second;
                    }
                }
                m.key = match_key(t, t.book[static_cast<std::size_t>(map)], m.seat_bot);
                plan.push_back(std::move(m));
            }
        }
    }
    return plan;
}

std::int64_t repeated_matches(const std::vector<PlannedMatch>& plan) {
    std::set<std::string> seen;
    std::int64_t repeats = 0;
    // insert reports false for a key already seen, so the first copy is not counted: keys a, b, a,
    // a give 2.
    for (const PlannedMatch& m : plan) repeats += !seen.insert(m.key).second;
    return repeats;
}

}  // namespace kavro::tourney
