// The window as a whole: every pane and control named for a screen reader,
// and read and tabbed through as seen.
#include "studio_fixture.h"
#include "build/build_pane.h"
#include "editor/code_editor.h"
#include "inspector/inspector.h"
#include "programs/learner_buttons.h"
#include "programs/program_list.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include "monitor/event_monitor.h"
#include "editor/source_pane.h"
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSet>

namespace {

using namespace studio_test;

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
    // The source (in its tab beside the designer) after the buttons above it.
    QWidget* editorArea = pane;
    while (editorArea->parentWidget() != panes->widget(1))
        editorArea = editorArea->parentWidget();
    readBefore(panes->widget(1), {window->runButton(), window->stopButton(), editorArea});
    readBefore(monitor, {monitor->rowLimit(), monitor->pauseBox(), monitor->clearButton(), monitor->view(),
                         monitor->announcement()});
    readBefore(window->eventsPage(), {monitor, window->followBox()});
    readBefore(window->eventsPage()->parentWidget(), {window->eventsPage(), window->inspector()});

    // Tab goes the same way.
    studio::Inspector* inspector = window->inspector();
    const QList<QWidget*> tabs = {window->programList(), window->learnerButtons()->newButton(),
                                  window->learnerButtons()->revertButton(), window->learnerButtons()->deleteButton(),
                                  window->startButton(), window->runButton(), window->stopButton(),
                                  window->runAnotherButton(), pane->handlerList(), pane->text(),
                                  window->buildPane()->diagnosticList(), monitor->rowLimit(), monitor->pauseBox(),
                                  monitor->clearButton(), monitor->view(), window->followBox(), inspector->pauseButton(),
                                  inspector->stepButton(), inspector->continueButton(), inspector->controls(),
                                  inspector->properties()};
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

// The keyboard alone: Ctrl+Tab leaves the editor and goes through every
// pane in turn, Ctrl+Shift+Tab back, Esc goes back into the source, beside
// the source or below it; the zoom keys zoom every pane.
TEST_F(StudioTest, CtrlTabWalksThePanesEscReturnsAndTheZoomKeysZoomThemAll) {
    choose(QStringLiteral("Hello"));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // A program runs: its form, in the inspector, takes the focus too.
    auto program = connectAs("Hello");
    send(*program, "F\tForm1\t\tForm\nF\tCommand1\t\tCommandButton\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->inspector()->controls()->isEnabled(); }, 5000));
    studio::CodeEditor* editor = window->sourcePane()->text();
    const QList<QWidget*> stops = window->paneStops();
    ASSERT_EQ(stops.size(), 5);
    const auto focused = [] { return QApplication::focusWidget(); };
    for (const bool below : {false, true}) {
        SCOPED_TRACE(below ? "below the source" : "beside the source");
        window->resize(below ? 760 : window->besideWidth() + 20, 700);
        QApplication::processEvents();
        ASSERT_EQ(window->eventsBelow(), below);
        editor->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == editor; }, 2000));
        const QString before = editor->toPlainText();
        // From the source on, and round to it again.
        for (int i = 2; i <= stops.size() + 1; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab, Qt::ControlModifier);
            QWidget* want = stops[i % stops.size()];
            EXPECT_EQ(focused(), want) << i << " " << (focused() ? focused()->metaObject()->className() : "none");
            EXPECT_TRUE(want->isVisible()) << i;
        }
        EXPECT_EQ(editor->toPlainText(), before) << "Ctrl+Tab typed nothing";
        QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(focused(), stops[0]);
        QTest::keyClick(focused(), Qt::Key_Escape);
        EXPECT_EQ(focused(), editor);
        // A key typed now goes into the source.
        QTest::keyClick(focused(), Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClicks(focused(), QStringLiteral("Q"));
        EXPECT_EQ(editor->toPlainText(), before) << "a Q after Ctrl+Tab is not in the source";
    }

    QWidget* table = window->monitor()->view();
    const int source = window->sourcePane()->textSize(), other = QFontInfo(table->font()).pointSize();
    QTest::keyClick(editor, Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(window->sourcePane()->textSize(), source + 2);
    EXPECT_EQ(QFontInfo(table->font()).pointSize(), other + 2);
    EXPECT_EQ(QFontInfo(window->buildPane()->diagnosticList()->font()).pointSize(), other + 2);
    EXPECT_EQ(QFontInfo(window->programList()->font()).pointSize(), other + 2);
    QTest::keyClick(editor, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(QFontInfo(table->font()).pointSize(), other + 1);
    QTest::keyClick(editor, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(window->sourcePane()->textSize(), source);
    EXPECT_EQ(QFontInfo(table->font()).pointSize(), other);
}

} // namespace
