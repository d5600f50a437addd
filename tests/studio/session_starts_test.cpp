// Each start of a program from the studio is heard, shown, inspected and
// stopped as itself: a greeting must name the program started there, one
// program's connections cannot crowd out another's, two programs of one
// name stay apart, and what a program leaves running ends with it.
#include "programs/catalogue.h"
#include "monitor/event_model.h"
#include "monitor/event_monitor.h"
#include "inspector/inspector.h"
#include "studio_window.h"
#include "session/session.h"
#include "programs/learner_store.h"
#include "session/monitor_server.h"
#include "programs/program_list.h"
#include "editor/source_pane.h"
#include "studio_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <csignal>
#include <string_view>

namespace {

using studio::EventModel;
using studio::ProgramKey;

ProgramKey builtInKey(std::string_view name) {
    const auto it = std::find_if(studio::catalogue.begin(), studio::catalogue.end(),
                                 [&](const studio::CatalogueEntry& e) { return e.executable == name; });
    return it == studio::catalogue.end() ? ProgramKey() : ProgramKey::builtIn(int(it - studio::catalogue.begin()));
}

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Alive: there, and not a zombie waiting for its parent.
bool alive(qint64 pid) {
    const QString stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(u')');
    return close >= 0 && stat.mid(close + 2, 1) != QStringLiteral("Z");
}

class StudioStartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        studio_support::useOwnFolders(env, tmp.path());
        for (const char* name : {"Hello", "Lumidrome", "Wingle"})
            standIn(QString::fromUtf8(name), QStringLiteral("exit 0"));
        window = std::make_unique<studio::StudioWindow>(tmp.path());
        // Wide enough for the events beside the source (studio_fit_test tries the narrow screens).
        window->resize(window->besideWidth(), 760);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        if (!window)
            return;
        // What a test started and left running ends here, not with the window (which leaves it running).
        for (const qint64 pid : window->session()->runningPids())
            ::kill(pid_t(-pid), SIGKILL);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->session()->runningPids().isEmpty(); }, 10000));
        window.reset();
    }

    QString path(const QString& name) const { return QDir(tmp.path()).filePath(name); }
    void standIn(const QString& name, const QString& script) { studio_support::writeStandIn(tmp.path(), name, script); }
    // A stand-in that reports as a program does (tests/monitor_client.cpp), greeting as `greet`.
    void reportingStandIn(const QString& name, const QString& arguments, const QString& greet = QString()) {
        standIn(name, QStringLiteral("exec '%1' greet %2 %3")
                          .arg(QStringLiteral(FORMS_MONITOR_CLIENT), greet.isEmpty() ? name : greet, arguments));
    }
    QTreeWidgetItem* row(const QString& name) const {
        const auto found = window->programList()->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    // As a learner does: choose it, then start it. Its pid, or 0.
    qint64 start(const QString& name) {
        QTreeWidgetItem* item = row(name);
        if (!item)
            return 0;
        window->programList()->setCurrentItem(item);
        const QList<qint64> before = window->session()->runningPids();
        if (!window->programList()->start(item))
            return 0;
        const QList<qint64> after = window->session()->runningPids();
        return after.size() > before.size() ? after.last() : 0;
    }
    // A second copy beside the one that runs, on purpose. Its pid, or 0.
    qint64 startAnother(const QString& name) {
        const QList<qint64> before = window->session()->runningPids();
        if (!window->session()->start(builtInKey(name.toStdString()), name, path(name), studio::Session::Copy::Another))
            return 0;
        const QList<qint64> after = window->session()->runningPids();
        return after.size() > before.size() ? after.last() : 0;
    }

    QAbstractItemModel* model() const { return window->monitor()->model(); }
    static QString cell(const QModelIndex& row, int column) { return row.siblingAtColumn(column).data().toString(); }
    static ProgramKey keyOf(const QModelIndex& row) { return row.data(EventModel::ProgramRole).value<ProgramKey>(); }
    // Top-level rows of events and errors of the program `key` (of any, when null).
    QList<QModelIndex> eventRows(const ProgramKey& key = {}) const {
        QList<QModelIndex> out;
        for (int i = 0; i < model()->rowCount(); ++i) {
            const QModelIndex r = model()->index(i, 0);
            if (!cell(r, EventModel::Handler).isEmpty() && (key.isNull() || keyOf(r) == key))
                out.append(r);
        }
        return out;
    }
    QStringList notes() const {
        QStringList out;
        for (int i = 0; i < model()->rowCount(); ++i)
            if (cell(model()->index(i, 0), EventModel::Handler).isEmpty())
                out.append(cell(model()->index(i, 0), 0));
        return out;
    }
    bool noteSays(const QString& part) const {
        const QStringList all = notes();
        return std::any_of(all.cbegin(), all.cend(), [&](const QString& n) { return n.contains(part); });
    }
    ::testing::AssertionResult waitForState(const QString& text, int ms = 15000) {
        if (QTest::qWaitFor([&] { return window->statusLine()->text() == text; }, ms))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the status line says " << window->statusLine()->text().toStdString();
    }

    QTemporaryDir tmp;
    studio_support::Environment env;
    std::unique_ptr<studio::StudioWindow> window;
};

// A started program opens a second connection whose greeting names another
// program that runs watched: it is refused before anything of it is read,
// and nothing it sends shows, lands under the other, or takes the inspector.
TEST_F(StudioStartsTest, AGreetingThatNamesAnotherProgramIsRefused) {
    const QString helloHeard = path(QStringLiteral("hello-commands"));
    const QString forgerHeard = path(QStringLiteral("forger-commands"));
    reportingStandIn(QStringLiteral("Hello"),
                     QStringLiteral("record '%1' lines 'F\\tForm1\\t\\tForm\\nF\\tCommand1\\t\\tCommandButton' "
                                    "reports 1 sleep 30000")
                         .arg(helloHeard));
    reportingStandIn(QStringLiteral("Lumidrome"),
                     QStringLiteral("folds 1 greet Hello record '%1' "
                                    "lines 'F\\tForm9\\t\\tForm\\nF\\tEvil\\t\\tLabel\\nS\\tpaused\\n"
                                    "X\\t5.0\\tForged_Click\\tforged\\nE\\t6.0\\tEvil\\t\\tClick\\tForged_Click\\t5' "
                                    "sleep 30000")
                         .arg(forgerHeard));
    studio::Inspector* inspector = window->inspector();
    const qint64 hello = start(QStringLiteral("Hello"));
    ASSERT_NE(hello, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->itemOf(QStringLiteral("Command1")) != nullptr; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventRows(builtInKey("Hello")).size() == 1; }, 10000));
    const qint64 refusedBefore = window->session()->server()->refused();

    ASSERT_NE(start(QStringLiteral("Lumidrome")), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return noteSays(QStringLiteral("Lumidrome 的一个连接没有用它自己的名字报到，已拒绝")); },
                                10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventRows(builtInKey("Lumidrome")).size() == 1; }, 10000))
        << "its own connection is heard";
    window->monitor()->flushNow();
    EXPECT_EQ(window->session()->server()->refused() - refusedBefore, 1);
    for (const QModelIndex& r : eventRows())
        EXPECT_NE(cell(r, EventModel::Handler), QStringLiteral("Forged_Click"));
    const QList<QModelIndex> hellos = eventRows(builtInKey("Hello"));
    ASSERT_EQ(hellos.size(), 1);
    EXPECT_EQ(cell(hellos[0], EventModel::Handler), QStringLiteral("Command1_Click"));
    // Hello chosen again: the inspector follows the real Hello, running.
    window->programList()->setCurrentItem(row(QStringLiteral("Hello")));
    EXPECT_EQ(inspector->run().pid, hello);
    EXPECT_EQ(inspector->note()->text(), QStringLiteral("Hello 的窗体"));
    EXPECT_FALSE(inspector->held());
    EXPECT_EQ(inspector->itemOf(QStringLiteral("Evil")), nullptr);
    EXPECT_EQ(inspector->itemOf(QStringLiteral("Form9")), nullptr);
    // Its commands go to the real Hello only; the refused connection was closed.
    QTest::mouseClick(inspector->pauseButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(helloHeard) == QStringLiteral("pause\n"); }, 10000));
    EXPECT_TRUE(readAll(forgerHeard).isEmpty());
}

// One program opens 300 connections: it keeps a few, the rest are refused
// and counted for it alone, and every other program is still heard, one
// that started before it and one that starts meanwhile.
TEST_F(StudioStartsTest, ThreeHundredConnectionsFromOneProgramLeaveRoomForTheOthers) {
    constexpr int kFlood = 300;
    constexpr int kRefused = kFlood + 1 - studio::MonitorServer::kMaxPerProgram;
    // Deadlines generous enough for a flood of connections under the sanitizers on a loaded machine.
    reportingStandIn(QStringLiteral("Hello"), QStringLiteral("reports 1 sleep 1500 reports 1 sleep 300000"));
    reportingStandIn(QStringLiteral("Lumidrome"), QStringLiteral("flood %1 sleep 300000").arg(kFlood));
    reportingStandIn(QStringLiteral("Wingle"), QStringLiteral("reports 1 sleep 300000"));
    studio::MonitorServer* server = window->session()->server();
    const qint64 refusedBefore = server->refused();

    ASSERT_NE(start(QStringLiteral("Hello")), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventRows(builtInKey("Hello")).size() == 1; }, 60000));
    ASSERT_NE(start(QStringLiteral("Lumidrome")), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->refused() - refusedBefore >= kRefused; }, 120000))
        << server->refused() - refusedBefore;
    ASSERT_NE(start(QStringLiteral("Wingle")), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventRows(builtInKey("Wingle")).size() == 1; }, 60000))
        << "a program started meanwhile is watched";
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventRows(builtInKey("Hello")).size() == 2; }, 60000))
        << "one started before goes on being heard";
    EXPECT_EQ(server->refused() - refusedBefore, kRefused);
    EXPECT_EQ(server->connections(), 2 + studio::MonitorServer::kMaxPerProgram);
    EXPECT_TRUE(noteSays(QStringLiteral("Lumidrome 打开的连接超过 %1 个，多出的都被拒绝")
                             .arg(studio::MonitorServer::kMaxPerProgram)));
    for (const char* other : {"Hello ", "Wingle "})
        EXPECT_FALSE(noteSays(QString::fromUtf8(other) + QStringLiteral("打开的连接"))) << other;

    // Its end says how many were refused in all.
    window->programList()->setCurrentItem(row(QStringLiteral("Lumidrome")));
    ASSERT_TRUE(window->stopProgram());
    ASSERT_TRUE(waitForState(QStringLiteral("Lumidrome 已停止")));
    EXPECT_TRUE(noteSays(QStringLiteral("—— Lumidrome 共有 %1 个连接被拒绝 ——").arg(kRefused)));
}

// Hello started twice, the second beside the first on purpose: each start has its own rows, the inspector follows
// the newer and commands only it, 停止 ends the newer first, and the status
// line speaks of the one still running.
TEST_F(StudioStartsTest, TwoStartsOfOneProgramStayApart) {
    // Each names its handler, and writes what it is told to a file, by its own pid.
    reportingStandIn(QStringLiteral("Hello"),
                     QStringLiteral("record '%1-'$$ lines 'F\\tForm1\\t\\tForm' "
                                    "lines 'E\\t5.0\\tCommand1\\t\\tClick\\tRun'$$'_Click\\t5' sleep 30000")
                         .arg(path(QStringLiteral("commands"))));
    studio::Inspector* inspector = window->inspector();
    const auto handlerOf = [](qint64 pid) { return QStringLiteral("Run%1_Click").arg(pid); };
    const auto heard = [&](qint64 pid) { return readAll(path(QStringLiteral("commands-%1").arg(pid))); };
    const auto rowOf = [&](qint64 pid) {
        for (const QModelIndex& r : eventRows())
            if (cell(r, EventModel::Handler) == handlerOf(pid))
                return r;
        return QModelIndex();
    };

    const qint64 first = start(QStringLiteral("Hello"));
    ASSERT_NE(first, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(first).isValid() && inspector->run().pid == first; }, 10000));
    const qint64 second = startAnother(QStringLiteral("Hello"));
    ASSERT_NE(second, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(second).isValid() && inspector->run().pid == second; }, 10000));
    EXPECT_NE(inspector->run().id, 0u);
    EXPECT_EQ(eventRows().size(), 2);
    EXPECT_EQ(keyOf(rowOf(first)), builtInKey("Hello"));
    EXPECT_EQ(keyOf(rowOf(second)), builtInKey("Hello"));
    EXPECT_EQ(window->statusLine()->text(), QStringLiteral("Hello 正在运行"));

    QTest::mouseClick(inspector->pauseButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard(second) == QStringLiteral("pause\n"); }, 10000));
    EXPECT_TRUE(heard(first).isEmpty()) << "only the program followed is commanded";

    // 停止: the newer ends; the line goes back to the one still running.
    ASSERT_TRUE(window->stopProgram());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->session()->runningPids() == QList<qint64>{first}; }, 15000));
    EXPECT_TRUE(waitForState(QStringLiteral("Hello 正在运行")));
    EXPECT_TRUE(noteSays(QStringLiteral("—— Hello 已停止 ——")));
    EXPECT_TRUE(alive(first));
    ASSERT_TRUE(window->stopProgram());
    EXPECT_TRUE(waitForState(QStringLiteral("Hello 已停止")));
    EXPECT_TRUE(window->session()->runningPids().isEmpty());
}

// Hello and Lumidrome both run: the inspector, its hold buttons and the
// status line follow the program chosen in the list, whichever started last,
// and say which they show; its commands go to that program alone.
TEST_F(StudioStartsTest, TheInspectorFollowsTheChosenProgramWithTwoRunning) {
    // Hello holds when told to; Lumidrome only listens.
    for (const char* name : {"Hello", "Lumidrome"})
        reportingStandIn(QString::fromUtf8(name),
                         QStringLiteral("record '%1' lines 'F\\tForm1\\t\\tForm\\nF\\t%2\\t\\tCommandButton' %3 sleep 30000")
                             .arg(path(QStringLiteral("heard-") + QString::fromUtf8(name)),
                                  QStringLiteral("Only") + QString::fromUtf8(name),
                                  *name == 'H' ? QStringLiteral("await pause lines 'S\\tpaused'") : QString()));
    studio::Inspector* inspector = window->inspector();
    const qint64 hello = start(QStringLiteral("Hello"));
    ASSERT_NE(hello, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->run().pid == hello; }, 10000));
    const qint64 lumidrome = start(QStringLiteral("Lumidrome"));
    ASSERT_NE(lumidrome, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->run().pid == lumidrome; }, 10000))
        << "the one started is the one chosen";
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->itemOf(QStringLiteral("OnlyLumidrome")) != nullptr; }, 10000));

    // Hello chosen again: its form, its name, its status; Lumidrome still runs.
    window->programList()->setCurrentItem(row(QStringLiteral("Hello")));
    EXPECT_EQ(inspector->run().pid, hello);
    EXPECT_EQ(inspector->note()->text(), QStringLiteral("Hello 的窗体"));
    EXPECT_TRUE(inspector->itemOf(QStringLiteral("OnlyHello")));
    EXPECT_FALSE(inspector->itemOf(QStringLiteral("OnlyLumidrome")));
    EXPECT_EQ(window->statusLine()->text(), QStringLiteral("Hello 正在运行"));
    QTest::mouseClick(inspector->pauseButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->held(); }, 10000));
    EXPECT_TRUE(readAll(path(QStringLiteral("heard-Hello"))).contains(QStringLiteral("pause\n")));
    EXPECT_FALSE(readAll(path(QStringLiteral("heard-Lumidrome"))).contains(QStringLiteral("pause")))
        << "the one not chosen is not paused";

    // Lumidrome chosen: Hello, held and left, runs on.
    window->programList()->setCurrentItem(row(QStringLiteral("Lumidrome")));
    EXPECT_EQ(inspector->run().pid, lumidrome);
    EXPECT_TRUE(inspector->itemOf(QStringLiteral("OnlyLumidrome")));
    EXPECT_EQ(window->statusLine()->text(), QStringLiteral("Lumidrome 正在运行"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QString heard = readAll(path(QStringLiteral("heard-Hello")));
        return heard.indexOf(QStringLiteral("continue\n")) > heard.indexOf(QStringLiteral("pause\n"));
    }, 10000))
        << readAll(path(QStringLiteral("heard-Hello"))).toStdString();

    // A program chosen that does not run: nothing is shown as if it did.
    window->programList()->setCurrentItem(row(QStringLiteral("Wingle")));
    EXPECT_EQ(inspector->connection(), 0u);
    EXPECT_FALSE(inspector->pauseButton()->isEnabled());
}

// The program chosen stays chosen while it is built again in the build
// folder (its executable gone for a moment), and across a restart.
TEST_F(StudioStartsTest, TheChoiceSurvivesARebuildAndARestart) {
    QTreeWidget* list = window->programList();
    list->setCurrentItem(row(QStringLiteral("Lumidrome")));
    ASSERT_EQ(window->sourcePane()->program(), &studio::catalogue[std::size_t(builtInKey("Lumidrome").entry)]);
    // Written again: gone, then back.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Lumidrome"))));
    window->refresh();
    ASSERT_TRUE(list->currentItem());
    EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("Lumidrome")) << "not the first row";
    EXPECT_EQ(window->sourcePane()->program(), &studio::catalogue[std::size_t(builtInKey("Lumidrome").entry)]);
    standIn(QStringLiteral("Lumidrome"), QStringLiteral("exit 0"));
    window->refresh();
    ASSERT_TRUE(list->currentItem());
    EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("Lumidrome"));
    EXPECT_EQ(window->programList()->chosen(), builtInKey("Lumidrome"));

    // Closed and opened again: the same program chosen, its source shown.
    window.reset();
    window = std::make_unique<studio::StudioWindow>(tmp.path());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(window->programList()->currentItem());
    EXPECT_EQ(window->programList()->currentItem()->text(0), QStringLiteral("Lumidrome"));
    EXPECT_EQ(window->sourcePane()->program(), &studio::catalogue[std::size_t(builtInKey("Lumidrome").entry)]);
}

// A program of one's own that reports under a built-in program's name
// (Mine, reporting as Hello, beside the real Hello): its rows lead to Mine,
// its errors are placed in Mine's source, and its events light nothing in
// Hello's.
TEST_F(StudioStartsTest, AProgramOfOnesOwnUnderABuiltInOnesNameStaysApart) {
    studio::LearnerStore& store = window->sourcePane()->store();
    ASSERT_TRUE(store.create(QStringLiteral("Mine")));
    window->refresh();
    ASSERT_TRUE(row(QStringLiteral("Mine")));
    const auto lineOf = [](const QString& text, const QString& part) {
        const QStringList lines = text.split(u'\n');
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(part))
                return i + 1;
        return -1;
    };
    const QString handler = QStringLiteral("void Command1_Click(");
    const int helloLine = lineOf(readAll(QString::fromUtf8(studio::catalogue[std::size_t(builtInKey("Hello").entry)].source)), handler);
    const int mineLine = lineOf(readAll(store.ownSource(QStringLiteral("Mine"))), handler);
    ASSERT_GT(helloLine, 0);
    ASSERT_GT(mineLine, 0);
    ASSERT_NE(helloLine, mineLine) << "the fixture cannot tell them apart";

    reportingStandIn(QStringLiteral("Hello"), QStringLiteral("lines 'X\\t5.0\\tCommand1_Click\\tboom' sleep 30000"));
    ASSERT_NE(start(QStringLiteral("Hello")), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventRows(builtInKey("Hello")).size() == 1; }, 10000));

    // Mine's start, as the studio would make it: a child that connects
    // before it is expected, then is expected as Mine.
    QProcess mine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FORMS_MONITOR"), window->session()->serverName());
    mine.setProcessEnvironment(environment);
    mine.start(QStringLiteral(FORMS_MONITOR_CLIENT),
               {QStringLiteral("greet"), QStringLiteral("Hello"), QStringLiteral("lines"),
                QStringLiteral("X\\t5.0\\tCommand1_Click\\tboom\\nE\\t6.0\\tCommand1\\t\\tClick\\tCommand1_Click\\t5"),
                QStringLiteral("sleep"), QStringLiteral("30000")});
    ASSERT_TRUE(mine.waitForStarted(5000));
    const auto stopMine = qScopeGuard([&] {
        mine.kill();
        mine.waitForFinished(5000);
    });
    window->session()->expectProcess(mine.processId(), QStringLiteral("Hello"), ProgramKey::ownProgram(QStringLiteral("Mine")));
    const ProgramKey mineKey = ProgramKey::ownProgram(QStringLiteral("Mine"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventRows(mineKey).size() == 2; }, 10000));

    window->programList()->setCurrentItem(row(QStringLiteral("Hello")));
    EXPECT_EQ(window->sourcePane()->glowOf(QStringLiteral("Command1_Click")), 0.0) << "Mine's event is not Hello's";
    const QModelIndex helloError = eventRows(builtInKey("Hello"))[0];
    const QModelIndex mineError = eventRows(mineKey)[0];
    EXPECT_EQ(cell(helloError, EventModel::Message), QStringLiteral("boom（Command1_Click，第 %1 行）").arg(helloLine));
    EXPECT_EQ(cell(mineError, EventModel::Message), QStringLiteral("boom（Command1_Click，第 %1 行）").arg(mineLine));

    // A row leads to its own program's source.
    QTreeView* view = window->monitor()->view();
    for (const auto& [r, name] : {std::pair(mineError, QStringLiteral("Mine")), std::pair(helloError, QStringLiteral("Hello"))}) {
        SCOPED_TRACE(name.toStdString());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(r).center());
        EXPECT_EQ(window->programList()->currentItem(), row(name));
        EXPECT_EQ(window->sourcePane()->cursorLine() + 1, name == QStringLiteral("Mine") ? mineLine : helloLine);
    }
}

// A program that starts fifty processes and is stopped, will not stop, or
// ends by itself: the fifty end with it, and its end says so.
TEST_F(StudioStartsTest, WhatAProgramLeavesRunningEndsWithIt) {
    // Forks fifty sleepers, writing their pids, then does `then`.
    const auto forking = [&](const QString& before, const QString& then) {
        return QStringLiteral("%1\ni=0\nwhile [ $i -lt 50 ]; do sleep 600 & echo $! >> '%2'; i=$((i+1)); done\n%3")
            .arg(before, path(QStringLiteral("children")), then);
    };
    const struct {
        const char* name;
        QString script;
        bool stop;
        QString ended;
    } cases[] = {
        {"stopped", forking(QString(), QStringLiteral("exec sleep 600")), true,
         QStringLiteral("Hello 已停止，另外结束了它留下的 50 个进程")},
        // The close request set aside, by it and by its children: all are killed.
        {"deaf", forking(QStringLiteral("trap '' TERM"), QStringLiteral("exec sleep 600")), true,
         QStringLiteral("Hello 已停止：它不肯结束，被强行终止，另外结束了它留下的 50 个进程")},
        {"exits", forking(QStringLiteral("trap '' TERM"), QStringLiteral("exit 0")), false,
         QStringLiteral("Hello 已结束，退出状态 0，另外结束了它留下的 50 个进程")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path(QStringLiteral("children")));
        standIn(QStringLiteral("Hello"), c.script);
        ASSERT_NE(start(QStringLiteral("Hello")), 0);
        const auto children = [&] {
            QList<qint64> pids;
            for (const QString& line : readAll(path(QStringLiteral("children"))).split(u'\n', Qt::SkipEmptyParts))
                pids.append(line.toLongLong());
            return pids;
        };
        // Should the studio leave any, they end with the case: they would hold the test's output open.
        const auto reap = qScopeGuard([&] {
            for (const qint64 pid : children())
                if (alive(pid))
                    ::kill(pid_t(pid), SIGKILL);
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return children().size() == 50; }, 15000)) << children().size();
        if (c.stop) {
            ASSERT_TRUE(window->stopProgram());
        }
        ASSERT_TRUE(waitForState(c.ended));
        EXPECT_EQ(notes().last(), QStringLiteral("—— %1 ——").arg(c.ended));
        const QList<qint64> left = children();
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::none_of(left.cbegin(), left.cend(), alive); }, 15000))
            << std::count_if(left.cbegin(), left.cend(), alive) << " still run";
    }
}

// A program 停止 was asked to end, and that would not, ends as the studio
// that asked goes, not after a grace time nothing is left to count.
TEST_F(StudioStartsTest, AProgramBeingStoppedWhenTheStudioGoesEndsThen) {
    const QString ready = path(QStringLiteral("ready"));
    standIn(QStringLiteral("Hello"), QStringLiteral("trap '' TERM\ntouch '%1'\nsleep 30").arg(ready));
    const qint64 pid = start(QStringLiteral("Hello"));
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ready); }, 10000));
    ASSERT_TRUE(window->stopProgram());
    window.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive(pid); }, 10000)) << "the stopped program still runs";
    if (alive(pid))
        ::kill(pid_t(-pid), SIGKILL);
}

} // namespace
