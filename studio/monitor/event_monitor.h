#pragma once

#include "monitor/event_model.h"
#include "session/report.h"
#include "session/run_identity.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeView;

namespace studio {

class Session;
class WrappedLine;

// The events of the programs started from the studio, live: newest at the
// bottom, frequent ones folded into one row with a count and a rate, those
// raised inside another's handler under it. It hears them from the session.
class EventMonitor : public QWidget {
public:
    // The session outlives the view, or goes first.
    explicit EventMonitor(Session* session, QWidget* parent = nullptr);
    ~EventMonitor() override;

    QTreeView* view() const { return view_; }
    EventModel* model() const { return model_; }
    QPushButton* clearButton() const { return clear_; }
    QCheckBox* pauseBox() const { return pause_; }
    QSpinBox* rowLimit() const { return limit_; }
    qint64 dropped() const { return dropped_; }
    // One line that sums up what came in lately, at most once a second, for
    // a screen reader to speak (its name changes, and it says so).
    QLabel* announcement() const { return announce_; }
    // The chosen row's every field, wrapped under the table.
    WrappedLine* detail() const { return detail_; }
    static constexpr int kAnnounceEveryMs = 1000;

    // A line between the reports: a program started or ended.
    void addNote(const QString& text);

    // Shows now what was taken in (otherwise a few times a second).
    // False when there was nothing to show.
    bool flushNow();

    // Called with each handler that ran and the program it came from, once a
    // batch, unless paused.
    std::function<void(const QString& handler, const ProgramKey& program)> onEvent;
    // Called when a row is chosen (clicked, or Enter or Space on it).
    std::function<void(const QString& handler, const ProgramKey& program)> onRowChosen;

    // Called with each summary as it is announced.
    std::function<void(const QString& text)> onAnnounce;

private:
    void take(quint64 connection, const Run& run, const Report& r);
    void fitColumns();
    void updateDropped();
    void choose(const QModelIndex& index);
    void showDetail();
    void announce();

    QPointer<Session> session_;
    EventModel* model_;
    QTreeView* view_;
    QPushButton* clear_;
    QCheckBox* pause_;
    QSpinBox* limit_;
    QLabel* droppedLabel_;
    QLabel* problem_;
    QLabel* announce_;
    WrappedLine* detail_;
    QTimer flush_;
    QTimer announceGap_;
    qint64 announced_ = 0; // the reports taken when it last spoke
    bool announcePending_ = false;
    QString latest_; // the handler of the newest report
    qint64 dropped_ = 0;
    bool follow_ = true;
};

} // namespace studio
