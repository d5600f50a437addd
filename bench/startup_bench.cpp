// Start-up beside the toolkit's own: each program and a minimal toolkit
// program launched in turn on the X server of DISPLAY, timed from the launch
// to the first picture the X server receives for the program's window, and
// its resident memory read one second after the launch.
//
//   startup_bench [--runs N] [--verbose] [--twins TWIN DIR] REFERENCE PROGRAM...
//
// With --twins, each program whose DIR/<name>.twin exists (twin_describe
// writes them) is also set beside TWIN (startup_twin) building that window
// from bare toolkit widgets, launched in the same turn.
//
// The first frame is seen from outside, by the X server's damage reports on
// each window the launched program maps, so the programs need no hook and
// nothing in them is timed twice. Prints one row per program and figure:
//   start-up NAME | ms | reference ms | ratio
//   memory NAME   | MiB | reference MiB | ratio
//   start-up NAME, beside its bare twin | ms | twin ms | ratio   (and memory)
// (medians of the runs). Prints; asserts nothing.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Windows the program creates may vanish or be input-only before a damage
// object is made for them: those errors are expected and dropped.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

struct Launch {
    double mapped = -1;      // seconds from launch to the first window mapped
    double firstFrame = -1;  // seconds from launch; negative when none came
    double residentMiB = -1;
};

double residentMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

class Bench {
public:
    Bench() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) {
            std::fprintf(stderr, "startup_bench: no X server (set DISPLAY)\n");
            std::exit(2);
        }
        int error = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &error)) {
            std::fprintf(stderr, "startup_bench: the X server has no damage extension\n");
            std::exit(2);
        }
        XSetErrorHandler(ignoreErrors);
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }

    bool verbose = false;  // each launch's figures on stderr

    // The command is the program and its arguments.
    Launch run(const std::vector<std::string>& command, double settle) {
        const std::string& program = command[0];
        drain();
        Launch result;
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        const double t0 = now();
        const int failed = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        if (failed) {
            std::fprintf(stderr, "startup_bench: cannot start %s: %s\n", program.c_str(), std::strerror(failed));
            return result;
        }
        std::set<Window> created, mapped;
        const double deadline = t0 + 20;
        while (result.firstFrame < 0 && now() < deadline) {
            if (!XPending(display_)) {
                pollfd p{ConnectionNumber(display_), POLLIN, 0};
                poll(&p, 1, 10);
                if (waitpid(pid, nullptr, WNOHANG) == pid) {
                    std::fprintf(stderr, "startup_bench: %s ended before its first frame\n", program.c_str());
                    return result;
                }
                continue;
            }
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == CreateNotify) {
                created.insert(e.xcreatewindow.window);
                XDamageCreate(display_, e.xcreatewindow.window, XDamageReportNonEmpty);
                XFlush(display_);
            } else if (e.type == MapNotify && created.count(e.xmap.window)) {
                mapped.insert(e.xmap.window);
                if (result.mapped < 0) result.mapped = now() - t0;
            } else if (e.type == damageEvent_ + XDamageNotify) {
                const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
                if (mapped.count(d.drawable)) result.firstFrame = now() - t0;
            }
        }
        const double wait = t0 + settle - now();
        if (wait > 0) usleep(static_cast<useconds_t>(wait * 1e6));
        result.residentMiB = residentMiB(pid);
        stop(pid);
        if (verbose)
            std::fprintf(stderr, "%s: mapped %.1f ms, first frame %.1f ms, %.1f MiB\n", program.c_str(),
                         result.mapped * 1e3, result.firstFrame * 1e3, result.residentMiB);
        return result;
    }

private:
    void drain() {
        XSync(display_, False);
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
        }
    }

    static void stop(pid_t pid) {
        kill(pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return;
            usleep(10'000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    Display* display_ = nullptr;
    int damageEvent_ = 0;
};

double median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void row(const std::string& figure, double program, double reference, const char* unit, int decimals) {
    if (program < 0 || reference < 0) {
        std::printf("%s | failed | %.*f %s | -\n", figure.c_str(), decimals, reference, unit);
        return;
    }
    std::printf("%s | %.*f %s | %.*f %s | %.2f\n", figure.c_str(), decimals, program, unit, decimals, reference, unit,
                program / reference);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 10;
    bool verbose = false;
    std::string twin, twins;
    std::vector<std::string> args(argv + 1, argv + argc);
    while (!args.empty() && args[0].rfind("--", 0) == 0) {
        if (args[0] == "--runs" && args.size() >= 2) {
            runs = std::max(1, std::atoi(args[1].c_str()));
            args.erase(args.begin(), args.begin() + 2);
        } else if (args[0] == "--twins" && args.size() >= 3) {
            twin = args[1];
            twins = args[2];
            args.erase(args.begin(), args.begin() + 3);
        } else if (args[0] == "--verbose") {
            verbose = true;
            args.erase(args.begin());
        } else {
            break;
        }
    }
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: startup_bench [--runs N] [--verbose] [--twins TWIN DIR] REFERENCE PROGRAM...\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    constexpr double kSettle = 1.0;  // resident memory is read this long after the launch
    Bench bench;
    bench.verbose = verbose;
    const std::vector<std::string> reference{args[0]};
    bench.run(reference, 0);  // unmeasured: the first launch fills the file cache
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string name = baseName(args[i]);
        const std::vector<std::string> program{args[i]};
        // The program's own twin, when there is one: the toolkit doing its work.
        const std::string twinFile = twins + "/" + name + ".twin";
        const bool twinned = !twin.empty() && access(twinFile.c_str(), R_OK) == 0;
        const std::vector<std::string> itsTwin{twin, twinFile};
        std::vector<double> frame, memory, refFrame, refMemory, twinFrame, twinMemory;
        bench.run(program, 0);
        if (twinned) bench.run(itsTwin, 0);
        for (int r = 0; r < runs; ++r) {
            const Launch p = bench.run(program, kSettle);
            const Launch q = bench.run(reference, kSettle);
            frame.push_back(p.firstFrame * 1e3);
            memory.push_back(p.residentMiB);
            refFrame.push_back(q.firstFrame * 1e3);
            refMemory.push_back(q.residentMiB);
            if (!twinned) continue;
            const Launch t = bench.run(itsTwin, kSettle);
            twinFrame.push_back(t.firstFrame * 1e3);
            twinMemory.push_back(t.residentMiB);
        }
        row("start-up " + name, median(frame), median(refFrame), "ms", 1);
        row("memory " + name, median(memory), median(refMemory), "MiB", 1);
        if (twinned) {
            row("start-up " + name + ", beside its bare twin", median(frame), median(twinFrame), "ms", 1);
            row("memory " + name + ", beside its bare twin", median(memory), median(twinMemory), "MiB", 1);
        }
        std::fflush(stdout);
    }
    return 0;
}
