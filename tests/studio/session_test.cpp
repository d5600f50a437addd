// The programs started from the studio and their channel to it: what a
// program is told, whom the monitor hears, what it drops, how a start ends
// and is said to have ended, and the socket it listens on.
#include "studio_fixture.h"
#include "session/process_status.h"
#include "session/report.h"
#include "session/session.h"
#include "session/stack_reader.h"
#include "programs/learner_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace studio_test;

TEST_F(StudioTest, MalformedAndOversizedReportsAreDroppedAndTheRestShown) {
    auto program = connectAs("Hello");
    const QByteArray bad[] = {
        "E\t1.0\tCommand1\t\tClick\tCommand1_Click",               // a field short
        "E\t1.0\tCommand1\t\tClick\tCommand1_Click\t5\textra",     // a field over
        "E\tsoon\tCommand1\t\tClick\tCommand1_Click\t5",           // time not a number
        "E\t-4\tCommand1\t\tClick\tCommand1_Click\t5",             // time before the start
        "E\t-0\tCommand1\t\tClick\tCommand1_Click\t5",             // a signed zero
        "E\t 5\tCommand1\t\tClick\tCommand1_Click\t5",             // blanks around a number
        "E\t5 \tCommand1\t\tClick\tCommand1_Click\t5",
        "E\t1e-320\tCommand1\t\tClick\tCommand1_Click\t5",         // a subnormal
        "E\t05.0\tCommand1\t\tClick\tCommand1_Click\t5",           // a leading zero
        "E\t1.0\tCommand1\t\tClick\tCommand1_Click\t 5",
        "E\t1.0\tCommand1\t\tClick\tCommand1_Click\t-0",
        "E\t1.0\tCommand 1\t\tClick\tCommand1_Click\t5",           // not a name
        "E\t1.0\tCommand1\tseven\tClick\tCommand1_Click\t5",       // index not a number
        "E\t1.0\tCommand1\t99999\tClick\tCommand1_Click\t5",       // index out of range
        "E\t1.0\tCommand1\t\tClick\t\t5",                          // no handler
        "B\t1.0\tCommand1\t\tClick\tCommand1_Click\t5",            // a start with a time
        "Q\t1.0\tCommand1\t\tClick\tCommand1_Click\t5",            // unknown kind
        "X\t1.0\tCommand1_Click",                                  // an error without its text
        studio_support::greeting(4242, "Hello").chopped(1),        // a second greeting
        "\x01\x02\xff\xfe garbage",
        "",
        "E\t1.0\tCommand1\t\tClick\t" + QByteArray(5000, 'A') + "\t5", // oversized
    };
    for (const QByteArray& line : bad) {
        SCOPED_TRACE(line.left(60).constData());
        const auto r = studio::parseReport(line);
        EXPECT_TRUE(!r.has_value() || r->kind == studio::Report::Greeting);
    }
    QByteArray all;
    for (const QByteArray& line : bad)
        all += line + "\n";
    // An oversized line that comes in pieces, never ending inside the limit.
    send(*program, all + "E\t1.0\tCommand1\t\tClick\t" + QByteArray(3000, 'B'));
    send(*program, QByteArray(3000, 'C'));
    send(*program, "tail\t5\nE\t2.5\tCommand1\t\tClick\tCommand1_Click\t5\n");
    ASSERT_TRUE(waitForEventRows(1));
    QTest::qWait(300);
    ASSERT_EQ(eventRows().size(), 1);
    EXPECT_EQ(cell(eventRows()[0], 3), QStringLiteral("Command1_Click"));
    EXPECT_EQ(window->monitor()->dropped(), qint64(std::size(bad)) + 1);
}

TEST_F(StudioTest, AStartedProgramIsToldWhereToReportAndItsEndIsShown) {
    // A stand-in that writes what it was told, then ends with status 3.
    const QString marker = QDir(tmp.path()).filePath(QStringLiteral("told"));
    standIn(QStringLiteral("Hello"), QStringLiteral("printf %s \"$FORMS_MONITOR\" > '%1'\nexit 3").arg(marker));
    choose(QStringLiteral("Hello"));
    ASSERT_TRUE(window->programList()->start(window->programList()->currentItem()));
    ASSERT_TRUE(waitForState(QStringLiteral("Hello 已结束，退出状态 3")));
    QFile told(marker);
    ASSERT_TRUE(told.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(told.readAll()), window->session()->serverName());
    // The socket is the user's own, in the runtime folder.
    EXPECT_TRUE(window->session()->serverName().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/forms-studio/"));
}

TEST_F(StudioTest, ProgramsKeepRunningWhenTheLauncherCloses) {
    const QString marker = QDir(tmp.path()).filePath(QStringLiteral("still-ran"));
    standIn(QStringLiteral("Hello"), QStringLiteral("sleep 0.5\ntouch '%1'").arg(marker));
    choose(QStringLiteral("Hello"));
    ASSERT_TRUE(window->programList()->start(window->programList()->currentItem()));
    window.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000));
}

// Reports of a connection from a process the studio did not start, or
// without a greeting first, show nothing.
TEST_F(StudioTest, OnlyProgramsTheLauncherStartedAreHeard) {
    studio::EventMonitor* monitor = window->monitor();
    studio::Session* session = window->session();
    auto stranger = connectAs("Hello", false);
    send(*stranger, "E\t1.0\tCommand1\t\tClick\tCommand1_Click\t5\nX\t2.0\tCommand1_Click\tfake\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->server()->refused() >= 1; }, 5000));
    session->expectProcess(QCoreApplication::applicationPid(), QStringLiteral("Hello"));
    QLocalSocket headless;
    headless.connectToServer(session->serverName());
    ASSERT_TRUE(headless.waitForConnected(5000));
    send(headless, "E\t3.0\tCommand1\t\tClick\tCommand1_Click\t5\n");
    // A greeting with another pid than its own.
    QLocalSocket impostor;
    impostor.connectToServer(session->serverName());
    ASSERT_TRUE(impostor.waitForConnected(5000));
    send(impostor, studio_support::greeting(1, "Hello") + "E\t4.0\tCommand1\t\tClick\tCommand1_Click\t5\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->server()->refused() >= 3; }, 5000));
    QTest::qWait(300);
    monitor->flushNow();
    EXPECT_TRUE(eventRows().isEmpty());
    EXPECT_EQ(monitor->dropped(), 0) << "refused, not read";

    // Two programs of the same name, one after the other, keep their own rows.
    reportingStandIn(QStringLiteral("Hello"), QStringLiteral("folds 3"));
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(start(QStringLiteral("Hello")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return eventRows().size() == run + 1; }, 10000));
        ASSERT_TRUE(waitForState(QStringLiteral("Hello 已结束，退出状态 0")));
    }
    QTest::qWait(300);
    ASSERT_EQ(eventRows().size(), 2);
    for (const QModelIndex& row : eventRows())
        EXPECT_EQ(cell(row, 5), QStringLiteral("3"));
}

// However fast a program reports right before it ends, its end note comes
// after all of its rows.
TEST_F(StudioTest, AProgramsEndNoteComesAfterItsLastRow) {
    window->monitor()->rowLimit()->setValue(10000);
    reportingStandIn(QStringLiteral("Hello"), QStringLiteral("reports 200"));
    for (int run = 0; run < 10; ++run) {
        ASSERT_TRUE(start(QStringLiteral("Hello")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return notes().size() == 2 * (run + 1) && notes().last().contains(QStringLiteral("已结束")); }, 10000));
        ASSERT_EQ(eventRows().size(), 200 * (run + 1));
        const int last = model()->rowCount() - 1;
        EXPECT_TRUE(cell(model()->index(last, 0), 0).contains(QStringLiteral("已结束")));
        EXPECT_TRUE(cell(model()->index(last - 1, 0), 3) == QStringLiteral("Command1_Click"));
    }
}

// A program ended by a signal is named with the signal in words; one that
// died inside a handler gets an error row that names the handler and its line.
TEST_F(StudioTest, SignalsAreNamedAndACrashNamesItsHandler) {
    choose(QStringLiteral("Hello"));
    const struct {
        const char* signal;
        QString state;
    } cases[] = {
        {"SEGV", QStringLiteral("Hello 异常结束：段错误 (SIGSEGV，信号 11)")},
        {"FPE", QStringLiteral("Hello 异常结束：浮点运算错误 (SIGFPE，信号 8)")},
        {"KILL", QStringLiteral("Hello 异常结束：被终止 (SIGKILL，信号 9)")},
    };
    const int line = lineOf(sourceOf(entryNamed("Hello")), QStringLiteral("void Command1_Click("));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        window->monitor()->clearButton()->click();
        reportingStandIn(QStringLiteral("Hello"),
                         QStringLiteral("begin Command1_Click sleep 200 signal %1").arg(QString::fromLatin1(c.signal)));
        ASSERT_TRUE(start(QStringLiteral("Hello")));
        ASSERT_TRUE(waitForState(c.state)) << window->statusLine()->text().toStdString();
        const QList<QModelIndex> rows = eventRows();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(cell(rows[0], 4), QStringLiteral("未返回"));
        EXPECT_EQ(cell(rows[1], 2), QStringLiteral("错误"));
        EXPECT_EQ(cell(rows[1], 3), QStringLiteral("Command1_Click"));
        const QString message = cell(rows[1], studio::EventModel::Message);
        EXPECT_TRUE(message.contains(studio::signalText(QString::fromLatin1(c.signal) == "SEGV"  ? SIGSEGV
                                                          : QString::fromLatin1(c.signal) == "FPE" ? SIGFPE
                                                                                                  : SIGKILL)));
        EXPECT_TRUE(message.contains(QStringLiteral("第 %1 行").arg(line + 1))) << message.toStdString();
        EXPECT_EQ(notes().last(), QStringLiteral("—— %1 ——").arg(c.state));
    }

    // Stopped and continued: the line says so while it is stopped.
    reportingStandIn(QStringLiteral("Hello"), QStringLiteral("sleep 200 signal STOP sleep 100"));
    ASSERT_TRUE(start(QStringLiteral("Hello")));
    ASSERT_TRUE(waitForState(QStringLiteral("Hello 暂停中")));
    const auto pids = window->session()->runningPids();
    ASSERT_EQ(pids.size(), 1);
    ::kill(pid_t(pids.first()), SIGCONT);
    ASSERT_TRUE(waitForState(QStringLiteral("Hello 已结束，退出状态 0")));
}

// Out of descriptors and flooded with connections, the monitor keeps
// listening and hears the next program.
TEST_F(StudioTest, AFloodOfConnectionsLeavesTheMonitorListening) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // The flood comes from a program whose own limit is the usual one.
    standIn(QStringLiteral("Hello"), QStringLiteral("ulimit -n 4096\nexec '%1' greet Hello flood 1000 sleep 500")
                                         .arg(QStringLiteral(FORMS_MONITOR_CLIENT)));
    ASSERT_TRUE(start(QStringLiteral("Hello")));
    ASSERT_TRUE(waitForState(QStringLiteral("Hello 已结束，退出状态 0")));
    EXPECT_GE(window->session()->server()->refused(), 1000 + 1 - studio::MonitorServer::kMaxPerProgram);

    // With no descriptor to spare, a connection waits in the queue. It is
    // written without running the event loop, so the monitor has not taken it yet.
    window->session()->expectProcess(QCoreApplication::applicationPid(), QStringLiteral("Lumidrome"),
                                     builtInKey("Lumidrome"));
    auto program = std::make_unique<QLocalSocket>();
    program->connectToServer(window->session()->serverName());
    ASSERT_TRUE(program->waitForConnected(5000));
    program->write(studio_support::greeting(QCoreApplication::applicationPid(), "Lumidrome") +
                   "E\t5.0\tTimer1\t\tTimer\tTimer1_Timer\t5\n");
    ASSERT_TRUE(program->flush());
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    QTest::qWait(300);
    EXPECT_TRUE(eventRows().isEmpty());
    for (int fd : taken)
        ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(waitForEventRows(1)) << "taken once a descriptor is free";

    reportingStandIn(QStringLiteral("Hello"), QStringLiteral("folds 2"));
    ASSERT_TRUE(start(QStringLiteral("Hello")));
    ASSERT_TRUE(waitForEventRows(2));
    EXPECT_TRUE(window->session()->listening());
}

TEST(MonitorSocket, AStaleSocketIsReplacedAndAnUnusableFolderIsSaid) {
    const studio::LearnerStore store;
    QTemporaryDir run;
    ASSERT_TRUE(run.isValid());
    // A socket left by a killed studio: bound, never removed.
    const QByteArray stale = QFile::encodeName(QDir(run.path()).filePath(QStringLiteral("monitor-999999.sock")));
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, stale.constData(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFileInfo::exists(QFile::decodeName(stale)));
    {
        studio::Session session(store, run.path());
        EXPECT_TRUE(session.listening());
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(stale))) << "the stale socket was removed";
        EXPECT_TRUE(QFileInfo::exists(session.serverName()));
        const QString path = session.serverName();
        // A second studio beside it leaves the first one's socket alone.
        studio::Session second(store, run.path());
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_TRUE(QDir(run.path()).entryList(QDir::System | QDir::Files).isEmpty()) << "removed when the monitor goes";

    // No folder to listen in: the window says so, and programs get no monitor.
    studio::Session nowhere(store, run.path() + QStringLiteral("/") + QString(120, u'x'));
    EXPECT_FALSE(nowhere.listening());
    EXPECT_TRUE(nowhere.serverName().isEmpty());
    const studio::EventMonitor view(&nowhere);
    const QLabel* problem = view.findChild<QLabel*>(QStringLiteral("monitorProblem"));
    ASSERT_NE(problem, nullptr);
    EXPECT_FALSE(problem->isHidden());
    EXPECT_TRUE(problem->text().contains(QStringLiteral("不可用")));
}

TEST(MonitorSocket, TheRuntimeFolderIsPrivateWhereverItIs) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // Unset, or not private: a 0700 folder of the user's own under the temporary folder.
    for (const char* runtime : {"", "/nonexistent-runtime", "/tmp"}) {
        SCOPED_TRACE(runtime);
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("TMPDIR", QFile::encodeName(base.path()));
        const QString folder = studio::MonitorServer::runtimeFolder();
        EXPECT_EQ(folder, base.path() + QStringLiteral("/forms-studio-%1").arg(::getuid()));
        EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0) << "nobody else may enter";
    }
    // An unusable temporary folder falls back to /tmp, never to /.
    qputenv("TMPDIR", "/nonexistent-tmp");
    EXPECT_EQ(studio::MonitorServer::runtimeFolder(), QStringLiteral("/tmp/forms-studio-%1").arg(::getuid()));
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("TMPDIR", savedTmp);
    if (savedTmp.isEmpty())
        qunsetenv("TMPDIR");
}


// What the debugger says of a program stuck in a handler: a backtrace is
// believed whole or not at all, and the learner's line is the innermost
// frame of the program's own file, else of the handler.
TEST(StackReader, ABacktraceIsReadStrictlyAndThePlaceIsTheProgramsOwnLine) {
    const QString real = QStringLiteral(
        "[Thread debugging using libthread_db enabled]\n"
        "0x000055d1c0a1b2c3 in ?? ()\n"
        "\n"
        "Thread 1 (Thread 0x7f0000 (LWP 42) \"Loops\"):\n"
        "#0  0x000055d1c0a1b2c3 in (anonymous namespace)::Form1::Pause (this=...) at /home/x/Loops.cpp:31\n"
        "#1  0x000055d1c0a1b300 in (anonymous namespace)::Form1::Command1_Click (this=...) at /home/x/Loops.cpp:36\n"
        "#2  0x00007f1234567890 in forms::Form::deliver(forms::Event const&) () from /lib/libforms.so\n"
        "#3  0x00007f1234567899 in QWidget::event(QEvent*) () from /lib/x86_64-linux-gnu/libQt6Widgets.so.6\n"
        "#4  <signal handler called>\n"
        "#5  0x000055d1c0a1b000 in main (argc=1, argv=0x7ffc) at main.cpp:9\n"
        "[Inferior 1 (process 42) detached]\n");
    const auto frames = studio::parseBacktrace(real);
    ASSERT_TRUE(frames.has_value());
    ASSERT_EQ(frames->size(), 6);
    EXPECT_EQ((*frames)[0], (studio::StackFrame{0, QStringLiteral("(anonymous namespace)::Form1::Pause"),
                                                 QStringLiteral("/home/x/Loops.cpp"), 31}));
    EXPECT_EQ((*frames)[2].function, QStringLiteral("forms::Form::deliver(forms::Event const&)"));
    EXPECT_EQ((*frames)[2].line, 0);
    EXPECT_EQ((*frames)[4].function, QStringLiteral("<signal handler called>"));

    const struct {
        const char* handler;
        const char* source;
        const char* function; // empty: no place
        int line;
    } places[] = {
        {"Command1_Click", "Loops.cpp", "Pause", 31},          // a procedure the handler called, in its file
        {"Command1_Click", "Other.cpp", "Command1_Click", 36}, // the file named otherwise: the handler's frame
        {"Timer1_Timer", "Other.cpp", "", 0},                  // neither
        {"Command1_Click", "", "Command1_Click", 36},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.handler + std::string(" in ") + p.source);
        const auto place = studio::placeIn(*frames, QString::fromUtf8(p.handler), QString::fromUtf8(p.source));
        if (!*p.function) {
            EXPECT_FALSE(place.has_value());
            continue;
        }
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(place->function, QString::fromUtf8(p.function));
        EXPECT_EQ(place->line, p.line);
    }

    const char* notBacktraces[] = {
        "",
        "ptrace: Operation not permitted.\n",
        "#0  0x1 in f () at a.cpp:3\n#2  0x2 in g () at a.cpp:4\n",  // a frame left out
        "#1  0x1 in f () at a.cpp:3\n",                              // not from the innermost
        "#0  0x1 in f () at a.cpp:0\n",                              // no line 0
        "#0  0x1 in f at a.cpp:3\n",                                 // no parameters
        "#0  garbage\n",
        "#0  0x1 in f () at a.cpp:3\n#1  cut off in the midd",
    };
    for (const char* out : notBacktraces) {
        SCOPED_TRACE(out);
        EXPECT_FALSE(studio::parseBacktrace(QString::fromUtf8(out)).has_value());
    }

    const struct {
        const char* full;
        const char* name;
    } names[] = {
        {"(anonymous namespace)::Form1::Command1_Click", "Command1_Click"},
        {"Form1::Pause(int) const", "Pause"},
        {"std::vector<std::pair<int, a::b>>::push_back", "push_back"},
        {"main", "main"},
    };
    for (const auto& n : names)
        EXPECT_EQ(studio::shortFunctionName(QString::fromUtf8(n.full)), QString::fromUtf8(n.name));
}

// A debugger that never answers is ended in its time, one that is missing
// or says nothing useful is said so; each answer comes once.
TEST(StackReader, ADebuggerThatHangsIsKilledAndOneMissingIsSaid) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto script = [&](const QString& name, const QByteArray& body) {
        const QString path = QDir(tmp.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const struct {
        QString debugger;
        const char* why;
    } cases[] = {
        {script(QStringLiteral("hangs"), "exec sleep 60"), "调试器 1 秒内没有读完，已经结束了它"},
        {QDir(tmp.path()).filePath(QStringLiteral("missing")), "没有找到调试器"},
        {script(QStringLiteral("refused"), "echo 'ptrace: Operation not permitted.'"), "调试器没有读出它的调用栈"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        studio::StackReader reader;
        reader.setDebugger(c.debugger);
        reader.setTimeout(1000);
        int answers = 0;
        QString why;
        bool framesCame = false;
        QElapsedTimer t;
        t.start();
        reader.read(QCoreApplication::applicationPid(),
                    [&](const std::optional<QList<studio::StackFrame>>& frames, const QString& w) {
                        ++answers;
                        framesCame = frames.has_value();
                        why = w;
                    });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, 20000));
        EXPECT_FALSE(reader.reading());
        QTest::qWait(100);
        EXPECT_EQ(answers, 1);
        EXPECT_FALSE(framesCame);
        EXPECT_TRUE(why.startsWith(QString::fromUtf8(c.why))) << why.toStdString();
    }
}

} // namespace
