/*
 * Reduces a bot's command line to one SHA-256 value taken from content rather than from paths.
 * bot_identity finds the program, hashes its bytes, and builds a text list with a digest of each
 * argument's text and, where an argument names a regular file, of that file's bytes; the list
 * itself is then hashed. An OpenSSL failure leaves a null context, which finish turns into an
 * empty string instead of a digest.
 */
#include "tourney/identity.hpp"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <vector>

#include "arena/proc.hpp"

namespace kavro::tourney {

namespace {

using Digest = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

Digest new_digest() {
    Digest ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) ctx.reset();
    return ctx;
}

// Writes each byte as two digits, high half first: 0xaf becomes "af". A null context gives an
// empty string, and a context is used up after one call.
std::string finish(Digest& ctx) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!ctx || EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return {};
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += digits[md[i] >> 4];
        out += digits[md[i] & 15];
    }
    return out;
}

// A file's hash, read in pieces: an argument may name a large data file.
bool file_sha256(const std::string& path, std::string& hex, std::string& err) {
    std::ifstream f(path, std::ios::binary);
    Digest ctx = new_digest();
    if (!f || !ctx) {
        err = "cannot read " + path + " to know which bot it is";
        return false;
    }
    std::vector<char> buf(1 << 16);
    // The last, short read sets the stream's end flag but still delivers bytes, so they are hashed
    // before the loop tests the stream again. A file of 100000 bytes arrives as 65536 and then
    // 34464.
    while (f) {
        f.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        if (f.gcount() > 0 && EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(f.gcount())) != 1)
            ctx.reset();
        if (!ctx) break;
    }
    hex = finish(ctx);
    if (f.bad() || hex.empty()) {
        err = "cannot read " + path + " to know which bot it is";
        return false;
    }
    return true;
}

}  // namespace

std::string sha256_hex(const std::string& bytes) {
    Digest ctx = new_digest();
    if (ctx && EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1) ctx.reset();
    return finish(ctx);
}

bool bot_identity(const std::vector<std::string>& argv, std::string& identity, std::string& err) {
    if (argv.empty()) {
        err = "a bot without a command";
        return false;
    }
    const std::string program = arena::find_program(argv[0]);
    if (program.empty()) {
        err = "cannot find an executable program '" + argv[0] + "'";
        return false;
    }
    std::string hex;
    if (!file_sha256(program, hex, err)) return false;
    // Each part is hashed on its own, so that no two lists of parts give
    // the same input.
    std::string parts = "program " + hex + '\n';
    for (std::size_t i = 1; i < argv.size(); ++i) {
        parts += "arg " + sha256_hex(argv[i]);
        struct stat st {};
        // stat follows links, so a link counts by its target. A directory, a device or a word that
        // names nothing adds its text alone.
        if (stat(argv[i].c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (!file_sha256(argv[i], hex, err)) return false;
            parts += " file " + hex;
        }
        parts += '\n';
    }
    identity = sha256_hex(parts);
    if (identity.empty()) {
        err = "SHA-256 failed";
        return false;
    }
    return true;
}

}  // namespace kavro::tourney
