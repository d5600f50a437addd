// The studio's builder beside the build command: a learner's one-line change
// to Hello and to Lumidrome, built by ProgramBuilder from a copy of the
// program's folder, and by `cmake --build <build> --target <program>` after
// the same change to the real source, which is put back afterwards (on a
// signal too), and built once more untimed. Last, the builder with nothing
// changed: the executable from its cache. Then the studio's F5 as a learner
// meets it: from the key to the program's window shown (the build, then the
// program started with FORMS_SNAPSHOT, which saves its first frame and ends),
// beside `cmake --build` and the same start; once after a one-line change,
// once with nothing changed.
//
// Then F5 against its floor, in the real studio window: a one-line change
// typed into the editor and F5 pressed, timed from the key to the compiler's
// start (the studio's own work before the build), the compile, and from the
// compiler's end to the program's first frame; beside the floor measured in
// the same run: the precompiled header loaded alone (a file that includes
// forms/forms.h and nothing else), the program's link, and its start to its
// first frame. Prints figures, asserts nothing.
//
//     studio_build_bench [runs] [--floor]   # from <build>/bin; 3 runs, medians;
//                                           # --floor: only F5 beside its floor
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "build/program_build.h"
#include "editor/source_pane.h"
#include "session/session.h"
#include "studio_window.h"

namespace {

// The real source being changed, and its bytes, to put back even on SIGINT/SIGTERM.
QByteArray gOriginal;
QByteArray gPath;

void restore() {
    if (gPath.isEmpty()) return;
    const int fd = ::open(gPath.constData(), O_WRONLY | O_TRUNC);
    if (fd >= 0) {
        const char* p = gOriginal.constData();
        for (qsizetype left = gOriginal.size(); left > 0;) {
            const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
            if (n <= 0) break;
            p += n;
            left -= n;
        }
        ::close(fd);
    }
}

void onSignal(int sig) {
    restore();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

QByteArray changed(const QByteArray& source, int n) {
    return source + "// a learner's change " + QByteArray::number(n) + "\n";
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double builderSeconds(studio::ProgramBuilder& builder, const QString& source, const QString& out,
                      studio::BuildResult::Outcome* outcome) {
    QEventLoop loop;
    builder.onFinished = [&](const studio::BuildResult& r) {
        *outcome = r.outcome;
        loop.quit();
    };
    QElapsedTimer t;
    t.start();
    builder.build(source, out);
    loop.exec();
    return t.nsecsElapsed() / 1e9;
}

double cmakeSeconds(const QString& build, const QString& target) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("cmake"), {QStringLiteral("--build"), build, QStringLiteral("--target"), target});
    p.waitForFinished(-1);
    const double s = t.nsecsElapsed() / 1e9;
    if (p.exitCode() != 0) std::fprintf(stderr, "cmake --build failed:\n%s\n", p.readAll().constData());
    return s;
}

// Starts the program as the studio does and waits until it has shown its
// window: FORMS_SNAPSHOT makes it save its first frame and end.
double startSeconds(const QString& executable, const QProcessEnvironment& base, const QString& png) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("FORMS_SNAPSHOT"), png);
    if (!env.contains(QStringLiteral("DISPLAY"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(executable, {});
    p.waitForFinished(-1);
    if (p.exitCode() != 0) std::fprintf(stderr, "%s did not end well:\n%s\n", qPrintable(executable), p.readAll().constData());
    return t.nsecsElapsed() / 1e9;
}

// F5 in the studio: the builder (or its cache), then the start.
double f5Seconds(studio::ProgramBuilder& builder, const QString& source, const QString& out, const QString& png,
                 studio::BuildResult::Outcome* outcome) {
    QEventLoop loop;
    studio::BuildResult result;
    builder.onFinished = [&](const studio::BuildResult& r) {
        result = r;
        loop.quit();
    };
    QElapsedTimer t;
    t.start();
    builder.build(source, out);
    loop.exec();
    *outcome = result.outcome;
    if (!result.ready()) return t.nsecsElapsed() / 1e9;
    startSeconds(result.executable, result.environment(), png);
    return t.nsecsElapsed() / 1e9;
}

qint64 steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the event loop until the file exists (or a minute has passed); the
// steady clock's time it was seen, 0 if never.
qint64 whenFileAppears(const QString& file) {
    QFileSystemWatcher watcher({QFileInfo(file).absolutePath()});
    QEventLoop loop;
    qint64 seen = 0;
    const auto look = [&] {
        if (!seen && QFileInfo::exists(file)) {
            seen = steadyNow();
            loop.quit();
        }
    };
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, look);
    QTimer poll;  // should a change be missed
    QObject::connect(&poll, &QTimer::timeout, &loop, look);
    poll.start(5);
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    look();
    if (!seen) loop.exec();
    return seen;
}

// One command's run to its end, in seconds; negative when it failed.
double commandSeconds(const QString& program, const QStringList& args) {
    QProcess p;
    const qint64 t = steadyNow();
    p.start(program, args);
    p.waitForFinished(-1);
    const double s = (steadyNow() - t) / 1e9;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed:\n%s\n", qPrintable(program), p.readAll().constData());
        return -1;
    }
    return s;
}

// The program started as the studio starts it, to its first frame.
double firstFrameSeconds(const QString& executable, const QProcessEnvironment& base, const QString& png) {
    QFile::remove(png);
    QProcess p;
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("FORMS_SNAPSHOT"), png);
    p.setProcessEnvironment(env);
    const qint64 t = steadyNow();
    p.start(executable, {});
    const qint64 shown = whenFileAppears(png);
    p.waitForFinished(-1);
    return shown ? (shown - t) / 1e9 : -1;
}

// What F5 cannot go below: the precompiled header loaded alone, the link
// of the program's object, the program's start to its first frame.
struct Floor {
    std::vector<double> header, link, start;
    double total() const { return median(header) + median(link) + median(start); }
};

// The real studio window's F5 after a one-line change, in its parts.
struct StudioF5 {
    std::vector<double> toCompiler, compiling, toWindow, total;
};

bool measureFloorAndF5(const studio::Toolchain& toolchain, const QString& bin, const QString& name,
                       const QString& folder, int runs, Floor* floor, StudioF5* f5) {
    QTemporaryDir temp;
    // The studio's folders of its own: the learner's copy, the build cache, the socket, the settings.
    for (const char* v : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = temp.filePath(QString::fromLatin1(v));
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(v, QFile::encodeName(dir));
    }
    const QString shot = temp.filePath(QStringLiteral("shot/window.png"));
    QDir().mkpath(QFileInfo(shot).absolutePath());
    qputenv("FORMS_SNAPSHOT", QFile::encodeName(shot));

    // The floor's pieces: a file that only includes the header, and the program's object.
    const QString header = temp.filePath(QStringLiteral("header_only.cpp"));
    write(header, "#include <forms/forms.h>\n");
    const QString source = QStringLiteral(FORMS_SOURCE_DIR "/programs/") + folder + u'/' + folder + QStringLiteral(".cpp");
    const QStringList compileFlags = toolchain.flags + QStringList{QStringLiteral("-Winvalid-pch"),
        QStringLiteral("-I") + toolchain.pchDir, QStringLiteral("-include"), QStringLiteral("forms/forms.h"),
        QStringLiteral("-I") + toolchain.includeDir, QStringLiteral("-c")};
    const QString object = temp.filePath(QStringLiteral("program.o"));
    const QString linked = temp.filePath(name);
    if (commandSeconds(toolchain.compiler, compileFlags + QStringList{source, QStringLiteral("-o"), object}) < 0)
        return false;
    const QStringList linkArgs = QStringList{object, QStringLiteral("-o"), linked, QStringLiteral("-L") + toolchain.libDir,
                                             QStringLiteral("-lforms_main"), QStringLiteral("-lforms"),
                                             QStringLiteral("-Wl,-rpath,") + toolchain.libDir} + toolchain.linkFlags;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FORMS_PICTURES"), QStringLiteral(FORMS_SOURCE_DIR "/programs/") + folder);
    env.remove(QStringLiteral("FORMS_MONITOR"));

    studio::StudioWindow window(bin);
    window.session()->setToolchain(toolchain);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    window.activateWindow();
    QTreeWidget* list = window.programList();
    const auto rows = list->findItems(name, Qt::MatchExactly, 0);
    if (rows.isEmpty()) return false;
    list->setCurrentItem(rows.first());
    QPlainTextEdit* editor = window.sourcePane()->text();
    studio::BuildResult result;
    // Heard beside the window, which shows the build.
    studio::Session* session = window.session();
    session->onBuilt = [&, shows = session->onBuilt](const studio::BuildResult& r) {
        result = r;
        if (shows) shows(r);
    };

    // One F5 after a one-line change; false when it did not end in the program's window.
    const auto pressF5 = [&](int n, bool timed) {
        QTextCursor end(editor->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral("// a learner's change %1\n").arg(n));
        QFile::remove(shot);
        result = {};
        const qint64 key = steadyNow();
        QTest::keyClick(&window, Qt::Key_F5);
        const qint64 shown = whenFileAppears(shot);
        // The program saves its window and ends; the next F5 finds none running.
        const bool ended = QTest::qWaitFor([&] { return session->runningPids().isEmpty(); }, 60'000);
        if (!shown || !ended || result.outcome != studio::BuildResult::Outcome::Built || !result.compilerStarted) {
            std::fprintf(stderr, "%s: F5 did not show the program's window\n", qPrintable(name));
            return false;
        }
        if (timed) {
            f5->toCompiler.push_back((result.compilerStarted - key) / 1e9);
            f5->compiling.push_back((result.compilerEnded - result.compilerStarted) / 1e9);
            f5->toWindow.push_back((shown - result.compilerEnded) / 1e9);
            f5->total.push_back((shown - key) / 1e9);
        }
        return true;
    };
    if (!pressF5(0, false)) return false;  // the learner's copy made, the first build
    for (int i = 1; i <= runs; ++i) {
        if (!pressF5(i, true)) return false;
        floor->header.push_back(commandSeconds(toolchain.compiler, compileFlags + QStringList{header, QStringLiteral("-o"),
                                                                                             temp.filePath(QStringLiteral("header.o"))}));
        floor->link.push_back(commandSeconds(toolchain.compiler, linkArgs));
        floor->start.push_back(firstFrameSeconds(linked, env, shot));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The studio's window is made here too: offscreen when there is no display.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const bool floorOnly = argc > 2 && std::strcmp(argv[2], "--floor") == 0;
    const QString build = QDir::cleanPath(QApplication::applicationDirPath() + QStringLiteral("/.."));
    const studio::Toolchain toolchain =
        studio::Toolchain::load(QApplication::applicationDirPath() + QStringLiteral("/forms-toolchain.conf"));
    if (!toolchain.usable()) {
        std::fprintf(stderr, "studio_build_bench: %s\n", toolchain.error.toLocal8Bit().constData());
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("runs: %d a side, medians; the build command changes the real source and puts it back\n", runs);
    if (!floorOnly) std::printf("figure | studio builder | cmake --build | ratio\n");
    struct Program {
        const char* name;
        const char* folder;
    };
    bool failed = false;
    for (const Program& p : {Program{"Hello", "welcome"}, Program{"Lumidrome", "screen_demo"}}) {
        if (floorOnly) break;
        const QString folder = QStringLiteral(FORMS_SOURCE_DIR "/programs/") + QString::fromUtf8(p.folder);
        const QString real = folder + u'/' + QString::fromUtf8(p.folder) + QStringLiteral(".cpp");
        QFile realFile(real);
        if (!realFile.open(QIODevice::ReadOnly)) return 1;
        const QByteArray original = realFile.readAll();
        realFile.close();

        QTemporaryDir temp;
        const QString copy = temp.filePath(QString::fromUtf8(p.folder));
        QDir().mkpath(copy);
        for (const QString& f : QDir(folder).entryList(QDir::Files)) QFile::copy(folder + u'/' + f, copy + u'/' + f);
        const QString source = copy + u'/' + QString::fromUtf8(p.folder) + QStringLiteral(".cpp");
        const QString out = temp.filePath(QStringLiteral("out"));
        studio::ProgramBuilder builder(toolchain);
        studio::BuildResult::Outcome outcome{};
        builderSeconds(builder, source, out, &outcome);  // the first build, untimed
        cmakeSeconds(build, QString::fromUtf8(p.folder));

        std::vector<double> builder_s, cmake_s, cached_s, f5_s, f5_cached_s, cmake_f5_s, cmake_f5_same_s;
        const QString png = temp.filePath(QStringLiteral("shot.png"));
        const QString built = build + QStringLiteral("/bin/") + QString::fromUtf8(p.name);
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (int i = 0; i < runs; ++i) {
            write(source, changed(original, i));
            builder_s.push_back(builderSeconds(builder, source, out, &outcome));
            failed |= outcome != studio::BuildResult::Outcome::Built;
            cached_s.push_back(builderSeconds(builder, source, out, &outcome));
            failed |= outcome != studio::BuildResult::Outcome::Cached;

            gOriginal = original;
            gPath = QFile::encodeName(real);
            write(real, changed(original, i));
            cmake_s.push_back(cmakeSeconds(build, QString::fromUtf8(p.folder)));
            restore();
            gPath.clear();

            // F5 to the window, after a change and then without one, both ways.
            write(source, changed(original, runs + i));
            f5_s.push_back(f5Seconds(builder, source, out, png, &outcome));
            failed |= outcome != studio::BuildResult::Outcome::Built;
            f5_cached_s.push_back(f5Seconds(builder, source, out, png, &outcome));
            failed |= outcome != studio::BuildResult::Outcome::Cached;
            gPath = QFile::encodeName(real);
            write(real, changed(original, runs + i));
            cmake_f5_s.push_back(cmakeSeconds(build, QString::fromUtf8(p.folder)) + startSeconds(built, env, png));
            cmake_f5_same_s.push_back(cmakeSeconds(build, QString::fromUtf8(p.folder)) + startSeconds(built, env, png));
            restore();
            gPath.clear();
        }
        cmakeSeconds(build, QString::fromUtf8(p.folder));  // the program as its source is again
        const double b = median(builder_s), c = median(cmake_s), k = median(cached_s);
        std::printf("%s, build after a one-line change | %.2f s | %.2f s | %.2f\n", p.name, b, c, b / c);
        std::printf("%s, start with no change (cached) | %.1f ms | %.2f s | %.4f\n", p.name, k * 1000, c, k / c);
        const double f = median(f5_s), cf = median(cmake_f5_s), fs = median(f5_cached_s), cs = median(cmake_f5_same_s);
        std::printf("%s, F5 to its window after a one-line change | %.2f s | %.2f s | %.2f\n", p.name, f, cf, f / cf);
        std::printf("%s, F5 to its window again, no change | %.2f s | %.2f s | %.2f\n", p.name, fs, cs, fs / cs);
    }

    std::printf("F5 in the studio's window after a one-line change, beside its floor: the precompiled header "
                "loaded alone, the link and the start to the first frame (linker: %s)\n",
                qPrintable(toolchain.linkFlags.join(u' ')));
    std::printf("figure | studio | floor | ratio\n");
    for (const Program& p : {Program{"Hello", "welcome"}, Program{"Lumidrome", "screen_demo"}}) {
        Floor floor;
        StudioF5 f5;
        if (!measureFloorAndF5(toolchain, QApplication::applicationDirPath(), QString::fromUtf8(p.name),
                               QString::fromUtf8(p.folder), runs, &floor, &f5)) {
            failed = true;
            continue;
        }
        const double f = floor.total();
        std::printf("%s, F5 to its window | %.3f s | %.3f s | %.2f\n", p.name, median(f5.total), f, median(f5.total) / f);
        std::printf("%s, F5: the compile beside the header alone | %.3f s | %.3f s | %.2f\n", p.name,
                    median(f5.compiling), median(floor.header), median(f5.compiling) / median(floor.header));
        std::printf("%s, F5: from the key to the compiler's start | %.1f ms | - | -\n", p.name, median(f5.toCompiler) * 1000);
        std::printf("%s, F5: from the compiler's end to the window, beside the bare start | %.1f ms | %.1f ms | %.2f\n",
                    p.name, median(f5.toWindow) * 1000, median(floor.start) * 1000, median(f5.toWindow) / median(floor.start));
        std::printf("%s, the floor's link | %.1f ms | - | -\n", p.name, median(floor.link) * 1000);
    }
    if (failed) std::fprintf(stderr, "studio_build_bench: a build did not end as expected\n");
    return failed ? 1 : 0;
}
