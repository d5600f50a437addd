// The session against a stand-in GDB that says what its script says:
// malformed, cut, huge and unasked-for records, frames that are not there,
// processes that are not its own, a GDB that stops answering and one that
// dies. The session acts on nothing it should not, stays answering, ends
// once and leaves no process behind.
#include "debugger/gdb_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace studio;

namespace {

// The session's callbacks run from the event loop, so nothing it reports arrives unless a test
// pumps events here. The condition is tested before the clock: one that already holds returns true
// at once without processing an event, and one that comes true during the last slice still counts.
bool waitFor(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        // The 10 is the most milliseconds one pass may spend on events, so a busy loop cannot keep
        // the condition or the deadline from being looked at.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets the event loop run for a while, for what must not happen.
void settle(int ms) {
    // Unlike waitFor this has no early way out: a second end or a late stop needs the full time to
    // show itself before a test counts what came.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Reads the state letter the Linux kernel gives in /proc. A pid of 0, which programPid() gives
// while no program is known, counts as not alive.
bool alive(qint64 pid) {
    // A zombie is gone for this purpose: it runs no more.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = stat.readAll();
    // The name in parentheses may itself hold spaces and parentheses, so the state is sought after
    // the last one. In "42 (a) b) S 1" that is at 8, and the state letter S at 10.
    const qsizetype close = s.lastIndexOf(')');
    // The process may go between the opening and the reading; the length check keeps an empty or
    // cut text from being indexed past its end.
    return close > 0 && s.size() > close + 2 && s[close + 2] != 'Z';
}

// One session on a stand-in, and what it reported. The script is written
// by the test, with the learner's file's name in it where it needs it.
class StandIn {
public:
    // Sets up everything but the script, which start() writes, so a test can still change options
    // in between. The learner's file is created empty and serves as the program too: these tests
    // need its path, not its content.
    explicit StandIn(int timeoutMs = 1500) {
        own_ = dir_.filePath(QStringLiteral("own.cpp"));
        QFile o(own_);
        EXPECT_TRUE(o.open(QIODevice::WriteOnly));
        options.gdb = QStringLiteral(GDB_STANDIN);
        // The script's path is fixed here though the file does not exist yet; tests add further
        // arguments with << and must not replace these two.
        options.gdbArguments = {QStringLiteral("--script"), dir_.filePath(QStringLiteral("script"))};
        options.program = own_;
        options.ownSources = {own_};
        options.commandTimeoutMs = timeoutMs;
        options.rescueMs = 300;
        session.onStopped = [this](const DebugStop& s) { stops.append(s); };
        session.onRunning = [this] { ++runs; };
        session.onEnded = [this](const DebugEnd& e) { ends.append(e); };
    }
    // Writes one rule a line and then starts the session with the options as they stand at that
    // moment; changes to them must come before this call.
    bool start(const QStringList& rules) {
        QFile f(dir_.filePath(QStringLiteral("script")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rules.join(u'\n').toUtf8() + '\n');
        // Closed first so that the rules are flushed to disk before the process that reads them is
        // started.
        f.close();
        return session.start(options);
    }
    const QString& own() const { return own_; }
    // The line is text, not a number, so that a test can give a frame a line that cannot be one,
    // such as "-3" or "x".
    QString frame(int level, const QString& line, const QString& file) const {
        // The three values go in with one arg() call, which replaces them in a single pass; a path
        // with something like %3 in it is therefore not filled in again.
        return QStringLiteral("frame={level=\"%1\",func=\"(anonymous namespace)::Probe::go\",fullname=\"%2\",line=\"%3\"}")
            .arg(QString::number(level), file, line);
    }
    // A stop at a line of the learner's file.
    QString stoppedAt(int line, const QString& reason = QStringLiteral("breakpoint-hit")) const {
        return QStringLiteral("*stopped,reason=\"%1\",bkptno=\"1\",frame={func=\"(anonymous namespace)::Probe::go\","
                              "file=\"own.cpp\",fullname=\"%2\",line=\"%3\"},thread-id=\"1\"")
            .arg(reason, own_, QString::number(line));
    }

    GdbSession::Options options;
    GdbSession session;
    QList<DebugStop> stops;
    QList<DebugEnd> ends;
    int runs = 0;

private:
    QTemporaryDir dir_;
    QString own_;
};

// Builds the rule for -exec-run: fields parted by tabs, the command first and then its replies in
// order. The two running records come ahead of the test's own, so the session is already running
// when those arrive. As tabs part the fields and line ends part the rules, a reply can hold
// neither.
QString runThen(const QStringList& replies) {
    return (QStringList{QStringLiteral("-exec-run"), QStringLiteral("$T^running"), QStringLiteral("*running,thread-id=\"all\"")} +
            replies)
        .join(u'\t');
}

TEST(SessionStandIn, AStopAtTheLearnersLineSaysWhereAndWhy) {
    StandIn s;
    ASSERT_TRUE(s.start({runThen({s.stoppedAt(12)})}));
    ASSERT_TRUE(s.session.run());
    ASSERT_TRUE(waitFor([&] { return !s.stops.isEmpty(); }));
    EXPECT_EQ(s.runs, 1);
    const DebugStop& stop = s.stops.first();
    EXPECT_EQ(stop.reason, DebugStop::Reason::Breakpoint);
    EXPECT_EQ(stop.breakpoint, 1);
    EXPECT_TRUE(stop.frame.own);
    EXPECT_EQ(stop.frame.line, 12);
    // The record says "(anonymous namespace)::Probe::go"; the session takes the unnamed namespace
    // off, and shortFunction() the class as well.
    EXPECT_EQ(stop.frame.function, QStringLiteral("Probe::go"));
    EXPECT_EQ(stop.frame.shortFunction(), QStringLiteral("go"));
    EXPECT_TRUE(s.session.stopped());
    EXPECT_EQ(s.session.droppedRecords(), 0);
}

// Two kinds of bad are told apart: records that cannot be parsed or are too long count as dropped,
// while a well-formed one that says something unacceptable counts as refused. The first record
// loses its last 9 characters, so it ends in "thre", a name with no value.
TEST(SessionStandIn, BadRecordsAreDroppedAndCountedNeverActedOn) {
    StandIn s;
    const QString good = s.stoppedAt(12);
    ASSERT_TRUE(s.start({runThen({
        good.left(good.size() - 9),                               // cut short
        good + "x",                                               // something after it
        good.left(40) + "\\q" + good.mid(40),                     // an escape GDB never writes
        "*stopped,reason=\"breakpoint-hit\",frame={func=\"a\"}}",  // a brace too many
        "!huge 5000000",                                          // over 4 MB
        "=thread-group-started,id=\"i1\",pid=\"1\"",              // a process that is not GDB's child
        "~\"still here\"",
    })}));
    QStringList texts;
    s.session.onDebuggerText = [&](const QString& t) { texts.append(t); };
    ASSERT_TRUE(s.session.run());
    // The text is the last reply of the rule, so once it is here the session has dealt with all
    // the records before it and the counts can be checked.
    ASSERT_TRUE(waitFor([&] { return texts.contains(QStringLiteral("still here")); }));
    EXPECT_TRUE(s.stops.isEmpty());
    EXPECT_EQ(s.session.state(), GdbSession::State::Running);
    EXPECT_EQ(s.session.droppedRecords(), 5);
    // Ending a session also ends the program it knows by this number, so a pid taken from a record
    // must not be adopted unless it belongs to GDB's own child. Pid 1 does not, and the number
    // stays 0.
    EXPECT_EQ(s.session.programPid(), 0);
    EXPECT_EQ(s.session.refusedRecords(), 1);
    EXPECT_TRUE(s.ends.isEmpty());
    // It still answers.
    bool answered = false;
    s.session.command("-gdb-version", [&](const MiAnswer& a) { answered = a.outcome == MiAnswer::Outcome::Done; });
    ASSERT_TRUE(waitFor([&] { return answered; }));
}

TEST(SessionStandIn, AnswersToCommandsNeverSentChangeNothing) {
    StandIn s;
    ASSERT_TRUE(s.start({runThen({"999^done", "^done", "^error,msg=\"x\"", s.stoppedAt(3)})}));
    ASSERT_TRUE(s.session.run());
    ASSERT_TRUE(waitFor([&] { return !s.stops.isEmpty(); }));
    // One answer carries a token no command was sent with and two carry none. All three are
    // counted, and the stop that follows them is still acted on.
    EXPECT_EQ(s.session.unexpectedAnswers(), 3);
    EXPECT_EQ(s.stops.size(), 1);
    EXPECT_TRUE(s.ends.isEmpty());
}

// Seven frames go in, with levels 0, 1, 2, 3, 4, 7, 5, and three entries come out: level 0, one
// fold for levels 1 to 3, and level 4.
TEST(SessionStandIn, FramesThatDoNotFollowOnAreCutOffAndTheRestFolded) {
    StandIn s;
    const QString mine = s.own();
    ASSERT_TRUE(s.start({runThen({s.stoppedAt(5)}),
                         "-stack-list-frames\t$T^done,stack=[" +
                             QStringList{s.frame(0, "5", mine), s.frame(1, "-3", mine), s.frame(2, "x", mine),
                                         s.frame(3, "9", "/usr/include/c++/12/bits/std_function.h"),
                                         s.frame(4, "6", mine), s.frame(7, "1", mine), s.frame(5, "2", mine)}
                                 .join(u',') +
                             "]"}));
    ASSERT_TRUE(s.session.run());
    ASSERT_TRUE(waitFor([&] { return !s.stops.isEmpty(); }));
    QList<DebugFrame> frames;
    bool got = false;
    s.session.frames([&](QList<DebugFrame> list) {
        frames = list;
        got = true;
    });
    ASSERT_TRUE(waitFor([&] { return got; }));
    // Level 7 after 4 is no frame of this stack: it and all after it go;
    // lines that cannot be lines make frames that fold with the library's.
    ASSERT_EQ(frames.size(), 3);
    EXPECT_TRUE(frames[0].own);
    EXPECT_EQ(frames[0].line, 5);
    // Levels 1 and 2 name the learner's file, but their lines are "-3" and "x", so they are not
    // taken as the learner's own. Together with the library's frame at level 3 they make one
    // entry, which bears the level of its first.
    EXPECT_EQ(frames[1].folded, 3);
    EXPECT_EQ(frames[1].level, 1);
    EXPECT_FALSE(frames[1].own);
    EXPECT_TRUE(frames[2].own);
    EXPECT_EQ(frames[2].level, 4);
    // The break in the levels is counted once, though two frames are lost to it; the two
    // impossible lines add nothing to this count.
    EXPECT_EQ(s.session.refusedRecords(), 1);
}

TEST(SessionStandIn, AStopThatSaysNotWhereIsShownAsNowhere) {
    StandIn s;
    // The stop has no frame and the stack asked for is empty too, so there is no place to be
    // learned from either. The signal must be reported all the same.
    ASSERT_TRUE(s.start({runThen({"*stopped,reason=\"signal-received\",signal-name=\"SIGSEGV\",signal-meaning=\"Segmentation fault\",thread-id=\"1\""}),
                         "-stack-list-frames\t$T^done,stack=[]"}));
    ASSERT_TRUE(s.session.run());
    ASSERT_TRUE(waitFor([&] { return !s.stops.isEmpty(); }));
    const DebugStop& stop = s.stops.first();
    EXPECT_EQ(stop.reason, DebugStop::Reason::Signal);
    EXPECT_EQ(stop.signalName, QStringLiteral("SIGSEGV"));
    EXPECT_EQ(stop.signalNumber, SIGSEGV);
    EXPECT_FALSE(stop.frame.own);
    EXPECT_EQ(stop.frame.line, 0);
    EXPECT_GE(s.session.refusedRecords(), 1);
}

// Each way of going wrong ends the session once, with its reason, every
// command waiting answered, and the stand-in and the program it named gone.
struct Failure {
    const char* name;
    QStringList rules;       // after the run
    bool framesAfterStop;    // a command is sent once it stops
    DebugEnd::Reason reason;
};

// Each case first brings the session to a running program with a live process, then lets GDB fail.
// Both pids are noted beforehand, so that the processes can be looked for after the session has
// ended.
TEST(SessionStandIn, AGdbThatHangsOrDiesEndsOnceAndLeavesNothing) {
    const Failure cases[] = {
        {"stops answering a command", {"-stack-list-frames\t!silent"}, true, DebugEnd::Reason::DebuggerHung},
        {"stops answering mid-line", {"-stack-list-frames\t!partial $T^done,stack=[frame={level=\"0\""}, true,
         DebugEnd::Reason::DebuggerHung},
        {"dies while the program runs", {}, false, DebugEnd::Reason::DebuggerDied},
        {"dies when asked for frames", {"-stack-list-frames\t!exit 3"}, true, DebugEnd::Reason::DebuggerDied},
    };
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.name);
        StandIn s(800);
        QStringList rules = c.rules;
        // With no command to hang the failure on, the exit has to be part of the run rule itself.
        // The pause before it leaves time to see the program's pid and find it alive.
        if (c.reason == DebugEnd::Reason::DebuggerDied && !c.framesAfterStop)
            rules.prepend(runThen({"!child", "!sleep 200", "!exit 9"}));
        else
            rules.prepend(runThen({"!child", s.stoppedAt(4)}));
        ASSERT_TRUE(s.start(rules));
        const qint64 gdb = s.session.debuggerPid();
        ASSERT_TRUE(alive(gdb));
        ASSERT_TRUE(s.session.run());
        ASSERT_TRUE(waitFor([&] { return s.session.programPid() > 0; }));
        const qint64 program = s.session.programPid();
        ASSERT_TRUE(alive(program));
        int answers = 0;
        MiAnswer::Outcome outcome = MiAnswer::Outcome::Done;
        if (c.framesAfterStop) {
            ASSERT_TRUE(waitFor([&] { return !s.stops.isEmpty(); }));
            s.session.command("-stack-list-frames", [&](const MiAnswer& a) {
                ++answers;
                outcome = a.outcome;
            });
            // Sent behind a command that gets no proper answer. Its callback must run as well,
            // which is why two answers are expected below.
            s.session.command("-stack-list-variables", [&](const MiAnswer&) { ++answers; });
        }
        ASSERT_TRUE(waitFor([&] { return !s.ends.isEmpty(); }));
        // Time for a second end to arrive, if the failure were reported twice, before the ends are
        // counted.
        settle(200);
        ASSERT_EQ(s.ends.size(), 1);
        EXPECT_EQ(s.ends.first().reason, c.reason);
        EXPECT_FALSE(s.ends.first().text(QStringLiteral("计算器")).isEmpty());
        if (c.framesAfterStop) {
            EXPECT_EQ(answers, 2);
            // The first command may run out of its own time or be answered because the session
            // ended; which comes first is left open.
            EXPECT_TRUE(outcome == MiAnswer::Outcome::Ended || outcome == MiAnswer::Outcome::Timeout);
        }
        EXPECT_EQ(s.session.state(), GdbSession::State::Ended);
        EXPECT_TRUE(waitFor([&] { return !alive(gdb) && !alive(program); }, 5000));
        // Asked anything now, it answers at once that it is over.
        bool told = false;
        s.session.command("-gdb-version", [&](const MiAnswer& a) { told = a.outcome == MiAnswer::Outcome::Ended; });
        EXPECT_TRUE(waitFor([&] { return told; }, 1000));
        EXPECT_FALSE(s.session.stepOver());
    }
}

// Stopping is tried in four states of the session. In the Starting case run() is not called, so no
// program is known and the check on its process is passed over.
TEST(SessionStandIn, StopEndsItAtAnyMoment) {
    // While starting, while running, while stopped, and while a command waits.
    enum When { Starting, Running, Stopped, Waiting };
    for (const When when : {Starting, Running, Stopped, Waiting}) {
        SCOPED_TRACE(int(when));
        StandIn s;
        ASSERT_TRUE(s.start({runThen(when == Running ? QStringList{"!child"} : QStringList{"!child", s.stoppedAt(2)}),
                             "-stack-list-frames\t!silent"}));
        const qint64 gdb = s.session.debuggerPid();
        if (when != Starting) {
            ASSERT_TRUE(s.session.run());
            ASSERT_TRUE(waitFor([&] { return s.session.programPid() > 0; }));
            if (when != Running) {
                ASSERT_TRUE(waitFor([&] { return !s.stops.isEmpty(); }));
            }
        }
        bool answered = false;
        // The script keeps silent on this command, so only stop() can bring the callback about.
        if (when == Waiting)
            s.session.frames([&](QList<DebugFrame>) { answered = true; });
        const qint64 program = s.session.programPid();
        s.session.stop();
        s.session.stop();  // once is enough; twice is no harm
        // The state changes within stop() itself, while the report through onEnded may come later
        // from the event loop and is waited for.
        EXPECT_EQ(s.session.state(), GdbSession::State::Ended);
        ASSERT_TRUE(waitFor([&] { return !s.ends.isEmpty(); }));
        settle(100);
        ASSERT_EQ(s.ends.size(), 1);
        EXPECT_EQ(s.ends.first().reason, DebugEnd::Reason::Stopped);
        EXPECT_FALSE(alive(gdb));
        if (program > 0) {
            EXPECT_TRUE(waitFor([&] { return !alive(program); }, 5000));
        }
        if (when == Waiting) {
            EXPECT_TRUE(answered);
        }
    }
}

TEST(SessionStandIn, AGdbThatCannotStartOrLoadTheProgramSaysWhy) {
    {
        StandIn s;
        s.options.gdb = QStringLiteral("/nonexistent/gdb");
        // A start that returns false still reports an end, and the reason is found there.
        EXPECT_FALSE(s.start({}));
        ASSERT_TRUE(waitFor([&] { return !s.ends.isEmpty(); }));
        EXPECT_EQ(s.ends.first().reason, DebugEnd::Reason::DebuggerFailed);
        EXPECT_TRUE(s.ends.first().message.contains(QStringLiteral("不能启动")));
    }
    {
        StandIn s;
        // Here GDB itself starts, so start() returns true; the refusal to load the program comes
        // later as an answer and ends the session with GDB's own words in the message.
        ASSERT_TRUE(s.start({"-file-exec-and-symbols\t$T^error,msg=\"not in executable format\""}));
        ASSERT_TRUE(waitFor([&] { return !s.ends.isEmpty(); }));
        EXPECT_EQ(s.ends.first().reason, DebugEnd::Reason::DebuggerFailed);
        EXPECT_TRUE(s.ends.first().message.contains(QStringLiteral("not in executable format")));
        settle(100);
        EXPECT_EQ(s.ends.size(), 1);
    }
}

TEST(SessionStandIn, GdbIsStartedSafeAndItsSettingsComeFirst) {
    StandIn s;
    QTemporaryDir logDir;
    const QString log = logDir.filePath(QStringLiteral("log"));
    s.options.gdbArguments << QStringLiteral("--log") << log;
    // A folder with a space and characters outside ASCII, to show that the path reaches GDB whole.
    // It is not created, since only the text of the command is checked.
    s.options.workingDirectory = QDir::tempPath() + QStringLiteral("/有 空格");
    s.options.printers = QStringLiteral("/opt/studio/debugger/forms_printers.py");
    ASSERT_TRUE(s.start({}));
    bool placed = false;
    s.session.setBreakpoint(s.own(), 7, [&](std::optional<DebugBreakpoint>, const QString&) { placed = true; });
    // The breakpoint is the last thing asked for, so when it is answered the commands of the start
    // are in the log before it.
    ASSERT_TRUE(waitFor([&] { return placed; }));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QStringList args, commands;
    QString cwd;
    for (const QString& l : lines) {
        if (l.startsWith(QStringLiteral("arg ")))
            args.append(l.mid(4));
        else if (l.startsWith(QStringLiteral("cmd ")))
            commands.append(l.mid(4));
        else if (l.startsWith(QStringLiteral("cwd ")))
            cwd = l.mid(4);
    }
    // No init file of any folder, Python blind to the environment, nothing
    // auto-loaded and nothing fetched, before any file is read; only the
    // studio's own printers, named by the studio.
    const auto pair = [&](const QString& flag, const QString& value) {
        // A flag counts only with its value directly after it; finding both somewhere in the list
        // would not show that they belong together.
        for (qsizetype i = 0; i + 1 < args.size(); ++i)
            if (args[i] == flag && args[i + 1] == value)
                return true;
        return false;
    };
    EXPECT_TRUE(args.contains(QStringLiteral("--interpreter=mi3")));
    EXPECT_TRUE(args.contains(QStringLiteral("-nx")));
    // GDB heeds the two Python settings only before its Python is initialised, so they must be
    // given with -eiex. With -iex they would come too late.
    EXPECT_TRUE(pair(QStringLiteral("-eiex"), QStringLiteral("set python ignore-environment on")));
    EXPECT_TRUE(pair(QStringLiteral("-eiex"), QStringLiteral("set python dont-write-bytecode on")));
    EXPECT_TRUE(pair(QStringLiteral("-iex"), QStringLiteral("set auto-load off")));
    EXPECT_TRUE(pair(QStringLiteral("-iex"), QStringLiteral("set debuginfod enabled off")));
    EXPECT_TRUE(pair(QStringLiteral("-ix"), s.options.printers));
    // GDB itself runs in no one's folder; the program in its own.
    EXPECT_EQ(cwd, QStringLiteral("/"));
    ASSERT_FALSE(commands.isEmpty());
    // With this on, GDB goes on taking commands while the program runs, which pausing depends on.
    // GDB does not let it be changed once a program is running.
    EXPECT_EQ(commands.first(), QStringLiteral("-gdb-set mi-async on"));
    const auto index = [&](const QString& c) { return commands.indexOf(c); };
    const qsizetype load = commands.indexOf(QRegularExpression(QStringLiteral("-file-exec-and-symbols .*")));
    ASSERT_GE(load, 0);
    EXPECT_EQ(commands[load], QStringLiteral("-file-exec-and-symbols \"%1\"").arg(s.own()));
    for (const QString& setting : {QStringLiteral("-gdb-set auto-solib-add off"), QStringLiteral("-gdb-set startup-with-shell off"),
                                   QStringLiteral("-interpreter-exec console \"set cwd %1\"").arg(s.options.workingDirectory)}) {
        SCOPED_TRACE(setting.toStdString());
        // A command that was not sent has index -1, which would pass the comparison with the load;
        // hence this check first.
        EXPECT_GE(index(setting), 0);
        EXPECT_LT(index(setting), load);
    }
    // The terminal's number differs from run to run, so the command is matched by pattern.
    const qsizetype tty = commands.indexOf(QRegularExpression(QStringLiteral("^-inferior-tty-set \"/dev/pts/[0-9]+\"$")));
    EXPECT_GE(tty, 0);
    EXPECT_LT(tty, load);
    EXPECT_GE(index(QStringLiteral("-interpreter-exec console \"skip -rfu ^(std::|__gnu_cxx::|__cxxabiv1::|forms::)\"")), 0);
    // Inserted disabled, by -d, and after the load because the function is looked up in the
    // program's symbols. As load is at least 0, a missing command's -1 fails here too.
    EXPECT_GT(index(QStringLiteral("-break-insert -d forms::detail::HandlerStarts")), load);
    EXPECT_EQ(commands.last(), QStringLiteral("-break-insert --source \"%1\" --line 7").arg(s.own()));
}

// Input is kept from becoming a command in two ways: a watch with a line end and a value that is
// an expression are refused before anything is sent, while quotes and line ends in a file name are
// escaped and sent as text.
TEST(SessionStandIn, WhatTheLearnerTypesNeverBecomesACommand) {
    StandIn s;
    QTemporaryDir logDir;
    const QString log = logDir.filePath(QStringLiteral("log"));
    s.options.gdbArguments << QStringLiteral("--log") << log;
    ASSERT_TRUE(s.start({runThen({s.stoppedAt(3)})}));
    ASSERT_TRUE(s.session.run());
    ASSERT_TRUE(waitFor([&] { return !s.stops.isEmpty(); }));
    // A watch with a line end, a value that is an expression, a file name with quotes.
    EXPECT_EQ(s.session.addWatch(QStringLiteral("Count\n-gdb-exit")), 0);
    EXPECT_GT(s.session.addWatch(QStringLiteral("Count \"x\"")), 0);
    QString refused;
    // The text doubles as the sign that the callback has run, so a refusal must come with a
    // reason: an empty one would leave the wait below to run out.
    s.session.assign(QStringLiteral("var1"), QStringLiteral("system(\"rm -rf /\")"),
                     [&](bool ok, const QString& why) { refused = ok ? QStringLiteral("ok") : why; });
    bool placed = false;
    s.session.setBreakpoint(QStringLiteral("/tmp/a\"b\n-gdb-exit.cpp"), 3,
                            [&](std::optional<DebugBreakpoint>, const QString&) { placed = true; });
    bool watched = false;
    s.session.watches([&](QList<DebugVariable>) { watched = true; });
    ASSERT_TRUE(waitFor([&] { return placed && watched && !refused.isEmpty(); }));
    EXPECT_NE(refused, QStringLiteral("ok"));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList commands = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts).filter(QRegularExpression("^cmd "));
    for (const QString& c : commands) {
        // Commands end at a line end, so an unescaped one in the file name would have made its
        // second half a command of its own, starting with -gdb-exit.
        EXPECT_FALSE(c.startsWith(QStringLiteral("cmd -gdb-exit"))) << c.toStdString();
        EXPECT_FALSE(c.contains(QStringLiteral("system"))) << c.toStdString();
    }
    // On the wire the name holds a backslash and the letter n, not a line end, and its quote has a
    // backslash before it.
    EXPECT_TRUE(commands.contains(QStringLiteral("cmd -break-insert --source \"/tmp/a\\\"b\\n-gdb-exit.cpp\" --line 3")));
    EXPECT_TRUE(commands.contains(QStringLiteral("cmd -var-create --thread 1 --frame 0 - * \"Count \\\"x\\\"\"")));
    EXPECT_TRUE(s.ends.isEmpty());
}

}  // namespace
