// gzip streams for replays (zlib): written as the match goes, read whole.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace kavro::arena {

// gzip-compresses bytes in memory.
std::string gzip_bytes(std::string_view bytes);

// Reads a whole file, uncompressing it when it starts with the gzip magic.
// The uncompressed size is capped (a small file must not expand without
// bound); false and err on any failure.
bool read_maybe_gzip(const std::string& path, std::string& text, std::string& err,
                     std::size_t max_bytes = std::size_t{2} << 30);

// An output file, gzip-compressed when its name ends in ".gz".
class OutFile {
public:
    OutFile() = default;
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    ~OutFile();
    bool open(const std::string& path, std::string& err);
    bool is_open() const { return plain_ != nullptr || gz_ != nullptr; }
    void write(std::string_view bytes);
    // Flushes and closes; false and err when anything failed on the way.
    bool close(std::string& err);

private:
    std::FILE* plain_ = nullptr;
    void* gz_ = nullptr;  // gzFile
    bool failed_ = false;
    std::string path_;
};

}  // namespace kavro::arena
