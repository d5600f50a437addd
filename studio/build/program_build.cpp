#include "build/program_build.h"

#include "base/file_write.h"
#include "base/kinds.h"
#include "build/form_names.h"
#include "editor/program_source.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace studio {

Toolchain Toolchain::load(const QString& file) {
    Toolchain t;
    t.file = file;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        t.error = QStringLiteral("没有找到编译工具的说明文件 %1").arg(file);
        return t;
    }
    const QDir base = QFileInfo(file).absoluteDir();
    const auto folder = [&](const QString& value) {
        return value.isEmpty() ? QString() : QDir::cleanPath(base.absoluteFilePath(value));
    };
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == u"compiler") t.compiler = value;
        else if (key == u"include") t.includeDir = folder(value);
        else if (key == u"pch") t.pchDir = folder(value);
        else if (key == u"lib") t.libDir = folder(value);
        else if (key == u"flags") t.flags = value.split(u' ', Qt::SkipEmptyParts);
        else if (key == u"link_flags") t.linkFlags = value.split(u' ', Qt::SkipEmptyParts);
        else if (key == u"debug_flags") t.debugFlags = value.split(u' ', Qt::SkipEmptyParts);
        else if (key == u"debug_pch") t.debugPchDir = folder(value);
    }
    // A linker the file names that this system lacks (the package installed
    // without it): gold in its place, else the compiler's own.
    for (QString& flag : t.linkFlags) {
        const QString kUseLinker = QStringLiteral("-fuse-ld=");
        if (!flag.startsWith(kUseLinker) || !QStandardPaths::findExecutable(QStringLiteral("ld.") + flag.mid(kUseLinker.size())).isEmpty())
            continue;
        flag = QStandardPaths::findExecutable(QStringLiteral("ld.gold")).isEmpty() ? QString() : kUseLinker + QStringLiteral("gold");
    }
    t.linkFlags.removeAll(QString());
    if (t.compiler.isEmpty() || !QFileInfo(t.compiler).isExecutable())
        t.error = QStringLiteral("编译器 %1 不能运行").arg(t.compiler);
    else if (!QFileInfo::exists(t.includeDir + QStringLiteral("/forms/forms.h")))
        t.error = QStringLiteral("在 %1 里没有 forms/forms.h").arg(t.includeDir);
    else if (!QFileInfo::exists(t.libDir + QStringLiteral("/libforms.so")) ||
             !QFileInfo::exists(t.libDir + QStringLiteral("/libforms_main.a")))
        t.error = QStringLiteral("在 %1 里没有 libforms.so 和 libforms_main.a").arg(t.libDir);
    return t;
}

QString Toolchain::defaultFile() {
    // The build's lies beside the studio; the install's where the install put it.
    const QDir here(QCoreApplication::applicationDirPath());
    const QString built = here.filePath(QStringLiteral("forms-toolchain.conf"));
    if (QFileInfo::exists(built)) return built;
    return QDir::cleanPath(here.filePath(QStringLiteral(FORMS_STUDIO_INSTALLED_CONF)));
}

QStringList Toolchain::arguments(const QString& source, const QString& executable) const {
    QStringList args = flags;
    // JSON diagnostics, and a word when the precompiled header cannot be used.
    args << QStringLiteral("-fdiagnostics-format=json") << QStringLiteral("-Winvalid-pch");
    // Included first, so the precompiled header counts even when the source
    // includes a standard header before forms/forms.h.
    if (!pchDir.isEmpty() && QFileInfo::exists(pchDir + QStringLiteral("/forms/forms.h.gch")))
        args << QStringLiteral("-I") + pchDir << QStringLiteral("-include") << QStringLiteral("forms/forms.h");
    args << QStringLiteral("-I") + includeDir << source << QStringLiteral("-o") << executable
         << QStringLiteral("-L") + libDir << QStringLiteral("-lforms_main") << QStringLiteral("-lforms")
         << QStringLiteral("-Wl,-rpath,") + libDir;
    args << linkFlags;
    return args;
}

QByteArray Toolchain::fingerprint() const {
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QStringList({compiler, includeDir, pchDir, libDir, flags.join(u' '), linkFlags.join(u' ')})
                  .join(u'\n').toUtf8());
    // A rebuilt runtime or header: its size and time are enough to tell.
    for (const QString& f : {libDir + QStringLiteral("/libforms.so"), libDir + QStringLiteral("/libforms_main.a"),
                             pchDir + QStringLiteral("/forms/forms.h.gch"), includeDir + QStringLiteral("/forms/forms.h")}) {
        const QFileInfo info(f);
        h.addData(QStringLiteral("\n%1 %2 %3").arg(f, QString::number(info.size()), QString::number(info.lastModified().toMSecsSinceEpoch())).toUtf8());
    }
    return h.result();
}

Toolchain Toolchain::forDebugging() const {
    Toolchain t = *this;
    if (!debugFlags.isEmpty()) {
        t.flags = debugFlags;
    } else {
        // A toolchain file from before the debugger: the same, unoptimised, with no header of its own.
        t.flags.removeIf([](const QString& f) { return f.startsWith(QStringLiteral("-O")) || f.startsWith(QStringLiteral("-g")); });
        t.flags << QStringLiteral("-O0") << QStringLiteral("-g");
    }
    t.pchDir = debugPchDir;
    return t;
}

bool BuildResult::hasErrors() const {
    return std::any_of(diagnostics.begin(), diagnostics.end(),
                       [](const Diagnostic& d) { return d.kind == Diagnostic::Kind::Error; });
}

QProcessEnvironment BuildResult::environment(QProcessEnvironment base) const {
    base.insert(QStringLiteral("FORMS_PICTURES"), pictureFolder);
    return base;
}

namespace {

bool isPicture(const QFileInfo& f) {
    static const QStringList kinds = {"bmp", "gif", "ico", "png", "jpg", "jpeg"};
    return f.isFile() && kinds.contains(f.suffix().toLower());
}

// The source, the pictures beside it and the toolchain, as one hash.
QByteArray buildKey(const Toolchain& toolchain, const QByteArray& source, const QDir& folder) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(toolchain.fingerprint());
    h.addData(QByteArray::number(source.size()) + '\n');
    h.addData(source);
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& f : files) {
        if (!isPicture(f)) continue;
        QFile picture(f.absoluteFilePath());
        if (!picture.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = picture.readAll();
        h.addData(f.fileName().toUtf8() + '\n' + QByteArray::number(bytes.size()) + '\n');
        h.addData(bytes);
    }
    return h.result().toHex();
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a key entry says of a file of its build (the executable, the log):
// its size and a hash of its bytes.
QByteArray bytesStamp(const QByteArray& bytes) {
    return QByteArray::number(bytes.size()) + ' ' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}
// The executable's, read from disk. Empty when the file cannot be read whole.
QByteArray executableStamp(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f) || !f.atEnd())
        return {};
    return QByteArray::number(f.size()) + ' ' + h.result().toHex();
}

// The key entry: the build's key, then the executable's stamp and the log's,
// a line each. The entry is written without waiting for the disk: what a
// crash leaves of it is checked against these before it is used.
QByteArray keyEntry(const QByteArray& key, const QByteArray& stamp, const QByteArray& logStamp) {
    return key + '\n' + stamp + '\n' + logStamp + '\n';
}

// Whether the executable and the log are the ones the entry's build made
// from this key. A cheap size check first: a file cut short is told without
// reading it.
bool cacheHolds(const QByteArray& entry, const QByteArray& key, const QString& executable, const QByteArray& log) {
    const QList<QByteArray> lines = entry.split('\n');
    if (lines.size() < 3 || lines[0] != key || lines[2] != bytesStamp(log))
        return false;
    const QFileInfo exe(executable);
    const QList<QByteArray> stamp = lines[1].split(' ');
    if (!exe.isFile() || !exe.isExecutable() || stamp.size() != 2 || stamp[0] != QByteArray::number(exe.size()))
        return false;
    return executableStamp(executable) == lines[1];
}

// A source text for the compiler whose errors name the source file itself.
QByteArray placedAt(const QString& source, const QByteArray& text) {
    QByteArray name = QFile::encodeName(source);
    name.replace('\\', "\\\\").replace('"', "\\\"");
    // The compiler passes over a byte order mark only at the very start.
    const QByteArray bom = "\xEF\xBB\xBF";
    const bool marked = text.startsWith(bom);
    return (marked ? bom : QByteArray()) + "#line 1 \"" + name + "\"\n" + (marked ? text.mid(3) : text);
}

qint64 steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The studio's errors, each with the compiler's errors at its line, or at a
// line using the control it is about, under it (they are the same mistake
// seen by the compiler), then the rest.
QList<Diagnostic> withStudioErrors(const QList<Diagnostic>& studio, const QList<Diagnostic>& compiler, const QString& text) {
    if (studio.isEmpty()) return compiler;
    const QStringList lines = text.split(u'\n');
    static const QRegularExpression quoted(QStringLiteral(R"re(\("([^"]*)"\))re"));
    // The compiler's list in blocks: a mistake, its notes and follow-ons.
    QList<QList<Diagnostic>> blocks;
    for (const Diagnostic& d : compiler) {
        if (blocks.isEmpty() || (d.kind != Diagnostic::Kind::Note && !d.followOn)) blocks.append(QList<Diagnostic>());
        blocks.last().append(d);
    }
    QList<Diagnostic> out;
    QList<bool> taken(blocks.size(), false);
    for (const Diagnostic& s : studio) {
        out.append(s);
        // The control's name, from the call the message quotes: Get<Label>("Name").
        const QString name = quoted.match(s.message).captured(1);
        const QRegularExpression uses(QStringLiteral(R"(\b%1\b)").arg(QRegularExpression::escape(name)));
        for (qsizetype b = 0; b < blocks.size(); ++b) {
            const Diagnostic& head = blocks[b].first();
            if (taken[b] || head.kind != Diagnostic::Kind::Error ||
                QFileInfo(head.file).absoluteFilePath() != QFileInfo(s.file).absoluteFilePath())
                continue;
            if (head.line != s.line && (name.isEmpty() || !uses.match(lines.value(head.line - 1)).hasMatch()))
                continue;
            taken[b] = true;
            for (Diagnostic d : blocks[b]) {
                if (d.kind != Diagnostic::Kind::Note) {
                    d.followOn = true;
                    d.explanation.clear();
                }
                out.append(d);
            }
        }
    }
    for (qsizetype b = 0; b < blocks.size(); ++b)
        if (!taken[b]) out += blocks[b];
    return out;
}

Diagnostic studioError(const QString& message) {
    Diagnostic d;
    d.message = message;
    d.fromStudio = true;
    return d;
}

}  // namespace

// One build under way: where its pieces go.
struct ProgramBuilder::Job {
    BuildResult result;
    QString sourceText;
    QString executable;  // the finished program
    QString partial;     // what the compiler writes; renamed to executable once whole
    QString keyFile;     // the key of the build the executable came from
    QString logFile;     // the compiler's output of that build
    QString textFile;    // the text compiled, when it is not the source file's
    QList<Diagnostic> studioErrors;  // found before the compiler ran: the program cannot start
    QByteArray key;
    QElapsedTimer clock;
};

ProgramBuilder::ProgramBuilder(Toolchain toolchain, QObject* parent)
    : QObject(parent), toolchain_(std::move(toolchain)) {}

ProgramBuilder::~ProgramBuilder() {
    stopProcess();
    delete job_;
}

bool ProgramBuilder::running() const { return process_ != nullptr; }

QString ProgramBuilder::defaultOutputDir(const QString& source) {
    const QByteArray where = QCryptographicHash::hash(QFileInfo(source).absoluteFilePath().toUtf8(),
                                                      QCryptographicHash::Sha256).toHex().left(16);
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/builds/") +
           QString::fromLatin1(where);
}

QString ProgramBuilder::defaultDebugOutputDir(const QString& source) {
    return defaultOutputDir(source) + QStringLiteral("/debug");
}

void ProgramBuilder::build(const QString& sourcePath, const QString& outputDir) {
    build(sourcePath, outputDir, readAll(QFileInfo(sourcePath).absoluteFilePath()));
}

void ProgramBuilder::build(const QString& sourcePath, const QString& outputDir, const QByteArray& bytes) {
    if (running()) cancel();
    ++generation_;
    delete job_;
    job_ = new Job;
    Job& job = *job_;
    job.clock.start();
    const QFileInfo source(sourcePath);
    BuildResult& r = job.result;
    r.source = source.absoluteFilePath();
    r.pictureFolder = source.absolutePath();

    job.sourceText = QString::fromUtf8(bytes);
    if (!toolchain_.usable()) {
        r.diagnostics.append(studioError(toolchain_.error));
        finish(r);
        return;
    }
    if (!source.isFile()) {
        r.diagnostics.append(studioError(QStringLiteral("没有程序文件 %1").arg(r.source)));
        finish(r);
        return;
    }
    QDir out(outputDir);
    if (!out.mkpath(QStringLiteral("."))) {
        r.diagnostics.append(studioError(QStringLiteral("不能建立文件夹 %1").arg(outputDir)));
        finish(r);
        return;
    }
    const QString base = source.completeBaseName();
    job.executable = out.absoluteFilePath(base);
    job.keyFile = job.executable + QStringLiteral(".key");
    job.logFile = job.executable + QStringLiteral(".log");
    job.key = buildKey(toolchain_, bytes, source.absoluteDir());
    // A Get of a control the form table does not hold compiles, and the
    // program would stop at its start: said at its line now. The compiler
    // still runs, so that its errors come in the same list.
    job.studioErrors = controlNameMistakes(ProgramSource(job.sourceText), r.source, Kinds::runtime());

    // Unchanged since its last successful build, and what that built still
    // whole: start it. A changed or damaged executable is built again.
    if (const QByteArray log = readAll(job.logFile);
        job.studioErrors.isEmpty() && cacheHolds(readAll(job.keyFile), job.key, job.executable, log)) {
        r.outcome = BuildResult::Outcome::Cached;
        r.executable = job.executable;
        r.command = QStringList{toolchain_.compiler} + toolchain_.arguments(r.source, job.executable);
        r.compilerOutput = QString::fromUtf8(log);
        r.diagnostics = parseCompilerOutput(log, r.source, job.sourceText, toolchain_.includeDir);
        r.diagnostics += unconnectedHandlers(job.sourceText, r.source);
        finish(r);
        return;
    }

    // What a cancelled or crashed build left behind is never a program.
    for (const QString& old : out.entryList({QStringLiteral(".%1.part-*").arg(base)}, QDir::Files | QDir::Hidden))
        out.remove(old);
    job.partial = out.absoluteFilePath(QStringLiteral(".%1.part-%2").arg(base, QString::number(QCoreApplication::applicationPid())));
    QString compiled = r.source;
    if (readAll(r.source) != bytes) {
        // The text is not the file's: it is compiled from a file of the build's own.
        job.textFile = out.absoluteFilePath(QStringLiteral(".%1.text-%2.cpp").arg(base, QString::number(QCoreApplication::applicationPid())));
        WriteFailure failure;
        // Gone with the build: nothing to wait for the disk for.
        if (!writeFileWhole(job.textFile, placedAt(r.source, bytes), &failure, Sync::Unsynced)) {
            r.diagnostics.append(studioError(failure.message()));
            finish(r);
            return;
        }
        compiled = job.textFile;
    }
    const QStringList args = toolchain_.arguments(compiled, job.partial);
    r.command = QStringList{toolchain_.compiler} + args;

    process_ = new QProcess(this);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setWorkingDirectory(r.pictureFolder);
    // The compiler's words untranslated and with plain quotes, as the
    // explanations expect them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.remove(QStringLiteral("LANGUAGE"));
    env.remove(QStringLiteral("GCC_COLORS"));
    process_->setProcessEnvironment(env);
    // Its own process group, so that a cancel ends the compiler's helpers too.
    process_->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(process_, &QProcess::started, this, [this] { job_->result.compilerStarted = steadyNow(); });
    connect(process_, &QProcess::finished, this,
            [this](int code, QProcess::ExitStatus status) { processEnded(code, status == QProcess::CrashExit); });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) processEnded(-1, true);
    });
    process_->start(toolchain_.compiler, args);
}

void ProgramBuilder::processEnded(int exitCode, bool crashed) {
    if (!process_ || !job_) return;
    Job& job = *job_;
    BuildResult& r = job.result;
    r.compilerEnded = steadyNow();
    const bool started = process_->error() != QProcess::FailedToStart;
    const QByteArray output = process_->readAll();
    process_->disconnect(this);
    process_->deleteLater();
    process_ = nullptr;

    r.compilerOutput = QString::fromUtf8(output);
    r.diagnostics = withStudioErrors(job.studioErrors, parseCompilerOutput(output, r.source, job.sourceText, toolchain_.includeDir),
                                     job.sourceText);
    if (!started)
        r.diagnostics.append(studioError(QStringLiteral("编译器 %1 不能启动").arg(toolchain_.compiler)));
    else if (crashed)
        r.diagnostics.append(studioError(QStringLiteral("编译器意外结束")));
    r.diagnostics += unconnectedHandlers(job.sourceText, r.source);

    if (started && !crashed && exitCode == 0 && job.studioErrors.isEmpty() && QFileInfo::exists(job.partial)) {
        // The old key goes first: an executable is never paired with the key
        // of another build, whatever step a crash interrupts.
        QFile::remove(job.keyFile);
        const QByteArray stamp = executableStamp(job.partial);
        if (std::rename(QFile::encodeName(job.partial).constData(), QFile::encodeName(job.executable).constData()) == 0) {
            // The key last, and only after its log: a key names a whole entry.
            // Unreadable, the executable cannot be checked next time: no
            // entry, so it is built again. Neither waits for the disk, as the
            // program waits to start: the key's stamps tell a damaged entry.
            WriteFailure failure;
            if (!writeFileWhole(job.logFile, output, &failure, Sync::Unsynced) ||
                (!stamp.isEmpty() &&
                 !writeFileWhole(job.keyFile, keyEntry(job.key, stamp, bytesStamp(output)), &failure, Sync::Unsynced))) {
                Diagnostic d = studioError(QStringLiteral("程序构建好了，可是构建的缓存没有存下：%1。下次运行会重新构建。").arg(failure.message()));
                d.kind = Diagnostic::Kind::Warning;
                r.diagnostics.append(d);
            }
            r.outcome = BuildResult::Outcome::Built;
            r.executable = job.executable;
        } else {
            r.diagnostics.append(studioError(QStringLiteral("不能写入 %1").arg(job.executable)));
        }
    }
    QFile::remove(job.partial);
    if (!job.textFile.isEmpty()) QFile::remove(job.textFile);
    finish(r);
}

void ProgramBuilder::stopProcess() {
    if (!process_) return;
    process_->disconnect(this);
    const qint64 pid = process_->processId();
    if (pid > 0) ::kill(static_cast<pid_t>(-pid), SIGKILL);
    process_->kill();
    process_->waitForFinished(2000);
    delete process_;
    process_ = nullptr;
    if (job_) {
        QFile::remove(job_->partial);
        if (!job_->textFile.isEmpty()) QFile::remove(job_->textFile);
    }
}

void ProgramBuilder::cancel() {
    if (!process_ || !job_) return;
    stopProcess();
    BuildResult r = job_->result;
    r.outcome = BuildResult::Outcome::Cancelled;
    r.executable.clear();
    finish(r);
}

void ProgramBuilder::finish(BuildResult result) {
    if (job_) result.milliseconds = job_->clock.elapsed();
    // Reported from the event loop, after the caller's build() or cancel() returned.
    QTimer::singleShot(0, this, [this, result = std::move(result), generation = generation_] {
        if (generation == generation_ || result.outcome == BuildResult::Outcome::Cancelled)
            if (onFinished) onFinished(result);
    });
}

}  // namespace studio
