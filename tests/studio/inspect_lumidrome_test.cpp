// Lumidrome watched by the real monitor and the real inspector in one
// process: the ball's place changes in the view as it bounces, and a held
// program lets exactly one tick through for each step.
#include "monitor/event_model.h"
#include "monitor/event_monitor.h"
#include "inspector/inspector.h"
#include "programs/learner_store.h"
#include "session/session.h"

#include <forms/forms.h>
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using forms::testing::Driver;

namespace {

QString cell(const QModelIndex& row, int column) {
    return row.siblingAtColumn(column).data().toString();
}

// The count of the tick row: Timer1_Timer's rows fold into one while ticks come.
qint64 ticks(QAbstractItemModel* model) {
    qint64 n = 0;
    for (int i = 0; i < model->rowCount(); ++i)
        if (cell(model->index(i, 0), 3) == QStringLiteral("Timer1_Timer"))
            n += cell(model->index(i, 0), 5).toLongLong();
    return n;
}

TEST(InspectedProgram, TheBallsPlaceChangesAndEachStepLetsOneTickThrough) {
    QTemporaryDir run;
    const studio::LearnerStore store;
    studio::Session session(store, run.path());
    studio::EventMonitor monitor(&session);
    studio::Inspector inspector(&session, store);
    monitor.resize(600, 400);
    inspector.resize(600, 400);
    monitor.show();
    inspector.show();
    session.expectProcess(QCoreApplication::applicationPid(), QStringLiteral("test"));
    Driver d;
    ASSERT_TRUE(d.Watch(session.serverName().toStdString()));
    d.Open(forms::CreateMainForm());
    d.UseRealTimers(true); // its 1 ms timer ticks by itself, as in the real program
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector.itemOf(QStringLiteral("picBall")) != nullptr; }, 5000));

    // The bounce, and the ball chosen in the tree.
    ASSERT_TRUE(d.ChooseMenu("mnuCtlMoveDemo"));
    ASSERT_TRUE(d.Click("cmdStartStop"));
    ASSERT_TRUE(inspector.inspect(QStringLiteral("picBall")));
    auto shown = [&](const QString& property) {
        const QTreeWidgetItem* item = inspector.propertyItem(property);
        return item ? item->text(1) : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(QStringLiteral("Left")).isEmpty(); }, 5000));
    const QString left = shown(QStringLiteral("Left")), top = shown(QStringLiteral("Top"));
    EXPECT_TRUE(left.contains(QStringLiteral("twips"))) << left.toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shown(QStringLiteral("Left")) != left && shown(QStringLiteral("Top")) != top; }, 5000))
        << "the ball's place did not change in the view";
    EXPECT_TRUE(shown(QStringLiteral("Visible")) == QStringLiteral("True"));
    // Every property the kind has, in the order it declares them.
    QStringList declared, listed;
    for (const auto& p : d.Properties("picBall", -1))
        declared.append(QString::fromStdString(p.name));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector.properties()->topLevelItemCount() == declared.size(); }, 5000));
    for (int i = 0; i < inspector.properties()->topLevelItemCount(); ++i)
        listed.append(inspector.properties()->topLevelItem(i)->text(0));
    EXPECT_EQ(listed, declared);

    // Held: no tick for a while, then exactly one for each step.
    QTest::mouseClick(inspector.pauseButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector.held(); }, 5000));
    QTest::qWait(300);
    monitor.flushNow();
    const qint64 before = ticks(monitor.model());
    QTest::qWait(500);
    monitor.flushNow();
    EXPECT_EQ(ticks(monitor.model()), before) << "a held program raised a Timer event";
    for (int step = 1; step <= 3; ++step) {
        QTest::mouseClick(inspector.stepButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { monitor.flushNow(); return ticks(monitor.model()) == before + step; }, 5000))
            << "step " << step << ": " << ticks(monitor.model()) - before << " ticks";
        QTest::qWait(100);
    }
    monitor.flushNow();
    EXPECT_EQ(ticks(monitor.model()), before + 3);
    QTest::mouseClick(inspector.continueButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { monitor.flushNow(); return ticks(monitor.model()) > before + 50; }, 5000))
        << "the program did not run on";
    d.Unwatch();
}

} // namespace
