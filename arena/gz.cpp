/*
 * Packs and unpacks gzip data through zlib, in two styles. The free functions work on whole
 * strings: one deflates a string in memory, the other reads a file and inflates it when its first
 * two bytes are the gzip magic. The class streams instead: open picks a plain or a gzip handle by
 * the file name, write appends to it, and the first failure is remembered so that close can report
 * it for the whole file.
 */
#include "arena/gz.hpp"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kavro::arena {

std::string gzip_bytes(std::string_view bytes) {
    z_stream z{};
    // 15 window bits + 16: a gzip header and trailer instead of zlib's.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out;
    char buf[1 << 16];
    std::size_t at = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (z.avail_in == 0 && at < bytes.size()) {
            // avail_in is a 32-bit count, so the input goes in by slices of at most 1 GiB: 2.5 GiB
            // is fed as 1, 1 and 0.5.
            const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1u << 30);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
            z.avail_in = static_cast<uInt>(n);
            at += n;
        }
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        // Z_FINISH comes with the last slice and is repeated until the trailer is out. Empty input
        // asks for it at once and still gives a complete gzip stream.
        rc = deflate(&z, at == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    }
    deflateEnd(&z);
    return out;
}

bool read_maybe_gzip(const std::string& path, std::string& text, std::string& err, std::size_t max_bytes) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        err = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream ss;
    ss << f.rdbuf();
    std::string raw = ss.str();
    if (raw.size() < 2 || static_cast<unsigned char>(raw[0]) != 0x1f || static_cast<unsigned char>(raw[1]) != 0x8b) {
        text = std::move(raw);
        return true;
    }
    if (raw.size() > 0xffffffffu) {
        err = path + ": too large";
        return false;
    }
    z_stream z{};
    inflateInit2(&z, 15 + 16);
    z.next_in = reinterpret_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    text.clear();
    char buf[1 << 16];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        text.append(buf, sizeof buf - z.avail_out);
        // Tested after each block, so text passes the limit by at most one buffer (64 KiB) before
        // the call gives up. A plain file has returned above without meeting the limit.
        if (text.size() > max_bytes) {
            inflateEnd(&z);
            err = path + ": uncompressed size above " + std::to_string(max_bytes) + " bytes";
            return false;
        }
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // input ended early
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) {
        err = path + ": damaged or truncated gzip data";
        return false;
    }
    return true;
}

OutFile::~OutFile() {
    std::string ignored;
    close(ignored);
}

bool OutFile::open(const std::string& path, std::string& err) {
    path_ = path;
    failed_ = false;
    const bool gz = path.size() >= 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
    if (gz) gz_ = gzopen(path.c_str(), "wb6");
    else plain_ = std::fopen(path.c_str(), "wb");
    if (!is_open()) {
        err = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void OutFile::write(std::string_view bytes) {
    if (bytes.empty() || failed_) return;
    if (plain_) {
        failed_ = std::fwrite(bytes.data(), 1, bytes.size(), plain_) != bytes.size();
        return;
    }
    while (!bytes.empty() && !failed_) {
        // gzwrite returns its count as an int, so pieces of 1 MiB keep the comparison exact.
        const unsigned n = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 20));
        failed_ = gzwrite(static_cast<gzFile>(gz_), bytes.data(), n) != static_cast<int>(n);
        bytes.remove_prefix(n);
    }
}

bool OutFile::close(std::string& err) {
    if (!is_open()) return !failed_;
    // Buffered bytes may reach the disk only now, so a full disk can first show here.
    if (plain_ && std::fclose(plain_) != 0) failed_ = true;
    if (gz_ && gzclose(static_cast<gzFile>(gz_)) != Z_OK) failed_ = true;
    plain_ = nullptr;
    gz_ = nullptr;
    if (failed_) err = "cannot write " + path_;
    return !failed_;
}

}  // namespace kavro::arena
