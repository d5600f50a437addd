// The studio's 调试 with the real compiler and the real GDB: a learner's
// program of one's own with a timer, its breakpoints set with F9 and the
// gutter, the lit line and the arrow where it stops, its variables, the
// step keys, a value typed over, and Shift+F5.
#include "debugger_view/debugger_view.h"
#include "editor/code_editor.h"
#include "editor/source_pane.h"
#include "build/build_pane.h"
#include "build/program_build.h"
#include "programs/learner_store.h"
#include "session/process_status.h"
#include "inspector/inspector.h"
#include "session/session.h"
#include "studio_window.h"
#include "../studio_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <csignal>
#include <memory>

namespace {

constexpr int kBuildMs = 180'000; // a loaded machine builds slowly, more so under the sanitizers
constexpr int kStepMs = 30'000;

QString readSource(const char* path) {
    QFile f(QString::fromUtf8(path));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The line (from 1) that ends with the mark.
int lineOf(const QString& text, const QString& mark) {
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed().endsWith(QStringLiteral("// ") + mark))
            return i + 1;
    return -1;
}

class StudioDebugTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        studio_support::useOwnFolders(env, tmp.path());
        env.set("XDG_CACHE_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("cache"))));
        env.set("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("config"))));
        window = std::make_unique<studio::StudioWindow>(QStringLiteral(FORMS_BIN_DIR));
        window->session()->setToolchain(studio::Toolchain::load(QStringLiteral(FORMS_TOOLCHAIN_FILE)));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override { window.reset(); }

    studio::CodeEditor* editor() const { return window->sourcePane()->text(); }
    studio::DebuggerView* view() const { return window->debuggerView(); }
    void key(int k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key(k), m); }

    void ownProgram(const QString& name, const QString& source) {
        studio::LearnerStore& store = window->sourcePane()->store();
        ASSERT_TRUE(store.create(name));
        ASSERT_TRUE(studio::writeTextFile(store.ownSource(name), source));
        window->refresh();
        const auto found = window->programList()->findItems(name, Qt::MatchExactly, 0);
        ASSERT_FALSE(found.isEmpty());
        window->programList()->setCurrentItem(found.first());
        ASSERT_EQ(window->sourcePane()->ownProgram(), name);
    }
    ::testing::AssertionResult waitForState(const QString& part, int ms = kStepMs) {
        if (QTest::qWaitFor([&] { return window->statusLine()->text().contains(part); }, ms))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the status line says " << window->statusLine()->text().toStdString()
                                             << "\n" << window->buildPane()->output()->toPlainText().toStdString();
    }
    // Stopped at the line, with its variables all shown.
    ::testing::AssertionResult waitForStop(int line, int ms = kStepMs) {
        if (QTest::qWaitFor([&] { return editor()->executionLine() == line && view()->shown(); }, ms))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "lit line " << editor()->executionLine() << ", not " << line
                                             << "; the status line says " << window->statusLine()->text().toStdString();
    }
    QString value(const QString& name) const {
        const QTreeWidgetItem* item = view()->variable(name);
        return item ? item->text(1) : QStringLiteral("<none>");
    }

    QTemporaryDir tmp;
    studio_support::Environment env;
    std::unique_ptr<studio::StudioWindow> window;
};

TEST_F(StudioDebugTest, BreakpointsStepsValuesAndStopFromTheKeys) {
    const QString source = readSource(TICKER_SOURCE);
    ASSERT_FALSE(source.isEmpty());
    ownProgram(QStringLiteral("Ticker"), source);
    const int load = lineOf(source, QStringLiteral("@load"));
    const int tick = lineOf(source, QStringLiteral("@tick"));
    ASSERT_GT(load, 0);
    ASSERT_GT(tick, 0);

    // F9 on the caret's line sets one and clears it; a click in the gutter sets one.
    editor()->setFocus();
    editor()->jumpTo(tick + 1);
    key(Qt::Key_F9);
    EXPECT_EQ(editor()->breakpoints(), QList<int>{tick + 1});
    key(Qt::Key_F9);
    EXPECT_TRUE(editor()->breakpoints().isEmpty());
    // The blank line after @load has no code: the stop comes at the next line that has.
    editor()->jumpTo(load + 1);
    const QRect blank = editor()->gutterRect(load + 1);
    ASSERT_FALSE(blank.isEmpty());
    QTest::mouseClick(editor()->gutter(), Qt::LeftButton, {}, blank.center());
    EXPECT_EQ(editor()->breakpoints(), QList<int>{load + 1});
    // A line typed above moves it down with its line.
    editor()->jumpTo(1);
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(editor()->breakpoints(), QList<int>{load + 2});
    QTest::keyClick(editor(), Qt::Key_Backspace);
    EXPECT_EQ(editor()->breakpoints(), QList<int>{load + 1});
    editor()->jumpTo(tick);
    key(Qt::Key_F9);
    EXPECT_EQ(editor()->breakpoints(), (QList<int>{load + 1, tick}));

    // Ctrl+F5: built for the debugger and stopped in Form_Load, the breakpoint moved to the line with code.
    key(Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(waitForStop(load + 2, kBuildMs));
    EXPECT_EQ(editor()->breakpoints(), (QList<int>{load + 2, tick}));
    EXPECT_TRUE(window->statusLine()->text().contains(QStringLiteral("Form_Load 第 %1 行").arg(load + 2)))
        << window->statusLine()->text().toStdString();
    EXPECT_TRUE(editor()->hasFocus());
    EXPECT_EQ(value(QStringLiteral("Ticks")), QStringLiteral("0"));
    // The stack: the handler at its line, then the runtime's frames folded into one row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->stack()->count() >= 2; }, kStepMs));
    EXPECT_EQ(view()->stack()->item(0)->text(), QStringLiteral("Form_Load  第 %1 行").arg(load + 2));
    EXPECT_EQ(view()->stack()->item(1)->text(), QStringLiteral("由运行时调用"));
    // What it wrote before the stop is in the output pane.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view()->output()->toPlainText().contains(QStringLiteral("一")); }, kStepMs));

    // F8 goes on to the timer's handler; F6 steps over one line.
    key(Qt::Key_F8);
    ASSERT_TRUE(waitForStop(tick));
    EXPECT_TRUE(window->statusLine()->text().contains(QStringLiteral("停在断点"))) << window->statusLine()->text().toStdString();
    EXPECT_EQ(value(QStringLiteral("Ticks")), QStringLiteral("0"));
    // Standard output and standard error in the order written.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return view()->output()->toPlainText().contains(QStringLiteral("一\ntwo\n三"));
    }, kStepMs)) << view()->output()->toPlainText().toStdString();
    key(Qt::Key_F6);
    ASSERT_TRUE(waitForStop(tick + 1));
    EXPECT_EQ(value(QStringLiteral("Ticks")), QStringLiteral("1"));
    EXPECT_TRUE(view()->variable(QStringLiteral("Ticks"))->font(1).bold()) << "changed since the last stop";
    // A watch typed in shows now and at every stop after.
    view()->watchEntry()->setText(QStringLiteral("Ticks * 10"));
    QTest::keyClick(view()->watchEntry(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->shown() && view()->variable(QStringLiteral("Ticks * 10")); }, kStepMs));
    EXPECT_EQ(value(QStringLiteral("Ticks * 10")), QStringLiteral("10"));

    // A value typed over goes into the program: the next tick counts on from it.
    QTreeWidgetItem* ticks = view()->variable(QStringLiteral("Ticks"));
    ASSERT_TRUE(ticks->flags() & Qt::ItemIsEditable);
    ticks->setText(1, QStringLiteral("41"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->where()->text().contains(QStringLiteral("改成了")); }, kStepMs))
        << view()->where()->text().toStdString();
    editor()->jumpTo(tick + 1);
    key(Qt::Key_F9); // off at the lit line; the one at @tick stays
    key(Qt::Key_F8);
    ASSERT_TRUE(waitForStop(tick));
    key(Qt::Key_F6);
    ASSERT_TRUE(waitForStop(tick + 1));
    EXPECT_EQ(value(QStringLiteral("Ticks")), QStringLiteral("42"));
    EXPECT_EQ(value(QStringLiteral("Ticks * 10")), QStringLiteral("420"));

    // A control among the form's members shows by its name; a click on it
    // chooses it in the inspector, which follows the debugged program too.
    QTreeWidgetItem* label = view()->variable(QStringLiteral("lblTicks"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(1), QStringLiteral("lblTicks"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->inspector()->itemOf(QStringLiteral("lblTicks")) != nullptr; }, kStepMs));
    view()->variables()->scrollToItem(label);
    QTest::mouseClick(view()->variables()->viewport(), Qt::LeftButton, {},
                      QPoint(view()->variables()->header()->sectionPosition(1) + 4, view()->variables()->visualItemRect(label).center().y()));
    ASSERT_TRUE(window->inspector()->controls()->currentItem());
    EXPECT_EQ(window->inspector()->controls()->currentItem(), window->inspector()->itemOf(QStringLiteral("lblTicks")));

    // With no breakpoint left, Ctrl+F9 stops at the start of the next handler.
    editor()->jumpTo(tick);
    key(Qt::Key_F9);
    EXPECT_TRUE(editor()->breakpoints().isEmpty() || !editor()->breakpoints().contains(tick));
    key(Qt::Key_F9, Qt::ControlModifier);
    ASSERT_TRUE(waitForStop(tick));
    EXPECT_TRUE(window->statusLine()->text().contains(QStringLiteral("处理程序的开头"))) << window->statusLine()->text().toStdString();

    // Shift+F5 ends the program and GDB; the lit line goes.
    studio::GdbSession* gdb = window->session()->debugger();
    ASSERT_TRUE(gdb);
    const qint64 program = gdb->programPid();
    const qint64 debugger = gdb->debuggerPid();
    ASSERT_GT(program, 0);
    key(Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(waitForState(QStringLiteral("的调试已停止")));
    EXPECT_EQ(window->session()->debugger(), nullptr);
    EXPECT_EQ(editor()->executionLine(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(program), 0) != 0 && ::kill(pid_t(debugger), 0) != 0; }, 10'000))
        << "nothing is left behind";
}

TEST_F(StudioDebugTest, BreakpointsAreKeptWithTheProgramBetweenRunsOfTheStudio) {
    const QString source = readSource(TICKER_SOURCE);
    ownProgram(QStringLiteral("Kept"), source);
    const int tick = lineOf(source, QStringLiteral("@tick"));
    for (const int line : {tick, tick + 1}) {
        editor()->jumpTo(line);
        key(Qt::Key_F9);
    }
    // A line typed at the top moves them down; the studio ends with the text saved.
    editor()->jumpTo(1);
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(editor()->breakpoints(), (QList<int>{tick + 1, tick + 2}));
    window.reset();

    window = std::make_unique<studio::StudioWindow>(QStringLiteral(FORMS_BIN_DIR));
    window->show();
    const auto found = window->programList()->findItems(QStringLiteral("Kept"), Qt::MatchExactly, 0);
    ASSERT_FALSE(found.isEmpty());
    window->programList()->setCurrentItem(found.first());
    EXPECT_EQ(editor()->breakpoints(), (QList<int>{tick + 1, tick + 2}));
    // Another program shown and back: still there.
    window->programList()->setCurrentItem(window->programList()->topLevelItem(0));
    window->programList()->setCurrentItem(found.first());
    EXPECT_EQ(editor()->breakpoints(), (QList<int>{tick + 1, tick + 2}));
}

// A built-in program never changed has its source inside the studio: Ctrl+F5
// debugs it from the learner's copy, made then, as the compiler and GDB need a file.
TEST_F(StudioDebugTest, ABuiltInProgramUnchangedIsDebuggedFromTheLearnersCopy) {
    const auto found = window->programList()->findItems(QStringLiteral("计算器"), Qt::MatchExactly, 0);
    ASSERT_FALSE(found.isEmpty());
    window->programList()->setCurrentItem(found.first());
    ASSERT_TRUE(window->sourcePane()->shownFile().startsWith(u':'));
    const int load = editor()->toPlainText().split(u'\n').indexOf(QStringLiteral("    void Form_Load() { ResetEntry(); }")) + 1;
    ASSERT_GT(load, 0);
    editor()->setFocus();
    editor()->jumpTo(load);
    key(Qt::Key_F9);
    key(Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(waitForStop(load, kBuildMs));
    EXPECT_TRUE(window->statusLine()->text().contains(QStringLiteral("Form_Load 第 %1 行").arg(load)))
        << window->statusLine()->text().toStdString();
    EXPECT_FALSE(window->sourcePane()->shownFile().startsWith(u':'));
    EXPECT_EQ(editor()->breakpoints(), QList<int>{load});
    key(Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(waitForState(QStringLiteral("的调试已停止")));
}

TEST_F(StudioDebugTest, ClosingTheStudioEndsTheDebuggedProgramAndGdb) {
    const QString source = readSource(TICKER_SOURCE);
    ownProgram(QStringLiteral("Closed"), source);
    const int tick = lineOf(source, QStringLiteral("@tick"));
    editor()->jumpTo(tick);
    key(Qt::Key_F9);
    key(Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(waitForStop(tick, kBuildMs));
    studio::GdbSession* gdb = window->session()->debugger();
    ASSERT_TRUE(gdb);
    const qint64 program = gdb->programPid();
    const qint64 debugger = gdb->debuggerPid();
    ASSERT_GT(program, 0);
    ASSERT_GT(debugger, 0);
    window.reset();
    // Reaped: neither is there, not even as a zombie.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(program), 0) != 0 && ::kill(pid_t(debugger), 0) != 0; }, 10'000))
        << "nothing is left behind";
}

TEST_F(StudioDebugTest, AGdbThatCannotStartIsSaidAndTheStudioGoesOn) {
    ownProgram(QStringLiteral("NoGdb"), readSource(TICKER_SOURCE));
    window->session()->setDebuggerProgram(tmp.filePath(QStringLiteral("no-such-gdb")));
    key(Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(waitForState(QStringLiteral("不能调试 NoGdb"), kBuildMs));
    EXPECT_EQ(window->session()->debugger(), nullptr);
    EXPECT_FALSE(view()->overAction()->isEnabled());
    // F5 still runs it, without the debugger.
    env.set("FORMS_SNAPSHOT", QFile::encodeName(tmp.filePath(QStringLiteral("shot.png"))));
    key(Qt::Key_F5);
    ASSERT_TRUE(waitForState(QStringLiteral("NoGdb 已结束"), kBuildMs));
}

TEST_F(StudioDebugTest, ACrashStopsAtItsLineWithItsSignalInWordsAndItsVariables) {
    env.set("TICKER_CRASH", "1");
    // In a sanitized build a store through a null pointer is the crash it is, not a sanitizer's end.
    env.set("UBSAN_OPTIONS", "halt_on_error=0");
    env.set("ASAN_OPTIONS", "detect_leaks=0");
    const QString source = readSource(TICKER_SOURCE);
    ownProgram(QStringLiteral("Crasher"), source);
    const int crash = lineOf(source, QStringLiteral("@crash"));
    ASSERT_GT(crash, 0);
    key(Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(waitForStop(crash, kBuildMs));
    EXPECT_TRUE(window->statusLine()->text().contains(QStringLiteral("段错误"))) << window->statusLine()->text().toStdString();
    EXPECT_TRUE(window->statusLine()->text().contains(QStringLiteral("Timer1_Timer 第 %1 行").arg(crash)))
        << window->statusLine()->text().toStdString();
    EXPECT_EQ(value(QStringLiteral("Ticks")), QStringLiteral("3"));
    // Stopped, not ended: the program is still there until Shift+F5.
    ASSERT_TRUE(window->session()->debugger());
    key(Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(waitForState(QStringLiteral("的调试已停止")));
}

} // namespace
