// The results file: one match record per line, appended with one write.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavro::tourney {

// The results file: complete lines only. A last line without its line end
// (a write cut short) is dropped with a warning; a broken line before it is
// an error, so that nothing is lost by accident.
struct ResultsFile {
    std::vector<nlohmann::json> records;
    std::uint64_t good_bytes = 0;  // length of the complete lines
    bool dropped_tail = false;
};
bool read_results(const std::string& path, ResultsFile& rf, std::string& warn, std::string& err);
// Opens for appending (created if missing) and locks it for this process;
// -1 (err) when another runner holds it.
int open_results(const std::string& path, std::string& err);
// Cuts the file to its complete lines.
bool cut_results(int fd, std::uint64_t good_bytes, std::string& err);
// One line, one write: never a partial line unless the disk fails.
bool append_record(int fd, const nlohmann::json& rec, std::string& err);

}  // namespace kavro::tourney
