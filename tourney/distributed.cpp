/*
 * Splits the matches of a plan over several processes or hosts and brings their results together
 * again. A job list is read and checked, a shard index is turned into a range of it, that range is
 * played with one result file per match, and the files are merged into one set of records. Jobs
 * must come through read_jobs first, because the later steps use their id and seats without
 * checking them again. Id, key and seat identities tie a record to its job both when a shard is
 * run again and when results are merged. A finished result file is the only mark that a match is
 * done.
 */
#include "tourney/distributed.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "arena/html.hpp"
#include "tourney/plan.hpp"
#include "tourney/results.hpp"

namespace kavro::tourney {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Stops at the first bad line. `jobs` may then already hold the lines before it, so callers must
// not use it after a false return.
bool read_jobs(const std::string& path, std::vector<json>& jobs, std::string& err) {
    jobs.clear();
    std::string text;
    if (!arena::read_text_file(path, text, err)) return false;
    std::set<std::int64_t> ids;
    std::size_t pos = 0;
    std::int64_t line_no = 0;
    while (pos < text.size()) {
        ++line_no;
        std::size_t nl = text.find('\n', pos);
        // A last line without a newline runs to the end of the text; `pos` then passes the end and
        // the loop stops.
        if (nl == std::string::npos) nl = text.size();
        const std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        // Blank lines are skipped after being counted, so the line numbers in messages match the
        // file.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // Broken JSON gives a discarded value instead of an exception, and the is_object test
        // below rejects it.
        json job = json::parse(line, nullptr, false);
        const std::string where = path + ":" + std::to_string(line_no) + ": ";
        // A termination belongs to a played match, so a results file passed by mistake as the job
        // list is refused here.
        if (!job.is_object() || !job.contains("id") || !job["id"].is_number_integer() || !job.contains("key") ||
            !job["key"].is_string() || !job.contains("timeout") || job.contains("termination")) {
            err = where + "not a job (a line of `tourney plan`)";
            return false;
        }
        // Each seat's program is named by its identity, which every host
        // and the merge compare.
        bool named = job.contains("seats") && job["seats"].is_array();
        // When seats is missing or no array, the loop runs over an empty array and `named` stays
        // false.
        for (const json& seat : named ? job["seats"] : json::array())
            named = named && seat.is_object() && seat.contains("identity") && seat["identity"].is_string();
        if (!named) {
            err = where + "a job without its bots' identities (made by an older tourney? plan it again)";
            return false;
        }
        // Ids must be unique because they name the result files and key the maps of the merge; a
        // second job with the same id would share the first one's file.
        if (!ids.insert(job["id"].get<std::int64_t>()).second) {
            err = where + "match " + std::to_string(job["id"].get<std::int64_t>()) + " is listed twice";
            return false;
        }
        jobs.push_back(std::move(job));
    }
    if (jobs.empty()) {
        err = path + " holds no jobs";
        return false;
    }
    return true;
}

// Gives the half-open range [begin, end) of shard `index`, where `count` is the number of jobs per
// shard, not the number of shards.
bool shard_range(std::size_t jobs, std::int64_t index, std::int64_t count, std::size_t& begin, std::size_t& end,
                 std::string& err) {
    if (index < 0 || count < 1) {
        err = "--index must be 0 or more and --count 1 or more";
        return false;
    }
    const auto n = static_cast<std::int64_t>(jobs);
    // Rounds up, so a remainder gets a shard of its own: 7 jobs by 2 make (7 + 2 - 1) / 2 = 4
    // shards.
    const std::int64_t shards = (n + count - 1) / count;
    if (index >= shards) {
        err = "shard " + std::to_string(index) + " does not exist: " + std::to_string(n) + " jobs make " +
            std::to_string(shards) + " shards of " + std::to_string(count) + " (indices 0.." +
            std::to_string(shards - 1) + ")";
        return false;
    }
    begin = static_cast<std::size_t>(index * count);
    // The last shard may be short: with 7 jobs by 2, index 3 covers 6 up to min(7, 8) = 7, a
    // single job.
    end = static_cast<std::size_t>(std::min(n, (index + 1) * count));
    return true;
}

// The name depends on the directory and id alone, which is how a repeated run finds what an
// earlier one finished.
std::string result_file(const std::string& dir, std::int64_t id) {
    return (fs::path(dir) / ("match-" + std::to_string(id) + ".jsonl")).string();
}

// A reader of `path` sees either the former content or all the new bytes, never a part. On failure
// the target is left as it was and the temp file is removed.
bool write_atomically(const std::string& path, const std::string& bytes, std::string& err) {
    // The temp file sits beside the target (same file system, so the rename
    // is atomic) under a name no reader of *.jsonl picks up.
    const fs::path p(path);
    // The process id keeps two processes on one host that write the same target from sharing a
    // temp file.
    const std::string tmp =
        (p.parent_path() / ("." + p.filename().string() + ".tmp." + std::to_string(getpid()))).string();
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        err = "cannot create " + tmp + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is tried again. A write may also take only part of the bytes, so
        // `done` moves on by what was accepted.
        if (w < 0 && errno == EINTR) continue;
        // Zero counts as failure too, otherwise the loop could spin without progress.
        if (w <= 0) ok = false;
        else done += static_cast<std::size_t>(w);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    if (ok && fsync(fd) != 0) ok = false;
    // Saved now because close may change errno. If `ok` still holds below, it was the rename that
    // failed and the current errno is the right one.
    const int saved = errno;
    close(fd);
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        err = "cannot write " + path + ": " + std::strerror(ok ? errno : saved);
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

namespace {

// Every seat of a record played by the program its job names.
bool same_identities(const json& rec, const json& job) {
    const json& rs = rec["seats"];
    const json& js = job["seats"];
    // Seats are compared by position, so the same programs in another seat order do not match.
    if (!js.is_array() || rs.size() != js.size()) return false;
    for (std::size_t i = 0; i < rs.size(); ++i)
        if (rs[i].value("identity", "") != js[i].value("identity", "")) return false;
    return true;
}

// What a per-match file holds for this job: nothing usable, its record, or
// its match played by other programs.
enum class Held { none, record, other_programs };

// Whatever yields `none` is played again and its file replaced: a file that cannot be read, one
// without exactly one record, a record of another id or key, or a bot that could not start.
Held held_record(const std::string& file, const json& job) {
    ResultsFile rf;
    std::string warn, err;
    if (!read_results(file, rf, warn, err) || rf.records.size() != 1) return Held::none;
    const json& r = rf.records[0];
    if (r.value("id", std::int64_t{-1}) != job["id"].get<std::int64_t>() ||
        r.value("key", "") != job.value("key", "") || r.value("termination", "") == "could-not-start")
        return Held::none;
    return same_identities(r, job) ? Held::record : Held::other_programs;
}

}  // namespace

// Returns 0 when each match of the range is played or already held, 1 when a directory, match or
// result file failed, and 2 when a held result comes from other builds.
int run_jobs(const std::vector<json>& jobs, std::size_t begin, std::size_t end, const std::string& dir,
             const ShardOptions& so) {
    for (const std::string& d : {dir, so.replays_dir, so.log_dir}) {
        std::error_code ec;
        if (!d.empty()) fs::create_directories(d, ec);
        if (ec) {
            std::cerr << "tourney run-job: cannot create " << d << ": " << ec.message() << '\n';
            return 1;
        }
    }
    // Remembers a failure while the loop goes on, so one bad match does not cost the rest of the
    // shard.
    int status = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const json& job = jobs[i];
        const std::int64_t id = job["id"].get<std::int64_t>();
        const std::string file = result_file(dir, id);
        // Looking before playing lets an interrupted shard be started again with the same
        // arguments and continue where it stopped.
        const Held held = held_record(file, job);
        // Stops instead of overwriting, since the file is a valid result of different programs.
        if (held == Held::other_programs) {
            std::cerr << "tourney run-job: " << file << " holds match " << id
                      << " played by other builds of its bots; use another result directory\n";
            return 2;
        }
        if (held == Held::record) {
            // Prints the stored record, so standard output also covers the matches played by an
            // earlier run.
            if (so.print) {
                std::string text, err;
                if (arena::read_text_file(file, text, err)) std::cout << text << std::flush;
            }
            if (!so.quiet) std::cerr << "tourney run-job: match " << id << " already played\n";
            continue;
        }
        PlayOptions po;
        // The replay is recorded under a provisional name, because whether it is kept depends on
        // the result.
        if (!so.replays_dir.empty()) po.replay_path = replay_file(so.replays_dir, id) + ".part";
        po.replay_io = so.replay_io;
        po.draw = so.draw;
        if (!so.log_dir.empty()) po.log_dir = match_log_dir(so.log_dir, id);
        json rec;
        PlayError pe;
        std::string err;
        if (!play_job(job, po, rec, pe)) {
            if (!po.replay_path.empty()) std::remove(po.replay_path.c_str());
            // A bot that is unavailable ends the shard at once and leaves no result file, so a
            // later run plays this match again. Other errors skip just this match.
            if (pe.bot_unavailable) {
                std::cerr << "tourney run-job: stopped at match " << id << " (no game counted): " << pe.message << '\n';
                return 1;
            }
            std::cerr << "tourney run-job: match " << id << ": " << pe.message << '\n';
            status = 1;
            continue;
        }
        if (!po.replay_path.empty()) {
            const std::string final_name = replay_file(so.replays_dir, id);
            // The record names its replay only if the rename succeeded; a replay that is not kept
            // or cannot be renamed is deleted. This has to come before the record is written, or
            // the file would lack the path.
            if (keep_replay(rec, so.keep, job.value("candidate", "")) &&
                std::rename(po.replay_path.c_str(), final_name.c_str()) == 0)
                rec["replay"] = final_name;
            else std::remove(po.replay_path.c_str());
        }
        // Written last, since the presence of this file makes later runs skip the match.
        if (!write_atomically(file, rec.dump() + '\n', err)) {
            std::cerr << "tourney run-job: match " << id << ": " << err << '\n';
            status = 1;
            continue;
        }
        if (so.print) std::cout << rec.dump() << '\n' << std::flush;
        if (!so.quiet) std::cerr << "tourney run-job: match " << id << " " << rec.value("termination", "") << '\n';
    }
    return status;
}

// `jobs` may be null: records are then checked only against each other, and `missing` stays empty.
// On a false return `m` may be partly filled and `err` tells why.
bool merge_results(const std::vector<std::string>& paths, const std::vector<json>* jobs, MergeResult& m,
                   std::string& err) {
    m = MergeResult{};
    std::vector<std::string> files;
    for (const std::string& p : paths) {
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            std::vector<std::string> inside;
            for (const auto& e : fs::directory_iterator(p, ec)) {
                const std::string name = e.path().filename().string();
                // The extension is 6 characters, so a name must be longer than that. Names with a
                // leading dot, such as the temp files of write_atomically, are passed over.
                if (name.size() > 6 && name[0] != '.' && name.ends_with(".jsonl") && e.is_regular_file())
                    inside.push_back(e.path().string());
            }
            if (ec) {
                err = "cannot read the directory " + p + ": " + ec.message();
                return false;
            }
            // Directory order is unspecified. Sorting fixes which of two records for the same
            // match is met first, and so which one stands.
            std::sort(inside.begin(), inside.end());
            files.insert(files.end(), inside.begin(), inside.end());
        } else if (!fs::exists(p, ec)) {
            err = "no such file or directory: " + p;
            return false;
        } else {
            files.push_back(p);
        }
    }
    std::map<std::int64_t, std::string> planned;  // id -> key
    // Points into `*jobs`, which must not change while the merge runs.
    std::map<std::int64_t, const json*> job_of;
    if (jobs)
        for (const json& j : *jobs) {
            planned[j["id"].get<std::int64_t>()] = j.value("key", "");
            job_of[j["id"].get<std::int64_t>()] = &j;
        }
    std::map<std::string, std::pair<std::string, std::string>> identity;  // bot -> identity, where first seen
    std::map<std::int64_t, json> by_id;
    std::int64_t not_started = 0;
    for (const std::string& f : files) {
        ResultsFile rf;
        std::string warn;
        // One unreadable file fails the whole merge, while a mere warning is passed on to the
        // caller.
        if (!read_results(f, rf, warn, err)) return false;
        if (!warn.empty()) m.warnings.push_back(warn);
        for (json& rec : rf.records) {
            const std::int64_t id = rec["id"].get<std::int64_t>();
            const std::string key = rec.value("key", "");
            // Skipped before the plan and identity checks, so such a record cannot fail the merge;
            // with a job list, its match is reported missing unless another record covers it.
            if (rec.value("termination", "") == "could-not-start") {
                ++not_started;
                continue;
            }
            if (jobs) {
                // The key is compared as well as the id, because two plans can use the same ids
                // for different matches.
                auto it = planned.find(id);
                if (it == planned.end() || it->second != key) {
                    err = f + ": match " + std::to_string(id) + " is not a match of this job list (another plan)";
                    return false;
                }
                if (!same_identities(rec, *job_of[id])) {
                    err = f + ": match " + std::to_string(id) +
                        " was played by other programs than the job list names (a bot rebuilt or replaced)";
                    return false;
                }
            }
            // Done with or without a job list: a bot name must mean one program across all files.
            // If one shard has bot A with identity p and another has it with q, the merge stops
            // and names both files.
            for (const json& seat : rec["seats"]) {
                const std::string bot = seat.value("bot", ""), ident = seat.value("identity", "");
                auto [known, first] = identity.try_emplace(bot, ident, f);
                if (!first && known->second.first != ident) {
                    err = "bot '" + bot + "' is two different programs in " + known->second.second + " and " + f +
                        " (rebuilt or replaced between shards); the results cannot be merged";
                    return false;
                }
            }
            // The first record of an id is kept and later ones are only compared with it.
            auto [it, fresh] = by_id.try_emplace(id, rec);
            if (fresh) continue;
            if (it->second.value("key", "") != key) {
                err = f + ": match " + std::to_string(id) + " has records from two different plans";
                return false;
            }
            // The same record again (collected twice) is no news; the same
            // match played twice (a re-run shard) is counted: the first stands.
            if (it->second != rec) ++m.duplicates;
        }
    }
    if (not_started > 0)
        m.warnings.push_back(std::to_string(not_started) +
                             " records of a bot that could not start are no games and are left out");
    // The map runs in id order, so the merged records are sorted by id whatever the order of the
    // files. Moving the values out leaves the keys, which the search for missing matches still
    // needs.
    for (auto& [id, rec] : by_id) m.records.push_back(std::move(rec));
    for (const auto& [id, key] : planned)
        if (!by_id.count(id)) m.missing.push_back(id);
    return true;
}

}  // namespace kavro::tourney
