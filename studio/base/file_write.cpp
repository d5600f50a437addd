/*
 * Saves a file by building the new version under a temporary name in the target's folder and
 * renaming it into place once it is complete. writeFileWhole runs the steps in a fixed order and
 * leans on the helpers above it for leftovers, names and the byte loop. An errno is caught right
 * where a step fails and goes through fail, which fills the caller's WriteFailure with a readable
 * reason. At four of the steps faultAt asks a process-wide hook whether to pretend a failure.
 * makeFolder stands apart and has to run first when the folder may not exist.
 */
#include "base/file_write.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace studio {

namespace {

// A static inside the function is built at first use, so the hook works whatever the order of
// static initialisation. It has no lock: set it while no other thread is saving.
std::function<int(const QString&, WriteStep)>& writeFault() {
    static std::function<int(const QString&, WriteStep)> fault;
    return fault;
}

// The test comes first because calling an empty std::function throws.
int faultAt(const QString& path, WriteStep step) {
    return writeFault() ? writeFault()(path, step) : 0;
}

// A temporary file's name is short whatever the target's, so that a target
// whose name is too long fails at the rename, with that reason, and the
// prefix tells the studio's leftovers from anything else in the folder.
constexpr char kTempPrefix[] = ".forms-save-";

// Gives names such as .forms-save-1234-1. The process id keeps two running studios apart, the
// atomic counter keeps threads and repeated saves apart, and removeLeftovers reads the id back, so
// the two functions must agree on the form.
QString tempName(const QString& folder) {
    static std::atomic<unsigned> counter{0};
    return folder + u'/' + QString::fromLatin1(kTempPrefix) +
           QStringLiteral("%1-%2").arg(QString::number(QCoreApplication::applicationPid()), QString::number(++counter));
}

// What a studio killed in the middle of a save left in the folder.
void removeLeftovers(const QString& folder) {
    const QString prefix = QString::fromLatin1(kTempPrefix);
    // The names begin with a dot, so without QDir::Hidden the listing would leave them out.
    const QStringList found = QDir(folder).entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : found) {
        // From .forms-save-1234-7 the prefix is cut to leave 1234-7, and the part before the first
        // dash is 1234.
        const QString pid = name.mid(prefix.size()).section(u'-', 0, 0);
        bool ok = false;
        const long value = pid.toLong(&ok);
        // Signal 0 sends nothing and just asks whether the process exists. ESRCH alone means it is
        // gone; EPERM means it runs under another user, and its file stays. Ids of 0 or below
        // would address process groups, hence the test. This process exists too, so a save under
        // way in another thread keeps its file.
        if (ok && value > 0 && ::kill(pid_t(value), 0) != 0 && errno == ESRCH)
            QFile::remove(folder + u'/' + name);
    }
}

bool fail(WriteFailure* failure, const QString& path, int error) {
    if (failure) {
        const QFileInfo info(path);
        // WriteFailure counts 0 as no failure, so an unknown error becomes EIO and still reads as
        // one.
        failure->error = error ? error : EIO;
        failure->file = info.fileName();
        failure->folder = info.absolutePath();
        failure->reason = writeReason(failure->error);
    }
    return false;
}

bool writeAll(int fd, const char* data, qsizetype size, const QString& path, int* error) {
    qsizetype done = 0;
    if (const int fault = faultAt(path, WriteStep::Write)) {
        // A disk that fills up part way: half goes out, then the refusal.
        const qsizetype half = size / 2;
        while (done < half) {
            const ssize_t n = ::write(fd, data + done, size_t(half - done));
            if (n <= 0)
                break;
            done += n;
        }
        *error = fault;
        return false;
    }
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0) {
            // A signal came before any byte was taken; the same piece is tried again.
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        if (n == 0) { // a regular file that takes nothing is as good as full
            *error = ENOSPC;
            return false;
        }
        // write may take fewer bytes than offered, so the loop goes on from what was really taken.
        done += n;
    }
    // Empty content skips the loop and succeeds, which makes an empty file.
    return true;
}

} // namespace

QString writeReason(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘已满");
    case EROFS:
    case EACCES:
    case EPERM: return QStringLiteral("文件夹是只读的");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("文件夹不见了");
    case ENAMETOOLONG: return QStringLiteral("名字太长");
    case EIO: return QStringLiteral("磁盘读写出错");
    case EMFILE:
    case ENFILE: return QStringLiteral("同时打开的文件太多");
    case EISDIR: return QStringLiteral("那里是一个文件夹，不是文件");
    default: break;
    }
    return QStringLiteral("系统报告错误：%1").arg(QString::fromLocal8Bit(std::strerror(error)));
}

QString WriteFailure::message() const {
    return QStringLiteral("没能保存 %1：%2（文件夹 %3）").arg(file, reason, QDir::toNativeSeparators(folder));
}

bool makeFolder(const QString& folder, WriteFailure* failure) {
    // Makes the path absolute and resolves dots, so /a/b/../c creates a and c but not b.
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString at;
    for (const QString& part : clean.split(u'/', Qt::SkipEmptyParts)) {
        at += u'/' + part;
        const QByteArray name = QFile::encodeName(at);
        // Tries to create first and looks afterwards, so a folder that another process makes at
        // the same moment is no error.
        if (::mkdir(name.constData(), 0777) == 0 || errno == EEXIST) {
            struct stat st{};
            // EEXIST is also reported for a plain file, so the type is checked. stat follows
            // links, and a link to a folder is accepted.
            if (::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
            return fail(failure, at, ENOTDIR);
        }
        return fail(failure, at, errno);
    }
    return true;
}

bool writeFileWhole(const QString& path, const QByteArray& bytes, WriteFailure* failure, Sync sync) {
    // Clears what an earlier save left in a reused WriteFailure.
    if (failure)
        *failure = {};
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    if (const int fault = faultAt(path, WriteStep::Open))
        return fail(failure, path, fault);
    removeLeftovers(folder);

    const QString temp = tempName(folder);
    const QByteArray tempPath = QFile::encodeName(temp);
    // O_EXCL fails on a name already taken instead of writing into that file, and O_CLOEXEC keeps
    // the descriptor out of programs started meanwhile.
    const int fd = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(failure, path, errno);
    int error = 0;
    // Captures by reference, so error must be set before the call. It is a saved copy because
    // close and unlink may change errno.
    const auto giveUp = [&] {
        ::close(fd);
        ::unlink(tempPath.constData());
        return fail(failure, path, error);
    };
    // The new version keeps the old one's permissions.
    struct stat old{};
    // For a first save stat fails and the file keeps 0666 less the umask. The mask 07777 leaves
    // out the file type bits in st_mode.
    if (::stat(target.constData(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    if (!writeAll(fd, bytes.constData(), bytes.size(), path, &error))
        return giveUp();
    if (const int fault = faultAt(path, WriteStep::Sync)) {
        error = fault;
        return giveUp();
    }
    // The contents must reach the disk before the rename; otherwise a crash could leave the final
    // name on a file without its data. Unsynced skips the loop, and an interrupted fsync is
    // repeated.
    while (sync == Sync::ToDisk && ::fsync(fd) != 0) {
        if (errno != EINTR) {
            error = errno;
            return giveUp();
        }
    }
    struct stat written{};
    if (::fstat(fd, &written) != 0) {
        error = errno;
        return giveUp();
    }
    if (written.st_size != bytes.size()) {
        error = EIO;
        return giveUp();
    }
    // Some file systems tell of a lost write only when the file is closed.
    if (::close(fd) != 0 && errno != EINTR) {
        // giveUp does not fit here: the descriptor is already closed, and a second close could hit
        // one that another thread has just opened.
        error = errno;
        ::unlink(tempPath.constData());
        return fail(failure, path, error);
    }
    if (const int fault = faultAt(path, WriteStep::Rename)) {
        ::unlink(tempPath.constData());
        return fail(failure, path, fault);
    }
    // rename swaps the name in one step, so a reader finds either the old file or the new one, and
    // not a mixture.
    if (::rename(tempPath.constData(), target.constData()) != 0) {
        error = errno;
        ::unlink(tempPath.constData());
        return fail(failure, path, error);
    }
    if (sync == Sync::Unsynced)
        return true;
    // The rename itself reaches the disk only with the folder.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        // EINVAL and ENOTSUP come from file systems that cannot sync a folder, and are not counted
        // as failures.
        const bool synced = ::fsync(dir) == 0 || errno == EINVAL || errno == ENOTSUP;
        // Saved before close can overwrite errno.
        error = errno;
        ::close(dir);
        if (!synced)
            return fail(failure, path, error);
    }
    return true;
}

void setWriteFault(std::function<int(const QString& path, WriteStep step)> fault) {
    // Passing an empty function turns the faults off again.
    writeFault() = std::move(fault);
}

} // namespace studio
