// What the studio costs while the program it watches does nothing: the
// share of a core the studio's process takes, and how often it wakes,
// following an idle Hello's events, then with a control chosen in the
// inspector; beside a bare Qt window holding the same views, idle over the
// same time. Prints figures, asserts nothing.
//
//     studio_idle_bench [seconds]     # 5 a figure unless given
//
// Offscreen unless DISPLAY is set (then on that X server).
#include "inspector/inspector.h"
#include "programs/program_list.h"
#include "session/session.h"
#include "studio_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The times the process went to sleep of its own accord: each is a wake-up after.
long long sleeps() {
    std::ifstream status("/proc/self/status");
    std::string line;
    long long total = 0;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            total += std::atoll(line.c_str() + 24);
    return total;
}

struct Idle {
    double percent;   // of one core
    double wakesPerS;
};

// The loop runs for `seconds`, the process's own time counted.
Idle idleFor(double seconds) {
    const double cpu = cpuSeconds();
    const long long slept = sleeps();
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double wall = double(t.nsecsElapsed()) / 1e9;
    return {100.0 * (cpuSeconds() - cpu) / wall, double(sleeps() - slept) / wall};
}

// Bare Qt: the same views, filled as the studio fills them, doing nothing.
struct Bare {
    QWidget window;
    explicit Bare(const QString& source) {
        auto* panes = new QSplitter(&window);
        auto* list = new QTreeWidget;
        list->setHeaderLabels({QStringLiteral("程序"), QStringLiteral("说明")});
        for (int i = 0; i < 11; ++i)
            new QTreeWidgetItem(list, {QStringLiteral("程序 %1").arg(i), QStringLiteral("一个程序")});
        auto* text = new QPlainTextEdit(source);
        auto* events = new QTreeView;
        auto* model = new QStandardItemModel(0, 8, events);
        events->setModel(model);
        auto* controls = new QTreeWidget;
        auto* properties = new QTreeWidget;
        for (int i = 0; i < 30; ++i)
            new QTreeWidgetItem(properties, {QStringLiteral("属性%1").arg(i), QString::number(i)});
        auto* right = new QSplitter(Qt::Vertical);
        right->addWidget(events);
        right->addWidget(controls);
        right->addWidget(properties);
        panes->addWidget(list);
        panes->addWidget(text);
        panes->addWidget(right);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(panes);
        window.resize(1200, 800);
        window.show();
    }
};

void row(const char* figure, const Idle& studio, const Idle& bare) {
    std::printf("| %s, share of a core | %.2f %% | %.2f %% | %.1f |\n", figure, studio.percent, bare.percent,
                bare.percent > 0 ? studio.percent / bare.percent : 0.0);
    std::printf("| %s, wake-ups | %.1f /s | %.1f /s | %.1f |\n", figure, studio.wakesPerS, bare.wakesPerS,
                bare.wakesPerS > 0 ? studio.wakesPerS / bare.wakesPerS : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
        const QString path = QDir(tmp.path()).filePath(QString::fromUtf8(folder));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(folder, QFile::encodeName(path));
    }
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;

    // The real Hello beside a studio of its own.
    const QString bin = QStringLiteral(FORMS_BIN_DIR);
    const QString program = qEnvironmentVariable("IDLE_PROGRAM", QStringLiteral("Hello"));
    QFile::link(QDir(bin).filePath(program), QDir(tmp.path()).filePath(program));
    Idle following{}, inspecting{}, bare{};
    {
        studio::StudioWindow window(tmp.path());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 2;
        const auto found = window.programList()->findItems(program, Qt::MatchExactly, 0);
        if (found.isEmpty()) {
            std::fprintf(stderr, "studio_idle_bench: Hello is not built in %s\n", qPrintable(bin));
            return 2;
        }
        QTreeWidgetItem* hello = found.first();
        window.programList()->setCurrentItem(hello);
        if (!window.programList()->start(hello))
            return 2;
        // Hello goes with the studio, whatever happens here.
        struct EndPrograms {
            studio::Session* session;
            ~EndPrograms() {
                for (const qint64 pid : session->runningPids())
                    ::kill(pid_t(-pid), SIGKILL);
            }
        } ending{window.session()};
        studio::Inspector* inspector = window.inspector();
        if (!QTest::qWaitFor([&] { return inspector->controls()->topLevelItemCount() > 0; }, 20000)) {
            std::fprintf(stderr, "studio_idle_bench: Hello never told its form\n");
            return 2;
        }
        // Settled: the start's own work done.
        if (qEnvironmentVariableIsSet("IDLE_HOLD"))
            inspector->pauseButton()->click();
        QTest::qWait(1500);
        following = idleFor(seconds);
        inspector->inspect(qEnvironmentVariable("IDLE_INSPECT", QStringLiteral("Label1")));
        if (!QTest::qWaitFor([&] { return inspector->properties()->topLevelItemCount() > 0; }, 10000)) {
            std::fprintf(stderr, "studio_idle_bench: no properties came\n");
            return 2;
        }
        QTest::qWait(1500);
        inspecting = idleFor(seconds);
    }
    {
        QFile source(QStringLiteral(":/programs/welcome/welcome.cpp"));
        source.open(QIODevice::ReadOnly);
        Bare b(QString::fromUtf8(source.readAll()));
        QTest::qWait(1500);
        bare = idleFor(seconds);
    }
    std::printf("platform %s, %.0f s a figure\n", qPrintable(QGuiApplication::platformName()), seconds);
    std::printf("| figure | studio | bare Qt, the same views | ratio |\n|---|---|---|---|\n");
    row("idle Hello followed", following, bare);
    row("idle Hello, Label1 inspected", inspecting, bare);
    return 0;
}
