// The studio as a studio: a program's source beside the list, and the
// events of the programs it started, as they come.
#include "monitor/event_model.h"
#include "monitor/event_monitor.h"
#include "session/monitor_server.h"
#include "session/process_status.h"
#include "session/report.h"
#include "build/build_pane.h"
#include "inspector/inspector.h"
#include "studio_window.h"
#include "programs/program_list.h"
#include "editor/source_pane.h"
#include "studio_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <string_view>

namespace {

using studio::CatalogueEntry;

const CatalogueEntry& entryNamed(std::string_view name) {
    return *std::find_if(studio::catalogue.begin(), studio::catalogue.end(),
                         [&](const CatalogueEntry& e) { return e.executable == name; });
}

QString sourceOf(const CatalogueEntry& e) {
    QFile f(QString::fromUtf8(e.source));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The block number of the first line that contains text.
int lineOf(const QString& source, const QString& text) {
    const QStringList lines = source.split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(text))
            return i;
    return -1;
}

QStringList listed(const QListWidget* list) {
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
        qDebug() << window->size() << window->minimumSizeHint() << window->screen()->availableGeometry() << window->panes()->widget(2)->minimumSizeHint() << window->sourcePane()->minimumSizeHint();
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
        return window->startItem(found.first());
    }

    // A program's side of the channel, as the runtime writes it. The test
    // process stands for a program the studio started, a start of the
    // built-in program of that name; it is heard once this returns.
    std::unique_ptr<QLocalSocket> connectAs(const QByteArray& program, bool trusted = true) {
        studio::MonitorServer* server = window->monitor()->server();
        const int greeted = server->greeted();
        if (trusted)
            window->monitor()->expectProcess(QCoreApplication::applicationPid(), QString::fromUtf8(program),
                                             builtInKey(program.toStdString()));
        auto s = std::make_unique<QLocalSocket>();
        s->connectToServer(window->monitor()->serverName());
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

// Every handler the form binds is listed, and nothing else: the private
// procedures (Pause, ScaleSetup, ...) are not handlers.
TEST(SourcePane, FindsTheHandlersEveryProgramBinds) {
    static const QRegularExpression bound(QStringLiteral(R"(Handle\([^,]+,\s*&\w+::(\w+)\))"));
    for (const CatalogueEntry& e : studio::catalogue) {
        SCOPED_TRACE(e.executable);
        const QString source = sourceOf(e);
        QStringList expected;
        for (auto it = bound.globalMatch(source); it.hasNext();)
            expected.append(it.next().captured(1));
        QStringList found;
        for (const auto& span : studio::findHandlers(source)) {
            found.append(span.name);
            EXPECT_TRUE(source.split(u'\n')[span.firstLine].contains(QStringLiteral("void ") + span.name));
            EXPECT_GE(span.lastLine, span.firstLine);
        }
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(QSet<QString>(found.begin(), found.end()), QSet<QString>(expected.begin(), expected.end()));
        EXPECT_EQ(found.size(), expected.size());
    }
}

TEST(SourcePane, AHandlerSpansItsBodyToTheClosingBrace) {
    const QString source = QStringLiteral(
        "class F {\n"
        "    void cmdGo_Click() { Go(); }\n"
        "    void Timer1_Timer() {\n"
        "        if (x) {\n"
        "            y();\n"
        "        }\n"
        "    }\n"
        "    void Pause() {}\n"
        "};\n");
    const auto spans = studio::findHandlers(source);
    ASSERT_EQ(spans.size(), 2);
    EXPECT_EQ(spans[0].name, QStringLiteral("cmdGo_Click"));
    EXPECT_EQ(std::pair(spans[0].firstLine, spans[0].lastLine), std::pair(1, 1));
    EXPECT_EQ(spans[1].name, QStringLiteral("Timer1_Timer"));
    EXPECT_EQ(std::pair(spans[1].firstLine, spans[1].lastLine), std::pair(2, 6));
}

TEST_F(StudioTest, ChoosingAProgramShowsItsSourceAndItsHandlers) {
    const struct {
        const char* program;
        QStringList someHandlers;
    } cases[] = {
        {"Hello", {QStringLiteral("Command1_Click")}},
        {"Lumidrome", {QStringLiteral("Form_Load"), QStringLiteral("cmdStartStop_Click"),
                       QStringLiteral("Timer1_Timer"), QStringLiteral("mnuExit_Click")}},
    };
    studio::SourcePane* pane = window->sourcePane();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        choose(QString::fromUtf8(c.program));
        const CatalogueEntry& e = entryNamed(c.program);
        EXPECT_EQ(pane->program(), &e);
        EXPECT_EQ(pane->text()->toPlainText(), sourceOf(e));
        EXPECT_FALSE(pane->text()->isReadOnly()) << "a program shown can be changed";
        EXPECT_EQ(pane->shownFile(), QString::fromUtf8(e.source));
        EXPECT_FALSE(pane->isChanged());
        const QStringList names = listed(pane->handlerList());
        for (const QString& h : c.someHandlers)
            EXPECT_TRUE(names.contains(h)) << h.toStdString();
        EXPECT_EQ(names.size(), studio::findHandlers(sourceOf(e)).size());
    }
    EXPECT_EQ(listed(pane->handlerList()).size(), 14);
}

TEST_F(StudioTest, AHandlerInTheListJumpsToItsLine) {
    choose(QStringLiteral("Lumidrome"));
    studio::SourcePane* pane = window->sourcePane();
    const QString source = sourceOf(entryNamed("Lumidrome"));
    QListWidget* list = pane->handlerList();
    for (const char* handler : {"Timer1_Timer", "mnuExit_Click", "Form_Load"}) {
        SCOPED_TRACE(handler);
        const auto found = list->findItems(QString::fromUtf8(handler), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list->scrollToItem(found.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
        const int line = lineOf(source, QStringLiteral("void %1(").arg(QString::fromUtf8(handler)));
        ASSERT_GE(line, 0);
        EXPECT_EQ(pane->cursorLine(), line);
        // On screen, and named under the view.
        EXPECT_TRUE(pane->text()->viewport()->rect().contains(pane->text()->cursorRect()));
        EXPECT_TRUE(pane->location()->text().contains(QString::fromUtf8(handler)));
        EXPECT_TRUE(pane->location()->text().contains(QStringLiteral("第 %1 行").arg(line + 1)));
    }
}

// A jump, from the strip or from an event row, marks the handler's first
// line on a layer of its own, and the mark fades and goes; a handler that
// only runs glows, and the view follows it without a jump's mark.
TEST_F(StudioTest, AJumpMarksItsLineForAMoment) {
    choose(QStringLiteral("Lumidrome"));
    studio::SourcePane* pane = window->sourcePane();
    const QString source = sourceOf(entryNamed("Lumidrome"));
    const auto jumpMark = [&]() -> int {
        const auto& marks = pane->text()->marks(studio::CodeEditor::Jump);
        return marks.size() == 1 ? marks.first().cursor.blockNumber() : -1;
    };
    QListWidget* list = pane->handlerList();
    const auto found = list->findItems(QStringLiteral("Timer1_Timer"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    const int timerLine = lineOf(source, QStringLiteral("void Timer1_Timer("));
    EXPECT_EQ(pane->cursorLine(), timerLine);
    EXPECT_EQ(jumpMark(), timerLine);
    EXPECT_TRUE(pane->text()->marks(studio::CodeEditor::Glow).isEmpty()) << "a jump is no glow";
    EXPECT_TRUE(pane->text()->marks(studio::CodeEditor::Jump).first().format.property(QTextFormat::FullWidthSelection).toBool());
    const int startAlpha = pane->text()->marks(studio::CodeEditor::Jump).first().format.background().color().alpha();
    // It fades: still there a little later, paler, then gone.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return jumpMark() == timerLine &&
               pane->text()->marks(studio::CodeEditor::Jump).first().format.background().color().alpha() < startAlpha;
    }, 5000)) << "paler before it goes";
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->text()->marks(studio::CodeEditor::Jump).isEmpty(); }, 5000));
    EXPECT_EQ(pane->jumpMarkLevel(), 0.0);

    // A row of the monitor: the same mark on its handler's line.
    auto program = connectAs("Lumidrome");
    send(*program, "E\t5.0\tcmdStartStop\t\tClick\tcmdStartStop_Click\t5\n");
    ASSERT_TRUE(waitForEventRows(1));
    const int clickLine = lineOf(source, QStringLiteral("void cmdStartStop_Click("));
    EXPECT_EQ(pane->cursorLine(), clickLine) << "followed";
    EXPECT_EQ(jumpMark(), -1) << "following a running handler is no jump";
    pane->text()->moveCursor(QTextCursor::Start);
    view()->setCurrentIndex(eventRows()[0]);
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(pane->cursorLine(), clickLine);
    EXPECT_EQ(jumpMark(), clickLine);
    // Another program shown takes the mark with it.
    window->programList()->setCurrentItem(window->programList()->findItems(QStringLiteral("Hello"), Qt::MatchExactly, 0).first());
    EXPECT_TRUE(pane->text()->marks(studio::CodeEditor::Jump).isEmpty());
}

TEST_F(StudioTest, TheSourceIsHighlightedByKind) {
    choose(QStringLiteral("Hello"));
    QTextDocument* doc = window->sourcePane()->text()->document();
    // The format the highlighter gave the first character of `what` on the line holding it.
    auto formatAt = [&](const QString& what) {
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            const int at = b.text().indexOf(what);
            if (at < 0)
                continue;
            for (const QTextLayout::FormatRange& r : b.layout()->formats())
                if (at >= r.start && at < r.start + r.length)
                    return r.format;
            return QTextCharFormat();
        }
        ADD_FAILURE() << "no " << what.toStdString();
        return QTextCharFormat();
    };
    const QTextCharFormat keyword = formatAt(QStringLiteral("namespace {"));
    const QTextCharFormat string = formatAt(QStringLiteral("\"欢迎\""));
    const QTextCharFormat comment = formatAt(QStringLiteral("// Hello"));
    const QTextCharFormat number = formatAt(QStringLiteral("4680"));
    const QTextCharFormat row = formatAt(QStringLiteral("row::Label"));
    const QTextCharFormat handler = formatAt(QStringLiteral("Command1_Click() {"));
    const QTextCharFormat plain = formatAt(QStringLiteral("forms;"));

    EXPECT_EQ(keyword.fontWeight(), QFont::Bold);
    EXPECT_TRUE(comment.fontItalic());
    const QSet<QRgb> colours = {keyword.foreground().color().rgb(), string.foreground().color().rgb(),
                                comment.foreground().color().rgb(), number.foreground().color().rgb(),
                                handler.foreground().color().rgb()};
    EXPECT_EQ(colours.size(), 5) << "each kind has its own colour";
    // Table rows and handler definitions stand out by their background.
    EXPECT_TRUE(row.hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_TRUE(handler.hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_NE(row.background().color(), handler.background().color());
    EXPECT_EQ(handler.fontWeight(), QFont::Bold);
    EXPECT_FALSE(plain.hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_FALSE(plain.hasProperty(QTextFormat::ForegroundBrush));
}

TEST_F(StudioTest, TheSourceShowsInAMonospaceFontThatCanBeEnlarged) {
    choose(QStringLiteral("Hello"));
    QPlainTextEdit* text = window->sourcePane()->text();
    const QFontInfo info(text->font());
    EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
    // The Chinese caption has glyphs: some installed font supplies them.
    EXPECT_TRUE(QFontMetrics(text->font()).inFontUcs4(U'欢') ||
                QFontMetrics(QFont(QStringLiteral("AR PL UMing CN"))).inFontUcs4(U'欢'));

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const int start = text->font().pointSize();
    QTest::keyClick(window.get(), Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(text->font().pointSize(), start + 2);
    QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(text->font().pointSize(), start + 1);
    QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(text->font().pointSize(), start + 2);
}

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

TEST_F(StudioTest, TheRunningHandlerGlowsAndAMonitorRowLeadsToIt) {
    choose(QStringLiteral("Hello"));
    studio::SourcePane* pane = window->sourcePane();
    const int handlerLine = lineOf(sourceOf(entryNamed("Hello")), QStringLiteral("void Command1_Click("));
    auto program = connectAs("Hello");
    send(*program, "E\t2.5\tCommand1\t\tClick\tCommand1_Click\t5\n");
    ASSERT_TRUE(waitForEventRows(1));
    EXPECT_GT(pane->glowOf(QStringLiteral("Command1_Click")), 0.0);
    EXPECT_FALSE(pane->text()->extraSelections().isEmpty());
    EXPECT_EQ(pane->cursorLine(), handlerLine) << "the view follows the handler";
    // The glow fades away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->glowOf(QStringLiteral("Command1_Click")) == 0.0; }, 5000));
    EXPECT_TRUE(pane->text()->marks(studio::CodeEditor::Glow).isEmpty());

    pane->text()->moveCursor(QTextCursor::Start);
    ASSERT_EQ(pane->cursorLine(), 0);
    clickRow(eventRows()[0]);
    EXPECT_EQ(pane->cursorLine(), handlerLine);
    // Enter and Space on a row do what a click does.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        pane->text()->moveCursor(QTextCursor::Start);
        view()->setCurrentIndex(eventRows()[0]);
        QTest::keyClick(view(), key);
        EXPECT_EQ(pane->cursorLine(), handlerLine) << key;
    }

    // A row of a program not shown brings its source.
    auto other = connectAs("Lumidrome");
    send(*other, "E\t5.0\tTimer1\t\tTimer\tTimer1_Timer\t5\n");
    ASSERT_TRUE(waitForEventRows(2));
    EXPECT_EQ(pane->program(), &entryNamed("Hello")) << "an event alone does not change the source shown";
    clickRow(eventRows()[1]);
    EXPECT_EQ(pane->program(), &entryNamed("Lumidrome"));
    EXPECT_EQ(pane->cursorLine(), lineOf(sourceOf(entryNamed("Lumidrome")), QStringLiteral("void Timer1_Timer(")));
    choose(QStringLiteral("Hello"));

    // Without following, the event glows but the view stays where it is.
    window->followBox()->setChecked(false);
    pane->text()->moveCursor(QTextCursor::Start);
    send(*program, "E\t3000.0\tForm\t\tUnload\tForm_Unload\t5\nE\t3001.0\tCommand1\t\tClick\tCommand1_Click\t5\n");
    ASSERT_TRUE(waitForEventRows(4));
    EXPECT_GT(pane->glowOf(QStringLiteral("Command1_Click")), 0.0);
    EXPECT_EQ(pane->cursorLine(), 0);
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

TEST_F(StudioTest, AStartedProgramIsToldWhereToReportAndItsEndIsShown) {
    // A stand-in that writes what it was told, then ends with status 3.
    const QString marker = QDir(tmp.path()).filePath(QStringLiteral("told"));
    standIn(QStringLiteral("Hello"), QStringLiteral("printf %s \"$FORMS_MONITOR\" > '%1'\nexit 3").arg(marker));
    choose(QStringLiteral("Hello"));
    ASSERT_TRUE(window->startItem(window->programList()->currentItem()));
    ASSERT_TRUE(waitForState(QStringLiteral("Hello 已结束，退出状态 3")));
    QFile told(marker);
    ASSERT_TRUE(told.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(told.readAll()), window->monitor()->serverName());
    // The socket is the user's own, in the runtime folder.
    EXPECT_TRUE(window->monitor()->serverName().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/forms-studio/"));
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

TEST_F(StudioTest, ProgramsKeepRunningWhenTheLauncherCloses) {
    const QString marker = QDir(tmp.path()).filePath(QStringLiteral("still-ran"));
    standIn(QStringLiteral("Hello"), QStringLiteral("sleep 0.5\ntouch '%1'").arg(marker));
    choose(QStringLiteral("Hello"));
    ASSERT_TRUE(window->startItem(window->programList()->currentItem()));
    window.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000));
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

// An event raised while another's handler runs is listed under it, in the
// order they ran; a handler that has not returned says it is running.
// A screen reader finds every pane, table and control by a name, with a
// description of what it is for, and reads them, as Tab goes through them,
// left to right as they are seen: the programs, the source, the events.
TEST_F(StudioTest, EveryPaneAndControlHasANameAndIsReadLeftToRight) {
    studio::SourcePane* pane = window->sourcePane();
    studio::EventMonitor* monitor = window->monitor();
    QSplitter* panes = window->panes();
    ASSERT_EQ(panes->count(), 3);
    const QList<QWidget*> named = {panes, panes->widget(0), panes->widget(1), panes->widget(2), panes->handle(1),
                                   panes->handle(2), window->programList(), window->startButton(),
                                   window->statusLine(), pane->text(), pane->handlerList(), pane->location(),
                                   monitor->view(), monitor->rowLimit(), monitor->pauseBox(), monitor->clearButton(),
                                   monitor->announcement(), window->followBox(), window->runButton(),
                                   window->stopButton(), window->buildPane()->diagnosticList(), window->inspector(),
                                   window->inspector()->controls(), window->inspector()->properties(),
                                   window->learnerButtons()->newButton()};
    choose(QStringLiteral("Hello"));
    QSet<QString> names;
    for (QWidget* w : named) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        SCOPED_TRACE(w->objectName().toStdString() + " " + w->metaObject()->className());
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
        EXPECT_FALSE(a->text(QAccessible::Description).isEmpty());
        EXPECT_FALSE(names.contains(a->text(QAccessible::Name))) << a->text(QAccessible::Name).toStdString();
        names.insert(a->text(QAccessible::Name));
    }
    // The lines that change say what they now say in their descriptions.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pane->location())->text(QAccessible::Description),
              pane->location()->text());

    // Read in the order seen: among the splitter's children, and inside each pane.
    auto readBefore = [](QWidget* parent, const QList<QWidget*>& inOrder) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(parent);
        int last = -1;
        for (QWidget* w : inOrder) {
            const int at = a->indexOfChild(QAccessible::queryAccessibleInterface(w));
            EXPECT_GT(at, last) << w->objectName().toStdString() << " " << w->metaObject()->className();
            last = at;
        }
    };
    readBefore(panes, {panes->widget(0), panes->handle(1), panes->widget(1), panes->handle(2), panes->widget(2)});
    readBefore(panes->widget(0), {window->programList(), window->statusLine(), window->startButton()});
    readBefore(pane, {pane->handlerList(), pane->text(), pane->location()});
    readBefore(panes->widget(1), {window->runButton(), window->stopButton(), pane->parentWidget()});
    readBefore(monitor, {monitor->rowLimit(), monitor->pauseBox(), monitor->clearButton(), monitor->view(),
                         monitor->announcement()});
    readBefore(panes->widget(2), {monitor->parentWidget(), window->followBox()});
    readBefore(monitor->parentWidget(), {monitor, window->inspector()});

    // Tab goes the same way.
    studio::Inspector* inspector = window->inspector();
    const QList<QWidget*> tabs = {window->programList(), window->learnerButtons()->newButton(),
                                  window->learnerButtons()->revertButton(), window->learnerButtons()->deleteButton(),
                                  window->startButton(), window->runButton(), window->stopButton(),
                                  pane->handlerList(), pane->text(), window->buildPane()->diagnosticList(),
                                  monitor->rowLimit(), monitor->pauseBox(), monitor->clearButton(), monitor->view(),
                                  inspector->controls(), inspector->properties(), inspector->pauseButton(),
                                  inspector->stepButton(), inspector->continueButton(), window->followBox()};
    for (int i = 1; i < tabs.size(); ++i) {
        // The next that Tab stops at, passing over a control's own parts
        // (a spin box's line edit).
        QWidget* next = tabs[i - 1]->nextInFocusChain();
        while (next != tabs[i - 1] && (tabs[i - 1]->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus) ||
                                       !next->isVisibleTo(window.get())))
            next = next->nextInFocusChain();
        EXPECT_TRUE(next == tabs[i] || tabs[i]->isAncestorOf(next))
            << "after " << tabs[i - 1]->metaObject()->className() << " comes " << next->metaObject()->className()
            << " " << next->objectName().toStdString() << ", not " << tabs[i]->metaObject()->className();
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
    for (int i = 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], studio::EventMonitor::kAnnounceEveryMs - 50) << "announcement " << i;
    EXPECT_LE(at.size(), 6);
    const QLabel* line = window->monitor()->announcement();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^新事件 \\d+ 条，最近：Timer1_Timer$")).match(line->text()).hasMatch())
        << line->text().toStdString();
    EXPECT_EQ(line->accessibleName(), line->text());
    EXPECT_EQ(counted(), qint64(ms));
    EXPECT_EQ(window->monitor()->model()->taken(), qint64(ms));
}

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

// Reports of a connection from a process the studio did not start, or
// without a greeting first, show nothing.
TEST_F(StudioTest, OnlyProgramsTheLauncherStartedAreHeard) {
    studio::EventMonitor* monitor = window->monitor();
    auto stranger = connectAs("Hello", false);
    send(*stranger, "E\t1.0\tCommand1\t\tClick\tCommand1_Click\t5\nX\t2.0\tCommand1_Click\tfake\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->server()->refused() >= 1; }, 5000));
    monitor->expectProcess(QCoreApplication::applicationPid(), QStringLiteral("Hello"));
    QLocalSocket headless;
    headless.connectToServer(monitor->serverName());
    ASSERT_TRUE(headless.waitForConnected(5000));
    send(headless, "E\t3.0\tCommand1\t\tClick\tCommand1_Click\t5\n");
    // A greeting with another pid than its own.
    QLocalSocket impostor;
    impostor.connectToServer(monitor->serverName());
    ASSERT_TRUE(impostor.waitForConnected(5000));
    send(impostor, studio_support::greeting(1, "Hello") + "E\t4.0\tCommand1\t\tClick\tCommand1_Click\t5\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->server()->refused() >= 3; }, 5000));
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
    const auto pids = window->runningPids();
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
    EXPECT_GE(window->monitor()->server()->refused(), 1000 + 1 - studio::MonitorServer::kMaxPerProgram);

    // With no descriptor to spare, a connection waits in the queue. It is
    // written without running the event loop, so the monitor has not taken it yet.
    window->monitor()->expectProcess(QCoreApplication::applicationPid(), QStringLiteral("Lumidrome"),
                                     builtInKey("Lumidrome"));
    auto program = std::make_unique<QLocalSocket>();
    program->connectToServer(window->monitor()->serverName());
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
    EXPECT_TRUE(window->monitor()->listening());
}

TEST(MonitorSocket, AStaleSocketIsReplacedAndAnUnusableFolderIsSaid) {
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
        studio::EventMonitor monitor(nullptr, run.path());
        EXPECT_TRUE(monitor.listening());
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(stale))) << "the stale socket was removed";
        EXPECT_TRUE(QFileInfo::exists(monitor.serverName()));
        const QString path = monitor.serverName();
        // A second studio beside it leaves the first one's socket alone.
        studio::EventMonitor second(nullptr, run.path());
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_TRUE(QDir(run.path()).entryList(QDir::System | QDir::Files).isEmpty()) << "removed when the monitor goes";

    // No folder to listen in: the window says so, and programs get no monitor.
    studio::EventMonitor nowhere(nullptr, run.path() + QStringLiteral("/") + QString(120, u'x'));
    EXPECT_FALSE(nowhere.listening());
    EXPECT_TRUE(nowhere.serverName().isEmpty());
    const QLabel* problem = nowhere.findChild<QLabel*>(QStringLiteral("monitorProblem"));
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

// Taking a report in costs the same with 10 rows as with 10,000: nothing
// but what is new is measured, moved or laid out.
TEST(MonitorLoad, AReportCostsTheSameAtTenRowsAsAtTenThousand) {
    QTemporaryDir run;
    ASSERT_TRUE(run.isValid());
    constexpr int kChunk = 1000;
    constexpr int kChunks = 10;
    // The quickest of a few runs, so that a burst on a shared machine does not count.
    double firstNew = 1e9, lastNew = 1e9, lastFold = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
        studio::EventMonitor monitor(nullptr, run.path());
        monitor.resize(700, 500);
        monitor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));
        monitor.rowLimit()->setValue(10000);
        monitor.expectProcess(QCoreApplication::applicationPid(), QStringLiteral("Hello"));
        QLocalSocket program;
        program.connectToServer(monitor.serverName());
        ASSERT_TRUE(program.waitForConnected(5000));
        program.write(studio_support::greeting(QCoreApplication::applicationPid(), "Hello"));
        qint64 sent = 0;
        // Each chunk: its reports written, taken in, shown and painted.
        auto feed = [&](bool fold, int chunk) {
            QByteArray bytes;
            for (int i = 0; i < kChunk; ++i) {
                const qint64 n = chunk * kChunk + i;
                // Two seconds apart, a row each; or a millisecond apart, one row for all.
                const double ms = fold ? 30'000'000.0 + n : n * 2000.0;
                bytes += "E\t" + QByteArray::number(ms, 'f', 3) + "\tCommand1\t\tClick\tCommand1_Click\t5\n";
            }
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
        };
        std::vector<double> newRows, folds;
        for (int c = 0; c < kChunks; ++c)
            newRows.push_back(feed(false, c));
        for (int c = 0; c < kChunks; ++c)
            folds.push_back(feed(true, kChunks + c));
        ASSERT_EQ(monitor.model()->rowCount(), kChunks * kChunk) << "the oldest row went for the folded one";
        firstNew = std::min(firstNew, newRows.front());
        lastNew = std::min(lastNew, newRows.back());
        lastFold = std::min(lastFold, folds.back());
    }
    std::printf("per report: %.1f us at the start, %.1f us at %d rows, %.1f us folding at %d rows\n", firstNew / 1000,
                lastNew / 1000, kChunks * kChunk, lastFold / 1000, kChunks * kChunk);
    EXPECT_LE(lastNew, 2 * firstNew);
    EXPECT_LE(lastFold, 2 * firstNew);
}

} // namespace
