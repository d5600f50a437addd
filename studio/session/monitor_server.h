#pragma once

#include "session/report.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace studio {

// The local socket the programs report to. It takes reports only from
// processes this studio started (the peer's pid, from the kernel, against
// the ones it was told of), and only after a greeting that names the program
// started there; everything else is refused. A started program has a few
// connections at most, so that none can take another's place. A connection
// is known by a number that is never reused.
class MonitorServer : public QObject {
public:
    // Listens in the user's runtime folder, or, with a folder given, there.
    explicit MonitorServer(QObject* parent = nullptr, const QString& folder = QString());
    ~MonitorServer() override;

    bool listening() const { return listenFd_ >= 0; }
    // The socket's path, for FORMS_MONITOR; empty when not listening.
    QString path() const { return path_; }
    // Why it does not listen, in words for the window.
    QString error() const { return error_; }

    // A process this studio started, as `program` (the name its greeting
    // must give), for the start `run`: its connections are taken.
    void expect(qint64 pid, const QString& program, quint64 run);
    // The process has ended: whatever it sent is read now, to its end, and
    // its connections close. Nothing of it comes after this returns.
    void drain(qint64 pid);

    // Called with each report of a trusted connection, in the order sent.
    std::function<void(quint64 connection, quint64 run, const Report& report)> onReport;
    // Why a connection of a started program was refused.
    enum class Refusal { TooMany, NotItsName };
    std::function<void(quint64 run, Refusal why)> onRefused;
    // A trusted connection has closed.
    std::function<void(quint64 connection)> onClosed;
    // A line of a trusted connection that is not a report.
    std::function<void()> onBadLine;

    // Writes one command line (its line end added) to a trusted connection,
    // without waiting: when the program does not take it now, or the line
    // is not a command (over kMaxCommandBytes, or holding a line end), it is
    // dropped. True when it went.
    bool send(quint64 connection, const QByteArray& line);

    qint64 refused() const { return refused_; }
    int connections() const { return int(connections_.size()); }
    // The connections whose greeting was taken.
    int greeted() const;

    // At most this many connections of one program are kept, and this many
    // in all; more are refused, those of a program before the total is reached.
    static constexpr int kMaxPerProgram = 4;
    static constexpr int kMaxConnections = 64;
    // The longest command a program takes, its line end included.
    static constexpr qsizetype kMaxCommandBytes = qsizetype(forms::channel::kMaxCommandBytes);
    // A folder with a socket in it of a studio that is gone: such sockets
    // are removed. The socket files look like monitor-<pid>.sock.
    static void removeStaleSockets(const QString& folder);
    // The user's runtime folder for the studio, made private; empty when none can be had.
    static QString runtimeFolder();

private:
    struct Connection {
        int fd = -1;
        quint64 id = 0;
        qint64 pid = 0;
        quint64 run = 0;       // 0 while held
        QString program;       // what its greeting must name
        QSocketNotifier* notifier = nullptr;
        QByteArray pending;
        bool skipping = false; // inside an oversized line: drop up to its end
        bool greeted = false;
        bool held = false;     // from a child not yet expected: not read for now
        qint64 heldSince = 0;
        QByteArray unsent;     // the end of a command the socket took only part of
    };

    void listenIn(const QString& folder);
    void acceptAll();
    void take(int fd);
    // Reads what is there, up to `budget` bytes; false once it closed.
    bool readFrom(Connection& c, qint64 budget);
    bool takeLine(Connection& c, const QByteArray& line);
    void close(quint64 id);
    void release(Connection& c);
    void checkHeld();
    // How many connections the start `run` has (or, with 0, the process pid
    // not yet expected), beside `except`.
    int countOf(quint64 run, qint64 pid, quint64 except = 0) const;
    // Reads the start's connections, so that those closed meanwhile go.
    void settle(quint64 run);
    void refuse(quint64 run, Refusal why);

    int listenFd_ = -1;
    QString path_;
    QString error_;
    QSocketNotifier* listenNotifier_ = nullptr;
    QTimer retry_;   // accept again after running out of descriptors
    QTimer held_;    // gives up on connections no started process owns
    QHash<quint64, std::shared_ptr<Connection>> connections_;
    struct Expected {
        QString program;
        quint64 run = 0;
    };
    QHash<qint64, Expected> expected_;
    quint64 nextId_ = 1;
    qint64 refused_ = 0;
};

} // namespace studio
