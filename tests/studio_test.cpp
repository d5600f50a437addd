// The launcher as a studio: a program's source beside the list, and the
// events of the programs it started, as they come.
#include "event_monitor.h"
#include "launcher.h"
#include "source_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeWidget>

#include <algorithm>
#include <string_view>

namespace {

using launcher::CatalogueEntry;

// The name must be one the catalogue has, because the search result is dereferenced
// unconditionally. The reference is to the catalogue's own element, not a copy, so tests can
// compare its address with what SourcePane::program() returns.
const CatalogueEntry& entryNamed(std::string_view name) {
    return *std::find_if(launcher::catalogue.begin(), launcher::catalogue.end(),
                         [&](const CatalogueEntry& e) { return e.executable == name; });
}

// A file that cannot be opened gives an empty string rather than a failure here, so a test that
// could pass on empty text has to check for that itself.
QString sourceOf(const CatalogueEntry& e) {
    QFile f(QString::fromUtf8(e.source));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The block number of the first line that contains text.
int lineOf(const QString& source, const QString& text) {
    // Splitting at each newline makes the index agree with the editor's block numbers, both
    // counted from 0, so the result can be compared directly with cursorLine().
    const QStringList lines = source.split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(text))
            return i;
    // Callers check for -1 where a missing text would otherwise be taken for a line.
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
        // The learner's copies go here, never into the real data folder.
        qputenv("XDG_DATA_HOME", QDir(tmp.path()).filePath(QStringLiteral("data")).toUtf8());
        // Stand-ins that end at once: only the catalogue's names matter here.
        for (const char* name : {"Hello", "Lumidrome"}) {
            QFile f(QDir(tmp.path()).filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nexit 0\n");
            f.close();
            // The file is closed first, so that the whole script is on disk, and then made
            // executable, without which the system would refuse to run it.
            ASSERT_TRUE(f.setPermissions(f.permissions() | QFile::ExeOwner));
        }
        window = std::make_unique<launcher::LauncherWindow>(tmp.path());
        window->show();
        // Clicks are aimed at item rectangles, which mean something once the window is laid out
        // and on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Chooses as a learner would, with a click, so the window's own selection handling runs. A
    // failed ASSERT leaves this helper but not the test that called it, which goes on with
    // whatever was chosen before.
    void choose(const QString& name) {
        QTreeWidget* list = window->programList();
        const auto found = list->findItems(name, Qt::MatchExactly, 0);
        ASSERT_FALSE(found.isEmpty());
        // visualItemRect is in the viewport's coordinates, so the click goes to the viewport and
        // not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
        ASSERT_EQ(list->currentItem(), found.first());
    }

    // A program's side of the channel, as the runtime writes it.
    std::unique_ptr<QLocalSocket> connectAs(const QByteArray& program) {
        // The caller must keep the returned socket for as long as the program is to seem running,
        // since destroying it closes the connection. The check below is an EXPECT because ASSERT
        // cannot be used in a function that returns a value.
        auto s = std::make_unique<QLocalSocket>();
        s->connectToServer(window->monitor()->serverName());
        EXPECT_TRUE(s->waitForConnected(5000));
        s->write("forms-monitor 1\t4242\t" + program + "\n");
        return s;
    }

    // Returns when the bytes have left this socket, not when the monitor has read them. Callers
    // wait for the rows afterwards.
    void send(QLocalSocket& s, const QByteArray& bytes) {
        s.write(bytes);
        ASSERT_TRUE(s.waitForBytesWritten(5000));
    }

    QTreeWidget* rows() const { return window->monitor()->rows(); }
    // Rows of events, without the notes of programs starting and ending.
    QList<QTreeWidgetItem*> eventRows() const {
        // A row counts as an event if its handler column, 3, is filled. The items still belong to
        // the tree, so fetch the list again after sending more reports or clearing, when rows may
        // have moved or gone.
        QList<QTreeWidgetItem*> out;
        for (int i = 0; i < rows()->topLevelItemCount(); ++i)
            if (!rows()->topLevelItem(i)->text(3).isEmpty())
                out.append(rows()->topLevelItem(i));
        return out;
    }
    // Runs the event loop until there are at least n rows, or gives false after five seconds. A
    // test that needs exactly n checks the size as well.
    bool waitForEventRows(int n) {
        return QTest::qWaitFor([&] { return eventRows().size() >= n; }, 5000);
    }

    // Declared before the window so that it is destroyed after it: the folder stays until the
    // window using it is gone.
    QTemporaryDir tmp;
    std::unique_ptr<launcher::LauncherWindow> window;
};

// Every handler the form binds is listed, and nothing else: the private
// procedures (Pause, ScaleSetup, ...) are not handlers.
TEST(SourcePane, FindsTheHandlersEveryProgramBinds) {
    // Takes the method's name out of a binding: from "Handle(Timer1, &F::Timer1_Timer)" it
    // captures "Timer1_Timer". The first argument may not contain a comma.
    static const QRegularExpression bound(QStringLiteral(R"(Handle\([^,]+,\s*&\w+::(\w+)\))"));
    for (const CatalogueEntry& e : launcher::catalogue) {
        SCOPED_TRACE(e.executable);
        const QString source = sourceOf(e);
        QStringList expected;
        for (auto it = bound.globalMatch(source); it.hasNext();)
            expected.append(it.next().captured(1));
        QStringList found;
        for (const auto& span : launcher::findHandlers(source)) {
            found.append(span.name);
            // firstLine counts from 0, so it indexes the split source directly, and it must be the
            // line of the definition itself, not of the binding.
            EXPECT_TRUE(source.split(u'\n')[span.firstLine].contains(QStringLiteral("void ") + span.name));
            EXPECT_GE(span.lastLine, span.firstLine);
        }
        // Without this a source that could not be read would pass, as two empty lists are equal.
        ASSERT_FALSE(expected.isEmpty());
        // Compared as sets because the order of binding need not be the order of definition.
        EXPECT_EQ(QSet<QString>(found.begin(), found.end()), QSet<QString>(expected.begin(), expected.end()));
        // Sets hide repeats, so the sizes are compared too: a handler found twice would pass the
        // line above and fail here.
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
    const auto spans = launcher::findHandlers(source);
    ASSERT_EQ(spans.size(), 2);
    EXPECT_EQ(spans[0].name, QStringLiteral("cmdGo_Click"));
    // A handler written on one line starts and ends there.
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
    launcher::SourcePane* pane = window->sourcePane();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        choose(QString::fromUtf8(c.program));
        const CatalogueEntry& e = entryNamed(c.program);
        // Compares addresses: the pane must point at the catalogue's own entry, not at an equal
        // copy.
        EXPECT_EQ(pane->program(), &e);
        EXPECT_EQ(pane->text()->toPlainText(), sourceOf(e));
        EXPECT_FALSE(pane->text()->isReadOnly()) << "a program shown can be changed";
        EXPECT_EQ(pane->shownFile(), QString::fromUtf8(e.source));
        EXPECT_FALSE(pane->isChanged());
        const QStringList names = listed(pane->handlerList());
        for (const QString& h : c.someHandlers)
            EXPECT_TRUE(names.contains(h)) << h.toStdString();
        // Together with the names above, this shows that the list is filled from findHandlers and
        // has no extra rows.
        EXPECT_EQ(names.size(), launcher::findHandlers(sourceOf(e)).size());
    }
    // The pane still shows Lumidrome, the last case of the loop, so 14 is its number of handlers.
    // Adding or removing one in that program means changing this number.
    EXPECT_EQ(listed(pane->handlerList()).size(), 14);
}

TEST_F(StudioTest, AHandlerInTheListJumpsToItsLine) {
    choose(QStringLiteral("Lumidrome"));
    launcher::SourcePane* pane = window->sourcePane();
    const QString source = sourceOf(entryNamed("Lumidrome"));
    QListWidget* list = pane->handlerList();
    for (const char* handler : {"Timer1_Timer", "mnuExit_Click", "Form_Load"}) {
        SCOPED_TRACE(handler);
        const auto found = list->findItems(QString::fromUtf8(handler), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        // Lumidrome's list may be longer than its view, and a click on an item scrolled out of
        // sight would miss it.
        list->scrollToItem(found.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
        // With "void " before the name and a bracket after it, the search finds the definition and
        // passes over the binding, which has the name alone.
        const int line = lineOf(source, QStringLiteral("void %1(").arg(QString::fromUtf8(handler)));
        ASSERT_GE(line, 0);
        EXPECT_EQ(pane->cursorLine(), line);
        // On screen, and named under the view.
        EXPECT_TRUE(pane->text()->viewport()->rect().contains(pane->text()->cursorRect()));
        EXPECT_TRUE(pane->location()->text().contains(QString::fromUtf8(handler)));
        // The label counts lines from 1 as people do, while the cursor line counts from 0.
        EXPECT_TRUE(pane->location()->text().contains(QStringLiteral("第 %1 行").arg(line + 1)));
    }
}

TEST_F(StudioTest, TheSourceIsHighlightedByKind) {
    choose(QStringLiteral("Hello"));
    // A syntax highlighter leaves the document's own character formats alone and puts its colours
    // in each block's layout, so that is where they are read.
    QTextDocument* doc = window->sourcePane()->text()->document();
    // The format the highlighter gave the first character of `what` on the line holding it.
    auto formatAt = [&](const QString& what) {
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            const int at = b.text().indexOf(what);
            if (at < 0)
                continue;
            // A range covers the characters from start up to, but not including, start + length.
            for (const QTextLayout::FormatRange& r : b.layout()->formats())
                if (at >= r.start && at < r.start + r.length)
                    return r.format;
            // Text that no range covers gives an empty format, with no properties set. The checks
            // on plain text below rely on this.
            return QTextCharFormat();
        }
        // A text that is nowhere in the source would otherwise look just like plain text. The
        // failure is not fatal because the lambda has to return a format.
        ADD_FAILURE() << "no " << what.toStdString();
        return QTextCharFormat();
    };
    // Each sample is longer than the word under test so that it hits the right line, but the
    // format is that of its first character: here the n of "namespace".
    const QTextCharFormat keyword = formatAt(QStringLiteral("namespace {"));
    const QTextCharFormat string = formatAt(QStringLiteral("\"欢迎\""));
    const QTextCharFormat comment = formatAt(QStringLiteral("// Hello"));
    const QTextCharFormat number = formatAt(QStringLiteral("4680"));
    const QTextCharFormat row = formatAt(QStringLiteral("row::Label"));
    // The brackets and brace pick the definition, not the line that binds the handler.
    const QTextCharFormat handler = formatAt(QStringLiteral("Command1_Click() {"));
    const QTextCharFormat plain = formatAt(QStringLiteral("forms;"));

    EXPECT_EQ(keyword.fontWeight(), QFont::Bold);
    EXPECT_TRUE(comment.fontItalic());
    // Equal colours fall together in a set, so five entries mean five different colours. The table
    // row is left out, being told apart by its background.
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
    // QFontInfo describes the font really in use, where QFont would repeat what was asked for.
    const QFontInfo info(text->font());
    EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
    // The Chinese caption has glyphs: some installed font supplies them.
    EXPECT_TRUE(QFontMetrics(text->font()).inFontUcs4(U'欢') ||
                QFontMetrics(QFont(QStringLiteral("AR PL UMing CN"))).inFontUcs4(U'欢'));

    // Keyboard shortcuts work in the active window, so the keys below would do nothing before
    // this.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Sizes are compared with this one, not with a fixed number. Two steps up give start + 2, one
    // down start + 1, and one up start + 2 again.
    const int start = text->font().pointSize();
    QTest::keyClick(window.get(), Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(text->font().pointSize(), start + 2);
    QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(text->font().pointSize(), start + 1);
    // The plus key has to work as well as the equals key used above.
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
    // Times are in milliseconds. The 500 ticks run from 100 to 599 and one more comes at 601,
    // after the click, so the timer's row must count 501. A click in between does not break the
    // fold. With the click and Number's row that makes three.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return eventRows().size() == 3 && eventRows()[1]->text(5) == QStringLiteral("501"); }, 5000));

    const QList<QTreeWidgetItem*> shown = eventRows();
    // Newest at the bottom: the ticks went on after the click.
    EXPECT_EQ(shown[0]->text(3), QStringLiteral("cmdStartStop_Click"));
    EXPECT_EQ(shown[0]->text(5), QStringLiteral("1"));
    EXPECT_EQ(shown[1]->text(1), QStringLiteral("Timer1"));
    EXPECT_EQ(shown[1]->text(2), QStringLiteral("Timer"));
    EXPECT_EQ(shown[1]->text(3), QStringLiteral("Timer1_Timer"));
    // The folded row shows the time of its latest tick, 601 ms, in seconds.
    EXPECT_EQ(shown[1]->text(0), QStringLiteral("0.601"));
    EXPECT_EQ(shown[1]->text(6), QStringLiteral("1000")) << "a tick each millisecond";
    // The index field, 7, is shown in brackets after the name. Where that field is empty the name
    // stands alone, as for Timer1.
    EXPECT_EQ(shown[2]->text(1), QStringLiteral("Number(7)"));
    EXPECT_EQ(rows()->topLevelItem(rows()->topLevelItemCount() - 1), shown[2]);

    // After a pause of more than a second the ticks start a row of their own.
    send(*program, "E\t2000.000\tTimer1\t\tTimer\tTimer1_Timer\t35\n");
    // The last tick was at 601 ms and this one is at 2000, a gap of 1399 ms, so it gets a fourth
    // row with a count of 1.
    ASSERT_TRUE(waitForEventRows(4));
    EXPECT_EQ(eventRows()[3]->text(5), QStringLiteral("1"));
}

TEST_F(StudioTest, MalformedAndOversizedReportsAreDroppedAndTheRestShown) {
    auto program = connectAs("Hello");
    const QByteArray bad[] = {
        "E\t1.0\tCommand1\t\tClick\tCommand1_Click",               // a field short
        "E\t1.0\tCommand1\t\tClick\tCommand1_Click\t5\textra",     // a field over
        "E\tsoon\tCommand1\t\tClick\tCommand1_Click\t5",           // time not a number
        "E\t-4\tCommand1\t\tClick\tCommand1_Click\t5",             // time before the start
        "E\t1.0\tCommand 1\t\tClick\tCommand1_Click\t5",           // not a name
        "E\t1.0\tCommand1\tseven\tClick\tCommand1_Click\t5",       // index not a number
        "E\t1.0\tCommand1\t99999\tClick\tCommand1_Click\t5",       // index out of range
        "E\t1.0\tCommand1\t\tClick\t\t5",                          // no handler
        "Q\t1.0\tCommand1\t\tClick\tCommand1_Click\t5",            // unknown kind
        "X\t1.0\tCommand1_Click",                                  // an error without its text
        "\x01\x02\xff\xfe garbage",
        "",
        "E\t1.0\tCommand1\t\tClick\t" + QByteArray(5000, 'A') + "\t5", // oversized
    };
    // Each line is first given to the parser alone, so that a failure names the line. The same
    // lines then go through the socket, where they must not disturb the good report that follows.
    for (const QByteArray& line : bad) {
        SCOPED_TRACE(line.left(60).constData());
        EXPECT_FALSE(launcher::parseReport(line).has_value());
    }
    QByteArray all;
    for (const QByteArray& line : bad)
        all += line + "\n";
    // An oversized line that comes in pieces, never ending inside the limit.
    send(*program, all + "E\t1.0\tCommand1\t\tClick\t" + QByteArray(3000, 'B'));
    // The long line reaches the monitor in three pieces and has over 6000 bytes before its
    // newline, which comes after "tail". The good report behind that newline shows that reading
    // picks up again at the next line.
    send(*program, QByteArray(3000, 'C'));
    send(*program, "tail\t5\nE\t2.5\tCommand1\t\tClick\tCommand1_Click\t5\n");
    ASSERT_TRUE(waitForEventRows(1));
    // The wait above ends at the first row, so this gives a row made from a bad line time to
    // appear before they are counted.
    QTest::qWait(50);
    ASSERT_EQ(eventRows().size(), 1);
    EXPECT_EQ(eventRows()[0]->text(3), QStringLiteral("Command1_Click"));
    // The 13 lines of the list, the empty one included, and the long line make 14. The long line
    // counts once, although it came in pieces.
    EXPECT_EQ(window->monitor()->dropped(), qint64(std::size(bad)) + 1);
}

TEST_F(StudioTest, TheRunningHandlerGlowsAndAMonitorRowLeadsToIt) {
    choose(QStringLiteral("Hello"));
    launcher::SourcePane* pane = window->sourcePane();
    const int handlerLine = lineOf(sourceOf(entryNamed("Hello")), QStringLiteral("void Command1_Click("));
    auto program = connectAs("Hello");
    send(*program, "E\t2.5\tCommand1\t\tClick\tCommand1_Click\t5\n");
    ASSERT_TRUE(waitForEventRows(1));
    // Checked as soon as the row is there, because the glow starts to fade at once and a longer
    // wait before this line could miss it.
    EXPECT_GT(pane->glowOf(QStringLiteral("Command1_Click")), 0.0);
    EXPECT_FALSE(pane->text()->extraSelections().isEmpty());
    EXPECT_EQ(pane->cursorLine(), handlerLine) << "the view follows the handler";
    // The glow fades away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->glowOf(QStringLiteral("Command1_Click")) == 0.0; }, 5000));
    // When the glow reaches zero its mark has to be taken off the editor too, not left there
    // invisible.
    EXPECT_TRUE(pane->text()->marks(launcher::CodeEditor::Glow).isEmpty());

    // The cursor already stands on the handler from following the event. Moving it away makes the
    // jump after the click visible.
    pane->text()->moveCursor(QTextCursor::Start);
    ASSERT_EQ(pane->cursorLine(), 0);
    QTreeWidgetItem* row = eventRows()[0];
    QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {}, rows()->visualItemRect(row).center());
    EXPECT_EQ(pane->cursorLine(), handlerLine);

    // A row of a program not shown brings its source.
    auto other = connectAs("Lumidrome");
    // Both programs stay connected, each on its own socket, and the row remembers which one sent
    // it. That is how the click below can bring up the right source.
    send(*other, "E\t5.0\tTimer1\t\tTimer\tTimer1_Timer\t5\n");
    ASSERT_TRUE(waitForEventRows(2));
    EXPECT_EQ(pane->program(), &entryNamed("Hello")) << "an event alone does not change the source shown";
    QTreeWidgetItem* tick = eventRows()[1];
    QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {}, rows()->visualItemRect(tick).center());
    EXPECT_EQ(pane->program(), &entryNamed("Lumidrome"));
    EXPECT_EQ(pane->cursorLine(), lineOf(sourceOf(entryNamed("Lumidrome")), QStringLiteral("void Timer1_Timer(")));
    // Back to Hello, so that the handler of the next event is in the source shown.
    choose(QStringLiteral("Hello"));

    // Without following, the event glows but the view stays where it is.
    window->followBox()->setChecked(false);
    pane->text()->moveCursor(QTextCursor::Start);
    // The click comes about three seconds after the first one, too late to fold into its row. With
    // the Unload that makes two new rows, four in all.
    send(*program, "E\t3000.0\tForm\t\tUnload\tForm_Unload\t5\nE\t3001.0\tCommand1\t\tClick\tCommand1_Click\t5\n");
    ASSERT_TRUE(waitForEventRows(4));
    EXPECT_GT(pane->glowOf(QStringLiteral("Command1_Click")), 0.0);
    EXPECT_EQ(pane->cursorLine(), 0);
}

TEST_F(StudioTest, ClearPauseAndTheRowLimitKeepTheMonitorShort) {
    launcher::EventMonitor* monitor = window->monitor();
    // Set before any program connects, so the limit holds from the first row.
    monitor->rowLimit()->setValue(10);
    auto program = connectAs("Hello");
    QByteArray clicks;
    // Clicks two seconds apart: none folds into another.
    for (int i = 0; i < 15; ++i)
        clicks += "E\t" + QByteArray::number(i * 2000) + "\tCommand1\t\tClick\tCommand1_Click\t5\n";
    send(*program, clicks);
    // The clicks are at 0, 2, 4 and so on to 28 seconds. With room for ten, those from 10 to 28
    // stay and the first five go.
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventRows().size() == 10 && eventRows()[9]->text(0) == "28.000"; }, 5000));
    // All rows count towards the limit, notes included: with ten events shown, the note of the
    // program's start has gone as well.
    EXPECT_EQ(rows()->topLevelItemCount(), 10);
    EXPECT_EQ(eventRows()[0]->text(0), QStringLiteral("10.000")) << "the oldest went";

    monitor->pauseBox()->setChecked(true);
    send(*program, "E\t40000\tCommand1\t\tClick\tCommand1_Click\t5\n");
    // Nothing is expected to change, so there is no condition to wait for, just time enough for a
    // row to appear if pausing failed.
    QTest::qWait(100);
    EXPECT_EQ(eventRows()[9]->text(0), QStringLiteral("28.000"));

    QTest::mouseClick(monitor->clearButton(), Qt::LeftButton);
    EXPECT_EQ(rows()->topLevelItemCount(), 0);
    monitor->pauseBox()->setChecked(false);
    send(*program, "E\t42000\tCommand1\t\tClick\tCommand1_Click\t5\n");
    ASSERT_TRUE(waitForEventRows(1));
    // The click at 40 seconds, sent during the pause, does not turn up later: the first row is the
    // one sent after it.
    EXPECT_EQ(eventRows()[0]->text(0), QStringLiteral("42.000"));
}

TEST_F(StudioTest, AStartedProgramIsToldWhereToReportAndItsEndIsShown) {
    // A stand-in that writes what it was told, then ends with status 3.
    const QString marker = QDir(tmp.path()).filePath(QStringLiteral("told"));
    QFile f(QDir(tmp.path()).filePath(QStringLiteral("Hello")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("#!/bin/sh\nprintf %s \"$FORMS_MONITOR\" > '%1'\nexit 3\n").arg(marker).toUtf8());
    f.close();
    choose(QStringLiteral("Hello"));
    ASSERT_TRUE(window->startItem(window->programList()->currentItem()));
    // The script writes its marker before it exits, so once the end is shown the marker is
    // complete and can be read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->statusLine()->text().contains(QStringLiteral("已结束")); }, 5000));
    EXPECT_EQ(window->statusLine()->text(), QStringLiteral("Hello 已结束，退出状态 3"));
    QFile told(marker);
    ASSERT_TRUE(told.open(QIODevice::ReadOnly));
    // The address in the environment must be the very one connectAs uses, or the program's reports
    // would go elsewhere.
    EXPECT_EQ(QString::fromUtf8(told.readAll()), window->monitor()->serverName());
}

TEST_F(StudioTest, AnErrorTheProgramReportsShowsAsARowOfItsOwn) {
    auto program = connectAs("Hello");
    send(*program, "X\t12.5\tCommand1_Click\tDivision by zero\n");
    ASSERT_TRUE(waitForEventRows(1));
    QTreeWidgetItem* row = eventRows()[0];
    // The time, 12.5 ms, is 0.0125 seconds, shown rounded to three places.
    EXPECT_EQ(row->text(0), QStringLiteral("0.013"));
    // An error has no control or event, so its text takes the control's column and the word for an
    // error the event's. The handler stays in column 3, which is why eventRows counts this row.
    EXPECT_EQ(row->text(1), QStringLiteral("Division by zero"));
    EXPECT_EQ(row->text(2), QStringLiteral("错误"));
    EXPECT_EQ(row->text(3), QStringLiteral("Command1_Click"));
}

TEST_F(StudioTest, ProgramsKeepRunningWhenTheLauncherCloses) {
    const QString marker = QDir(tmp.path()).filePath(QStringLiteral("still-ran"));
    QFile f(QDir(tmp.path()).filePath(QStringLiteral("Hello")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The half second lets the window be destroyed while the script is still asleep. Without it
    // the marker could be there before the launcher closed and would prove nothing.
    f.write(QStringLiteral("#!/bin/sh\nsleep 0.5\ntouch '%1'\n").arg(marker).toUtf8());
    f.close();
    choose(QStringLiteral("Hello"));
    ASSERT_TRUE(window->startItem(window->programList()->currentItem()));
    // From here on window is null, so the helpers that use it must not be called. The temporary
    // folder outlives it, and the script can still write its marker there.
    window.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000));
}

} // namespace
