// Self-contained HTML pages: one file holding a script bundle and its data,
// which a browser opens from disk without any network access. Whatever goes
// into the page (bot names, bot output) is someone else's text, so nothing
// placed here can end the script element early or start markup.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kavro::arena {

// A data block: <script type="TYPE" id="ID">TEXT</script>, read by the
// bundle with getElementById(ID).textContent.
struct HtmlData {
    std::string id;
    std::string type;  // "application/json" or "application/gzip;base64"
    std::string text;  // already made safe by json_in_html or base64
};

// JSON made inert inside a script element: '<', '>', '&', U+2028 and U+2029
// become \u escapes. Valid JSON has these only inside strings, where the
// escapes mean the same characters.
std::string json_in_html(std::string_view json);

// Standard base64 (RFC 4648, with padding).
std::string base64(std::string_view bytes);

// Script source made safe inside a script element: every "</script" and
// "<!--" (any case) gets a backslash after its '<' ("<\/script", "<\!--"),
// which means the same inside the strings, regular expressions and comments
// where a bundle can contain them.
std::string js_in_html(std::string_view js);

// Text for HTML element content or a quoted attribute.
std::string html_escape(std::string_view text);

// The whole page: title, the data blocks, then the script.
std::string html_page(std::string_view title, std::string_view script, const std::vector<HtmlData>& data);

// Path of the viewer bundle (viewer.js): DIR/../KAVRO_VIEWER_SUBDIR where
// DIR holds the running executable, which is where both the build tree and
// an install put it. Empty, with err saying what to do, when it is missing.
std::string find_viewer_bundle(std::string& err);

// Reads a whole file into text; false and err when it cannot be opened or read.
bool read_text_file(const std::string& path, std::string& text, std::string& err);

// Writes text to path (replacing it); false and err on failure.
bool write_text_file(const std::string& path, std::string_view text, std::string& err);

}  // namespace kavro::arena
