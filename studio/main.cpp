#include "studio_window.h"
#include "base/product.h"
#include "programs/catalogue.h"
#include "programs/program_list.h"
#include "studio_signals.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

bool given(int argc, char** argv, const char* option) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return true;
    return false;
}

// The name it was started under.
const char* calledAs(const char* argv0) {
    const char* slash = std::strrchr(argv0, '/');
    return slash ? slash + 1 : argv0;
}

} // namespace

int main(int argc, char** argv) {
    // --help and --list open no window, so they make no GUI object at all
    // and work without a display.
    if (given(argc, argv, "--help") || given(argc, argv, "-h")) {
        std::printf("usage: %s [--list | --help]\n"
                    "\n"
                    "The studio: the programs built or installed beside it, the chosen program's\n"
                    "source, and its events as it runs. Without an option it opens its window,\n"
                    "which needs a display.\n"
                    "\n"
                    "  --list  print the path of each program it would list, one a line; a program\n"
                    "          whose last build failed is named on standard error with its first error\n"
                    "  --help  print this\n",
                    calledAs(argc > 0 ? argv[0] : studio::kApplicationName));
        return 0;
    }
    if (given(argc, argv, "--list")) {
        QCoreApplication app(argc, argv);
        // The programs are those installed or built beside the studio.
        for (const studio::BuiltProgram& p : studio::builtPrograms(QCoreApplication::applicationDirPath())) {
            if (p.path.isEmpty())
                std::fprintf(stderr, "%s: not built: %s\n", p.entry->executable, p.failure.toUtf8().constData());
            else
                std::printf("%s\n", p.path.toLocal8Bit().constData());
        }
        return 0;
    }
    QApplication app(argc, argv);
    // Named for the studio, so that its cache is too.
    QApplication::setApplicationName(studio::applicationName());
    int status = 0;
    {
        studio::StudioWindow window(QCoreApplication::applicationDirPath());
        studio::endOnSignals([&window] { window.saveAll(); });
        window.show();
        // Started by ./launch: the terminal is told when the window is up,
        // on the line its progress was on, and where the build's log is.
        if (const QByteArray log = qgetenv("FORMS_STUDIO_SAY_OPEN"); !log.isEmpty()) {
            qunsetenv("FORMS_STUDIO_SAY_OPEN");
            QTimer::singleShot(0, [log] {
                std::printf("%s编程工作室已打开（构建的完整输出在 %s）\n", ::isatty(STDOUT_FILENO) ? "\r\033[K" : "",
                            log.constData());
                std::fflush(stdout);
            });
        }
        status = app.exec();
    }
    // Saved, and ended as the signal asked, so that whoever sent it sees that.
    if (const int signal = studio::endingSignal()) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return status;
}
