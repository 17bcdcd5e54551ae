// Finding maps and sparring bots by name: `--map octagon` (or octagon.map)
// and `arena player heuristic` work in the build tree and in an installed
// tree, wherever the arena is started from.
#pragma once
#include <string>
#include <vector>

namespace kavro::arena {

// The map directories of an arena executable at exe_path, in search order:
// <exe dir>/maps (the build tree's link to the sources) and the installed
// share/<project>/maps beside its bin directory.
std::vector<std::string> map_dirs_for(const std::string& exe_path);

// The same for the running program (/proc/self/exe); none when that cannot
// be read.
std::vector<std::string> map_dirs();

// The sparring bot directories of an arena executable at exe_path: <exe
// dir>/bots (the build tree) and the installed libexec/<project>/bots.
std::vector<std::string> bot_dirs_for(const std::string& exe_path);
std::vector<std::string> bot_dirs();

// The sparring bot called name (a bare name, no '/') in dirs, as a path; empty
// when there is none.
std::string find_sparring_bot(const std::string& name, const std::vector<std::string>& dirs);

// The names (without ".map") of the maps in dirs, sorted, each once.
std::vector<std::string> list_maps(const std::vector<std::string>& dirs);

// The file a --map argument means. A path holding a '/', or naming a file in
// the current directory, is taken as it is; otherwise it is a map name looked
// up in dirs, ".map" optional. On failure returns false and err lists the
// maps there.
bool resolve_map(const std::string& arg, const std::vector<std::string>& dirs, std::string& path, std::string& err);

}  // namespace kavro::arena
