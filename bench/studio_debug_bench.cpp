// The studio's 调试 as a learner meets it, in the real studio window:
// Ctrl+F5 to the program's window beside F5 to the window for the same
// program (计算器), alternated in the same run, each after a one-line change
// (the program started with FORMS_SNAPSHOT, which saves its first frame and
// ends); then a step, from F6 to the lit line and the variables shown,
// beside bare GDB's own -exec-next round trip on the same line of the same
// build, alone and with the reads a stop shows. Prints figures, asserts nothing.
//
//     studio_debug_bench [runs]      # from <build>/bin; 5 runs unless given; medians
#include "bare_gdb.h"
#include "build/program_build.h"
#include "debugger/gdb_session.h"
#include "debugger_view/debugger_view.h"
#include "editor/code_editor.h"
#include "editor/source_pane.h"
#include "programs/learner_store.h"
#include "session/session.h"
#include "studio_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

qint64 steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Waits in the event loop as the studio would, asleep until something comes;
// the condition looked at after every wake-up, so the time is the event's own.
bool waitFor(const std::function<bool()>& done, int ms = 120'000) {
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(5);  // a file that appears sends no event
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

int markedLine(const QString& text, const QString& mark) {
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed().endsWith(QStringLiteral("// @") + mark))
            return i + 1;
    return 0;
}

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void key(studio::StudioWindow& window, int k, Qt::KeyboardModifiers m = {}) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(to, Qt::Key(k), m);
}

bool choose(studio::StudioWindow& window, const QString& name) {
    const auto rows = window.programList()->findItems(name, Qt::MatchExactly, 0);
    if (rows.isEmpty())
        return false;
    window.programList()->setCurrentItem(rows.first());
    return true;
}

// From the key to the program's first frame saved; negative when it never came.
double toWindow(studio::StudioWindow& window, const QString& shot, int n, bool debugging) {
    studio::Session* session = window.session();
    QPlainTextEdit* editor = window.sourcePane()->text();
    QTextCursor end(editor->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("// a learner's change %1\n").arg(n));
    QFile::remove(shot);
    const qint64 pressed = steadyNow();
    key(window, Qt::Key_F5, debugging ? Qt::ControlModifier : Qt::NoModifier);
    qint64 shown = 0;
    waitFor([&] {
        if (QFileInfo::exists(shot))
            shown = steadyNow();
        return shown != 0;
    });
    // The program saves its window and ends; under GDB the session ends with it.
    waitFor([&] { return session->runningPids().isEmpty() && !session->debugger(); });
    return shown ? (shown - pressed) / 1e9 : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString bin = QApplication::applicationDirPath();
    const studio::Toolchain toolchain = studio::Toolchain::load(bin + QStringLiteral("/forms-toolchain.conf"));

    QTemporaryDir temp;
    // The studio's folders of its own: the learner's copies, the builds, the settings.
    for (const char* v : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = temp.filePath(QString::fromLatin1(v));
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(v, QFile::encodeName(dir));
    }
    qunsetenv("FORMS_MONITOR");

    studio::StudioWindow window(bin);
    window.session()->setToolchain(toolchain);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "studio_debug_bench: the studio's window did not show\n");
        return 1;
    }
    window.activateWindow();

    // 计算器, F5 and Ctrl+F5 in turn; the first of each makes the learner's
    // copy and the debugger's precompiled header, and is not counted.
    const QString shot = temp.filePath(QStringLiteral("shot/window.png"));
    QDir().mkpath(QFileInfo(shot).absolutePath());
    qputenv("FORMS_SNAPSHOT", QFile::encodeName(shot));
    if (!choose(window, QStringLiteral("计算器"))) {
        std::fprintf(stderr, "studio_debug_bench: no 计算器 in the studio's list\n");
        return 1;
    }
    std::vector<double> run, debug;
    int change = 0;
    for (int i = 0; i <= runs; ++i) {
        const double f5 = toWindow(window, shot, ++change, false);
        const double ctrlF5 = toWindow(window, shot, ++change, true);
        if (f5 < 0 || ctrlF5 < 0) {
            std::fprintf(stderr, "studio_debug_bench: %s did not show 计算器's window\n", f5 < 0 ? "F5" : "Ctrl+F5");
            return 1;
        }
        if (i > 0) {
            run.push_back(f5);
            debug.push_back(ctrlF5);
        }
    }
    qunsetenv("FORMS_SNAPSHOT");

    // A learner's program with a timer, stopped at its tick, stepped one line.
    studio::LearnerStore& store = window.sourcePane()->store();
    const QString tickerText = readText(QStringLiteral(TICKER_SOURCE));
    if (!store.create(QStringLiteral("Ticker")) || !studio::writeTextFile(store.ownSource(QStringLiteral("Ticker")), tickerText)) {
        std::fprintf(stderr, "studio_debug_bench: cannot write the learner's Ticker\n");
        return 1;
    }
    window.refresh();
    choose(window, QStringLiteral("Ticker"));
    const int tick = markedLine(tickerText, QStringLiteral("tick"));
    studio::CodeEditor* editor = window.sourcePane()->text();
    studio::DebuggerView* view = window.debuggerView();
    std::optional<studio::BuildResult> built;
    studio::Session* session = window.session();
    session->onBuilt = [&, shows = session->onBuilt](const studio::BuildResult& r) {
        built = r;
        if (shows)
            shows(r);
    };
    editor->setFocus();
    editor->jumpTo(tick);
    key(window, Qt::Key_F9);
    key(window, Qt::Key_F5, Qt::ControlModifier);
    const auto stoppedAt = [&](int line) { return editor->executionLine() == line && view->shown(); };
    if (!waitFor([&] { return stoppedAt(tick); }) || !built || !built->ready()) {
        std::fprintf(stderr, "studio_debug_bench: Ctrl+F5 did not stop Ticker at its tick\n");
        return 1;
    }
    std::vector<double> studioStep;
    for (int i = 0; i < runs * 4; ++i) {
        const qint64 pressed = steadyNow();
        key(window, Qt::Key_F6);
        if (!waitFor([&] { return stoppedAt(tick + 1); }, 30'000)) {
            std::fprintf(stderr, "studio_debug_bench: F6 did not stop at the next line\n");
            return 1;
        }
        studioStep.push_back((steadyNow() - pressed) / 1e6);
        key(window, Qt::Key_F8);
        if (!waitFor([&] { return stoppedAt(tick); }, 30'000)) {
            std::fprintf(stderr, "studio_debug_bench: F8 did not stop at the next tick\n");
            return 1;
        }
    }
    key(window, Qt::Key_F5, Qt::ShiftModifier);
    waitFor([&] { return !session->debugger(); });

    // Bare GDB on the same build: the same line, -exec-next to its *stopped.
    std::vector<double> bareStep, bareShown;
    {
        QProcessEnvironment env = built->environment();
        env.remove(QStringLiteral("FORMS_MONITOR"));
        studio::bench::BareGdb gdb(built->executable, studio::GdbSession::defaultPrinters(), env);
        gdb.call("-break-insert --source " + studio::mi::quote(QFileInfo(built->source).absoluteFilePath().toUtf8()) +
                 " --line " + QByteArray::number(tick));
        gdb.run("-exec-run");
        for (int i = 0; i < runs * 4; ++i) {
            QElapsedTimer t;
            t.start();
            gdb.run("-exec-next --thread 1 --frame 0");
            bareStep.push_back(t.nsecsElapsed() / 1e6);
            // What the studio reads at a stop: the stack, the frame's variables, the form's members.
            gdb.call("-stack-list-frames --thread 1 0 63");
            gdb.call("-forms-variables --thread 1 --frame 0");
            gdb.call("-forms-members --thread 1 --frame 0");
            bareShown.push_back(t.nsecsElapsed() / 1e6);
            gdb.run("-exec-continue");
        }
    }

    std::printf("figure | studio | bare | ratio\n");
    const double r = median(run), d = median(debug);
    std::printf("计算器, Ctrl+F5 to its window beside F5 to its window, after a one-line change | %.2f s | %.2f s | %.2f\n", d, r,
                r > 0 ? d / r : 0.0);
    const double s = median(studioStep), b = median(bareStep);
    std::printf("a step, from F6 to the lit line and the variables shown, beside GDB's -exec-next round trip | %.1f ms | %.1f ms | %.2f\n",
                s, b, b > 0 ? s / b : 0.0);
    const double bs = median(bareShown);
    std::printf("the same step, beside bare GDB's -exec-next and the same reads of the stop | %.1f ms | %.1f ms | %.2f\n", s, bs,
                bs > 0 ? s / bs : 0.0);
    std::printf("(%zu starts each way; %zu steps each side)\n", run.size(), studioStep.size());
    return 0;
}
