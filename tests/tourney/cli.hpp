// The tourney program run as its users run it, for the tests: a fresh
// directory, the program with its output in files, its exit status.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tourney_cli {

using nlohmann::json;
namespace fsys = std::filesystem;

// The process id keeps test programs running side by side apart. Within one process the same name
// gives the same path and wipes it first, so each test needs its own name.
inline std::string temp_dir(const std::string& name) {
    const fsys::path p = fsys::temp_directory_path() / ("tourney_test_" + name + "_" + std::to_string(getpid()));
    fsys::remove_all(p);
    fsys::create_directories(p);
    return p.string();
}

// A file that cannot be opened reads as an empty string, which lets callers poll a results file
// before it exists.
inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Expects whole JSON lines: json::parse throws on a blank or cut line, failing the calling test.
inline std::vector<json> records(const std::string& path) {
    std::vector<json> out;
    std::istringstream in(slurp(path));
    std::string line;
    while (std::getline(in, line)) out.push_back(json::parse(line));
    return out;
}

// In a forked child: becomes tourney with these arguments.
[[noreturn]] inline void exec_tourney(const std::vector<std::string>& args) {
    // The pointers refer into prog and args, so both must outlive the execv call, which also needs
    // the closing null.
    std::vector<char*> argv;
    std::string prog = KAVRO_TOURNEY;
    argv.push_back(prog.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(prog.c_str(), argv.data());
    // _exit skips the exit handlers and stdio buffers the child inherited from the test process.
    // 127 is the shell's code for a command not found.
    _exit(127);
}

// Starts tourney with its output in files; returns the pid.
inline pid_t spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err,
                   const std::string& in = "/dev/null") {
    const pid_t pid = fork();
    if (pid == 0) {
        const int i = open(in.c_str(), O_RDONLY);
        dup2(i, 0);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        exec_tourney(args);
    }
    return pid;
}

// Folds both kinds of ending into one number as a shell does: exit 3 gives 3, death by SIGINT (2)
// gives 130.
inline int wait_exit(pid_t pid) {
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

struct Outcome {
    int code = 0;
    std::string out, err;
};

inline Outcome tourney(const std::vector<std::string>& args, const std::string& dir,
                       const std::string& in = "/dev/null") {
    Outcome r;
    r.code = wait_exit(spawn(args, dir + "/out.txt", dir + "/err.txt", in));
    r.out = slurp(dir + "/out.txt");
    r.err = slurp(dir + "/err.txt");
    return r;
}

}  // namespace tourney_cli
