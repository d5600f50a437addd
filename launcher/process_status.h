#pragma once

#include <QString>

namespace launcher {

// A signal that ended or stopped a program, in words: "段错误 (SIGSEGV，信号 11)".
QString signalText(int signal);

// How a program ended, as the status line and the monitor say it.
QString endText(const QString& program, int code, bool bySignal);

// Whether the process is stopped (by SIGSTOP, or a terminal's Ctrl+Z) now.
bool isStopped(qint64 pid);

} // namespace launcher
