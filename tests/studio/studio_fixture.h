// What the studio's window tests share: a studio on a folder of stand-ins,
// a program's side of the monitor's channel played by the test process, and
// the rows of the events table.
#pragma once

#include "programs/catalogue.h"
#include "monitor/event_monitor.h"
#include "session/monitor_server.h"
#include "studio_window.h"
#include "session/session.h"
#include "editor/source_pane.h"
#include "studio_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QLocalSocket>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <string_view>

namespace studio_test {

using studio::CatalogueEntry;

inline const CatalogueEntry& entryNamed(std::string_view name) {
    return *std::find_if(studio::catalogue.begin(), studio::catalogue.end(),
                         [&](const CatalogueEntry& e) { return e.executable == name; });
}

inline QString sourceOf(const CatalogueEntry& e) {
    QFile f(QString::fromUtf8(e.source));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The block number of the first line that contains text.
inline int lineOf(const QString& source, const QString& text) {
    const QStringList lines = source.split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(text))
            return i;
    return -1;
}

inline QStringList listed(const QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names.append(list->item(i)->text());
    return names;
}

class StudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        studio_support::useOwnFolders(env, tmp.path());
        // Stand-ins that end at once: only the catalogue's names matter here.
        for (const char* name : {"Hello", "Lumidrome"})
            standIn(QString::fromUtf8(name), QStringLiteral("exit 0"));
        window = std::make_unique<studio::StudioWindow>(tmp.path());
        // Wide enough for the events beside the source (studio_fit_test tries the narrow screens).
        window->resize(window->besideWidth(), 760);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override { window.reset(); }

    // The program `name` in the studio's folder: a shell script.
    void standIn(const QString& name, const QString& script) { studio_support::writeStandIn(tmp.path(), name, script); }
    // A stand-in that reports as a program does (tests/monitor_client.cpp).
    void reportingStandIn(const QString& name, const QString& arguments) {
        standIn(name, QStringLiteral("exec '%1' greet %2 %3").arg(QStringLiteral(FORMS_MONITOR_CLIENT), name, arguments));
    }

    void choose(const QString& name) {
        QTreeWidget* list = window->programList();
        const auto found = list->findItems(name, Qt::MatchExactly, 0);
        // On its name, where a learner clicks.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->indexFromItem(found.first(), 0)).center());
        ASSERT_EQ(list->currentItem(), found.first());
    }
    bool start(const QString& name) {
        // As a learner does: choose it, then start it.
        const auto found = window->programList()->findItems(name, Qt::MatchExactly, 0);
        if (found.isEmpty())
            return false;
        window->programList()->setCurrentItem(found.first());
        return window->programList()->start(found.first());
    }

    // A program's side of the channel, as the runtime writes it. The test
    // process stands for a program the studio started, a start of the
    // built-in program of that name; it is heard once this returns.
    std::unique_ptr<QLocalSocket> connectAs(const QByteArray& program, bool trusted = true) {
        studio::MonitorServer* server = window->session()->server();
        const int greeted = server->greeted();
        if (trusted)
            window->session()->expectProcess(QCoreApplication::applicationPid(), QString::fromUtf8(program),
                                             builtInKey(program.toStdString()));
        auto s = std::make_unique<QLocalSocket>();
        s->connectToServer(window->session()->serverName());
        EXPECT_TRUE(s->waitForConnected(5000));
        s->write(studio_support::greeting(QCoreApplication::applicationPid(), program));
        if (trusted) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return server->greeted() > greeted; }, 5000));
        }
        return s;
    }
    static studio::ProgramKey builtInKey(std::string_view name) {
        const auto it = std::find_if(studio::catalogue.begin(), studio::catalogue.end(),
                                     [&](const CatalogueEntry& e) { return e.executable == name; });
        return it == studio::catalogue.end() ? studio::ProgramKey()
                                               : studio::ProgramKey::builtIn(int(it - studio::catalogue.begin()));
    }

    // The monitor reads on this same thread: the event loop runs while it goes.
    void send(QLocalSocket& s, const QByteArray& bytes) {
        s.write(bytes);
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.bytesToWrite() == 0; }, 30000));
    }

    QAbstractItemModel* model() const { return window->monitor()->model(); }
    QTreeView* view() const { return window->monitor()->view(); }
    static QString cell(const QModelIndex& row, int column) { return row.siblingAtColumn(column).data().toString(); }
    // Top-level rows of events and errors, without the notes of programs starting and ending.
    QList<QModelIndex> eventRows() const {
        QList<QModelIndex> out;
        for (int i = 0; i < model()->rowCount(); ++i)
            if (!cell(model()->index(i, 0), 3).isEmpty())
                out.append(model()->index(i, 0));
        return out;
    }
    QStringList notes() const {
        QStringList out;
        for (int i = 0; i < model()->rowCount(); ++i)
            if (cell(model()->index(i, 0), 3).isEmpty())
                out.append(cell(model()->index(i, 0), 0));
        return out;
    }
    bool waitForEventRows(int n) {
        return QTest::qWaitFor([&] { return eventRows().size() >= n; }, 5000);
    }
    void clickRow(const QModelIndex& row) {
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->visualRect(row).center());
    }
    ::testing::AssertionResult waitForState(const QString& text, int ms = 10000) {
        if (QTest::qWaitFor([&] { return window->statusLine()->text() == text; }, ms))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the status line says " << window->statusLine()->text().toStdString();
    }

    QTemporaryDir tmp;
    studio_support::Environment env;
    std::unique_ptr<studio::StudioWindow> window;
};

} // namespace studio_test
