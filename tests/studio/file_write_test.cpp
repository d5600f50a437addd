// The one write every file of the studio goes through: a write that cannot
// be done whole is refused with the real reason, and the old contents stay.
#include "base/file_write.h"
#include "own_mounts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <sys/stat.h>

namespace {

using studio::WriteFailure;
using studio::WriteStep;

const QByteArray kOld = QByteArray("// the old text, whole\n").repeated(40);
const QByteArray kNew = QByteArray("// the new text, longer than the old one\n").repeated(400);

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(cannot be read)");
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList leftovers(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral(".forms-save-*")}, QDir::Files | QDir::Hidden);
}

struct Refusal {
    const char* what;
    int error;
    const char* words;
    // Makes the write into dir (which holds old.cpp) fail; returns the file to
    // write and where the old text is to be found after it.
    std::function<std::pair<QString, QString>(const QString& dir)> prepare;
};

// The write is refused with the reason, the old text stays whole where it
// is, and nothing of the attempt is left.
void expectRefused(const Refusal& r, const QString& dir) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(QDir().mkpath(dir));
    put(dir + QStringLiteral("/old.cpp"), kOld);
    const auto [target, oldAt] = r.prepare(dir);
    WriteFailure failure;
    EXPECT_FALSE(studio::writeFileWhole(target, kNew, &failure));
    EXPECT_TRUE(failure);
    EXPECT_EQ(failure.error, r.error) << failure.reason.toStdString();
    EXPECT_TRUE(failure.reason.contains(QString::fromUtf8(r.words))) << failure.reason.toStdString();
    const QString message = failure.message();
    EXPECT_TRUE(message.contains(QString::fromUtf8(r.words))) << message.toStdString();
    EXPECT_TRUE(message.contains(QFileInfo(target).absolutePath())) << "the folder is named: " << message.toStdString();
    EXPECT_EQ(bytesOf(oldAt), kOld);
    if (QFileInfo(target).absoluteDir().exists()) {
        EXPECT_EQ(leftovers(QFileInfo(target).absolutePath()), QStringList());
    }
    studio::setWriteFault({});
}

// Faults that need no mount: a folder that went, a name too long, and the
// disk's refusals made at the step where the disk would make them.
TEST(FileWrite, ARefusedWriteSaysWhyAndLeavesTheOldTextWhole) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const auto faultAt = [](WriteStep at, int error) {
        return [at, error](const QString& dir) {
            studio::setWriteFault([=](const QString& path, WriteStep step) {
                return step == at && path.startsWith(dir) ? error : 0;
            });
            const QString old = dir + QStringLiteral("/old.cpp");
            return std::pair{old, old};
        };
    };
    const Refusal cases[] = {
        {"full disk, part way through", ENOSPC, "磁盘已满", faultAt(WriteStep::Write, ENOSPC)},
        {"over quota", EDQUOT, "磁盘已满", faultAt(WriteStep::Write, EDQUOT)},
        {"full when synced", ENOSPC, "磁盘已满", faultAt(WriteStep::Sync, ENOSPC)},
        {"read-only folder", EROFS, "文件夹是只读的", faultAt(WriteStep::Open, EROFS)},
        {"no permission", EACCES, "文件夹是只读的", faultAt(WriteStep::Open, EACCES)},
        {"disk error", EIO, "磁盘读写出错", faultAt(WriteStep::Sync, EIO)},
        {"folder removed", ENOENT, "文件夹不见了",
         [](const QString& dir) {
             // Moved away under the studio: the write does not make it again.
             const QString moved = dir + QStringLiteral(".moved");
             EXPECT_TRUE(QDir().rename(dir, moved));
             return std::pair{dir + QStringLiteral("/old.cpp"), moved + QStringLiteral("/old.cpp")};
         }},
        {"name too long", ENAMETOOLONG, "名字太长",
         [](const QString& dir) {
             return std::pair{dir + u'/' + QString(300, u'n') + QStringLiteral(".cpp"), dir + QStringLiteral("/old.cpp")};
         }},
    };
    int n = 0;
    for (const Refusal& r : cases) {
        const QString dir = tmp.filePath(QStringLiteral("case%1").arg(++n));
        expectRefused(r, dir);
        if (r.error == ENOENT) {
            EXPECT_FALSE(QFileInfo::exists(dir)) << "the folder is not made again";
        }
    }
}

// The same refusals from a real full disk and a real read-only file system.
TEST(FileWrite, ARealFullDiskAndARealReadOnlyDiskLeaveTheOldTextWhole) {
    FORMS_WITH_OWN_MOUNTS();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString full = tmp.filePath(QStringLiteral("full"));
    const QString readOnly = tmp.filePath(QStringLiteral("ro"));
    const own_mounts::Tmpfs fullDisk(full, "size=64k"), readOnlyDisk(readOnly, "size=64k");
    if (!fullDisk.ok() || !readOnlyDisk.ok())
        GTEST_SKIP();
    const Refusal cases[] = {
        {"full disk", ENOSPC, "磁盘已满",
         [](const QString& dir) {
             own_mounts::fill(dir);
             const QString old = dir + QStringLiteral("/old.cpp");
             return std::pair{old, old};
         }},
        {"read-only disk", EROFS, "文件夹是只读的",
         [](const QString& dir) {
             EXPECT_TRUE(own_mounts::remount(dir, "", MS_RDONLY));
             const QString old = dir + QStringLiteral("/old.cpp");
             return std::pair{old, old};
         }},
    };
    expectRefused(cases[0], full);
    expectRefused(cases[1], readOnly);
    // With room again, the same write goes through.
    ASSERT_TRUE(QFile::remove(full + QStringLiteral("/.filler")));
    EXPECT_TRUE(studio::writeFileWhole(full + QStringLiteral("/old.cpp"), kNew));
    EXPECT_EQ(bytesOf(full + QStringLiteral("/old.cpp")), kNew);
}

TEST(FileWrite, AWriteReplacesTheFileWholeKeepingItsPermissions) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString script = tmp.filePath(QStringLiteral("run.sh"));
    put(script, kOld);
    ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0750), 0);
    EXPECT_TRUE(studio::writeFileWhole(script, kNew));
    EXPECT_EQ(bytesOf(script), kNew);
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(script).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    // An empty text is a text too.
    const QString empty = tmp.filePath(QStringLiteral("empty.cpp"));
    EXPECT_TRUE(studio::writeFileWhole(empty, QByteArray()));
    EXPECT_TRUE(QFileInfo(empty).isFile());
    EXPECT_EQ(QFileInfo(empty).size(), 0);
    EXPECT_EQ(leftovers(tmp.path()), QStringList());
}

TEST(FileWrite, WhatAStudioKilledWhileSavingLeftGoesWithTheNextSave) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList());
    ASSERT_TRUE(gone.waitForStarted(5000));
    const qint64 dead = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(5000));
    const QString deadLeft = QStringLiteral(".forms-save-%1-7").arg(dead);
    // Another studio's, still running (this one), is not touched.
    const QString liveLeft = QStringLiteral(".forms-save-%1-999999").arg(QCoreApplication::applicationPid());
    put(tmp.filePath(deadLeft), "half a text");
    put(tmp.filePath(liveLeft), "being written");
    EXPECT_TRUE(studio::writeFileWhole(tmp.filePath(QStringLiteral("a.cpp")), kNew));
    EXPECT_EQ(leftovers(tmp.path()), QStringList{liveLeft});
}

} // namespace
