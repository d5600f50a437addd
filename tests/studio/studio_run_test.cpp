// The studio's F5: a learner's changed copy or own program saved, built with
// the real compiler through the studio's builder, and started under the
// monitor; a build that fails starts nothing and shows its errors where they
// are; Shift+F5 ends what F5 started; a crash names its handler and line.
#include "build/build_pane.h"
#include "programs/catalogue.h"
#include "editor/code_editor.h"
#include "monitor/event_monitor.h"
#include "studio_window.h"
#include "inspector/inspector.h"
#include "session/session.h"
#include "programs/learner_store.h"
#include "build/program_build.h"
#include "programs/learner_buttons.h"
#include "programs/program_list.h"
#include "editor/source_pane.h"
#include "studio_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <csignal>
#include <functional>

namespace {

constexpr int kBuildMs = 120'000; // a loaded machine builds slowly

// Lines are from 1 here, as the compiler and the build pane count them.
int lineOf(const QString& text, const QString& part) {
    const qsizetype at = text.indexOf(part);
    return at < 0 ? -1 : int(text.left(at).count(u'\n')) + 1;
}

using studio_support::whenDialogShows;

// A learner's program: a form with one button, and Form_Load doing `load`.
QString programWithLoad(const QString& name, const QString& load) {
    return QStringLiteral(R"(#include <forms/forms.h>
#include <csignal>
#include <cstdio>

using namespace forms;

namespace {

const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "%1", .ClientWidth = 4680, .ClientHeight = 3195, .StartUpPosition = 3},
    row::CommandButton{.Name = "Command1", .Caption = "OK", .Left = 1560, .Top = 1290, .Width = 1575, .Height = 615},
};

class Form1 : public Form {
public:
    Form1() : Form(kForm1) { Handle(Load, &Form1::Form_Load); }

private:
    void Form_Load() {
        %2
    }
};

}  // namespace

FORMS_MAIN_FORM(Form1)
)")
        .arg(name, load);
}

class StudioRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        studio_support::useOwnFolders(env, tmp.path());
        env.set("XDG_CACHE_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("cache"))));
        // A started program saves its window and ends: it ran, and it is gone.
        env.set("FORMS_SNAPSHOT", QFile::encodeName(tmp.filePath(QStringLiteral("shot.png"))));
        window = std::make_unique<studio::StudioWindow>(QStringLiteral(FORMS_BIN_DIR));
        window->session()->setToolchain(studio::Toolchain::load(QStringLiteral(FORMS_BIN_DIR "/forms-toolchain.conf")));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        // A program a failed test left looping ends here, not with the window (which leaves it running).
        for (const qint64 pid : window->session()->runningPids())
            ::kill(pid_t(-pid), SIGKILL);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->session()->runningPids().isEmpty(); }, 10'000));
        window.reset();
    }

    studio::SourcePane* pane() const { return window->sourcePane(); }
    studio::CodeEditor* editor() const { return pane()->text(); }
    QTreeWidget* diagnostics() const { return window->buildPane()->diagnosticList(); }

    QTreeWidgetItem* row(const QString& name) const {
        const auto found = window->programList()->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    void choose(const QString& name) {
        QTreeWidget* list = window->programList();
        QTreeWidgetItem* item = row(name);
        ASSERT_TRUE(item) << name.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        ASSERT_EQ(list->currentItem(), item);
    }
    // Puts the editor's cursor just after the first `text`.
    void cursorAfter(const QString& text) {
        const qsizetype at = editor()->toPlainText().indexOf(text);
        ASSERT_GE(at, 0) << text.toStdString();
        QTextCursor c = editor()->textCursor();
        c.setPosition(int(at + text.size()));
        editor()->setTextCursor(c);
    }
    void f5() { QTest::keyClick(window.get(), Qt::Key_F5); }
    ::testing::AssertionResult waitForState(const QString& part, int ms = kBuildMs) {
        if (QTest::qWaitFor([&] { return window->statusLine()->text().contains(part); }, ms))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the status line says " << window->statusLine()->text().toStdString()
                                             << "\n" << window->buildPane()->output()->toPlainText().toStdString();
    }
    // The diagnostic rows under their heading (错误 or 警告).
    QList<QTreeWidgetItem*> rowsUnder(const QString& heading) const {
        QList<QTreeWidgetItem*> rows;
        for (int i = 0; i < diagnostics()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* h = diagnostics()->topLevelItem(i);
            if (h->text(0).startsWith(heading))
                for (int j = 0; j < h->childCount(); ++j)
                    rows.append(h->child(j));
        }
        return rows;
    }
    QStringList monitorTexts() const {
        QStringList out;
        const QAbstractItemModel* m = window->monitor()->model();
        for (int i = 0; i < m->rowCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells.append(m->index(i, c).data().toString());
            out.append(cells.join(u'\t'));
        }
        return out;
    }
    // Writes a program of one's own into the learner's folder, as 新建 and typing would.
    void ownProgram(const QString& name, const QString& source) {
        studio::LearnerStore& store = pane()->store();
        ASSERT_TRUE(store.create(name));
        ASSERT_TRUE(studio::writeTextFile(store.ownSource(name), source));
        window->refresh();
        choose(name);
    }

    QTemporaryDir tmp;
    studio_support::Environment env;
    std::unique_ptr<studio::StudioWindow> window;
};

TEST_F(StudioRunTest, EditingHelloMakesItsCopyAndTheListShowsItChanged) {
    choose(QStringLiteral("Hello"));
    EXPECT_FALSE(row(QStringLiteral("Hello"))->text(1).contains(QStringLiteral("已修改")));
    EXPECT_FALSE(window->learnerButtons()->revertButton()->isEnabled());
    cursorAfter(QStringLiteral("你好"));
    QTest::keyClicks(editor(), QStringLiteral("Hi"));
    EXPECT_TRUE(pane()->isChanged());
    const QString copy = pane()->shownFile();
    EXPECT_TRUE(copy.startsWith(tmp.filePath(QStringLiteral("data/forms-studio/changed/welcome/"))))
        << copy.toStdString();
    EXPECT_TRUE(row(QStringLiteral("Hello"))->text(1).contains(QStringLiteral("已修改")));
    EXPECT_EQ(window->programList()->currentItem(), row(QStringLiteral("Hello")));
    EXPECT_TRUE(window->learnerButtons()->revertButton()->isEnabled());
    // The list was remade under the editor: the text, the cursor and the undo history stayed.
    QTest::keyClicks(editor(), QStringLiteral("Hi"));
    EXPECT_TRUE(editor()->toPlainText().contains(QStringLiteral("你好HiHi")));
    ASSERT_TRUE(editor()->document()->isUndoAvailable());
    editor()->undo();
    EXPECT_FALSE(editor()->toPlainText().contains(QStringLiteral("你好HiHi")));

    // Another program and back: the copy is saved and shows again.
    choose(QStringLiteral("Lumidrome"));
    EXPECT_FALSE(pane()->isChanged());
    choose(QStringLiteral("Hello"));
    EXPECT_EQ(pane()->shownFile(), copy);
    EXPECT_EQ(studio::readTextFile(copy), editor()->toPlainText());
}

TEST_F(StudioRunTest, ABrokenCopyStartsNothingAndItsErrorSitsAtItsLineUntilItIsMended) {
    choose(QStringLiteral("Hello"));
    cursorAfter(QStringLiteral("EndProgram();"));
    QTest::keyClick(editor(), Qt::Key_Backspace);
    const int line = lineOf(editor()->toPlainText(), QStringLiteral("EndProgram()"));
    f5();
    EXPECT_TRUE(window->statusLine()->text().startsWith(QStringLiteral("正在构建 Hello")));
    ASSERT_TRUE(waitForState(QStringLiteral("没有构建成功")));
    EXPECT_TRUE(window->session()->runningPids().isEmpty());
    EXPECT_FALSE(monitorTexts().join(u'\n').contains(QStringLiteral("启动"))) << "nothing started";

    const QList<QTreeWidgetItem*> errors = rowsUnder(QStringLiteral("错误"));
    ASSERT_FALSE(errors.isEmpty());
    QTreeWidgetItem* missing = errors.first();
    EXPECT_EQ(missing->text(0), QStringLiteral("错误"));
    EXPECT_EQ(missing->text(1), QString::number(line));
    EXPECT_TRUE(missing->text(2).contains(QStringLiteral("expected ';'"))) << missing->text(2).toStdString();
    EXPECT_TRUE(studio::BuildPane::hintOf(missing).contains(QStringLiteral("分号"))) << studio::BuildPane::hintOf(missing).toStdString();
    EXPECT_TRUE(window->buildPane()->output()->toPlainText().contains(QStringLiteral("expected ';'")));
    // The gutter and the underline, at that line.
    const QList<studio::CodeEditor::Diagnostic> marked = editor()->diagnostics();
    ASSERT_FALSE(marked.isEmpty());
    EXPECT_EQ(marked.first().line, line);
    EXPECT_EQ(marked.first().kind, studio::CodeEditor::Diagnostic::Error);
    editor()->jumpTo(line);
    const QRect mark = editor()->gutterRect(line);
    ASSERT_FALSE(mark.isEmpty());
    EXPECT_TRUE(editor()->gutterToolTipAt(mark.center().y()).contains(QStringLiteral("expected ';'")));

    // A click on the row, and Enter on it, take the cursor there.
    const auto place = studio::BuildPane::placeOf(missing);
    ASSERT_TRUE(place);
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Enter" : "click");
        editor()->jumpTo(1);
        if (byKey) {
            diagnostics()->setFocus();
            diagnostics()->setCurrentItem(missing);
            QTest::keyClick(diagnostics(), Qt::Key_Return);
        } else {
            // On the row's text, wherever the narrow pane cuts it.
            diagnostics()->scrollToItem(missing);
            const QRect row = diagnostics()->visualItemRect(missing) & diagnostics()->viewport()->rect();
            ASSERT_FALSE(row.isEmpty());
            QTest::mouseClick(diagnostics()->viewport(), Qt::LeftButton, {}, row.center());
        }
        EXPECT_EQ(editor()->textCursor().blockNumber() + 1, line);
        EXPECT_EQ(editor()->textCursor().positionInBlock() + 1, place->second);
    }

    // Mended, it builds and runs; the marks of the failed build go with the next build.
    cursorAfter(QStringLiteral("EndProgram()"));
    QTest::keyClicks(editor(), QStringLiteral(";"));
    EXPECT_FALSE(editor()->diagnostics().isEmpty()) << "kept until the next build";
    f5();
    ASSERT_TRUE(waitForState(QStringLiteral("Hello 已结束，退出状态 0")));
    EXPECT_TRUE(rowsUnder(QStringLiteral("错误")).isEmpty());
    EXPECT_TRUE(editor()->diagnostics().isEmpty());
    EXPECT_EQ(QImage(tmp.filePath(QStringLiteral("shot.png"))).size(), QSize(312, 213));
    const QString texts = monitorTexts().join(u'\n');
    EXPECT_TRUE(texts.contains(QStringLiteral("—— Hello 构建好了"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("—— Hello 启动 ——")));

    // Unchanged since, it starts from the builder's cache.
    f5();
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitorTexts().join(u'\n').contains(QStringLiteral("没有改动")); }, kBuildMs));
    ASSERT_TRUE(waitForState(QStringLiteral("Hello 已结束，退出状态 0")));
}

TEST_F(StudioRunTest, AnUnchangedProgramStartsAsBuiltAndANewOneIsBuiltAndRun) {
    choose(QStringLiteral("Hello"));
    f5();
    EXPECT_FALSE(window->session()->building()) << "the build's own Hello needs no build";
    ASSERT_TRUE(waitForState(QStringLiteral("Hello 已结束，退出状态 0"), 30'000));

    whenDialogShows([](QWidget* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("Mine"));
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("新建"))
                b->click();
    });
    window->learnerButtons()->newButton()->click();
    QTreeWidgetItem* mine = row(QStringLiteral("Mine"));
    ASSERT_TRUE(mine);
    EXPECT_EQ(window->programList()->currentItem(), mine);
    EXPECT_EQ(pane()->ownProgram(), QStringLiteral("Mine"));
    EXPECT_FALSE(row(QStringLiteral("我的程序"))->flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(window->learnerButtons()->deleteButton()->isEnabled());
    window->runButton()->click();
    ASSERT_TRUE(waitForState(QStringLiteral("Mine 已结束，退出状态 0")));
    EXPECT_FALSE(QImage(tmp.filePath(QStringLiteral("shot.png"))).isNull());
    EXPECT_TRUE(rowsUnder(QStringLiteral("错误")).isEmpty());
    EXPECT_TRUE(rowsUnder(QStringLiteral("警告")).isEmpty());
}

TEST_F(StudioRunTest, ABuildReplacedByAnotherProgramsSaysItWasCancelled) {
    ownProgram(QStringLiteral("First"), studio::newProgramSource(QStringLiteral("First")));
    f5();
    ASSERT_TRUE(window->session()->building()) << "a new program is built, not taken from the cache";
    ownProgram(QStringLiteral("Second"), studio::newProgramSource(QStringLiteral("Second")));
    f5();
    ASSERT_TRUE(waitForState(QStringLiteral("Second 已结束，退出状态 0")));

    choose(QStringLiteral("First"));
    EXPECT_EQ(window->statusLine()->text().toStdString(), "First 的构建已取消：开始构建 Second 了");
    EXPECT_FALSE(window->buildPane()->output()->toPlainText().contains(QStringLiteral("正在构建")));
    const QString texts = monitorTexts().join(u'\n');
    EXPECT_FALSE(texts.contains(QStringLiteral("First 启动"))) << texts.toStdString();
    // Nothing of it is left to stop, and 停止 says nothing of it.
    EXPECT_FALSE(window->stopProgram());
    EXPECT_EQ(window->statusLine()->text().toStdString(), "First 的构建已取消：开始构建 Second 了");
    EXPECT_TRUE(window->session()->runningPids().isEmpty());

    // Asked again, it builds and runs.
    f5();
    ASSERT_TRUE(waitForState(QStringLiteral("First 已结束，退出状态 0")));
}

TEST_F(StudioRunTest, ACachedExecutableCutShortIsBuiltAgainAndStarts) {
    ownProgram(QStringLiteral("Cut"), studio::newProgramSource(QStringLiteral("Cut")));
    f5();
    ASSERT_TRUE(waitForState(QStringLiteral("Cut 已结束，退出状态 0")));
    const QString file = pane()->shownFile();
    const QString exe = QDir(studio::ProgramBuilder::defaultOutputDir(file)).filePath(QStringLiteral("Cut"));
    QFile cut(exe);
    ASSERT_TRUE(cut.exists()) << exe.toStdString();
    ASSERT_TRUE(cut.resize(cut.size() / 3));
    window->monitor()->clearButton()->click();
    QFile::remove(tmp.filePath(QStringLiteral("shot.png")));
    f5();
    ASSERT_TRUE(waitForState(QStringLiteral("Cut 已结束，退出状态 0")));
    const QString texts = monitorTexts().join(u'\n');
    EXPECT_TRUE(texts.contains(QStringLiteral("—— Cut 构建好了"))) << texts.toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("没有改动"))) << texts.toStdString();
    EXPECT_FALSE(QImage(tmp.filePath(QStringLiteral("shot.png"))).isNull()) << "it ran";
}

TEST_F(StudioRunTest, AFolderOfOnesOwnWithABuiltInsNameIsNotListedAndTheWindowSaysWhy) {
    const QString own = pane()->store().root() + QStringLiteral("/own/");
    for (const QString& name : {QStringLiteral("Hello"), QStringLiteral("ab\u202Ecd")}) {
        ASSERT_TRUE(QDir().mkpath(own + name));
        ASSERT_TRUE(studio::writeTextFile(own + name + u'/' + name + QStringLiteral(".cpp"),
                                            studio::newProgramSource(name)));
    }
    EXPECT_FALSE(window->leftOutNotice()->isVisible());
    window->refresh();
    const auto hellos = window->programList()->findItems(QStringLiteral("Hello"), Qt::MatchExactly, 0);
    ASSERT_EQ(hellos.size(), 1);
    EXPECT_FALSE(hellos.first()->data(0, studio::OwnNameRole).isValid()) << "the built-in one";
    EXPECT_FALSE(row(QStringLiteral("我的程序"))) << "no program of one's own is listed";
    QLabel* notice = window->leftOutNotice();
    EXPECT_TRUE(notice->isVisible());
    const QString said = notice->text();
    EXPECT_TRUE(said.contains(QStringLiteral("没有列出文件夹 %1Hello：已经有叫“Hello”的程序了").arg(own))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("ab<U+202E>cd：名字里不能有看不见的字符或改变文字方向的字符"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QChar(0x202E))) << "the line reads as it is written";
    // Said once: the list read again says it again in the same place, not twice.
    window->refresh();
    EXPECT_EQ(notice->text(), said);

    // Renamed, it is listed, and nothing is said.
    ASSERT_TRUE(QDir(own).rename(QStringLiteral("Hello"), QStringLiteral("Hello2")));
    ASSERT_TRUE(QFile::rename(own + QStringLiteral("Hello2/Hello.cpp"), own + QStringLiteral("Hello2/Hello2.cpp")));
    ASSERT_TRUE(QDir(own + QStringLiteral("ab\u202Ecd")).removeRecursively());
    window->refresh();
    EXPECT_TRUE(row(QStringLiteral("Hello2")));
    EXPECT_FALSE(notice->isVisible());
}

TEST_F(StudioRunTest, ANameThatLooksLikeMarkupShowsAsItIsWritten) {
    const QString name = QStringLiteral("<b>x &amp; y");
    ownProgram(name, studio::newProgramSource(name));
    f5();
    QLabel* status = window->statusLine();
    ASSERT_EQ(status->text(), QStringLiteral("正在构建 <b>x &amp; y …"));
    // Drawn as the same words in a label that takes its text as plain text.
    const auto drawn = [&](Qt::TextFormat format) {
        QLabel same(status->text());
        same.setTextFormat(format);
        same.setFont(status->font());
        same.setAlignment(status->alignment());
        same.resize(status->size());
        return same.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    ASSERT_NE(drawn(Qt::PlainText), drawn(Qt::RichText)) << "the two ways of drawing it differ";
    EXPECT_EQ(status->grab().toImage().convertToFormat(QImage::Format_RGB32), drawn(Qt::PlainText));
    ASSERT_TRUE(waitForState(QStringLiteral("<b>x &amp; y 已结束，退出状态 0")));

    // The question before a delete names it as written too.
    bool asked = false;
    whenDialogShows([&](QWidget* box) {
        for (QLabel* l : box->findChildren<QLabel*>())
            if (l->text().contains(name)) {
                asked = true;
                EXPECT_EQ(l->textFormat(), Qt::PlainText);
            }
        box->close();
    });
    window->learnerButtons()->deleteButton()->click();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(row(name)) << "closed unanswered, nothing is deleted";
}

TEST_F(StudioRunTest, ANameWithAPlaceholderInItReadsRightInEveryMessage) {
    const QString name = QStringLiteral("a%1b");
    ownProgram(name, studio::newProgramSource(name));
    f5();
    ASSERT_TRUE(waitForState(QStringLiteral("a%1b 已结束，退出状态 0")));
    EXPECT_EQ(window->statusLine()->text().toStdString(), "a%1b 已结束，退出状态 0");
    QString texts = monitorTexts().join(u'\n');
    EXPECT_TRUE(texts.contains(QRegularExpression(QStringLiteral("—— a%1b 构建好了，用了 \\d+\\.\\d 秒 ——"))))
        << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("—— a%1b 启动 ——"))) << texts.toStdString();
    f5();
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitorTexts().join(u'\n').contains(QStringLiteral("—— a%1b 没有改动，不用重新构建 ——")); },
                                kBuildMs));

    cursorAfter(QStringLiteral("你好！\";"));
    QTest::keyClick(editor(), Qt::Key_Backspace);
    f5();
    ASSERT_TRUE(waitForState(QStringLiteral("没有构建成功")));
    EXPECT_EQ(window->statusLine()->text().toStdString(), "a%1b 没有构建成功：1 个错误");
}

TEST_F(StudioRunTest, StopEndsAProgramThatNeverReturnsFromItsHandler) {
    qunsetenv("FORMS_SNAPSHOT");
    const struct {
        const char* name;
        const char* load; // then it says it is ready, and loops
        const char* ended; // one that will not close is killed two seconds later
    } cases[] = {
        {"Loops", "", "Loops 已停止，停在 Form_Load 第 20 行"},
        {"Deaf", "std::signal(SIGTERM, SIG_IGN);", "Deaf 已停止，停在 Form_Load 第 20 行：它不肯结束，被强行终止"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        // Written once the handler has done what it does before it loops:
        // the stop must not come before a signal is set aside. The counter
        // is unsigned: a signed one overflows within seconds, and a
        // sanitized build would end the program there, before any stop.
        const QString ready = tmp.filePath(name + QStringLiteral(".ready"));
        window->monitor()->clearButton()->click();
        ownProgram(name, programWithLoad(name, QStringLiteral("%1 if (std::FILE* f = std::fopen(\"%2\", \"w\")) std::fclose(f);"
                                                              " for (volatile unsigned n = 0;; n = n + 1) {}")
                                                   .arg(QString::fromUtf8(c.load), ready)));
        f5();
        ASSERT_TRUE(waitForState(name + QStringLiteral(" 正在运行")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitorTexts().join(u'\n').contains(QStringLiteral("Form_Load")); }, 30'000))
            << "the handler is seen as it starts";
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(ready); }, 30'000)) << "it says it is ready";
        // The studio answers while the program loops, and says which handler has not returned.
        QTest::keyClicks(editor(), QStringLiteral("//"));
        ASSERT_TRUE(waitForState(name + QStringLiteral("：Form_Load 已经运行了"), 30'000));
        EXPECT_TRUE(window->statusLine()->text().endsWith(QStringLiteral(" 秒，还没有返回")))
            << window->statusLine()->text().toStdString();
        // 暂停程序 cannot hold it between events: it says so and offers 停止.
        studio::Inspector* inspector = window->inspector();
        if (c.load[0] == '\0') {
            inspector->pauseButton()->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !inspector->busyNote()->isHidden(); }, 10'000));
            EXPECT_TRUE(inspector->busyNote()->text().contains(QStringLiteral("Form_Load 已经运行了")))
                << inspector->busyNote()->text().toStdString();
            EXPECT_TRUE(inspector->busyNote()->text().contains(QStringLiteral("要等它返回，才能停在两个事件之间")));
            EXPECT_FALSE(inspector->stopButton()->isHidden());
        }
        (c.load[0] == '\0' ? inspector->stopButton() : window->stopButton())->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->statusLine()->text() == QString::fromUtf8(c.ended); }, 30'000))
            << window->statusLine()->text().toStdString() << "\n" << monitorTexts().join(u'\n').toStdString();
        EXPECT_TRUE(window->session()->runningPids().isEmpty());
        EXPECT_FALSE(monitorTexts().join(u'\n').contains(QStringLiteral("程序死在"))) << "a stop is no crash";
    }
    EXPECT_FALSE(window->stopProgram()) << "nothing left to stop";
}

// One program, one window: F5 on a program that runs closes that copy (its
// Unload runs) before the new one starts; 再运行一个 (Ctrl+Shift+F5) starts a
// second beside it on purpose.
TEST_F(StudioRunTest, F5TwiceLeavesOneWindowAndItsUnloadRanFirst) {
    qunsetenv("FORMS_SNAPSHOT");
    const QString log = tmp.filePath(QStringLiteral("Twice.log"));
    const auto logged = [&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    ownProgram(QStringLiteral("Twice"), QStringLiteral(R"(#include <forms/forms.h>
#include <cstdio>

using namespace forms;

namespace {

const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "Twice", .ClientWidth = 4680, .ClientHeight = 3195},
};

void note(const char* what) {
    if (std::FILE* f = std::fopen("%1", "a")) {
        std::fputs(what, f);
        std::fclose(f);
    }
}

class Form1 : public Form {
public:
    Form1() : Form(kForm1) {
        Handle(Load, &Form1::Form_Load);
        Handle(Unload, &Form1::Form_Unload);
    }

private:
    void Form_Load() { note("load\n"); }
    void Form_Unload() { note("unload\n"); }
};

}  // namespace

FORMS_MAIN_FORM(Form1)
)").arg(log));
    f5();
    ASSERT_TRUE(waitForState(QStringLiteral("Twice 正在运行")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged() == QStringLiteral("load\n"); }, 30'000)) << logged().toStdString();
    // Its channel is open once its form has loaded; the close goes through it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->inspector()->connection() != 0; }, 30'000));
    const QList<qint64> first = window->session()->runningPids();
    ASSERT_EQ(first.size(), 1);

    f5();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<qint64> now = window->session()->runningPids();
        return now.size() == 1 && now != first && logged() == QStringLiteral("load\nunload\nload\n");
    }, kBuildMs)) << logged().toStdString();
    EXPECT_TRUE(waitForState(QStringLiteral("Twice 正在运行")));
    EXPECT_FALSE(monitorTexts().join(u'\n').contains(QStringLiteral("程序死在")));

    // A second one on purpose, beside it.
    const QList<qint64> one = window->session()->runningPids();
    QTest::keyClick(window.get(), Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->session()->runningPids().size() == 2; }, kBuildMs));
    EXPECT_TRUE(window->session()->runningPids().contains(one.first()));
}

// 删除 on a program of one's own that runs: it is stopped, then its row goes;
// nothing is left running that no row could stop.
TEST_F(StudioRunTest, DeletingARunningProgramOfOnesOwnStopsItFirst) {
    qunsetenv("FORMS_SNAPSHOT");
    const QString ready = tmp.filePath(QStringLiteral("Doomed.ready"));
    ownProgram(QStringLiteral("Doomed"),
               programWithLoad(QStringLiteral("Doomed"),
                               QStringLiteral("if (std::FILE* f = std::fopen(\"%1\", \"w\")) std::fclose(f);"
                                              " for (volatile unsigned n = 0;; n = n + 1) {}")
                                   .arg(ready)));
    f5();
    ASSERT_TRUE(waitForState(QStringLiteral("Doomed 正在运行")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitorTexts().join(u'\n').contains(QStringLiteral("Form_Load")); }, 30'000))
        << "the handler is seen as it starts";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(ready); }, 30'000)) << "it runs its handler";
    ASSERT_EQ(window->session()->runningPids().size(), 1);
    whenDialogShows([](QWidget* dialog) {
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("删除"))
                b->click();
    });
    window->learnerButtons()->deleteButton()->click();
    EXPECT_EQ(row(QStringLiteral("Doomed")), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->session()->runningPids().isEmpty(); }, 15'000));
    EXPECT_TRUE(monitorTexts().join(u'\n').contains(QStringLiteral("—— Doomed 已停止，停在 Form_Load 第 20 行 ——")))
        << monitorTexts().join(u'\n').toStdString();
}

TEST_F(StudioRunTest, ANullPointerInFormLoadIsACrashInFormLoadAtItsLine) {
    const QString source = programWithLoad(QStringLiteral("Null"), QStringLiteral("volatile int* p = nullptr; *p = 1;"));
    ownProgram(QStringLiteral("Null"), source);
    // Built by a sanitized studio the program carries the sanitizers, which
    // would catch the crash and end it with a status: let the signal through.
    // The undefined-behaviour one also stops at the store through the null
    // pointer, before it faults: it only says so here.
    const QByteArray asan = qgetenv("ASAN_OPTIONS"), ubsan = qgetenv("UBSAN_OPTIONS");
    const QByteArray letThrough = "handle_segv=0:handle_sigbus=0";
    qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + letThrough);
    qputenv("UBSAN_OPTIONS", ubsan + (ubsan.isEmpty() ? "" : ":") + letThrough + ":halt_on_error=0");
    const auto restore = qScopeGuard([&] {
        qputenv("ASAN_OPTIONS", asan);
        qputenv("UBSAN_OPTIONS", ubsan);
    });
    f5();
    ASSERT_TRUE(waitForState(QStringLiteral("Null 异常结束：段错误")));
    const int line = lineOf(source, QStringLiteral("void Form_Load("));
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitorTexts().join(u'\n').contains(QStringLiteral("程序死在")); }, 5000));
    const QString texts = monitorTexts().join(u'\n');
    EXPECT_TRUE(texts.contains(QStringLiteral("程序死在 Form_Load 里（第 %1 行）").arg(line))) << texts.toStdString();
}

} // namespace
