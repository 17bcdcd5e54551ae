// Runs the real `player` binary (path in KAVRO_PLAYER_BIN) on a match text.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace kavro::test {

struct Outcome {
    int status = -1;  // raw wait status
    std::string out, err;
    bool exited_zero() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    std::vector<std::string> lines() const {
        std::vector<std::string> v;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the program bin with `args` after its name and standard input from
// the descriptor stdin_fd, or from a file holding `input` when stdin_fd < 0.
inline Outcome run_program(const char* bin, const std::vector<std::string>& args, const std::string& input,
                           int stdin_fd = -1) {
    static int serial = 0;
    const std::string dir = testing::TempDir();
    const std::string base = dir + "/player_e2e_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    const std::string in_path = base + ".in", out_path = base + ".out", err_path = base + ".err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdin_fd >= 0) {
        posix_spawn_file_actions_adddup2(&fa, stdin_fd, 0);
    } else {
        std::ofstream(in_path, std::ios::binary) << input;
        posix_spawn_file_actions_addopen(&fa, 0, in_path.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv{const_cast<char*>(bin)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    Outcome r;
    if (posix_spawn(&pid, bin, &fa, nullptr, argv.data(), environ) == 0) waitpid(pid, &r.status, 0);
    posix_spawn_file_actions_destroy(&fa);
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    unlink(in_path.c_str());
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    return r;
}

// Runs the player with `input` as its standard input and `args` after its name.
inline Outcome run_player(const std::string& input, const std::vector<std::string>& args = {}) {
    return run_program(KAVRO_PLAYER_BIN, args, input);
}

}  // namespace kavro::test
