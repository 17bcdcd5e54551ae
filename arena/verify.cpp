#include "arena/verify.hpp"

#include <algorithm>
#include <iostream>
#include <new>
#include <memory>
#include <sstream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "arena/gz.hpp"
#include "arena/mapfile.hpp"
#include "arena/observe.hpp"
#include "arena/report.hpp"

namespace kavro::arena {

using nlohmann::json;

namespace {

constexpr std::int64_t kMaxReplayDelay = 1023;

struct Bad {
    std::string what;
};

const json& need(const json& j, const char* key, json::value_t type) {
    const auto it = j.find(key);
    // Numbers: any integer kind will do.
    const bool fits =
        it != j.end() && (it->type() == type || (type == json::value_t::number_integer && it->is_number_integer()));
    if (!fits) throw Bad{std::string("missing or wrong \"") + key + "\""};
    return *it;
}

// Names a field of a frame: fighters[2].x, knives[1][0].state, events[3].kind.
std::string field_name(const json& fields, const std::string& top, const std::vector<std::size_t>& path) {
    std::string out = top;
    const char* table = top == "fighters" ? "fighter" : top == "knives" ? "knife" : top == "events" ? "event" : nullptr;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const bool last = i + 1 == path.size();
        const json* names = table && fields.contains(table) ? &fields[table] : nullptr;
        if (last && names && names->is_array() && path[i] < names->size() && (*names)[path[i]].is_string() &&
            path.size() >= (top == "knives" ? 3u : 2u))
            out += "." + (*names)[path[i]].get<std::string>();
        else out += "[" + std::to_string(path[i]) + "]";
    }
    return out;
}

// First difference between two JSON values (arrays of integers, nested).
bool first_diff(const json& want, const json& got, std::vector<std::size_t>& path, std::string& detail) {
    if (want.is_array() && got.is_array()) {
        for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
            path.push_back(i);
            if (i >= want.size() || i >= got.size()) {
                detail = i >= got.size() ? "missing in the replay" : "not in the replay";
                return true;
            }
            if (first_diff(want[i], got[i], path, detail)) return true;
            path.pop_back();
        }
        return false;
    }
    if (want == got) return false;
    detail = "the replay has " + dump_json(got) + ", the rules give " + dump_json(want);
    return true;
}

Config read_settings(const json& settings) {
    Config cfg;
    for (const auto& [key, value] : settings.items()) {
        const CfgItem* item = find_setting(key);
        if (!item) throw Bad{"unknown setting \"" + key + "\""};
        if (!value.is_number_integer()) throw Bad{"setting " + key + " is not an integer"};
        cfg.*(item->field) = value.get<std::int64_t>();
    }
    return cfg;
}

MapFile read_replay_map(const json& m) {
    const json& tiles = need(m, "tiles", json::value_t::array);
    const json& waves = need(m, "waves", json::value_t::array);
    const json& spawns = need(m, "spawns", json::value_t::array);
    std::ostringstream text;
    text << "MAP " << need(m, "width", json::value_t::number_integer).get<std::int64_t>() << ' '
         << need(m, "height", json::value_t::number_integer).get<std::int64_t>() << " 500\n";
    auto rows = [&](const json& list, bool tile) {
        for (const json& r : list) {
            if (!r.is_string()) throw Bad{"map rows must be strings"};
            const std::string row = r.get<std::string>();
            for (const char c : row)
                if (tile ? (c < '0' || c > '3') : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '.'))
                    throw Bad{"bad character in a map row"};
            text << row << '\n';
        }
    };
    rows(tiles, true);
    text << "WAVE\n";
    rows(waves, false);
    text << "SPAWN";
    for (const json& p : spawns) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_number_integer() || !p[1].is_number_integer())
            throw Bad{"spawns must be x y pairs"};
        text << ' ' << p[0].get<std::int64_t>() << ' ' << p[1].get<std::int64_t>();
    }
    text << '\n';
    MapFile mf;
    std::string err;
    std::istringstream in(text.str());
    if (!read_map_file(in, mf, err)) throw Bad{"map: " + err};
    return mf;
}

Action read_action(const json& a) {
    if (!a.is_array() || a.size() != 8) throw Bad{"an action is not eight integers"};
    std::int64_t v[8];
    for (int i = 0; i < 8; ++i) {
        if (!a[i].is_number_integer()) throw Bad{"an action is not eight integers"};
        v[i] = a[i].get<std::int64_t>();
    }
    return Action{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], true};
}

}  // namespace

VerifyResult verify_replay(std::string_view text) {
    VerifyResult r;
    try {
        const json rep = json::parse(text);
        if (!rep.is_object() || rep.value("format", "") != "kavro-replay")
            throw Bad{"not a replay (no \"format\": \"kavro-replay\")"};
        const Config cfg = read_settings(need(rep, "settings", json::value_t::object));
        const MapFile mf = read_replay_map(need(rep, "map", json::value_t::object));
        const json& seats = need(rep, "seats", json::value_t::array);
        const json& frames = need(rep, "frames", json::value_t::array);
        const json fields = rep.value("fields", json::object());
        Seating st;
        st.seats = static_cast<int>(seats.size());
        if (st.seats < 1 || st.seats > kMaxSeats || st.seats > mf.spawn_count)
            throw Bad{"1 to 8 seats with a spawn each"};
        for (int s = 0; s < st.seats; ++s) {
            st.team[s] = need(seats[s], "team", json::value_t::number_integer).get<std::int64_t>();
            st.spawn_x[s] = mf.spawn_x[s];
            st.spawn_y[s] = mf.spawn_y[s];
        }
        if (frames.empty()) throw Bad{"no frames"};
        // The arena keeps DELAY + 1 ticks of snapshots and plays no longer delay.
        if (std::min<std::int64_t>(cfg.DELAY, static_cast<std::int64_t>(frames.size())) > kMaxReplayDelay)
            throw Bad{"DELAY above " + std::to_string(kMaxReplayDelay) + " is not supported"};
        r.readable = true;

        Game g = initial_game(cfg, std::make_shared<const Map>(mf.map), st, static_cast<std::int64_t>(frames.size()));
        auto differ = [&](std::int64_t tick, const std::string& top, const json& want, const json& got) {
            std::vector<std::size_t> path;
            std::string detail;
            if (!first_diff(want, got, path, detail)) return false;
            r.tick = tick;
            r.field = field_name(fields, top, path);
            r.message = "tick " + std::to_string(tick) + ": " + r.field + ": " + detail;
            return true;
        };
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const json& f = frames[i];
            if (!f.is_object()) throw Bad{"frame " + std::to_string(i) + " is not an object"};
            const json want = replay_state_json(g);
            for (const char* key : {"tick", "fighters", "knives", "amp", "walls"})
                if (differ(g.tick, key, want[key], f.value(key, json()))) return r;
            ++r.frames;
            const bool last = i + 1 == frames.size();
            if (last) break;
            if (g.over) {
                r.tick = g.tick;
                r.field = "frames";
                r.message = "tick " + std::to_string(g.tick) + ": the rules ended the match, the replay goes on";
                return r;
            }
            const json& acts = need(f, "actions", json::value_t::array);
            if (static_cast<int>(acts.size()) != st.seats)
                throw Bad{"frame " + std::to_string(i) + ": one action per seat"};
            Action actions[kMaxSeats];
            for (int s = 0; s < st.seats; ++s) actions[s] = read_action(acts[s]);
            const std::int64_t tick = g.tick;
            g.events.clear();
            g.step(actions);
            json ev = json::array();
            for (const Event& e : g.events) ev.push_back({e.kind, e.a, e.b, e.c, e.d});
            if (differ(tick, "events", ev, f.value("events", json()))) return r;
        }
        if (rep.contains("result") && rep["result"].is_object()) {
            const json& res = rep["result"];
            if (res.value("winner", std::int64_t{-3}) != g.winner) {
                r.tick = g.tick;
                r.field = "result.winner";
                r.message = "result: the replay names winner " + dump_json(res.value("winner", json())) +
                    ", the rules " + std::to_string(g.winner);
                return r;
            }
        }
        r.ok = true;
        r.message = "all " + std::to_string(r.frames) + " frames match";
    } catch (const Bad& b) {
        r.readable = false;
        r.message = b.what;
    } catch (const json::exception& e) {
        r.readable = false;
        r.message = std::string("not a readable replay: ") + e.what();
    } catch (const std::bad_alloc&) {
        r.readable = false;
        r.message = "the replay is too large to verify here";
    }
    return r;
}

int verify_main(int argc, char** argv) {
    CLI::App app{
        "Re-plays a replay's recorded actions through the rules model and checks every frame.\n"
        "Exit status: 0 when all frames match, 1 at the first difference (its tick and field are\n"
        "printed), 2 when the file cannot be read as a replay."};
    app.name("arena verify");
    std::string path;
    app.add_option("REPLAY", path, "replay file (JSON, or gzip-compressed JSON)")->required();
    CLI11_PARSE(app, argc, argv);
    std::string text, err;
    if (!read_maybe_gzip(path, text, err)) {
        std::cerr << "arena verify: " << err << '\n';
        return 2;
    }
    const VerifyResult r = verify_replay(text);
    if (!r.readable) {
        std::cerr << "arena verify: " << path << ": " << r.message << '\n';
        return 2;
    }
    std::cout << path << ": " << (r.ok ? "" : "differs at ") << r.message << '\n';
    return r.ok ? 0 : 1;
}

}  // namespace kavro::arena
