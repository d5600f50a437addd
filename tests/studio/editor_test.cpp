// The studio as a place to write programs: the editor, the learner's copies
// of the built-in programs, programs of one's own, and that nothing typed is
// lost, not even when the studio is killed while it saves.
#include "programs/catalogue.h"
#include "editor/code_editor.h"
#include "editor_versions.h"
#include "programs/learner_buttons.h"
#include "programs/learner_store.h"
#include "programs/program_dialogs.h"
#include "programs/program_list.h"
#include "editor/source_pane.h"
#include "own_mounts.h"
#include "studio_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <string_view>

namespace {

using studio::CatalogueEntry;
using studio::CodeEditor;
using Diagnostic = studio::CodeEditor::Diagnostic;

// The name must be one in the catalogue, since the search result is dereferenced unchecked.
// Comparing with a string_view compares characters, not pointers. The reference points into the
// catalogue itself, so its address can be given to showProgram() and later compared with what
// program() returns.
const CatalogueEntry& entryNamed(std::string_view name) {
    return *std::find_if(studio::catalogue.begin(), studio::catalogue.end(),
                         [&](const CatalogueEntry& e) { return e.executable == name; });
}

// A file that cannot be opened gives the same empty array as an empty file. Tests that compare two
// files therefore first check that one of them is not empty, or two missing files would count as
// equal.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// For reading text. Bytes that are not valid UTF-8 come out as replacement characters, so the
// tests about exact bytes use bytesOf() instead.
QString textOf(const QString& path) {
    return QString::fromUtf8(bytesOf(path));
}

using studio_support::whenDialogShows;

// Types text as keys, a line end as Enter.
void type(QWidget* w, const QString& text) {
    // "// mine\n" splits into "// mine" and an empty piece, so Enter is pressed once and nothing
    // is typed after it. The text goes through the widget's own key handling, so an editor that
    // indents on Enter does so here as well.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(w, Qt::Key_Return);
        QTest::keyClicks(w, lines[i]);
    }
}

// Takes the first button whose label is exactly the text. Without one the test is marked as failed
// but goes on, as this is not a fatal failure.
void clickButton(QWidget* dialog, const QString& text) {
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == text) {
            b->click();
            // Leaves at once after the click, which may close the dialog whose buttons are being
            // walked.
            return;
        }
    ADD_FAILURE() << "no button " << text.toStdString();
}

// Every test has a data folder of its own.
class LearnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no test writes to a data
        // folder outside a valid temporary one.
        ASSERT_TRUE(tmp.isValid());
        data = QDir(tmp.path()).filePath(QStringLiteral("data"));
        // Set before a store is made, because the data folder is worked out from this variable.
        // The folder itself is not created here, which lets a test check that merely showing a
        // program writes nothing.
        qputenv("XDG_DATA_HOME", data.toUtf8());
        root = data + QStringLiteral("/forms-studio");
    }

    // A pane with a store of its own, as a studio's, made for the data folder set now.
    std::unique_ptr<studio::SourcePane> openPane() {
        // A deque keeps references to its elements valid when another is added at the end. A test
        // that opens two panes would otherwise risk the first one's store moving away under it.
        auto pane = std::make_unique<studio::SourcePane>(stores.emplace_back());
        pane->resize(700, 500);
        pane->show();
        // EXPECT and not ASSERT, since a fatal assertion can stand only in a function that returns
        // void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        return pane;
    }

    // Declared first and so destroyed last: the stores are gone before the folder is removed from
    // the disk.
    QTemporaryDir tmp;
    QString data;
    QString root;
    std::deque<studio::LearnerStore> stores; // outlive the panes of the test
};

TEST_F(LearnerTest, TheDataFolderIsNamedForTheStudio) {
    EXPECT_EQ(studio::studioDataDir(), root);
    EXPECT_EQ(studio::LearnerStore().root(), root);
    // Without XDG_DATA_HOME (or with a relative one, which does not count),
    // the usual place under the home folder.
    const QByteArray home = qgetenv("HOME");
    // The environment belongs to the whole process, so the home folder is put back at the end for
    // the tests that run after this one.
    qputenv("HOME", tmp.path().toUtf8());
    for (const char* value : {"", "relative/path"}) {
        SCOPED_TRACE(value);
        // The last value stays set when the loop ends. That does no harm to the next test of this
        // fixture, whose SetUp() sets the variable anew.
        qputenv("XDG_DATA_HOME", value);
        EXPECT_EQ(studio::studioDataDir(), tmp.path() + QStringLiteral("/.local/share/forms-studio"));
    }
    qputenv("HOME", home);
}

// An example is changed as a built-in program is: its first edit makes the learner's copy.
TEST_F(LearnerTest, AnExamplesFirstEditMakesTheLearnersCopyAsABuiltInProgramsDoes) {
    const CatalogueEntry& greeter = entryNamed("Greeter");
    EXPECT_TRUE(greeter.example);
    const QByteArray original = bytesOf(QString::fromUtf8(greeter.source));
    ASSERT_FALSE(original.isEmpty());
    auto pane = openPane();
    pane->showProgram(&greeter);
    type(pane->text(), QStringLiteral("// mine\n"));
    const QString copy = root + QStringLiteral("/changed/greeting/greeting.cpp");
    // Nothing has been saved by request yet: typing alone must have made the copy and moved the
    // pane over to it.
    EXPECT_EQ(pane->shownFile(), copy);
    EXPECT_TRUE(pane->store().isChanged(greeter));
    ASSERT_TRUE(pane->save());
    // "// mine\n" is 8 characters, 7 and the line end, so what follows from position 8 must be the
    // built-in source, byte for byte.
    EXPECT_EQ(textOf(copy).mid(8).toUtf8(), original);
}

// Three files hold the same source here: the one built into the studio, the one in the source
// tree, and the learner's copy. Editing and saving may change the copy alone, so the other two are
// read again after the save and compared with the bytes read at the start.
TEST_F(LearnerTest, TheFirstEditMakesACopyOfTheFolderAndLeavesTheBuiltInProgramAlone) {
    const CatalogueEntry& wingle = entryNamed("Wingle");
    const QString repoFile = QStringLiteral(FORMS_PROGRAMS_DIR "/butterfly/butterfly.cpp");
    const QByteArray original = bytesOf(QString::fromUtf8(wingle.source));
    ASSERT_FALSE(original.isEmpty());
    // The two must start out equal, or the comparisons after the save would prove nothing about
    // which of them was touched.
    ASSERT_EQ(bytesOf(repoFile), original);

    auto pane = openPane();
    int stateChanges = 0;
    pane->onChangedState = [&] { ++stateChanges; };
    pane->showProgram(&wingle);
    EXPECT_FALSE(pane->isChanged());
    EXPECT_EQ(pane->shownFile(), QString::fromUtf8(wingle.source));
    EXPECT_FALSE(QFileInfo::exists(root)) << "showing writes nothing";

    type(pane->text(), QStringLiteral("// mine\n"));
    EXPECT_TRUE(pane->isChanged());
    // Seven characters and an Enter were typed, but the state changes once: the first key makes
    // the copy and the others edit it.
    EXPECT_EQ(stateChanges, 1);
    const QString copy = root + QStringLiteral("/changed/butterfly/butterfly.cpp");
    EXPECT_EQ(pane->shownFile(), copy);
    EXPECT_EQ(pane->store().copySource(wingle), copy);
    EXPECT_TRUE(pane->store().isChanged(wingle));
    // The pictures come along, as built into the studio.
    for (const char* picture : {"butterfly0.bmp", "butterfly1.bmp"}) {
        SCOPED_TRACE(picture);
        const QByteArray built = bytesOf(QStringLiteral(":/programs/butterfly/") + QString::fromUtf8(picture));
        // Guards the comparison below, in which a picture missing from both places would give two
        // empty arrays and pass.
        EXPECT_FALSE(built.isEmpty());
        EXPECT_EQ(bytesOf(root + QStringLiteral("/changed/butterfly/") + QString::fromUtf8(picture)), built);
    }
    EXPECT_TRUE(pane->location()->text().contains(QStringLiteral("已修改")));

    ASSERT_TRUE(pane->save());
    EXPECT_FALSE(pane->hasUnsavedEdits());
    EXPECT_TRUE(textOf(copy).startsWith(QStringLiteral("// mine\n")));
    EXPECT_EQ(textOf(copy).mid(8).toUtf8(), original);
    EXPECT_EQ(bytesOf(QString::fromUtf8(wingle.source)), original);
    EXPECT_EQ(bytesOf(repoFile), original);
    EXPECT_EQ(pane->program(), &wingle);

    // The next studio shows the copy.
    pane.reset();
    // openPane() makes a new store along with the new pane, so what is known of the copy here has
    // to come from the disk.
    auto again = openPane();
    again->showProgram(&wingle);
    EXPECT_TRUE(again->isChanged());
    EXPECT_EQ(again->text()->toPlainText(), textOf(copy));
}

// Goes through the question twice, first answered with cancel and then with revert. The second
// time there is a saved change and an unsaved one on top of it, and both must go, along with the
// copy's folder.
TEST_F(LearnerTest, RevertPutsTheBuiltInProgramBackAfterAsking) {
    const CatalogueEntry& hello = entryNamed("Hello");
    const QString original = textOf(QString::fromUtf8(hello.source));
    auto pane = openPane();
    pane->showProgram(&hello);
    QTest::keyClicks(pane->text(), QStringLiteral("xyz"));
    // Saved so that the change is on disk as well: revert then has a file to remove, not just text
    // in the editor.
    ASSERT_TRUE(pane->save());
    ASSERT_TRUE(pane->isChanged());

    // 取消 keeps the changes.
    whenDialogShows([](QWidget* box) {
        EXPECT_TRUE(box->findChild<QLabel*>() != nullptr);
        clickButton(box, QStringLiteral("取消"));
    });
    // The answer has to be arranged before this call, which does not return until the dialog has
    // been closed.
    EXPECT_FALSE(studio::revertAsked(pane.get(), *pane));
    EXPECT_TRUE(pane->isChanged());
    EXPECT_TRUE(pane->text()->toPlainText().startsWith(QStringLiteral("xyz")));

    int stateChanges = 0;
    // Counting starts when the program is already a changed copy. Typing "unsaved" into it is no
    // change of state, so the single count expected below is that of the revert.
    pane->onChangedState = [&] { ++stateChanges; };
    QTest::keyClicks(pane->text(), QStringLiteral("unsaved"));
    whenDialogShows([](QWidget* box) { clickButton(box, QStringLiteral("还原")); });
    EXPECT_TRUE(studio::revertAsked(pane.get(), *pane));
    EXPECT_EQ(stateChanges, 1);
    EXPECT_FALSE(pane->isChanged());
    EXPECT_FALSE(pane->hasUnsavedEdits());
    EXPECT_EQ(pane->text()->toPlainText(), original);
    EXPECT_EQ(pane->shownFile(), QString::fromUtf8(hello.source));
    // The folder goes, not just the source in it, so pictures copied along with a program would
    // not stay behind either.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/changed/welcome")));
    EXPECT_EQ(textOf(QString::fromUtf8(hello.source)), original);
    // No answer is arranged for this call: with no copy left it must return false without opening
    // a dialog.
    EXPECT_FALSE(studio::revertAsked(pane.get(), *pane)) << "nothing left to put back";
}

// Follows one file through three ways of being saved without a request: the pause in typing, the
// move to another program, and the end of the pane. Each step types one letter, so the start of
// the file tells which saves have happened.
TEST_F(LearnerTest, EditsAreSavedWhenTypingStopsAndWhenThePaneMovesOn) {
    const CatalogueEntry& hello = entryNamed("Hello");
    const QString copy = root + QStringLiteral("/changed/welcome/welcome.cpp");
    auto pane = openPane();
    EXPECT_EQ(pane->autosaveDelay(), 2000) << "about two seconds";
    // Shortened once the default has been checked, so the test need not wait two seconds. The
    // waiting below still allows 5 seconds for a slow machine.
    pane->setAutosaveDelay(200);
    QStringList saved;
    pane->onSaved = [&](const QString& file) { saved.append(file); };
    pane->showProgram(&hello);

    QTest::keyClicks(pane->text(), QStringLiteral("a"));
    EXPECT_TRUE(pane->hasUnsavedEdits());
    // The first key has already created the file, but with the built-in text; the letter itself
    // waits for the autosave.
    EXPECT_FALSE(textOf(copy).startsWith(u'a')) << "the copy starts as built";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->hasUnsavedEdits(); }, 5000));
    EXPECT_TRUE(textOf(copy).startsWith(u'a'));
    EXPECT_EQ(saved, QStringList{copy});

    // Choosing another program saves the one shown first.
    QTest::keyClicks(pane->text(), QStringLiteral("b"));
    pane->showProgram(&entryNamed("Lumidrome"));
    // The cursor stood after the a, so the b makes "ab". Nothing waits for the autosave between
    // the key and this check, so the switch of program is what must save.
    EXPECT_TRUE(textOf(copy).startsWith(QStringLiteral("ab")));
    EXPECT_EQ(saved.size(), 2);

    // So does the pane's end, when the studio closes.
    pane->showProgram(&hello);
    QTest::keyClicks(pane->text(), QStringLiteral("c"));
    pane.reset();
    // Shown again, the program has its cursor at the start, so the c lands before "ab" and gives
    // "cab".
    EXPECT_TRUE(textOf(copy).startsWith(QStringLiteral("cab")));
}

// Runs the saving child twelve times and kills it a little later after a save each time. Whatever
// the moment, the file must hold one whole version of the text, never a mixture or a part, and
// none older than the last save the child told of.
TEST_F(LearnerTest, AStudioKilledJustAfterASaveLeavesTheLastSavedTextWhole) {
    const QString copy = root + QStringLiteral("/changed/welcome/welcome.cpp");
    // Kills that land at different moments of the next save, a millisecond apart.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Gives the child this test's data folder, so that the file it saves is the one read
        // below.
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(SAVE_CHILD), QStringList());
        ASSERT_TRUE(child.waitForStarted(5000));
        int announced = 0;
        QByteArray out;
        while (announced < 3) {
            // The time limit keeps the test from hanging when the child dies or stops saving; the
            // output so far is shown with the failure.
            ASSERT_TRUE(child.waitForReadyRead(10000)) << out.toStdString();
            out += child.readAllStandardOutput();
            const qsizetype at = out.lastIndexOf("saved ");
            // Output may arrive cut anywhere. Were the line end not awaited, the "saved 1" of a
            // half-read "saved 12" would be taken for version 1. The number starts 6 characters
            // on, after "saved " and its space.
            if (at >= 0 && out.endsWith('\n'))
                announced = out.mid(at + 6).trimmed().toInt();
        }
        // Round 0 does not sleep and round 11 sleeps 11 milliseconds, so the kills are spread over
        // the work of the saves that follow.
        QThread::usleep(1000 * round); // a moment after the save
        child.kill();                  // SIGKILL: no chance to finish what it writes
        ASSERT_TRUE(child.waitForFinished(5000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

        const std::optional<int> k = wholeVersion(studio::readTextFile(copy).value_or(QString()));
        ASSERT_TRUE(k.has_value()) << "the file holds a whole text";
        // Not equality: the child goes on saving while its output is being read, so the file may
        // already be some versions ahead. It may not be behind, as the child prints a number only
        // after that save.
        EXPECT_GE(*k, announced);
        if (round == 0) {
            // And the studio started again shows just that.
            auto pane = openPane();
            pane->showProgram(&entryNamed("Hello"));
            EXPECT_TRUE(pane->isChanged());
            EXPECT_EQ(pane->text()->toPlainText(), versionText(*k));
        }
    }
}

// --- the file on disk: other writers, its bytes, the studio's end ---

// Puts the cursor at the start of the line (from 0).
void cursorToLine(QPlainTextEdit* editor, int line) {
    // The line counts from 0, as document blocks do, and as cursorLine() does in the tests that
    // compare the two.
    editor->setTextCursor(QTextCursor(editor->document()->findBlockByNumber(line)));
}

// Writes as an editor that saves by rename does: a new file, renamed over.
void writeByRename(const QString& path, const QByteArray& bytes) {
    // The new file lies in the same folder, so the rename stays within one file system and
    // replaces the old file in one step.
    const QString fresh = path + QStringLiteral(".new");
    QFile f(fresh);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
    // Closed before the rename, so that buffered bytes have reached the file by the time it takes
    // over the name.
    f.close();
    // std::rename replaces an existing file, which QFile::rename refuses to do. The path then
    // names a different file from before, so a watch placed on the old one would not see later
    // writes.
    ASSERT_EQ(std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
}

// The counterpart of writeByRename(): the same file is emptied and filled again, and a watch on it
// stays in force. The bytes are flushed when f goes out of scope and closes.
void writeInPlace(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Two panes with separate stores stand for two studios on one data folder. With no unsaved edits
// in a pane, a change made from outside is read in without a question, first from the other pane
// and then from a writer that replaces the file.
TEST_F(LearnerTest, AChangeOnDiskByAnotherStudioOrAnEditorIsReadIn) {
    studio::LearnerStore store;
    ASSERT_TRUE(store.create(QStringLiteral("Shared")));
    const QString file = store.ownSource(QStringLiteral("Shared"));
    auto first = openPane();
    auto second = openPane();
    first->showOwnProgram(QStringLiteral("Shared"));
    second->showOwnProgram(QStringLiteral("Shared"));
    // Placed away from the start, so that the check below can tell a kept cursor from one put back
    // to the top by loading the text.
    cursorToLine(second->text(), 5);

    // Another studio saves: this one, with no change of its own, reads it in and says so.
    type(first->text(), QStringLiteral("// from the first\n"));
    ASSERT_TRUE(first->save());
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->text()->toPlainText() == first->text()->toPlainText(); }, 5000));
    EXPECT_FALSE(second->hasUnsavedEdits());
    EXPECT_TRUE(second->notice()->isVisible());
    EXPECT_TRUE(second->notice()->text().contains(QStringLiteral("被别的程序改过了"))) << second->notice()->text().toStdString();
    EXPECT_EQ(second->cursorLine(), 5) << "the cursor keeps its line";
    // Reading the change in must not count as an edit, or the two studios could answer each
    // other's saves with saves of their own.
    EXPECT_EQ(bytesOf(file), first->text()->toPlainText().toUtf8()) << "and writes nothing back";

    // An editor that writes by rename, twice: the new file is watched each time.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Each round puts a line before what is on disk, so after the second the file has both
        // lines and differs from the text of the first. A pane that stopped watching after one
        // rename would be stuck at round 1.
        const QByteArray text = QStringLiteral("// written by rename, round %1\n").arg(round).toUtf8() + bytesOf(file);
        writeByRename(file, text);
        for (studio::SourcePane* pane : {first.get(), second.get()})
            EXPECT_TRUE(QTest::qWaitFor([&] { return pane->text()->toPlainText().toUtf8() == text; }, 5000));
    }
    // The first studio's next edit saves over what it read, not over an older text.
    first->text()->moveCursor(QTextCursor::Start);
    type(first->text(), QStringLiteral("// mine again\n"));
    ASSERT_TRUE(first->save());
    EXPECT_TRUE(textOf(file).contains(QStringLiteral("round 2")));
    EXPECT_TRUE(textOf(file).startsWith(QStringLiteral("// mine again\n")));
}

// The four cases are two answers times two ways of noticing: by the watch on the file, or by a
// save that finds the file changed. In each of them the text not chosen has to survive in a file
// next to the source.
TEST_F(LearnerTest, WhenBothChangedTheLearnerChoosesAndTheOtherTextIsKeptBeside) {
    const struct {
        const char* name;
        const char* button;
        bool mineStays;
        bool bySave; // the autosave comes before the watch has said anything
    } cases[] = {
        {"KeepMine", "留下我的", true, false},
        {"TakeTheirs", "用磁盘上的", false, false},
        {"SavedFirst", "留下我的", true, true},
        {"SavedFirstTheirs", "用磁盘上的", false, true},
    };
    auto pane = openPane();
    // Ten minutes, far longer than the test takes, so no autosave comes between the steps and each
    // case is noticed the way it means to be.
    pane->setAutosaveDelay(600'000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        ASSERT_TRUE(pane->store().create(name));
        const QString file = pane->store().ownSource(name);
        pane->showOwnProgram(name);
        type(pane->text(), QStringLiteral("// mine\n"));
        const QByteArray mine = pane->text()->toPlainText().toUtf8();
        // Built on what is on disk, where the line typed above has not arrived. So each side has a
        // first line that the other lacks, and the two texts can be told apart.
        const QByteArray theirs = "// theirs\n" + bytesOf(file);
        writeInPlace(file, theirs);
        QString asked;
        // The label is captured by value and asked by reference, since this runs later, when the
        // dialog is up. The texts of its labels are gathered before the click, which closes it.
        whenDialogShows([&, button = QString::fromUtf8(c.button)](QWidget* box) {
            for (QLabel* l : box->findChildren<QLabel*>())
                asked += l->text();
            clickButton(box, button);
        });
        if (c.bySave) {
            // Called before the event loop has run again, so the save itself must find the change
            // and ask. It returns true for either answer: settling the conflict counts as saved.
            EXPECT_TRUE(pane->save());
        } else {
            // Waiting runs the event loop, through which the watch reports. It relies on the
            // copy's name being empty again for each newly shown program; one left from the case
            // before would end the wait at once.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->lastConflictCopy().isEmpty(); }, 5000));
        }
        EXPECT_TRUE(asked.contains(QStringLiteral("被别的程序改过了"))) << asked.toStdString();
        const QString copy = pane->lastConflictCopy();
        EXPECT_EQ(bytesOf(file), c.mineStays ? mine : theirs);
        EXPECT_EQ(pane->text()->toPlainText().toUtf8(), c.mineStays ? mine : theirs);
        EXPECT_EQ(bytesOf(copy), c.mineStays ? theirs : mine) << "the other text is kept beside it";
        // The mark and what follows it come after the whole file name, ".cpp" included, so the
        // copy no longer ends like a source and is not listed as a program.
        EXPECT_TRUE(copy.startsWith(file + QStringLiteral(".冲突-"))) << copy.toStdString();
        EXPECT_FALSE(copy.endsWith(QStringLiteral(".cpp"))) << "never taken for a source";
        EXPECT_TRUE(pane->notice()->text().contains(QFileInfo(copy).fileName())) << pane->notice()->text().toStdString();
        EXPECT_FALSE(pane->hasUnsavedEdits());
    }
    EXPECT_EQ(pane->store().ownPrograms().size(), std::size(cases)) << "a copy beside is not a program";
}

TEST_F(LearnerTest, ASourceIsWrittenBackWithItsOwnLineEndsAndCharacters) {
    // In a mixed file the more common line end wins: two CRLF and one LF become three CRLF after a
    // save, and the learner is told. The no-break space and the line separator are here because
    // QTextDocument::toPlainText() turns them into a space and a line end, so text taken that way
    // could not be written back as it was.
    const struct {
        const char* what;
        QByteArray before;
        QByteArray after; // an x typed at the start of the second line
        bool toldMixed;
    } cases[] = {
        {"LF", "a\nb\nc\n", "a\nxb\nc\n", false},
        {"CRLF", "a\r\nb\r\nc\r\n", "a\r\nxb\r\nc\r\n", false},
        {"CRLF with a byte order mark", "\xEF\xBB\xBF" "a\r\nb\r\n", "\xEF\xBB\xBF" "a\r\nxb\r\n", false},
        {"mostly CRLF", "a\r\nb\r\nc\n", "a\r\nxb\r\nc\r\n", true},
        {"mostly LF", "a\nb\nc\r\nd\n", "a\nxb\nc\nd\n", true},
        {"a no-break space and a line separator", "s = \"\xC2\xA0\";\nb \xE2\x80\xA8 c\n", "s = \"\xC2\xA0\";\nxb \xE2\x80\xA8 c\n", false},
        {"no line end at the end", "a\r\nb", "a\r\nxb", false},
    };
    studio::LearnerStore store;
    auto pane = openPane();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("Ends%1").arg(++n);
        ASSERT_TRUE(store.create(name));
        // Replaces the template before the pane shows the program, so the pane meets these bytes
        // on its first load and not as a change from outside.
        writeInPlace(store.ownSource(name), c.before);
        pane->showOwnProgram(name);
        EXPECT_FALSE(pane->text()->isReadOnly());
        EXPECT_FALSE(pane->text()->toPlainText().contains(u'\r'));
        // Checked before any edit: the pane must be able to give back the exact bytes, mark and
        // line ends included, although its text holds no carriage return.
        EXPECT_EQ(pane->shownBytes(), c.before) << "unchanged, it is what it was";
        EXPECT_EQ(pane->notice()->text().contains(QStringLiteral("行尾不一致")), c.toldMixed)
            << pane->notice()->text().toStdString();
        cursorToLine(pane->text(), 1);
        QTest::keyClicks(pane->text(), QStringLiteral("x"));
        ASSERT_TRUE(pane->save());
        EXPECT_EQ(bytesOf(store.ownSource(name)), c.after);
    }
}

TEST_F(LearnerTest, AFileThatIsNotUtf8OpensReadOnlyAndIsNeverWritten) {
    const struct {
        const char* what;
        QByteArray bytes;
        const char* words;
    } cases[] = {
        {"a Latin-1 byte on line 3", "// one\n// two\nconst char* s = \"caf\xE9\";\n", "第 3 行"},
        {"a sequence cut short at the end", "int a;\n\xE4\xBD", "第 2 行"},
        {"an overlong slash", "\xC0\xAF\n", "第 1 行"},
        {"an encoded surrogate", "x\n\xED\xA0\x80\n", "第 2 行"},
        {"a paragraph separator the editor would make a line end", "a\xE2\x80\xA9" "b\n", "不能原样保存"},
    };
    studio::LearnerStore store;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("Bytes%1").arg(++n);
        ASSERT_TRUE(store.create(name));
        const QString file = store.ownSource(name);
        writeInPlace(file, c.bytes);
        {
            // The pane lives in a block of its own because its end is also a moment of saving. The
            // bytes on disk are compared after it has gone.
            auto pane = openPane();
            pane->showOwnProgram(name);
            EXPECT_TRUE(pane->text()->isReadOnly());
            EXPECT_TRUE(pane->notice()->isVisible());
            const QString told = pane->notice()->text();
            EXPECT_TRUE(told.contains(QString::fromUtf8(c.words))) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("只能看"))) << told.toStdString();
            EXPECT_TRUE(pane->location()->text().contains(QStringLiteral("只读")));
            QTest::keyClicks(pane->text(), QStringLiteral("x"));
            EXPECT_FALSE(pane->hasUnsavedEdits());
            // True although nothing is written: there is no edit to save, and so nothing that
            // could fail.
            EXPECT_TRUE(pane->save());
            EXPECT_EQ(pane->shownBytes(), c.bytes) << "F5 builds the bytes as they are";
        }
        EXPECT_EQ(bytesOf(file), c.bytes) << "never rewritten";
    }
    // Mended by another editor, it is read in and can be changed.
    auto pane = openPane();
    // Bytes1 is the file with the Latin-1 byte. It starts out read-only, so the wait below can end
    // only when the mended text has been read in.
    pane->showOwnProgram(QStringLiteral("Bytes1"));
    writeByRename(store.ownSource(QStringLiteral("Bytes1")), "// mended\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->text()->isReadOnly(); }, 5000));
    EXPECT_EQ(pane->text()->toPlainText(), QStringLiteral("// mended\n"));
    EXPECT_FALSE(pane->notice()->text().contains(QStringLiteral("只能看")));
}

// Starts a studio as a child process, lets it type without saving, and ends it by a signal. The
// text and the settings must both be on disk afterwards, and the process must still end by that
// signal.
TEST_F(LearnerTest, AStudioEndedByASignalKeepsTheLastTypingAndItsSettings) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // A settings folder for each signal, so that the second round cannot pass on what the
        // first one wrote.
        const QString config = tmp.filePath(QStringLiteral("config%1").arg(signal));
        const QString name = QStringLiteral("Ended%1").arg(signal);
        studio::LearnerStore store;
        ASSERT_TRUE(store.create(name));
        const QByteArray before = bytesOf(store.ownSource(name));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        child.setProcessEnvironment(env);
        // Standard error goes straight to the test's own, so it shows in the log, while standard
        // output stays readable here for the "typed" line.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(END_CHILD), {tmp.path(), name});
        ASSERT_TRUE(child.waitForStarted(5000));
        QByteArray out;
        while (!out.contains("typed\n")) {
            ASSERT_TRUE(child.waitForReadyRead(30000)) << out.toStdString();
            out += child.readAllStandardOutput();
        }
        // Typed a moment ago, long before the autosave would come.
        ASSERT_EQ(bytesOf(store.ownSource(name)), before);
        ::kill(pid_t(child.processId()), signal);
        ASSERT_TRUE(child.waitForFinished(30000));
        // QProcess reports CrashExit for a process ended by a signal, and its exit code is then
        // the signal's number. A child that saved and then called exit() would give NormalExit
        // here.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "it ends of the signal, once it has saved";
        EXPECT_EQ(child.exitCode(), signal);
        EXPECT_EQ(bytesOf(store.ownSource(name)), "// typed just before the end\n" + before);
        const QByteArray settings = bytesOf(config + QStringLiteral("/forms-studio/studio.conf"));
        EXPECT_TRUE(settings.contains("textSize=17")) << settings.toStdString();
    }
}

// The program and the copy are made while the disk can still be written to, and then the same
// folder is made read-only. Revert and delete must both fail after being confirmed, with the text,
// its unsaved line and the pane's state as they were.
TEST_F(LearnerTest, OnAReadOnlyDiskDeleteAndRestoreFailAndTheTextStays) {
    FORMS_WITH_OWN_MOUNTS();
    // Mounted before the pane is opened and so unmounted after the pane has gone, by which time
    // nothing shown there is still in use.
    const own_mounts::Tmpfs disk(data, "size=1m");
    if (!disk.ok())
        GTEST_SKIP();
    auto pane = openPane();
    ASSERT_TRUE(pane->store().create(QStringLiteral("Stays")));
    pane->showProgram(&entryNamed("Hello"));
    type(pane->text(), QStringLiteral("// copy\n"));
    ASSERT_TRUE(pane->save());
    ASSERT_TRUE(own_mounts::remount(data, "", MS_RDONLY));

    // The label is captured by value because the dialog comes up after this function has returned,
    // when its argument may be gone.
    const auto answerTwice = [](const QString& first) {
        // The question, then the warning that it could not be done.
        whenDialogShows([first](QWidget* box) {
            clickButton(box, first);
            // The zero timer puts off the wait for the warning until the click has been dealt
            // with, so that the question, still on screen, is not taken for it.
            QTimer::singleShot(0, [] {
                whenDialogShows([](QWidget* warning) {
                    EXPECT_TRUE(warning->findChild<QLabel*>() != nullptr);
                    qobject_cast<QDialog*>(warning)->accept();
                });
            });
        });
    };
    // 还原 on the read-only copy.
    pane->text()->moveCursor(QTextCursor::Start);
    type(pane->text(), QStringLiteral("// unsaved\n"));
    // Fails first on its own account, which shows that the disk really refuses writing before
    // revert is tried.
    EXPECT_FALSE(pane->save());
    EXPECT_TRUE(pane->notice()->text().contains(QStringLiteral("文件夹是只读的"))) << pane->notice()->text().toStdString();
    answerTwice(QStringLiteral("还原"));
    EXPECT_FALSE(studio::revertAsked(pane.get(), *pane));
    EXPECT_TRUE(pane->isChanged());
    EXPECT_TRUE(pane->hasUnsavedEdits());
    EXPECT_TRUE(pane->text()->toPlainText().startsWith(QStringLiteral("// unsaved\n// copy\n")));

    // 删除 of one's own program.
    whenDialogShows([](QWidget* box) { clickButton(box, QStringLiteral("不保存，丢掉修改")); });
    // Leaving a program whose edits cannot be saved asks what to do with them, so an answer has to
    // be ready before the switch. It throws the edits away, and the next program is shown.
    ASSERT_TRUE(pane->showOwnProgram(QStringLiteral("Stays")));
    pane->text()->moveCursor(QTextCursor::Start);
    type(pane->text(), QStringLiteral("// unsaved\n"));
    answerTwice(QStringLiteral("删除"));
    EXPECT_FALSE(studio::deleteAsked(pane.get(), *pane, pane->store(), QStringLiteral("Stays")));
    EXPECT_EQ(pane->ownProgram(), QStringLiteral("Stays"));
    EXPECT_TRUE(pane->hasUnsavedEdits());
    EXPECT_TRUE(pane->text()->toPlainText().startsWith(QStringLiteral("// unsaved\n")));
    EXPECT_TRUE(pane->store().isOwn(QStringLiteral("Stays")));
    whenDialogShows([](QWidget* box) { clickButton(box, QStringLiteral("不保存，丢掉修改")); });
    // Empties the pane by the same question while the test can still answer it, so that no unsaved
    // edit is left for the pane's end.
    pane->showProgram(nullptr);
}

// --- the editor ---

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed size and a font of fixed width keep the places of the text steady for the tests
        // that look at points and pixels. The window must be up before those are asked for.
        editor.resize(600, 400);
        editor.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    }

    // Text with a | where the cursor goes.
    void setText(const QString& marked) {
        // Nothing before the mark moves when it is taken out, so its index is the cursor's
        // position. A text without a mark puts the cursor at the start.
        const int at = int(marked.indexOf(u'|'));
        // Setting the whole text also clears the undo history, so a test's undo steps begin with
        // its own keys.
        editor.setPlainText(QString(marked).remove(u'|'));
        QTextCursor c(editor.document());
        c.setPosition(at < 0 ? 0 : at);
        editor.setTextCursor(c);
    }
    // The reverse of setText(): text and cursor come back as one string, so a single comparison
    // checks both.
    QString marked() const {
        QString t = editor.toPlainText();
        return t.insert(editor.textCursor().position(), u'|');
    }

    CodeEditor editor;
};

// Each row is typed into a fresh text, and the | shows where the cursor must end up. Tab fills up
// to the next multiple of four, so from column 2 it adds two spaces; Backspace in leading blanks
// goes back to the last one, from six to four. A closing brace moves only when nothing but blanks
// stands before it.
TEST_F(EditorTest, TypingKeepsTheIndentation) {
    const struct {
        const char* before;
        std::vector<int> keys; // a key, or a character typed
        const char* after;
    } cases[] = {
        {"    foo();|", {Qt::Key_Return}, "    foo();\n    |"},
        {"    if (x) {|", {Qt::Key_Return}, "    if (x) {\n        |"},
        {"    if (x) {   |", {Qt::Key_Return}, "    if (x) {\n        |"},
        {"void f() {|}", {Qt::Key_Return}, "void f() {\n    |\n}"},
        {"    a(|  b);", {Qt::Key_Return}, "    a(\n    |b);"},
        {"    |", {Qt::Key_Return}, "\n    |"},
        {"        |", {'}'}, "    }|"},
        {"      |", {'}'}, "    }|"},
        {"\t\t|", {'}'}, "\t}|"},
        {"    x|", {'}'}, "    x}|"},
        {"|", {'}'}, "}|"},
        {"if (a) {|", {Qt::Key_Return, 'b', ';', Qt::Key_Return, '}'}, "if (a) {\n    b;\n}|"},
        // At the level of the line its block opens on, however the line was indented by hand.
        {"    if (x) {\n        y();\n    |", {'}'}, "    if (x) {\n        y();\n    }|"},
        {"void f() {\n    if (a) {\n        b();\n    }\n        |", {'}'},
         "void f() {\n    if (a) {\n        b();\n    }\n}|"},
        {"    if (x) { // }\n  |", {'}'}, "    if (x) { // }\n    }|"},
        {"|x", {Qt::Key_Tab}, "    |x"},
        {"ab|", {Qt::Key_Tab}, "ab  |"},
        {"        |", {Qt::Key_Backspace}, "    |"},
        {"      |", {Qt::Key_Backspace}, "    |"},
        {"  x|", {Qt::Key_Backspace}, "  |"},
        // A brace in a comment or a string opens and closes nothing.
        {"    // {|", {Qt::Key_Return}, "    // {\n    |"},
        {"    s = \"{|}\";", {Qt::Key_Return}, "    s = \"{\n    |}\";"},
        {"/*\n        |", {'}'}, "/*\n        }|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        setText(QString::fromUtf8(c.before));
        for (int key : c.keys) {
            // Qt's codes for keys without a character, such as Key_Return, lie far above 0x80,
            // while the characters in the table are plain ASCII below it. One list of numbers can
            // therefore hold both.
            if (key < 0x80)
                QTest::keyClick(&editor, char(key));
            else
                QTest::keyClick(&editor, Qt::Key(key));
        }
        EXPECT_EQ(marked(), QString::fromUtf8(c.after));
    }
}

TEST_F(EditorTest, ShiftEnterStartsALineAsEnterDoes) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        setText(QStringLiteral("    if (x) {|"));
        QTest::keyClick(&editor, key, Qt::ShiftModifier);
        EXPECT_EQ(marked(), QStringLiteral("    if (x) {\n        |"));
        // Qt's own Shift+Enter puts a line separator inside the same block. The block count and
        // the raw text show the difference, which toPlainText() would hide by giving a line end
        // for both.
        EXPECT_EQ(editor.blockCount(), 2);
        EXPECT_FALSE(editor.document()->toRawText().contains(QChar::LineSeparator));
    }
}

TEST_F(EditorTest, TabIndentsAndShiftTabUnindentsTheSelectedLines) {
    editor.setPlainText(QStringLiteral("a\n  b\n\nc"));
    QTextCursor c(editor.document());
    c.setPosition(0);
    // Anchored at 0 and moved to the end, so the selection covers the four lines, the empty one
    // among them.
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    editor.setTextCursor(c);
    QTest::keyClick(&editor, Qt::Key_Tab);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("    a\n      b\n\n    c"));
    QTest::keyClick(&editor, Qt::Key_Backtab);
    QTest::keyClick(&editor, Qt::Key_Backtab);
    // Tab gave each line with text four spaces and left the empty one empty. The first Shift+Tab
    // takes those four off; the second takes the two that b had from the start and finds nothing
    // to take from a and c.
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("a\nb\n\nc"));
}

// Enter after the brace inserts a line end and four spaces, and the x is a step of its own. Two
// undos therefore lead back to the first line, and one redo brings the line end and its spaces
// together.
TEST_F(EditorTest, UndoAndRedoByEveryKeyAndAnIndentedLineIsOneStep) {
    setText(QStringLiteral("int main() {|"));
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("x"));
    const QString typed = QStringLiteral("int main() {\n    x");
    ASSERT_EQ(editor.toPlainText(), typed);
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("int main() {"));
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("int main() {\n    "));
    QTest::keyClick(&editor, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor.toPlainText(), typed);
}

// Positions are counted without the |. In "f(a, (b))" the outer pair is at 1 and 8 and the inner
// at 5 and 7. With the cursor at 8 there is a bracket on each side of it, and the one before it,
// at 7, is taken, so the inner pair is marked.
TEST_F(EditorTest, TheBracketAtTheCursorAndItsMatchAreMarked) {
    const struct {
        const char* text; // | the cursor; the brackets to be marked are in the expected positions
        std::vector<int> marked;
        bool matched;
    } cases[] = {
        {"f|(a, (b))", {1, 8}, true},
        {"f(a, (b)|)", {5, 7}, true},      // the one just typed closes first
        {"f(a, (b))|", {1, 8}, true},
        {"{ x[1] = 2; |}", {0, 12}, true},
        {"|{ s = \"}\"; }", {0, 11}, true},   // in a string it is not a bracket
        {"|{ // }\n}", {0, 7}, true},         // nor in a comment
        {"|{ /* } */ c = '}'; }", {0, 19}, true},
        {"f(a|", {}, true},
        {"|(a", {0}, false},
        {"a)|", {1}, false},
        {"s = \"(|\"", {}, true},
        {"|{ n = 1'000; }", {0, 13}, true}, // a digit separator is no quote
        {"|( R\"(\")\" )", {0, 9}, true},    // nor a quote in a raw string
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        setText(QString::fromUtf8(c.text));
        const auto& marks = editor.marks(CodeEditor::Brackets);
        std::vector<int> at;
        for (const auto& m : marks) {
            EXPECT_EQ(m.cursor.selectionEnd() - m.cursor.selectionStart(), 1);
            at.push_back(m.cursor.selectionStart());
        }
        // Sorted because the order in which the pair is marked does not matter, only the places.
        std::sort(at.begin(), at.end());
        EXPECT_EQ(at, c.marked);
        if (!marks.isEmpty()) {
            const QColor shown = marks.first().format.background().color();
            // Checked only when something is marked, so rows that expect no mark say nothing by
            // their last field.
            EXPECT_EQ(shown.red() > shown.green(), !c.matched) << "a bracket without a match shows red";
        }
        // The marks are drawn as extra selections, and here no other kind is present, so the two
        // counts must agree.
        EXPECT_EQ(editor.extraSelections().size(), marks.size());
    }
}

TEST_F(EditorTest, ADiagnosticIsUnderlinedFromItsColumnToTheEndOfTheWordOrLine) {
    editor.setPlainText(QStringLiteral("int main() {\n    retrun x + 1;\n    int y = z;   \n}"));
    // Lines and columns count from 1, as compilers give them. In "    retrun x + 1;" the word
    // starts at column 5, its t is at 7 and the plus at 14. Places outside the text are pulled
    // back to the nearest visible character or line, so an odd position still leaves something
    // underlined.
    const struct {
        int line, column;
        const char* underlined;
    } cases[] = {
        {2, 5, "retrun"},           // the word at the column
        {2, 7, "trun"},             // from the column to the word's end
        {2, 14, "+ 1;"},           // not on a word: to the end of the line
        {3, 30, ";"},              // after the text: its last character
        {3, 0, "int y = z;"},      // no column: the line, without its blanks
        {9, 1, "}"},               // past the end: the last line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.underlined);
        // Replaces the diagnostics of the row before, which is why one range is expected each
        // time.
        editor.setDiagnostics({{Diagnostic::Error, c.line, c.column, QStringLiteral("m"), {}}});
        ASSERT_EQ(editor.diagnosticRanges().size(), 1);
        EXPECT_EQ(editor.diagnosticRanges()[0].selectedText(), QString::fromUtf8(c.underlined));
    }
    // The two Chinese characters take three bytes each in UTF-8. The plus is at byte 14, and with
    // two bytes too many for each of them it is at character 10.
    EXPECT_EQ(CodeEditor::columnFromBytes(QStringLiteral("s = \"你好\" + x;"), 14), 10);
    EXPECT_EQ(CodeEditor::columnFromBytes(QStringLiteral("abc"), 2), 2);
}

TEST_F(EditorTest, DiagnosticsAreMarkedInTheGutterUnderlinedAndExplained) {
    editor.setPlainText(QStringLiteral("int main() {\n    retrun 0;\n    int unused = 1;\n    (void)0;\n}"));
    editor.setDiagnostics({
        {Diagnostic::Error, 2, 5, QStringLiteral("'retrun' was not declared in this scope"),
         QStringLiteral("“retrun”这个名字没有声明过：是不是把 return 写错了？")},
        {Diagnostic::Warning, 3, 9, QStringLiteral("unused variable 'unused'"), QStringLiteral("变量定义了却没用过。")},
    });
    // Lets the pending layout and painting happen before places are asked for and the gutter is
    // pictured.
    QApplication::processEvents();

    // The underlines: a wave in each kind's colour, under the words meant.
    const auto& marks = editor.marks(CodeEditor::Diagnostics);
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].cursor.selectedText(), QStringLiteral("retrun"));
    EXPECT_EQ(marks[1].cursor.selectedText(), QStringLiteral("unused"));
    for (const auto& m : marks)
        EXPECT_EQ(m.format.underlineStyle(), QTextCharFormat::WaveUnderline);
    EXPECT_NE(marks[0].format.underlineColor(), marks[1].format.underlineColor());
    EXPECT_EQ(editor.extraSelections().size(), 2);

    // The tooltip over the word: the message and what it means.
    QTextCursor inWord(editor.document());
    inWord.setPosition(marks[0].cursor.selectionStart() + 2);
    // In the viewport's coordinates, which toolTipAt() is given here and which the help event sent
    // to the viewport below carries too.
    const QPoint over = editor.cursorRect(inWord).center();
    const QString tip = editor.toolTipAt(over);
    EXPECT_TRUE(tip.contains(QStringLiteral("'retrun' was not declared"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("是不是把 return 写错了")));
    EXPECT_FALSE(tip.contains(QStringLiteral("unused")));
    QHelpEvent help(QEvent::ToolTip, over, editor.viewport()->mapToGlobal(over));
    // Goes the way a resting mouse does, to show that the event leads to the same text as the
    // direct question.
    QApplication::sendEvent(editor.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), tip);
    QTextCursor elsewhere(editor.document()->findBlockByNumber(3));
    EXPECT_TRUE(editor.toolTipAt(editor.cursorRect(elsewhere).center() + QPoint(40, 0)).isEmpty());

    // The gutter: a red mark on line 2, an amber one on line 3, none on line 1.
    const QImage gutter = editor.gutter()->grab().toImage();
    auto has = [&](int line, const QColor& colour) {
        const QRect r = editor.gutterRect(line);
        EXPECT_FALSE(r.isEmpty());
        // On a high-density screen the picture has more pixels than the widget has units, so the
        // rows of the rectangle are scaled before they are looked up.
        const qreal dpr = gutter.devicePixelRatio();
        for (int y = int(r.top() * dpr); y < int(r.bottom() * dpr); ++y)
            for (int x = 0; x < gutter.width(); ++x)
                if (gutter.pixelColor(x, y).rgb() == colour.rgb())
                    return true;
        return false;
    };
    const QColor error = CodeEditor::colourOf(Diagnostic::Error);
    const QColor warning = CodeEditor::colourOf(Diagnostic::Warning);
    EXPECT_NE(error, warning);
    EXPECT_TRUE(has(2, error));
    EXPECT_FALSE(has(2, warning));
    EXPECT_TRUE(has(3, warning));
    EXPECT_FALSE(has(3, error));
    EXPECT_FALSE(has(1, error) || has(1, warning));
    EXPECT_TRUE(editor.gutterToolTipAt(editor.gutterRect(3).center().y()).contains(QStringLiteral("变量定义了却没用过")));

    // Marks follow the text as lines are added above them.
    editor.moveCursor(QTextCursor::Start);
    editor.textCursor().insertText(QStringLiteral("// new\n"));
    EXPECT_EQ(editor.diagnosticRanges()[0].selectedText(), QStringLiteral("retrun"));
    EXPECT_EQ(editor.diagnosticRanges()[0].block().blockNumber(), 2);

    // Gone again.
    editor.clearDiagnostics();
    EXPECT_TRUE(editor.marks(CodeEditor::Diagnostics).isEmpty());
    EXPECT_TRUE(editor.toolTipAt(over).isEmpty());
}

TEST_F(EditorTest, AJumpGoesToTheLineAndColumn) {
    // Two hundred lines cannot fit in a view 400 pixels high, so the last check passes only if the
    // jump has scrolled.
    editor.setPlainText(QString(QStringLiteral("line\n")).repeated(200) + QStringLiteral("    target here\n"));
    // Line and column count from 1 here, but blocks and positions in them from 0: 201 and 5 become
    // 200 and 4.
    editor.jumpTo(201, 5);
    EXPECT_EQ(editor.textCursor().blockNumber(), 200);
    EXPECT_EQ(editor.textCursor().positionInBlock(), 4);
    EXPECT_TRUE(editor.viewport()->rect().contains(editor.cursorRect()));
}

// The three kinds of mark share the editor's one list of extra selections. Setting or clearing one
// kind must leave the others in it, so the total is checked while they are all there and again
// after the glow has faded.
TEST_F(LearnerTest, TheGlowTheUnderlinesAndTheBracketsShowTogether) {
    auto pane = openPane();
    pane->showProgram(&entryNamed("Hello"));
    CodeEditor* editor = pane->text();
    // The number of line ends before the handler is its line counted from 0, as blocks are. The
    // diagnostic counts from 1 and so gets one more.
    const int line = int(editor->toPlainText().left(editor->toPlainText().indexOf(QStringLiteral("void Command1_Click("))).count(u'\n'));
    editor->setDiagnostics({{Diagnostic::Warning, line + 1, 10, QStringLiteral("w"), {}}});
    pane->glow(QStringLiteral("Command1_Click"), false);
    // The cursor after the handler's opening bracket.
    const QTextBlock b = editor->document()->findBlockByNumber(line);
    QTextCursor c(b);
    c.setPosition(b.position() + int(b.text().indexOf(u'(')) + 1);
    editor->setTextCursor(c);
    const qsizetype glow = editor->marks(CodeEditor::Glow).size();
    EXPECT_EQ(glow, 1);
    EXPECT_EQ(editor->marks(CodeEditor::Diagnostics).size(), 1);
    EXPECT_EQ(editor->marks(CodeEditor::Brackets).size(), 2);
    // One glow, one underline and the two brackets make four; without the glow three remain.
    EXPECT_EQ(editor->extraSelections().size(), 4);
    // The glow fades; the rest stays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->marks(CodeEditor::Glow).isEmpty(); }, 5000));
    EXPECT_EQ(editor->extraSelections().size(), 3);
}

TEST_F(LearnerTest, TheHandlersFollowTheEdits) {
    auto pane = openPane();
    pane->showProgram(&entryNamed("Hello"));
    QListWidget* strip = pane->handlerList();
    ASSERT_EQ(strip->count(), 1);
    const int before = pane->text()->toPlainText().split(u'\n').indexOf(QStringLiteral("    void Command1_Click() { EndProgram(); }"));
    // indexOf() gives -1 when the line is not there, which would make the line check at the end
    // meaningless.
    ASSERT_GE(before, 0);
    pane->text()->moveCursor(QTextCursor::Start);
    type(pane->text(), QStringLiteral("// one more line\n"));
    QTextCursor end(pane->text()->document());
    end.movePosition(QTextCursor::End);
    // Put in through a cursor and not as keys, so the editor's indentation does not add to the
    // blanks written here.
    end.insertText(QStringLiteral("\nstruct X {\n    void Timer1_Timer() {\n    }\n};\n"));
    // The list is brought up to date some time after an edit and not with it, so the test waits
    // for the second handler.
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->count() == 2; }, 5000));
    EXPECT_EQ(strip->item(1)->text(), QStringLiteral("Timer1_Timer"));
    ASSERT_TRUE(pane->jumpTo(QStringLiteral("Command1_Click")));
    // One line was typed above the handler, so it now stands one further down; both numbers count
    // from 0.
    EXPECT_EQ(pane->cursorLine(), before + 1);
}

// --- names and programs of one's own ---

TEST_F(LearnerTest, ANewProgramsNameIsCheckedBeforeAnythingIsWritten) {
    studio::LearnerStore store;
    ASSERT_TRUE(store.create(QStringLiteral("MyGame")));
    // As long as a name may be, of a character that takes three bytes in UTF-8: the limit is in
    // characters, not bytes.
    const QString longest(studio::kMaxNameLength, u'长');
    const QString accepted[] = {
        QStringLiteral("我的程序"), QStringLiteral("Game 2"), QStringLiteral("a"), QStringLiteral("x.y"),
        QStringLiteral("Hello2"), QStringLiteral("say \"hi\""), longest,
        QStringLiteral("a%1b"), QStringLiteral("🎈气球"), QStringLiteral("Cafe\u0301"),
        // Counted composed: the decomposed é is the 32nd character, not the 33rd.
        QString(studio::kMaxNameLength - 1, u'长') + QStringLiteral("e\u0301"),
    };
    for (const QString& name : accepted) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(store.whyRefused(name), QString());
    }
    // Each reason is a part of the message expected. A taken name is more than a program's own:
    // "hello" meets the executable Hello, and "WELCOME" the folder that the same program lies in.
    // Letter case makes no difference in either.
    const struct {
        QString name;
        const char* because;
    } refused[] = {
        {QString(), "不能是空的"},
        {QStringLiteral("   "), "不能是空的"},
        {longest + u'长', "最多 32 个字符，这个有 33 个"},
        {QStringLiteral("a/b"), "斜杠"},
        {QStringLiteral("a\\b"), "反斜杠"},
        {QStringLiteral(".."), "两个点"},
        {QStringLiteral("a..b"), "两个点"},
        {QStringLiteral("a\nb"), "控制字符"},
        {QStringLiteral("\t"), "控制字符"},
        {QStringLiteral("a") + QChar(0x7f), "控制字符"},
        {QStringLiteral("Hel\u200Blo"), "看不见的字符或改变文字方向的字符（这里有 U+200B）"},
        {QStringLiteral("abc\u202Edef"), "U+202E"},
        {QStringLiteral("a\u2066b\u2069"), "U+2066"},
        {QStringLiteral("\uFEFFname"), "U+FEFF"},
        {QStringLiteral("soft\u00ADhyphen"), "U+00AD"},
        {QStringLiteral("a\u2028b"), "U+2028"},
        {QStringLiteral("\u3164"), "U+3164"},
        {QStringLiteral("x") + QChar(0xD800), "U+D800"},
        {QStringLiteral("x\uE000"), "U+E000"},
        {QStringLiteral(".hidden"), "点开头"},
        {QStringLiteral(" lead"), "开头和结尾不能是空格"},
        {QStringLiteral("trail "), "开头和结尾不能是空格"},
        {QStringLiteral("hello"), "已经有叫“Hello”的程序了"},
        {QStringLiteral("计算器"), "已经有叫“计算器”的程序了"},
        {QStringLiteral("WELCOME"), "已经有叫“welcome”的程序了"},
        {QStringLiteral("mygame"), "已经有叫“MyGame”的程序了（名字不分大小写）"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name.toStdString());
        const QString why = store.whyRefused(r.name);
        EXPECT_TRUE(why.contains(QString::fromUtf8(r.because))) << why.toStdString();
        QString error;
        // create() makes the same check itself and gives the same reason, so a caller that did not
        // ask first is refused as well.
        EXPECT_FALSE(store.create(r.name, &error));
        EXPECT_EQ(error, why);
    }
    EXPECT_EQ(store.ownPrograms(), QStringList{QStringLiteral("MyGame")}) << "nothing else was written";
    // The folder is looked at directly too, since the store's own list could leave out something
    // that was written all the same.
    EXPECT_EQ(QDir(root + QStringLiteral("/own")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("MyGame")});
}

// The name is given as an e followed by a combining accent and must be stored with the single
// composed letter, in the list and on disk. Names that differ only in case, composition or
// full-width letters then count as the same, while "Cafe" without its accent is another name.
TEST_F(LearnerTest, NamesThatLookAlikeAreOneNameAndANewOneIsStoredComposed) {
    studio::LearnerStore store;
    const QString composed = QStringLiteral("Caf\u00E9");
    ASSERT_TRUE(store.create(QStringLiteral("Cafe\u0301")));
    EXPECT_EQ(store.ownPrograms(), QStringList{composed});
    EXPECT_EQ(QDir(root + QStringLiteral("/own")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{composed});
    EXPECT_TRUE(QFileInfo::exists(store.ownSource(composed)));
    const struct {
        QString name;
        const char* takenBy;
    } alike[] = {
        {composed, "Café"},
        {QStringLiteral("Cafe\u0301"), "Café"},
        {QStringLiteral("CAF\u00C9"), "Café"},
        {QStringLiteral("CAFE\u0301"), "Café"},
        {QStringLiteral("\uFF43\uFF41\uFF46\u00E9"), "Café"}, // full-width letters
        {QStringLiteral("\uFF28\uFF45\uFF4C\uFF4C\uFF4F"), "Hello"},
        {QStringLiteral("\uFF37\uFF25\uFF2C\uFF23\uFF2F\uFF2D\uFF25"), "welcome"},
        {QStringLiteral("Hello\uFE0F"), "Hello"}, // a variation selector changes no letter
    };
    for (const auto& a : alike) {
        SCOPED_TRACE(a.name.toStdString());
        EXPECT_TRUE(studio::sameName(a.name, QString::fromUtf8(a.takenBy)));
        const QString why = store.whyRefused(a.name);
        EXPECT_TRUE(why.contains(QStringLiteral("已经有叫“%1”的程序了").arg(QString::fromUtf8(a.takenBy)))) << why.toStdString();
    }
    for (const char* other : {"Cafe", "Café 2", "Hell"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(store.whyRefused(QString::fromUtf8(other)), QString());
    }

    // The dialog gives the name as it is stored.
    whenDialogShows([](QWidget* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("Nai\u0308ve"));
        clickButton(dialog, QStringLiteral("新建"));
    });
    // The dialog's result is compared in composed form, so a caller can use it to find the program
    // just made.
    EXPECT_EQ(studio::newProgramAsked(nullptr, store), QStringLiteral("Na\u00EFve"));
    EXPECT_TRUE(store.isOwn(QStringLiteral("Na\u00EFve")));
}

// Folders are put straight into the data folder, past the checks that create() makes. The store
// must apply the rules while reading: a folder whose name is taken or has an invisible character
// is not listed, and is reported with its reason.
TEST_F(LearnerTest, AFolderMadeByHandWithATakenOrInvisibleNameIsLeftOutAndSaidWhy) {
    const auto folder = [&](const QString& name) {
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/own/") + name));
        QFile f(root + QStringLiteral("/own/") + name + u'/' + name + QStringLiteral(".cpp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    // Of two names that are alike, one is listed and the other's reason names it. Mine and mine
    // side by side need a file system that tells case apart.
    const struct {
        QString name;
        const char* why; // empty when it is listed
    } cases[] = {
        {QStringLiteral("Hello"), "已经有叫“Hello”的程序了"},
        {QStringLiteral("welcome"), "已经有叫“welcome”的程序了"},
        {QStringLiteral("\uFF28ELLO"), "已经有叫“Hello”的程序了"},
        {QStringLiteral("Mine"), ""},
        {QStringLiteral("mine"), "已经有叫“Mine”的程序了"},
        {QStringLiteral("Cafe\u0301"), ""},
        {QStringLiteral("Caf\u00E9"), "已经有叫“Cafe\u0301”的程序了"},
        {QStringLiteral("ab\u202Ecd"), "U+202E"},
        {QStringLiteral("Game 2"), ""},
    };
    for (const auto& c : cases)
        folder(c.name);
    // Made after the folders, so that they are there whenever it looks for them.
    studio::LearnerStore store;
    QMap<QString, QString> leftOut;
    for (const studio::LearnerStore::LeftOut& f : store.leftOutFolders())
        leftOut.insert(QFileInfo(f.folder).fileName(), f.why);
    // Names are listed as they are on disk: the decomposed one is not composed here, unlike a name
    // given to create().
    EXPECT_EQ(store.ownPrograms(), (QStringList{QStringLiteral("Cafe\u0301"), QStringLiteral("Game 2"), QStringLiteral("Mine")}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // An empty reason means that the folder is expected in the list, so its first character is
        // the closing zero.
        EXPECT_EQ(store.isOwn(c.name), !*c.why);
        if (*c.why) {
            EXPECT_TRUE(leftOut.value(c.name).contains(QString::fromUtf8(c.why))) << leftOut.value(c.name).toStdString();
            EXPECT_FALSE(store.remove(c.name)) << "not listed, not the studio's to delete";
        }
    }
    // Nine folders less the three listed. The count shows that none was reported twice over or
    // without cause.
    EXPECT_EQ(leftOut.size(), 6);
}

TEST_F(LearnerTest, NewMakesAProgramFromTheTemplateThatShowsAndSaves) {
    auto pane = openPane();
    // A refused name keeps the button off and says why; an accepted one goes.
    whenDialogShows([](QWidget* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("name"));
        auto* reason = dialog->findChild<QLabel*>(QStringLiteral("reason"));
        ASSERT_TRUE(name && reason);
        QPushButton* ok = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("新建"))
                ok = b;
        ASSERT_TRUE(ok);
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(name, QStringLiteral("a/b"));
        EXPECT_TRUE(reason->text().contains(QStringLiteral("斜杠")));
        EXPECT_FALSE(ok->isEnabled());
        // The button is off, but Enter in the field could still accept a dialog, so that way is
        // tried too.
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible()) << "Enter does not take a refused name";
        name->setText(QStringLiteral("小游戏 \"一\""));
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_TRUE(reason->text().isEmpty());
        ok->click();
    });
    const std::optional<QString> made = studio::newProgramAsked(pane.get(), pane->store());
    const QString name = QStringLiteral("小游戏 \"一\"");
    ASSERT_EQ(made, name);
    EXPECT_EQ(pane->store().ownPrograms(), QStringList{name});
    const QString file = root + QStringLiteral("/own/") + name + u'/' + name + QStringLiteral(".cpp");
    EXPECT_EQ(pane->store().ownSource(name), file);

    const QString source = textOf(file);
    EXPECT_TRUE(source.startsWith(QStringLiteral("// 小游戏 \"一\": ")));
    EXPECT_TRUE(source.contains(QStringLiteral("#include <forms/forms.h>")));
    // In the comment at the top the name stands as typed, but inside a C++ string its quotes need
    // backslashes, or the new program would not compile.
    EXPECT_TRUE(source.contains(QStringLiteral(".Caption = \"小游戏 \\\"一\\\"\"")));
    EXPECT_TRUE(source.contains(QStringLiteral("FORMS_MAIN_FORM(Form1)")));
    // The template's own name must have been replaced wherever it stood.
    EXPECT_FALSE(source.contains(QStringLiteral("NewProgram")));
    const auto handlers = studio::findHandlers(source);
    ASSERT_EQ(handlers.size(), 1);
    EXPECT_EQ(handlers[0].name, QStringLiteral("Command1_Click"));
    // The template the build compiles is the one built in.
    EXPECT_EQ(studio::newProgramSource(QStringLiteral("NewProgram")),
              textOf(QStringLiteral(FORMS_LAUNCHER_DIR "/new_program.cpp")));

    pane->showOwnProgram(name);
    // A program of one's own has no catalogue entry: program() is null and ownProgram() holds the
    // name.
    EXPECT_EQ(pane->program(), nullptr);
    EXPECT_EQ(pane->ownProgram(), name);
    EXPECT_EQ(pane->shownFile(), file);
    EXPECT_FALSE(pane->text()->isReadOnly());
    EXPECT_EQ(pane->handlerList()->count(), 1);
    type(pane->text(), QStringLiteral("// mine\n"));
    ASSERT_TRUE(pane->save());
    EXPECT_EQ(textOf(file), QStringLiteral("// mine\n") + source);

    // Cancelled, nothing is made.
    whenDialogShows([](QWidget* dialog) { clickButton(dialog, QStringLiteral("取消")); });
    EXPECT_FALSE(studio::newProgramAsked(pane.get(), pane->store()).has_value());
    EXPECT_EQ(pane->store().ownPrograms().size(), 1);
}

TEST_F(LearnerTest, DeleteRemovesAProgramOfOnesOwnAfterAsking) {
    auto pane = openPane();
    studio::LearnerStore& store = pane->store();
    ASSERT_TRUE(store.create(QStringLiteral("Keep")));
    ASSERT_TRUE(store.create(QStringLiteral("Gone")));
    pane->showOwnProgram(QStringLiteral("Gone"));
    // Leaves an unsaved edit, so that the pane has something it could write back into the folder
    // after it is deleted.
    QTest::keyClicks(pane->text(), QStringLiteral("x"));

    whenDialogShows([](QWidget* box) { clickButton(box, QStringLiteral("取消")); });
    EXPECT_FALSE(studio::deleteAsked(pane.get(), *pane, pane->store(), QStringLiteral("Gone")));
    EXPECT_EQ(store.ownPrograms(), (QStringList{QStringLiteral("Gone"), QStringLiteral("Keep")}));

    whenDialogShows([](QWidget* box) {
        EXPECT_TRUE(box->findChild<QLabel*>() != nullptr);
        clickButton(box, QStringLiteral("删除"));
    });
    EXPECT_TRUE(studio::deleteAsked(pane.get(), *pane, pane->store(), QStringLiteral("Gone")));
    EXPECT_EQ(store.ownPrograms(), QStringList{QStringLiteral("Keep")});
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/own/Gone")));
    // The deleted program was the one shown, so the pane is left with no program and no file, and
    // nothing can be typed into it.
    EXPECT_TRUE(pane->ownProgram().isEmpty());
    EXPECT_TRUE(pane->shownFile().isEmpty());
    EXPECT_TRUE(pane->text()->isReadOnly());

    // Only programs of one's own, and only by name.
    for (const char* name : {"Hello", "welcome", "../own/Keep", "", "Nobody"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(studio::deleteAsked(pane.get(), *pane, pane->store(), QString::fromUtf8(name)));
        EXPECT_FALSE(store.remove(QString::fromUtf8(name)));
    }
    EXPECT_EQ(store.ownPrograms(), QStringList{QStringLiteral("Keep")});
    // The pane's end saves what is unsaved; it must not bring the deleted folder back by doing so.
    pane.reset();
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/own/Gone"))) << "closing does not bring it back";
}

TEST_F(LearnerTest, TheListShowsWhatIsChangedAndWhatIsOnesOwn) {
    studio::LearnerStore store;
    QTreeWidget list;
    list.setColumnCount(2);
    EXPECT_TRUE(studio::addOwnPrograms(&list, store).isEmpty());
    EXPECT_EQ(list.topLevelItemCount(), 0) << "no heading without programs";

    const CatalogueEntry& hello = entryNamed("Hello");
    auto* row = new QTreeWidgetItem(&list, {QStringLiteral("Hello"), QString::fromUtf8(hello.description)});
    studio::showChanged(row, hello, true);
    EXPECT_TRUE(row->text(1).contains(QStringLiteral("已修改")));
    EXPECT_EQ(row->text(0), QStringLiteral("Hello"));
    studio::showChanged(row, hello, false);
    EXPECT_EQ(row->text(1), QString::fromUtf8(hello.description));

    ASSERT_TRUE(store.create(QStringLiteral("b")));
    ASSERT_TRUE(store.create(QStringLiteral("A")));
    const auto rows = studio::addOwnPrograms(&list, store);
    // The row for Hello, the heading, and the two programs under it, as rows of the same level.
    ASSERT_EQ(list.topLevelItemCount(), 4);
    EXPECT_EQ(list.topLevelItem(1)->text(0), QStringLiteral("我的程序"));
    // The heading is a row like the others to the tree, so it must be kept from being chosen as a
    // program.
    EXPECT_FALSE(list.topLevelItem(1)->flags() & Qt::ItemIsSelectable);
    ASSERT_EQ(rows.size(), 2);
    // Created second but listed first: the order is by name. The name is kept in a role of its
    // own, apart from the text that the row shows.
    EXPECT_EQ(rows[0]->data(0, studio::OwnNameRole).toString(), QStringLiteral("A"));
    EXPECT_EQ(rows[1]->data(0, studio::OwnNameRole).toString(), QStringLiteral("b"));
}

TEST_F(LearnerTest, TheButtonsAskAndTellWhatTheyDid) {
    auto pane = openPane();
    // Declared after the pane it refers to, and so destroyed before it.
    studio::LearnerButtons buttons(pane->store(), *pane);
    QStringList told;
    buttons.onCreated = [&](const QString& name) { told.append(QStringLiteral("created ") + name); };
    buttons.onDeleted = [&](const QString& name) { told.append(QStringLiteral("deleted ") + name); };
    buttons.onReverted = [&] { told.append(QStringLiteral("reverted")); };

    pane->showProgram(&entryNamed("Hello"));
    // The test tells the buttons to look again after it has changed what the pane shows. After a
    // click on revert or delete they are checked without this call, as they must then follow by
    // themselves.
    buttons.update();
    EXPECT_FALSE(buttons.revertButton()->isEnabled());
    EXPECT_FALSE(buttons.deleteButton()->isEnabled());
    QTest::keyClicks(pane->text(), QStringLiteral("x"));
    buttons.update();
    EXPECT_TRUE(buttons.revertButton()->isEnabled());
    whenDialogShows([](QWidget* box) { clickButton(box, QStringLiteral("还原")); });
    buttons.revertButton()->click();
    EXPECT_FALSE(pane->isChanged());
    EXPECT_FALSE(buttons.revertButton()->isEnabled());

    whenDialogShows([](QWidget* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("Mine"));
        clickButton(dialog, QStringLiteral("新建"));
    });
    buttons.newButton()->click();
    // The pane is told to show the new program here, since the handler set above only notes the
    // name.
    pane->showOwnProgram(QStringLiteral("Mine"));
    buttons.update();
    EXPECT_TRUE(buttons.deleteButton()->isEnabled());
    whenDialogShows([](QWidget* box) { clickButton(box, QStringLiteral("删除")); });
    buttons.deleteButton()->click();
    // One entry for each confirmed action, in the order in which they were done.
    EXPECT_EQ(told, (QStringList{QStringLiteral("reverted"), QStringLiteral("created Mine"), QStringLiteral("deleted Mine")}));
    EXPECT_TRUE(pane->store().ownPrograms().isEmpty());
    EXPECT_FALSE(buttons.deleteButton()->isEnabled());
}

} // namespace
