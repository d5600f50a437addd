// Small file systems of a test's own: the test runs again in a child with
// a user and mount namespace of its own (unshare -Urm), where it mounts a
// tmpfs of a few kilobytes that it can fill or make read-only; the mounts go
// with the child. Where the system refuses namespaces or mounts, the test
// is skipped and the variants without mounts stand for it.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace own_mounts {

inline constexpr char kInside[] = "FORMS_TEST_OWN_MOUNTS";
inline constexpr char kRefused[] = "own-mounts: refused: ";

// Whether this process is the child, free to mount.
inline bool inside() {
    return qEnvironmentVariableIsSet(kInside);
}

enum class Run { Here, Done, Refused };

// In the test itself: runs it again in the child and reports its end there.
// Here: this is the child, and the test's body goes on.
inline Run runInside(std::string* why) {
    if (inside())
        return Run::Here;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kInside), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-Urm"), QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                              QString::fromUtf8(test->name()))});
    if (!child.waitForStarted(10000)) {
        *why = "unshare did not start";
        return Run::Refused;
    }
    child.waitForFinished(600000);
    const QByteArray out = child.readAll();
    if (out.contains("unshare failed") || out.contains(kRefused)) {
        const qsizetype at = out.indexOf(kRefused);
        *why = (at >= 0 ? out.mid(at, out.indexOf('\n', at) - at) : out.left(200)).toStdString();
        return Run::Refused;
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    return Run::Done;
}

// In the child: a tmpfs at dir (made if need be) with the options given
// ("size=64k", "nr_inodes=100"), taken away again when this goes, so that
// the test's folder can be removed. A refusal is said for the parent, which
// skips the test; the test checks ok() and skips itself.
class Tmpfs {
public:
    Tmpfs(QString dir, const QByteArray& options) : dir_(std::move(dir)) {
        QDir().mkpath(dir_);
        ok_ = ::mount("tmpfs", QFile::encodeName(dir_).constData(), "tmpfs", 0, options.constData()) == 0;
        if (!ok_) {
            const int error = errno;
            std::printf("%s%s\n", kRefused, std::strerror(error));
            std::fflush(stdout);
        }
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    ~Tmpfs() {
        if (ok_)
            ::umount2(QFile::encodeName(dir_).constData(), MNT_DETACH);
    }
    bool ok() const { return ok_; }

private:
    QString dir_;
    bool ok_ = false;
};

// Changes a mounted tmpfs: "ro", "rw", "nr_inodes=12".
inline bool remount(const QString& dir, const QByteArray& options, unsigned long flags = 0) {
    return ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", MS_REMOUNT | flags, options.constData()) == 0;
}

// Fills the file system holding dir until it takes not one more page: a
// file of the test's own in dir, to remove when the disk is to have room again.
inline QString fill(const QString& dir) {
    const QString big = QDir(dir).filePath(QStringLiteral(".filler"));
    const int fd = ::open(QFile::encodeName(big).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const QByteArray block(4096, 'f');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        ::close(fd);
    }
    return big;
}

// The inodes in use on the file system holding dir.
inline qint64 inodesInUse(const QString& dir) {
    struct statvfs s{};
    if (::statvfs(QFile::encodeName(dir).constData(), &s) != 0)
        return -1;
    return qint64(s.f_files) - qint64(s.f_ffree);
}

} // namespace own_mounts

// At a test's start: the rest of it runs in the child, or it is skipped
// where mounts are refused.
#define FORMS_WITH_OWN_MOUNTS()                                              \
    do {                                                                     \
        std::string why_;                                                    \
        const own_mounts::Run run_ = own_mounts::runInside(&why_);           \
        if (run_ == own_mounts::Run::Refused)                                \
            GTEST_SKIP() << "no mounts here: " << why_;                      \
        if (run_ == own_mounts::Run::Done)                                   \
            return;                                                          \
    } while (0)
