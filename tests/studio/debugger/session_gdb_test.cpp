// The session against the real GDB and a learner's program built without
// optimisation and with debug information: breakpoints in a Click handler,
// its parameters and the form's members as the source names them, steps
// over, into and out (a step into the runtime stepping over it), values
// changed by typing, a crash stopping at its line, the program's output
// in order and a flood of it bounded, a call into the program that never
// returns, and nothing left behind.
#include "debugger/gdb_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

using namespace studio;

namespace {

// Generous: the sanitizers make GDB and the program slow to start.
constexpr int kWait = 60000;

bool waitFor(const std::function<bool()>& done, int ms = kWait) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

bool alive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    return close > 0 && s.size() > close + 2 && s[close + 2] != 'Z';
}

// The line of the probe's source that ends with "// @mark".
int line(const char* mark) {
    static const QStringList lines = [] {
        QFile f(QStringLiteral(DEBUG_PROBE_SOURCE));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll()).split(u'\n');
    }();
    const QString tag = QStringLiteral("// @") + QString::fromLatin1(mark);
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed().endsWith(tag))
            return i + 1;
    ADD_FAILURE() << "no line marked " << mark;
    return 0;
}

const DebugVariable* find(const QList<DebugVariable>& vars, const QString& name) {
    for (const DebugVariable& v : vars)
        if (v.name == name)
            return &v;
    return nullptr;
}

class Probe {
public:
    explicit Probe(int timeoutMs = 20000) {
        options.gdb = QStringLiteral(FORMS_GDB);
        options.program = QStringLiteral(DEBUG_PROBE);
        options.ownSources = {QStringLiteral(DEBUG_PROBE_SOURCE)};
        options.printers = GdbSession::defaultPrinters();
        options.commandTimeoutMs = timeoutMs;
        options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A program under GDB cannot be looked through for leaks as it ends.
        options.environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        // In a sanitized build a store through a null pointer is the crash it is, not a sanitizer's end.
        options.environment.insert(QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("halt_on_error=0"));
        session.onStopped = [this](const DebugStop& s) { stops.append(s); };
        session.onRunning = [this] { ++runs; };
        session.onEnded = [this](const DebugEnd& e) { ends.append(e); };
    }
    ~Probe() { session.stop(); }

    // GDB started, the program loaded and running, its form open.
    void start() {
        EXPECT_FALSE(options.printers.isEmpty());
        ASSERT_TRUE(session.start(options));
        session.terminal()->onLines = [this](const QStringList& l, qint64 dropped) {
            output += l;
            droppedLines += dropped;
        };
        ASSERT_TRUE(session.run());
        ASSERT_TRUE(waitFor([&] { return output.contains(QStringLiteral("ready")) || !ends.isEmpty(); }));
        ASSERT_TRUE(ends.isEmpty()) << ends.first().text(QStringLiteral("probe")).toStdString();
    }
    DebugBreakpoint breakAt(int at) {
        std::optional<DebugBreakpoint> placed;
        bool done = false;
        session.setBreakpoint(QStringLiteral(DEBUG_PROBE_SOURCE), at, [&](std::optional<DebugBreakpoint> b, const QString&) {
            placed = b;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        EXPECT_TRUE(placed.has_value());
        return placed.value_or(DebugBreakpoint{});
    }
    void send(const QByteArray& command) { EXPECT_TRUE(session.writeInput(command + '\n')); }
    // The next stop after those seen.
    DebugStop nextStop() {
        const qsizetype seen = seen_;
        EXPECT_TRUE(waitFor([&] { return stops.size() > seen || !ends.isEmpty(); }));
        if (stops.size() <= seen) {
            ADD_FAILURE() << "no stop; ended: " << (ends.isEmpty() ? "no" : ends.first().text("probe").toStdString());
            return {};
        }
        seen_ = stops.size();
        return stops.last();
    }
    void waitOutput(const QString& l) {
        EXPECT_TRUE(waitFor([&] { return output.contains(l); })) << l.toStdString();
    }
    template <class F>
    QList<DebugVariable> list(F ask) {
        QList<DebugVariable> got;
        bool done = false;
        ask([&](QList<DebugVariable> v) {
            got = v;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return got;
    }
    QList<DebugVariable> variables(int level = 0) {
        return list([&](auto cb) { session.variables(level, cb); });
    }
    QList<DebugVariable> members(int level = 0) {
        return list([&](auto cb) { session.members(level, cb); });
    }
    QList<DebugVariable> watches() {
        return list([&](auto cb) { session.watches(cb); });
    }
    QList<DebugFrame> frames() {
        QList<DebugFrame> got;
        bool done = false;
        session.frames([&](QList<DebugFrame> f) {
            got = f;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return got;
    }
    std::pair<bool, QString> assign(const QString& object, const QString& text) {
        std::pair<bool, QString> result;
        bool done = false;
        session.assign(object, text, [&](bool ok, const QString& v) {
            result = {ok, v};
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return result;
    }

    GdbSession::Options options;
    GdbSession session;
    QList<DebugStop> stops;
    QList<DebugEnd> ends;
    QStringList output;
    qint64 droppedLines = 0;
    int runs = 0;

private:
    qsizetype seen_ = 0;
};

TEST(SessionGdb, ABreakpointInAClickHandlerShowsItsParametersAndTheFormsMembers) {
    Probe p;
    p.start();
    const DebugBreakpoint bp = p.breakAt(line("digit-first"));
    EXPECT_EQ(bp.line, line("digit-first"));
    p.send("click Digit 7");
    const DebugStop stop = p.nextStop();
    EXPECT_EQ(stop.reason, DebugStop::Reason::Breakpoint);
    EXPECT_EQ(stop.breakpoint, bp.number);
    EXPECT_TRUE(stop.frame.own);
    EXPECT_EQ(stop.frame.line, line("digit-first"));
    EXPECT_EQ(stop.frame.function, QStringLiteral("Probe::Digit_Click"));
    EXPECT_EQ(stop.frame.shortFunction(), QStringLiteral("Digit_Click"));

    const QList<DebugVariable> vars = p.variables();
    const DebugVariable* index = find(vars, QStringLiteral("Index"));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->value, QStringLiteral("7"));
    EXPECT_TRUE(index->argument);
    EXPECT_TRUE(index->editable);
    EXPECT_FALSE(find(vars, QStringLiteral("this")));

    // Each member as the source names it, shown by what it holds.
    const QList<DebugVariable> members = p.members();
    struct Shown {
        const char* name;
        const char* value;
        bool editable;
    };
    const Shown shown[] = {
        {"Running", "false", true},
        {"Count", "0", true},
        {"PosX", "1.5", true},
        {"Cell", "\"七\"", false},
        {"Amount", "2.5", false},
        {"Nothing", "空", false},
        {"Title", "\"计算器\"", false},
        {"State", "(anonymous namespace)::Mode::IDLE", true},
        {"cmdGo", "cmdGo", false},
        {"lblOut", "lblOut", false},
        {"Digit", "Digit(0), Digit(7)", false},
    };
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.name);
        const DebugVariable* m = find(members, QString::fromUtf8(s.name));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->value, QString::fromUtf8(s.value));
        EXPECT_EQ(m->editable, s.editable);
        EXPECT_FALSE(m->changed);
    }
    // An array unfolds; the runtime's own base of the form is not shown.
    const DebugVariable* scores = find(members, QStringLiteral("Scores"));
    ASSERT_TRUE(scores);
    EXPECT_TRUE(scores->hasChildren);
    const QList<DebugVariable> three = p.list([&](auto cb) { p.session.children(scores->object, cb); });
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[2].name, QStringLiteral("[2]"));
    EXPECT_EQ(three[2].value, QStringLiteral("3"));
    EXPECT_FALSE(find(members, QStringLiteral("forms::Form")));
    EXPECT_TRUE(find(members, QStringLiteral("History")));

    // A property as its value, through a watch as a learner writes one.
    p.session.addWatch(QStringLiteral("lblOut.Caption"));
    p.session.addWatch(QStringLiteral("cmdGo.Enabled"));
    p.session.addWatch(QStringLiteral("lblOut.Left"));
    p.session.addWatch(QStringLiteral("nowhere + 1"));
    // A text too long to sit inside its string: what the call made for it is freed again.
    const int longOne = p.session.addWatch(QStringLiteral("lblLong.Caption"));
    for (int twice = 0; twice < 2; ++twice) {
        const QList<DebugVariable> watched = p.watches();
        ASSERT_EQ(watched.size(), 5);
        EXPECT_EQ(watched[0].value, QStringLiteral("\"起点\""));
        EXPECT_EQ(watched[1].value, QStringLiteral("True"));
        EXPECT_EQ(watched[2].value, QStringLiteral("120"));
        EXPECT_FALSE(watched[3].error.isEmpty());
        EXPECT_EQ(watched[4].value, QStringLiteral("\"一个比十五个字节长得多的标题\""));
    }
    p.session.removeWatch(longOne);
    EXPECT_EQ(p.watches().size(), 4);

    // On, and the program's output arrives in order, standard error too.
    ASSERT_TRUE(p.session.continueRunning());
    p.waitOutput(QStringLiteral("ok click Digit 7"));
    const qsizetype at = p.output.indexOf(QStringLiteral("digit 7"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(p.output.mid(at, 3),
              (QStringList{QStringLiteral("digit 7"), QStringLiteral("on standard error"), QStringLiteral("ok click Digit 7")}));
    EXPECT_EQ(p.session.droppedRecords(), 0);
    EXPECT_EQ(p.session.unexpectedAnswers(), 0);
}

// Each step from a stop: what the learner pressed, and where it must stop.
struct Step {
    const char* press;
    const char* function;
    const char* mark;
};

TEST(SessionGdb, StepsGoOverIntoAndOutOfTheLearnersOwnCodeOnly) {
    Probe p;
    p.start();
    p.breakAt(line("go-first"));
    p.send("click cmdGo");
    DebugStop stop = p.nextStop();
    ASSERT_EQ(stop.frame.line, line("go-first"));
    const Step steps[] = {
        {"over", "cmdGo_Click", "go-twice"},
        {"into", "Twice", "twice"},        // into the learner's own function
        {"out", "cmdGo_Click", "go-twice"},  // back in the caller, in the line that called
        {"over", "cmdGo_Click", "go-caption"},
        {"into", "cmdGo_Click", "go-running"},  // the runtime's and the library's calls are stepped over
        {"into", "cmdGo_Click", "go-history"},
        {"into", "cmdGo_Click", "go-state"},   // into the standard library's push_back: over it
        {"over", "cmdGo_Click", "go-end"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.press) + " to " + s.mark);
        const QString press = QString::fromLatin1(s.press);
        const bool moved = press == u"over" ? p.session.stepOver() : press == u"into" ? p.session.stepInto() : p.session.stepOut();
        ASSERT_TRUE(moved);
        stop = p.nextStop();
        EXPECT_EQ(stop.reason, DebugStop::Reason::Step);
        EXPECT_TRUE(stop.frame.own);
        EXPECT_EQ(stop.frame.shortFunction(), QString::fromLatin1(s.function));
        EXPECT_EQ(stop.frame.line, line(s.mark));
    }
    // Past the handler's end it runs until the next handler starts.
    const int runsBefore = p.runs;
    ASSERT_TRUE(p.session.stepOver());
    ASSERT_TRUE(waitFor([&] { return p.runs > runsBefore; }));
    EXPECT_EQ(p.session.state(), GdbSession::State::Running);
    p.send("click Digit 0");
    stop = p.nextStop();
    EXPECT_EQ(stop.reason, DebugStop::Reason::HandlerStart);
    EXPECT_EQ(stop.frame.shortFunction(), QStringLiteral("Digit_Click"));
    EXPECT_EQ(stop.frame.line, line("digit-first"));
}

TEST(SessionGdb, TheStackShowsTheLearnersFramesAndFoldsTheRest) {
    Probe p;
    p.start();
    p.breakAt(line("twice"));
    p.send("click cmdGo");
    const DebugStop stop = p.nextStop();
    ASSERT_EQ(stop.frame.line, line("twice"));
    const QList<DebugFrame> frames = p.frames();
    ASSERT_GE(frames.size(), 3);
    EXPECT_EQ(frames[0].shortFunction(), QStringLiteral("Twice"));
    EXPECT_EQ(frames[0].level, 0);
    EXPECT_EQ(frames[1].shortFunction(), QStringLiteral("cmdGo_Click"));
    EXPECT_EQ(frames[1].line, line("go-twice"));
    EXPECT_EQ(frames[1].level, 1);
    EXPECT_GT(frames[2].folded, 0);
    for (const DebugFrame& f : frames)
        EXPECT_TRUE(f.own || f.folded > 0);
    // The caller's frame has its own variables.
    const QList<DebugVariable> mine = p.variables(0);
    ASSERT_TRUE(find(mine, QStringLiteral("n")));
    EXPECT_EQ(find(mine, QStringLiteral("n"))->value, QStringLiteral("1"));
    const QList<DebugVariable> callers = p.variables(1);
    EXPECT_TRUE(find(callers, QStringLiteral("step")));
    EXPECT_FALSE(find(callers, QStringLiteral("n")));
}

TEST(SessionGdb, AValueChangedByTypingIsWhatTheProgramGoesOnWith) {
    Probe p;
    p.start();
    p.breakAt(line("go-caption"));
    p.send("click cmdGo");
    DebugStop stop = p.nextStop();
    ASSERT_EQ(stop.frame.line, line("go-caption"));

    const DebugVariable* step = nullptr;
    QList<DebugVariable> vars = p.variables();
    step = find(vars, QStringLiteral("step"));
    ASSERT_TRUE(step);
    EXPECT_EQ(step->value, QStringLiteral("2"));
    // A const local is changed all the same: the learner asked.
    auto [ok, value] = p.assign(step->object, QStringLiteral("41"));
    EXPECT_TRUE(ok) << value.toStdString();
    EXPECT_EQ(value, QStringLiteral("41"));

    const QList<DebugVariable> members = p.members();
    const struct {
        const char* name;
        const char* typed;
        const char* shown;
    } changes[] = {
        {"Running", "true", "true"},
        {"Count", "9", "9"},
        {"PosX", "-2.25", "-2.25"},
        {"State", "DONE", "(anonymous namespace)::Mode::DONE"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        const DebugVariable* m = find(members, QString::fromLatin1(c.name));
        ASSERT_TRUE(m);
        const auto [done, shown] = p.assign(m->object, QString::fromLatin1(c.typed));
        EXPECT_TRUE(done) << shown.toStdString();
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
    }
    // What is not a number, a truth value or an enumerator is never sent.
    for (const char* typed : {"Twice(3)", "\"abc\"", "1; -gdb-exit", "Count = 5"}) {
        SCOPED_TRACE(typed);
        EXPECT_FALSE(p.assign(find(members, QStringLiteral("Count"))->object, QString::fromLatin1(typed)).first);
    }
    // An enumerator that is not one of its type's is refused by GDB.
    EXPECT_FALSE(p.assign(find(members, QStringLiteral("State"))->object, QStringLiteral("NOWHERE")).first);

    // The next stop marks what changed since this one.
    ASSERT_TRUE(p.session.stepOver());
    stop = p.nextStop();
    ASSERT_EQ(stop.frame.line, line("go-running"));
    const QList<DebugVariable> afterVars = p.variables();
    ASSERT_TRUE(find(afterVars, QStringLiteral("step")));
    EXPECT_TRUE(find(afterVars, QStringLiteral("step"))->changed);
    EXPECT_EQ(find(afterVars, QStringLiteral("step"))->value, QStringLiteral("41"));
    const QList<DebugVariable> after = p.members();
    EXPECT_TRUE(find(after, QStringLiteral("Count"))->changed);
    EXPECT_EQ(find(after, QStringLiteral("Count"))->value, QStringLiteral("9"));
    EXPECT_FALSE(find(after, QStringLiteral("Title"))->changed);

    // Shown in the window once the handler is done.
    ASSERT_TRUE(p.session.continueRunning());
    p.send("read lblOut");
    p.waitOutput(QStringLiteral("caption 第41"));
}

TEST(SessionGdb, ACrashStopsAtItsLineWithTheSignalNamed) {
    Probe p;
    p.start();
    p.send("click cmdCrash");
    const DebugStop stop = p.nextStop();
    EXPECT_EQ(stop.reason, DebugStop::Reason::Signal);
    EXPECT_EQ(stop.signalName, QStringLiteral("SIGSEGV"));
    EXPECT_EQ(stop.signalNumber, SIGSEGV);
    EXPECT_TRUE(stop.frame.own);
    EXPECT_EQ(stop.frame.line, line("crash"));
    EXPECT_EQ(stop.frame.shortFunction(), QStringLiteral("cmdCrash_Click"));
    const QList<DebugVariable> vars = p.variables(stop.frame.level);
    ASSERT_TRUE(find(vars, QStringLiteral("nowhere")));
    EXPECT_EQ(find(vars, QStringLiteral("nowhere"))->value, QStringLiteral("0x0"));
    // Going on, it ends as the crash ends it (or as a sanitizer ends it).
    ASSERT_TRUE(p.session.continueRunning());
    ASSERT_TRUE(waitFor([&] { return !p.ends.isEmpty(); }));
    const DebugEnd& end = p.ends.first();
    EXPECT_TRUE((end.reason == DebugEnd::Reason::Signalled && end.signalNumber == SIGSEGV) ||
                (end.reason == DebugEnd::Reason::Exited && end.exitCode != 0))
        << end.text(QStringLiteral("probe")).toStdString();
}

TEST(SessionGdb, AFloodOfOutputIsBoundedAndSaysHowMuchWent) {
    Probe p;
    p.options.output.lines = 1000;
    p.start();
    p.send("flood 300000");
    p.waitOutput(QStringLiteral("ok flood 300000"));
    EXPECT_LE(p.session.terminal()->lines().size(), 1000);
    EXPECT_GT(p.droppedLines, 0);
    EXPECT_EQ(p.session.terminal()->totalLines(), p.output.size() + p.droppedLines);
    EXPECT_EQ(p.output.at(p.output.size() - 2), QStringLiteral("flood 299999"));
    // The debugger's channel saw none of it.
    EXPECT_EQ(p.session.droppedRecords(), 0);
}

TEST(SessionGdb, ACallIntoTheProgramThatNeverReturnsIsGivenUp) {
    // Short enough to give the call up soon, long enough for every other
    // command on a loaded machine under the sanitizers.
    Probe p(5000);
    p.start();
    p.breakAt(line("go-first"));
    p.send("click cmdGo");
    p.nextStop();
    p.session.addWatch(QStringLiteral("Spin()"));
    p.session.addWatch(QStringLiteral("Count"));
    const QList<DebugVariable> watched = p.watches();
    ASSERT_EQ(watched.size(), 2);
    EXPECT_EQ(watched[0].error, QStringLiteral("程序里的调用没有返回，已放弃"));
    EXPECT_EQ(watched[1].value, QStringLiteral("0"));
    // Still there, still stopped where it was, and it steps on.
    EXPECT_TRUE(p.ends.isEmpty());
    EXPECT_EQ(p.stops.size(), 1);
    ASSERT_TRUE(p.session.stepOver());
    const DebugStop stop = p.nextStop();
    EXPECT_EQ(stop.frame.line, line("go-twice"));
}

TEST(SessionGdb, PauseRunToTheCursorAndABreakpointOnALineWithoutCode) {
    Probe p;
    p.start();
    ASSERT_TRUE(p.session.pause());
    DebugStop stop = p.nextStop();
    EXPECT_EQ(stop.reason, DebugStop::Reason::Paused);
    ASSERT_TRUE(p.session.continueRunning());
    // The blank line before "Running = !Running" has no code: the breakpoint goes to the next that has.
    const DebugBreakpoint moved = p.breakAt(line("go-running") - 1);
    EXPECT_EQ(moved.line, line("go-running"));
    p.send("click cmdGo");
    stop = p.nextStop();
    EXPECT_EQ(stop.frame.line, line("go-running"));
    ASSERT_TRUE(p.session.runToLine(QStringLiteral(DEBUG_PROBE_SOURCE), line("go-state")));
    stop = p.nextStop();
    EXPECT_EQ(stop.reason, DebugStop::Reason::Step);
    EXPECT_EQ(stop.frame.line, line("go-state"));
    // Stop at the next handler, whichever it is.
    p.session.stopAtNextHandler(true);
    ASSERT_TRUE(p.session.continueRunning());
    p.send("click Digit 7");
    stop = p.nextStop();
    EXPECT_EQ(stop.reason, DebugStop::Reason::HandlerStart);
    EXPECT_EQ(stop.frame.line, line("digit-first"));
    EXPECT_FALSE(p.session.stoppingAtNextHandler());
}

TEST(SessionGdb, WithoutThePrintersItReadsThroughGdbsOwnObjects) {
    Probe p;
    p.options.printers.clear();
    // start() expects the printers; this one goes without.
    ASSERT_TRUE(p.session.start(p.options));
    p.session.terminal()->onLines = [&](const QStringList& l, qint64) { p.output += l; };
    ASSERT_TRUE(p.session.run());
    p.waitOutput(QStringLiteral("ready"));
    p.breakAt(line("digit-first"));
    p.send("click Digit 7");
    p.nextStop();
    const QList<DebugVariable> vars = p.variables();
    ASSERT_TRUE(find(vars, QStringLiteral("Index")));
    EXPECT_EQ(find(vars, QStringLiteral("Index"))->value, QStringLiteral("7"));
    const QList<DebugVariable> members = p.members();
    ASSERT_TRUE(find(members, QStringLiteral("Running")));
    EXPECT_EQ(find(members, QStringLiteral("Running"))->value, QStringLiteral("false"));
    const DebugVariable* count = find(members, QStringLiteral("Count"));
    ASSERT_TRUE(count);
    EXPECT_TRUE(count->editable);
    EXPECT_EQ(p.assign(count->object, QStringLiteral("5")), std::make_pair(true, QStringLiteral("5")));
    // Unfolds all the same, though as GDB's raw structures.
    ASSERT_TRUE(find(members, QStringLiteral("Title")));
    EXPECT_TRUE(find(members, QStringLiteral("Title"))->hasChildren);
    EXPECT_FALSE(find(members, QStringLiteral("forms::Form")));
}

TEST(SessionGdb, StoppingLeavesNoProcessBehind) {
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped);
        Probe p;
        p.start();
        if (stopped) {
            p.breakAt(line("go-first"));
            p.send("click cmdGo");
            p.nextStop();
        }
        const qint64 gdb = p.session.debuggerPid();
        const qint64 program = p.session.programPid();
        ASSERT_TRUE(alive(gdb));
        ASSERT_TRUE(alive(program));
        p.session.stop();
        ASSERT_TRUE(waitFor([&] { return !p.ends.isEmpty(); }));
        EXPECT_EQ(p.ends.first().reason, DebugEnd::Reason::Stopped);
        EXPECT_TRUE(waitFor([&] { return !alive(gdb) && !alive(program); }, 10000));
    }
}

}  // namespace
