#pragma once

#include <QList>
#include <QString>

namespace studio {

// A signal that ended or stopped a program, in words: "段错误 (SIGSEGV，信号 11)".
QString signalText(int signal);

// How a program ended, as the status line and the monitor say it.
QString endText(const QString& program, int code, bool bySignal);

// Whether the process is stopped (by SIGSTOP, or a terminal's Ctrl+Z) now.
bool isStopped(qint64 pid);
// The process's parent, or -1 when it cannot be read.
qint64 parentOf(qint64 pid);
// The processes of the process group that have not ended (zombies aside).
QList<qint64> groupMembers(qint64 group);

} // namespace studio
