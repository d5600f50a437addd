#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLocalServer;
class QLocalSocket;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace launcher {

// One line a program sends (see the runtime's monitor for the format).
struct Report {
    enum Kind { Greeting, Event, Error } kind = Event;
    double ms = 0;        // since the program started
    QString control;
    int index = -1;       // -1 outside a control array
    QString event;
    QString handler;
    qint64 micros = 0;    // how long the handler ran
    QString message;      // an error's text; a greeting's program name
    qint64 pid = 0;       // a greeting's process id
};

// Longer lines are not reports; they are dropped unread.
inline constexpr qsizetype kMaxReportBytes = 1024;

// The report in one line (without its line end), or nothing if malformed.
std::optional<Report> parseReport(const QByteArray& line);

// The events of the programs started from the launcher, live: newest at the
// bottom, frequent ones folded into one row with a count and a rate.
class EventMonitor : public QWidget {
public:
    explicit EventMonitor(QWidget* parent = nullptr);
    ~EventMonitor() override;

    // What a program is told to connect to (FORMS_MONITOR).
    QString serverName() const;

    QTreeWidget* rows() const { return rows_; }
    QPushButton* clearButton() const { return clear_; }
    QCheckBox* pauseBox() const { return pause_; }
    QSpinBox* rowLimit() const { return limit_; }
    qint64 dropped() const { return dropped_; }

    // A line between the reports: a program started or ended.
    void addNote(const QString& text);

    // Called with each event's handler and the program it came from
    // (its executable's name), unless paused.
    std::function<void(const QString& handler, const QString& program)> onEvent;
    // Called when a row is clicked.
    std::function<void(const QString& handler, const QString& program)> onRowChosen;

    // Takes bytes as they come from one connection.
    void receive(QLocalSocket* from, const QByteArray& bytes);

private:
    struct Connection {
        QByteArray pending;
        bool skipping = false; // inside an oversized line: drop up to its end
        QString program;
    };
    struct Fold {
        QTreeWidgetItem* item;
        qint64 count;
        double lastMs;
        double windowStartMs;
        qint64 windowCount;
    };

    void take(Connection& c, QLocalSocket* from, const QByteArray& line);
    void present(const Connection& c, QLocalSocket* from, const Report& r);
    QTreeWidgetItem* appendRow(const QStringList& columns);
    void trim();
    void clearRows();
    void updateDropped();

    QLocalServer* server_;
    QTreeWidget* rows_;
    QPushButton* clear_;
    QCheckBox* pause_;
    QSpinBox* limit_;
    QLabel* droppedLabel_;
    QHash<QLocalSocket*, Connection> connections_;
    QHash<QString, Fold> folds_;
    qint64 dropped_ = 0;
};

} // namespace launcher
