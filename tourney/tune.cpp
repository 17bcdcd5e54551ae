/*
 * Runs an SPSA tune: each iteration plays a plus and a minus parameter set against each other, and
 * the result moves theta. Tuner first loads or creates state.json, then plays batches in a local
 * pool, writes the next batch as a jobs file, or merges the results of such a batch. All three
 * ways plan with batch(), which leaves the state alone; results enter through apply(), which
 * advances theta, history, the done count and the rng and then saves them. A batch cut short is
 * therefore planned again from the saved state. finish() prints the values and writes the report
 * page.
 */
#include "tourney/tune.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include "arena/html.hpp"
#include "tourney/distributed.hpp"
#include "tourney/identity.hpp"
#include "tourney/record.hpp"
#include "tourney/report.hpp"

namespace kavro::tourney {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fsys = std::filesystem;

// Scores one game from the plus side: places 1 and 2 for plus and minus give 1, the reverse gives
// -1, equal places give 0. The sides are told apart by the name prefixes that batch() gives them.
// A side that is absent or has no place stays at 0 and clears ok; the returned score means nothing
// then.
int game_score(const json& rec, bool& ok) {
    int plus = 0, minus = 0;
    if (rec.contains("seats") && rec["seats"].is_array())
        for (const json& s : rec["seats"]) {
            const std::string bot = s.value("bot", "");
            const int place = s.value("place", 0);
            if (bot.rfind("plus-", 0) == 0) plus = place;
            else if (bot.rfind("minus-", 0) == 0) minus = place;
        }
    ok = plus > 0 && minus > 0;
    return plus < minus ? 1 : plus > minus ? -1 : 0;
}

// Adds up the games of one iteration, so a full pair gives -2 to 2: a win and a draw make 1. On
// false the result is a partial sum and must not be used. An empty list passes with 0, which is
// why apply() checks the count first.
bool pair_result(const std::vector<json>& records, double& result) {
    result = 0;
    for (const json& rec : records) {
        bool ok = false;
        result += game_score(rec, ok);
        if (!ok) return false;
    }
    return true;
}

std::string tune_progress_line(const TuneProgress& p, std::size_t width) {
    char recent[32];
    std::snprintf(recent, sizeof recent, "%+.2f", p.recent);
    const std::string count = std::to_string(p.done) + "/" + std::to_string(p.total);
    // A negative eta_s stands for no estimate; part() then drops the separator along with the
    // text.
    const std::string eta = p.eta_s >= 0 ? "ETA " + duration_text(p.eta_s) : "";
    const std::string wdl = std::to_string(p.wins) + "-" + std::to_string(p.draws) + "-" + std::to_string(p.losses);
    auto part = [](const std::string& sep, const std::string& text) { return text.empty() ? "" : sep + text; };
    // The count first, then the running result, then the time left.
    const std::string levels[] = {
        "iteration " + count + part(", ", eta) + " | theta+ W-D-L " + wdl + ", recent " + recent,
        count + part(" ", eta) + " | W-D-L " + wdl + " | recent " + recent,
        count + part(" ", eta) + " | recent " + recent,
        count + " | recent " + recent,
        count,
    };
    // Width 0 means no limit. Otherwise the first level shorter than the width wins, so the last
    // column stays free; if even the bare count is too long, it is cut to width - 1 characters.
    if (width == 0) return levels[0];
    for (const std::string& l : levels)
        if (l.size() < width) return l;
    return levels[std::size(levels) - 1].substr(0, width > 1 ? width - 1 : 0);
}

namespace {

// Returns the status so that callers can print and leave in one statement. load() and a refused
// merge keep the default 2; failures while planning, playing or applying pass 1.
int fail(const std::string& msg, int status = 2) {
    std::cerr << "tourney: " << msg << '\n';
    return status;
}

// What decides the tune besides its state: a resume with other inputs
// would mix two tunes.
json tune_inputs(const TuneSettings& ts, const std::vector<spsa::Param>& ps, const std::string& player_identity) {
    const Tournament& t = ts.match;
    json maps;
    // A generated book is identified by its seed and size, a listed one by the name, file and hash
    // of its maps. The first map decides for the whole book.
    if (!t.book.empty() && t.book[0].generated) {
        maps = {{"generated_from", t.book[0].seed}, {"size", t.book[0].size}};
    } else {
        maps = json::array();
        for (const BookMap& m : t.book) maps.push_back({{"name", m.name}, {"file", m.file}, {"hash", m.hash}});
    }
    // Whatever is in this object is compared on resume. Concurrency, the report path and the
    // progress settings are left out, so they may change between runs of one tune.
    return {{"params", spsa::params_json(ps)},
            {"hyper", spsa::hyper_json(ts.hyper)},
            {"player", ts.player},
            {"player_identity", player_identity},
            {"maps", maps},
            {"mode", t.cfg.MODE},
            {"settings", settings_json(t.cfg)},
            {"ticks_limit", t.max_ticks},
            {"timeout", t.no_timeout ? json(nullptr) : json{t.timeout_ms, t.first_timeout_ms}},
            {"stall_after", t.stall_after}};
}

// The report's data: each parameter's path as a share of its range, and
// the pair results as a moving average and as the mean so far.
json tune_report_data(const spsa::State& st) {
    json params = json::array(), paths = json::array(), k = json::array(), avg = json::array(), mean = json::array();
    for (std::size_t i = 0; i < st.params.size(); ++i) {
        const spsa::Param& p = st.params[i];
        params.push_back({{"name", p.name},
                          {"start", p.start},
                          {"min", p.min},
                          {"max", p.max},
                          {"theta", st.theta[i]},
                          {"played", spsa::played_value(st.theta[i])}});
        json path = json::array();
        // The path begins with the start value, so it has one point more than the history and
        // lines up with k, which begins at 0. A start of 30 in the range 10 to 50 gives 0.5; max
        // must differ from min.
        path.push_back((p.start - p.min) / (p.max - p.min));
        for (const spsa::State::Step& s : st.history) path.push_back((s.theta[i] - p.min) / (p.max - p.min));
        paths.push_back(path);
    }
    // A fiftieth of the history, but at least 10: 1000 iterations give a window of 20, 200 give
    // 10.
    const std::size_t window = std::max<std::size_t>(10, st.history.size() / 50);
    double sum = 0, win_sum = 0;
    k.push_back(0);
    // No pair has been played at k = 0, so both averages hold null there to keep the arrays as
    // long as k.
    avg.push_back(nullptr);
    mean.push_back(nullptr);
    for (std::size_t i = 0; i < st.history.size(); ++i) {
        sum += st.history[i].result;
        win_sum += st.history[i].result;
        // Drops the result that leaves the window, so win_sum covers at most window results. With
        // a window of 10, the eleventh result pushes out the first, and the divisor below stays at
        // 10.
        if (i >= window) win_sum -= st.history[i - window].result;
        k.push_back(i + 1);
        avg.push_back(win_sum / static_cast<double>(std::min(i + 1, window)));
        mean.push_back(sum / static_cast<double>(i + 1));
    }
    return {{"tune",
             {{"iterations", st.hyper.iterations},
              {"done", st.done},
              {"hyper", spsa::hyper_json(st.hyper)},
              {"params", params},
              {"k", k},
              {"paths", paths},
              {"window", window},
              {"result_avg", avg},
              {"result_mean", mean}}}};
}

// When every seat of every match left before its first answer, the bot
// command is broken (a tune would take every game as a draw): what the
// first seat's end was; "" otherwise.
std::string no_bot_played(const std::vector<json>& records) {
    // One seat with an answer or a normal end is enough to clear the whole batch.
    for (const json& r : records)
        for (const json& s : r["seats"])
            if (s.value("answers", 0) > 0 || s.value("class", "") == "normal") return {};
    if (records.empty() || records[0]["seats"].empty()) return {};
    const json& s = records[0]["seats"][0];
    return s.value("crash_reason", "no reason recorded");
}

std::string shell_join(const std::vector<std::string>& words) {
    // The pointers refer to the strings in words, so argv is good only as long as words is.
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    return shell_quote_args(static_cast<int>(argv.size()), argv.data());
}

// One run of a tune. st_ is what gets saved; the match and win counters and the clock belong to
// this process and start afresh on a resume. The settings are held by reference and must outlive
// the object.
class Tuner {
public:
    explicit Tuner(const TuneSettings& ts) : ts_(ts) {}
    int run();

private:
    int load();
    // A planned batch, kept apart from the state until its results are in. jobs holds the matches
    // of its iterations in order, and play_local() uses a job's position as its tag.
    struct Batch {
        std::vector<spsa::Iteration> its;
        std::uint64_t rng = 0;  // after the batch
        std::vector<json> jobs;
    };
    bool batch(Batch& b, std::string& err);
    bool apply(const Batch& b, const std::vector<json>& records, std::string& err);
    int play_local();
    bool next_batch(Batch& b, int& status);
    int plan_batch();
    int merge_batch();
    int finish(int status);
    void progress(bool force);
    void say(const std::string& msg) { display_.say(msg); }

    const TuneSettings& ts_;
    spsa::State st_;
    std::string state_path_, params_dir_;
    std::int64_t matches_run_ = 0, matches_in_batch_ = 0;  // played by this run; of the batch under way
    // Single games from theta+'s side, counted in apply().
    std::int64_t wins_ = 0, draws_ = 0, losses_ = 0;
    // Declared after ts_, which its initialiser reads: members are set up in the order of their
    // declaration.
    ProgressDisplay display_{ts_.progress};
    Clock::time_point t0_ = Clock::now();
};

void Tuner::progress(bool force) {
    TuneProgress p;
    p.done = st_.done;
    p.total = st_.hyper.iterations;
    // Time per match of this run times the matches left. With 40 matches in 80 s, 18 of 100
    // iterations done and 4 matches in the batch, 2 * 82 - 4 = 160 matches remain, which makes 320
    // s. Without a match there is no rate, and eta_s keeps its default.
    const double secs = std::chrono::duration<double>(Clock::now() - t0_).count();
    // From the matches, so that the time left moves within a batch too.
    if (matches_run_ > 0)
        p.eta_s =
            secs / static_cast<double>(matches_run_) * static_cast<double>(2 * (p.total - p.done) - matches_in_batch_);
    // The mean pair result over the last 100 iterations: what the tune
    // still finds to improve (near 0 once theta+ and theta- are even).
    const std::size_t n = std::min<std::size_t>(st_.history.size(), 100);
    // Starts n entries before the end. With an empty history n is 0, so neither the loop nor the
    // division runs.
    for (std::size_t i = st_.history.size() - n; i < st_.history.size(); ++i) p.recent += st_.history[i].result;
    if (n) p.recent /= static_cast<double>(n);
    p.wins = wins_;
    p.draws = draws_;
    p.losses = losses_;
    display_.update(force, [&p](std::size_t width) { return tune_progress_line(p, width); });
}

// Reads the state, or starts one; a state of other inputs is refused.
int Tuner::load() {
    std::string text, err;
    if (!arena::read_text_file(ts_.params_path, text, err)) return fail(err);
    std::vector<spsa::Param> ps;
    if (!spsa::parse_params(text, ts_.params_path, ps, err)) return fail(err);
    spsa::Hyper h = ts_.hyper;
    // Without a given A, a tenth of the iterations is used: 5000 give 500. This has to come before
    // the inputs are built, since they must hold the value the tune really runs with.
    if (!ts_.A_given) h.A = 0.1 * static_cast<double>(h.iterations);
    if (!spsa::check_hyper(h, err)) return fail(err);
    std::string ident;
    if (!bot_identity(ts_.player, ident, err)) return fail(err);
    // tune_inputs() reads the hyperparameters from the settings, and ts_ is const, so the settled
    // values go into a copy.
    TuneSettings with_hyper = ts_;
    with_hyper.hyper = h;
    const json inputs = tune_inputs(with_hyper, ps, ident);

    state_path_ = (fsys::path(ts_.dir) / "state.json").string();
    params_dir_ = (fsys::path(ts_.dir) / "params").string();
    std::error_code ec;
    if (fsys::exists(state_path_, ec)) {
        std::string saved;
        if (!arena::read_text_file(state_path_, saved, err)) return fail(err);
        // Parsing without exceptions: broken text yields a discarded value, which the next test
        // reports.
        const json j = json::parse(saved, nullptr, false);
        if (j.is_discarded() || !spsa::state_from_json(j, st_, err))
            return fail(state_path_ + ": " + (j.is_discarded() ? "not JSON" : err));
        // The saved inputs are compared with those of this command; a non-empty answer names what
        // differs.
        const std::string diff = spsa::first_difference(st_.inputs, inputs);
        if (!diff.empty())
            return fail(state_path_ + " belongs to a tune with other inputs (" + diff +
                        " differs: parameters, hyperparameters, player, maps or match settings); give another "
                        "--dir or the same command");
    } else {
        fsys::create_directories(ts_.dir, ec);
        if (ec) return fail("cannot create " + ts_.dir + ": " + ec.message());
        st_ = spsa::initial_state(ps, h, inputs);
        // Saved before any match is played, so the directory is tied to these inputs from the
        // start.
        if (!write_atomically(state_path_, spsa::state_json(st_).dump() + '\n', err)) return fail(err);
    }
    // Done on a resume too, because batch() writes its files there and the directory may have been
    // removed since.
    fsys::create_directories(params_dir_, ec);
    if (ec) return fail("cannot create " + params_dir_ + ": " + ec.message());
    return 0;
}

// The next batch from the state: its iterations, the rng after them, and
// two jobs per iteration (ids 2(k-1) and 2(k-1)+1), their parameter files
// written.
bool Tuner::batch(Batch& b, std::string& err) {
    // Works from st_ without changing it, so the same state plans the same iterations again. A
    // resume and merge_batch() depend on that.
    b = Batch{};
    std::vector<spsa::Iteration>& its = b.its;
    std::vector<json>& jobs = b.jobs;
    b.rng = st_.rng;
    // Iterations count from 1, and the last batch may be short: with 20 of 25 done and a batch of
    // 8, k runs from 21 to 25.
    const std::int64_t last = std::min(st_.done + st_.hyper.batch, st_.hyper.iterations);
    for (std::int64_t k = st_.done + 1; k <= last; ++k) {
        // The whole batch is drawn around the same theta, since st_.theta does not move until
        // apply(). The draws advance b.rng and leave st_.rng as it was.
        its.push_back(spsa::next_iteration(st_.params, st_.hyper, st_.theta, k, b.rng));
        const spsa::Iteration& it = its.back();
        Tournament t;
        t.format = Format::gauntlet;
        t.baseline = true;
        t.seats = 2;
        t.cfg = ts_.match.cfg;
        t.max_ticks = ts_.match.max_ticks;
        t.timeout_ms = ts_.match.timeout_ms;
        t.first_timeout_ms = ts_.match.first_timeout_ms;
        t.no_timeout = ts_.match.no_timeout;
        t.stall_after = ts_.match.stall_after;
        // One map per iteration, so both games of a pair share it. With 3 maps, k = 4 is back at
        // map 0. The book must not be empty.
        t.book = {ts_.match.book[static_cast<std::size_t>(k - 1) % ts_.match.book.size()]};
        char stem[32];
        // Iteration 12 gets k000012-plus.params and k000012-minus.params. apply() builds the same
        // names to remove the files, so the two formats must stay alike.
        std::snprintf(stem, sizeof stem, "k%06lld-", static_cast<long long>(k));
        for (const char* side : {"plus", "minus"}) {
            const bool plus = side[0] == 'p';
            const std::string file = (fsys::path(params_dir_) / (stem + std::string(side) + ".params")).string();
            if (!write_atomically(file, spsa::params_file(st_.params, plus ? it.plus : it.minus), err)) return false;
            Bot bot;
            // A name per iteration: a merge holds one program per name.
            bot.name = side + ("-" + std::to_string(k));
            bot.argv = ts_.player;
            bot.argv.insert(bot.argv.end(), {"--params", file});
            if (!bot_identity(bot.argv, bot.identity, err)) return false;
            t.bots.push_back(std::move(bot));
        }
        for (const PlannedMatch& m : make_plan(t)) {
            json job = job_json(t, m);
            // Replaces the plan's own id by one that is unique in the tune. Iteration 5 gets ids 8
            // and 9, and apply() finds it again as 9 / 2 + 1 = 5, which requires rotations 0 and
            // 1.
            job["id"] = 2 * (k - 1) + m.rotation;
            job["round"] = k - 1;
            job["group"] = k - 1;
            jobs.push_back(std::move(job));
        }
    }
    return true;
}

// Applies a batch whose records are all there (any order), in iteration
// order, and writes the state.
bool Tuner::apply(const Batch& b, const std::vector<json>& records, std::string& err) {
    const std::vector<spsa::Iteration>& its = b.its;
    std::map<std::int64_t, std::vector<json>> by_k;
    for (const json& r : records) by_k[r.value("id", std::int64_t{0}) / 2 + 1].push_back(r);
    for (const spsa::Iteration& it : its) {
        double result = 0;
        // Demands exactly two records that can both be scored. An iteration that fails this ends
        // the call before the state file is written.
        if (by_k[it.k].size() != 2 || !pair_result(by_k[it.k], result)) {
            err = "iteration " + std::to_string(it.k) + " has no complete pair of records";
            return false;
        }
        for (const json& r : by_k[it.k]) {
            bool ok = false;
            // ok needs no look here, because pair_result() has accepted both records. A win and a
            // draw add one to each counter, while the tune itself sees their sum, 1.
            const int score = game_score(r, ok);
            ++(score > 0 ? wins_ : score < 0 ? losses_ : draws_);
        }
        // Moves theta in place, one step after another in order of k. The history then keeps theta
        // as it stands after the step, which the report's paths rely on.
        spsa::apply_result(st_.params, st_.hyper, it, result, st_.theta);
        st_.history.push_back({st_.theta, result});
    }
    // The count and the rng advance together, so the next batch() continues where this one ended.
    st_.done += static_cast<std::int64_t>(its.size());
    st_.rng = b.rng;
    if (!write_atomically(state_path_, spsa::state_json(st_).dump() + '\n', err)) return false;
    // The batch's parameter files served their matches.
    std::error_code ec;
    // Comes after the save, as the files are of no more use once the state has moved on. Errors go
    // to ec and are not looked at: a file left behind does not stop the tune.
    for (const spsa::Iteration& it : its) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "k%06lld-", static_cast<long long>(it.k));
        for (const char* side : {"plus", "minus"})
            fsys::remove(fsys::path(params_dir_) / (stem + std::string(side) + ".params"), ec);
    }
    return true;
}

// Plays batch after batch until the tune is complete, a failure sets status or an interrupt comes
// in. A batch counts as a whole: its records stay in memory until all have arrived, then go to
// apply() in one call.
int Tuner::play_local() {
    MatchPool pool;
    std::string err;
    if (!pool.init(err)) return fail(err, 1);
    if (!interrupts::install(err)) return fail(err, 1);
    progress(true);
    int status = 0;
    std::string unavailable;
    while (st_.done < st_.hyper.iterations && status == 0) {
        Batch b;
        if (!batch(b, err)) {
            status = fail(err, 1);
            break;
        }
        const std::vector<json>& jobs = b.jobs;
        std::vector<json> records;
        std::size_t next = 0;
        bool told = false;
        while (true) {
            // A failure or an interrupt stops new matches from starting, but the loop goes on
            // until the running ones have ended or been stopped.
            const bool stopping = interrupts::count() > 0 || interrupts::abandon() || status != 0;
            if (interrupts::count() > 0 && !told && pool.running() > 0 && !interrupts::abandon()) {
                say("interrupt: finishing the " + std::to_string(pool.running()) +
                    " running matches; the batch is played again on resume (Ctrl-C again to abandon them)");
                told = true;
            }
            if (interrupts::abandon()) pool.stop_all();
            while (!stopping && static_cast<int>(pool.running()) < ts_.concurrency && next < jobs.size()) {
                // The index is passed as the tag, by which an ended match is traced back to its
                // job below.
                if (!pool.start(jobs[next], PlayOptions{}, next, err)) {
                    status = fail(err, 1);
                    break;
                }
                ++next;
            }
            // Nothing runs any more: either all jobs have ended or no new ones may start.
            if (pool.running() == 0) break;
            // The shorter wait on a terminal lets the progress line refresh more often.
            for (const MatchPool::Ended& e : pool.wait(display_.tty() ? 250 : 1000)) {
                if (!e.record.is_null()) {
                    // Records arrive in the order in which matches end; apply() sorts them out by
                    // id.
                    records.push_back(e.record);
                    ++matches_run_;
                    matches_in_batch_ = static_cast<std::int64_t>(records.size());
                } else if (!e.interrupted) {
                    say("match " + jobs[e.tag]["id"].dump() + " was not played: " + e.error);
                    if (e.bot_unavailable) unavailable = e.error;
                    status = 1;
                }
            }
            progress(false);
        }
        // An incomplete batch is dropped here and the state stays as saved. If an interrupt comes
        // while the last matches run and all of them finish, the batch is still applied; the next
        // one then starts no match and ends here.
        if (status != 0 || records.size() != jobs.size()) break;
        // Checked before apply(), so that a broken command does not move the state.
        if (const std::string why = no_bot_played(records); !why.empty()) {
            fail("no bot of this batch answered a single tick (" + why + "); check --player: each side runs " +
                     shell_join(ts_.player) + " --params FILE",
                 1);
            interrupts::restore();
            return 1;
        }
        // Cleared before apply() raises the done count, or the estimate would subtract these
        // matches twice.
        matches_in_batch_ = 0;
        if (!apply(b, records, err)) {
            status = fail(err, 1);
            break;
        }
        progress(true);
    }
    interrupts::restore();
    display_.close();
    // An interrupt ended the tune early without a failure. 130 is the usual shell status for it,
    // 128 plus SIGINT's 2.
    if (st_.done < st_.hyper.iterations && status == 0) {
        std::cerr << "tourney: stopped after iteration " << st_.done << " of " << st_.hyper.iterations
                  << "; to resume:\n  " << ts_.resume_command << '\n';
        return finish(130);
    }
    if (status != 0)
        std::cerr << "tourney: the tune stands at iteration " << st_.done << " of " << st_.hyper.iterations
                  << (unavailable.empty() ? "" : " (a bot cannot start)") << "; run the same command to resume:\n  "
                  << ts_.resume_command << '\n';
    return finish(status);
}

std::string batch_jobs_path(const std::string& dir, std::int64_t first) {
    char name[40];
    // Named after the first iteration, as in batch-000021.jobs, so planning again from the same
    // state writes the same path.
    std::snprintf(name, sizeof name, "batch-%06lld.jobs", static_cast<long long>(first));
    return (fsys::path(dir) / name).string();
}

// The next batch of a tune not complete yet; false (with the exit status
// in status) otherwise.
bool Tuner::next_batch(Batch& b, int& status) {
    std::string err;
    // With no iteration left the batch would be empty, and the callers read its front and back.
    if (st_.done >= st_.hyper.iterations) status = fail("the tune is complete: no batch left", 1);
    else if (!batch(b, err)) status = fail(err, 1);
    else return true;
    return false;
}

// Writes the jobs one per line and leaves the state as it was. The parameter files stay in place
// until apply() has taken in the results.
int Tuner::plan_batch() {
    Batch b;
    int status = 0;
    if (!next_batch(b, status)) return status;
    std::string lines, err;
    for (const json& j : b.jobs) lines += j.dump() + '\n';
    const std::string path = batch_jobs_path(ts_.dir, st_.done + 1);
    if (!write_atomically(path, lines, err)) return fail(err, 1);
    std::cout << path << '\n'
              << "iterations " << b.its.front().k << ".." << b.its.back().k << " of " << st_.hyper.iterations << ", "
              << b.jobs.size() << " matches; play them with run-job, then add --merge-batch RESULTS to this command\n";
    return 0;
}

int Tuner::merge_batch() {
    // The batch as the state plans it now; records of any other batch (or
    // of another tune) are not in it and are refused.
    Batch b;
    int status = 0;
    if (!next_batch(b, status)) return status;
    MergeResult m;
    std::string err;
    if (!merge_results(ts_.merge_batch, &b.jobs, m, err)) return fail(err);
    for (const std::string& w : m.warnings) say(w);
    // A partial batch is refused as a whole, with the missing ids listed; the state is unchanged,
    // so the merge can be repeated.
    if (!m.missing.empty()) {
        std::string ids;
        for (std::size_t i = 0; i < m.missing.size(); ++i) ids += (i ? "," : "") + std::to_string(m.missing[i]);
        return fail("the batch misses " + std::to_string(m.missing.size()) + " of " + std::to_string(b.jobs.size()) +
                        " matches (" + ids + "); play them and merge again",
                    1);
    }
    if (!apply(b, m.records, err)) return fail(err, 1);
    std::cout << "applied iterations " << b.its.front().k << ".." << b.its.back().k << " of " << st_.hyper.iterations
              << '\n';
    return finish(0);
}

// The values (as played) and a summary; the report page.
int Tuner::finish(int status) {
    // Also called for a tune that stopped early, so the heading says how far it got.
    std::cout << "# tuned: iteration " << st_.done << " of " << st_.hyper.iterations << '\n';
    std::cout << spsa::params_file(st_.params, st_.theta);
    std::cout << "# name: start -> theta (as played), range\n";
    for (std::size_t i = 0; i < st_.params.size(); ++i) {
        const spsa::Param& p = st_.params[i];
        char line[256];
        // Shows theta with its fraction next to the whole number that is played. A line beyond the
        // buffer is cut, not overrun.
        std::snprintf(line, sizeof line, "#   %s: %g -> %.3f (%lld), [%g, %g]\n", p.name.c_str(), p.start, st_.theta[i],
                      static_cast<long long>(spsa::played_value(st_.theta[i])), p.min, p.max);
        std::cout << line;
    }
    std::cout << std::flush;
    std::string err;
    const std::string report =
        ts_.report_path.empty() ? (fsys::path(ts_.dir) / "report.html").string() : ts_.report_path;
    // A report that cannot be written is mentioned but does not change the exit status.
    if (!write_report_page("Tune " + fsys::path(ts_.dir).filename().string(), tune_report_data(st_), report, err))
        say("no report: " + err);
    return status;
}

int Tuner::run() {
    // The state must be loaded first, as all three ways work from it. Planning takes precedence if
    // a merge is asked for as well.
    if (const int rc = load(); rc != 0) return rc;
    if (ts_.plan_batch) return plan_batch();
    if (!ts_.merge_batch.empty()) return merge_batch();
    if (st_.done > 0 && st_.done < st_.hyper.iterations)
        say("resuming at iteration " + std::to_string(st_.done + 1) + " of " + std::to_string(st_.hyper.iterations));
    // For a complete tune the loop in play_local() does not run, and the call prints the values
    // and writes the report again.
    return play_local();
}

}  // namespace

int tune_main(const TuneSettings& ts) {
    Tuner t(ts);
    return t.run();
}

}  // namespace kavro::tourney
