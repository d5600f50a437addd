/*
 * Drives a GDB process through its machine interface (MI) and turns its records into stops,
 * frames, variables and one report of the end. Commands carry a rising token and wait in pending_
 * until the result with that token arrives, while running and stopped records move the state. A
 * step that ends outside the learner's files is not reported at once: the session makes further
 * moves of its own, within a budget, to get back to the learner's code. start() must come before
 * run(), and stepping or reading variables needs a stopped program. Endings other than destruction
 * go through finish(), which kills both processes and answers what still waits.
 */
#include "debugger/gdb_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <cstring>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace studio {

namespace {

// How many frames are read at most, and how many internal moves (a finish
// out of the runtime, a step into a handler) one learner's step may take.
constexpr int kFrameLimit = 64;
constexpr int kMoveBudget = 16;
// Only the first 200 children of one variable object are asked for, so a long array unfolds to its
// start.
constexpr int kChildLimit = 200;
constexpr qsizetype kExpressionLimit = 256;

// Functions a step never goes into: the runtime's, the standard library's.
// (The toolkit's have no line information: a step passes over them anyway.)
const char kSkipped[] = "^(std::|__gnu_cxx::|__cxxabiv1::|forms::)";

// Turns "(anonymous namespace)::Form1::Click" into "Form1::Click". The shortened name is also what
// variables() uses to compare values between stops.
QString cleanFunction(QString f) {
    f.remove(QStringLiteral("(anonymous namespace)::"));
    return f;
}

// GDB names signals and does not number them, so each number below NSIG is tried against its
// abbreviation: "SIGSEGV" is cut to "SEGV", which matches 11 on Linux. A name that matches nothing
// gives 0.
int signalNumber(const QString& name) {
    if (!name.startsWith(QStringLiteral("SIG")))
        return 0;
    const QByteArray abbrev = name.mid(3).toLatin1();
    for (int s = 1; s < NSIG; ++s) {
        const char* a = ::sigabbrev_np(s);
        if (a && abbrev == a)
            return s;
    }
    return 0;
}

// What /proc says of a process: its parent and its start time; none when
// it is not there.
struct ProcessFacts {
    // Parent and start time together identify a process. A pid can be used again after its process
    // is gone, but the new process has another start time, which is why the session compares it
    // before sending a signal.
    qint64 parent = -1;
    qint64 start = -1;
};

std::optional<ProcessFacts> processFacts(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = f.read(4096);
    // The name is in parentheses and may hold anything: the fields follow its last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // Skipping ") " puts field 3 at index 0, so field n is at n - 3: the parent (4) at 1 and the
    // start time (22) at 19. That is why at least 20 fields are needed.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // After the name: state(3) ppid(4) ... starttime(22).
    if (fields.size() < 20)
        return std::nullopt;
    ProcessFacts facts;
    bool ok1 = false, ok2 = false;
    facts.parent = fields[1].toLongLong(&ok1);
    facts.start = fields[19].toLongLong(&ok2);
    if (!ok1 || !ok2)
        return std::nullopt;
    return facts;
}

// Goes by the spelling of the type alone, so both the C++ forms and GDB's, such as "long unsigned
// int", are listed. A type under another alias counts as not arithmetic, and variableOf() then
// does not offer it for editing.
bool isArithmetic(QString type) {
    static const QStringList names = {
        "bool", "char", "signed char", "unsigned char", "short", "unsigned short", "int", "unsigned int",
        "unsigned", "long", "unsigned long", "long long", "unsigned long long", "float", "double",
        "long double", "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t",
        "uint64_t", "size_t", "std::int8_t", "std::int16_t", "std::int32_t", "std::int64_t",
        "std::uint8_t", "std::uint16_t", "std::uint32_t", "std::uint64_t", "std::size_t", "Color",
        "forms::Color", "short int", "long int", "unsigned short int", "long unsigned int",
        "short unsigned int", "long long int", "long long unsigned int"};
    type = type.trimmed();
    return names.contains(type);
}

// An enumerator as GDB shows one: "(anonymous namespace)::Mode::IDLE", "Entry::NONE", "NONE".
bool looksLikeEnumerator(const QString& value) {
    // The scope part allows parentheses and blanks for "(anonymous namespace)::", but the last
    // part must be a plain identifier. So "3" and a combined flag value such as "(A | B)" do not
    // match, while true and false do and are excluded by name.
    static const QRegularExpression re(QStringLiteral("^([A-Za-z_(][A-Za-z0-9_ ()]*::)*[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(value).hasMatch() && value != u"true" && value != u"false";
}

// Waits for several answers and calls done once with all of them, in order.
template <class T>
struct Gather {
    // The caller sizes parts and sets left before the first put(), then puts each index exactly
    // once; a second put of one index would bring left to 0 while another part is still empty.
    // With no parts done would not be called at all, so callers answer an empty list themselves.
    std::vector<std::optional<T>> parts;
    int left = 0;
    std::function<void(std::vector<T>)> done;
    void put(int i, T v) {
        parts[size_t(i)] = std::move(v);
        if (--left == 0 && done) {
            std::vector<T> all;
            for (auto& p : parts)
                all.push_back(std::move(*p));
            done(std::move(all));
        }
    }
};

DebugEnd endOf(DebugEnd::Reason reason, QString message = {}) {
    DebugEnd end;
    end.reason = reason;
    end.message = std::move(message);
    return end;
}

DebugEnd exitOf(int code) {
    DebugEnd end = endOf(DebugEnd::Reason::Exited);
    end.exitCode = code;
    return end;
}

DebugEnd signalledBy(const QString& name) {
    DebugEnd end = endOf(DebugEnd::Reason::Signalled);
    end.signalName = name;
    end.signalNumber = signalNumber(name);
    return end;
}

DebugVariable unreadable(const QString& name, const QString& why) {
    DebugVariable v;
    v.name = name;
    v.error = why;
    return v;
}

// GDB lists a class's members under children called public, private and protected, which have no
// type. children() opens these groups instead of showing them.
bool isAccessGroup(const mi::Value& child) {
    const QString exp = child.string("exp");
    return !child.get("type") && (exp == u"public" || exp == u"private" || exp == u"protected");
}

}  // namespace

QString DebugFrame::shortFunction() const {
    const qsizetype at = function.lastIndexOf(QStringLiteral("::"));
    return at < 0 ? function : function.mid(at + 2);
}

QString DebugEnd::text(const QString& program) const {
    switch (reason) {
    case Reason::Exited:
        return QStringLiteral("%1 已结束，退出码 %2").arg(program, QString::number(exitCode));
    case Reason::Signalled:
        // A signalNumber of 0 means the name could not be matched to a number, and the sentence
        // then gives the name alone.
        return signalNumber ? QStringLiteral("%1 被信号 %2（%3）结束").arg(program, signalName, QString::number(signalNumber))
                            : QStringLiteral("%1 被信号 %2 结束").arg(program, signalName);
    case Reason::Stopped:
        return QStringLiteral("%1 的调试已停止").arg(program);
    case Reason::DebuggerFailed:
        return QStringLiteral("不能调试 %1：%2").arg(program, message);
    case Reason::DebuggerDied:
        return QStringLiteral("调试器意外结束，%1 也已结束").arg(program);
    case Reason::DebuggerHung:
        return QStringLiteral("调试器没有回答，已结束调试器和 %1").arg(program);
    }
    return {};
}

GdbSession::GdbSession(QObject* parent) : QObject(parent), terminal_(this) {
    // The timer ticks every 50 ms while commands wait, so a missed deadline is noticed up to about
    // that much late. command() starts it and checkDeadlines() stops it once nothing is pending.
    deadlines_.setInterval(50);
    connect(&deadlines_, &QTimer::timeout, this, [this] { checkDeadlines(); });
    clock_.start();
}

GdbSession::~GdbSession() {
    // Marked ended first, and the waiting callbacks are dropped without being called, unlike in
    // finish(). The process object is deleted at once instead of through the event loop.
    ended_ = true;
    pending_.clear();
    killAll(true);
}

qint64 GdbSession::debuggerPid() const { return gdbPid_; }

QString GdbSession::defaultPrinters() {
    // An empty result means no printers: start() then loads none, and variables are read through
    // GDB's variable objects.
    const QString file = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("debugger/forms_printers.py"));
    return QFileInfo::exists(file) ? file : QString();
}

bool GdbSession::isOwn(const QString& file) const {
    if (file.isEmpty())
        return false;
    const auto cached = ownCache_.constFind(file);
    if (cached != ownCache_.constEnd())
        return *cached;
    // GDB's name for a file may take another way to the same one.
    const QFileInfo info(file);
    // A relative name leaves both paths empty and so is not the learner's: it would be relative to
    // a folder this process does not know.
    const QString path = info.isAbsolute() ? QDir::cleanPath(file) : QString();
    const QString real = info.isAbsolute() ? info.canonicalFilePath() : QString();
    bool own = false;
    for (const QString& f : ownFiles_)
        own = own || (!path.isEmpty() && (path == f || real == f));
    // The added slash keeps the folder "/home/a/prog" from also taking in "/home/a/program/x.h".
    for (const QString& d : ownFolders_)
        own = own || (!path.isEmpty() && (path.startsWith(d + u'/') || real.startsWith(d + u'/')));
    // The same few files are asked about at each stop, hence the cache. Past 4096 entries the
    // answer is still worked out but no longer stored.
    if (ownCache_.size() < 4096)
        ownCache_.insert(file, own);
    return own;
}

bool GdbSession::start(const Options& options) {
    // The state does not go back to Idle, so one session debugs one program once.
    if (state_ != State::Idle)
        return false;
    options_ = options;
    state_ = State::Starting;
    for (const QString& source : options_.ownSources) {
        const QFileInfo info(source);
        const QString clean = QDir::cleanPath(info.absoluteFilePath());
        const QString real = info.canonicalFilePath();
        // Each source is kept as written and, when it differs, with its symbolic links resolved,
        // so isOwn() can match either form. A path that does not exist counts as a file and has
        // only the first form.
        QStringList& into = info.isDir() ? ownFolders_ : ownFiles_;
        into.append(clean);
        if (!real.isEmpty() && real != clean)
            into.append(real);
    }

    terminal_.setLimits(options_.output);
    if (!terminal_.open()) {
        // A failure from here on both returns false and reaches onEnded, which finish() calls
        // later from the event loop. The false for a session that is not Idle brings no such
        // report.
        finish(endOf(DebugEnd::Reason::DebuggerFailed, terminal_.error()));
        return false;
    }

    gdb_ = new QProcess(this);
    // A group of its own, so that stop() ends whatever it started.
    gdb_->setChildProcessModifier([] { ::setpgid(0, 0); });
    // In a folder of no one's: nothing the learner put anywhere is near it.
    gdb_->setWorkingDirectory(QDir::rootPath());
    // These are taken out for the program as well, since it inherits GDB's environment.
    // DEBUGINFOD_URLS names servers for fetching symbols, and the PYTHON variables would change
    // which modules GDB's own Python loads.
    QProcessEnvironment env = options_.environment;
    for (const char* name : {"DEBUGINFOD_URLS", "PYTHONPATH", "PYTHONHOME", "PYTHONSTARTUP", "PYTHONUSERBASE"})
        env.remove(QString::fromLatin1(name));
    gdb_->setProcessEnvironment(env);
    QStringList args = {
        QStringLiteral("--interpreter=mi3"), QStringLiteral("-nx"), QStringLiteral("-q"),
        // Python ignores the environment and writes nothing anywhere.
        QStringLiteral("-eiex"), QStringLiteral("set python ignore-environment on"),
        QStringLiteral("-eiex"), QStringLiteral("set python dont-write-bytecode on"),
        // No script, no init file, nothing fetched: before any file is read.
        QStringLiteral("-iex"), QStringLiteral("set auto-load off"),
        QStringLiteral("-iex"), QStringLiteral("set debuginfod enabled off"),
    };
    // -ix runs the script before the program is loaded. Since it is named on the command line,
    // turning auto-load off does not keep it out.
    if (!options_.printers.isEmpty())
        args << QStringLiteral("-ix") << options_.printers;
    args << options_.gdbArguments;

    gdb_->start(options_.gdb, args);
    // Blocks the calling thread until GDB has started, for at most 10 seconds.
    if (!gdb_->waitForStarted(10000)) {
        finish(endOf(DebugEnd::Reason::DebuggerFailed, QStringLiteral("调试器 %1 不能启动").arg(options_.gdb)));
        return false;
    }
    connect(gdb_, &QProcess::readyReadStandardOutput, this, [this] { readOutput(); });
    connect(gdb_, &QProcess::readyReadStandardError, this, [this] {
        errorBytes_.append(gdb_->readAllStandardError());
        // Only the tail is kept: above 8192 bytes it is cut to the last 4096. finish() quotes from
        // it when a failure has no message of its own.
        if (errorBytes_.size() > 8192)
            errorBytes_ = errorBytes_.right(4096);
    });
    connect(gdb_, &QProcess::finished, this, [this] {
        // What GDB wrote before it went is handled first. If the program's exit is in there, the
        // session ends as Exited, and the check of ended_ below keeps it from being reported again
        // as the debugger's death.
        readOutput();
        if (ended_)
            return;
        // Starting lasts until the first running record, so GDB going away before that is a
        // failure to start.
        if (state_ == State::Starting)
            finish(endOf(DebugEnd::Reason::DebuggerFailed, QStringLiteral("调试器启动后马上结束了")));
        else
            finish(endOf(DebugEnd::Reason::DebuggerDied));
    });
    // acceptProgramPid() needs this to check that a reported program is a child of this GDB.
    gdbPid_ = gdb_->processId();

    // Pipelined: GDB answers them in order, before anything sent later.
    for (const char* setting : {
             "-gdb-set mi-async on",  // commands, a pause above all, while the program runs
             "-gdb-set confirm off", "-gdb-set pagination off", "-gdb-set width 0", "-gdb-set height 0",
             "-gdb-set startup-with-shell off",
             // The libraries' symbols are not read: the program's window comes in half the time.
             "-gdb-set auto-solib-add off",
             "-gdb-set charset UTF-8",
             // Values bounded: a long text or array shows its start.
             "-gdb-set print elements 200", "-gdb-set print repeats 10", "-gdb-set print max-depth 3",
             "-gdb-set print static-members off", "-gdb-set print vtbl off", "-gdb-set print object on",
             // A value read by calling into the program never leaves it stopped inside the call.
             "-gdb-set unwindonsignal on"})
        command(setting);
    command("-interpreter-exec console " + mi::quote(QByteArray("skip -rfu ") + kSkipped));
    // Taken as available whenever a printers file was given. The first answer that the command is
    // undefined turns it off, and reading goes on with variable objects.
    printerCommands_ = !options_.printers.isEmpty();
    if (!options_.printers.isEmpty())
        command("-enable-pretty-printing");
    // Sets the folder the program starts in; GDB itself stays in the root folder.
    if (!options_.workingDirectory.isEmpty())
        command("-interpreter-exec console " + mi::quote("set cwd " + QFile::encodeName(options_.workingDirectory)));
    // The program gets a terminal of its own, because GDB's standard input and output carry the MI
    // commands and records.
    command("-inferior-tty-set " + mi::quote(QFile::encodeName(terminal_.device())));
    if (!options_.arguments.isEmpty()) {
        QByteArray line = "-exec-arguments";
        for (const QString& a : options_.arguments)
            line += ' ' + mi::quote(a.toUtf8());
        command(line);
    }
    // run() need not wait for this answer: GDB works through its commands in order, and after an
    // error finish() has marked the session ended, so later commands are not sent.
    command("-file-exec-and-symbols " + mi::quote(QFile::encodeName(options_.program)), [this](const MiAnswer& a) {
        if (a.outcome == MiAnswer::Outcome::Error)
            finish(endOf(DebugEnd::Reason::DebuggerFailed, QStringLiteral("调试器不能读入程序：%1").arg(a.error)));
    });
    // Disabled until asked for: every handler passes it.
    command("-break-insert -d forms::detail::HandlerStarts", [this](const MiAnswer& a) {
        // In a program without this function GDB answers with an error and hookBreakpoint_ stays
        // as it was. With 0 there, continueToNextHandler() just lets the program run.
        const mi::Value* b = a.results.get("bkpt");
        const std::optional<qint64> n = b ? b->integer("number") : std::nullopt;
        if (a.outcome == MiAnswer::Outcome::Done && n && *n > 0) {
            hookBreakpoint_ = int(*n);
            // stopAtNextHandler() may have been called before the breakpoint had a number. It
            // could only note the wish then, and the wish is carried out here.
            if (nextHandler_ && !hookEnabled_) {
                hookEnabled_ = true;
                command("-break-enable " + QByteArray::number(hookBreakpoint_));
            }
        }
    });
    return true;
}

bool GdbSession::run() {
    // Needs a start() that succeeded. The state remains Starting until GDB reports the program
    // running, so true means only that the launch was asked for.
    if (ended_ || state_ != State::Starting)
        return false;
    motion_ = Motion::Continue;
    command("-exec-run", [this](const MiAnswer& a) {
        if (a.outcome == MiAnswer::Outcome::Error)
            finish(endOf(DebugEnd::Reason::DebuggerFailed, QStringLiteral("程序不能启动：%1").arg(a.error)));
    });
    return true;
}

// ---- commands ----

void GdbSession::command(const QByteArray& text, std::function<void(const MiAnswer&)> done, bool mayCallProgram) {
    // A line break would end the command early and make GDB read the rest as a second one, so such
    // a text is refused whole.
    if (ended_ || !gdb_ || text.contains('\n') || text.contains('\r')) {
        // Never acted on; answered from the event loop, never from inside this call.
        if (done)
            QTimer::singleShot(0, this, [done = std::move(done)] { done(MiAnswer{}); });
        return;
    }
    // Tokens only rise, which keeps the oldest waiting command at the front of pending_.
    // checkDeadlines() and handle() both take the front entry for the command GDB is working on.
    const quint64 token = nextToken_++;
    pending_[token] = Pending{text, std::move(done), clock_.elapsed() + options_.commandTimeoutMs, mayCallProgram};
    gdb_->write(QByteArray::number(token) + text + '\n');
    // A timeout of 0 tries to hand the bytes to the pipe now, without waiting, instead of leaving
    // them to the event loop's next turn.
    gdb_->waitForBytesWritten(0);
    if (!deadlines_.isActive())
        deadlines_.start();
}

void GdbSession::checkDeadlines() {
    if (pending_.empty()) {
        deadlines_.stop();
        return;
    }
    // GDB answers in order: the oldest command is the one it is on.
    auto& [token, p] = *pending_.begin();
    if (clock_.elapsed() < p.deadline)
        return;
    // A command gets one rescue. With a timeout of 5000 ms and rescueMs of 1000, for example, a
    // stuck call is interrupted at about 5000 ms and the debugger given up at about 6000 ms. A
    // command that cannot call into the program is given up at its first deadline.
    if (p.mayCallProgram && !p.rescued && programPid_ > 0) {
        // Most likely a call into the program that does not return: an
        // interrupt makes GDB give the call up and answer.
        p.rescued = true;
        p.deadline = clock_.elapsed() + options_.rescueMs;
        const auto facts = processFacts(programPid_);
        // The start time must still match, or the signal could reach an unrelated process that was
        // given the same number.
        if (facts && facts->start == programStart_)
            ::kill(pid_t(programPid_), SIGINT);
        return;
    }
    finish(endOf(DebugEnd::Reason::DebuggerHung));
}

void GdbSession::answerAll(MiAnswer::Outcome outcome) {
    // Emptied before the callbacks run, since one of them may reach back into the session while
    // this loop is walking the entries.
    auto waiting = std::exchange(pending_, {});
    for (auto& [token, p] : waiting)
        if (p.done) {
            MiAnswer a;
            a.outcome = outcome;
            p.done(a);
        }
}

// ---- reading ----

void GdbSession::readOutput() {
    if (!gdb_)
        return;
    const QByteArray bytes = gdb_->readAllStandardOutput();
    const qint64 overlongBefore = lines_.overlong();
    const std::vector<QByteArray> lines = lines_.feed(bytes);
    // dropped_ counts lines that were too long together with those that do not parse; neither kind
    // is acted on.
    dropped_ += lines_.overlong() - overlongBefore;
    for (const QByteArray& line : lines) {
        // Handling a record can end the session, and the rest of the batch is then left alone.
        if (ended_)
            return;
        mi::Fault fault;
        const std::optional<mi::Record> record = mi::parse(line, &fault);
        if (!record) {
            ++dropped_;
            continue;
        }
        handle(*record);
    }
}

void GdbSession::handle(const mi::Record& r) {
    switch (r.kind) {
    case mi::RecordKind::Prompt:
    case mi::RecordKind::Status:
        return;
    case mi::RecordKind::Console:
    case mi::RecordKind::Log:
    case mi::RecordKind::Target:
        if (onDebuggerText)
            onDebuggerText(QString::fromUtf8(r.text));
        return;
    case mi::RecordKind::Notify:
        handleNotify(r);
        return;
    case mi::RecordKind::Exec:
        // While GDB calls into the program to read a value, the program's
        // starts and stops are that call's, not the learner's.
        if (!pending_.empty() && pending_.begin()->second.mayCallProgram)
            return;
        if (r.klass == "stopped")
            handleStopped(r.results);
        else if (r.klass == "running")
            setRunning();
        return;
    case mi::RecordKind::Result: {
        // Only a result whose token is still waiting is accepted, so a second answer to the same
        // command counts as unexpected too.
        const auto it = r.token ? pending_.find(*r.token) : pending_.end();
        if (it == pending_.end()) {
            ++unexpected_;  // an answer to nothing sent: never acted on
            return;
        }
        Pending p = std::move(it->second);
        // Taken out before its callback runs: the callback may send new commands, or finish the
        // session, which answers everything left in pending_. This command must not be answered
        // twice.
        pending_.erase(it);
        MiAnswer a;
        a.results = r.results;
        if (r.klass == "error") {
            a.outcome = MiAnswer::Outcome::Error;
            a.error = r.results.string("msg");
        } else if (p.rescued) {
            // Answered only once the program was interrupted: the call was given up.
            a.outcome = MiAnswer::Outcome::Error;
            a.error = QStringLiteral("程序里的调用没有返回，已放弃");
        } else {
            a.outcome = r.klass == "running" ? MiAnswer::Outcome::Running : MiAnswer::Outcome::Done;
        }
        if (p.done)
            p.done(a);
        return;
    }
    }
}

void GdbSession::acceptProgramPid(qint64 pid) {
    // Only GDB's own child: a number from GDB is never trusted as it is.
    const auto facts = pid > 1 ? processFacts(pid) : std::nullopt;
    // A process that is already gone, or whose parent is not this GDB, leaves programPid_ as it
    // was. The start time stored below is what later signals are checked against.
    if (!facts || facts->parent != gdbPid_) {
        ++refused_;
        return;
    }
    programPid_ = pid;
    programStart_ = facts->start;
}

void GdbSession::handleNotify(const mi::Record& r) {
    if (r.klass == "thread-group-started") {
        const std::optional<qint64> pid = r.results.integer("pid");
        if (pid)
            acceptProgramPid(*pid);
        else
            ++refused_;
    } else if (r.klass == "thread-group-exited") {
        // The *stopped that says how usually comes first; this one is the
        // word that it is over when it does not.
        if (state_ == State::Running || state_ == State::Stopped) {
            const QString code = r.results.string("exit-code");
            // Without an exit code nothing is concluded here, and the end is left to the stopped
            // record, which can name a signal.
            if (!code.isEmpty()) {
                bool ok = false;
                // GDB writes exit codes in octal: "012" is 10.
                const int c = code.toInt(&ok, 8);
                finish(exitOf(ok ? c : 0));
            }
        }
    }
}

void GdbSession::setRunning() {
    // GDB can report running more than once, and the session's own moves leave the state at
    // Running, so repeats end here without telling the caller again.
    if (ended_ || state_ == State::Running)
        return;
    const bool wasStarting = state_ == State::Starting;
    state_ = State::Running;
    // The moves the session makes itself are not the learner's running.
    if ((wasStarting || !internalMove_) && onRunning)
        onRunning();
}

DebugFrame GdbSession::frameOf(const mi::Value& f, int level) const {
    DebugFrame frame;
    frame.level = level;
    frame.function = cleanFunction(f.string("func"));
    const QString fullname = f.string("fullname");
    // The full name is preferred because isOwn() accepts only absolute paths.
    frame.file = fullname.isEmpty() ? f.string("file") : fullname;
    const std::optional<qint64> line = f.integer("line");
    // A line that cannot be one is no line.
    frame.line = line && *line > 0 && *line < 10'000'000 ? int(*line) : 0;
    // A frame without a usable line is not the learner's even when its file is, as there would be
    // no place in the editor to show.
    frame.own = frame.line > 0 && isOwn(frame.file);
    return frame;
}

// Names thread and frame in the command itself, so the result does not depend on which ones GDB
// has selected. The leading blank lets it be appended directly.
QByteArray GdbSession::threadFrame(int level) const {
    return " --thread " + QByteArray::number(thread_) + " --frame " + QByteArray::number(level);
}

void GdbSession::handleStopped(const mi::Value& results) {
    const QString reason = results.string("reason");
    if (reason == u"exited-normally" || reason == u"exited") {
        // A normal exit carries no exit code. The empty string fails to convert and the code
        // becomes 0; otherwise the text is octal.
        bool ok = false;
        const int code = results.string("exit-code").toInt(&ok, 8);
        finish(exitOf(ok ? code : 0));
        return;
    }
    if (reason == u"exited-signalled") {
        const QString name = results.string("signal-name");
        finish(signalledBy(name));
        return;
    }
    if (state_ == State::Ended || state_ == State::Idle)
        return;
    // Stopped for the learner only once the stop is reported: the session's
    // own moves in between leave it running.
    frameFunctions_.clear();
    // A stop that names no usable thread keeps the previous one, and the commands that follow go
    // to thread_.
    if (const std::optional<qint64> t = results.integer("thread-id"); t && *t > 0 && *t < 1'000'000)
        thread_ = int(*t);

    DebugStop stop;
    stop.thread = thread_;
    stop.why = reason;
    if (const mi::Value* f = results.get("frame"); f && f->isTuple())
        stop.frame = frameOf(*f, 0);
    else
        ++refused_;  // a stop that says not where: shown as such

    const std::optional<qint64> bkpt = results.integer("bkptno");
    // Any stop that gets this far uses up the request, so a pause asked for just as a breakpoint
    // was hit cannot make a later stop look like a pause.
    const bool pausing = std::exchange(pausing_, false);

    if (reason == u"breakpoint-hit" && bkpt && hookBreakpoint_ && *bkpt == hookBreakpoint_) {
        // The start of a handler: once, then into the handler itself.
        nextHandler_ = false;
        hookEnabled_ = false;
        command("-break-disable " + QByteArray::number(hookBreakpoint_));
        // With this motion landed() keeps stepping until it reaches a frame of the learner's or
        // has used up the moves. internalMove_ marks the steps as the session's own.
        motion_ = Motion::HandlerStart;
        moveBudget_ = kMoveBudget;
        internalMove_ = true;
        command("-exec-step" + threadFrame(0));
        return;
    }
    if (tempBreakpoint_ && !(reason == u"breakpoint-hit" && bkpt && *bkpt == tempBreakpoint_)) {
        // 运行到光标处 ended elsewhere: its breakpoint goes.
        command("-break-delete " + QByteArray::number(tempBreakpoint_));
    }
    // Worked out before the number is cleared on the next line, as the choices below depend on it.
    const bool atCursor = tempBreakpoint_ && reason == u"breakpoint-hit" && bkpt && *bkpt == tempBreakpoint_;
    tempBreakpoint_ = 0;

    if (reason == u"breakpoint-hit" && !atCursor) {
        stop.reason = DebugStop::Reason::Breakpoint;
        stop.breakpoint = bkpt ? int(*bkpt) : 0;
        report(stop);
        return;
    }
    if (reason == u"signal-received" || (pausing && reason.isEmpty())) {
        const QString name = results.string("signal-name");
        // An interrupt can arrive as SIGINT, as signal "0" or with no name. The same SIGINT
        // without a pause asked for is reported as a signal, and so is a SIGSEGV that comes in
        // while a pause is wanted.
        if (pausing && (name == u"SIGINT" || name == u"0" || name.isEmpty())) {
            stop.reason = DebugStop::Reason::Paused;
        } else {
            stop.reason = DebugStop::Reason::Signal;
            stop.signalName = name;
            stop.signalNumber = signalNumber(name);
            stop.signalMeaning = results.string("signal-meaning");
        }
        report(stop);
        return;
    }
    if (atCursor || reason == u"end-stepping-range" || reason == u"function-finished" || reason == u"location-reached") {
        // Read from the motion here because report() resets it. landed() decides whether this is
        // where the step ends.
        stop.reason = motion_ == Motion::HandlerStart ? DebugStop::Reason::HandlerStart : DebugStop::Reason::Step;
        landed(stop);
        return;
    }
    stop.reason = DebugStop::Reason::Other;
    report(stop);
}

// A step ended: in the learner's code it is over; elsewhere the session
// takes it on to where the learner's code goes on.
void GdbSession::landed(DebugStop stop) {
    // Past an instrumented end's first line, back on the line it started from: still the same end.
    if (std::exchange(leavingEnd_, false) && stop.frame.own && moveBudget_ > 0 && lastStop_.function == stop.frame.function &&
        lastStop_.line == stop.frame.line) {
        // Each move the session adds costs one from the budget, 16 at the start of a step. At 0
        // the stop is reported wherever it is, so a chain of moves cannot go on without end.
        --moveBudget_;
        internalMove_ = true;
        leavingEnd_ = true;
        command((motion_ == Motion::Into ? "-exec-step" : "-exec-next") + threadFrame(0));
        return;
    }
    if (stop.frame.own && moveBudget_ > 0 && (motion_ == Motion::IntoAfterFinish || motion_ == Motion::OverAfterFinish)) {
        // Back in the learner's line, part done: on to its end.
        --moveBudget_;
        const bool into = motion_ == Motion::IntoAfterFinish;
        // The plain motion is restored so that the next landing counts as an ordinary step.
        // Stepping into `a(b())`, where only a is the learner's, lands in b, finishes back to this
        // line, and then steps again into a.
        motion_ = into ? Motion::Into : Motion::Over;
        internalMove_ = true;
        command((into ? "-exec-step" : "-exec-next") + threadFrame(0));
        return;
    }
    if (stop.frame.own && moveBudget_ > 0 && printerCommands_ && (motion_ == Motion::Over || motion_ == Motion::Into) &&
        lastStop_.own && lastStop_.function == stop.frame.function && stop.frame.line < lastStop_.line) {
        // Back up the same function: a loop, or the end of the function
        // that an instrumented build gives its first line. That one is no
        // line of the learner's to stop at: on out of it.
        --moveBudget_;
        command("-forms-function-line" + threadFrame(0), [this, stop](const MiAnswer& a) {
            if (ended_)
                return;
            if (a.ok() && a.results.integer("line") == stop.frame.line) {
                internalMove_ = true;
                // Lets the first test in landed() recognise a return to the line the step began on
                // as part of the same end.
                leavingEnd_ = true;
                command((motion_ == Motion::Into ? "-exec-step" : "-exec-next") + threadFrame(0));
                return;
            }
            report(stop);
        });
        return;
    }
    // An own frame is where a step should end. Without moves left, a foreign frame is reported as
    // it is.
    if (stop.frame.own || moveBudget_ <= 0) {
        report(stop);
        return;
    }
    --moveBudget_;
    if (motion_ == Motion::HandlerStart) {
        // Still on the way into the handler: one more step.
        internalMove_ = true;
        command("-exec-step" + threadFrame(0));
        return;
    }
    // A step into what is not the learner's, or out of the handler: where
    // is the learner's next frame?
    command("-stack-list-frames --thread " + QByteArray::number(thread_) + " 0 " + QByteArray::number(kFrameLimit - 1),
            [this, stop](const MiAnswer& a) {
                if (ended_)
                    return;
                // Without a stack there is no telling where the learner's code is, so the step
                // ends where it stands.
                if (!a.ok()) {
                    report(stop);
                    return;
                }
                int ownLevel = -1;
                int level = 0;
                for (const mi::Value* f : a.results.get("stack") ? a.results.get("stack")->entries()
                                                                   : std::vector<const mi::Value*>{}) {
                    const std::optional<qint64> l = f->integer("level");
                    // Past a frame GDB cannot name, the stack is a guess.
                    if (!l || *l != level || f->string("func").isEmpty() || f->string("func") == u"??")
                        break;
                    // Level 0 is passed over, being the frame already known not to be the
                    // learner's. The first match above it is the nearest caller.
                    if (level > 0 && frameOf(*f, level).own) {
                        ownLevel = level;
                        break;
                    }
                    ++level;
                }
                if (ownLevel > 0 && (motion_ == Motion::Into || motion_ == Motion::Over)) {
                    // Back out to the learner's frame, then on to the end of its line.
                    internalMove_ = true;
                    motion_ = motion_ == Motion::Into ? Motion::IntoAfterFinish : Motion::OverAfterFinish;
                    // Finishing a frame stops in its caller, so the frame just below the learner's
                    // is the one to finish: for an own frame at level 3 that is level 2. The
                    // AfterFinish motion then makes landed() complete the line.
                    command("-exec-finish" + threadFrame(ownLevel - 1));
                    return;
                }
                if (ownLevel > 0 && motion_ == Motion::Out) {
                    internalMove_ = true;
                    // The motion stays Out, so arriving in the learner's frame is reported
                    // straight away and no further step follows.
                    command("-exec-finish" + threadFrame(ownLevel - 1));
                    return;
                }
                // The handler is over: the program runs on to the next one.
                continueToNextHandler();
            });
}

void GdbSession::continueToNextHandler() {
    if (!hookBreakpoint_) {
        // A program without the runtime's handler start: it simply runs on.
        motion_ = Motion::Continue;
        // From here the program runs for the learner again, so setRunning() may tell the caller
        // when the session was stopped, as it is when stepOut() comes this way.
        internalMove_ = false;
        command("-exec-continue");
        return;
    }
    nextHandler_ = true;
    // Both flags follow the command below. handleStopped() clears them at the first hit, so each
    // request stops at one handler.
    hookEnabled_ = true;
    command("-break-enable " + QByteArray::number(hookBreakpoint_));
    motion_ = Motion::HandlerStart;
    internalMove_ = false;
    command("-exec-continue");
}

void GdbSession::report(DebugStop stop) {
    internalMove_ = false;
    motion_ = Motion::None;
    // Only a signal, a pause or an unnamed reason is moved to the learner's nearest frame. A
    // breakpoint or step that ends in foreign code is shown where it is.
    const bool needsStack = !stop.frame.own &&
                            (stop.reason == DebugStop::Reason::Signal || stop.reason == DebugStop::Reason::Paused ||
                             stop.reason == DebugStop::Reason::Other);
    // Runs now or once the stack is read; only then does the state become Stopped, so moves and
    // variable reads are refused until that point.
    const auto tell = [this](DebugStop s) {
        state_ = State::Stopped;
        lastStop_ = s.frame;
        // Watches are evaluated in this frame, which is the learner's even when the program
        // stopped deeper; without one, frame 0 is used.
        ownLevel_ = s.frame.own ? s.frame.level : 0;
        if (s.frame.level >= 0)
            frameFunctions_.insert(s.frame.level, s.frame.function);
        // Values read at the previous stop become the ones to compare with, before onStopped can
        // ask for new ones. They are merged in, so a function not looked at last time keeps its
        // older values.
        for (auto it = currentValues_.cbegin(); it != currentValues_.cend(); ++it)
            lastValues_.insert(it.key(), it.value());
        currentValues_.clear();
        if (onStopped)
            onStopped(s);
    };
    if (!needsStack) {
        tell(stop);
        return;
    }
    // A crash or a pause outside the learner's code: the libraries' symbols
    // are read now (once), so that the stack down to the learner's line is right.
    if (!librariesRead_ && stop.reason == DebugStop::Reason::Signal) {
        // start() turned automatic reading of library symbols off. The command goes out ahead of
        // the stack request, and as GDB answers in order, the stack is already read with the
        // symbols.
        librariesRead_ = true;
        command("-interpreter-exec console \"sharedlibrary\"");
    }
    frames([this, stop, tell](const QList<DebugFrame>& list) mutable {
        // The list starts at the innermost frame, so the first own one is nearest to the stop. If
        // none is, the original frame stays.
        for (const DebugFrame& f : list)
            if (f.own) {
                stop.frame = f;
                break;
            }
        tell(stop);
    });
}

// ---- moving ----

bool GdbSession::resume(const QByteArray& cmd, Motion motion) {
    if (ended_ || state_ != State::Stopped)
        return false;
    // The variable objects are deleted while the program still stands, ahead of the command that
    // moves it.
    forgetObjects();
    motion_ = motion;
    moveBudget_ = kMoveBudget;
    internalMove_ = false;
    // Continuing needs no frame, while steps and finishes are tied to frame 0 of the stopped
    // thread.
    const bool continuing = motion == Motion::Continue || motion == Motion::ToLine;
    command(continuing ? cmd : cmd + threadFrame(0), [this](const MiAnswer& a) {
        // The state is still Stopped because no running record came, so the caller may simply try
        // another move.
        if (a.outcome == MiAnswer::Outcome::Error && !ended_ && state_ == State::Stopped) {
            // Refused (a finish from the outermost frame, say): it stays where it is.
            motion_ = Motion::None;
            if (onDebuggerText)
                onDebuggerText(a.error);
        }
    });
    return true;
}

bool GdbSession::continueRunning() { return resume("-exec-continue", Motion::Continue); }
bool GdbSession::stepOver() { return resume("-exec-next", Motion::Over); }
bool GdbSession::stepInto() { return resume("-exec-step", Motion::Into); }

bool GdbSession::stepOut() {
    if (ended_ || state_ != State::Stopped)
        return false;
    // Out of the learner's function: to its caller when that is the
    // learner's too, else the handler is over and the program runs on.
    command("-stack-list-frames --thread " + QByteArray::number(thread_) + " 0 1", [this](const MiAnswer& a) {
        if (ended_ || state_ != State::Stopped)
            return;
        const mi::Value* stack = a.results.get("stack");
        const std::vector<const mi::Value*> list = stack ? stack->entries() : std::vector<const mi::Value*>{};
        // Two frames were asked for, levels 0 and 1. A missing caller or one outside the learner's
        // files both mean that the handler ends with this function.
        const bool callerOwn = list.size() == 2 && list[1]->integer("level") == 1 && frameOf(*list[1], 1).own;
        if (callerOwn) {
            resume("-exec-finish", Motion::Out);
            return;
        }
        // This way out does not pass through resume(), so its clearing of objects and refilling of
        // the budget are repeated here.
        forgetObjects();
        moveBudget_ = kMoveBudget;
        continueToNextHandler();
    });
    return true;
}

bool GdbSession::runToLine(const QString& file, int line) {
    if (ended_ || state_ != State::Stopped || line <= 0)
        return false;
    // The program moves only after GDB has accepted the breakpoint. If it cannot be set, the
    // message is passed on and the program stays stopped, although the call itself has already
    // returned true.
    command("-break-insert -t --source " + mi::quote(QFile::encodeName(file)) + " --line " + QByteArray::number(line),
            [this](const MiAnswer& a) {
                if (ended_)
                    return;
                const mi::Value* b = a.results.get("bkpt");
                const std::optional<qint64> n = b ? b->integer("number") : std::nullopt;
                if (a.outcome != MiAnswer::Outcome::Done || !n || *n <= 0) {
                    if (onDebuggerText)
                        onDebuggerText(a.error);
                    return;
                }
                // Kept so that handleStopped() can tell arrival at this line from a breakpoint the
                // learner set.
                tempBreakpoint_ = int(*n);
                resume("-exec-continue", Motion::ToLine);
            });
    return true;
}

bool GdbSession::pause() {
    if (ended_ || state_ != State::Running)
        return false;
    // Set ahead of the command, so that the stop it causes is read as a pause. True means only
    // that the pause was asked for.
    pausing_ = true;
    command("-exec-interrupt");
    return true;
}

void GdbSession::stopAtNextHandler(bool on) {
    nextHandler_ = on;
    // hookEnabled_ mirrors GDB's setting and spares a repeated command. Before the breakpoint has
    // its number only the wish is stored, for start()'s callback to act on.
    if (!hookBreakpoint_ || ended_ || hookEnabled_ == on)
        return;
    hookEnabled_ = on;
    command((on ? "-break-enable " : "-break-disable ") + QByteArray::number(hookBreakpoint_));
}

void GdbSession::stop() {
    // Works from any state; once the session has ended, finish() returns at once.
    finish(endOf(DebugEnd::Reason::Stopped));
}

// ---- ending ----

void GdbSession::killAll(bool now) {
    // The program first, while GDB still holds it: its number cannot be another's yet.
    if (programPid_ > 0) {
        const auto facts = processFacts(programPid_);
        if (facts && facts->start == programStart_) {
            // When the program leads its own process group the whole group is killed, so children
            // it started go too. The comparison keeps a group led by another process from being
            // hit.
            const pid_t pid = pid_t(programPid_);
            if (::getpgid(pid) == pid)
                ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
        }
        programPid_ = 0;
    }
    if (gdb_) {
        // Cut off first, so that GDB's death brought about here does not run the handlers
        // connected in start().
        gdb_->disconnect(this);
        if (gdb_->state() != QProcess::NotRunning) {
            const pid_t pid = pid_t(gdb_->processId());
            if (pid > 0 && ::getpgid(pid) == pid)
                ::kill(-pid, SIGKILL);
            gdb_->kill();
            // Waits up to 3 seconds for the process to be gone, blocking the calling thread
            // meanwhile.
            gdb_->waitForFinished(3000);
        }
        // It may be its own signal that ends the session.
        if (now)
            delete gdb_;
        else
            gdb_->deleteLater();
        gdb_ = nullptr;
    }
    deadlines_.stop();
}

void GdbSession::finish(DebugEnd end) {
    if (ended_)
        return;
    // Comes before everything else: a nested call returns at the top, and command() sends nothing
    // more.
    ended_ = true;
    state_ = State::Ended;
    // With ended_ set this only empties the pipe; the records in it are no longer acted on.
    readOutput();
    killAll();
    // Done once the program is dead and before onEnded is queued, so its remaining output comes
    // ahead of the report.
    terminal_.flush();
    // Waiting callbacks hear Ended now, and so before onEnded.
    answerAll(MiAnswer::Outcome::Ended);
    if (end.reason == DebugEnd::Reason::DebuggerFailed && end.message.isEmpty())
        end.message = QString::fromLocal8Bit(errorBytes_).trimmed().right(400);
    // From the event loop: the caller of whatever ended it has returned.
    QTimer::singleShot(0, this, [this, end] {
        if (onEnded)
            onEnded(end);
    });
}

// ---- breakpoints ----

void GdbSession::setBreakpoint(const QString& file, int line, BreakpointDone done) {
    if (line <= 0 || file.isEmpty()) {
        // Refused through the event loop, so done is not called from inside setBreakpoint()
        // whichever way it ends.
        if (done)
            QTimer::singleShot(0, this, [done] { done(std::nullopt, QStringLiteral("没有这一行")); });
        return;
    }
    command("-break-insert --source " + mi::quote(QFile::encodeName(file)) + " --line " + QByteArray::number(line),
            [this, done](const MiAnswer& a) {
                if (!done)
                    return;
                const mi::Value* b = a.results.get("bkpt");
                const std::optional<qint64> n = b ? b->integer("number") : std::nullopt;
                if (a.outcome != MiAnswer::Outcome::Done || !n || *n <= 0) {
                    if (a.outcome == MiAnswer::Outcome::Done)
                        ++refused_;
                    done(std::nullopt, a.error.isEmpty() ? QStringLiteral("断点没有设上") : a.error);
                    return;
                }
                DebugBreakpoint bp;
                bp.number = int(*n);
                const mi::Value* where = b;
                // Several places for one line: the first says where.
                if (!b->integer("line")) {
                    // The list is looked for beside the breakpoint and inside it, and its first
                    // entry stands for the whole line.
                    const mi::Value* locations = a.results.get("locations");
                    if (!locations)
                        locations = b->get("locations");
                    const auto entries = locations ? locations->entries() : std::vector<const mi::Value*>{};
                    if (!entries.empty())
                        where = entries.front();
                }
                const QString full = where->string("fullname");
                bp.file = full.isEmpty() ? where->string("file") : full;
                const std::optional<qint64> l = where->integer("line");
                bp.line = l && *l > 0 ? int(*l) : 0;
                done(bp, QString());
            });
}

void GdbSession::removeBreakpoint(int number, std::function<void(bool)> done) {
    command("-break-delete " + QByteArray::number(number), [done](const MiAnswer& a) {
        if (done)
            done(a.outcome == MiAnswer::Outcome::Done);
    });
}

// ---- reading a stop ----

void GdbSession::frames(std::function<void(QList<DebugFrame>)> done) {
    // Asks for levels 0 to 63. A failed command has no stack and gives an empty list.
    command("-stack-list-frames --thread " + QByteArray::number(thread_) + " 0 " + QByteArray::number(kFrameLimit - 1),
            [this, done](const MiAnswer& a) {
                QList<DebugFrame> rows;
                const mi::Value* stack = a.results.get("stack");
                int level = 0;
                for (const mi::Value* f : stack ? stack->entries() : std::vector<const mi::Value*>{}) {
                    const std::optional<qint64> l = f->integer("level");
                    if (!f->isTuple() || !l || *l != level) {
                        ++refused_;  // frames that do not follow on are not frames of this stack
                        break;
                    }
                    const DebugFrame frame = frameOf(*f, level);
                    // Recorded for folded frames too, because variables() looks up the function's
                    // name by level.
                    frameFunctions_.insert(level, frame.function);
                    // Foreign frames in a row become one entry that counts them. Levels runtime,
                    // own, runtime, runtime give three rows: a fold of 1 at level 0, the own
                    // frame, and a fold of 2 at level 2.
                    if (frame.own) {
                        rows.append(frame);
                    } else if (!rows.isEmpty() && rows.last().folded > 0) {
                        ++rows.last().folded;
                    } else {
                        DebugFrame fold;
                        fold.level = level;
                        fold.folded = 1;
                        rows.append(fold);
                    }
                    ++level;
                }
                if (done)
                    done(rows);
            });
}

namespace {

DebugVariable variableOf(const mi::Value& v, const QString& name) {
    DebugVariable var;
    var.name = name;
    var.object = v.string("name");
    var.value = v.string("value");
    var.type = v.string("type");
    const std::optional<qint64> children = v.integer("numchild");
    // An object shown by a pretty-printer may report no child count yet, only that there is more,
    // so either one makes it unfoldable.
    const std::optional<qint64> more = v.integer("has_more");
    var.hasChildren = (children && *children > 0) || (more && *more > 0);
    // A const local too: the learner asks, the debugger can.
    QString type = var.type;
    type.remove(QRegularExpression(QStringLiteral("\\bconst\\b")));
    // Only a plain leaf can be edited: a number or bool by its type, or a value that reads like an
    // enumerator. What a pretty-printer shows is text made for display and cannot be assigned.
    var.editable = !var.hasChildren && !v.get("dynamic") && (isArithmetic(type) || looksLikeEnumerator(var.value));
    return var;
}

}  // namespace

void GdbSession::markChanges(const QString& scope, QList<DebugVariable>& vars) {
    for (DebugVariable& v : vars) {
        // A key is scope and name joined by a control character, which a variable's name does not
        // contain, so two pairs cannot run together.
        const QString key = scope + u'\x1f' + v.name;
        const auto last = lastValues_.constFind(key);
        // A variable seen for the first time is not marked; one that went from "3" to "4" is. New
        // values go to currentValues_ and not to lastValues_, so asking twice at one stop gives
        // the same marks.
        v.changed = last != lastValues_.constEnd() && *last != v.value;
        if (currentValues_.size() < 100000)
            currentValues_.insert(key, v.value);
    }
}

namespace {

// A variable of the printers' one-answer commands.
DebugVariable entryOf(const mi::Value& e, int level) {
    DebugVariable var;
    var.name = e.string("name");
    var.value = e.string("value");
    var.type = e.string("type");
    var.hasChildren = e.string("children") == u"1";
    var.editable = e.string("editable") == u"1";
    var.argument = e.string("arg") == u"1";
    var.error = e.string("error");
    // Becomes an object name such as "@2:count", level 2 and expression count, which objectFor()
    // takes apart. Over 1000 characters the name stays empty, so the variable can be neither
    // unfolded nor changed.
    const QString expression = e.string("expression");
    // Made into a variable object only when it is unfolded or changed.
    if (!expression.isEmpty() && expression.size() <= 1000)
        var.object = QStringLiteral("@%1:%2").arg(level).arg(expression);
    return var;
}

bool undefinedCommand(const MiAnswer& a) {
    return a.outcome == MiAnswer::Outcome::Error && a.error.contains(QStringLiteral("Undefined MI command"));
}

}  // namespace

void GdbSession::variables(int level, std::function<void(QList<DebugVariable>)> done) {
    if (level < 0 || level >= kFrameLimit || state_ != State::Stopped) {
        // Answered with an empty list from the event loop, like a real answer, and not from inside
        // the call.
        QTimer::singleShot(0, this, [done] { done({}); });
        return;
    }
    // Compared with the same function's variables at an earlier stop.
    const QString scope = QStringLiteral("frame:") + frameFunctions_.value(level, QString::number(level));
    if (printerCommands_) {
        command("-forms-variables" + threadFrame(level), [this, level, done, scope](const MiAnswer& a) {
            if (undefinedCommand(a)) {
                // Switched off for the rest of the session before the call is repeated, so the
                // second pass takes the other way and cannot come back here.
                printerCommands_ = false;
                variables(level, done);
                return;
            }
            QList<DebugVariable> vars;
            const mi::Value* list = a.results.get("variables");
            for (const mi::Value* v : list ? list->entries() : std::vector<const mi::Value*>{})
                if (v->isTuple() && !v->string("name").isEmpty())
                    vars.append(entryOf(*v, level));
            markChanges(scope, vars);
            done(vars);
        }, true);
        return;
    }
    // Without the printers' commands: a variable object for each.
    command("-stack-list-variables" + threadFrame(level) + " --no-values", [this, level, done, scope](const MiAnswer& a) {
        const mi::Value* list = a.results.get("variables");
        struct Named {
            QString name;
            bool argument;
        };
        QList<Named> names;
        for (const mi::Value* v : list ? list->entries() : std::vector<const mi::Value*>{}) {
            const QString name = v->string("name");
            // `this` is left out because members() shows what it points to.
            if (name.isEmpty() || name == u"this" || name.size() > 200)
                continue;
            names.append({name, v->integer("arg") == 1});
        }
        if (names.isEmpty()) {
            done({});
            return;
        }
        // Shared by the callbacks of all the commands below, and so alive until the last one has
        // answered.
        auto gather = std::make_shared<Gather<DebugVariable>>();
        gather->parts.resize(size_t(names.size()));
        gather->left = int(names.size());
        gather->done = [this, done, scope](std::vector<DebugVariable> all) {
            QList<DebugVariable> vars(all.begin(), all.end());
            markChanges(scope, vars);
            done(vars);
        };
        for (int i = 0; i < names.size(); ++i) {
            const Named n = names[i];
            // "-" lets GDB pick the object's name and "*" ties it to the frame given in the
            // command. A variable that cannot be read gets the error in its own row, and the
            // others are still shown.
            command("-var-create" + threadFrame(level) + " - * " + mi::quote(n.name.toUtf8()),
                    [this, gather, i, n](const MiAnswer& v) {
                        DebugVariable var = variableOf(v.results, n.name);
                        var.argument = n.argument;
                        if (!v.ok())
                            var.error = v.error;
                        else if (!var.object.isEmpty())
                            stopObjects_.append(var.object);
                        gather->put(i, var);
                    },
                    true);
        }
    });
}

void GdbSession::members(int level, std::function<void(QList<DebugVariable>)> done) {
    if (level < 0 || level >= kFrameLimit || state_ != State::Stopped) {
        QTimer::singleShot(0, this, [done] { done({}); });
        return;
    }
    if (printerCommands_) {
        command("-forms-members" + threadFrame(level), [this, level, done](const MiAnswer& a) {
            if (undefinedCommand(a)) {
                printerCommands_ = false;
                members(level, done);
                return;
            }
            QList<DebugVariable> vars;
            const mi::Value* list = a.results.get("members");
            for (const mi::Value* v : list ? list->entries() : std::vector<const mi::Value*>{})
                if (v->isTuple() && !v->string("name").isEmpty())
                    vars.append(entryOf(*v, level));
            // Scoped by the class, so members of the same name in two forms are not compared with
            // each other.
            markChanges(QStringLiteral("this:") + a.results.string("type"), vars);
            done(vars);
        }, true);
        return;
    }
    // Dereferenced, so that the object's children are the members themselves and not one pointer
    // target.
    command("-var-create" + threadFrame(level) + " - * \"*this\"", [this, done](const MiAnswer& a) {
        const QString object = a.results.string("name");
        if (!a.ok() || object.isEmpty()) {
            done({});  // no form here: a function of no class
            return;
        }
        // Remembered so that forgetObjects() can delete it before the program moves.
        stopObjects_.append(object);
        const QString scope = QStringLiteral("this:") + a.results.string("type");
        children(object, [this, done, scope](QList<DebugVariable> vars) {
            markChanges(scope, vars);
            done(vars);
        });
    });
}

void GdbSession::objectFor(const QString& object, std::function<void(const QString&, const QString&)> done) {
    // Any other name is already GDB's own and is handed back at once, so done may run inside this
    // call.
    if (!object.startsWith(u'@')) {
        done(object, QString());
        return;
    }
    // "@level:expression": a variable of the printers' commands, made into an object now.
    const qsizetype colon = object.indexOf(u':');
    bool ok = false;
    // The first colon ends the level, so "@2:ns::x" gives level 2 and the expression "ns::x". A
    // colon at position 1 would leave no digits, hence the test for more than 1.
    const int level = colon > 1 ? object.mid(1, colon - 1).toInt(&ok) : -1;
    if (!ok || level < 0 || level >= kFrameLimit) {
        done(QString(), QStringLiteral("没有这个变量"));
        return;
    }
    // Unfolding a variable again at the same stop uses the object made the first time.
    // forgetObjects() empties this table.
    const auto known = madeObjects_.constFind(object);
    if (known != madeObjects_.constEnd()) {
        done(*known, QString());
        return;
    }
    command("-var-create" + threadFrame(level) + " - * " + mi::quote(object.mid(colon + 1).toUtf8()),
            [this, object, done](const MiAnswer& a) {
                const QString name = a.results.string("name");
                if (!a.ok() || name.isEmpty()) {
                    done(QString(), a.error.isEmpty() ? QStringLiteral("读不出来") : a.error);
                    return;
                }
                stopObjects_.append(name);
                madeObjects_.insert(object, name);
                done(name, QString());
            },
            true);
}

void GdbSession::children(const QString& given, std::function<void(QList<DebugVariable>)> done) {
    if (given.isEmpty() || given.size() > 4096 || state_ != State::Stopped) {
        QTimer::singleShot(0, this, [done] { done({}); });
        return;
    }
    if (given.startsWith(u'@')) {
        // Calls itself once more with the name GDB gave, which has no "@" in front and so takes
        // the path below.
        objectFor(given, [this, done](const QString& object, const QString&) {
            if (object.isEmpty())
                done({});
            else
                children(object, done);
        });
        return;
    }
    const QString& object = given;
    command("-var-list-children --all-values " + mi::quote(object.toUtf8()) + " 0 " + QByteArray::number(kChildLimit),
            [this, done](const MiAnswer& a) {
                const mi::Value* list = a.results.get("children");
                const std::vector<const mi::Value*> entries = list ? list->entries() : std::vector<const mi::Value*>{};
                // A class's members come in groups by access: they are listed
                // in place of their group. Its bases of the runtime's are left out.
                struct Row {
                    // Points into the answer and is valid only while this callback runs, so
                    // whatever has to last is copied out before it returns.
                    const mi::Value* child;
                    QString group;  // the variable object of an access group to open
                };
                QList<Row> rows;
                for (const mi::Value* c : entries) {
                    if (!c->isTuple())
                        continue;
                    if (isAccessGroup(*c)) {
                        rows.append({c, c->string("name")});
                        continue;
                    }
                    const QString exp = c->string("exp");
                    const QString type = c->string("type");
                    // A base class is listed with its type as its name, which is how it is told
                    // from a member.
                    if (exp == type && type.startsWith(QStringLiteral("forms::")))
                        continue;
                    rows.append({c, QString()});
                }
                auto gather = std::make_shared<Gather<QList<DebugVariable>>>();
                // One part per row, each a list, because an access group opens into several
                // variables. Public A and B followed by private C come out as A, B, C, whatever
                // order the answers arrive in.
                gather->parts.resize(size_t(rows.size()));
                gather->left = int(rows.size());
                gather->done = [done](std::vector<QList<DebugVariable>> all) {
                    QList<DebugVariable> out;
                    for (auto& part : all)
                        out += part;
                    done(out);
                };
                if (rows.isEmpty()) {
                    done({});
                    return;
                }
                for (int i = 0; i < rows.size(); ++i) {
                    if (rows[i].group.isEmpty()) {
                        const mi::Value& c = *rows[i].child;
                        QString name = c.string("exp");
                        // GDB names array elements by bare index; "0" is shown as "[0]".
                        if (!name.isEmpty() && name.front().isDigit())
                            name = u'[' + name + u']';
                        gather->put(i, {variableOf(c, name)});
                        continue;
                    }
                    // This call answers even when it is refused, with an empty list, so the count
                    // still reaches 0 and done is called.
                    children(rows[i].group, [gather, i](QList<DebugVariable> vars) { gather->put(i, vars); });
                }
            },
            true);
}

void GdbSession::assign(const QString& given, const QString& typed, std::function<void(bool, const QString&)> done) {
    const QString text = typed.trimmed();
    const auto refuse = [this, done](const QString& why) {
        QTimer::singleShot(0, this, [done, why] { done(false, why); });
    };
    if (given.isEmpty() || state_ != State::Stopped) {
        refuse(QStringLiteral("程序停下时才能改值"));
        return;
    }
    if (given.startsWith(u'@')) {
        // Checked first: what is refused never makes an object either.
        static const QRegularExpression allowed(
            QStringLiteral("^([+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?|[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*)$"));
        if (!allowed.match(text).hasMatch()) {
            refuse(QStringLiteral("只能改成一个数、true、false 或枚举里的一个名字"));
            return;
        }
        // Once the object exists the call is repeated with its own name, and the checks below run
        // on the same text again.
        objectFor(given, [this, text, done](const QString& object, const QString& error) {
            if (object.isEmpty())
                done(false, error);
            else
                assign(object, text, done);
        });
        return;
    }
    const QString& object = given;
    // Takes 12, -3.5, .5 and 1e3 but not `1+2` or `f()`: what is typed must be a single value, so
    // no expression is passed on to GDB.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$"));
    const auto send = [this, object, done](const QByteArray& expression) {
        command("-var-assign " + mi::quote(object.toUtf8()) + ' ' + mi::quote(expression),
                [done](const MiAnswer& a) {
                    // On success the caller gets the value as GDB reads it back, which may differ
                    // from the text typed, for instance after rounding.
                    if (a.outcome == MiAnswer::Outcome::Done)
                        done(true, a.results.string("value"));
                    else
                        done(false, a.error.isEmpty() ? QStringLiteral("没有改成") : a.error);
                });
    };
    if (number.match(text).hasMatch() || text == u"true" || text == u"false") {
        send(text.toUtf8());
        return;
    }
    if (!name.match(text).hasMatch()) {
        refuse(QStringLiteral("只能改成一个数、true、false 或枚举里的一个名字"));
        return;
    }
    // An enumerator by its short name: written out in full, the way the
    // variable's value names its enumerators.
    command("-var-evaluate-expression " + mi::quote(object.toUtf8()), [this, send, text, refuse](const MiAnswer& a) {
        const QString current = a.results.string("value");
        // A value GDB shows as a number or as combined flags names no enumerator to take the scope
        // from, so a name is refused.
        if (!a.ok() || !looksLikeEnumerator(current)) {
            refuse(QStringLiteral("只能改成一个数、true、false 或枚举里的一个名字"));
            return;
        }
        // With the value "(anonymous namespace)::Mode::IDLE" and RUN typed, '(anonymous
        // namespace)::Mode::RUN' is sent. Any scope typed in front is replaced, and the quotes
        // make GDB take the blank and parentheses as part of one name.
        const qsizetype scopeEnd = current.lastIndexOf(QStringLiteral("::"));
        const QString scope = scopeEnd < 0 ? QString() : current.left(scopeEnd + 2);
        const QString last = text.mid(text.lastIndexOf(u':') + 1);
        send("'" + (scope + last).toUtf8() + "'");
    });
}

int GdbSession::addWatch(const QString& expression) {
    const QString e = expression.trimmed();
    // 0 tells the caller that the watch was refused. The expression is not evaluated here, so a
    // wrong one shows its error only when watches() reads it.
    if (e.isEmpty() || e.size() > kExpressionLimit)
        return 0;
    for (const QChar c : e)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return 0;
    watches_.append({nextWatch_, e, QString()});
    return nextWatch_++;
}

void GdbSession::removeWatch(int id) {
    watches_.removeIf([id](const Watch& w) { return w.id == id; });
}

void GdbSession::watches(std::function<void(QList<DebugVariable>)> done) {
    if (watches_.isEmpty() || state_ != State::Stopped) {
        QTimer::singleShot(0, this, [this, done] {
            QList<DebugVariable> out;
            // The list is read when the timer fires, so it includes watches added or removed since
            // the call.
            for (const Watch& w : watches_)
                out.append(unreadable(w.expression, QStringLiteral("程序停下时才能看")));
            done(out);
        });
        return;
    }
    auto gather = std::make_shared<Gather<DebugVariable>>();
    gather->parts.resize(size_t(watches_.size()));
    gather->left = int(watches_.size());
    gather->done = [this, done](std::vector<DebugVariable> all) {
        QList<DebugVariable> vars(all.begin(), all.end());
        markChanges(QStringLiteral("watch"), vars);
        done(vars);
    };
    for (int i = 0; i < watches_.size(); ++i) {
        const QString e = watches_[i].expression;
        // A new object is made at each reading, in the learner's frame chosen when the stop was
        // reported. It is deleted again before the program moves.
        command("-var-create" + threadFrame(ownLevel_) + " - * " + mi::quote(e.toUtf8()),
                [this, gather, i, e](const MiAnswer& a) {
                    DebugVariable var = variableOf(a.results, e);
                    if (!a.ok()) {
                        var.error = a.error.isEmpty() ? QStringLiteral("读不出来") : a.error;
                        // Without an object name the failed watch can be neither unfolded nor
                        // assigned to.
                        var.object.clear();
                    } else if (!var.object.isEmpty()) {
                        stopObjects_.append(var.object);
                    }
                    gather->put(i, var);
                },
                true);
    }
}

void GdbSession::forgetObjects() {
    // The "@" names lead to objects deleted below, so they must go as well, or a later lookup
    // would return an object GDB no longer has.
    madeObjects_.clear();
    // The variable objects of a stop are of that stop only.
    for (const QString& o : std::exchange(stopObjects_, {}))
        command("-var-delete " + mi::quote(o.toUtf8()));
}

}  // namespace studio
