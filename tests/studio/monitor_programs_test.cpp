// A real program watched by the real event monitor, in one process: what the
// learner sees in the table for what the program does.
#include "monitor/event_model.h"
#include "monitor/event_monitor.h"
#include "programs/learner_store.h"
#include "session/session.h"

#include <forms/forms.h>
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

using forms::testing::Driver;

namespace {

QString cell(const QModelIndex& row, int column) {
    return row.siblingAtColumn(column).data().toString();
}

// Labelfit's 换一种 sets the check boxes' Value in code, which raises their
// Click inside its own: the rows come in the order the handlers ran, each
// nested one inside its parent, with its own time.
TEST(WatchedProgram, LabelfitsCycleShowsItsCheckBoxClicksInsideIt) {
    QTemporaryDir run;
    const studio::LearnerStore store;
    studio::Session session(store, run.path());
    studio::EventMonitor monitor(&session);
    monitor.show();
    session.expectProcess(QCoreApplication::applicationPid(), QStringLiteral("test"));
    Driver d;
    ASSERT_TRUE(d.Watch(session.serverName().toStdString()));
    d.Open(forms::CreateMainForm());
    QAbstractItemModel* model = monitor.model();
    const auto find = [&](const QString& handler) {
        for (int i = 0; i < model->rowCount(); ++i)
            if (cell(model->index(i, 0), 3) == handler)
                return model->index(i, 0);
        return QModelIndex();
    };
    // Both clear: the first cycle sets AutoSize only.
    ASSERT_TRUE(d.Click("cmdCycle"));
    ASSERT_TRUE(d.Click("chkAutoSize"));
    d.Wait(100);
    ASSERT_TRUE(d.Click("chkWordWrap"));
    d.Wait(2100); // the next cycle is a row of its own
    ASSERT_TRUE(d.Click("cmdCycle"));
    d.Unwatch();
    // Four events of the program's own, two of them raised inside the cycles.
    ASSERT_TRUE(QTest::qWaitFor([&] { monitor.flushNow(); return monitor.model()->taken() >= 12; }, 5000));
    ASSERT_EQ(model->rowCount(), 4);

    const QModelIndex first = find(QStringLiteral("cmdCycle_Click"));
    ASSERT_TRUE(first.isValid());
    ASSERT_EQ(model->rowCount(first), 1);
    EXPECT_EQ(cell(model->index(0, 0, first), 3), QStringLiteral("chkAutoSize_Click"));
    EXPECT_EQ(cell(model->index(1, 0), 3), QStringLiteral("chkAutoSize_Click"));
    EXPECT_EQ(cell(model->index(2, 0), 3), QStringLiteral("chkWordWrap_Click"));
    // The last cycle, with word wrap on and auto-size off: AutoSize stays
    // cleared (no Click), WordWrap is cleared (its Click, inside).
    const QModelIndex last = model->index(3, 0);
    ASSERT_EQ(cell(last, 3), QStringLiteral("cmdCycle_Click"));
    ASSERT_EQ(model->rowCount(last), 1);
    EXPECT_EQ(cell(model->index(0, 0, last), 3), QStringLiteral("chkWordWrap_Click"));
    for (int i = 0; i < model->rowCount(last); ++i)
        EXPECT_FALSE(cell(model->index(i, 0, last), 4).isEmpty()) << "each has its own time";
}

} // namespace
