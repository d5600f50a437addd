// The studio's start beside bare Qt opening a window with the same kinds of
// views (studio_startup_twin): each launched in turn, timed from the launch to
// the first frame of the window with the program list filled and painted,
// offscreen, and under an Xvfb of its own when Xvfb is installed.
//
//   studio_startup_bench [--runs N] [--verbose]
//
// The studio is started as forms-studio starts it, over the programs built
// beside this benchmark, with settings that hold only Hello as the program
// chosen last time. Prints one row per platform:
//   start-up of the studio, PLATFORM | ms | bare ms | ratio
// (medians of the runs). Prints; asserts nothing.
#include "base/product.h"
#include "programs/catalogue.h"
#include "programs/program_list.h"
#include "studio_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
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

// Says when the list's paint with its rows in it has reached the screen, then ends.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(studio::ProgramList* list) : list_(list) { qApp->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!seen_ && e->type() == QEvent::Paint && o == list_->viewport() && list_->topLevelItemCount() > 0) {
            seen_ = true;
            // After the paint, once the backing store is flushed.
            QTimer::singleShot(0, [] {
                std::printf("%.6f\n", now());
                std::fflush(stdout);
                ::_exit(0);
            });
        }
        return false;
    }

private:
    studio::ProgramList* list_;
    bool seen_ = false;
};

// What forms-studio's main does to open its window.
// With --verbose its steps' clock readings are on standard error.
int studioChild(int argc, char** argv, const QString& dir) {
    const double start = now();
    QApplication app(argc, argv);
    QApplication::setApplicationName(studio::applicationName());
    const double made = now();
    studio::StudioWindow window(dir);
    const double built = now();
    FirstFrame first(window.programList());
    window.show();
    std::fprintf(stderr, "studio: application %.1f ms, window %.1f ms, shown %.1f ms\n", (made - start) * 1e3,
                 (built - made) * 1e3, (now() - built) * 1e3);
    return app.exec();
}

// The seconds from the launch to the first frame it reports; negative when none came.
double launch(const std::vector<std::string>& command, bool verbose) {
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_addclose(&files, out[0]);
    if (!verbose)
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const double t0 = now();
    const int failed = posix_spawn(&pid, command[0].c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    close(out[1]);
    if (failed) {
        close(out[0]);
        std::fprintf(stderr, "studio_startup_bench: cannot start %s: %s\n", command[0].c_str(), std::strerror(failed));
        return -1;
    }
    std::string text;
    const double deadline = t0 + 30;
    while (text.find('\n') == std::string::npos && now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[64];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    close(out[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (text.find('\n') == std::string::npos) {
        std::fprintf(stderr, "studio_startup_bench: %s showed no first frame\n", command[0].c_str());
        return -1;
    }
    const double t = std::atof(text.c_str()) - t0;
    if (verbose)
        std::fprintf(stderr, "%s: %.1f ms\n", command[0].c_str(), t * 1e3);
    return t;
}

double median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// An Xvfb of its own; its display's number, or -1 when there is none.
int startXvfb(pid_t* pid) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&files, fds[0]);
    const int failed = posix_spawnp(pid, "Xvfb", &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    close(fds[1]);
    if (failed) {
        close(fds[0]);
        return -1;
    }
    std::string text;
    const double deadline = now() + 10;
    while (text.find('\n') == std::string::npos && now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[16];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    close(fds[0]);
    if (text.find('\n') == std::string::npos) {
        kill(*pid, SIGTERM);
        waitpid(*pid, nullptr, 0);
        return -1;
    }
    return std::atoi(text.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--studio-child") == 0)
        return studioChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    int runs = 9;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--verbose") == 0)
            verbose = true;
    }
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    // Settings of its own and no programs of one's own, the same for every run.
    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        setenv(name, QDir(home.path()).filePath(QString::fromLatin1(name)).toLocal8Bit().constData(), 1);
    // Hello chosen last time, so that both show its source.
    const QString conf = QDir(home.path()).filePath(QStringLiteral("XDG_CONFIG_HOME/") + studio::applicationName());
    QDir().mkpath(conf);
    QFile settings(conf + QStringLiteral("/studio.conf"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[programs]\nchosen=built-in/Hello\n");
    settings.close();
    // The twin is given Hello's source and the listed programs' icons as files.
    std::vector<std::string> twin{(dir + QStringLiteral("/studio_startup_twin")).toStdString()};
    QString helloSource;
    int n = 0;
    for (const studio::BuiltProgram& p : studio::builtPrograms(dir)) {
        if (helloSource.isEmpty() || QString::fromUtf8(p.entry->executable) == u"Hello")
            helloSource = QString::fromUtf8(p.entry->source);
        if (!p.entry->icon) {
            twin.emplace_back("-");
            continue;
        }
        const QString file = home.filePath(QStringLiteral("icon%1.ico").arg(++n));
        QFile::copy(QString::fromUtf8(p.entry->icon), file);
        twin.push_back(file.toStdString());
    }
    const QString sourceFile = home.filePath(QStringLiteral("hello.cpp"));
    QFile::copy(helloSource, sourceFile);
    twin.insert(twin.begin() + 1, sourceFile.toStdString());
    const std::vector<std::string> studioCommand{QCoreApplication::applicationFilePath().toStdString(), "--studio-child",
                                                 dir.toStdString()};

    auto round = [&](const char* platform) {
        setenv("QT_QPA_PLATFORM", platform, 1);
        launch(studioCommand, verbose); // unmeasured: the file cache is filled
        launch(twin, verbose);
        std::vector<double> studioTimes, twinTimes;
        for (int r = 0; r < runs; ++r) {
            studioTimes.push_back(launch(studioCommand, verbose) * 1e3);
            twinTimes.push_back(launch(twin, verbose) * 1e3);
        }
        const double s = median(studioTimes), t = median(twinTimes);
        if (s < 0 || t < 0)
            std::printf("start-up of the studio, %s | failed | %.1f ms | -\n", platform, t);
        else
            std::printf("start-up of the studio, %s | %.1f ms | bare %.1f ms | %.2f\n", platform, s, t, s / t);
        std::fflush(stdout);
    };
    round("offscreen");
    pid_t xvfb = 0;
    const int display = startXvfb(&xvfb);
    if (display < 0) {
        std::printf("start-up of the studio, xcb | not measured: no Xvfb | - | -\n");
        return 0;
    }
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    round("xcb");
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return 0;
}
