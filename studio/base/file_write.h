#pragma once

// The one way the studio writes a file. The toolkit's own save file can
// report success after a write the disk refused, leaving a cut or empty
// file; here every step is checked and the real error comes back.

#include <QByteArray>
#include <QString>

#include <functional>

namespace studio {

// Why a write failed: the system's error number, the folder, and the
// reason in plain Chinese ("磁盘已满", "文件夹是只读的", ...).
struct WriteFailure {
    int error = 0; // errno; 0 when nothing failed
    QString file;
    QString folder;
    QString reason;

    explicit operator bool() const { return error != 0; }
    // "没能保存 a.cpp：磁盘已满（文件夹 /x/y）"
    QString message() const;
};

// The reason for an errno, as the learner is told it.
QString writeReason(int error);

// Whether a write waits for the disk. Unsynced is for files that are
// checked whenever they are read back (the build cache's entries): a crash
// may leave one cut or missing, which its reader sees and does without.
enum class Sync { ToDisk, Unsynced };

// Writes bytes to a new file beside path (same folder), checks that every
// byte went out, syncs it to the disk, checks its size, and renames it over
// path; then syncs the folder. On any failure the new file is removed and
// path keeps its old contents whole. The folder must exist: a folder that
// went away is a failure, not something to make again.
bool writeFileWhole(const QString& path, const QByteArray& bytes, WriteFailure* failure = nullptr,
                    Sync sync = Sync::ToDisk);

// Makes the folder and its parents; false, with the reason, when it cannot.
bool makeFolder(const QString& folder, WriteFailure* failure = nullptr);

// For tests where no small file system can be mounted: the steps of a write
// at which a fault can be made to happen.
enum class WriteStep { Open, Write, Sync, Rename };
// Called at each step with the file being written; an errno it returns makes
// that step fail so (at Write, after half the bytes went out), 0 lets it
// run. Empty: no faults.
void setWriteFault(std::function<int(const QString& path, WriteStep step)> fault);

} // namespace studio
