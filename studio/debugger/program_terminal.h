#pragma once

// A terminal of the program's own (a pseudo-terminal): what it writes to
// standard output and standard error arrives here, apart from anything the
// debugger says, and is kept in a bounded buffer of lines. A program that
// writes without end costs a bounded amount of memory: the oldest lines go
// and are counted.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

class QSocketNotifier;

namespace studio {

class ProgramTerminal : public QObject {
public:
    struct Limits {
        int lines = 10000;        // kept, and delivered in one batch at most
        int lineBytes = 4096;     // a longer line is cut into pieces this long
        int batchMs = 40;         // how often new lines are delivered
        int partialMs = 200;      // a line with no end yet is delivered after this long with nothing more
    };

    explicit ProgramTerminal(QObject* parent = nullptr);
    ProgramTerminal(Limits limits, QObject* parent = nullptr);
    ~ProgramTerminal() override;

    // Takes effect at the next open().
    void setLimits(Limits limits);
    // Opens the terminal; false (with error()) when the system has none to give.
    bool open();
    bool isOpen() const { return master_ >= 0; }
    // The terminal's device, as the program is to open it ("/dev/pts/7").
    const QString& device() const { return device_; }
    QString error() const { return error_; }
    // Text for the program's standard input.
    bool write(const QByteArray& bytes);
    // Reads what is there now and delivers every line, ended or not.
    void flush();
    // Closes the terminal: a program still holding it is hung up.
    void close();

    // New lines, in order, at most every batchMs; dropped counts the lines
    // that left the buffer undelivered since the last call (a flood).
    std::function<void(const QStringList& lines, qint64 dropped)> onLines;

    // The newest lines kept, oldest first.
    QStringList lines() const;
    // Lines that left the buffer before anyone was given them, since open().
    qint64 droppedLines() const { return dropped_; }
    // Every line the program wrote, kept or not.
    qint64 totalLines() const { return total_; }

private:
    void readSome();
    void addLine(QByteArray line);
    void deliver();

    Limits limits_;
    int master_ = -1;
    int slave_ = -1;  // held, so that the terminal stays up between the program's opens
    QString device_;
    QString error_;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray partial_;
    QTimer batch_;
    QTimer partialTimer_;
    std::deque<QString> kept_;
    qsizetype undelivered_ = 0;  // the newest lines of kept_ not yet given to onLines
    qint64 pendingDropped_ = 0;
    qint64 dropped_ = 0;
    qint64 total_ = 0;
};

}  // namespace studio
