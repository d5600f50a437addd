// What a program reports to a studio that watches it: one line per event
// and per error, and nothing at all when nobody listens.
#include <forms/forms.h>
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <forms/channel.h>

#include "monitor.h"
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "listener.h"
#include "raw_listener.h"

using namespace forms;
using forms::testing::Driver;

namespace {

const FormTable kProbe = {
    row::Form{.Name = "Form1", .Caption = "Probe", .ClientWidth = 4800, .ClientHeight = 3600},
    row::CommandButton{.Name = "cmdGo", .Caption = "Go", .Left = 120, .Top = 120, .Width = 1200, .Height = 450},
    row::CommandButton{.Name = "cmdKey", .Index = 0, .Caption = "0", .Left = 120, .Top = 720, .Width = 600, .Height = 450},
    row::CommandButton{.Name = "cmdKey", .Index = 3, .Caption = "3", .Left = 840, .Top = 720, .Width = 600, .Height = 450},
    row::CommandButton{.Name = "cmdFail", .Caption = "Fail", .Left = 120, .Top = 1320, .Width = 1200, .Height = 450},
    row::CheckBox{.Name = "chkNest", .Caption = "Nest", .Left = 120, .Top = 1920, .Width = 1200, .Height = 450},
};

class Probe : public Form {
public:
    Probe() : Form(kProbe) {
        Handle(Load, &Probe::Form_Load);
        Handle(cmdGo.Click, &Probe::cmdGo_Click);
        Handle(cmdKey.Click, &Probe::cmdKey_Click);
        Handle(cmdFail.Click, &Probe::cmdFail_Click);
        Handle(chkNest.Click, &Probe::chkNest_Click);
    }
    int keys = 0;
    bool nestAndAsk = false;

private:
    CommandButton& cmdGo = Get<CommandButton>("cmdGo");
    ControlArray<CommandButton>& cmdKey = Array<CommandButton>("cmdKey");
    CommandButton& cmdFail = Get<CommandButton>("cmdFail");
    CheckBox& chkNest = Get<CheckBox>("chkNest");

    void Form_Load() {}
    void cmdGo_Click() {
        if (!nestAndAsk) return;
        chkNest.Value = 1;  // raises its Click inside this handler
        ShowMessage("wait", 0, "Probe");
    }
    void chkNest_Click() {}
    void cmdKey_Click(std::int16_t Index) { keys += Index; }
    void cmdFail_Click() { throw std::runtime_error("no\tsuch\nthing"); }
};

TEST(Monitor, EachEventIsALineAsItStartsAndOneWhenItReturns) {
    Listener listener;
    Driver d;
    ASSERT_TRUE(d.Watch(listener.name()));
    auto& probe = static_cast<Probe&>(d.Open(std::make_unique<Probe>()));
    ASSERT_TRUE(d.Click("cmdGo"));
    ASSERT_TRUE(d.Click("cmdKey", 3));
    EXPECT_EQ(probe.keys, 3);
    ASSERT_TRUE(listener.waitForLines(7));

    const auto lines = listener.lines();
    ASSERT_EQ(lines[0].size(), 3);
    EXPECT_EQ(lines[0][0], QByteArrayView(channel::kGreeting));
    EXPECT_EQ(lines[0][1].toLongLong(), QCoreApplication::applicationPid());
    EXPECT_EQ(lines[0][2], "test");

    const struct {
        const char* control;
        const char* index;
        const char* event;
        const char* handler;
    } expected[] = {
        {"Form", "", "Load", "Form_Load"},
        {"cmdGo", "", "Click", "cmdGo_Click"},
        {"cmdKey", "3", "Click", "cmdKey_Click"},
    };
    double before = -1;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].handler);
        const auto& begin = lines[1 + 2 * i];
        const auto& end = lines[2 + 2 * i];
        ASSERT_EQ(begin.size(), 6);
        ASSERT_EQ(end.size(), 7);
        EXPECT_EQ(begin[0], "B");
        EXPECT_EQ(end[0], "E");
        bool ok = false;
        const double ms = begin[1].toDouble(&ok);
        EXPECT_TRUE(ok);
        EXPECT_GE(ms, before);
        before = ms;
        for (int f = 1; f < 6; ++f) EXPECT_EQ(begin[f], end[f]) << "the end names the same start";
        EXPECT_EQ(begin[2], expected[i].control);
        EXPECT_EQ(begin[3], expected[i].index);
        EXPECT_EQ(begin[4], expected[i].event);
        EXPECT_EQ(begin[5], expected[i].handler);
        end[6].toLongLong(&ok);
        EXPECT_TRUE(ok) << end[6].constData();
    }
}

TEST(Monitor, AnErrorIsReportedOnOneLineInsideItsHandler) {
    Listener listener;
    Driver d;
    ASSERT_TRUE(d.Watch(listener.name()));
    d.Open(std::make_unique<Probe>());
    ASSERT_TRUE(d.Click("cmdFail"));
    ASSERT_EQ(d.Errors().size(), 1u);
    ASSERT_TRUE(listener.waitForLines(6));
    const auto lines = listener.lines();
    EXPECT_EQ(lines[3][0], "B");
    const auto& error = lines[4];
    ASSERT_EQ(error.size(), 4);
    EXPECT_EQ(error[0], "X");
    EXPECT_EQ(error[2], "cmdFail_Click");
    EXPECT_EQ(error[3], "no such thing");
    EXPECT_EQ(lines[5][0], "E");
    EXPECT_EQ(lines[5][5], "cmdFail_Click");
}

// A handler's time is its own: the time its message box stood open, and the
// handlers nested in it, are told apart.
TEST(Monitor, ANestedHandlerComesInsideItsOwnerAndABoxsTimeIsLeftOut) {
    Listener listener;
    Driver d;
    ASSERT_TRUE(d.Watch(listener.name()));
    auto& probe = static_cast<Probe&>(d.Open(std::make_unique<Probe>()));
    d.AnswerMessagesAfter(300);
    probe.nestAndAsk = true;
    QElapsedTimer clicked;
    clicked.start();
    ASSERT_TRUE(d.Click("cmdGo"));
    const qint64 clickMicros = clicked.nsecsElapsed() / 1000;
    ASSERT_TRUE(listener.waitForLines(7));
    const auto lines = listener.lines();
    QList<QByteArray> order;
    for (int i = 3; i < 7; ++i) order.append(lines[i][0] + " " + lines[i][5]);
    EXPECT_EQ(order, (QList<QByteArray>{"B cmdGo_Click", "B chkNest_Click", "E chkNest_Click", "E cmdGo_Click"}));
    // The box stood open 300 ms of the click (a little less, by its timer),
    // however slowly the rest of it ran on a loaded machine.
    EXPECT_LE(lines[6][6].toLongLong(), clickMicros - 250'000) << "the click took " << clickMicros << " µs";
}

TEST(Monitor, NobodyListeningLeavesTheProgramAsItIs) {
    Driver d;
    EXPECT_FALSE(d.Watch("forms-monitor-nobody-listens-here"));
    auto& probe = static_cast<Probe&>(d.Open(std::make_unique<Probe>()));
    ASSERT_TRUE(d.Click("cmdKey", 3));
    ASSERT_TRUE(d.Click("cmdKey", 0));
    EXPECT_EQ(probe.keys, 3);
}

TEST(Monitor, AListenerThatGoesAwayIsNoConcernOfTheProgram) {
    auto listener = std::make_unique<Listener>();
    Driver d;
    ASSERT_TRUE(d.Watch(listener->name()));
    auto& probe = static_cast<Probe&>(d.Open(std::make_unique<Probe>()));
    ASSERT_TRUE(listener->waitForLines(2));
    listener.reset();
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(d.Click("cmdKey", 3));
    QTest::qWait(50);
    ASSERT_TRUE(d.Click("cmdKey", 3));
    EXPECT_EQ(probe.keys, 153);
}

// A listener that never takes what it is sent, or cannot take a connection
// at all, or has gone: a program neither waits for it nor is held by it.
class BadListener {
public:
    enum Kind { FullQueue, NeverAccepts, Closed };
    explicit BadListener(Kind kind) {
        path_ = dir_.filePath(QStringLiteral("monitor.sock")).toStdString();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 0);
        if (kind == FullQueue) {
            // Connections nobody accepts, until the queue takes no more.
            for (int i = 0; i < 64; ++i) {
                const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                if (::connect(c, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                    ::close(c);
                    break;
                }
                waiting_.push_back(c);
            }
        }
        if (kind == Closed) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~BadListener() {
        for (int c : waiting_) ::close(c);
        if (fd_ >= 0) ::close(fd_);
    }
    const std::string& path() const { return path_; }

private:
    QTemporaryDir dir_;
    std::string path_;
    int fd_ = -1;
    std::vector<int> waiting_;
};

TEST(Monitor, AListenerThatCannotTakeTheProgramNeverHoldsItUp) {
    for (const auto kind : {BadListener::FullQueue, BadListener::NeverAccepts, BadListener::Closed}) {
        SCOPED_TRACE(kind);
        BadListener listener(kind);
        // The real program: it shows its window, saves it and ends.
        QTemporaryDir out;
        QProcess hello;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(channel::kSocketVariable), QString::fromStdString(listener.path()));
        env.insert(QStringLiteral("FORMS_SNAPSHOT"), out.filePath(QStringLiteral("hello.png")));
        hello.setProcessEnvironment(env);
        hello.start(QStringLiteral(FORMS_HELLO), {});
        // A program that waited on the listener would never get here; the
        // limit is far above a start-up's time on a loaded machine.
        ASSERT_TRUE(hello.waitForFinished(30000)) << "the program hangs";
        EXPECT_EQ(hello.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(hello.exitCode(), 0);
        EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("hello.png"))));
    }
    // And the runtime says at once that nobody takes it.
    BadListener full(BadListener::FullQueue);
    Driver d;
    EXPECT_FALSE(d.Watch(full.path()));
}

// A studio that reads nothing for a while: the program goes on at once,
// holds at most its cap, and what it drops it drops in whole lines.
TEST(Monitor, ALauncherFarBehindLosesWholeLinesAndNeverSlowsTheProgram) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("monitor.sock")).toStdString();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    auto monitor = forms::detail::Monitor::ConnectTo(path, "flood");
    ASSERT_NE(monitor, nullptr);
    const std::string handler = "cmdAVeryLongNameForAButtonSoThatEachLineIsLong_Click";
    QElapsedTimer timer;
    timer.start();
    const auto t = forms::detail::Monitor::Clock::now();
    for (int i = 0; i < 50'000; ++i) {
        monitor->Begin(handler, i % 100, t);
        monitor->End(handler, i % 100, t, std::chrono::microseconds(3));
    }
    // 100,000 lines of about 120 bytes each: far over the 4 MB kept. A
    // program that waited for its monitor would wait here for ever; the
    // limit is far above the loop's time under the sanitizers on a loaded machine.
    EXPECT_LT(timer.elapsed(), 60000) << "the program waited on its monitor";
    EXPECT_GT(monitor->Dropped(), 0);
    const int peer = ::accept(server, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    std::string received;
    char chunk[65536];
    QElapsedTimer reading;
    reading.start();
    // Reads until the program's side has sent all it kept.
    while (reading.elapsed() < 10000) {
        pollfd ready{peer, POLLIN, 0};
        if (::poll(&ready, 1, 300) <= 0) break;
        const ssize_t n = ::read(peer, chunk, sizeof chunk);
        if (n <= 0) break;
        received.append(chunk, static_cast<std::size_t>(n));
    }
    monitor.reset();
    ::close(peer);
    ::close(server);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), '\n');
    std::size_t lines = 0, start = 0;
    for (std::size_t end; (end = received.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
        const QList<QByteArray> f = QByteArray::fromStdString(received.substr(start, end - start)).split('\t');
        if (lines == 0) {
            ASSERT_EQ(f[0], QByteArrayView(channel::kGreeting));
            continue;
        }
        ASSERT_TRUE((f[0] == "B" && f.size() == 6) || (f[0] == "E" && f.size() == 7)) << "line " << lines << " is cut";
        ASSERT_EQ(f[5].toStdString(), handler);
    }
    EXPECT_LT(lines, 100'001u) << "some were dropped";
}

// A handler that ends the program through exit() or quick_exit(): its start
// has left before the program ends, so that the studio can name the handler
// that ended it.
TEST(Monitor, AHandlerThatEndsTheProgramThroughExitIsStillReported) {
    const struct {
        const char* ends;
        const char* handler;
        int code;
    } cases[] = {{"load-exit", "Form_Load", 3}, {"tick-exit", "Timer1_Timer", 4}, {"tick-quick-exit", "Timer1_Timer", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ends);
        RawListener listener;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(channel::kSocketVariable), QString::fromStdString(listener.path()));
        env.insert(QStringLiteral("ENDING_PROGRAM_ENDS"), QString::fromLatin1(c.ends));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(FORMS_ENDING_PROGRAM), {});
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.code);
        ASSERT_TRUE(QTest::qWaitFor([&] { return listener.closedByProgram(); }, 10000));
        // The last handler reported is the one that ended the program, started and never returned.
        QList<QByteArray> last;
        for (const QByteArray& line : QByteArray::fromStdString(listener.received()).split('\n'))
            if (line.startsWith("B\t") || line.startsWith("E\t")) last = line.split('\t');
        ASSERT_EQ(last.size(), 6) << "no handler's start is the last report";
        EXPECT_EQ(last[0], "B");
        EXPECT_EQ(last[5], c.handler);
    }
}

// Seconds of processor time the process has used.
double CpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // After the name in parentheses: state, ppid, ..., utime and stime (the 14th and 15th fields).
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13) return -1;
    return double(f[11].toLongLong() + f[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// Once its studio has gone, a program started from it costs what the same
// program costs started alone: its monitor neither spins nor wakes.
TEST(Monitor, AProgramWhoseStudioHasGoneCostsWhatItCostsUnwatched) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QString::fromLatin1(channel::kSocketVariable));
    QProcess alone;
    alone.setProcessEnvironment(env);
    alone.start(QStringLiteral(FORMS_HELLO), {});
    ASSERT_TRUE(alone.waitForStarted(10000));

    RawListener listener;
    QProcess watched;
    env.insert(QString::fromLatin1(channel::kSocketVariable), QString::fromStdString(listener.path()));
    watched.setProcessEnvironment(env);
    watched.start(QStringLiteral(FORMS_HELLO), {});
    ASSERT_TRUE(watched.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.count("\nF\t") > 0; }, 30000)) << "Hello did not describe its form";
    // Both are past their start once neither uses any more time for a while.
    const auto settled = [](qint64 pid) {
        double before = CpuSeconds(pid);
        for (int quiet = 0, turns = 0; turns < 200; ++turns) {
            QTest::qWait(50);
            const double now = CpuSeconds(pid);
            quiet = now == before ? quiet + 1 : 0;
            before = now;
            if (quiet == 4) return true;
        }
        return false;
    };
    ASSERT_TRUE(settled(alone.processId()));
    ASSERT_TRUE(settled(watched.processId()));

    listener.close();
    constexpr int kSeconds = 3;
    const double watchedBefore = CpuSeconds(watched.processId()), aloneBefore = CpuSeconds(alone.processId());
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    const double watchedUsed = CpuSeconds(watched.processId()) - watchedBefore;
    const double aloneUsed = CpuSeconds(alone.processId()) - aloneBefore;
    std::printf("Hello over %d s after its studio went: %.2f s of processor time; started alone: %.2f s\n", kSeconds,
                watchedUsed, aloneUsed);
    EXPECT_EQ(watched.state(), QProcess::Running) << "the program runs on";
    EXPECT_LT(watchedUsed, aloneUsed + 0.05 * kSeconds) << "more than a twentieth of a core";
    for (QProcess* p : {&watched, &alone}) {
        p->kill();
        p->waitForFinished(10000);
    }
}

}  // namespace
