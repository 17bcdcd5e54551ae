// A misbehaving bot for the arena tests. It answers observation t with
// message t + 1 (so every answer names its tick) unless its mode says
// otherwise:
//   echo            always answers at once
//   late T MS       sleeps MS milliseconds before answering tick T
//   crash T         aborts at tick T
//   exit T          exits with status 3 at tick T
//   close T         closes its output at tick T and keeps running
//   garbage         four ticks in five answer something that is not eight
//                   integers; also floods its standard error once
//   mute            reads everything, answers nothing
//   deaf            reads nothing, answers nothing
//   flood           reads nothing, writes without end on both outputs
//   orphans T FILE  first leaves three processes outside its group (a setsid
//                   child, a double-forked one, and one that also clears
//                   its environment), writing "left <pid>" for each to FILE;
//                   the first appends "beat <monotonic ms>" every 10 ms.
//                   Then answers as echo and aborts at tick T (-1: never)
//   say before|after  writes "tick T" to standard error before or after
//                   each answer (after: once it has formatted the line, a
//                   moment's work)
//   draw N BYTES    each tick writes N "#draw text" lines of BYTES bytes
//                   naming the tick ("#draw text 0 0 T:i ", padded with x),
//                   the first half before the answer and the rest after it,
//                   then a line "plain T" and a line "#trace {"tick":T}"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <sys/types.h>
#include <unistd.h>

#include "match/protocol.hpp"

namespace {

void append(const char* file, const std::string& line) {
    if (FILE* f = std::fopen(file, "a")) {
        std::fputs(line.c_str(), f);
        std::fclose(f);
    }
}

// Appends "beat <monotonic ms>" to the file every 10 ms until killed.
[[noreturn]] void beat(const char* file) {
    for (;;) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        append(file,
               "beat " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) + "\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void leave_orphans(const char* file) {
    auto left = [&](pid_t pid) { append(file, "left " + std::to_string(pid) + "\n"); };
    if (const pid_t pid = fork(); pid == 0) {
        setsid();
        beat(file);
    } else {
        left(pid);
    }
    if (fork() == 0) {
        if (const pid_t pid = fork(); pid == 0) {
            setsid();
            std::this_thread::sleep_for(std::chrono::seconds(60));
            _exit(0);
        } else {
            left(pid);
        }
        _exit(0);
    }
    if (const pid_t pid = fork(); pid == 0) {
        setsid();
        char* const args[] = {const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
        char* const env[] = {nullptr};
        execve("/bin/sleep", args, env);
        _exit(1);
    } else {
        left(pid);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "echo";
    const long when = argc > 2 ? std::atol(argv[2]) : -1;
    const long ms = argc > 3 ? std::atol(argv[3]) : 0;
    if (mode == "flood") {
        const std::string junk(4096, '\n');
        for (;;) {
            if (write(1, junk.data(), junk.size()) < 0 || write(2, junk.data(), junk.size()) < 0) return 0;
        }
    }
    if (mode == "deaf") {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (mode == "orphans") leave_orphans(argv[3]);
    const bool say_before = mode == "say" && argc > 2 && std::strcmp(argv[2], "before") == 0;
    const bool say_after = mode == "say" && argc > 2 && std::strcmp(argv[2], "after") == 0;
    auto draw = [&](long t, long from, long to) {
        std::string out;
        for (long i = from; i < to; ++i) {
            std::string line = "#draw text 0 0 " + std::to_string(t) + ":" + std::to_string(i) + " ";
            if (static_cast<long>(line.size()) < ms) line.append(static_cast<std::size_t>(ms) - line.size(), 'x');
            out += line + '\n';
        }
        std::fwrite(out.data(), 1, out.size(), stderr);
    };
    static kavro::GameInfo gi;
    static kavro::Obs o;
    if (!kavro::read_info(std::cin, gi)) return 0;
    bool closed = false;
    while (kavro::read_obs(std::cin, gi, o)) {
        const long t = static_cast<long>(o.tick);
        if (mode == "mute" || closed) continue;
        if (t == when) {
            if (mode == "late") std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            if (mode == "crash" || mode == "orphans") std::abort();
            if (mode == "exit") std::exit(3);
            if (mode == "close") {
                std::fclose(stdout);
                closed = true;
                continue;
            }
        }
        if (mode == "garbage") {
            if (t == 0) {
                const std::string noise(300000, 'e');
                std::fwrite(noise.data(), 1, noise.size(), stderr);
            }
            switch (t % 5) {
                case 0: std::printf("hello\n"); break;
                case 1: std::printf("1 2 3\n"); break;
                case 2: std::printf("0 0 0 0 0 0 0 %ld 9\n", t + 1); break;
                case 3: std::printf("%s\n", std::string(6000, '7').c_str()); break;
                default: std::printf("0 0 0 0 0 0 0 %ld\n", t + 1); break;
            }
        } else {
            if (say_before) std::fprintf(stderr, "tick %ld\n", t);
            if (mode == "draw") draw(t, 0, when / 2);
            std::printf("0 0 0 0 0 0 0 %ld\n", t + 1);
        }
        std::fflush(stdout);
        if (say_after) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
            while (std::chrono::steady_clock::now() < until) {}
            std::fprintf(stderr, "tick %ld\n", t);
        }
        if (mode == "draw") {
            draw(t, when / 2, when);
            std::fprintf(stderr, "plain %ld\n#trace {\"tick\":%ld}\n", t, t);
        }
    }
    if (closed) std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
}
