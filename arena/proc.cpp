/*
 * Turns a command line into a running bot process and sees to its end. A command is split into
 * words, the first word is resolved to a program file, and the spawn connects it to pipes whose
 * near ends are kept, non-blocking, in a Child. From then on the Child is the only state: a pid of
 * -1 or the reaped flag means there is nothing left to signal or wait for. Both ways to the end,
 * noticing an exit and killing, go through the same reaping step, which takes the rest of the
 * process group along.
 */
#include "arena/proc.hpp"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kavro::arena {

bool split_command(std::string_view text, std::vector<std::string>& words, std::string& err) {
    words.clear();
    std::string cur;
    // Kept apart from cur being empty so that quotes can produce an empty word: a "" b gives three
    // words, the middle one empty.
    bool in_word = false;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote == '"' && i + 1 < text.size()) {
                cur += text[++i];
            } else {
                cur += c;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
            in_word = true;
        } else if (c == '\\') {
            if (i + 1 < text.size()) cur += text[++i];
            in_word = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word) words.push_back(std::move(cur));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is built.
            cur.clear();
            in_word = false;
        } else {
            cur += c;
            in_word = true;
        }
    }
    if (quote) {
        err = "unterminated quote in command '" + std::string(text) + "'";
        return false;
    }
    if (in_word) words.push_back(std::move(cur));
    if (words.empty()) {
        err = "empty bot command";
        return false;
    }
    return true;
}

std::string find_program(const std::string& name) {
    auto runnable = [](const std::string& p) {
        struct stat st {};
        return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
    };
    if (name.find('/') != std::string::npos) return runnable(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        // An empty PATH element means the current directory, as in a shell: "/bin::/usr/bin" tries
        // it second.
        if (dir.empty()) dir = ".";
        const std::string cand = dir + "/" + name;
        if (runnable(cand)) return cand;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

namespace {

// Close-on-exec keeps these ends out of every other child. A bot holding a copy of another's pipe
// would keep that pipe from reaching end of file. The copies dup2 makes on 0, 1 and 2 do not carry
// the flag.
bool make_pipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

bool spawn_child(const std::vector<std::string>& argv, bool capture_err, Child& c, std::string& err,
                 const std::string& env_entry) {
    c = Child{};
    const std::string prog = find_program(argv.at(0));
    if (prog.empty()) {
        err = "cannot find an executable program '" + argv[0] + "'";
        return false;
    }
    // Starting at -1 lets the failure path close all six, whichever pipes were made, since
    // close_fd skips negative values.
    int pin[2] = {-1, -1}, pout[2] = {-1, -1}, perr[2] = {-1, -1};
    if (!make_pipe(pin) || !make_pipe(pout) || (capture_err && !make_pipe(perr))) {
        err = std::string("pipe: ") + std::strerror(errno);
        for (int* p : {pin, pout, perr}) {
            close_fd(p[0]);
            close_fd(p[1]);
        }
        return false;
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pin[0], 0);
    posix_spawn_file_actions_adddup2(&fa, pout[1], 1);
    if (capture_err) posix_spawn_file_actions_adddup2(&fa, perr[1], 2);
    else posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);

    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    // Own process group, default signal dispositions (the arena ignores
    // SIGPIPE, and an ignored signal would survive the exec), nothing blocked.
    sigset_t def, none;
    sigemptyset(&def);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&def, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&at, &def);
    posix_spawnattr_setsigmask(&at, &none);
    posix_spawnattr_setpgroup(&at, 0);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    // An inherited entry is dropped when it matches up to and including the '=', so setting KEY
    // replaces KEY=old but leaves KEY2=x alone. Without an '=' in env_entry the environment is
    // passed on unchanged.
    const std::size_t eq = env_entry.find('=');
    for (char** e = environ; *e; ++e)
        if (eq == std::string::npos || std::strncmp(*e, env_entry.c_str(), eq + 1) != 0) env.push_back(*e);
    if (eq != std::string::npos) env.push_back(const_cast<char*>(env_entry.c_str()));
    env.push_back(nullptr);
    const int rc = posix_spawn(&c.pid, prog.c_str(), &fa, &at, args.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);

    // The child has its own copies now. Keeping the write ends open here would mean that reading
    // its output never reaches end of file, even after it has exited.
    close_fd(pin[0]);
    close_fd(pout[1]);
    close_fd(perr[1]);
    if (rc != 0) {
        close_fd(pin[1]);
        close_fd(pout[0]);
        close_fd(perr[0]);
        c.pid = -1;
        // posix_spawn returns the error code itself, so the text comes from rc and not from errno.
        err = "cannot start '" + prog + "': " + std::strerror(rc);
        return false;
    }
    c.in = pin[1];
    c.out = pout[0];
    c.err = perr[0];
    for (int fd : {c.in, c.out, c.err})
        if (fd >= 0) set_nonblocking(fd);
    return true;
}

namespace {

// Kills what is left of the group while the leader's pid is still held by
// its zombie (so the group id cannot have been reused), then reaps it.
void reap(Child& c) {
    kill(-c.pid, SIGKILL);
    int st = 0;
    while (waitpid(c.pid, &st, 0) < 0 && errno == EINTR) {}
    c.reaped = true;
    c.status = st;
}

}  // namespace

bool child_exited(Child& c) {
    if (c.pid < 0 || c.reaped) return true;
    siginfo_t info{};
    // WNOWAIT leaves the zombie in place, so that reap can still signal the group under a pid that
    // is not reused. With WNOHANG a process still running gives success and si_pid 0.
    if (waitid(P_PID, static_cast<id_t>(c.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    if (info.si_pid == 0) return false;
    reap(c);
    return true;
}

bool child_busy(const Child& c) {
    if (c.pid < 0 || c.reaped) return false;
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(c.pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return true;
    buf[n] = 0;
    // "pid (name) state ...": the name may hold anything.
    const char* paren = std::strrchr(buf, ')');
    if (!paren || paren[1] != ' ') return true;
    // R is running or ready to run, D an uninterruptible wait such as disk I/O. For "42 (a) b) S
    // 1" the last ')' is the one before S, so the result is false.
    return paren[2] == 'R' || paren[2] == 'D';
}

void kill_child(Child& c) {
    close_fd(c.in);
    close_fd(c.out);
    close_fd(c.err);
    if (c.pid < 0 || c.reaped) return;
    // The process is also killed by its pid, because it may have moved to another group; the
    // blocking wait in reap would then hang on it.
    kill(c.pid, SIGKILL);
    reap(c);
}

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int s = WTERMSIG(status);
        const char* name = strsignal(s);
        return "signal " + std::to_string(s) + (name ? std::string(" (") + name + ")" : std::string());
    }
    return "status " + std::to_string(status);
}

}  // namespace kavro::arena
