// The decision trace on whole 2-, 4- and 8-seat matches between copies of
// the bot, every seat fed through the real protocol reader with a clock that
// never advances. Each seat is played twice, traced and untraced, on the
// same observations, and every tick's record is read back as a consumer
// would: the answers must not differ, and the record must tell the truth
// about the decision (its choice, its predicted present, its ratings).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "arena/mapfile.hpp"
#include "arena/mapgen.hpp"
#include "arena/observe.hpp"
#include "arena/wire.hpp"
#include "bot/model/predict.hpp"
#include "bot/trace.hpp"

namespace kavro::bot {
namespace {

using nlohmann::json;

std::int64_t frozen_clock() { return 0; }

struct Seat {
    GameInfo gi, plain_gi;
    Obs obs, plain_obs;
    std::unique_ptr<TracedBot> traced = std::make_unique<TracedBot>();
    std::unique_ptr<Bot> plain = std::make_unique<Bot>();
};

std::vector<std::int64_t> action_vec(const Action& a) {
    return {a.move_x, a.move_y, a.kind, a.dir_x, a.dir_y, a.skill, a.knife, a.message};
}

// The `#trace` line of a rendering, and that every line before it draws.
json trace_of(std::string_view text) {
    std::istringstream in{std::string(text)};
    json rec;
    int traces = 0;
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("#trace ", 0) == 0) {
            ++traces;
            rec = json::parse(l.substr(7));
            continue;
        }
        EXPECT_EQ(traces, 0) << "drawing after the record: " << l;
        std::istringstream words(l);
        std::string prefix, shape;
        words >> prefix >> shape;
        EXPECT_EQ(prefix, "#draw") << l;
        std::vector<double> nums;
        for (double v; words >> v;) nums.push_back(v);
        if (shape == "path") EXPECT_TRUE(nums.size() >= 4 && nums.size() % 2 == 0 && nums.size() <= 128) << l;
        else if (shape == "circle") EXPECT_EQ(nums.size(), 3u) << l;
        else if (shape == "point") EXPECT_EQ(nums.size(), 2u) << l;
        else if (shape == "line") EXPECT_EQ(nums.size(), 4u) << l;
        else EXPECT_TRUE(shape == "color" || shape == "text") << l;
    }
    EXPECT_EQ(traces, 1);
    return rec;
}

// What one record must say about the decision it came from: the answer,
// the predicted present (worked out again here from the same world), and
// ratings that add up and pick the answer by the bot's rule.
void check_record(const json& rec, const Action& answer, const Game* now, int own, std::int64_t tick) {
    EXPECT_EQ(rec["v"], 1);
    EXPECT_EQ(rec["tick"], tick);
    EXPECT_EQ(rec["seat"], own);
    EXPECT_EQ(rec["answer"].get<std::vector<std::int64_t>>(), action_vec(answer));
    const json& cands = rec["cands"];
    const int chosen = rec["chosen"];
    if (!now) {
        EXPECT_EQ(chosen, -1);
        EXPECT_TRUE(rec.contains("why"));
        return;
    }
    // Believed: every other seat of the predicted present, in seat order.
    std::vector<std::vector<std::int64_t>> want;
    for (int s = 0; s < detail::game_seats(*now); ++s) {
        const Fighter& f = now->fighters[s];
        if (s != own) want.push_back({s, f[fs::x], f[fs::y], f[fs::alive] != 0});
    }
    EXPECT_EQ(rec["believed"].get<std::vector<std::vector<std::int64_t>>>(), want);

    const std::size_t terms = rec["terms"].size();
    int cut = 0, best = -1, second = -1;
    for (std::size_t i = 0; i < cands.size(); ++i) {
        const json& c = cands[i];
        if (c["st"] == "cut") {
            ++cut;
            EXPECT_FALSE(c.contains("r"));
            continue;
        }
        ASSERT_EQ(c["st"], "rated");
        const auto t = c["t"].get<std::vector<std::int64_t>>();
        ASSERT_EQ(t.size(), terms);
        std::int64_t sum = 0;
        for (std::int64_t v : t) sum += v;
        EXPECT_EQ(sum, c["r"].get<std::int64_t>()) << "candidate " << i;
        EXPECT_GE(c["path"].size(), 4u) << "candidate " << i;
        // The highest rating wins; among equal ratings the earliest.
        const std::int64_t r = c["r"];
        const int k = static_cast<int>(i);
        if (best < 0 || r > cands[best]["r"].get<std::int64_t>()) {
            second = best;
            best = k;
        } else if (second < 0 || r > cands[second]["r"].get<std::int64_t>()) {
            second = k;
        }
    }
    EXPECT_EQ(rec["cut"], cut);
    EXPECT_EQ(cut, 0) << "a clock that never advances cuts nothing";
    ASSERT_EQ(chosen, best);
    EXPECT_EQ(rec["runner_up"], second);
    ASSERT_GE(chosen, 0);
    EXPECT_EQ(cands[chosen]["a"].get<std::vector<std::int64_t>>(), action_vec(answer));
}

struct MatchCase {
    const char* name;
    std::uint64_t gen_seed;  // 0: the built-in map
    int seats;
    std::int64_t ticks;
};

void play_traced(const MatchCase& mc) {
    arena::MapFile mf;
    std::string err;
    if (mc.gen_seed == 0) {
        mf = arena::default_map();
    } else {
        arena::GenOptions opt;
        opt.seed = mc.gen_seed;
        opt.seats = mc.seats;
        ASSERT_TRUE(arena::generate_map(opt, mf, err)) << err;
    }
    ASSERT_GE(mf.spawn_count, mc.seats);
    const Config cfg;
    arena::Seating st;
    st.seats = mc.seats;
    for (int s = 0; s < mc.seats; ++s) st.spawn_x[s] = mf.spawn_x[s], st.spawn_y[s] = mf.spawn_y[s];
    arena::assign_teams(cfg, st);
    auto map = std::make_shared<const Map>(mf.map);
    Game g = arena::initial_game(cfg, map, st, mc.ticks);
    g.record_events = false;

    std::vector<std::unique_ptr<Seat>> seats;
    for (int s = 0; s < mc.seats; ++s) {
        auto seat = std::make_unique<Seat>();
        const std::string header = arena::header_text(cfg, st, *map, s);
        std::istringstream h1(header), h2(header);
        ASSERT_TRUE(read_info(h1, seat->gi));
        ASSERT_TRUE(read_info(h2, seat->plain_gi));
        seat->traced->clock_ns = seat->plain->clock_ns = frozen_clock;
        seat->traced->init(seat->gi);
        seat->plain->init(seat->plain_gi);
        seats.push_back(std::move(seat));
    }
    auto world = std::make_unique<World>();
    auto observed = std::make_unique<Game>(), now = std::make_unique<Game>();
    int decided = 0;
    for (std::int64_t t = 0; t < mc.ticks && !g.over; ++t) {
        Action acts[kMaxSeats];
        const Game::Snap& past = g.snapshot_at(arena::seen_tick(cfg, g.tick));
        for (int s = 0; s < mc.seats; ++s) {
            SCOPED_TRACE(::testing::Message() << "tick " << t << " seat " << s);
            Seat& seat = *seats[s];
            Obs wire_obs;
            arena::build_obs(g, past, s, wire_obs);
            std::string text;
            arena::append_obs(text, cfg, mc.seats, wire_obs);
            std::istringstream in1(text), in2(text);
            ASSERT_TRUE(read_obs(in1, seat.gi, seat.obs));
            ASSERT_TRUE(read_obs(in2, seat.plain_gi, seat.plain_obs));
            sync_map(seat.gi, seat.obs);
            sync_map(seat.plain_gi, seat.plain_obs);
            seat.traced->observe(seat.gi, seat.obs);
            seat.plain->observe(seat.plain_gi, seat.plain_obs);

            // The predicted present, worked out apart from either decision.
            *world = seat.plain->world;
            const bool alive = refresh(*world, seat.plain->params, seat.plain_gi, seat.plain_obs, *observed, *now);

            const Action a = seat.traced->decide(seat.gi, seat.obs);
            const Action b = seat.plain->decide(seat.plain_gi, seat.plain_obs);
            ASSERT_EQ(action_vec(a), action_vec(b)) << "tracing changed the answer";
            const json rec = trace_of(seat.traced->render());
            ASSERT_FALSE(rec.is_null());
            check_record(rec, a, alive ? now.get() : nullptr, s, seat.obs.tick);
            if (::testing::Test::HasFatalFailure()) return;
            decided += alive;
            acts[s] = a;
        }
        g.step(acts);
    }
    EXPECT_GT(decided, mc.seats * 20);
}

TEST(Trace, RecordsTellTheDecisionOnWholeMatches) {
    const MatchCase cases[] = {
        {"default-2", 0, 2, 160},
        {"gen7-4", 7, 4, 90},
        {"gen5-8", 5, 8, 50},
    };
    for (const MatchCase& mc : cases) {
        SCOPED_TRACE(mc.name);
        play_traced(mc);
    }
}

}  // namespace
}  // namespace kavro::bot
