// GDB over its machine interface with nothing of the studio's between: the
// bare counterpart the debugger benchmarks measure the studio against.
#pragma once

#include "debugger/mi.h"
#include "debugger/program_terminal.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace studio::bench {

// Bare GDB: started as the session starts it, spoken to line by line, with
// nothing of the session's between.
class BareGdb {
public:
    BareGdb(const QString& program, const QString& printers, const QProcessEnvironment& environment) {
        terminal_.open();
        QStringList args = {"--interpreter=mi3", "-nx", "-q", "-eiex", "set python ignore-environment on", "-iex",
                            "set auto-load off", "-iex", "set debuginfod enabled off", "-ix", printers};
        gdb_.setProcessEnvironment(environment);
        gdb_.start(QStringLiteral("gdb"), args);
        gdb_.waitForStarted();
        for (const QByteArray& c : {QByteArray("-gdb-set mi-async on"), QByteArray("-gdb-set auto-solib-add off"),
                                    QByteArray("-gdb-set startup-with-shell off"), QByteArray("-enable-pretty-printing"),
                                    QByteArray("-gdb-set print elements 200"), QByteArray("-gdb-set print max-depth 3"),
                                    "-inferior-tty-set " + terminal_.device().toUtf8(),
                                    "-file-exec-and-symbols " + mi::quote(program.toUtf8())})
            call(c);
    }
    ~BareGdb() {
        gdb_.kill();
        gdb_.waitForFinished();
    }
    ProgramTerminal& terminal() { return terminal_; }
    // Sends a command and waits for its answer.
    mi::Record call(const QByteArray& command) {
        const quint64 token = next_++;
        gdb_.write(QByteArray::number(token) + command + '\n');
        mi::Record answer;
        readUntil([&](const mi::Record& r) {
            if (r.kind == mi::RecordKind::Result && r.token == token) {
                answer = r;
                return true;
            }
            return false;
        });
        return answer;
    }
    // Sends a command that runs the program and waits until it stops.
    void run(const QByteArray& command) {
        gdb_.write(QByteArray::number(next_++) + command + '\n');
        waitStopped();
    }
    void waitStopped() {
        readUntil([](const mi::Record& r) { return r.kind == mi::RecordKind::Exec && r.klass == "stopped"; });
    }

private:
    void readUntil(const std::function<bool(const mi::Record&)>& done) {
        while (true) {
            while (queue_.empty()) {
                if (!gdb_.waitForReadyRead(60000) && gdb_.state() != QProcess::Running)
                    return;
                for (QByteArray& l : lines_.feed(gdb_.readAllStandardOutput()))
                    queue_.push_back(std::move(l));
            }
            const QByteArray line = queue_.front();
            queue_.erase(queue_.begin());
            if (const auto r = mi::parse(line); r && done(*r))
                return;
        }
    }

    QProcess gdb_;
    ProgramTerminal terminal_;
    mi::LineSplitter lines_;
    std::vector<QByteArray> queue_;
    quint64 next_ = 1;
};

}  // namespace studio::bench
