/*
 * Turns names given by the user into files, looking in directories derived from where the
 * executable lies rather than from the current directory. The running program's path yields a
 * build-tree and an installed candidate, and the lookups try them in that order. File queries
 * report trouble as "not there" instead of throwing, so a missing directory is passed over.
 */
#include "arena/maplookup.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "kavro/install_dirs.hpp"

namespace fs = std::filesystem;

namespace kavro::arena {
namespace {

bool is_file(const fs::path& p) {
    // The error_code overload does not throw: a missing or unreadable path simply counts as no
    // file.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// The size must exceed 4, so a file called just ".map", with no name in front, is not a map.
bool ends_with_map(const std::string& s) { return s.size() > 4 && s.compare(s.size() - 4, 4, ".map") == 0; }

// <exe dir>/<here> (the build tree) and <exe dir>/<from_bin> (an install).
std::vector<std::string> dirs_beside(const std::string& exe_path, const char* here, const char* from_bin) {
    const fs::path bin = fs::path(exe_path).parent_path();
    // Normalizing is purely textual, so neither directory needs to exist: /opt/x/bin/arena with
    // here "maps" gives /opt/x/bin/maps.
    return {(bin / here).lexically_normal().string(), (bin / from_bin).lexically_normal().string()};
}

std::string running_exe() {
    std::error_code ec;
    // On Linux this link names the executable of the current process, whatever argv[0] says.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

}  // namespace

std::vector<std::string> map_dirs_for(const std::string& exe_path) {
    return dirs_beside(exe_path, "maps", kMapsFromBinDir);
}

std::vector<std::string> map_dirs() {
    const std::string exe = running_exe();
    return exe.empty() ? std::vector<std::string>{} : map_dirs_for(exe);
}

std::vector<std::string> bot_dirs_for(const std::string& exe_path) {
    return dirs_beside(exe_path, "bots", kBotsFromBinDir);
}

std::vector<std::string> bot_dirs() {
    const std::string exe = running_exe();
    return exe.empty() ? std::vector<std::string>{} : bot_dirs_for(exe);
}

std::string find_sparring_bot(const std::string& name, const std::vector<std::string>& dirs) {
    // Only a bare name may be joined to a directory; with a slash or ".." the result could lie
    // outside it.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return {};
    for (const std::string& d : dirs) {
        const fs::path p = fs::path(d) / name;
        // The first directory with a match wins. A regular file without execute permission is
        // passed over and the search goes on.
        if (is_file(p) && access(p.c_str(), X_OK) == 0) return p.string();
    }
    return {};
}

std::vector<std::string> list_maps(const std::vector<std::string>& dirs) {
    std::vector<std::string> names;
    for (const std::string& d : dirs) {
        std::error_code ec;
        // A directory that cannot be opened sets ec and adds nothing; an error midway ends that
        // directory but keeps the names already found.
        for (fs::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (ends_with_map(name) && is_file(it->path())) names.push_back(name.substr(0, name.size() - 4));
        }
    }
    // unique() drops only neighbouring duplicates, so the sort has to come first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool resolve_map(const std::string& arg, const std::vector<std::string>& dirs, std::string& path, std::string& err) {
    // A path with a slash is accepted without checking that it exists, so opening it can still
    // fail later.
    if (arg.find('/') != std::string::npos || is_file(arg)) {
        path = arg;
        return true;
    }
    // In each directory the exact name is tried before the one with ".map" added, and both before
    // the next directory.
    std::vector<std::string> names{arg};
    if (!ends_with_map(arg)) names.push_back(arg + ".map");
    std::vector<std::string> searched;
    for (const std::string& d : dirs) {
        if (!is_dir(d)) continue;
        searched.push_back(d);
        for (const std::string& name : names) {
            // An empty argument matches nothing and falls through to the list of maps; otherwise
            // it would look for a file called ".map".
            if (!arg.empty() && is_file(fs::path(d) / name)) {
                path = (fs::path(d) / name).string();
                return true;
            }
        }
    }
    err = "no map '" + arg + "' in the current directory";
    if (searched.empty()) {
        err += ", and no map directory beside the arena";
        return false;
    }
    for (std::size_t i = 0; i < searched.size(); ++i) err += (i == 0 ? " or in " : " or ") + searched[i];
    err += "; available maps:";
    const std::vector<std::string> found = list_maps(searched);
    for (const std::string& n : found) err += ' ' + n;
    if (found.empty()) err += " none";
    return false;
}

}  // namespace kavro::arena
