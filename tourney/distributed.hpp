// Runs across machines: a tournament's plan as a job list file, shards of it
// played anywhere (`run-job`, one result file per match), and the merge of
// the result files into the results, summary and report of a local run.
// The engines that move the shards (Slurm, GNU parallel over SSH) live in
// deploy/; nothing here talks to the network.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tourney/record.hpp"

namespace kavro::tourney {

// A job list: one job (job_json) per line, ids unique. False (err, with the
// line) for anything else.
bool read_jobs(const std::string& path, std::vector<nlohmann::json>& jobs, std::string& err);

// The jobs of shard `index` when the list is cut into shards of `count`
// consecutive jobs: [index*count, index*count+count). False (err) when the
// shard lies past the list's end.
bool shard_range(std::size_t jobs, std::int64_t index, std::int64_t count, std::size_t& begin, std::size_t& end,
                 std::string& err);

// Where a match's result goes inside a result directory.
std::string result_file(const std::string& dir, std::int64_t id);

// Plays the jobs [begin, end) one after another and writes each record to a
// file of its own (temp file, fsync, rename: a reader never sees half of
// one). A match whose file already holds its record is not played again.
// With print, every record of the shard also goes to standard output, so
// that a remote shard's records reach the machine that started it.
struct ShardOptions {
    bool quiet = false, print = false;
    std::string replays_dir;  // replays as DIR/match-<id>.json; empty: none
    KeepReplays keep = KeepReplays::all;
    bool replay_io = false;
    bool draw = false;    // replays keep the bots' drawing and trace lines
    std::string log_dir;  // bots' standard error as DIR/match-<id>/seat<N>.log
};
// Exit status: 0 when every match has its record, 1 otherwise; a bot that
// cannot start here (or is not the planned program) stops the shard at once
// and writes no record for that match. 2 when a result file already holds
// the match played by other programs.
int run_jobs(const std::vector<nlohmann::json>& jobs, std::size_t begin, std::size_t end, const std::string& dir,
             const ShardOptions& so);

struct MergeResult {
    std::vector<nlohmann::json> records;  // in id order, one per id
    std::int64_t duplicates = 0;          // matches with two different records
    std::vector<std::int64_t> missing;    // planned ids without a record
    std::vector<std::string> warnings;
};

// Reads result files and directories (every *.jsonl inside, also the
// per-match files of run-job), in any order. The same record twice counts
// once; two different records for one id, or a record the plan does not
// hold (when jobs are given), is an error: they come from another plan. So
// is a bot whose identity differs between records or from the jobs: the
// shards ran different programs under one name. Records of an older tourney
// that scored a bot that could not start are left out (missing).
bool merge_results(const std::vector<std::string>& paths, const std::vector<nlohmann::json>* jobs, MergeResult& m,
                   std::string& err);

// Writes a whole file through a temp file and a rename.
bool write_atomically(const std::string& path, const std::string& bytes, std::string& err);

}  // namespace kavro::tourney
