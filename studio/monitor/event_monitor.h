#pragma once

#include "monitor/event_model.h"
#include "session/report.h"
#include "session/run_identity.h"

#include <QHash>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "session/monitor_server.h"

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeView;

namespace studio {

// The events of the programs started from the studio, live: newest at the
// bottom, frequent ones folded into one row with a count and a rate, those
// raised inside another's handler under it.
class EventMonitor : public QWidget {
public:
    // Listens in the user's runtime folder, or, with a folder given, there.
    explicit EventMonitor(QWidget* parent = nullptr, const QString& socketFolder = QString());
    ~EventMonitor() override;

    // What a program is told to connect to (FORMS_MONITOR); empty when the
    // monitor could not listen, and then the window says why.
    QString serverName() const;
    bool listening() const;

    QTreeView* view() const { return view_; }
    EventModel* model() const { return model_; }
    MonitorServer* server() const { return server_; }
    QPushButton* clearButton() const { return clear_; }
    QCheckBox* pauseBox() const { return pause_; }
    QSpinBox* rowLimit() const { return limit_; }
    qint64 dropped() const { return dropped_; }
    // One line that sums up what came in lately, at most once a second, for
    // a screen reader to speak (its name changes, and it says so).
    QLabel* announcement() const { return announce_; }
    static constexpr int kAnnounceEveryMs = 1000;

    // A line between the reports: a program started or ended.
    void addNote(const QString& text);
    // A process the studio started as `program` (the name it will report
    // under), a start of the list's program `key`: its reports are taken.
    // Returns the start's number, never the same for two starts.
    quint64 expectProcess(qint64 pid, const QString& program, const ProgramKey& key = {});
    // The start's process has ended: what it sent is shown, then, if it died
    // of a signal (`crash`, in words) inside a handler, an error row, then `note`.
    void processEnded(quint64 run, const QString& note, const QString& crash = QString());

    // Shows now what was taken in (otherwise a few times a second).
    void flushNow();

    // Called with each handler that ran and the program it came from, once a
    // batch, unless paused.
    std::function<void(const QString& handler, const ProgramKey& program)> onEvent;
    // Called when a row is chosen (clicked, or Enter or Space on it).
    std::function<void(const QString& handler, const ProgramKey& program)> onRowChosen;
    // Called with each report of a program about its form and its hold state
    // (Control, Loaded, Unloaded, Property, State), with the start it came
    // from; while forwardEvents is set, with its Begin and Event reports too.
    std::function<void(quint64 connection, const Run& run, const Report& r)> onFormReport;
    void setForwardEvents(bool on) { forwardEvents_ = on; }
    // A program's connection has closed: nothing more comes from it, and nothing can be sent.
    std::function<void(quint64 connection)> onConnectionGone;

    // Called with each summary as it is announced.
    std::function<void(const QString& text)> onAnnounce;
    // The line (from 0) of a handler in the source the start runs, or -1.
    std::function<int(const Run& run, const QString& handler)> handlerLine;

private:
    struct Connection {
        quint64 run = 0;
        ProgramKey key;
    };

    void take(quint64 connection, quint64 run, const Report& r);
    void refused(quint64 run, MonitorServer::Refusal why);
    void fitColumns();
    void updateDropped();
    void choose(const QModelIndex& index);
    void announce();

    MonitorServer* server_;
    EventModel* model_;
    QTreeView* view_;
    QPushButton* clear_;
    QCheckBox* pause_;
    QSpinBox* limit_;
    QLabel* droppedLabel_;
    QLabel* problem_;
    QLabel* announce_;
    QTimer flush_;
    QTimer announceGap_;
    qint64 announced_ = 0; // the reports taken when it last spoke
    bool announcePending_ = false;
    QString latest_; // the handler of the newest report
    QHash<quint64, Connection> connections_;
    QHash<quint64, Run> runs_;
    QHash<quint64, qint64> refusedOf_; // of the starts that still run
    QHash<quint64, quint64> told_;     // the refusals a note has said, by reason
    quint64 lastRun_ = 0;
    QHash<quint64, QString> crashes_;
    qint64 dropped_ = 0;
    bool follow_ = true;
    bool forwardEvents_ = false;
};

} // namespace studio
