/*
 * Builds a single HTML page from a script, its data blocks and a title, and finds and reads the
 * script bundle that goes into it. Each kind of text has its own escaping: title and attributes go
 * through html_escape and the script through js_in_html, both inside html_page, while data text is
 * inserted as it comes and must have passed json_in_html or base64 first. The file helpers report
 * failure by a false or empty result, with the reason in err.
 */
#include "arena/html.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kavro::arena {

namespace {

// word must be in lower case, since only s is folded. at may equal s.size(), as when '<' is the
// last character, but must not exceed it: the subtraction is unsigned and would wrap.
bool starts_with_nocase(std::string_view s, std::size_t at, std::string_view word) {
    if (s.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = s[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

}  // namespace

std::string json_in_html(std::string_view json) {
    std::string out;
    out.reserve(json.size() + json.size() / 16);
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '<') out += "\\u003c";
        else if (c == '>') out += "\\u003e";
        else if (c == '&') out += "\\u0026";
        else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
                 (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // With the loop's own step this skips all three bytes.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string base64(std::string_view bytes) {
    static const char kAlpha[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, cut into four 6-bit indexes: "Man" is 77, 97, 110, giving 19,
        // 22, 5, 46, or "TWFu".
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
            static_cast<unsigned char>(bytes[i + 2]);
        out += kAlpha[v >> 18 & 63];
        out += kAlpha[v >> 12 & 63];
        out += kAlpha[v >> 6 & 63];
        out += kAlpha[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The absent bytes count as zero bits and '=' fills the group up to four characters: "M"
        // gives "TQ==" and "Ma" gives "TWE=".
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlpha[v >> 18 & 63];
        out += kAlpha[v >> 12 & 63];
        out += rest == 2 ? kAlpha[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string js_in_html(std::string_view js) {
    std::string out;
    out.reserve(js.size());
    for (std::size_t i = 0; i < js.size(); ++i) {
        out += js[i];
        if (js[i] == '<' && (starts_with_nocase(js, i + 1, "/script") || starts_with_nocase(js, i + 1, "!--")))
            out += '\\';
    }
    return out;
}

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string html_page(std::string_view title, std::string_view script, const std::vector<HtmlData>& data) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        // The page may run its own inline script and blob workers, and reach nothing else.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'unsafe-inline' blob:; "
        "worker-src blob:; style-src 'unsafe-inline'; img-src data: blob:; connect-src data: blob:\">\n<title>";
    page += html_escape(title);
    page += "</title>\n</head>\n<body>\n";
    // The data blocks must precede the script: it runs as soon as the parser reaches it, when
    // later elements do not exist yet.
    for (const HtmlData& d : data) {
        page += "<script type=\"" + html_escape(d.type) + "\" id=\"" + html_escape(d.id) + "\">";
        page += d.text;
        page += "</script>\n";
    }
    page += "<script>\n";
    page += js_in_html(script);
    page += "\n</script>\n</body>\n</html>\n";
    return page;
}

std::string find_viewer_bundle(std::string& err) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        err = "cannot find the running executable to look for the viewer bundle";
        return {};
    }
    // The first parent_path drops the program's name, the second its directory: /opt/k/bin/arena
    // leads to /opt/k.
    const fs::path bundle = exe.parent_path().parent_path() / KAVRO_VIEWER_SUBDIR / "viewer.js";
    if (!fs::is_regular_file(bundle, ec)) {
        err = "the viewer bundle " + bundle.string() +
            " is missing: build the `viewer` target (it needs Node.js and npm)";
        return {};
    }
    return bundle.string();
}

bool read_text_file(const std::string& path, std::string& text, std::string& err) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        err = "cannot open " + path;
        return false;
    }
    std::ostringstream ss;
    ss << f.rdbuf();
    text = ss.str();
    if (f.bad()) {
        err = "cannot read " + path;
        return false;
    }
    return true;
}

bool write_text_file(const std::string& path, std::string_view text, std::string& err) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f) f.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the stream, so an error on the last buffered bytes is seen by the test
    // below.
    if (f) f.close();
    if (!f) {
        err = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace kavro::arena
