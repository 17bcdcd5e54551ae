/*
 * Reads match results stored as one JSON object per line and appends new ones, so that an
 * interrupted run can resume. read_results collects the valid records and counts the bytes they
 * fill in good_bytes. open_results returns a descriptor that holds an exclusive lock until it is
 * closed. cut_results then trims the file to good_bytes, which has to happen before append_record
 * adds a line, or the new record would be glued to a torn one.
 */
#include "tourney/results_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "arena/html.hpp"

namespace kavro::tourney {

using nlohmann::json;

namespace {

// The fields every statistic reads, with their types, so that a damaged or
// hand-edited line is refused instead of misread.
bool is_record(const json& r) {
    if (r.is_discarded() || !r.is_object() || !r.contains("id") || !r["id"].is_number_integer()) return false;
    if (!r.contains("seats") || !r["seats"].is_array()) return false;
    for (const json& s : r["seats"]) {
        if (!s.is_object() || !s.contains("bot") || !s["bot"].is_string() || !s.contains("place") ||
            !s["place"].is_number_integer())
            return false;
        // Optional fields may be absent, but one that is present must have the right type.
        for (const char* k : {"timeouts", "malformed"})
            if (s.contains(k) && !s[k].is_number_integer()) return false;
        for (const char* k : {"class", "identity"})
            if (s.contains(k) && !s[k].is_string()) return false;
    }
    for (const char* k : {"key", "format", "candidate", "baseline", "termination"})
        if (r.contains(k) && !r[k].is_string()) return false;
    if (r.contains("bots") && !r["bots"].is_array()) return false;
    for (const char* k : {"group", "rotation", "rotations"})
        if (r.contains(k) && !r[k].is_number_integer()) return false;
    if (r.contains("map") && (!r["map"].is_object() || (r["map"].contains("name") && !r["map"]["name"].is_string())))
        return false;
    if (r.contains("time")) {
        if (!r["time"].is_object()) return false;
        for (auto& [k, v] : r["time"].items())
            if (!v.is_number()) return false;
    }
    return true;
}

}  // namespace

bool read_results(const std::string& path, ResultsFile& rf, std::string& warn, std::string& err) {
    rf = ResultsFile{};
    std::string text;
    if (access(path.c_str(), F_OK) != 0) return true;  // nothing played yet
    if (!arena::read_text_file(path, text, err)) return false;
    std::size_t pos = 0;
    std::int64_t line_no = 0;
    while (pos < text.size()) {
        ++line_no;
        const std::size_t nl = text.find('\n', pos);
        const bool complete = nl != std::string::npos;
        const std::string line = text.substr(pos, complete ? nl - pos : std::string::npos);
        // With exceptions off, a parse failure yields a discarded value, which is_record rejects
        // first.
        json rec = json::parse(line, nullptr, false);
        const bool valid = is_record(rec);
        // The newline is the last byte append_record writes, so a line without one counts as torn
        // even if it parses.
        if (!complete || !valid) {
            // Only the tail may be bad. With a good 10-byte line followed by 4 torn bytes,
            // good_bytes stays 10 and the warning reports 4 bytes; a bad line with more text after
            // it fails the whole read.
            const bool last = !complete || nl + 1 == text.size();
            if (!last) {
                err = path + ":" + std::to_string(line_no) + ": not a match record; the file is damaged";
                return false;
            }
            warn = path + ":" + std::to_string(line_no) + ": dropping an incomplete last line (" +
                std::to_string(text.size() - pos) + " bytes); that match is played again";
            rf.dropped_tail = true;
            break;
        }
        rf.records.push_back(std::move(rec));
        pos = nl + 1;
        rf.good_bytes = pos;
    }
    return true;
}

int open_results(const std::string& path, std::string& err) {
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and, with it, the
    // lock.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        err = "cannot open " + path + ": " + std::strerror(errno);
        return -1;
    }
    // Two runners appending to one file would play matches twice.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The message is built before close, which may overwrite errno.
        err = errno == EWOULDBLOCK ? "another tourney is writing " + path
                                   : "cannot lock " + path + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

bool cut_results(int fd, std::uint64_t good_bytes, std::string& err) {
    struct stat st {};
    // The size test matters because ftruncate would pad a shorter file with zero bytes.
    if (fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > good_bytes &&
        ftruncate(fd, static_cast<off_t>(good_bytes)) != 0) {
        err = std::string("cannot cut the results file: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool append_record(int fd, const json& rec, std::string& err) {
    // dump without an indent escapes newlines inside strings, so a record stays on one line.
    const std::string line = rec.dump() + '\n';
    std::size_t off = 0;
    // write may accept only part of the line: if 120 of 300 bytes go out, the next call sends the
    // remaining 180.
    while (off < line.size()) {
        const ssize_t n = write(fd, line.data() + off, line.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = std::string("cannot write the results file: ") + std::strerror(errno);
            return false;
        }
        off += static_cast<std::size_t>(n);
    }
    return true;
}
}  // namespace kavro::tourney
