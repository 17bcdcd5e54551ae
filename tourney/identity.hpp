// A bot's identity: what it runs, by content, so that a rebuilt or replaced
// program is never taken for the one that played the earlier matches.
#pragma once
#include <string>
#include <vector>

namespace kavro::tourney {

// SHA-256 (hex) of the program's bytes (found as the arena finds it), its
// arguments, and the bytes of every argument that names a regular file (a
// script, a weights file). False (err) when the program cannot be read.
bool bot_identity(const std::vector<std::string>& argv, std::string& identity, std::string& err);

// SHA-256 of bytes, as 64 hex digits.
std::string sha256_hex(const std::string& bytes);

}  // namespace kavro::tourney
