#pragma once

// Where a program is, read from outside while it runs a handler that does
// not return: its main thread's backtrace, through the system's debugger
// (gdb -p <pid> -batch), bounded in time, its output read strictly.

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QProcess;

namespace studio {

// One frame of a backtrace, innermost first.
struct StackFrame {
    int number = 0;
    QString function; // as the debugger names it, its parameters left out: "Form1::Command1_Click"
    QString file;     // empty when the frame has no line information
    int line = 0;     // from 1; 0 without line information
    bool operator==(const StackFrame&) const = default;
};

// The frames of a debugger's `bt` output, or nothing when a frame line in it
// is not one (a cut, garbled or foreign output is never half believed).
// Lines that are not frames (the debugger's own words) are passed over.
std::optional<QList<StackFrame>> parseBacktrace(const QString& output);

// A function's own name, without its scope and parameters:
// "(anonymous namespace)::Form1::Command1_Click" -> "Command1_Click".
QString shortFunctionName(const QString& function);

// Where the program stands, for the learner: the handler's frame (the
// innermost one named `handler`), else the innermost frame in `sourceName`
// (the program's own file, by its name), with its line. Nothing when no
// frame of those has a line.
struct StackPlace {
    QString function; // its own name: "Command1_Click", "Pause"
    int line = 0;     // from 1
};
std::optional<StackPlace> placeIn(const QList<StackFrame>& frames, const QString& handler, const QString& sourceName);

// Reads a process's backtrace with a debugger started for it, one at a time.
class StackReader : public QObject {
public:
    explicit StackReader(QObject* parent = nullptr);
    ~StackReader() override;

    // The debugger to run; "gdb" (found on the PATH) unless told.
    void setDebugger(const QString& program) { debugger_ = program; }
    // How long it may take before it is killed.
    void setTimeout(int ms) { timeoutMs_ = ms; }
    static constexpr int kTimeoutMs = 10000;

    // Reads pid's main thread. `done` is called once, later, with the frames,
    // or with nothing and why (in Chinese) when they could not be read.
    void read(qint64 pid, std::function<void(const std::optional<QList<StackFrame>>& frames, const QString& why)> done);
    bool reading() const { return process_ != nullptr; }

private:
    void finish(const std::optional<QList<StackFrame>>& frames, const QString& why);

    QString debugger_ = QStringLiteral("gdb");
    int timeoutMs_ = kTimeoutMs;
    QProcess* process_ = nullptr;
    std::function<void(const std::optional<QList<StackFrame>>&, const QString&)> done_;
};

} // namespace studio
