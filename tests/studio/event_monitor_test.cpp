// The events table: rows folded, nested, limited, cleared and paused, errors
// on rows of their own, floods summed up and announced, and what a report costs.
#include "studio_fixture.h"
#include "monitor/event_model.h"
#include "programs/learner_store.h"
#include "session/session.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>

#include <cstdio>
#include <vector>

namespace {

using namespace studio_test;

TEST_F(StudioTest, TheMonitorFoldsTicksIntoOneCountedRow) {
    auto program = connectAs("Lumidrome");
    QByteArray ticks;
    // 500 ticks a millisecond apart, a click, then ticks again.
    for (int i = 0; i < 500; ++i)
        ticks += QByteArray("E\t") + QByteArray::number(100 + i) + ".000\tTimer1\t\tTimer\tTimer1_Timer\t40\n";
    ticks += "E\t600.500\tcmdStartStop\t\tClick\tcmdStartStop_Click\t1200\n";
    ticks += "E\t601.000\tTimer1\t\tTimer\tTimer1_Timer\t35\n";
    ticks += "E\t602.000\tNumber\t7\tClick\tNumber_Click\t10\n";
    send(*program, ticks);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return eventRows().size() == 3 && cell(eventRows()[0], 5) == QStringLiteral("501"); }, 5000));

    const QList<QModelIndex> shown = eventRows();
    // A folded row counts on where it stands; what came between is below it.
    EXPECT_EQ(cell(shown[0], 1), QStringLiteral("Timer1"));
    EXPECT_EQ(cell(shown[0], 2), QStringLiteral("Timer"));
    EXPECT_EQ(cell(shown[0], 3), QStringLiteral("Timer1_Timer"));
    EXPECT_EQ(cell(shown[0], 0), QStringLiteral("0.601"));
    EXPECT_EQ(cell(shown[0], 6), QStringLiteral("1000")) << "a tick each millisecond";
    EXPECT_EQ(cell(shown[1], 3), QStringLiteral("cmdStartStop_Click"));
    EXPECT_EQ(cell(shown[1], 5), QStringLiteral("1"));
    EXPECT_EQ(cell(shown[2], 1), QStringLiteral("Number(7)"));

    // After a pause of more than a second the ticks start a row of their own.
    send(*program, "E\t2000.000\tTimer1\t\tTimer\tTimer1_Timer\t35\n");
    ASSERT_TRUE(waitForEventRows(4));
    EXPECT_EQ(cell(eventRows()[3], 5), QStringLiteral("1"));
}

TEST_F(StudioTest, ClearPauseAndTheRowLimitKeepTheMonitorShort) {
    studio::EventMonitor* monitor = window->monitor();
    monitor->rowLimit()->setValue(10);
    auto program = connectAs("Hello");
    // Clicks two seconds apart: none folds into another.
    for (int i = 0; i < 15; ++i) {
        send(*program, "E\t" + QByteArray::number(i * 2000) + "\tCommand1\t\tClick\tCommand1_Click\t5\n");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !eventRows().isEmpty() && cell(eventRows().last(), 0) == QString::number(i * 2, 'f', 3); },
            5000));
    }
    EXPECT_EQ(model()->rowCount(), 10);
    EXPECT_EQ(cell(eventRows()[0], 0), QStringLiteral("10.000")) << "the oldest went";

    monitor->pauseBox()->setChecked(true);
    const qint64 taken = monitor->model()->taken();
    send(*program, "E\t40000\tCommand1\t\tClick\tCommand1_Click\t5\n");
    // Taken in, and not shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->model()->taken() > taken; }, 5000));
    monitor->flushNow();
    EXPECT_EQ(cell(eventRows()[9], 0), QStringLiteral("28.000"));

    QTest::mouseClick(monitor->clearButton(), Qt::LeftButton);
    EXPECT_EQ(model()->rowCount(), 0);
    monitor->pauseBox()->setChecked(false);
    send(*program, "E\t42000\tCommand1\t\tClick\tCommand1_Click\t5\n");
    ASSERT_TRUE(waitForEventRows(1));
    EXPECT_EQ(cell(eventRows()[0], 0), QStringLiteral("42.000"));
}

TEST_F(StudioTest, AnErrorTheProgramReportsShowsAsARowOfItsOwn) {
    auto program = connectAs("Hello");
    send(*program, "X\t12.5\tCommand1_Click\tDivision by zero\n");
    ASSERT_TRUE(waitForEventRows(1));
    const QModelIndex row = eventRows()[0];
    EXPECT_EQ(cell(row, 0), QStringLiteral("0.013"));
    EXPECT_EQ(cell(row, 1), QString()) << "the message has a column of its own";
    EXPECT_EQ(cell(row, 2), QStringLiteral("错误"));
    EXPECT_EQ(cell(row, 3), QStringLiteral("Command1_Click"));
    const int line = lineOf(sourceOf(entryNamed("Hello")), QStringLiteral("void Command1_Click("));
    EXPECT_EQ(cell(row, studio::EventModel::Message),
              QStringLiteral("Division by zero（Command1_Click，第 %1 行）").arg(line + 1));
}

// More new rows at once than the table keeps: the newest are shown, and one
// line says how many came before them.
TEST_F(StudioTest, AFloodOfNewRowsIsSummarisedInOneLine) {
    window->monitor()->rowLimit()->setValue(10);
    auto program = connectAs("Hello");
    QByteArray clicks;
    for (int i = 0; i < 25; ++i)
        clicks += "E\t" + QByteArray::number(i * 2000) + "\tCommand1\t\tClick\tCommand1_Click\t5\n";
    send(*program, clicks);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !eventRows().isEmpty() && cell(eventRows().last(), 0) == "48.000"; }, 5000));
    EXPECT_EQ(model()->rowCount(), 10);
    EXPECT_EQ(notes(), QStringList{QStringLiteral("…… 来得太快，略去了 16 行 ……")});
    EXPECT_EQ(cell(eventRows().first(), 0), QStringLiteral("32.000"));
    // Notes read across the row, events column by column, also as old rows go.
    for (int i = 25; i < 30; ++i) {
        send(*program, "E\t" + QByteArray::number(i * 2000) + "\tCommand1\t\tClick\tCommand1_Click\t5\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return cell(eventRows().last(), 0) == QString::number(i * 2, 'f', 3); }, 5000));
        window->monitor()->addNote(QStringLiteral("note %1").arg(i));
    }
    for (int row = 0; row < model()->rowCount(); ++row) {
        const bool isNote = cell(model()->index(row, 0), 3).isEmpty();
        EXPECT_EQ(view()->isFirstColumnSpanned(row, QModelIndex()), isNote) << row;
    }
}

// A flood of ticks is told to a screen reader in one line at most once a
// second, counting every report once. (That each summary is sent on the
// accessibility bus is seen there: e2e studio_access.)
TEST_F(StudioTest, NewRowsAreAnnouncedAtMostOnceASecond) {
    QElapsedTimer clock;
    clock.start();
    QList<qint64> at;
    QStringList names;
    window->monitor()->onAnnounce = [&](const QString& text) {
        at.append(clock.elapsed());
        names.append(text);
        EXPECT_EQ(window->monitor()->announcement()->accessibleName(), text);
    };
    auto program = connectAs("Lumidrome");
    // Ticks every 10 ms for three seconds, as a fast timer sends them.
    QByteArray tick;
    double ms = 0;
    while (clock.elapsed() < 3000) {
        QByteArray batch;
        for (int i = 0; i < 10; ++i, ms += 1.0)
            batch += "E\t" + QByteArray::number(ms, 'f', 3) + "\tTimer1\t\tTimer\tTimer1_Timer\t5\n";
        send(*program, batch);
        QTest::qWait(10);
    }
    // Every report taken is counted, once, across the announcements, the last of it too.
    const auto counted = [&] {
        qint64 n = 0;
        for (const QString& name : names)
            n += name.section(u' ', 1, 1).toLongLong();
        return n;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return counted() >= qint64(ms); }, 30000));
    window->monitor()->onAnnounce = nullptr;

    ASSERT_FALSE(at.isEmpty()) << "nothing was announced";
    // However long a loaded machine takes to catch up, never twice within a second.
    for (int i = 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], studio::EventMonitor::kAnnounceEveryMs - 50) << "announcement " << i;
    const QLabel* line = window->monitor()->announcement();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^新事件 \\d+ 条，最近：Timer1_Timer$")).match(line->text()).hasMatch())
        << line->text().toStdString();
    EXPECT_EQ(line->accessibleName(), line->text());
    EXPECT_EQ(counted(), qint64(ms));
    EXPECT_EQ(window->monitor()->model()->taken(), qint64(ms));
}

// An event raised while another's handler runs is listed under it, in the
// order they ran; a handler that has not returned says it is running.
TEST_F(StudioTest, NestedEventsShowInsideTheHandlerThatRaisedThem) {
    auto program = connectAs("Labelfit");
    send(*program,
         "B\t10.000\tcmdCycle\t\tClick\tcmdCycle_Click\n"
         "B\t10.100\tchkAutoSize\t\tClick\tchkAutoSize_Click\n"
         "E\t10.100\tchkAutoSize\t\tClick\tchkAutoSize_Click\t30\n"
         "E\t10.000\tcmdCycle\t\tClick\tcmdCycle_Click\t900\n"
         "B\t5000.000\tcmdCycle\t\tClick\tcmdCycle_Click\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventRows().size() == 2; }, 5000));
    const QModelIndex outer = eventRows()[0];
    EXPECT_EQ(cell(outer, 3), QStringLiteral("cmdCycle_Click"));
    EXPECT_EQ(cell(outer, 4), QStringLiteral("900 µs"));
    ASSERT_EQ(model()->rowCount(outer), 1);
    const QModelIndex inner = model()->index(0, 0, outer);
    EXPECT_EQ(cell(inner, 3), QStringLiteral("chkAutoSize_Click"));
    EXPECT_EQ(cell(inner, 4), QStringLiteral("30 µs")) << "its own time";
    EXPECT_TRUE(view()->isExpanded(outer));
    // Still running: it says so, and for how long.
    EXPECT_TRUE(cell(eventRows()[1], 4).startsWith(QStringLiteral("运行中"))) << cell(eventRows()[1], 4).toStdString();
}

// Taking a report in costs the same with 10 rows as with 10,000: nothing
// but what is new is measured, moved or laid out.
TEST(MonitorLoad, AReportCostsTheSameAtTenRowsAsAtTenThousand) {
    QTemporaryDir run;
    ASSERT_TRUE(run.isValid());
    constexpr int kChunk = 1000;
    constexpr int kChunks = 10;
    // A monitor of its own, fed by a program of its own.
    struct Rig {
        const studio::LearnerStore store;
        studio::Session session;
        studio::EventMonitor monitor{&session};
        QLocalSocket program;
        qint64 sent = 0, chunks = 0;
        explicit Rig(const QString& path) : session(store, path) {
            monitor.resize(700, 500);
            monitor.show();
            monitor.rowLimit()->setValue(kChunks * kChunk);
            session.expectProcess(QCoreApplication::applicationPid(), QStringLiteral("Hello"));
        }
        bool connect() {
            if (!QTest::qWaitForWindowExposed(&monitor))
                return false;
            program.connectToServer(session.serverName());
            if (!program.waitForConnected(5000))
                return false;
            program.write(studio_support::greeting(QCoreApplication::applicationPid(), "Hello"));
            return true;
        }
        // A chunk of reports written, taken in, shown and painted: the time per report.
        double feed(bool fold) {
            QByteArray bytes;
            for (int i = 0; i < kChunk; ++i) {
                const qint64 n = chunks * kChunk + i;
                // Two seconds apart, a row each; or a millisecond apart, one row for all.
                const double ms = fold ? 30'000'000.0 + n : n * 2000.0;
                bytes += "E\t" + QByteArray::number(ms, 'f', 3) + "\tCommand1\t\tClick\tCommand1_Click\t5\n";
            }
            ++chunks;
            QElapsedTimer timer;
            timer.start();
            program.write(bytes);
            program.flush();
            sent += kChunk;
            while (monitor.model()->taken() < sent)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            monitor.flushNow();
            QCoreApplication::processEvents();
            return double(timer.nsecsElapsed()) / kChunk;
        }
    };
    // One monitor kept at its start, one at ten thousand rows (its limit, the
    // oldest going as new ones come), fed in turn, so
    // that a burst of load on a shared machine weighs on both alike; the
    // quickest of each counts.
    ASSERT_TRUE(QDir(run.path()).mkpath(QStringLiteral("fresh")) && QDir(run.path()).mkpath(QStringLiteral("full")));
    Rig fresh(run.filePath(QStringLiteral("fresh"))), full(run.filePath(QStringLiteral("full")));
    ASSERT_TRUE(fresh.connect());
    ASSERT_TRUE(full.connect());
    for (int c = 0; c < kChunks; ++c)
        (void)full.feed(false);
    ASSERT_EQ(full.monitor.model()->rowCount(), kChunks * kChunk);
    double firstNew = 1e9, lastNew = 1e9, lastFold = 1e9;
    for (int turn = 0; turn < 5; ++turn) {
        firstNew = std::min(firstNew, fresh.feed(false));
        QTest::mouseClick(fresh.monitor.clearButton(), Qt::LeftButton);
        ASSERT_EQ(fresh.monitor.model()->rowCount(), 0);
        lastNew = std::min(lastNew, full.feed(false));
        lastFold = std::min(lastFold, full.feed(true));
    }
    ASSERT_EQ(full.monitor.model()->rowCount(), kChunks * kChunk) << "the oldest rows go as new ones come";
    std::printf("per report: %.1f us at the start, %.1f us at %d rows, %.1f us folding there\n",
                firstNew / 1000, lastNew / 1000, kChunks * kChunk, lastFold / 1000);
    EXPECT_LE(lastNew, 2 * firstNew);
    EXPECT_LE(lastFold, 2 * firstNew);
}

} // namespace
