#include "session/session.h"

#include "build/program_build.h"
#include "editor/program_source.h"
#include "programs/catalogue.h"
#include "programs/learner_store.h"
#include "session/process_status.h"
#include "session/stack_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <optional>
#include <utility>
#include <sys/prctl.h>
#include <unistd.h>

namespace studio {

namespace {

// How long a program asked to close has to run its Unload and end before
// it is ended by a signal; and how long it has then before it is killed.
constexpr int kCloseGraceMs = 1000;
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
QString underName(const QString& executable, const QString& name) {
    const QFileInfo exe(executable);
    if (exe.fileName() == name)
        return executable;
    const QString link = exe.absoluteDir().filePath(name);
    QFile::remove(link);
    return QFile::link(exe.fileName(), link) ? link : executable;
}

} // namespace

Session::Session(const LearnerStore& store, const QString& socketFolder, QObject* parent)
    : QObject(parent), store_(store), server_(new MonitorServer(this, socketFolder)) {
    server_->onReport = [this](quint64 connection, quint64 run, const Report& r) { take(connection, run, r); };
    server_->onRefused = [this](quint64 run, MonitorServer::Refusal why) { refused(run, why); };
    server_->onBadLine = [this] { tell(&Listener::badLine); };
    server_->onClosed = [this](quint64 connection) { connectionClosed(connection); };
    watchStops_.setInterval(500);
    connect(&watchStops_, &QTimer::timeout, this, &Session::checkStops);
    debuggerTimeoutMs_ = StackReader::kTimeoutMs;
    // Only while some handler has not returned.
    watchBusy_.setInterval(250);
    connect(&watchBusy_, &QTimer::timeout, this, &Session::checkBusy);
}

Session::~Session() {
    // Nothing is heard or told on the way out, however much is queued.
    server_->onReport = nullptr;
    server_->onRefused = nullptr;
    server_->onBadLine = nullptr;
    server_->onClosed = nullptr;
    subscribers_.clear();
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

template <typename Event, typename... Args>
void Session::tell(Event Listener::*event, const Args&... args) {
    // A listener may subscribe or go while it hears: the list may grow, and
    // shrinks only once nobody hears.
    ++telling_;
    for (std::size_t i = 0; i < subscribers_.size(); ++i) {
        const Subscriber& s = *subscribers_[i];
        if (s.owner && s.listener.*event)
            (s.listener.*event)(args...);
    }
    if (--telling_ == 0)
        std::erase_if(subscribers_, [](const auto& s) { return s->owner == nullptr; });
}

void Session::addNote(const QString& text) {
    tell(&Listener::note, text);
}

bool Session::send(quint64 connection, const QByteArray& line) {
    return server_->send(connection, line);
}

QString Session::state(const ProgramKey& program) const {
    const auto busy = busyStates_.constFind(program);
    return busy != busyStates_.cend() ? *busy : states_.value(program);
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
    delete builder_;
    builder_ = new ProgramBuilder(toolchain, this);
    builder_->onFinished = [this](const BuildResult& r) { buildFinished(r); };
}

void Session::setDebugger(const QString& program, int timeoutMs) {
    debugger_ = program;
    debuggerTimeoutMs_ = timeoutMs;
}

ProgramBuilder* Session::builder() {
    if (!builder_)
        setToolchain(Toolchain::load(Toolchain::defaultFile()));
    return builder_;
}

bool Session::building() const {
    return builder_ && builder_->running();
}

bool Session::buildAndStart(const ProgramKey& key, const QString& name, const ShownSource& source, Copy copy) {
    // The builder builds one program at a time: this build replaces one of
    // another program still under way (or finished but not yet reported),
    // and that one's line says it will not start.
    if (!pending_.key.isNull() && !(pending_.key == key))
        setState(pending_.key, QStringLiteral("%1 的构建已取消：开始构建 %2 了").arg(pending_.name, name));
    pending_ = {key, name, source.text, copy};
    // The copy it replaces goes while it builds.
    if (copy == Copy::Replace)
        stopCopies(key);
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
                    done.text, done.copy);
}

// Starts and stops

bool Session::start(const ProgramKey& key, const QString& name, const QString& executable, Copy copy) {
    if (executable.isEmpty())
        return false;
    return startExecutable(key, name, executable, QProcessEnvironment::systemEnvironment(),
                           QFileInfo(executable).absolutePath(), QString(), copy);
}

bool Session::isRunning(const ProgramKey& key) const {
    return std::any_of(running_.cbegin(), running_.cend(), [&](const Started& s) { return s.key == key; });
}

bool Session::stopCopies(const ProgramKey& key) {
    bool any = false;
    for (Started& s : running_) {
        if (s.key != key)
            continue;
        any = true;
        stop(s);
    }
    return any;
}

bool Session::startExecutable(const ProgramKey& key, const QString& name, const QString& path,
                              const QProcessEnvironment& environment, const QString& workingDir,
                              const QString& builtFrom, Copy copy) {
    // The copy it replaces ends first (its Unload runs); this one starts as it goes.
    if (copy == Copy::Replace && !key.isNull() && isRunning(key)) {
        replacing_.insert(key, {name, path, environment, workingDir, builtFrom});
        stopCopies(key);
        setState(key, QStringLiteral("%1 正在重新启动：先结束正在运行的那一个 …").arg(name));
        return true;
    }
    auto* process = new QProcess(this);
    process->setProgram(path);
    // A group of its own: what it starts can be found, and ended with it.
    // The studio and what it starts (the debugger that reads where a stuck
    // handler stands) may look into it, wherever the system restricts that.
    const qint64 studio = QCoreApplication::applicationPid();
    process->setChildProcessModifier([studio] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(studio), 0, 0, 0);
    });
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
    if (onStarted)
        onStarted(key);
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
    if (s.stopping) {
        text = QStringLiteral("%1 已停止").arg(s.name);
        if (!s.stuckAt.isEmpty())
            text += QStringLiteral("，停在 %1").arg(s.stuckAt);
        if (bySignal && code == SIGKILL)
            text += QStringLiteral("：它不肯结束，被强行终止");
    }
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
    checkBusy();
    // The start that replaces it, once no copy is left.
    if (newest == running_.crend() && replacing_.contains(s.key)) {
        const Waiting next = replacing_.take(s.key);
        startExecutable(s.key, next.name, next.path, next.environment, next.workingDir, next.builtFrom, Copy::Another);
    }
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
    if (building() && pending_.key == key) {
        builder_->cancel();
        const QString name = std::exchange(pending_, {}).name;
        if (onBuildCancelled)
            onBuildCancelled();
        setState(key, QStringLiteral("%1 的构建已取消").arg(name));
        return true;
    }
    // A start waiting for its copy to end is not made.
    const bool waiting = replacing_.remove(key) > 0;
    for (auto it = running_.rbegin(); it != running_.rend(); ++it) {
        if (it->key != key || it->stopping)
            continue;
        stop(*it);
        return true;
    }
    return waiting;
}

Session::Started* Session::startOf(const QProcess* process) {
    if (!process)
        return nullptr;
    const auto it = std::find_if(running_.begin(), running_.end(), [&](const Started& r) { return r.process == process; });
    return it == running_.end() || process->state() == QProcess::NotRunning ? nullptr : &*it;
}

void Session::stop(Started& s) {
    if (s.stopping)
        return;
    s.stopping = true;
    checkBusy();
    setRunState(s, QStringLiteral("正在停止 %1 …").arg(s.name));
    // Closed first, as its window's close box would close it: its Unload runs.
    int asked = 0;
    const QByteArray close = commandLine(forms::channel::Verb::Close);
    for (auto it = connections_.cbegin(); it != connections_.cend(); ++it)
        if (it->run == s.run && server_->send(it.key(), close))
            ++asked;
    if (asked == 0) {
        terminate(s);
        return;
    }
    QTimer::singleShot(kCloseGraceMs, this, [this, process = QPointer<QProcess>(s.process)] {
        Started* left = startOf(process);
        if (!left)
            return;
        // Still inside a handler: where it stands is read before it goes.
        for (const Connection& c : std::as_const(connections_))
            if (c.run == left->run && !c.open.empty())
                return locate(*left, c.open.back().handler);
        terminate(*left);
    });
}

void Session::terminate(Started& s) {
    if (s.terminated)
        return;
    s.terminated = true;
    s.process->terminate();
    // Then the whole group, itself and all it started, if it is still there;
    // not once the process or the session has gone.
    QTimer::singleShot(kStopGraceMs, this, [this, process = QPointer<QProcess>(s.process)] {
        Started* left = startOf(process);
        if (!left)
            return;
        for (const qint64 pid : groupMembers(left->pid))
            if (pid != left->pid)
                left->killed.insert(pid);
        ::kill(pid_t(-left->pid), SIGKILL);
    });
}

void Session::locate(Started& s, const QString& handler) {
    setRunState(s, QStringLiteral("正在停止 %1：先看看它停在哪里 …").arg(s.name));
    auto* reader = new StackReader(this);
    reader->setDebugger(debugger_);
    reader->setTimeout(debuggerTimeoutMs_);
    const QString name = s.name;
    const QString source = sourceNameOf(s.key);
    reader->read(s.pid, [this, reader, name, handler, source, process = QPointer<QProcess>(s.process)](
                            const std::optional<QList<StackFrame>>& frames, const QString& failure) {
        reader->deleteLater();
        QString why = failure;
        std::optional<StackPlace> place;
        if (frames) {
            place = placeIn(*frames, handler, source);
            if (!place)
                why = QStringLiteral("它的调用栈里没有这个程序的行号");
        }
        QString where;
        if (place) {
            where = QStringLiteral("%1 第 %2 行").arg(place->function, QString::number(place->line));
            if (place->function != handler)
                where += QStringLiteral("（%1 调用的）").arg(handler);
        }
        addNote(place ? QStringLiteral("—— %1 停在 %2 ——").arg(name, where)
                      : QStringLiteral("—— 没能读出 %1 停在 %2 的哪一行：%3 ——").arg(name, handler, why));
        if (Started* left = startOf(process)) {
            left->stuckAt = place ? where : QStringLiteral("%1 里（没能读出哪一行）").arg(handler);
            terminate(*left);
        }
    });
}

QString Session::sourceNameOf(const ProgramKey& key) const {
    if (key.entry >= 0 && std::size_t(key.entry) < catalogue.size())
        return QFileInfo(QString::fromUtf8(catalogue[std::size_t(key.entry)].source)).fileName();
    if (!key.own.isEmpty())
        return QFileInfo(store_.ownSource(key.own)).fileName();
    return {};
}

void Session::stopAll(const ProgramKey& key) {
    if (building() && pending_.key == key) {
        builder_->cancel();
        pending_ = {};
    }
    replacing_.remove(key);
    stopCopies(key);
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
        c->open.push_back({r.handler, r.ms, {}});
        c->open.back().since.start();
        if (!watchBusy_.isActive())
            watchBusy_.start();
    } else if (c != connections_.end()) {
        const auto match = std::find_if(c->open.rbegin(), c->open.rend(), [&](const Connection::Open& o) {
            return o.handler == r.handler && o.ms == r.ms;
        });
        if (match != c->open.rend())
            c->open.erase(std::prev(match.base()), c->open.end());
        if (c->open.empty() && !busyStates_.isEmpty())
            checkBusy();
    }
    // The run is copied: a listener may end it.
    const Run from = *started;
    tell(&Listener::report, connection, from, r);
}

std::optional<Session::Busy> Session::busy(quint64 connection) const {
    const auto c = connections_.constFind(connection);
    if (c == connections_.cend() || c->open.empty())
        return std::nullopt;
    const qint64 ms = c->open.back().since.elapsed();
    if (ms <= kBusyMs)
        return std::nullopt;
    return Busy{c->open.back().handler, ms};
}

void Session::checkBusy() {
    QHash<ProgramKey, QString> now;
    bool open = false;
    for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) {
        if (it->open.empty())
            continue;
        open = true;
        const auto started = std::find_if(running_.cbegin(), running_.cend(), [&](const Started& s) { return s.run == it->run; });
        // One being stopped says so instead.
        if (started == running_.cend() || started->stopping)
            continue;
        const Connection::Open& innermost = it->open.back();
        const qint64 ms = innermost.since.elapsed();
        if (ms <= kBusyMs)
            continue;
        now.insert(it->key, QStringLiteral("%1：%2 已经运行了 %3 秒，还没有返回")
                                .arg(started->name, innermost.handler, QString::number(ms / 1000)));
    }
    if (!open)
        watchBusy_.stop();
    QSet<ProgramKey> changed;
    for (auto it = busyStates_.cbegin(); it != busyStates_.cend(); ++it)
        if (now.value(it.key()) != *it)
            changed.insert(it.key());
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (busyStates_.value(it.key()) != *it)
            changed.insert(it.key());
    if (changed.isEmpty())
        return;
    busyStates_ = std::move(now);
    if (onStateChanged)
        for (const ProgramKey& key : std::as_const(changed))
            onStateChanged(key);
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
