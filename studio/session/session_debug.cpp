// The session's debugged start: built for the debugger, run under GDB.

#include "session/session.h"

#include "build/program_build.h"
#include "session/process_status.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace studio {

// Builds a program for the debugger, runs it under GDB and turns what GDB reports into state
// texts, notes and listener events. A request waits in debugPending_ and debugLines_ while its
// build runs; a ready result moves it into debugged_, which describes the run until endDebugging
// empties it. The callbacks given to a GdbSession compare it with debugged_.gdb first, so a late
// call from a run already replaced changes nothing.
ProgramBuilder* Session::debugBuilder() {
    if (!debugBuilder_)
        builder(); // made with the F5 builder, from the same toolchain
    return debugBuilder_;
}

// True means that a build was asked for, not that it succeeded. A null key or an empty file name
// is turned down before anything changes, so a program being debugged then keeps running.
bool Session::buildAndDebug(const ProgramKey& key, const QString& name, const ShownSource& source,
                            const QList<int>& breakpoints) {
    if (key.isNull() || source.file.isEmpty())
        return false;
    // One program under GDB at a time: the one before ends first.
    if (debugged_.gdb)
        endDebugging({.reason = DebugEnd::Reason::Stopped});
    // A key still in debugPending_ means a debug build whose result has not been taken in. Asking
    // again for the same program needs no cancelled text, since its state is replaced just below.
    if (!debugPending_.key.isNull() && !(debugPending_.key == key))
        setState(debugPending_.key, QStringLiteral("%1 的构建已取消：开始构建 %2 了").arg(debugPending_.name, name));
    debugPending_ = {key, name, source.text};
    debugLines_ = breakpoints;
    setState(key, QStringLiteral("正在为调试构建 %1 …").arg(name));
    if (onBuildStarted)
        onBuildStarted(name);
    debugBuilder()->build(source.file, ProgramBuilder::defaultDebugOutputDir(source.file), source.bytes);
    return true;
}

void Session::debugBuildFinished(const BuildResult& r) {
    // debugPending_ stays untouched here, because it may already describe the newer build that
    // took this one's place.
    if (r.outcome == BuildResult::Outcome::Cancelled)
        return;
    if (onBuilt)
        onBuilt(r);
    if (!r.ready()) {
        // Emptying debugPending_ marks the build as over; otherwise the next request for another
        // program would report this one as cancelled.
        const Pending done = std::exchange(debugPending_, {});
        const auto errors = std::count_if(r.diagnostics.begin(), r.diagnostics.end(),
                                          [](const Diagnostic& d) { return d.kind == Diagnostic::Kind::Error; });
        setState(done.key, QStringLiteral("%1 没有构建成功：%2 个错误").arg(done.name, QString::number(errors)));
        return;
    }
    startDebugging(r);
}

void Session::startDebugging(const BuildResult& r) {
    const Pending done = std::exchange(debugPending_, {});
    addNote(r.outcome == BuildResult::Outcome::Cached
                ? QStringLiteral("—— %1 没有改动，不用重新构建 ——").arg(done.name)
                : QStringLiteral("—— %1 为调试构建好了，用了 %2 秒 ——").arg(done.name, QString::number(r.milliseconds / 1000.0, 'f', 1)));
    auto* gdb = new GdbSession(this);
    // Filled in before GDB starts: the callbacks below act only for the session held here, and a
    // start that fails is reported through onEnded.
    debugged_ = {.gdb = gdb, .key = done.key, .name = done.name, .file = QFileInfo(r.source).absoluteFilePath(),
                 .builtFrom = done.text};
    GdbSession::Options options;
    options.gdb = debugger_;
    options.program = underName(r.executable, done.name);
    options.workingDirectory = r.pictureFolder;
    QProcessEnvironment env = r.environment();
    // Without a listening socket the variable is taken out, so that a value already in the
    // environment does not reach the program.
    if (listening())
        env.insert(QString::fromLatin1(forms::channel::kSocketVariable), serverName());
    else
        env.remove(QString::fromLatin1(forms::channel::kSocketVariable));
    options.environment = env;
    options.ownSources = {debugged_.file};
    options.printers = GdbSession::defaultPrinters();
    const QString reportedAs = QFileInfo(options.program).fileName();

    // Its reports are taken as any start's, once GDB has started it.
    gdb->onProgramStarted = [this, gdb, reportedAs](qint64 pid) {
        // A run of 0 means no start has been registered yet, so a repeated call cannot give the
        // same session a second number.
        if (debugged_.gdb == gdb && !debugged_.run)
            debugged_.run = expectProcess(pid, reportedAs, debugged_.key);
    };
    gdb->onStopped = [this, gdb](const DebugStop& stop) {
        if (debugged_.gdb != gdb)
            return;
        setState(debugged_.key, stopText(debugged_.name, stop));
        tell(&Listener::debugStopped, stop);
    };
    gdb->onRunning = [this, gdb] {
        if (debugged_.gdb != gdb)
            return;
        setState(debugged_.key, QStringLiteral("%1 正在调试中运行").arg(debugged_.name));
        tell(&Listener::debugResumed);
    };
    gdb->onEnded = [this, gdb](const DebugEnd& end) {
        if (debugged_.gdb == gdb)
            endDebugging(end);
    };
    gdb->terminal()->onLines = [this, gdb](const QStringList& lines, qint64 dropped) {
        if (debugged_.gdb == gdb)
            tell(&Listener::output, lines, dropped);
    };
    if (!gdb->start(options))
        return; // onEnded has said why
    for (const int line : std::as_const(debugLines_))
        setDebugBreakpoint(line, true, [this, line](int landed) {
            if (landed && landed != line)
                tell(&Listener::breakpointMoved, line, landed);
        });
    gdb->run();
    setState(debugged_.key, QStringLiteral("%1 正在调试中运行").arg(debugged_.name));
    addNote(QStringLiteral("—— %1 在调试器里启动 ——").arg(debugged_.name));
    tell(&Listener::debugStarted);
}

// With no debugger, or when clearing, done is called before this returns; when setting, it is
// called from GDB's answer.
void Session::setDebugBreakpoint(int line, bool on, std::function<void(int landed)> done) {
    GdbSession* gdb = debugged_.gdb;
    if (!gdb) {
        if (done)
            done(0);
        return;
    }
    if (!on) {
        // The table is keyed by the line landed on: a breakpoint asked for on 12 that went to 14
        // is found under 14 only.
        const auto it = debugged_.breakpoints.find(line);
        if (it != debugged_.breakpoints.end()) {
            gdb->removeBreakpoint(*it);
            debugged_.breakpoints.erase(it);
        }
        if (done)
            done(0);
        return;
    }
    gdb->setBreakpoint(debugged_.file, line,
                       [this, gdb, line, done](std::optional<DebugBreakpoint> b, const QString&) {
                           // The answer can arrive after its run has ended, when
                           // debugged_.breakpoints belongs to another run or to none.
                           if (debugged_.gdb != gdb || !b) {
                               if (done)
                                   done(0);
                               return;
                           }
                           // An answer without a line counts as the line asked for. If 12 and 13
                           // both land on 14, the second number is removed from GDB, the first
                           // stays in the table, and both callers hear 14.
                           const int landed = b->line > 0 ? b->line : line;
                           // Two lines that land on one: GDB keeps both, the studio one.
                           if (debugged_.breakpoints.contains(landed))
                               gdb->removeBreakpoint(b->number);
                           else
                               debugged_.breakpoints.insert(landed, b->number);
                           if (done)
                               done(landed);
                       });
}

// The flush has to come before debugged_ is emptied, because onLines drops output once its session
// is no longer the current one.
void Session::endDebugging(const DebugEnd& end) {
    // What it wrote last is told before its end.
    if (debugged_.gdb)
        debugged_.gdb->terminal()->flush();
    // Taking the run out first makes a nested or repeated call find no session and return, so the
    // end is told once.
    Debugged was = std::exchange(debugged_, {});
    if (!was.gdb)
        return;
    // The callbacks are cleared before stop(), so nothing it causes comes back into this session.
    was.gdb->onStopped = nullptr;
    was.gdb->onRunning = nullptr;
    was.gdb->onEnded = nullptr;
    was.gdb->onProgramStarted = nullptr;
    was.gdb->terminal()->onLines = nullptr;
    was.gdb->stop();
    // Deletion is deferred because this can be running inside the GdbSession's own onEnded call.
    was.gdb->deleteLater();
    const QString text = end.text(was.name);
    // A run that got a number goes through processEnded, which takes in its remaining reports
    // before the note; one that never started has only the note.
    if (was.run)
        processEnded(was.run, QStringLiteral("—— %1 ——").arg(text), QString());
    else
        addNote(QStringLiteral("—— %1 ——").arg(text));
    setState(was.key, text);
    tell(&Listener::debugEnded, end);
}

QString Session::stopText(const QString& program, const DebugStop& stop) {
    // A frame without a known line is named by its function alone, with one as "Command1_Click 第
    // 32 行".
    const QString where = stop.frame.line > 0
                              ? QStringLiteral("%1 第 %2 行").arg(stop.frame.shortFunction(), QString::number(stop.frame.line))
                              : stop.frame.shortFunction();
    switch (stop.reason) {
    case DebugStop::Reason::Breakpoint:
        return QStringLiteral("%1 停在断点：%2").arg(program, where);
    case DebugStop::Reason::HandlerStart:
        return QStringLiteral("%1 停在处理程序的开头：%2").arg(program, where);
    case DebugStop::Reason::Signal:
        // A signal number of 0 means it is unknown, and the signal's name stands in for the words.
        return QStringLiteral("%1 出错停下：%2，在 %3")
            .arg(program, stop.signalNumber ? signalText(stop.signalNumber) : stop.signalName, where);
    case DebugStop::Reason::Paused:
        return QStringLiteral("%1 暂停在 %2").arg(program, where);
    // These two take the general wording after the switch.
    case DebugStop::Reason::Step:
    case DebugStop::Reason::Other:
        break;
    }
    return QStringLiteral("%1 停在 %2").arg(program, where);
}

} // namespace studio
