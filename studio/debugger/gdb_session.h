#pragma once

// One learner's program under GDB, driven through its machine interface.
// GDB is treated as untrusted: it reads no init file and loads no script
// from the learner's folders, the program's output comes through a terminal
// of its own, every record is parsed strictly and a malformed one is dropped
// and counted, every command has a deadline, and a GDB that hangs or dies is
// ended and reported once. Ending the session ends GDB and the program.

#include "debugger/mi.h"
#include "debugger/program_terminal.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <optional>

class QProcess;

namespace studio {

// One frame of the program's stack as the learner sees it.
struct DebugFrame {
    int level = -1;       // GDB's level; the first of the frames a folded row stands for
    QString function;     // "Calculator::Number_Click", namespaces of no interest left out
    QString file;         // the full path; empty when not known
    int line = 0;         // 0 when not known
    bool own = false;     // in the learner's own source
    int folded = 0;       // for a row that stands for the runtime's, the toolkit's and the library's frames: how many

    // The handler or function alone: "Number_Click".
    QString shortFunction() const;
    bool operator==(const DebugFrame&) const = default;
};

// Why and where the program stopped.
struct DebugStop {
    enum class Reason {
        Breakpoint,    // one of the learner's
        Step,          // a step, a step out, or 运行到光标处 ended
        HandlerStart,  // the start of the next handler
        Signal,        // a crash or another signal
        Paused,        // pause()
        Other,
    };
    Reason reason = Reason::Other;
    int breakpoint = 0;     // its number, for Breakpoint
    QString signalName;     // "SIGSEGV", for Signal
    int signalNumber = 0;   // 11; 0 when the name is not one of the system's
    QString signalMeaning;  // GDB's words for it (English)
    DebugFrame frame;       // the innermost of the learner's frames, else the innermost
    int thread = 0;
    QString why;            // GDB's own word for it ("end-stepping-range", ...), for a log
};

// How the session ended, once.
struct DebugEnd {
    enum class Reason {
        Exited,           // the program ended by itself; exitCode
        Signalled,        // the program was ended by a signal; signalName, signalNumber
        Stopped,          // stop() (or the session's owner going)
        DebuggerFailed,   // GDB could not start, or could not load the program; message
        DebuggerDied,     // GDB ended while the program was being debugged
        DebuggerHung,     // GDB stopped answering; it was ended
    };
    Reason reason = Reason::Stopped;
    int exitCode = 0;
    QString signalName;
    int signalNumber = 0;
    QString message;  // what went wrong, in plain Chinese, for the failures

    // The end in words, for the status line: "计算器 已结束，退出码 0".
    QString text(const QString& program) const;
};

// A variable of a frame, a member of the form, a child of either, or a watch.
struct DebugVariable {
    QString name;        // as in the source: "Index", "EntryState", "[0]"
    QString value;       // as shown; "{...}" for what only unfolds
    QString type;
    QString object;      // GDB's variable object, for children() and assign(); may be empty
    bool hasChildren = false;
    bool argument = false;   // a parameter of the frame's function
    bool changed = false;    // another value than at the last stop
    bool editable = false;   // a number, a truth value or an enumeration: assign() takes it
    QString error;           // for a watch that cannot be read here
};

struct DebugBreakpoint {
    int number = 0;
    QString file;   // as GDB placed it
    int line = 0;   // the line it landed on: the next with code, when the asked one has none
};

// What a command was answered.
struct MiAnswer {
    enum class Outcome { Done, Running, Error, Timeout, Ended };
    Outcome outcome = Outcome::Ended;
    mi::Value results;
    QString error;  // GDB's message for Error
    bool ok() const { return outcome == Outcome::Done || outcome == Outcome::Running; }
};

class GdbSession : public QObject {
public:
    struct Options {
        QString gdb = QStringLiteral("gdb");
        QStringList gdbArguments;    // after the session's own (a stand-in's script, say)
        QString program;             // the executable, built with -O0 -g
        QStringList arguments;
        QString workingDirectory;    // the program's; GDB itself runs in a folder of no one's
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QStringList ownSources;      // the learner's files or folders: their frames show, stepping stays in them
        QString printers;            // the studio's own pretty-printers (a .py file); empty for none
        int commandTimeoutMs = 10000;
        // A command that waits on the program (a value read by calling into
        // it) gets the program interrupted once, then this much longer.
        int rescueMs = 2000;
        ProgramTerminal::Limits output;
    };

    // The studio's own printers, beside the studio (in the build as when installed).
    static QString defaultPrinters();

    enum class State { Idle, Starting, Running, Stopped, Ended };

    explicit GdbSession(QObject* parent = nullptr);
    ~GdbSession() override;  // GDB and the program end; nothing is reported

    // Starts GDB and loads the program; commands may follow at once (they
    // queue behind the start), then run(). False when GDB cannot be started
    // at all; onEnded then follows, once.
    bool start(const Options& options);
    // Runs the program from its start.
    bool run();
    State state() const { return state_; }
    bool stopped() const { return state_ == State::Stopped; }

    // ---- running (from a stop) ----
    bool continueRunning();                      // F8
    bool stepOver();                             // F6
    bool stepInto();                             // F7: into the learner's own functions only
    bool stepOut();                              // Shift+F7
    bool runToLine(const QString& file, int line);  // 运行到光标处
    bool pause();                                // while it runs
    // Ends GDB and the program now; onEnded follows from the event loop.
    void stop();

    // Stops at the start of the next handler that runs (on: from now until it does).
    void stopAtNextHandler(bool on);
    bool stoppingAtNextHandler() const { return nextHandler_; }

    // ---- breakpoints ----
    using BreakpointDone = std::function<void(std::optional<DebugBreakpoint>, const QString& error)>;
    void setBreakpoint(const QString& file, int line, BreakpointDone done = {});
    void removeBreakpoint(int number, std::function<void(bool)> done = {});

    // ---- reading a stop ----
    // The stack, innermost first, the learner's frames and folded rows.
    void frames(std::function<void(QList<DebugFrame>)> done);
    // The parameters and local variables of the frame at this level.
    void variables(int level, std::function<void(QList<DebugVariable>)> done);
    // The members of the form (this) in the frame at this level; empty outside a member function.
    void members(int level, std::function<void(QList<DebugVariable>)> done);
    // The children of a variable that has them.
    void children(const QString& object, std::function<void(QList<DebugVariable>)> done);
    // A value typed over a variable's: a number, true or false, or an enumerator's name.
    void assign(const QString& object, const QString& text, std::function<void(bool, const QString& valueOrError)> done);
    // Watch expressions, evaluated in the innermost of the learner's frames at each stop.
    int addWatch(const QString& expression);
    void removeWatch(int id);
    void watches(std::function<void(QList<DebugVariable>)> done);

    // ---- the program's output ----
    ProgramTerminal* terminal() { return &terminal_; }
    bool writeInput(const QByteArray& bytes) { return terminal_.write(bytes); }

    // ---- what happens ----
    std::function<void(const DebugStop&)> onStopped;
    std::function<void()> onRunning;
    std::function<void(const DebugEnd&)> onEnded;  // once
    // GDB's own messages (its console and log streams), for a log the view may keep.
    std::function<void(const QString&)> onDebuggerText;

    // ---- the raw interface ----
    // Sends one command with a token of its own; done is called once, with
    // its answer, a timeout, or Ended.
    void command(const QByteArray& text, std::function<void(const MiAnswer&)> done = {}, bool mayCallProgram = false);

    // Records dropped for their form, answers to no command sent, and
    // records that named what does not exist (a frame, a process).
    qint64 droppedRecords() const { return dropped_; }
    qint64 unexpectedAnswers() const { return unexpected_; }
    qint64 refusedRecords() const { return refused_; }
    // The program's process, once GDB has started it and it is seen to be GDB's child.
    qint64 programPid() const { return programPid_; }
    qint64 debuggerPid() const;
    // Whether a file is one of the learner's own sources.
    bool isOwn(const QString& file) const;

private:
    struct Pending {
        QByteArray command;
        std::function<void(const MiAnswer&)> done;
        qint64 deadline = 0;
        bool mayCallProgram = false;
        bool rescued = false;
    };
    // What the program was set moving for, so that a stop can be taken on.
    enum class Motion { None, Into, Over, Out, ToLine, Continue, HandlerStart, IntoAfterFinish, OverAfterFinish };

    void readOutput();
    void handle(const mi::Record& record);
    void handleStopped(const mi::Value& results);
    void handleNotify(const mi::Record& record);
    void checkDeadlines();
    void answerAll(MiAnswer::Outcome outcome);
    void finish(DebugEnd end);
    void killAll(bool now = false);
    bool resume(const QByteArray& command, Motion motion);
    void landed(DebugStop stop);
    void continueToNextHandler();
    void report(DebugStop stop);
    void setRunning();
    void forgetObjects();
    void acceptProgramPid(qint64 pid);
    DebugFrame frameOf(const mi::Value& frame, int level) const;
    QByteArray threadFrame(int level) const;
    void markChanges(const QString& scope, QList<DebugVariable>& vars);
    // A variable object for a variable as the views were given it.
    void objectFor(const QString& object, std::function<void(const QString& name, const QString& error)> done);

    Options options_;
    QProcess* gdb_ = nullptr;
    ProgramTerminal terminal_;
    mi::LineSplitter lines_;
    QByteArray errorBytes_;
    State state_ = State::Idle;
    bool ended_ = false;
    quint64 nextToken_ = 1;
    std::map<quint64, Pending> pending_;
    QTimer deadlines_;
    qint64 dropped_ = 0;
    qint64 unexpected_ = 0;
    qint64 refused_ = 0;
    qint64 programPid_ = 0;
    qint64 programStart_ = 0;  // its start time, to know it is still the same process
    qint64 gdbPid_ = 0;
    int hookBreakpoint_ = 0;
    bool nextHandler_ = false;
    bool hookEnabled_ = false;
    bool pausing_ = false;
    bool librariesRead_ = false;
    Motion motion_ = Motion::None;
    bool internalMove_ = false;  // the session's own move, not the learner's: no onRunning
    int moveBudget_ = 0;
    int tempBreakpoint_ = 0;     // 运行到光标处's
    DebugFrame lastStop_;        // where the last stop reported was
    bool leavingEnd_ = false;    // stepping on past the first line an instrumented function's end is given
    int thread_ = 1;
    int ownLevel_ = 0;           // the learner's innermost frame at the last stop
    QHash<int, QString> frameFunctions_;  // the function at each level, as last seen at this stop
    QStringList ownFiles_;
    QStringList ownFolders_;
    mutable QHash<QString, bool> ownCache_;
    QStringList stopObjects_;  // variable objects made for this stop
    QHash<QString, QString> madeObjects_;  // of them, those made for a variable the views were given
    bool printerCommands_ = false;  // the printers' -forms-variables and -forms-members answer
    QHash<QString, QString> lastValues_;
    QHash<QString, QString> currentValues_;
    struct Watch {
        int id;
        QString expression;
        QString object;
    };
    QList<Watch> watches_;
    int nextWatch_ = 1;
    QElapsedTimer clock_;
};

}  // namespace studio
