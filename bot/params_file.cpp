/*
 * Layers parameter sets from text and prints the result as a table. load_params picks a
 * compiled-in profile, lays its text on a fresh Params, then lays the file's text on top. Both
 * texts go through apply_params, which splits them into lines and has parse_line look up the name
 * in kParamInfo and check the number against its range. The work happens on local copies that
 * replace the caller's Params at the very end, so a failed call leaves it as it was.
 */
#include "bot/params_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace kavro::bot {

namespace {

constexpr std::size_t kParamCount = std::size(kParamInfo);
// A parameter file is a few kilobytes; this keeps a wrong path (a device,
// a huge log) from being read whole.
constexpr std::size_t kMaxFileBytes = 1 << 20;

// '\r' counts as blank because lines are split at '\n' alone, so files with CRLF endings parse the
// same.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A piece of the input fit for a one-line message: quoted, control bytes
// shown as '?', cut short when long.
std::string quoted(std::string_view s) {
    std::string r = "'";
    for (std::size_t i = 0; i < s.size() && i < 60; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        r += c < 0x20 || c == 0x7f ? '?' : s[i];
    }
    if (s.size() > 60) r += "...";
    return r + "'";
}

const ParamInfo* find_param(std::string_view name) {
    for (const ParamInfo& i : kParamInfo)
        if (name == i.name) return &i;
    return nullptr;
}

// One line; empty `what` when it is fine. Sets info and value for a setting.
std::string parse_line(std::string_view line, const ParamInfo*& info, std::int64_t& value) {
    // A null info with an empty message is how apply_params recognises a blank or comment line and
    // sets nothing.
    info = nullptr;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) return {};
    // The split is at the first '=', so "a = b = 3" yields the text "b = 3", which is no integer.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return "no '=' in " + quoted(line) + " (a line is: name = value)";
    const std::string_view name = trim(line.substr(0, eq)), text = trim(line.substr(eq + 1));
    if (name.empty()) return "no parameter name before '='";
    info = find_param(name);
    if (!info) return "unknown parameter " + quoted(name);
    if (text.empty()) return std::string(name) + ": no value after '='";
    // from_chars takes a '-' but no '+'.
    const std::string_view digits = text.front() == '+' ? text.substr(1) : text;
    // "+-5" loses its '+' and would reach from_chars as a valid "-5"; this flag refuses it.
    const bool sign_ok = digits.empty() || digits.front() != '-' || text.front() != '+';
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    // An overflowing number still moves ptr past its digits, so it falls through to the range
    // message. "12x" stops at the x, and a lone '+' is caught by ec because nothing matches.
    if (!sign_ok || ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return std::string(name) + ": " + quoted(text) + " is not a decimal integer";
    // ec is tested first since from_chars leaves value untouched on overflow, and the bounds test
    // would then see the caller's initial 0.
    if (ec == std::errc::result_out_of_range || value < info->lo || value > info->hi)
        return std::string(name) + ": " + quoted(text) + " is outside its range [" + std::to_string(info->lo) + ", " +
            std::to_string(info->hi) + "]";
    return {};
}

// "12", "8.25", "434.95": an exact twentieth.
std::string twentieth(std::int64_t v) {
    std::string r = std::to_string(v / 20);
    // 165 gives 8 and a remainder of 5, so 25 hundredths and "8.25"; 10 gives "0.5" with the
    // trailing zero dropped, and 21 gives "1.05".
    if (const std::int64_t hundredths = v % 20 * 5; hundredths != 0) {
        r += '.';
        r += static_cast<char>('0' + hundredths / 10);
        if (hundredths % 10) r += static_cast<char>('0' + hundredths % 10);
    }
    return r;
}

bool read_file(const char* path, std::string& text, std::string& err) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        err = std::string(path) + ": cannot open: " + std::strerror(errno);
        return false;
    }
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= kMaxFileBytes) text.append(buf, n);
    // Kept before fclose, which may overwrite errno.
    const int read_errno = errno;
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) err = std::string(path) + ": cannot read: " + std::strerror(read_errno);
    else if (text.size() > kMaxFileBytes) err = std::string(path) + ": longer than 1 MiB, not a parameter file";
    // err doubles as the result, so it has to be empty on entry.
    return err.empty();
}

}  // namespace

bool apply_params(std::string_view text, Params& p, ParamsFault& fault) {
    Params next = p;
    std::array<int, kParamCount> set_on{};  // line of each parameter's setting, 0 when unset
    int line_no = 0;
    while (!text.empty() || line_no == 0) {
        ++line_no;
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        const ParamInfo* info = nullptr;
        std::int64_t value = 0;
        std::string what = parse_line(line, info, value);
        if (what.empty() && info) {
            int& first = set_on[static_cast<std::size_t>(info - kParamInfo)];
            if (first != 0) what = std::string(info->name) + " set twice (first on line " + std::to_string(first) + ")";
            first = line_no;
            next.*(info->field) = value;
        }
        if (!what.empty()) {
            fault = {line_no, std::move(what)};
            return false;
        }
    }
    p = next;
    return true;
}

bool load_params(std::string_view profile, const char* file, Params& p, std::string& err) {
    const Profile* chosen = nullptr;
    for (const Profile& pr : profiles())
        if (profile == pr.name) chosen = &pr;
    if (!chosen) {
        err = "unknown profile " + quoted(profile) + "; the profiles are:";
        for (const Profile& pr : profiles()) err += std::string(" ") + pr.name;
        return false;
    }
    Params next;
    ParamsFault fault;
    if (!apply_params(chosen->text, next, fault)) {
        err = "profiles/" + std::string(chosen->name) + ".params:" + std::to_string(fault.line) + ": " + fault.what;
        return false;
    }
    // next already holds the profile here, and duplicates are tracked per apply_params call, so
    // the file may set again what the profile set.
    if (file) {
        std::string text;
        if (!read_file(file, text, err)) return false;
        if (!apply_params(text, next, fault)) {
            err = std::string(file) + ":" + std::to_string(fault.line) + ": " + fault.what;
            return false;
        }
    }
    p = next;
    return true;
}

std::string params_table(const Params& p, std::string_view source) {
    std::string out = "# Parameters in force: ";
    out += source;
    out += "\n# name, start, min, max, c_end, r_end  # unit\n";
    for (const ParamInfo& i : kParamInfo) {
        // The floor of 20 keeps c_end at 1 or more: a range of 0 to 10 prints 1, and 0 to 165
        // prints 8.25.
        const std::int64_t span = std::max<std::int64_t>(i.hi - i.lo, 20);  // c_end = max(1, span / 20)
        out += std::string(i.name) + ", " + std::to_string(p.*(i.field)) + ", " + std::to_string(i.lo) + ", " +
            std::to_string(i.hi) + ", " + twentieth(span) + ", 0.002  # " + i.unit + "\n";
    }
    return out;
}

}  // namespace kavro::bot
