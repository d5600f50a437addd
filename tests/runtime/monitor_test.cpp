// What a program reports to a launcher that watches it: one line per event
// and per error, and nothing at all when nobody listens.
#include <forms/forms.h>
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>
#include <stdexcept>

using namespace forms;
using forms::testing::Driver;

namespace {

const FormTable kProbe = {
    row::Form{.Name = "Form1", .Caption = "Probe", .ClientWidth = 4800, .ClientHeight = 3600},
    row::CommandButton{.Name = "cmdGo", .Caption = "Go", .Left = 120, .Top = 120, .Width = 1200, .Height = 450},
    row::CommandButton{.Name = "cmdKey", .Index = 0, .Caption = "0", .Left = 120, .Top = 720, .Width = 600, .Height = 450},
    row::CommandButton{.Name = "cmdKey", .Index = 3, .Caption = "3", .Left = 840, .Top = 720, .Width = 600, .Height = 450},
    row::CommandButton{.Name = "cmdFail", .Caption = "Fail", .Left = 120, .Top = 1320, .Width = 1200, .Height = 450},
};

class Probe : public Form {
public:
    Probe() : Form(kProbe) {
        Handle(Load, &Probe::Form_Load);
        Handle(cmdGo.Click, &Probe::cmdGo_Click);
        Handle(cmdKey.Click, &Probe::cmdKey_Click);
        Handle(cmdFail.Click, &Probe::cmdFail_Click);
    }
    int keys = 0;

private:
    CommandButton& cmdGo = Get<CommandButton>("cmdGo");
    ControlArray<CommandButton>& cmdKey = Array<CommandButton>("cmdKey");
    CommandButton& cmdFail = Get<CommandButton>("cmdFail");

    void Form_Load() {}
    void cmdGo_Click() {}
    void cmdKey_Click(std::int16_t Index) { keys += Index; }
    void cmdFail_Click() { throw std::runtime_error("no\tsuch\nthing"); }
};

// A listener that keeps every line it is sent.
struct Listener {
    QLocalServer server;
    QLocalSocket* peer = nullptr;
    QByteArray received;

    Listener() {
        server.listen(QStringLiteral("forms-monitor-test-%1").arg(QCoreApplication::applicationPid()));
        QObject::connect(&server, &QLocalServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QLocalSocket::readyRead, [this] { received += peer->readAll(); });
        });
    }
    std::string name() const { return server.fullServerName().toStdString(); }
    QList<QList<QByteArray>> lines() const {
        QList<QList<QByteArray>> out;
        for (const QByteArray& l : received.split('\n'))
            if (!l.isEmpty()) out.append(l.split('\t'));
        return out;
    }
    bool waitForLines(int n) {
        return QTest::qWaitFor([&] { return lines().size() >= n; }, 5000);
    }
};

TEST(Monitor, EachEventIsOneLineWithControlIndexEventHandlerAndTimes) {
    Listener listener;
    Driver d;
    ASSERT_TRUE(d.Watch(listener.name()));
    auto& probe = static_cast<Probe&>(d.Open(std::make_unique<Probe>()));
    ASSERT_TRUE(d.Click("cmdGo"));
    ASSERT_TRUE(d.Click("cmdKey", 3));
    EXPECT_EQ(probe.keys, 3);
    ASSERT_TRUE(listener.waitForLines(4));

    const auto lines = listener.lines();
    ASSERT_EQ(lines[0].size(), 3);
    EXPECT_EQ(lines[0][0], "forms-monitor 1");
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
        const auto& f = lines[i + 1];
        ASSERT_EQ(f.size(), 7);
        EXPECT_EQ(f[0], "E");
        bool ok = false;
        const double ms = f[1].toDouble(&ok);
        EXPECT_TRUE(ok);
        EXPECT_GE(ms, before);
        before = ms;
        EXPECT_EQ(f[2], expected[i].control);
        EXPECT_EQ(f[3], expected[i].index);
        EXPECT_EQ(f[4], expected[i].event);
        EXPECT_EQ(f[5], expected[i].handler);
        f[6].toLongLong(&ok);
        EXPECT_TRUE(ok) << f[6].constData();
    }
}

TEST(Monitor, AnErrorIsReportedOnOneLineBeforeItsBoxShows) {
    Listener listener;
    Driver d;
    ASSERT_TRUE(d.Watch(listener.name()));
    d.Open(std::make_unique<Probe>());
    ASSERT_TRUE(d.Click("cmdFail"));
    ASSERT_EQ(d.Errors().size(), 1u);
    ASSERT_TRUE(listener.waitForLines(4));
    const auto lines = listener.lines();
    const auto& error = lines[2];
    ASSERT_EQ(error.size(), 4);
    EXPECT_EQ(error[0], "X");
    EXPECT_EQ(error[2], "cmdFail_Click");
    EXPECT_EQ(error[3], "no such thing");
    EXPECT_EQ(lines[3][5], "cmdFail_Click");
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

}  // namespace
