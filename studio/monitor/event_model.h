#pragma once

#include "session/report.h"
#include "session/run_identity.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QSet>
#include <QString>

#include <deque>
#include <unordered_map>
#include <functional>
#include <memory>
#include <vector>

namespace studio {

struct DiedIn;

// The events of the programs, newest at the bottom, as a tree: an event
// raised while another one's handler runs is a row under that one. Events
// that come again within a second fold into one row with a count and a rate.
//
// Reports are taken in at once and shown in batches (flush): taking one in
// costs the same with 10 rows as with 10,000, since nothing is measured or
// moved but what is new, and a folded row is updated where it stands.
class EventModel : public QAbstractItemModel {
public:
    enum Column { Time, Control, EventName, Handler, Duration, Count, Rate, Message, Columns };
    enum Role { ProgramRole = Qt::UserRole, HandlerRole, KindRole };
    enum Kind { EventRow, ErrorRow, NoteRow };

    // Where a report comes from: a connection, never reused, and the program
    // of the list it is a start of (ProgramRole).
    struct Source {
        quint64 connection = 0;
        ProgramKey program;
    };

    explicit EventModel(QObject* parent = nullptr);
    ~EventModel() override;

    void begin(const Source& from, const Report& r);
    void end(const Source& from, const Report& r);
    void error(const Source& from, const Report& r);
    void note(const QString& text);
    // All the connection sent has come. With `died`, the handler its program
    // died in gets an error row that says so, with its line.
    void closed(const Source& from, const DiedIn* died = nullptr);

    // Shows what was taken in since the last time; returns whether anything changed.
    bool flush();
    void clear();
    void setRowLimit(int rows);
    // While paused, events are not shown (what runs is still followed).
    void setPaused(bool paused) { paused_ = paused; }

    // The handlers that began or ended since the last flush, with their programs.
    std::function<void(const QString& handler, const ProgramKey& program)> onShown;
    // The widest text of each column among the rows the last flush showed or changed.
    const std::vector<int>& newWidths() const { return newWidths_; }
    void setFont(const QFont& font);
    // How many top-level rows the last flush added: the last ones.
    int newTopRows() const { return newTopRows_; }
    // The rows that got their first children in the last flush.
    QList<QModelIndex> newParents() const;

    qint64 taken() const { return taken_; }
    qint64 summarised() const { return summarised_; }
    bool hasRunning() const { return !running_.isEmpty(); }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row;
    struct Open {
        Row* row;      // null while paused, or once the row has gone
        QString handler;
        double ms;
    };
    struct Connection {
        std::vector<Open> open;  // the handlers running, outermost first
    };

    Row* fold(const Source& from, const Report& r, Row* parent);
    Row* newRow(int kind, Row* parent);
    void showRunning(Row* row, bool running);
    void changed(Row* row);
    void forget(Row* row);
    void cutOldest(std::size_t count);
    QModelIndex indexOf(Row* row, int column = 0) const;
    int rowOf(const Row* row) const;
    void measure(const Row* row);

    std::deque<std::unique_ptr<Row>> top_;
    quint64 firstSeq_ = 0;                      // the seq of top_.front()
    quint64 nextSeq_ = 0;
    quint64 nextId_ = 0;                        // rows' ids, for the keys of folds inside a row
    std::vector<std::unique_ptr<Row>> pending_; // new top-level rows, not shown yet
    std::unordered_map<Row*, std::vector<std::unique_ptr<Row>>> pendingChildren_; // of rows shown already
    QSet<Row*> changed_;
    QSet<Row*> running_;
    QHash<QString, Row*> folds_;
    QHash<quint64, Connection> connections_;
    QSet<QPair<QString, ProgramKey>> shown_;
    std::vector<int> newWidths_;
    std::vector<Row*> newParents_;
    QFont font_;
    QElapsedTimer clock_;
    int limit_ = 500;
    int newTopRows_ = 0;
    bool paused_ = false;
    qint64 taken_ = 0;
    qint64 summarised_ = 0;
};

} // namespace studio
