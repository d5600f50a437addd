// The studio on a disk that refuses a write: a learner's source, the first
// copy of a built-in program and an entry of the build cache each keep
// their old text whole, the learner is told in the window, the text stays
// in the editor unsaved and is saved once the disk has room; text that
// could not be saved goes only when the learner says so; F5 builds the text
// the editor shows. Each on the write's fault seam, and on a real small
// full file system where mounts are allowed.
#include "build/build_pane.h"
#include "programs/catalogue.h"
#include "editor/code_editor.h"
#include "monitor/event_monitor.h"
#include "base/file_write.h"
#include "studio_window.h"
#include "session/session.h"
#include "programs/learner_store.h"
#include "own_mounts.h"
#include "build/program_build.h"
#include "programs/learner_buttons.h"
#include "programs/program_list.h"
#include "editor/source_pane.h"
#include "studio_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>

#include <cerrno>
#include <memory>

namespace {

constexpr int kBuildMs = 120'000; // a loaded machine builds slowly
constexpr int kRetryWaitMs = 20'000; // the pane tries a failed save again every few seconds

using studio_support::whenDialogShows;

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void clickButton(QWidget* dialog, const QString& text) {
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == text) {
            b->click();
            return;
        }
    ADD_FAILURE() << "no button " << text.toStdString();
    // Not the question expected: it goes, so that the test ends.
    if (auto* box = qobject_cast<QDialog*>(dialog))
        box->done(QDialog::Rejected);
}

QString textOf(QWidget* box) {
    QStringList all;
    for (QLabel* l : box->findChildren<QLabel*>())
        all << l->text();
    return all.join(u'\n');
}

// The next question's text, answered with the button named.
void answerNext(QString* text, const QString& button) {
    whenDialogShows([text, button](QWidget* box) {
        if (text)
            *text = textOf(box);
        clickButton(box, button);
    });
}

// The next questions, one after another, each answered with its button.
void answerInTurn(QStringList buttons) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto last = std::make_shared<QPointer<QWidget>>();
    QObject::connect(poll, &QTimer::timeout, [poll, last, buttons]() mutable {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box == last->data() || !box->isVisible())
            return;
        *last = box;
        clickButton(box, buttons.takeFirst());
        if (buttons.isEmpty()) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
}

// A disk that is made full and given room again.
class Disk {
public:
    virtual ~Disk() = default;
    virtual void makeFull() = 0;
    virtual void makeRoom() = 0;
};

// Every write under a folder refused as a full disk refuses it, half-way.
class SeamDisk : public Disk {
public:
    explicit SeamDisk(QString under) : under_(std::move(under)) {}
    ~SeamDisk() override { studio::setWriteFault({}); }
    void makeFull() override {
        studio::setWriteFault([under = under_](const QString& path, studio::WriteStep step) {
            return step == studio::WriteStep::Write && path.startsWith(under) ? ENOSPC : 0;
        });
    }
    void makeRoom() override { studio::setWriteFault({}); }

private:
    QString under_;
};

// A real tmpfs, filled to its last page.
class TmpfsDisk : public Disk {
public:
    explicit TmpfsDisk(QString dir) : dir_(std::move(dir)) {}
    void makeFull() override { filler_ = own_mounts::fill(dir_); }
    void makeRoom() override { QFile::remove(filler_); }

private:
    QString dir_;
    QString filler_;
};

class StudioSave : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        studio_support::useOwnFolders(env, tmp.path());
        env.set("XDG_CACHE_HOME", QFile::encodeName(cacheRoot()));
        env.set("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("config"))));
        // A started program saves its window and ends: it ran, and it is gone.
        env.set("FORMS_SNAPSHOT", QFile::encodeName(tmp.filePath(QStringLiteral("shot.png"))));
        // A question no step of the test expected fails it instead of waiting for ever.
        unexpected.setInterval(500);
        QObject::connect(&unexpected, &QTimer::timeout, [this] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) {
                openFor = 0;
            } else if (++openFor > 40) {
                ADD_FAILURE() << "a question nobody answers: " << textOf(box).toStdString();
                if (auto* dialog = qobject_cast<QDialog*>(box))
                    dialog->done(QDialog::Rejected);
                openFor = 0;
            }
        });
        unexpected.start();
    }
    void TearDown() override {
        studio::setWriteFault({});
        window.reset();
    }

    QString dataRoot() const { return tmp.filePath(QStringLiteral("data")); }
    QString cacheRoot() const { return tmp.filePath(QStringLiteral("cache")); }

    void open() {
        window = std::make_unique<studio::StudioWindow>(QStringLiteral(FORMS_BIN_DIR));
        window->session()->setToolchain(studio::Toolchain::load(QStringLiteral(FORMS_BIN_DIR "/forms-toolchain.conf")));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    studio::SourcePane* pane() const { return window->sourcePane(); }
    studio::CodeEditor* editor() const { return pane()->text(); }
    QTreeWidgetItem* row(const QString& name) const {
        const auto found = window->programList()->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Clicks the program's row; what the pane does then is the test's to see.
    void click(const QString& name) {
        QTreeWidget* list = window->programList();
        QTreeWidgetItem* item = row(name);
        ASSERT_TRUE(item) << name.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }
    void choose(const QString& name) {
        click(name);
        ASSERT_EQ(window->programList()->currentItem(), row(name));
    }
    void ownProgram(const QString& name, const QString& source = QString()) {
        studio::LearnerStore& store = pane()->store();
        ASSERT_TRUE(store.create(name));
        if (!source.isEmpty()) {
            ASSERT_TRUE(studio::writeTextFile(store.ownSource(name), source));
        }
        window->refresh();
        choose(name);
    }
    // Types text at the start, a line end as Enter.
    void typeAtStart(const QString& text) {
        editor()->moveCursor(QTextCursor::Start);
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(editor(), Qt::Key_Return);
            QTest::keyClicks(editor(), lines[i]);
        }
    }
    void f5() { QTest::keyClick(window.get(), Qt::Key_F5); }
    ::testing::AssertionResult waitForState(const QString& part, int ms = kBuildMs) {
        if (QTest::qWaitFor([&] { return window->statusLine()->text().contains(part); }, ms))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the status line says " << window->statusLine()->text().toStdString()
                                             << "\n" << window->buildPane()->output()->toPlainText().toStdString();
    }
    QString monitorText() const {
        QStringList out;
        const QAbstractItemModel* m = window->monitor()->model();
        for (int i = 0; i < m->rowCount(); ++i)
            for (int c = 0; c < m->columnCount(); ++c)
                out.append(m->index(i, c).data().toString());
        return out.join(u'\n');
    }
    QStringList rowsUnder(const QString& heading) const {
        QStringList rows;
        QTreeWidget* list = window->buildPane()->diagnosticList();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* h = list->topLevelItem(i);
            if (h->text(0).startsWith(heading))
                for (int j = 0; j < h->childCount(); ++j)
                    rows.append(h->child(j)->text(2));
        }
        return rows;
    }
    // The pane says the save failed, why, and where.
    void expectToldFull(const QString& folder) {
        const QLabel* notice = pane()->notice();
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(notice->text().contains(QStringLiteral("磁盘已满"))) << notice->text().toStdString();
        EXPECT_TRUE(notice->text().contains(folder)) << notice->text().toStdString();
        EXPECT_TRUE(notice->text().contains(QStringLiteral("还没有保存"))) << notice->text().toStdString();
        EXPECT_TRUE(pane()->hasUnsavedEdits());
        EXPECT_TRUE(pane()->location()->text().contains(QStringLiteral("未保存")));
    }

    // A learner's source and the first change of a built-in program on a
    // disk that fills up, then has room again.
    void fullDiskKeepsTheOldText(Disk& disk) {
        // A program of one's own, saved once.
        ownProgram(QStringLiteral("Mine"));
        const QString file = pane()->shownFile();
        const QByteArray old = bytesOf(file);
        ASSERT_FALSE(old.isEmpty());
        disk.makeFull();
        typeAtStart(QStringLiteral("// one line more\n"));
        EXPECT_FALSE(pane()->save());
        EXPECT_EQ(bytesOf(file), old) << "the old text stays whole";
        expectToldFull(QFileInfo(file).absolutePath());
        EXPECT_TRUE(editor()->toPlainText().startsWith(QStringLiteral("// one line more\n")));
        // Each later save tries again, and is refused again.
        typeAtStart(QStringLiteral("//"));
        EXPECT_FALSE(pane()->save());
        EXPECT_EQ(bytesOf(file), old);
        // Choosing another program asks first; staying keeps the text and its row.
        QString asked;
        answerNext(&asked, QStringLiteral("留下"));
        click(QStringLiteral("Hello"));
        EXPECT_TRUE(asked.contains(QStringLiteral("磁盘已满"))) << asked.toStdString();
        EXPECT_EQ(pane()->ownProgram(), QStringLiteral("Mine"));
        EXPECT_EQ(window->programList()->currentItem(), row(QStringLiteral("Mine")));
        EXPECT_TRUE(editor()->toPlainText().startsWith(QStringLiteral("//// one line more\n")));
        // With room again it is saved without another keystroke, and the notice goes.
        disk.makeRoom();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane()->hasUnsavedEdits(); }, kRetryWaitMs));
        EXPECT_EQ(bytesOf(file), editor()->toPlainText().toUtf8());
        EXPECT_FALSE(pane()->notice()->isVisible()) << pane()->notice()->text().toStdString();

        // A built-in program with pictures: its first change makes the copy, here refused.
        choose(QStringLiteral("Wingle"));
        const QString builtIn = pane()->shownFile();
        const QByteArray asBuilt = bytesOf(builtIn);
        disk.makeFull();
        typeAtStart(QStringLiteral("// mine\n"));
        EXPECT_FALSE(pane()->isChanged()) << "no copy on a full disk";
        const studio::CatalogueEntry* entry = pane()->program();
        ASSERT_TRUE(entry);
        EXPECT_FALSE(QFileInfo::exists(pane()->store().copySource(*entry))) << "no cut copy either";
        EXPECT_FALSE(pane()->save());
        expectToldFull(QFileInfo(pane()->store().copySource(*entry)).absolutePath());
        EXPECT_EQ(bytesOf(builtIn), asBuilt);
        disk.makeRoom();
        EXPECT_TRUE(pane()->save());
        EXPECT_TRUE(pane()->isChanged());
        EXPECT_EQ(bytesOf(pane()->store().copySource(*entry)), editor()->toPlainText().toUtf8());
        EXPECT_FALSE(pane()->notice()->isVisible());
    }

    // The cache entry of a build whose key and log cannot be written: the
    // program still runs, the learner is told, the old log is whole, and
    // with room the next F5 builds again instead of trusting a cut key.
    void expectCacheRefusal(const QString& oldLog) {
        ASSERT_TRUE(waitForState(QStringLiteral("Cached 已结束，退出状态 0")));
        const QStringList warnings = rowsUnder(QStringLiteral("警告"));
        EXPECT_TRUE(warnings.join(u'\n').contains(QStringLiteral("缓存"))) << warnings.join(u'\n').toStdString();
        EXPECT_TRUE(warnings.join(u'\n').contains(QStringLiteral("磁盘已满"))) << warnings.join(u'\n').toStdString();
        const QString out = studio::ProgramBuilder::defaultOutputDir(pane()->shownFile());
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/Cached.key"))) << "no key for an entry not whole";
        if (!oldLog.isNull()) {
            EXPECT_EQ(QString::fromUtf8(bytesOf(out + QStringLiteral("/Cached.log"))), oldLog);
        }
        EXPECT_EQ(QDir(out).entryList({QStringLiteral(".forms-save-*")}, QDir::Files | QDir::Hidden), QStringList());
    }
    void expectBuiltAgainThenCached() {
        window->monitor()->clearButton()->click();
        f5();
        ASSERT_TRUE(waitForState(QStringLiteral("Cached 已结束，退出状态 0")));
        EXPECT_TRUE(monitorText().contains(QStringLiteral("构建好了"))) << monitorText().toStdString();
        EXPECT_TRUE(rowsUnder(QStringLiteral("警告")).isEmpty());
        window->monitor()->clearButton()->click();
        f5();
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitorText().contains(QStringLiteral("没有改动")); }, kBuildMs))
            << monitorText().toStdString();
    }

    QTemporaryDir tmp;
    studio_support::Environment env;
    std::unique_ptr<studio::StudioWindow> window;
    QTimer unexpected;
    int openFor = 0;
};

TEST_F(StudioSave, AFullDiskKeepsTheOldTextAndTheLearnerIsTold) {
    open();
    SeamDisk disk(dataRoot());
    fullDiskKeepsTheOldText(disk);
}

TEST_F(StudioSave, ARealFullDiskKeepsTheOldTextAndTheSettings) {
    FORMS_WITH_OWN_MOUNTS();
    const QString config = tmp.filePath(QStringLiteral("config"));
    const own_mounts::Tmpfs data(dataRoot(), "size=256k"), configDisk(config, "size=64k");
    if (!data.ok() || !configDisk.ok())
        GTEST_SKIP();
    open();
    TmpfsDisk disk(dataRoot());
    fullDiskKeepsTheOldText(disk);

    // The settings: written whole once, then refused whole on a full disk.
    ASSERT_TRUE(window->saveLayout());
    const QString settings = studio::StudioWindow::settingsFile();
    const QByteArray before = bytesOf(settings);
    ASSERT_TRUE(before.contains("textSize="));
    const QString filler = own_mounts::fill(config);
    pane()->setTextSize(pane()->textSize() + 2);
    QString error;
    EXPECT_FALSE(window->saveLayout(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("磁盘已满"))) << error.toStdString();
    EXPECT_EQ(bytesOf(settings), before);
    QFile::remove(filler);
    EXPECT_TRUE(window->saveLayout());
    EXPECT_NE(bytesOf(settings), before);
}

TEST_F(StudioSave, ACacheEntryThatCannotBeWrittenIsSaidAndBuiltAgainNextTime) {
    open();
    ownProgram(QStringLiteral("Cached"));
    studio::setWriteFault([cache = cacheRoot()](const QString& path, studio::WriteStep step) {
        const bool entry = path.endsWith(QStringLiteral(".key")) || path.endsWith(QStringLiteral(".log"));
        return step == studio::WriteStep::Write && entry && path.startsWith(cache) ? ENOSPC : 0;
    });
    f5();
    expectCacheRefusal(QString());
    studio::setWriteFault({});
    expectBuiltAgainThenCached();
}

TEST_F(StudioSave, ACacheEntryOnARealFullDiskIsSaidAndBuiltAgainNextTime) {
    FORMS_WITH_OWN_MOUNTS();
    const own_mounts::Tmpfs cache(cacheRoot(), "size=512m,nr_inodes=100000");
    if (!cache.ok())
        GTEST_SKIP();
    open();
    ownProgram(QStringLiteral("Cached"));
    f5();
    ASSERT_TRUE(waitForState(QStringLiteral("Cached 已结束，退出状态 0")));
    const QString out = studio::ProgramBuilder::defaultOutputDir(pane()->shownFile());
    const QString oldLog = QString::fromUtf8(bytesOf(out + QStringLiteral("/Cached.log")));
    // The old executable and key are held open, so that what the next build
    // unlinks still takes its place; then the disk has room for just one new
    // file, the compiler's, and none for the entry's key and log.
    QFile exe(out + QStringLiteral("/Cached")), key(out + QStringLiteral("/Cached.key"));
    ASSERT_TRUE(exe.open(QIODevice::ReadOnly));
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor(), QStringLiteral("// changed"));
    ASSERT_TRUE(pane()->save());
    const qint64 used = own_mounts::inodesInUse(cacheRoot());
    ASSERT_GT(used, 0);
    ASSERT_TRUE(own_mounts::remount(cacheRoot(), QByteArray("nr_inodes=") + QByteArray::number(used + 1)));
    window->monitor()->clearButton()->click();
    f5();
    expectCacheRefusal(oldLog);
    exe.close();
    key.close();
    ASSERT_TRUE(own_mounts::remount(cacheRoot(), "nr_inodes=100000"));
    expectBuiltAgainThenCached();
}

TEST_F(StudioSave, TextThatCouldNotBeSavedGoesOnlyWhenTheLearnerSaysSo) {
    open();
    SeamDisk disk(dataRoot());
    ownProgram(QStringLiteral("Other"));
    ownProgram(QStringLiteral("Mine"));
    const QString file = pane()->shownFile();
    const QByteArray old = bytesOf(file);
    disk.makeFull();
    typeAtStart(QStringLiteral("// kept?\n"));
    ASSERT_FALSE(pane()->save());

    // 再保存一次 while the disk is still full asks again; 留下 then stays.
    answerInTurn({QStringLiteral("再保存一次"), QStringLiteral("留下")});
    click(QStringLiteral("Other"));
    EXPECT_EQ(pane()->ownProgram(), QStringLiteral("Mine"));
    // Closing the window asks too, and staying keeps it open.
    answerNext(nullptr, QStringLiteral("留下"));
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(pane()->hasUnsavedEdits());
    // 删除 and 还原 say the unsaved text goes with them; 取消 keeps it.
    QString asked;
    answerNext(&asked, QStringLiteral("取消"));
    window->learnerButtons()->deleteButton()->click();
    EXPECT_TRUE(asked.contains(QStringLiteral("还没保存的修改"))) << asked.toStdString();
    EXPECT_TRUE(pane()->store().isOwn(QStringLiteral("Mine")));
    EXPECT_TRUE(editor()->toPlainText().startsWith(QStringLiteral("// kept?\n")));
    // 再保存一次 once the disk has room saves it and moves on.
    whenDialogShows([&disk](QWidget* box) {
        disk.makeRoom();
        clickButton(box, QStringLiteral("再保存一次"));
    });
    click(QStringLiteral("Other"));
    EXPECT_EQ(pane()->ownProgram(), QStringLiteral("Other"));
    EXPECT_TRUE(QString::fromUtf8(bytesOf(file)).startsWith(QStringLiteral("// kept?\n")));

    // Dropping leaves the file as it was.
    choose(QStringLiteral("Mine"));
    const QByteArray saved = bytesOf(file);
    disk.makeFull();
    typeAtStart(QStringLiteral("// dropped\n"));
    ASSERT_FALSE(pane()->save());
    answerNext(nullptr, QStringLiteral("不保存，丢掉修改"));
    click(QStringLiteral("Other"));
    EXPECT_EQ(pane()->ownProgram(), QStringLiteral("Other"));
    EXPECT_EQ(bytesOf(file), saved);
    EXPECT_NE(saved, old);

    // The built-in's copy: 还原 names the unsaved text too.
    disk.makeRoom();
    choose(QStringLiteral("Hello"));
    typeAtStart(QStringLiteral("// a"));
    ASSERT_TRUE(pane()->save());
    disk.makeFull();
    typeAtStart(QStringLiteral("// b"));
    answerNext(&asked, QStringLiteral("取消"));
    window->learnerButtons()->revertButton()->click();
    EXPECT_TRUE(asked.contains(QStringLiteral("还没保存的修改"))) << asked.toStdString();
    EXPECT_TRUE(pane()->isChanged());
    EXPECT_TRUE(editor()->toPlainText().startsWith(QStringLiteral("// b// a")));
    // Closing, told to drop, closes.
    answerNext(nullptr, QStringLiteral("不保存，丢掉修改"));
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(StudioSave, F5BuildsTheTextTheEditorShows) {
    open();
    // The disk's text does not build; the editor's, mended, does, though it
    // could not be saved.
    ownProgram(QStringLiteral("Shown"));
    const QString good = editor()->toPlainText();
    QString broken = good;
    broken.replace(QStringLiteral("Command1.Caption = \"你好！\";"), QStringLiteral("Command1.Caption = \"你好！\""));
    ASSERT_NE(broken, good);
    ASSERT_TRUE(studio::writeTextFile(pane()->shownFile(), broken));
    pane()->checkDisk();
    ASSERT_EQ(editor()->toPlainText(), broken);
    SeamDisk disk(dataRoot());
    disk.makeFull();
    QTextCursor c = editor()->textCursor();
    c.setPosition(int(broken.indexOf(QStringLiteral("\"你好！\"")) + 5));
    editor()->setTextCursor(c);
    QTest::keyClick(editor(), ';');
    ASSERT_EQ(editor()->toPlainText(), good);
    f5();
    ASSERT_TRUE(waitForState(QStringLiteral("Shown 已结束，退出状态 0")));
    EXPECT_TRUE(rowsUnder(QStringLiteral("错误")).isEmpty());
    EXPECT_EQ(bytesOf(pane()->shownFile()), broken.toUtf8()) << "still not saved";
    const QString out = studio::ProgramBuilder::defaultOutputDir(pane()->shownFile());
    EXPECT_EQ(QDir(out).entryList({QStringLiteral("*.cpp")}, QDir::Files | QDir::Hidden), QStringList())
        << "the text compiled is not left in the cache";
    disk.makeRoom();

    // Changed on disk by another editor and not yet seen: F5 first reads
    // it in, so what builds is what shows, its error at its line.
    ASSERT_TRUE(pane()->save());
    ASSERT_TRUE(studio::writeTextFile(pane()->shownFile(), broken));
    f5();
    EXPECT_EQ(editor()->toPlainText(), broken);
    ASSERT_TRUE(waitForState(QStringLiteral("Shown 没有构建成功")));
}

// F5 saves first; a save that makes the learner's copy at last (the first
// change could not make it) remakes the list's rows, and F5 carries on with
// the chosen program's new row.
TEST_F(StudioSave, F5AfterARefusedFirstCopyMakesTheCopyAndBuildsIt) {
    open();
    choose(QStringLiteral("Hello"));
    SeamDisk disk(dataRoot());
    disk.makeFull();
    typeAtStart(QStringLiteral("// mine\n"));
    ASSERT_FALSE(pane()->isChanged()) << "no copy on a full disk";
    disk.makeRoom();
    f5();
    EXPECT_TRUE(pane()->isChanged());
    ASSERT_TRUE(waitForState(QStringLiteral("Hello 已结束，退出状态 0")));
    EXPECT_TRUE(monitorText().contains(QStringLiteral("构建好了"))) << monitorText().toStdString();
    EXPECT_EQ(window->programList()->currentItem(), row(QStringLiteral("Hello")));
}

} // namespace
