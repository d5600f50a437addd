// The studio's builder beside the build command: a learner's one-line change
// to Hello and to Lumidrome, built by ProgramBuilder from a copy of the
// program's folder, and by `cmake --build <build> --target <program>` after
// the same change to the real source, which is put back afterwards (on a
// signal too), and built once more untimed. Last, the builder with nothing
// changed: the executable from its cache. Then the studio's F5 as a learner
// meets it: from the key to the program's window shown (the build, then the
// program started with FORMS_SNAPSHOT, which saves its first frame and ends),
// beside `cmake --build` and the same start; once after a one-line change,
// once with nothing changed. Prints figures, asserts nothing.
//
//     studio_build_bench [runs]      # from <build>/bin; 3 runs, medians
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "build/program_build.h"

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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QString build = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    const studio::Toolchain toolchain =
        studio::Toolchain::load(QCoreApplication::applicationDirPath() + QStringLiteral("/forms-toolchain.conf"));
    if (!toolchain.usable()) {
        std::fprintf(stderr, "studio_build_bench: %s\n", toolchain.error.toLocal8Bit().constData());
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("runs: %d a side, medians; the build command changes the real source and puts it back\n", runs);
    std::printf("figure | studio builder | cmake --build | ratio\n");
    struct Program {
        const char* name;
        const char* folder;
    };
    bool failed = false;
    for (const Program& p : {Program{"Hello", "welcome"}, Program{"Lumidrome", "screen_demo"}}) {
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
    if (failed) std::fprintf(stderr, "studio_build_bench: a build did not end as expected\n");
    return failed ? 1 : 0;
}
