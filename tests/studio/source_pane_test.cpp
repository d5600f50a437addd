// The source beside the list: a program's text, its handlers and the jumps
// to them, its colours and its font, and the handler that runs glowing in it.
#include "studio_fixture.h"
#include "editor/code_editor.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextLayout>

namespace {

using namespace studio_test;

// Every handler the form binds is listed, and nothing else: the private
// procedures (Pause, ScaleSetup, ...) are not handlers.
TEST(SourcePane, FindsTheHandlersEveryProgramBinds) {
    // The capture is the method name in a binding such as Handle(x, &F::cmdGo_Click), which gives
    // cmdGo_Click. The first argument may not contain a comma, or the binding is missed and its
    // handler looks like a surplus one below.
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
            // firstLine counts from zero, so it indexes the split source directly. The text on
            // that line must be the definition itself, not a binding that mentions the same name.
            EXPECT_TRUE(source.split(u'\n')[span.firstLine].contains(QStringLiteral("void ") + span.name));
            EXPECT_GE(span.lastLine, span.firstLine);
        }
        // Without this, a pattern that matched nothing would let two empty sets agree and the
        // program would pass unchecked.
        ASSERT_FALSE(expected.isEmpty());
        // The sets compare names without regard to order, since bindings and definitions may be
        // arranged differently. They also hide repeats: A, A, B equals A, B as a set, so the sizes
        // are compared as well.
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
    // An assertion that stops the test, because the checks below index both elements.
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
        // Addresses are compared, not contents: the pane has to point at the same catalogue entry
        // that entryNamed returns a reference to.
        EXPECT_EQ(pane->program(), &e);
        EXPECT_EQ(pane->text()->toPlainText(), sourceOf(e));
        EXPECT_FALSE(pane->text()->isReadOnly()) << "a program shown can be changed";
        EXPECT_EQ(pane->shownFile(), QString::fromUtf8(e.source));
        // Filling the editor with a program's text must not count as an edit by the user.
        EXPECT_FALSE(pane->isChanged());
        const QStringList names = listed(pane->handlerList());
        for (const QString& h : c.someHandlers)
            EXPECT_TRUE(names.contains(h)) << h.toStdString();
        // someHandlers is only a sample, so the count is what catches a handler left out of the
        // list or an extra one added.
        EXPECT_EQ(names.size(), studio::findHandlers(sourceOf(e)).size());
    }
    // This relies on the loop ending with Lumidrome still chosen. Reordering or appending cases
    // changes which program's handlers are counted here.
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
        // visualItemRect is in viewport coordinates, so an item scrolled out of view would put the
        // click outside the viewport and select nothing.
        list->scrollToItem(found.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
        // Searching for "void name(" finds the definition and passes over the place where the
        // handler is bound by its bare name.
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
    // Gives the marked line only when exactly one jump mark exists. None and several both give -1,
    // so a leftover second mark fails the comparisons too. It reads the marks afresh on each call,
    // which lets the waits below poll it.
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
    // The full-width property paints the whole line across the view and not just the selected
    // characters.
    EXPECT_TRUE(pane->text()->marks(studio::CodeEditor::Jump).first().format.property(QTextFormat::FullWidthSelection).toBool());
    // Taken before the wait, as the reference that the fading colour is compared with.
    const int startAlpha = pane->text()->marks(studio::CodeEditor::Jump).first().format.background().color().alpha();
    // It fades: still there a little later, paler, then gone.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The order matters: jumpMark() can equal timerLine only if a mark exists, so first() is
        // never called on an empty list, even if the mark vanishes between two polls.
        return jumpMark() == timerLine &&
               pane->text()->marks(studio::CodeEditor::Jump).first().format.background().color().alpha() < startAlpha;
    }, 5000)) << "paler before it goes";
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->text()->marks(studio::CodeEditor::Jump).isEmpty(); }, 5000));
    // The level has to come to rest at exactly zero, not merely close to it.
    EXPECT_EQ(pane->jumpMarkLevel(), 0.0);

    // A row of the monitor: the same mark on its handler's line.
    auto program = connectAs("Lumidrome");
    // The record is tab separated and ends with a newline. Its fourth field is empty, and the
    // sixth names the handler whose line is expected below.
    send(*program, "E\t5.0\tcmdStartStop\t\tClick\tcmdStartStop_Click\t5\n");
    ASSERT_TRUE(waitForEventRows(1));
    const int clickLine = lineOf(source, QStringLiteral("void cmdStartStop_Click("));
    EXPECT_EQ(pane->cursorLine(), clickLine) << "followed";
    // The mark from the list click was already waited out above, so -1 here shows that following
    // made no new one.
    EXPECT_EQ(jumpMark(), -1) << "following a running handler is no jump";
    // Following has already put the cursor on clickLine. Moving it away first means the check
    // after the key press proves that the key brought it back.
    pane->text()->moveCursor(QTextCursor::Start);
    view()->setCurrentIndex(eventRows()[0]);
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(pane->cursorLine(), clickLine);
    EXPECT_EQ(jumpMark(), clickLine);
    // Another program shown takes the mark with it.
    window->programList()->setCurrentItem(window->programList()->findItems(QStringLiteral("Hello"), Qt::MatchExactly, 0).first());
    // Checked straight after the switch, without a wait, while the mark from the Return key is
    // still fresh. The change of program has to clear it, not the fade.
    EXPECT_TRUE(pane->text()->marks(studio::CodeEditor::Jump).isEmpty());
}

TEST_F(StudioTest, TheSourceIsHighlightedByKind) {
    choose(QStringLiteral("Hello"));
    QTextDocument* doc = window->sourcePane()->text()->document();
    // The format the highlighter gave the first character of `what` on the line holding it.
    auto formatAt = [&](const QString& what) {
        // Only the first line containing the text is looked at, so each sample must first occur
        // where its kind is meant. That is why some carry extra context, such as "Command1_Click()
        // {", which picks the definition.
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            const int at = b.text().indexOf(what);
            if (at < 0)
                continue;
            // A syntax highlighter stores its formats in the block's layout, not in the document's
            // character formats, so they are read from there. Ranges are half open: start 4 with
            // length 3 covers columns 4 to 6.
            for (const QTextLayout::FormatRange& r : b.layout()->formats())
                if (at >= r.start && at < r.start + r.length)
                    return r.format;
            // Text that is present but unformatted gives an empty format without a failure, which
            // the check of plain text below depends on. Only text that is absent is reported.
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
    // Equal colours collapse in the set, so any two kinds sharing one would leave fewer than five.
    const QSet<QRgb> colours = {keyword.foreground().color().rgb(), string.foreground().color().rgb(),
                                comment.foreground().color().rgb(), number.foreground().color().rgb(),
                                handler.foreground().color().rgb()};
    EXPECT_EQ(colours.size(), 5) << "each kind has its own colour";
    // Table rows and handler definitions stand out by their background.
    EXPECT_TRUE(row.hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_TRUE(handler.hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_NE(row.background().color(), handler.background().color());
    EXPECT_EQ(handler.fontWeight(), QFont::Bold);
    // The properties must be absent altogether; a brush set to the default colour would still
    // count as formatting.
    EXPECT_FALSE(plain.hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_FALSE(plain.hasProperty(QTextFormat::ForegroundBrush));
}

TEST_F(StudioTest, TheSourceShowsInAMonospaceFontThatCanBeEnlarged) {
    choose(QStringLiteral("Hello"));
    QPlainTextEdit* text = window->sourcePane()->text();
    // QFontInfo describes the font actually matched on this machine, whereas QFont would only
    // repeat what was requested.
    const QFontInfo info(text->font());
    EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
    // The Chinese caption has glyphs: some installed font supplies them.
    EXPECT_TRUE(QFontMetrics(text->font()).inFontUcs4(U'欢') ||
                QFontMetrics(QFont(QStringLiteral("AR PL UMing CN"))).inFontUcs4(U'欢'));

    // Keyboard shortcuts are delivered only in an active window, so the key presses below would do
    // nothing without this wait.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const int start = text->font().pointSize();
    // Ctrl with = and Ctrl with + must both enlarge by one point. From a size of 10 the steps go
    // to 12, back to 11, then to 12 again.
    QTest::keyClick(window.get(), Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(text->font().pointSize(), start + 2);
    QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(text->font().pointSize(), start + 1);
    QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(text->font().pointSize(), start + 2);
}

TEST_F(StudioTest, TheRunningHandlerGlowsAndAMonitorRowLeadsToIt) {
    choose(QStringLiteral("Hello"));
    studio::SourcePane* pane = window->sourcePane();
    const int handlerLine = lineOf(sourceOf(entryNamed("Hello")), QStringLiteral("void Command1_Click("));
    auto program = connectAs("Hello");
    send(*program, "E\t2.5\tCommand1\t\tClick\tCommand1_Click\t5\n");
    ASSERT_TRUE(waitForEventRows(1));
    // Read as soon as the row arrives, since the glow is already fading.
    EXPECT_GT(pane->glowOf(QStringLiteral("Command1_Click")), 0.0);
    EXPECT_FALSE(pane->text()->extraSelections().isEmpty());
    EXPECT_EQ(pane->cursorLine(), handlerLine) << "the view follows the handler";
    // The glow fades away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->glowOf(QStringLiteral("Command1_Click")) == 0.0; }, 5000));
    EXPECT_TRUE(pane->text()->marks(studio::CodeEditor::Glow).isEmpty());

    pane->text()->moveCursor(QTextCursor::Start);
    // Confirms the starting point, so that reaching handlerLine afterwards can only come from the
    // click.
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
    // Following is still switched on here, yet it moves the view only within the program already
    // shown.
    EXPECT_EQ(pane->program(), &entryNamed("Hello")) << "an event alone does not change the source shown";
    clickRow(eventRows()[1]);
    EXPECT_EQ(pane->program(), &entryNamed("Lumidrome"));
    EXPECT_EQ(pane->cursorLine(), lineOf(sourceOf(entryNamed("Lumidrome")), QStringLiteral("void Timer1_Timer(")));
    // Hello has to be shown again, or the still cursor below would prove nothing about its events.
    choose(QStringLiteral("Hello"));

    // Without following, the event glows but the view stays where it is.
    window->followBox()->setChecked(false);
    pane->text()->moveCursor(QTextCursor::Start);
    // Two records go out in one send and must become two rows. The wait counts all rows so far:
    // one from Hello, one from Lumidrome and these two make four. The earlier glow of
    // Command1_Click had faded to zero, so a positive level now comes from the second record.
    send(*program, "E\t3000.0\tForm\t\tUnload\tForm_Unload\t5\nE\t3001.0\tCommand1\t\tClick\tCommand1_Click\t5\n");
    ASSERT_TRUE(waitForEventRows(4));
    EXPECT_GT(pane->glowOf(QStringLiteral("Command1_Click")), 0.0);
    EXPECT_EQ(pane->cursorLine(), 0);
}

} // namespace
