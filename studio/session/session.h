#pragma once

#include "debugger/gdb_session.h"
#include "programs/program_key.h"
#include "session/monitor_server.h"
#include "session/report.h"
#include "session/run_identity.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QProcess;

namespace studio {

class LearnerStore;
class ProgramBuilder;
class StackReader;
struct BuildResult;
struct Toolchain;

// What F5 builds: the file shown, the bytes to build (the editor's text as
// the file keeps it, saved or not) and that text as the editor holds it.
struct ShownSource {
    QString file;
    QByteArray bytes;
    QString text;
};

// A start that a signal ended inside a handler that had not returned.
struct DiedIn {
    QString signal;  // in words: "段错误 (SIGSEGV，信号 11)"
    QString handler;
    double ms = 0;   // when the handler began, since the program started
    int line = -1;   // the handler's first line in the source the start runs, from 0; -1 when unknown
};

// The programs started from the studio, from their build to their end: it
// builds them, starts each in a process group of its own, hears them on the
// monitor's socket (only its own starts, each greeting as itself), knows
// which handler each runs, stops them and what they leave running, and says
// each program's state in words. Programs still running when it goes keep
// running, but for one that 停止 was ending.
//
// The views subscribe to what the programs send and to the notes between
// (program started, built, held by a signal, ended), and send their commands
// through it.
class Session : public QObject {
public:
    // The learner's own programs are found in `store`, which outlives the
    // session. The socket is in the user's runtime folder, or in socketFolder.
    explicit Session(const LearnerStore& store, const QString& socketFolder = QString(), QObject* parent = nullptr);
    ~Session() override;

    // What a program is told to connect to (FORMS_MONITOR); empty when the
    // socket could not listen, and then error() says why.
    QString serverName() const;
    bool listening() const;
    QString error() const;
    MonitorServer* server() const { return server_; }

    // One program, one window: a start replaces the copy of it that runs
    // (stopped as 停止 stops it, then the new one starts), unless another
    // copy beside it is asked for.
    enum class Copy { Replace, Another };

    // Starts the program's executable as built, in its own folder.
    bool start(const ProgramKey& key, const QString& name, const QString& executable, Copy copy = Copy::Replace);
    // Builds the text (from the builder's cache when it has not changed) and
    // starts what it built; a copy it replaces is stopped at once. A build
    // of another program under way is cancelled, and its state says so.
    // False when nothing was built.
    bool buildAndStart(const ProgramKey& key, const QString& name, const ShownSource& source,
                       Copy copy = Copy::Replace);
    // 调试: builds the text for the debugger (-O0 -g, apart from F5's build)
    // and runs it under GDB, stopping at these lines (from 1) of its file.
    // It is a start like the others (its reports, its state, 停止); one
    // program is debugged at a time, and one debugged before ends first.
    bool buildAndDebug(const ProgramKey& key, const QString& name, const ShownSource& source,
                       const QList<int>& breakpoints);
    // The program under GDB, from its start to its end; nullptr when none is.
    GdbSession* debugger() const { return debugged_.gdb; }
    const ProgramKey& debugged() const { return debugged_.key; }
    // The source file the debugged program was built from.
    const QString& debuggedFile() const { return debugged_.file; }
    // Sets (on) or clears a breakpoint of the debugged program on a line
    // (from 1) of its file; done hears the line it landed on (the next with
    // code, when this one has none), or 0 when it could not be set.
    void setDebugBreakpoint(int line, bool on, std::function<void(int landed)> done = {});
    // GDB itself, for debugging and for reading where a stuck program
    // stands; "gdb" on the path unless set.
    void setDebuggerProgram(const QString& gdb) { debugger_ = gdb; }
    // The words for where a stopped program is, as the status line says them.
    static QString stopText(const QString& program, const DebugStop& stop);

    // 停止: the program's build under way is cancelled, or else its last
    // start is asked to close (its Unload runs), and a second later, if it is
    // still there, ended (SIGTERM), and killed with all it started two
    // seconds after that. One stuck in a handler is first looked at with the
    // debugger, and where it stands is said ("停在 Command1_Click 第 32 行").
    // False when there was nothing to stop.
    bool stop(const ProgramKey& key);
    // A start of the program runs (or is being stopped).
    bool isRunning(const ProgramKey& key) const;
    // Every start and any build of the program end (it is being deleted).
    void stopAll(const ProgramKey& key);
    // The processes started from here that are still running.
    QList<qint64> runningPids() const;
    // Builds learners' programs with this toolchain, not the one beside the studio.
    void setToolchain(const Toolchain& toolchain);
    // The debugger that reads where a stuck program stands ("gdb" on the
    // PATH unless told), and how long it may take.
    void setDebugger(const QString& program, int timeoutMs);
    bool building() const;

    // A process this studio started as `program` (the name it will report
    // under), a start of the list's program `key`: its reports are taken.
    // Returns the start's number, never the same for two starts.
    quint64 expectProcess(qint64 pid, const QString& program, const ProgramKey& key = {});

    // Each program's last state, in words, as the status line says it; empty
    // when it has none. A handler that has run for more than a second and not
    // returned is said instead, with how long.
    QString state(const ProgramKey& program) const;
    void setState(const ProgramKey& program, const QString& text);

    // The innermost handler a connection runs, when it has not returned for
    // longer than kBusyMs; how long it has run, by the studio's clock.
    struct Busy {
        QString handler;
        qint64 ms = 0;
    };
    static constexpr qint64 kBusyMs = 1000;
    std::optional<Busy> busy(quint64 connection) const;

    // The line (from 0) of a handler in the source the start runs: the text
    // it was built from, else its source as the studio has it; -1 when none has it.
    int handlerLine(const Run& run, const QString& handler) const;

    // Writes one command line to a program's connection, without waiting; true when it went.
    bool send(quint64 connection, const QByteArray& line);
    // A line between the reports, for every view.
    void addNote(const QString& text);

    // What a view hears. Each is optional.
    struct Listener {
        // Each report of a trusted connection after its greeting, in the order sent.
        std::function<void(quint64 connection, const Run& run, const Report& r)> report;
        // A line between the reports: a program built, started, stopped by a signal, ended.
        std::function<void(const QString& text)> note;
        // A program's connection has closed: nothing more comes from it, and nothing can be sent.
        std::function<void(quint64 connection)> closed;
        // All that the connection sent has come. `died` says where, when its
        // start died of a signal in a handler; nullptr otherwise.
        std::function<void(quint64 connection, const ProgramKey& program, const DiedIn* died)> finished;
        // A line of a trusted connection that is not a report.
        std::function<void()> badLine;
        // The debugged program: started under GDB, stopped, set going again, ended.
        std::function<void()> debugStarted;
        std::function<void(const DebugStop& stop)> debugStopped;
        std::function<void()> debugResumed;
        std::function<void(const DebugEnd& end)> debugEnded;
        // Lines the debugged program wrote to its standard output and error, in
        // order; dropped counts those a flood pushed out before they were told.
        std::function<void(const QStringList& lines, qint64 dropped)> output;
        // A breakpoint set on a line without code went to the next with code.
        std::function<void(int from, int to)> breakpointMoved;
    };
    // Until the owner goes or unsubscribes; listeners hear in the order they subscribed.
    void subscribe(QObject* owner, Listener listener);
    void unsubscribe(QObject* owner);

    // For the window: a program's state changed; a build began, ended (not
    // when cancelled), or was cancelled by stop().
    std::function<void(const ProgramKey& program)> onStateChanged;
    // A start's process runs.
    std::function<void(const ProgramKey& program)> onStarted;
    std::function<void(const QString& name)> onBuildStarted;
    std::function<void(const BuildResult& result)> onBuilt;
    std::function<void()> onBuildCancelled;

private:
    // A start from here, running; its process leads a process group of its own.
    struct Started {
        QProcess* process;
        quint64 run;       // the monitor's number for this start
        ProgramKey key;
        QString name;
        qint64 pid;
        QString builtFrom; // the text it was built from; empty for the build's own executable
        QString state = {}; // in words, as the status line says it
        bool stopped = false;
        bool stopping = false; // 停止 asked it to end
        bool terminated = false; // ended by signal after its close
        QString stuckAt = {};  // where it stood when stopped in a handler: "Form_Load 第 20 行"
        QSet<qint64> killed = {}; // of its group, killed with it when it would not end
    };
    // A start waiting for the copy it replaces to end.
    struct Waiting {
        QString name;
        QString path;
        QProcessEnvironment environment;
        QString workingDir;
        QString builtFrom;
    };
    // A build F5 started: which program, and the text it was built from.
    struct Pending {
        ProgramKey key;
        QString name;
        QString text;
        Copy copy = Copy::Replace;
    };
    // A trusted connection, from its greeting on.
    struct Connection {
        quint64 run = 0;
        ProgramKey key;
        struct Open {
            QString handler;
            double ms;
            QElapsedTimer since; // by the studio's clock
        };
        std::vector<Open> open; // the handlers running, outermost first
    };
    struct Subscriber {
        QObject* owner;
        Listener listener;
    };

    bool startExecutable(const ProgramKey& key, const QString& name, const QString& path,
                         const QProcessEnvironment& env, const QString& workingDir,
                         const QString& builtFrom, Copy copy);
    void ended(QProcess* process, int code, bool bySignal);
    void stop(Started& s);
    // The copies of the program that run are stopped; true when there were any.
    bool stopCopies(const ProgramKey& key);
    // After the close: SIGTERM now, the group's SIGKILL after the grace time.
    void terminate(Started& s);
    // Reads where the start stands in `handler`, says it, then terminates it.
    void locate(Started& s, const QString& handler);
    Started* startOf(const QProcess* process);
    // The program's own source file's name, as its frames name it.
    QString sourceNameOf(const ProgramKey& key) const;
    // Says, or stops saying, which handler has not returned for a while.
    void checkBusy();
    // Ends what an ended program left running in its group: asked to end
    // now, killed after the grace time if still there. Returns them.
    QSet<qint64> endLeftOvers(qint64 group);
    ProgramBuilder* builder();
    ProgramBuilder* debugBuilder();
    void debugBuildFinished(const BuildResult& result);
    void startDebugging(const BuildResult& result);
    // Ends the debugged program now, GDB with it, and says so.
    void endDebugging(const DebugEnd& end);
    void buildFinished(const BuildResult& result);
    // The state of a start: said unless a newer start of its program runs.
    void setRunState(Started& s, const QString& text);
    void checkStops();
    void take(quint64 connection, quint64 run, const Report& r);
    void refused(quint64 run, MonitorServer::Refusal why);
    void connectionClosed(quint64 connection);
    // The start's process has ended: what it sent is taken, each connection
    // finished (with `crash`, the signal in words, when a signal ended it
    // inside a handler), then the end's note.
    void processEnded(quint64 run, const QString& note, const QString& crash);
    template <typename Event, typename... Args>
    void tell(Event Listener::*event, const Args&... args);

    const LearnerStore& store_;
    MonitorServer* server_;
    ProgramBuilder* builder_ = nullptr;
    Pending pending_;
    ProgramBuilder* debugBuilder_ = nullptr;
    Pending debugPending_;
    QList<int> debugLines_;
    // The program under GDB.
    struct Debugged {
        GdbSession* gdb = nullptr;
        ProgramKey key;
        QString name;
        QString file;
        QString builtFrom;
        quint64 run = 0;
        QHash<int, int> breakpoints; // GDB's number of each, by the line it landed on
    };
    Debugged debugged_;
    QList<Started> running_;
    QHash<ProgramKey, QString> states_; // each program's last state, in words
    QHash<ProgramKey, QString> busyStates_; // a handler that has not returned, in words
    QHash<ProgramKey, Waiting> replacing_;  // starts waiting for the copy they replace to end
    QTimer watchBusy_;
    QString debugger_ = QStringLiteral("gdb"); // GDB, for a debugged run and for a stuck one
    int debuggerTimeoutMs_;
    QSet<qint64> ending_;               // groups left by ended programs, being ended
    QTimer watchStops_;
    QHash<quint64, Connection> connections_;
    QHash<quint64, Run> runs_;
    QHash<quint64, qint64> refusedOf_; // of the starts that still run
    QHash<quint64, quint64> told_;     // the refusals a note has said, by reason
    QSet<quint64> finishing_;          // starts whose end is being taken in
    quint64 lastRun_ = 0;
    std::vector<std::unique_ptr<Subscriber>> subscribers_;
    int telling_ = 0; // above 0 while listeners hear
};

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

// The executable under the program's own name (a link beside it), so that
// its greeting and its messages carry the name the list shows.
QString underName(const QString& executable, const QString& name);

} // namespace studio
