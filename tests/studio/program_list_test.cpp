/*
 * Tests the studio window's program list against a temporary folder filled with small shell
 * scripts that pose as built programs. The tests with programs lay out files first and then
 * construct a StudioWindow on that folder, so the rows reflect what was on disk at that moment,
 * until one test calls refresh() after a change. Starting a program is observed from outside: the
 * script leaves a marker file that the test waits for and reads. Two further tests check the
 * catalogue itself, its icons and its embedded sources, against the programs' source folders.
 */
#include "programs/catalogue.h"
#include "studio_window.h"
#include "editor/code_editor.h"
#include "editor/source_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <string_view>

namespace {

// A stand-in program: records the directory it was started in.
void writeFakeProgram(const QDir& dir, const QString& name, const QString& marker) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes to a .tmp name and renames it, so the marker appears under its final name
    // with its content complete; a test that polls for the file cannot read it half written. The
    // single arg() call fills all three %1 places. pwd -P prints the path with symbolic links
    // resolved.
    f.write(QStringLiteral("#!/bin/sh\npwd -P > '%1.tmp' && mv '%1.tmp' '%1'\n")
                .arg(dir.filePath(marker))
                .toUtf8());
    // Closing flushes the buffered script to disk and drops the write handle before the file
    // becomes executable.
    f.close();
    // The execute bits are added to the existing permissions, so the script stays readable for the
    // shell. A failed ASSERT here leaves this helper but not its caller, which goes on with the
    // failure recorded.
    ASSERT_TRUE(f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser));
}

// Looks for an exact match in the name column and gives null when there is none, so callers assert
// the result before using it. The tree keeps ownership of the row.
QTreeWidgetItem* rowNamed(QTreeWidget* list, const QString& name) {
    const auto found = list->findItems(name, Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.first();
}

class ProgramListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        dir.setPath(tmp.path());
        writeFakeProgram(dir, QStringLiteral("Hello"), QStringLiteral("hello.ran"));
        // The scripts are created with Hello first, while the tests expect 计算器 first, so the
        // expected order can come neither from creation nor from sorting by name.
        writeFakeProgram(dir, QStringLiteral("计算器"), QStringLiteral("calculator.ran"));
        // Not in the catalogue, and a catalogue name that is not executable.
        QFile(dir.filePath(QStringLiteral("stranger"))).open(QIODevice::WriteOnly);
        QFile(dir.filePath(QStringLiteral("car"))).open(QIODevice::WriteOnly);
    }

    // Removes the folder when the fixture is destroyed, which is after the window local to the
    // test body has gone.
    QTemporaryDir tmp;
    QDir dir;
};

TEST_F(ProgramListTest, ListsBuiltProgramsInCatalogueOrder) {
    studio::StudioWindow w(dir.path());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("编程工作室"));

    QTreeWidget* list = w.programList();
    // An ASSERT, because the loop below dereferences both rows without a null check.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    const struct {
        const char* name;
        const char* description;
    } expected[] = {
        {"计算器", "计算器：四则运算、百分比、正负号、清除"},
        {"Hello", "欢迎窗口：一句问候和一个退出按钮"},
    };
    for (int row = 0; row < 2; ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        EXPECT_EQ(item->text(0), QString::fromUtf8(expected[row].name));
        EXPECT_EQ(item->text(1), QString::fromUtf8(expected[row].description));
        EXPECT_FALSE(item->icon(0).isNull());
    }
    // The test has chosen no row itself, so the button must be usable as soon as the window is
    // built.
    EXPECT_TRUE(w.startButton()->isEnabled());
}

TEST_F(ProgramListTest, EveryWayOfActivatingARowStartsItInItsFolder) {
    studio::StudioWindow w(dir.path());
    w.show();
    // The double-click below takes its position from the laid-out rows, so the window has to be on
    // screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTreeWidget* list = w.programList();
    const QString marker = dir.filePath(QStringLiteral("hello.ran"));

    const struct {
        const char* how;
        std::function<void(QTreeWidgetItem*)> activate;
    } ways[] = {
        {"Enter", [&](QTreeWidgetItem*) { QTest::keyClick(list, Qt::Key_Return); }},
        {"double-click",
         [&](QTreeWidgetItem* item) {
             // A real double-click: press and release, then the double-click event.
             const QPoint at = list->visualItemRect(item).center();
             // visualItemRect() answers in viewport coordinates, so the events go to the viewport
             // and not to the tree itself.
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
         }},
        {"start button", [&](QTreeWidgetItem*) { QTest::mouseClick(w.startButton(), Qt::LeftButton); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        // A marker left by the previous way would satisfy the wait at once, and the current way
        // would pass without starting anything.
        QFile::remove(marker);
        QTreeWidgetItem* hello = rowNamed(list, QStringLiteral("Hello"));
        ASSERT_NE(hello, nullptr);
        list->setFocus();
        // Enter and the start button are given no row, so they act on the current one; the
        // double-click finds its row by position.
        list->setCurrentItem(hello);
        way.activate(hello);
        // The program runs as a separate process, so the test keeps the event loop going until the
        // marker appears, for at most five seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 5000));
        QFile f(marker);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // canonicalPath() resolves symbolic links as pwd -P does, so the two agree even where the
        // temporary folder is reached through a link. trimmed() drops the newline that pwd prints.
        EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed(), QDir(dir.path()).canonicalPath());
        EXPECT_TRUE(w.isVisible());
    }
    // Three starts of Hello must not have started its neighbour in the list.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("calculator.ran"))));
}

// A program whose last build failed stays listed, so that its source shows,
// but greyed, with the compiler's first error, and it cannot be started; the
// record wins over an executable an earlier build left. Once it builds again
// it is an ordinary row, and still the chosen one.
TEST_F(ProgramListTest, AProgramWhoseBuildFailedIsListedAsNotBuiltWithItsError) {
    const QString helloError = QStringLiteral("programs/welcome/welcome.cpp:23:42: error: expected ‘;’ before ‘}’ token");
    const QString carError = QStringLiteral("car_drive.cpp:(.text+0x2a): undefined reference to `Nowhere()'");
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".forms-build")));
    // Writes a failure record in the form the list reads: for car, the file
    // .forms-build/car.failed holding the error and a newline. The rows are later compared with
    // the error without that newline.
    auto record = [&](const QString& name, const QString& error) {
        QFile f(dir.filePath(QStringLiteral(".forms-build/%1.failed").arg(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((error + QLatin1Char('\n')).toUtf8());
    };
    record(QStringLiteral("Hello"), helloError); // its executable is still there
    record(QStringLiteral("car"), carError);     // not an executable

    studio::StudioWindow w(dir.path());
    QTreeWidget* list = w.programList();
    const QColor builtColour = list->palette().color(QPalette::Active, QPalette::Text);
    const QColor grey = list->palette().color(QPalette::Disabled, QPalette::Text);
    // If the palette used one colour for both states, the grey checks below could not tell a
    // failed row from a built one.
    ASSERT_NE(builtColour, grey);
    const struct {
        const char* name;
        QString error; // empty: built
    } expected[] = {
        {"计算器", {}},
        {"car", carError},
        {"Hello", helloError},
    };
    ASSERT_EQ(list->topLevelItemCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const auto& e = expected[row];
        SCOPED_TRACE(e.name);
        QTreeWidgetItem* item = list->topLevelItem(row);
        EXPECT_EQ(item->text(0), QString::fromUtf8(e.name));
        EXPECT_FALSE(item->icon(0).isNull());
        // Making the row current is what updates the source pane and the start button, so the
        // checks on both must come after it.
        list->setCurrentItem(item);
        ASSERT_NE(w.sourcePane()->program(), nullptr);
        EXPECT_EQ(QString::fromUtf8(w.sourcePane()->program()->executable), QString::fromUtf8(e.name));
        if (e.error.isEmpty()) {
            // 构建 is part of the failure text 没有构建成功, so its absence shows that the row carries no
            // failure message.
            EXPECT_FALSE(item->text(1).contains(QStringLiteral("构建")));
            EXPECT_TRUE(w.startButton()->isEnabled());
            continue;
        }
        EXPECT_EQ(item->text(1), QStringLiteral("没有构建成功：") + e.error);
        EXPECT_EQ(item->toolTip(1), e.error);
        EXPECT_EQ(item->foreground(0).color(), grey);
        EXPECT_EQ(item->foreground(1).color(), grey);
        EXPECT_FALSE(w.startButton()->isEnabled());
        // Calls start() directly, since a disabled button alone would not show that the list
        // itself refuses a failed program.
        EXPECT_FALSE(w.programList()->start(item));
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("hello.ran"))));

    // Hello builds again: the build removes its record.
    list->setCurrentItem(list->topLevelItem(2));
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral(".forms-build/Hello.failed"))));
    w.refresh();
    // The row is looked up again by name, so the test does not depend on whether refresh() keeps
    // the old item objects.
    QTreeWidgetItem* hello = rowNamed(list, QStringLiteral("Hello"));
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(list->currentItem(), hello);
    EXPECT_EQ(hello->text(1), QStringLiteral("欢迎窗口：一句问候和一个退出按钮"));
    EXPECT_NE(hello->foreground(0).color(), grey);
    EXPECT_TRUE(w.startButton()->isEnabled());
    // The record for car is still on disk, so the refresh must leave that row failed.
    EXPECT_EQ(rowNamed(list, QStringLiteral("car"))->toolTip(1), carError);
}

TEST(ProgramList, EmptyDirectorySaysNothingIsBuilt) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    studio::StudioWindow w(empty.path());
    QTreeWidget* list = w.programList();
    // An empty folder still gives one row, which holds a message in place of a program and can be
    // neither selected nor started.
    ASSERT_EQ(list->topLevelItemCount(), 1);
    QTreeWidgetItem* line = list->topLevelItem(0);
    EXPECT_EQ(line->text(0), studio::nothingBuiltText());
    EXPECT_FALSE(line->flags() & Qt::ItemIsSelectable);
    EXPECT_FALSE(w.startButton()->isEnabled());
    EXPECT_FALSE(w.programList()->start(line));
}

TEST(ProgramList, EveryCatalogueEntryHasAnIcon) {
    for (const auto& entry : studio::catalogue) {
        SCOPED_TRACE(entry.executable);
        const QIcon icon = studio::programIcon(entry);
        ASSERT_FALSE(icon.isNull());
        EXPECT_FALSE(icon.pixmap(32, 32).isNull());
    }
    // The drawn icon keeps its corners clear and fills the middle with the colour.
    const auto& hello = *std::find_if(studio::catalogue.begin(), studio::catalogue.end(),
                                      [](const auto& e) { return e.executable == std::string_view("Hello"); });
    // The lookup above is dereferenced without a check, so the catalogue must keep an entry whose
    // executable is Hello.
    const QImage drawn = studio::drawnIcon(hello).toImage();
    EXPECT_EQ(drawn.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0);
    // The mask drops the alpha byte before comparing: a pixel of 0xff336699 becomes 0x336699, the
    // form without alpha in which the entry's colour is compared.
    EXPECT_EQ(drawn.pixel(4, 16) & 0xffffff, hello.colour);
}

// The studio carries each program's source as the build found it, so what
// it shows is the code that runs.
TEST(ProgramList, EveryCatalogueEntryCarriesTheSourceItWasBuiltFrom) {
    // Every folder of programs/ that holds a program is in the catalogue,
    // once, and every one of programs/examples/ as an example.
    const auto foldersUnder = [](const QString& path) {
        // A folder counts when a .cpp file lies directly in it. A folder that holds nothing but
        // subfolders is skipped, which keeps examples out of the list of programs.
        QStringList folders;
        const QDir programs(path);
        for (const QString& folder : programs.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            if (!QDir(programs.filePath(folder)).entryList({QStringLiteral("*.cpp")}, QDir::Files).isEmpty())
                folders.append(folder);
        return folders;
    };
    const QString examplesDir = QStringLiteral(FORMS_PROGRAMS_DIR "/examples");
    QStringList catalogued, examples;
    for (const auto& entry : studio::catalogue)
        (entry.example ? examples : catalogued).append(QString::fromUtf8(entry.folder));
    // The catalogue has its own display order, so both lists are sorted to match the name order of
    // the folder listing. Duplicates stay in, so a folder entered twice makes the comparison fail.
    catalogued.sort();
    examples.sort();
    // Two empty lists would compare equal, so a wrong folder path together with an empty catalogue
    // must not pass.
    ASSERT_FALSE(catalogued.isEmpty());
    EXPECT_EQ(catalogued, foldersUnder(QStringLiteral(FORMS_PROGRAMS_DIR)));
    EXPECT_EQ(examples, foldersUnder(examplesDir));
    // Adding or removing an example means changing this number too.
    EXPECT_EQ(examples.size(), 3);
    for (const auto& entry : studio::catalogue) {
        SCOPED_TRACE(entry.executable);
        QFile embedded(QString::fromUtf8(entry.source));
        ASSERT_TRUE(embedded.open(QIODevice::ReadOnly));
        QFile original(QStringLiteral("%1/%2/%3")
                           .arg(entry.example ? examplesDir : QStringLiteral(FORMS_PROGRAMS_DIR),
                                QString::fromUtf8(entry.folder), QFileInfo(embedded).fileName()));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        // The comparison is byte for byte, so a source edited after the build that embedded it
        // fails here until the next build.
        EXPECT_EQ(embedded.readAll(), original.readAll());
    }
}

// The examples stand under a heading of their own, after the programs and
// before the learner's: not among the programs, each with its icon, and
// choosing one shows its source.
TEST_F(ProgramListTest, TheExamplesStandUnderAHeadingOfTheirOwn) {
    writeFakeProgram(dir, QStringLiteral("Greeter"), QStringLiteral("greeter.ran"));
    writeFakeProgram(dir, QStringLiteral("Typerace"), QStringLiteral("typerace.ran"));
    studio::StudioWindow w(dir.path());
    QTreeWidget* list = w.programList();
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows.append(list->topLevelItem(i)->text(0));
    // Only two examples were written to the folder, so just those two follow the heading, and no
    // heading for the learner's programs appears.
    EXPECT_EQ(rows, QStringList({"计算器", "Hello", "示例", "Greeter", "Typerace"}));
    QTreeWidgetItem* heading = list->topLevelItem(2);
    EXPECT_FALSE(heading->flags() & Qt::ItemIsSelectable) << "a heading is not one to choose";
    // A null key marks the heading as a row that stands for no program.
    EXPECT_TRUE(studio::keyOf(heading).isNull());
    QTreeWidgetItem* greeter = rowNamed(list, QStringLiteral("Greeter"));
    ASSERT_NE(greeter, nullptr);
    EXPECT_FALSE(greeter->icon(0).isNull());
    EXPECT_TRUE(greeter->text(1).contains(QStringLiteral("文本框")));
    list->setCurrentItem(greeter);
    EXPECT_TRUE(w.sourcePane()->text()->toPlainText().contains(QStringLiteral("row::TextBox")));
    EXPECT_TRUE(w.startButton()->isEnabled());
}

} // namespace
