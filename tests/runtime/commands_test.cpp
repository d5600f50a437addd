// The studio's commands in a flood: pause, step and continue are obeyed as
// sent however many come together, inspects are let through at a bounded
// rate with the newest always last, and what waits for the program stays
// small however much the studio sends.
#include <forms/forms.h>
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <forms/channel.h>

#include "monitor.h"
#include "raw_listener.h"
#include "runtime.h"

using namespace forms;
using forms::testing::Driver;

namespace {

const FormTable kDesk = {
    row::Form{.Name = "Form1", .Caption = "Desk", .ClientWidth = 4800, .ClientHeight = 3600},
    row::CommandButton{.Name = "cmdGo", .Caption = "Go", .Left = 120, .Top = 120, .Width = 1200, .Height = 450},
};

class Desk : public Form {
public:
    Desk() : Form(kDesk) {
        Handle(cmdGo.Click, &Desk::cmdGo_Click);
        Handle(Unload, &Desk::Form_Unload);
    }
    int goes = 0;
    // What ran, in order; and what the click does besides counting.
    std::vector<std::string> ran;
    std::function<void()> duringClick;
    bool boxInClick = false;

private:
    CommandButton& cmdGo = Get<CommandButton>("cmdGo");
    void cmdGo_Click() {
        ++goes;
        ran.push_back("click");
        if (duringClick) duringClick();
        if (boxInClick) ShowMessage("稍等", 0, "Desk");
        ran.push_back("click returns");
    }
    void Form_Unload() { ran.push_back("unload"); }
};

std::string Times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A desk watched through a monitor of the test's own, whose count it reads.
struct WatchedDesk {
    RawListener listener;
    Driver d;
    std::unique_ptr<detail::Monitor> monitor = detail::Monitor::ConnectTo(listener.path(), "test");
    Desk* desk = nullptr;

    WatchedDesk() {
        detail::Runtime::get().monitor = monitor.get();
        desk = &static_cast<Desk&>(d.Open(std::make_unique<Desk>()));
    }
    ~WatchedDesk() {
        detail::Unwatched();
        detail::Runtime::get().monitor = nullptr;
    }
    bool ready() {
        return QTest::qWaitFor([&] { return listener.connected() && listener.count(std::string(channel::kGreeting) + "\t") == 1; }, 10000);
    }
    bool stateBecomes(const char* state) {
        return QTest::qWaitFor([&] { return listener.lastState() == state; }, 10000);
    }
    // Sends command lines, counting them.
    bool send(const std::string& commands) {
        lines += std::count(commands.begin(), commands.end(), '\n');
        return listener.send(commands);
    }
    // Sends the commands while the program's thread (this one) is busy, as in
    // a long handler, and goes on only once the monitor has handed them all
    // on: read from the socket is not yet handed on, and the program's thread
    // would take them in parts.
    void sendWhileBusy(const std::string& commands) {
        ASSERT_TRUE(send(commands));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (monitor->LinesRead() < lines && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_EQ(monitor->LinesRead(), lines) << "the monitor has not read all that was sent";
    }

private:
    long long lines = 0;  // command lines sent
};

// Hundreds of commands come while the program cannot take them: they are
// obeyed as if taken one by one, and the program's last state line says
// where it is. Each case ends in a hundred that change nothing, so that what
// matters is among those folded together.
TEST(Commands, PauseStepAndContinueComingTogetherAreObeyedAsSent) {
    const std::string held = "pause\n";
    const struct {
        const char* what;
        std::string first;  // obeyed before the clicks
        int clicksWaiting;
        std::string sent;  // while the program cannot take them
        const char* state;
        int delivered;         // of the clicks that waited
        bool nextClickPasses;  // a click after them all
    } cases[] = {
        {"pause and continue, then pause", "", 0, Times("pause\ncontinue\n", 300) + Times("pause\n", 100),
         "paused", 0, false},
        {"continue and pause, then continue", held, 2, Times("continue\npause\n", 300) + Times("continue\n", 100),
         "running", 2, true},
        {"steps before a pause while running", "", 0, Times("step\n", 500) + Times("pause\n", 100), "paused", 0,
         false},
        {"steps before a pause while held", held, 3, Times("step\n", 3) + Times("pause\n", 100), "paused", 3, false},
        {"pause and step while held", held, 3, Times("pause\nstep\n", 200), "paused", 3, true},
        {"only the step after the last pause", held, 3,
         Times("continue\npause\n", 200) + "step\n" + Times("pause\n", 100), "paused", 1, false},
        {"a continue forgets the steps left", held + Times("step\n", 5), 0,
         "continue\npause\n" + Times("pause\n", 100), "paused", 0, false},
        {"a thousand steps while held", held, 3, Times("step\n", 1000), "paused", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedDesk w;
        ASSERT_TRUE(w.ready());
        // The inspect after them shows when they have been obeyed.
        ASSERT_TRUE(w.send(c.first + "inspect\tcmdGo\t\n"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.listener.count("P\tcmdGo\t\tCaption\t") == 1; }, 10000));
        const bool heldFirst = w.listener.lastState() == "paused";
        for (int i = 0; i < c.clicksWaiting; ++i) ASSERT_TRUE(w.d.Click("cmdGo"));
        ASSERT_EQ(w.desk->goes, heldFirst ? 0 : c.clicksWaiting);
        // Another inspect after them shows that they have been obeyed, all
        // in one go: a state line they leave as it was says nothing.
        w.sendWhileBusy(c.sent + "inspect\tcmdGo\t\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.listener.count("P\tcmdGo\t\tCaption\t") == 2; }, 10000));
        ASSERT_EQ(w.listener.lastState(), c.state);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.desk->goes >= c.delivered; }, 10000));
        w.d.Wait(200);
        EXPECT_EQ(w.desk->goes, c.delivered);
        // A click runs at once or waits, within the click.
        ASSERT_TRUE(w.d.Click("cmdGo"));
        EXPECT_EQ(w.desk->goes, c.delivered + (c.nextClickPasses ? 1 : 0));
        EXPECT_EQ(w.listener.lastState(), c.state);
        EXPECT_EQ(w.monitor->CommandsDropped(), 0);
    }
}

// The studio's close ends the program as its close box would: Unload runs,
// once, however many closes come; one that comes inside a handler, or while
// its message box is open, waits for the handler to return.
TEST(Commands, CloseUnloadsTheFormOnceAfterTheHandlerRunning) {
    for (const bool box : {false, true}) {
        SCOPED_TRACE(box ? "with a message box open in the handler" : "inside the handler");
        WatchedDesk w;
        ASSERT_TRUE(w.ready());
        w.d.AnswerMessagesAfter(300);
        w.desk->boxInClick = box;
        w.desk->duringClick = [&] { w.sendWhileBusy("close\nclose\n"); };
        ASSERT_TRUE(w.d.Click("cmdGo"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.d.Ended(); }, 10000));
        w.d.Wait(100);
        EXPECT_EQ(w.desk->ran, (std::vector<std::string>{"click", "click returns", "unload"}));
        EXPECT_EQ(w.d.Messages().size(), box ? 1u : 0u);
    }
    // Held between two events, it still closes.
    WatchedDesk w;
    ASSERT_TRUE(w.ready());
    ASSERT_TRUE(w.listener.send("pause\n"));
    ASSERT_TRUE(w.stateBecomes("paused"));
    ASSERT_TRUE(w.listener.send("close\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.d.Ended(); }, 10000));
    EXPECT_EQ(w.desk->ran, std::vector<std::string>{"unload"});
}

// Inspects over the rate are dropped and counted, except the newest, which
// is always obeyed; a pause after them is obeyed at once.
TEST(Commands, AFloodOfInspectsIsDroppedButTheNewestAndAPauseAfterItAreObeyed) {
    WatchedDesk w;
    ASSERT_TRUE(w.ready());
    constexpr int kFlood = 20000;
    w.sendWhileBusy(Times("inspect\tcmdGo\t\n", kFlood) + "inspect\tForm1\t\npause\n");
    ASSERT_TRUE(w.stateBecomes("paused"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.listener.count("P\tForm1\t\tCaption\t") == 1; }, 10000))
        << "the newest inspect is obeyed";
    EXPECT_GE(w.monitor->CommandsDropped(), kFlood - 20) << "a few at most were let through";
    EXPECT_LE(w.listener.count("P\tcmdGo\t\tCaption\t"), 1);
    // Inspects a while apart are all obeyed.
    for (const char* name : {"cmdGo", "Form1", "cmdGo"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(w.send(std::string("inspect\t") + name + "\t\n"));
        const std::string caption = std::string("P\t") + name + "\t\tCaption\t";
        const int before = w.listener.count(caption);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.listener.count(caption) > before; }, 10000));
    }
}

long ResidentKilobytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// The real Lumidrome held, then flooded with inspects as fast as it reads
// them: its memory stays where it was, and a continue after the flood is
// obeyed at once.
TEST(Commands, LumidromeFloodedWithInspectsKeepsItsMemoryAndObeysContinue) {
    RawListener listener;
    QProcess lumidrome;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(channel::kSocketVariable), QString::fromStdString(listener.path()));
    lumidrome.setProcessEnvironment(env);
    lumidrome.start(QStringLiteral(FORMS_LUMIDROME), {});
    ASSERT_TRUE(lumidrome.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.count("\nF\t") > 0; }, 30000)) << "the program did not describe its form";
    ASSERT_TRUE(listener.send("pause\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.lastState() == "paused"; }, 10000));
    const long before = ResidentKilobytes(lumidrome.processId());

    constexpr std::size_t kFloodBytes = 64u << 20;
    const std::string chunk = Times("inspect\tpicBall\t\n", 4096);
    long peak = before;
    std::size_t sent = 0;
    QElapsedTimer flooding;
    flooding.start();
    for (int i = 0; sent < kFloodBytes; ++i, sent += chunk.size()) {
        ASSERT_TRUE(listener.send(chunk)) << "the program stopped reading after " << (sent >> 20) << " MB";
        if (i % 64 == 0) peak = std::max(peak, ResidentKilobytes(lumidrome.processId()));
    }
    const double floodSeconds = flooding.elapsed() / 1000.0;
    QElapsedTimer obeyed;
    obeyed.start();
    ASSERT_TRUE(listener.send("continue\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.lastState() == "running"; }, 10000)) << "continue not obeyed";
    const double continueMs = obeyed.nsecsElapsed() / 1e6;
    peak = std::max(peak, ResidentKilobytes(lumidrome.processId()));
    std::printf("Lumidrome: %zu MB of inspects in %.1f s; resident %ld MB before, %ld MB at most; "
                "continue obeyed after %.1f ms\n",
                sent >> 20, floodSeconds, before >> 10, peak >> 10, continueMs);
    EXPECT_LT(peak - before, 32L << 10) << "resident size grew with the flood";
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener.count("P\tpicBall\t\tLeft\t") > 0; }, 10000))
        << "the inspect is obeyed";
    lumidrome.kill();
    lumidrome.waitForFinished(10000);
}

}  // namespace
