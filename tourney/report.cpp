#include "tourney/report.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "arena/gz.hpp"
#include "arena/html.hpp"
#include "tourney/results.hpp"

namespace kavro::tourney {

using nlohmann::json;
namespace fsys = std::filesystem;

namespace {

// The largest replay put into a viewer page (also unpacked); a larger one
// keeps its file link.
constexpr std::uintmax_t kMaxViewBytes = 200u << 20;

json finite(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// A record's replay on disk. A relative path was written relative to the
// directory the run started in, which the report may not share: it is looked
// for there (the current directory), then beside the results file with its
// leading directories dropped one by one ("out/replays/7.json" of a run
// started above out/ is out/replays/7.json beside out/results.jsonl).
fsys::path locate_replay(const std::string& written, const fsys::path& results_dir) {
    const fsys::path p(written);
    std::error_code ec;
    if (p.is_absolute()) return p;
    if (fsys::is_regular_file(p, ec)) return fsys::absolute(p, ec);
    std::vector<fsys::path> parts(p.begin(), p.end());
    for (std::size_t drop = 0; drop < parts.size(); ++drop) {
        fsys::path tail;
        for (std::size_t i = drop; i < parts.size(); ++i) tail /= parts[i];
        const fsys::path c = results_dir / tail;
        if (fsys::is_regular_file(c, ec)) return c;
    }
    return results_dir / p;
}

// Whether the text is a replay: a JSON object that names the replay format
// in its header (after the field names the arena writes first).
bool replay_text(std::string_view text) {
    return !text.empty() && text[0] == '{' &&
        text.substr(0, 16384).find("\"format\":\"kavro-replay\"") != std::string_view::npos;
}

// Whether a file's bytes are a replay a viewer page may carry, plain or
// gzip-compressed. A results file is someone else's file: the report must
// not copy any other file into a page.
bool is_replay_file(const std::string& path, std::string_view bytes) {
    if (bytes.size() < 2 || bytes[0] != '\x1f' || bytes[1] != '\x8b') return replay_text(bytes);
    std::string text, err;
    return arena::read_maybe_gzip(path, text, err, kMaxViewBytes) && replay_text(text);
}

std::string link_to(const fsys::path& target, const fsys::path& page_dir) {
    std::error_code ec;
    const fsys::path t = fsys::weakly_canonical(target, ec);
    if (ec) return target.generic_string();
    const fsys::path rel = fsys::relative(t, fsys::weakly_canonical(page_dir, ec), ec);
    return ec || rel.empty() ? t.generic_string() : rel.generic_string();
}

// The report bundle, built beside the viewer's, and the viewer's.
bool read_bundles(std::string& report_js, std::string& viewer_js, std::string& err) {
    const std::string viewer = arena::find_viewer_bundle(err);
    if (viewer.empty()) return false;
    const std::string bundle = (fsys::path(viewer).parent_path() / "report.js").string();
    if (!arena::read_text_file(bundle, report_js, err)) {
        err = "the report bundle " + bundle + " is missing: build the `viewer` target (it needs Node.js and npm)";
        return false;
    }
    return arena::read_text_file(viewer, viewer_js, err);
}

}  // namespace

bool write_report_page(const std::string& title, const json& data, const std::string& out_path, std::string& err) {
    std::string js, viewer_js;
    if (!read_bundles(js, viewer_js, err)) return false;
    std::error_code ec;
    fsys::create_directories(fsys::absolute(out_path).parent_path(), ec);
    const std::string page =
        arena::html_page(title, js, {{"report-data", "application/json", arena::json_in_html(data.dump())}});
    return arena::write_text_file(out_path, page, err);
}

std::string viewer_page_dir(const std::string& out_path) {
    const fsys::path out(out_path);
    return (out.parent_path() / (out.stem().string() + ".replays")).string();
}

json report_data(const std::vector<json>& records, const SprtSetup* sprt, const std::string& page_dir,
                 const std::string& results_dir, const std::string& views_dir) {
    SprtSetup from_records;
    const SprtSetup* sp = sprt;
    if (!sp) {
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (it->contains("sprt") && (*it)["sprt"].is_array() && (*it)["sprt"].size() == 4) {
                const json& s = (*it)["sprt"];
                from_records = {s[0].get<double>(), s[1].get<double>(), s[2].get<double>(), s[3].get<double>()};
                sp = &from_records;
                break;
            }
    }
    // Elo and LLR as they stood after each match, in the order matches ended.
    Tally running;
    json n = json::array(), elo = json::array(), lo = json::array(), hi = json::array(), llr = json::array();
    std::string label;
    for (const json& r : records) {
        if (!running.add(r)) continue;
        Trinomial tri;
        Pentanomial penta;
        bool pairs = false;
        if (!running.headline(tri, penta, pairs, label)) continue;
        const EloEstimate e = elo_trinomial(tri);
        n.push_back(running.matches);
        elo.push_back(finite(e.elo));
        lo.push_back(finite(e.lo));
        hi.push_back(finite(e.hi));
        if (sp) llr.push_back(pairs ? llr_pentanomial(penta, *sp) : llr_trinomial(tri, *sp));
    }
    json timeline{{"label", label}, {"n", n}, {"elo", elo}, {"lo", lo}, {"hi", hi}};
    if (sp) {
        timeline["llr"] = llr;
        timeline["bounds"] = {sprt_lower(*sp), sprt_upper(*sp)};
    }

    json matches = json::array();
    const fsys::path rdir = fsys::absolute(results_dir.empty() ? fsys::path(".") : fsys::path(results_dir));
    for (const json& r : records) {
        json seats = json::array();
        for (const json& s : r.value("seats", json::array()))
            seats.push_back(
                {{"bot", s.value("bot", "?")}, {"place", s.value("place", 0)}, {"class", s.value("class", "")}});
        json m{{"id", r.value("id", std::int64_t{-1})},
               {"map", r.contains("map") ? r["map"].value("name", "?") : "?"},
               {"seats", seats},
               {"termination", r.value("termination", "")},
               {"ticks", r.value("ticks", std::int64_t{0})}};
        if (r.contains("replay") && r["replay"].is_string()) {
            const fsys::path file = locate_replay(r["replay"].get<std::string>(), rdir);
            m["replay"] = link_to(file, page_dir);
            m["replay_file"] = file.string();
            if (!views_dir.empty())
                m["view"] =
                    link_to(fsys::path(views_dir) / ("match-" + std::to_string(m["id"].get<std::int64_t>()) + ".html"),
                            page_dir);
        }
        matches.push_back(m);
    }
    // The table in match order, whatever order they finished in.
    std::stable_sort(matches.begin(), matches.end(), [](const json& a, const json& b) {
        return a["id"].get<std::int64_t>() < b["id"].get<std::int64_t>();
    });
    return {{"summary", summary_json(tally_records(records), sp)}, {"timeline", timeline}, {"matches", matches}};
}

bool write_report(const std::string& results_path, const std::string& out_path, const SprtSetup* sprt,
                  std::string& err) {
    ResultsFile rf;
    std::string warn;
    if (!read_results(results_path, rf, warn, err)) return false;
    if (rf.records.empty()) {
        err = results_path + " holds no match records";
        return false;
    }
    std::string js, viewer_js;
    if (!read_bundles(js, viewer_js, err)) return false;
    const fsys::path page_dir = fsys::absolute(out_path).parent_path();
    std::error_code ec;
    fsys::create_directories(page_dir, ec);
    if (ec) {
        err = "cannot create " + page_dir.string() + ": " + ec.message();
        return false;
    }
    const std::string views = viewer_page_dir(fsys::absolute(out_path).string());
    json data =
        report_data(rf.records, sprt, page_dir.string(), fsys::absolute(results_path).parent_path().string(), views);
    // Each replay also as one page of the viewer with the replay inside, so
    // that a link opens it from disk with no server.
    bool made_views = false;
    for (json& m : data["matches"]) {
        if (!m.contains("replay_file")) continue;
        const std::string file = m["replay_file"].get<std::string>();
        m.erase("replay_file");
        std::string bytes, why;
        const std::uintmax_t size = fsys::file_size(file, ec);
        const bool readable = !ec && size <= kMaxViewBytes && arena::read_text_file(file, bytes, why);
        if (!readable || !is_replay_file(file, bytes)) {
            m.erase("view");
            if (ec || (size <= kMaxViewBytes && !readable)) m["missing"] = true;
            continue;
        }
        if (!made_views) {
            fsys::create_directories(views, ec);
            if (ec) {
                err = "cannot create " + views + ": " + ec.message();
                return false;
            }
            made_views = true;
        }
        const std::string title = "Match " + std::to_string(m["id"].get<std::int64_t>());
        const std::string page =
            arena::html_page(title, viewer_js, {{"kavro-replay", "application/gzip;base64", arena::base64(bytes)}});
        const std::string path =
            (fsys::path(views) / ("match-" + std::to_string(m["id"].get<std::int64_t>()) + ".html")).string();
        if (!arena::write_text_file(path, page, err)) return false;
    }
    const std::string title = "Tournament " + fsys::path(results_path).filename().string();
    const std::string page =
        arena::html_page(title, js, {{"report-data", "application/json", arena::json_in_html(data.dump())}});
    return arena::write_text_file(out_path, page, err);
}

}  // namespace kavro::tourney
