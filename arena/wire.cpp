/*
 * Builds the text a bot reads and parses the text that comes back. The writers append to a string,
 * with every number going through one formatter, so the wire form doesn't depend on the locale,
 * except in the header, which uses a stream. The readers differ in strictness: the integer reader
 * keeps what it got before the first bad token, while the answer and settings parsers reject the
 * whole input. None of them keeps state between calls.
 */
#include "arena/wire.hpp"

#include <charconv>
#include <sstream>

#include "arena/mapfile.hpp"

namespace kavro::arena {

namespace {

// The longest value, -9223372036854775808, has 20 characters, so 24 always suffice and the error
// code needs no check. The buffer isn't null-terminated, hence the append by pointer range.
void put(std::string& out, std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Appends values separated by blanks and ends the line.
void put_line(std::string& out, const std::int64_t* v, int n) {
    for (int i = 0; i < n; ++i) {
        if (i) out += ' ';
        put(out, v[i]);
    }
    out += '\n';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::string settings_text(const Config& cfg) {
    std::string s;
    for (const CfgItem& it : cfg_items()) {
        if (!s.empty()) s += ' ';
        s.append(it.key);
        s += '=';
        put(s, cfg.*(it.field));
    }
    return s;
}

std::string header_text(const Config& cfg, const Seating& st, const Map& m, int seat) {
    std::ostringstream o;
    o << "KAVRO 1\nCFG " << settings_text(cfg) << "\nSEAT " << seat << ' ' << st.seats << " 0 0\nTEAMS";
    for (int s = 0; s < st.seats; ++s) o << ' ' << st.team[s];
    o << '\n';
    write_map_block(o, m);
    o << "SPAWN";
    for (int s = 0; s < st.seats; ++s) o << ' ' << st.spawn_x[s] << ' ' << st.spawn_y[s];
    o << '\n';
    return o.str();
}

// The wall line starts with its own count so that a reader knows how many values follow: two walls
// with 30 and 50 give "2 30 50", no walls give "0".
void append_obs(std::string& out, const Config& cfg, int seats, const Obs& o) {
    put(out, o.tick);
    out += '\n';
    for (int s = 0; s < seats; ++s) put_line(out, o.fighters[s].s, kWireSlots);
    const int kn = knife_count(cfg);
    for (int s = 0; s < seats; ++s)
        for (int k = 0; k < kn; ++k) put_line(out, o.knives[s][k].s, kKnifeWire);
    const std::int64_t amp[2] = {o.amp_present, o.amp_next_tick};
    put_line(out, amp, 2);
    put(out, o.wall_count);
    for (int i = 0; i < o.wall_count; ++i) {
        out += ' ';
        put(out, o.wall_hp[i]);
    }
    out += '\n';
}

void read_ints(std::string_view text, std::vector<std::int64_t>& out) {
    out.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\n')) ++p;
        std::int64_t v = 0;
        const auto r = std::from_chars(p, end, v);
        // Also ends the loop on trailing blanks, where nothing is left to convert, and on a number
        // too large for 64 bits. Values read before that stay in the output.
        if (r.ec != std::errc{}) break;
        out.push_back(v);
        p = r.ptr;
    }
}

// The action is written only after the whole line has passed, so on false the caller's value is
// untouched.
bool parse_answer(std::string_view line, Action& a) {
    std::int64_t v[8];
    std::size_t p = 0;
    for (int i = 0; i < 8; ++i) {
        while (p < line.size() && is_blank(line[p])) ++p;
        // from_chars takes a minus sign but no plus, so the plus is skipped by hand. Without the
        // inner test "+-5" would then be read as -5.
        if (p < line.size() && line[p] == '+') {
            ++p;
            if (p < line.size() && line[p] == '-') return false;
        }
        auto r = std::from_chars(line.data() + p, line.data() + line.size(), v[i]);
        if (r.ec != std::errc{}) return false;
        p = static_cast<std::size_t>(r.ptr - line.data());
        // Numbers must be separated: "12-3" is not two integers.
        if (p < line.size() && !is_blank(line[p])) return false;
    }
    while (p < line.size() && is_blank(line[p])) ++p;
    if (p != line.size()) return false;
    a = Action{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], true};
    return true;
}

// Settings are stored as they are read: on false, those before the bad token are already in the
// configuration. A repeated key keeps its last value.
bool apply_settings_strict(Config& cfg, std::string_view text, std::string& err) {
    std::size_t p = 0;
    while (p < text.size()) {
        if (is_blank(text[p])) {
            ++p;
            continue;
        }
        // Only a '#' at the start of a token opens a comment; inside a token it belongs to the key
        // or value.
        if (text[p] == '#') {
            while (p < text.size() && text[p] != '\n') ++p;
            continue;
        }
        std::size_t end = p;
        while (end < text.size() && !is_blank(text[end])) ++end;
        const std::string_view tok = text.substr(p, end - p);
        p = end;
        const std::size_t eq = tok.find('=');
        if (eq == std::string_view::npos) {
            err = "setting '" + std::string(tok) + "' is not KEY=VALUE";
            return false;
        }
        const std::string_view key = tok.substr(0, eq);
        std::int64_t v = 0;
        if (!parse_i64(tok.substr(eq + 1), v)) {
            err = "setting '" + std::string(tok) + "' has no integer value";
            return false;
        }
        const CfgItem* item = find_setting(key);
        if (!item) {
            err = "unknown setting '" + std::string(key) + "'";
            return false;
        }
        cfg.*(item->field) = v;
    }
    return true;
}

}  // namespace kavro::arena
