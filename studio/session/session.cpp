#include "session/session.h"

#include "build/program_build.h"
#include "editor/program_source.h"
#include "programs/catalogue.h"
#include "programs/learner_store.h"
#include "session/process_status.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <optional>
#include <utility>
#include <unistd.h>

namespace studio {

namespace {

// How long a program asked to close has before it is killed.
constexpr int kStopGraceMs = 2000;
// What an ended program left running has this long to end when asked.
constexpr int kLeftOverGraceMs = 2000;
// A connection that closed inside a handler waits this long for its
// process's end, which tells whether it died there.
constexpr int kCloseWaitMs = 3000;

// Programs still running when the studio closes keep running: their
// process objects are kept here, never destroyed (that would end them).
QList<QProcess*>& leftRunning() {
    static auto* kept = new QList<QProcess*>; // outlives the exit handlers too
    return *kept;
}

// The executable under the program's own name, so that its reports, its
// messages and the monitor's rows carry the name the list shows: a copy of
// Hello builds as welcome, and starts as Hello.
} // namespace

QString underName(const QString& executable, const QString& name) {
    const QFileInfo exe(executable);
    if (exe.fileName() == name)
        return executable;
    const QString link = exe.absoluteDir().filePath(name);
    QFile::remove(link);
    return QFile::link(exe.fileName(), link) ? link : executable;
}

Session::Session(const LearnerStore& store, const QString& socketFolder, QObject* parent)
    : QObject(parent), store_(store), server_(new MonitorServer(this, socketFolder)) {
    server_->onReport = [this](quint64 connection, quint64 run, const Report& r) { take(connection, run, r); };
    server_->onRefused = [this](quint64 run, MonitorServer::Refusal why) { refused(run, why); };
    server_->onBadLine = [this] { tell(&Listener::badLine); };
    server_->onClosed = [this](quint64 connection) { connectionClosed(connection); };
    watchStops_.setInterval(500);
    connect(&watchStops_, &QTimer::timeout, this, &Session::checkStops);
}

Session::~Session() {
    // Nothing is heard or told on the way out, however much is queued.
    server_->onReport = nullptr;
    server_->onRefused = nullptr;
    server_->onBadLine = nullptr;
    server_->onClosed = nullptr;
    subscribers_.clear();
    // A program under GDB ends with the studio, GDB with it.
    delete std::exchange(debugged_.gdb, nullptr);
    // What ended programs left behind is ended now rather than after the grace time.
    for (const qint64 group : std::as_const(ending_))
        if (!groupMembers(group).isEmpty())
            ::kill(pid_t(-group), SIGKILL);
    for (const Started& s : std::as_const(running_)) {
        // One 停止 was ending goes now, with all it started, rather than after the grace time.
        if (s.stopping)
            ::kill(pid_t(-s.pid), SIGKILL);
        s.process->disconnect(this);
        s.process->setParent(nullptr);
        leftRunning().append(s.process);
    }
}

QString Session::serverName() const {
    return server_->path();
}

bool Session::listening() const {
    return server_->listening();
}

QString Session::error() const {
    return server_->error();
}

void Session::subscribe(QObject* owner, Listener listener) {
    subscribers_.push_back(std::make_unique<Subscriber>(Subscriber{owner, std::move(listener)}));
    connect(owner, &QObject::destroyed, this, [this, owner] { unsubscribe(owner); });
}

void Session::unsubscribe(QObject* owner) {
    disconnect(owner, &QObject::destroyed, this, nullptr);
    for (const auto& s : subscribers_)
        if (s->owner == owner)
            s->owner = nullptr;
    // One that is hearing now goes once it has heard.
    if (telling_ == 0)
        std::erase_if(subscribers_, [](const auto& s) { return s->owner == nullptr; });
}


void Session::addNote(const QString& text) {
    tell(&Listener::note, text);
}

bool Session::send(quint64 connection, const QByteArray& line) {
    return server_->send(connection, line);
}

void Session::setState(const ProgramKey& program, const QString& text) {
    states_.insert(program, text);
    if (onStateChanged)
        onStateChanged(program);
}

void Session::setRunState(Started& s, const QString& text) {
    s.state = text;
    for (const Started& other : std::as_const(running_))
        if (other.key == s.key && other.run > s.run)
            return; // the line speaks of the newest start
    setState(s.key, text);
}

QList<qint64> Session::runningPids() const {
    QList<qint64> pids;
    for (const Started& s : running_)
        pids.append(s.pid);
    return pids;
}

int Session::handlerLine(const Run& run, const QString& handler) const {
    // The text the running program was built from, if the studio built it;
    // else its source as the studio has it.
    std::optional<QString> text;
    for (const Started& s : running_)
        if (s.run == run.id && !s.builtFrom.isEmpty())
            text = s.builtFrom;
    if (!text && debugged_.run == run.id && !debugged_.builtFrom.isEmpty())
        text = debugged_.builtFrom;
    if (!text && run.key.entry >= 0 && std::size_t(run.key.entry) < catalogue.size())
        text = readTextFile(QString::fromUtf8(catalogue[std::size_t(run.key.entry)].source));
    if (!text && !run.key.own.isEmpty())
        text = readTextFile(store_.ownSource(run.key.own));
    if (!text)
        return -1;
    for (const HandlerSpan& s : findHandlers(*text))
        if (s.name == handler)
            return s.firstLine;
    return -1;
}

// The build

void Session::setToolchain(const Toolchain& toolchain) {
    delete debugBuilder_;
    debugBuilder_ = new ProgramBuilder(toolchain.forDebugging(), this);
    debugBuilder_->onFinished = [this](const BuildResult& r) { debugBuildFinished(r); };
    delete builder_;
    builder_ = new ProgramBuilder(toolchain, this);
    builder_->onFinished = [this](const BuildResult& r) { buildFinished(r); };
}

ProgramBuilder* Session::builder() {
    if (!builder_)
        setToolchain(Toolchain::load(Toolchain::defaultFile()));
    return builder_;
}

bool Session::building() const {
    return builder_ && builder_->running();
}

bool Session::buildAndStart(const ProgramKey& key, const QString& name, const ShownSource& source) {
    // The builder builds one program at a time: this build replaces one of
    // another program still under way (or finished but not yet reported),
    // and that one's line says it will not start.
    if (!pending_.key.isNull() && !(pending_.key == key))
        setState(pending_.key, QStringLiteral("%1 的构建已取消：开始构建 %2 了").arg(pending_.name, name));
    pending_ = {key, name, source.text};
    setState(key, QStringLiteral("正在构建 %1 …").arg(name));
    if (onBuildStarted)
        onBuildStarted(name);
    builder()->build(source.file, ProgramBuilder::defaultOutputDir(source.file), source.bytes);
    return true;
}

void Session::buildFinished(const BuildResult& r) {
    // A newer build replaced it, or 停止 ended it: that one reports.
    if (r.outcome == BuildResult::Outcome::Cancelled)
        return;
    const Pending done = std::exchange(pending_, {});
    if (onBuilt)
        onBuilt(r);
    if (!r.ready()) {
        const auto errors = std::count_if(r.diagnostics.begin(), r.diagnostics.end(),
                                          [](const Diagnostic& d) { return d.kind == Diagnostic::Kind::Error; });
        setState(done.key, QStringLiteral("%1 没有构建成功：%2 个错误").arg(done.name, QString::number(errors)));
        return;
    }
    addNote(r.outcome == BuildResult::Outcome::Cached
                ? QStringLiteral("—— %1 没有改动，不用重新构建 ——").arg(done.name)
                : QStringLiteral("—— %1 构建好了，用了 %2 秒 ——").arg(done.name, QString::number(r.milliseconds / 1000.0, 'f', 1)));
    startExecutable(done.key, done.name, underName(r.executable, done.name), r.environment(), r.pictureFolder,
                    done.text);
}

// Starts and stops

bool Session::start(const ProgramKey& key, const QString& name, const QString& executable) {
    if (executable.isEmpty())
        return false;
    return startExecutable(key, name, executable, QProcessEnvironment::systemEnvironment(),
                           QFileInfo(executable).absolutePath());
}

bool Session::startExecutable(const ProgramKey& key, const QString& name, const QString& path,
                              const QProcessEnvironment& environment, const QString& workingDir,
                              const QString& builtFrom) {
    auto* process = new QProcess(this);
    process->setProgram(path);
    // A group of its own: what it starts can be found, and ended with it.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->setWorkingDirectory(workingDir);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment env = environment;
    // Without a monitor the program runs as if started alone.
    if (listening())
        env.insert(QString::fromLatin1(forms::channel::kSocketVariable), serverName());
    else
        env.remove(QString::fromLatin1(forms::channel::kSocketVariable));
    process->setProcessEnvironment(env);
    process->start();
    if (!process->waitForStarted(5000)) {
        setState(key, QStringLiteral("无法启动 %1").arg(name));
        delete process;
        return false;
    }
    const qint64 pid = process->processId();
    // Its greeting names the executable as started.
    const quint64 run = expectProcess(pid, QFileInfo(path).fileName(), key);
    running_.append({.process = process, .run = run, .key = key, .name = name, .pid = pid, .builtFrom = builtFrom});
    setRunState(running_.last(), QStringLiteral("%1 正在运行").arg(name));
    addNote(QStringLiteral("—— %1 启动 ——").arg(name));
    if (!watchStops_.isActive())
        watchStops_.start();
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus how) {
        // For a crash the toolkit gives the signal as the code.
        ended(process, code, how == QProcess::CrashExit);
    });
    return true;
}

void Session::ended(QProcess* process, int code, bool bySignal) {
    const auto it = std::find_if(running_.begin(), running_.end(), [&](const Started& s) { return s.process == process; });
    if (it == running_.end())
        return;
    const Started s = *it;
    QString text = endText(s.name, code, bySignal);
    if (s.stopping)
        text = bySignal && code == SIGKILL ? QStringLiteral("%1 已停止：它不肯结束，被强行终止").arg(s.name)
                                          : QStringLiteral("%1 已停止").arg(s.name);
    // What it left running ends with it, and the end says so.
    const QSet<qint64> left = s.killed + endLeftOvers(s.pid);
    if (!left.isEmpty())
        text = QStringLiteral("%1，另外结束了它留下的 %2 个进程").arg(text, QString::number(left.size()));
    // What the program sent before it ended comes first, then its end.
    // One that was stopped did not crash, whatever signal ended it.
    processEnded(s.run, QStringLiteral("—— %1 ——").arg(text), bySignal && !s.stopping ? signalText(code) : QString());
    running_.removeIf([process](const Started& r) { return r.process == process; });
    // The line then speaks of the newest start of the program still running, if any.
    const auto newest =
        std::find_if(running_.crbegin(), running_.crend(), [&](const Started& r) { return r.key == s.key; });
    setState(s.key, newest == running_.crend() ? text : newest->state);
    process->deleteLater();
}

QSet<qint64> Session::endLeftOvers(qint64 group) {
    const QList<qint64> members = groupMembers(group);
    if (members.isEmpty())
        return {};
    ::kill(pid_t(-group), SIGTERM);
    ending_.insert(group);
    QTimer::singleShot(kLeftOverGraceMs, this, [this, group] {
        ending_.remove(group);
        // Only while some are left: an empty group's number may be another's by now.
        if (!groupMembers(group).isEmpty())
            ::kill(pid_t(-group), SIGKILL);
    });
    return QSet<qint64>(members.cbegin(), members.cend());
}

bool Session::stop(const ProgramKey& key) {
    if (key.isNull())
        return false;
    if (debugBuilder_ && debugBuilder_->running() && debugPending_.key == key) {
        debugBuilder_->cancel();
        const QString name = std::exchange(debugPending_, {}).name;
        if (onBuildCancelled)
            onBuildCancelled();
        setState(key, QStringLiteral("%1 的构建已取消").arg(name));
        return true;
    }
    if (debugged_.gdb && debugged_.key == key) {
        debugged_.gdb->stop();
        return true;
    }
    if (building() && pending_.key == key) {
        builder_->cancel();
        const QString name = std::exchange(pending_, {}).name;
        if (onBuildCancelled)
            onBuildCancelled();
        setState(key, QStringLiteral("%1 的构建已取消").arg(name));
        return true;
    }
    for (auto it = running_.rbegin(); it != running_.rend(); ++it) {
        if (it->key != key)
            continue;
        stop(*it);
        return true;
    }
    return false;
}

void Session::stop(Started& s) {
    s.stopping = true;
    // A close request first, as the window's close box would send it.
    s.process->terminate();
    // Then the whole group, itself and all it started, if it is still there;
    // not once the process or the session has gone.
    QTimer::singleShot(kStopGraceMs, this, [this, process = QPointer<QProcess>(s.process)] {
        const auto it = std::find_if(running_.begin(), running_.end(), [&](const Started& r) { return r.process == process; });
        if (!process || it == running_.end() || process->state() == QProcess::NotRunning)
            return;
        for (const qint64 pid : groupMembers(it->pid))
            if (pid != it->pid)
                it->killed.insert(pid);
        ::kill(pid_t(-it->pid), SIGKILL);
    });
    setRunState(s, QStringLiteral("正在停止 %1 …").arg(s.name));
}

void Session::stopAll(const ProgramKey& key) {
    if (building() && pending_.key == key) {
        builder_->cancel();
        pending_ = {};
    }
    if (debugBuilder_ && debugPending_.key == key) {
        debugBuilder_->cancel();
        debugPending_ = {};
    }
    if (debugged_.gdb && debugged_.key == key)
        endDebugging({.reason = DebugEnd::Reason::Stopped});
    for (Started& s : running_)
        if (s.key == key && !s.stopping)
            stop(s);
}

void Session::checkStops() {
    if (running_.isEmpty()) {
        watchStops_.stop();
        return;
    }
    for (Started& s : running_) {
        const bool stopped = isStopped(s.pid);
        if (stopped == s.stopped)
            continue;
        s.stopped = stopped;
        const QString text = stopped ? QStringLiteral("%1 暂停中").arg(s.name) : QStringLiteral("%1 正在运行").arg(s.name);
        setRunState(s, text);
        addNote(QStringLiteral("—— %1 ——").arg(stopped ? text : QStringLiteral("%1 继续运行").arg(s.name)));
    }
}

// What the programs send

quint64 Session::expectProcess(qint64 pid, const QString& program, const ProgramKey& key) {
    const quint64 id = ++lastRun_;
    runs_.insert(id, {id, pid, program, key});
    server_->expect(pid, program, id);
    return id;
}

void Session::refused(quint64 run, MonitorServer::Refusal why) {
    const auto it = runs_.constFind(run);
    if (it == runs_.cend())
        return;
    // Said once for each start and reason; the count is said at its end.
    ++refusedOf_[run];
    const quint64 said = 1ull << int(why);
    if (told_.value(run) & said)
        return;
    told_[run] |= said;
    addNote(why == MonitorServer::Refusal::TooMany
                ? QStringLiteral("—— %1 打开的连接超过 %2 个，多出的都被拒绝 ——")
                      .arg(it->program, QString::number(MonitorServer::kMaxPerProgram))
                : QStringLiteral("—— %1 的一个连接没有用它自己的名字报到，已拒绝 ——").arg(it->program));
}

void Session::take(quint64 connection, quint64 run, const Report& r) {
    const auto started = runs_.constFind(run);
    if (started == runs_.cend())
        return;
    if (r.kind == Report::Greeting) {
        connections_.insert(connection, {run, started->key, {}});
        return;
    }
    // Which handler runs now: a begin opens one; an end closes the innermost
    // of that name and start, and any opened inside it and not closed have
    // lost their end.
    const auto c = r.kind == Report::Begin || r.kind == Report::Event ? connections_.find(connection)
                                                                       : connections_.end();
    if (c != connections_.end() && r.kind == Report::Begin) {
        c->open.push_back({r.handler, r.ms});
    } else if (c != connections_.end()) {
        const auto match = std::find_if(c->open.rbegin(), c->open.rend(), [&](const Connection::Open& o) {
            return o.handler == r.handler && o.ms == r.ms;
        });
        if (match != c->open.rend())
            c->open.erase(std::prev(match.base()), c->open.end());
    }
    // The run is copied: a listener may end it.
    const Run from = *started;
    tell(&Listener::report, connection, from, r);
}

void Session::connectionClosed(quint64 connection) {
    tell(&Listener::closed, connection);
    const auto it = connections_.constFind(connection);
    if (it == connections_.cend())
        return;
    // Closed inside a handler: whether it died there is told by its end.
    if (finishing_.contains(it->run))
        return; // processEnded finishes it
    QTimer::singleShot(kCloseWaitMs, this, [this, connection] {
        const auto c = connections_.constFind(connection);
        if (c == connections_.cend())
            return;
        const ProgramKey key = c->key;
        connections_.remove(connection);
        tell(&Listener::finished, connection, key, static_cast<const DiedIn*>(nullptr));
    });
}

void Session::processEnded(quint64 run, const QString& note, const QString& crash) {
    const Run ended = runs_.value(run);
    if (ended.id) {
        finishing_.insert(run);
        server_->drain(ended.pid);
        QList<std::pair<quint64, Connection>> finished;
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (it->run != run) {
                ++it;
                continue;
            }
            finished.append({it.key(), std::move(*it)});
            it = connections_.erase(it);
        }
        for (const auto& [connection, c] : std::as_const(finished)) {
            // It died in the innermost handler that had not returned.
            std::optional<DiedIn> died;
            if (!crash.isEmpty() && !c.open.empty())
                died = DiedIn{crash, c.open.back().handler, c.open.back().ms, handlerLine(ended, c.open.back().handler)};
            tell(&Listener::finished, connection, c.key, died ? &*died : static_cast<const DiedIn*>(nullptr));
        }
        finishing_.remove(run);
        runs_.remove(run);
        const qint64 refusedCount = refusedOf_.take(run);
        told_.remove(run);
        if (refusedCount > 1)
            addNote(QStringLiteral("—— %1 共有 %2 个连接被拒绝 ——").arg(ended.program, QString::number(refusedCount)));
    }
    addNote(note);
}

} // namespace studio
