// Bot processes: started directly with posix_spawn (never through a shell),
// each in its own process group so that everything it starts dies with it.
#pragma once
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kavro::arena {

struct Child {
    pid_t pid = -1;
    int in = -1;   // our end of its standard input (non-blocking)
    int out = -1;  // our end of its standard output (non-blocking)
    int err = -1;  // our end of its standard error, -1 when it goes to /dev/null
    bool reaped = false;
    int status = 0;  // wait status once reaped
};

// Splits a bot command into words: blanks separate, '...' and "..." quote,
// a backslash escapes the next character. Nothing is expanded.
bool split_command(std::string_view text, std::vector<std::string>& words, std::string& err);

// Path of a program: names with a '/' are used as given, others are looked
// up in PATH. Empty when nothing executable is found.
std::string find_program(const std::string& name);

// Starts argv with pipes on its standard streams, and env_entry (KEY=VALUE,
// when given) added to the environment. False (and err) when the program
// cannot be started.
bool spawn_child(const std::vector<std::string>& argv, bool capture_err, Child& c, std::string& err,
                 const std::string& env_entry = {});

// True once the process has ended (reaps it without waiting).
bool child_exited(Child& c);

// True while the process runs or waits to run (not while it sleeps, for its
// input as a rule); also when that cannot be told.
bool child_busy(const Child& c);

// Kills the process group, closes our ends and reaps the process.
void kill_child(Child& c);

void close_fd(int& fd);

// "exit 3", "signal 11 (Segmentation fault)", ...
std::string describe_status(int status);

}  // namespace kavro::arena
