#include "tourney/report.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "arena/html.hpp"
#include "tourney/results.hpp"

namespace kavro::tourney {

using nlohmann::json;
namespace fsys = std::filesystem;

namespace {

json finite(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

}  // namespace

json report_data(const std::vector<json>& records, const SprtSetup* sprt, const std::string& page_dir) {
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
            std::error_code ec;
            const fsys::path target = fsys::weakly_canonical(r["replay"].get<std::string>(), ec);
            const fsys::path rel = ec ? fsys::path() : fsys::relative(target, fsys::weakly_canonical(page_dir, ec), ec);
            m["replay"] = ec || rel.empty() ? r["replay"].get<std::string>() : rel.generic_string();
        }
        matches.push_back(m);
    }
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
    // The report bundle is built beside the viewer's.
    const std::string viewer = arena::find_viewer_bundle(err);
    if (viewer.empty()) return false;
    const std::string bundle = (fsys::path(viewer).parent_path() / "report.js").string();
    std::string js;
    if (!arena::read_text_file(bundle, js, err)) {
        err = "the report bundle " + bundle + " is missing: build the `viewer` target (it needs Node.js and npm)";
        return false;
    }
    const std::string page_dir = fsys::absolute(out_path).parent_path().string();
    const json data = report_data(rf.records, sprt, page_dir);
    const std::string title = "Tournament " + fsys::path(results_path).filename().string();
    const std::string page =
        arena::html_page(title, js, {{"report-data", "application/json", arena::json_in_html(data.dump())}});
    return arena::write_text_file(out_path, page, err);
}

}  // namespace kavro::tourney
