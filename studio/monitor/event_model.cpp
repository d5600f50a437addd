/*
 * Turns the begin, end and error reports of running programs into a tree of rows for a Qt view.
 * Each connection keeps a stack of open handlers: begin() pushes, end() pops, and the row on top
 * is the parent of what comes next. New rows wait in pending_ or pendingChildren_, unknown to the
 * view, until flush() inserts them, trims the table and signals what changed. The row lists own
 * the rows, while folds_, changed_, running_ and the stacks hold plain pointers, so forget() has
 * to run before a single row is freed.
 */
#include "monitor/event_model.h"

#include "session/session.h"

#include <QColor>
#include <QFontMetrics>

#include <algorithm>

namespace studio {

namespace {

// An event that comes again within this is frequent: it joins the row before.
constexpr double kFoldWithinMs = 1000;

QString seconds(double ms) {
    return QString::number(ms / 1000.0, 'f', 3);
}

// Below 1000 the value stays in whole microseconds, above it goes to milliseconds with one
// decimal: 999 gives "999 µs", 1500 gives "1.5 ms".
QString duration(qint64 micros) {
    if (micros < 1000)
        return QStringLiteral("%1 µs").arg(micros);
    return QStringLiteral("%1 ms").arg(micros / 1000.0, 0, 'f', 1);
}

// A negative index means the control has none to show; index 0 is a real one and gives "name(0)".
// Both values go in through one arg() call, so a percent sign in the name is not taken for a
// placeholder.
QString controlText(const Report& r) {
    return r.index >= 0 ? QStringLiteral("%1(%2)").arg(r.control, QString::number(r.index)) : r.control;
}

} // namespace

struct EventModel::Row {
    int kind = EventRow;
    // Part of the fold key of the rows inside this one. Unlike the row's address, it does not come
    // back after the row is freed.
    quint64 id = 0;
    Row* parent = nullptr;
    std::vector<std::unique_ptr<Row>> children;
    quint64 seq = 0;        // a top-level row's place, counted from the first ever
    // Stays right once set, because children are only appended and go only together with their
    // parent.
    int indexInParent = 0;
    // True once flush() has inserted the row. Until then it has no valid index, so no signal may
    // name it.
    bool inModel = false;
    ProgramKey program;
    QString text[Columns];
    QString foldKey;
    qint64 count = 0;
    double lastMs = 0;
    // Start of the stretch the rate is worked out over; windowCount holds the repeats since then,
    // without the event that opened it.
    double windowStartMs = 0;
    qint64 windowCount = 0;
    bool running = false;
    qint64 runningSince = 0; // the studio's clock, ms
};

EventModel::EventModel(QObject* parent) : QAbstractItemModel(parent), newWidths_(Columns, 0) {
    clock_.start();
}

// Defined here because Row is complete only in this file, and destroying the unique_ptrs to it
// needs the complete type.
EventModel::~EventModel() = default;

void EventModel::setFont(const QFont& font) {
    font_ = font;
}

// Files the row by what the view knows of its parent. The plain pointer returned stays good when
// the unique_ptr moves between lists, since the Row itself does not move.
EventModel::Row* EventModel::newRow(int kind, Row* parent) {
    auto row = std::make_unique<Row>();
    row->kind = kind;
    row->id = ++nextId_;
    row->parent = parent;
    Row* raw = row.get();
    if (!parent) {
        pending_.push_back(std::move(row));
    } else if (parent->inModel) {
        // The view already counts this parent's children, so the new one waits for flush() to
        // announce it.
        pendingChildren_[parent].push_back(std::move(row));
    } else {
        // The parent is itself still waiting, so the child can join it at once; both enter the
        // model together.
        raw->indexInParent = int(parent->children.size());
        parent->children.push_back(std::move(row));
    }
    return raw;
}

// Finds the last row for the same connection, parent, control and event, and counts the report
// there if it is close enough in time; otherwise starts a new row that takes over the key.
EventModel::Row* EventModel::fold(const Source& from, const Report& r, Row* parent) {
    const QString control = controlText(r);
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(QString::number(from.connection), QString::number(parent ? parent->id : 0), control, r.event);
    Row* row = folds_.value(key);
    // A time earlier than the row's last one does not fold, so lastMs never runs backwards within
    // a row.
    if (row && r.ms - row->lastMs < kFoldWithinMs && r.ms >= row->lastMs) {
        ++row->count;
        ++row->windowCount;
        row->lastMs = r.ms;
        const double span = r.ms - row->windowStartMs;
        // The rate of the last second or so; the first one as soon as it means something.
        if (span >= 1000 || (row->text[Rate].isEmpty() && span >= 200)) {
            // Repeats at 50, 100, 150 and 200 ms after the first event make windowCount 4 and span
            // 200, so the first rate shown is 4 * 1000 / 200 = 20. From then on it changes only
            // when a window reaches 1000 ms, which also starts the next window.
            row->text[Rate] = QString::number(qRound64(row->windowCount * 1000.0 / span));
            if (span >= 1000) {
                row->windowStartMs = r.ms;
                row->windowCount = 0;
            }
        }
        row->text[Time] = seconds(r.ms);
        row->text[Count] = QString::number(row->count);
        changed(row);
        return row;
    }
    row = newRow(EventRow, parent);
    row->program = from.program;
    row->foldKey = key;
    row->count = 1;
    row->lastMs = row->windowStartMs = r.ms;
    row->text[Time] = seconds(r.ms);
    row->text[Control] = control;
    row->text[EventName] = r.event;
    row->text[Handler] = r.handler;
    row->text[Count] = QStringLiteral("1");
    folds_.insert(key, row);
    return row;
}

void EventModel::showRunning(Row* row, bool running) {
    row->running = running;
    if (running) {
        row->runningSince = clock_.elapsed();
        running_.insert(row);
    } else {
        running_.remove(row);
    }
}

// A row still waiting is skipped: it is measured and shown with its latest text when it enters.
void EventModel::changed(Row* row) {
    if (row->inModel)
        changed_.insert(row);
}

void EventModel::begin(const Source& from, const Report& r) {
    ++taken_;
    Connection& c = connections_[from.connection];
    if (paused_) {
        // The entry is kept without a row so that the matching end() finds it and drops it, even
        // if the pause is over by then.
        c.open.push_back({nullptr, r.handler, r.ms});
        return;
    }
    Row* parent = c.open.empty() ? nullptr : c.open.back().row;
    Row* row = fold(from, r, parent);
    showRunning(row, true);
    c.open.push_back({row, r.handler, r.ms});
    shown_.insert({r.handler, from.program});
}

// Closes the handler the report belongs to, matched by name and exact start time, and writes how
// long it took.
void EventModel::end(const Source& from, const Report& r) {
    ++taken_;
    Connection& c = connections_[from.connection];
    // The innermost handler of that name and start returned; any opened
    // inside it and not closed have lost their end.
    auto match = std::find_if(c.open.rbegin(), c.open.rend(),
                              [&](const Open& o) { return o.handler == r.handler && o.ms == r.ms; });
    Row* row = nullptr;
    if (match != c.open.rend()) {
        // base() points one past the reverse iterator's element, so prev() gives the match itself.
        // With A, B and C open and an end for B, both B and C stop running and leave the stack.
        const auto at = std::prev(match.base());
        for (auto it = at; it != c.open.end(); ++it)
            if (it->row)
                showRunning(it->row, false);
        row = at->row;
        c.open.erase(at, c.open.end());
        if (!row)
            return; // began while paused
    } else {
        // Its start was not seen: the event is shown whole now.
        if (paused_)
            return;
        row = fold(from, r, c.open.empty() ? nullptr : c.open.back().row);
    }
    // Also reached during a pause for a handler that began before it, so its row still gets its
    // time.
    row->text[Duration] = duration(r.micros);
    changed(row);
    shown_.insert({r.handler, from.program});
}

void EventModel::error(const Source& from, const Report& r) {
    ++taken_;
    if (paused_)
        return;
    const Connection& c = connections_[from.connection];
    Row* row = newRow(ErrorRow, c.open.empty() ? nullptr : c.open.back().row);
    row->program = from.program;
    row->text[Time] = seconds(r.ms);
    row->text[EventName] = QStringLiteral("错误");
    row->text[Handler] = r.handler;
    row->text[Message] = r.message;
}

void EventModel::note(const QString& text) {
    Row* row = newRow(NoteRow, nullptr);
    row->text[Time] = text;
}

// Stops whatever the connection left running and drops its stack, then adds the error row if the
// program died in a handler that had not returned.
void EventModel::closed(const Source& from, const DiedIn* died) {
    const auto it = connections_.find(from.connection);
    if (it == connections_.end())
        return;
    const std::vector<Open> open = std::move(it->open);
    connections_.erase(it);
    for (const Open& o : open)
        if (o.row)
            showRunning(o.row, false);
    if (!died)
        return;
    // The row of the handler it died in, the innermost not returned.
    const auto in = std::find_if(open.crbegin(), open.crend(),
                                 [&](const Open& o) { return o.handler == died->handler && o.ms == died->ms; });
    if (in == open.crend())
        return;
    // Placed beside the handler's row, not under it. A handler without a row puts the error at the
    // top level.
    Row* row = newRow(ErrorRow, in->row ? in->row->parent : nullptr);
    row->program = from.program;
    row->text[Time] = seconds(died->ms);
    row->text[EventName] = QStringLiteral("错误");
    row->text[Handler] = died->handler;
    row->text[Message] = died->line >= 0 ? QStringLiteral("%1：程序死在 %2 里（第 %3 行）")
                                               .arg(died->signal, died->handler, QString::number(died->line + 1))
                                         : QStringLiteral("%1：程序死在 %2 里").arg(died->signal, died->handler);
    if (in->row) {
        in->row->text[Duration] = QStringLiteral("未返回");
        changed(in->row);
    }
}

// Removes each plain pointer to the row and its descendants from the folds, sets and stacks,
// waiting children included. Call it while the row still exists.
void EventModel::forget(Row* row) {
    for (const auto& child : row->children)
        forget(child.get());
    const auto waiting = pendingChildren_.find(row);
    if (waiting != pendingChildren_.end()) {
        for (const auto& child : waiting->second)
            forget(child.get());
        pendingChildren_.erase(waiting);
    }
    const auto f = folds_.find(row->foldKey);
    // A later row may have taken over the key; its entry must stay.
    if (f != folds_.end() && f.value() == row)
        folds_.erase(f);
    running_.remove(row);
    changed_.remove(row);
    for (Connection& c : connections_)
        for (Open& o : c.open)
            if (o.row == row)
                o.row = nullptr;
}

// Top-level positions come from sequence numbers, so cutting old rows renumbers none of the rest:
// after 200 are cut, firstSeq_ is 200 and the row with seq 205 is row 5.
int EventModel::rowOf(const Row* row) const {
    return row->parent ? row->indexInParent : int(row->seq - firstSeq_);
}

QModelIndex EventModel::indexOf(Row* row, int column) const {
    return createIndex(rowOf(row), column, row);
}

void EventModel::cutOldest(std::size_t count) {
    count = std::min(count, top_.size());
    if (count == 0)
        return;
    beginRemoveRows(QModelIndex(), 0, int(count) - 1);
    for (std::size_t i = 0; i < count; ++i) {
        forget(top_.front().get());
        top_.pop_front();
    }
    // Must move before endRemoveRows(), since views may ask for positions from then on.
    firstSeq_ += count;
    endRemoveRows();
}

// A note's text is left out because it is drawn across the whole row and would stretch the first
// column. A width left at 0 tells the caller there is nothing new to fit.
void EventModel::measure(const Row* row) {
    const QFontMetrics metrics(font_);
    for (int col = 0; col < Columns; ++col)
        if (!(row->kind == NoteRow && col == Time) && !row->text[col].isEmpty())
            newWidths_[col] = std::max(newWidths_[col], metrics.horizontalAdvance(row->text[col]));
}

// The order matters: new rows first, then children of older rows, then the cut, and last the
// change signals, which need final positions.
bool EventModel::flush() {
    std::fill(newWidths_.begin(), newWidths_.end(), 0);
    bool any = false;
    // More new rows than the table keeps: show the newest, and say how many
    // came before them in one line. What is summarised costs nothing more.
    if (pending_.size() > std::size_t(limit_)) {
        // One place is kept for the summary line. With 1200 waiting and a limit of 500, 701 are
        // dropped, and 499 plus the summary make 500.
        const std::size_t cut = pending_.size() - std::size_t(limit_) + 1;
        for (std::size_t i = 0; i < cut; ++i)
            forget(pending_[i].get());
        pending_.erase(pending_.begin(), pending_.begin() + qsizetype(cut));
        summarised_ += qint64(cut);
        auto summary = std::make_unique<Row>();
        summary->kind = NoteRow;
        summary->text[Time] = QStringLiteral("…… 来得太快，略去了 %1 行 ……").arg(cut);
        pending_.insert(pending_.begin(), std::move(summary));
    }
    newParents_.clear();
    const std::function<void(Row*)> enter = [&](Row* row) {
        row->inModel = true;
        measure(row);
        if (!row->children.empty())
            newParents_.push_back(row);
        for (const auto& child : row->children)
            enter(child.get());
    };
    newTopRows_ = int(pending_.size());
    if (!pending_.empty()) {
        const int first = int(top_.size());
        beginInsertRows(QModelIndex(), first, first + int(pending_.size()) - 1);
        for (auto& row : pending_) {
            row->seq = nextSeq_++;
            enter(row.get());
            top_.push_back(std::move(row));
        }
        pending_.clear();
        endInsertRows();
        any = true;
    }
    // Children of rows shown before.
    auto waiting = std::move(pendingChildren_);
    pendingChildren_.clear();
    // Done before the table is cut, while the parents are sure to exist.
    for (auto& [parent, children] : waiting) {
        const int first = int(parent->children.size());
        beginInsertRows(indexOf(parent), first, first + int(children.size()) - 1);
        for (auto& child : children) {
            child->indexInParent = int(parent->children.size());
            enter(child.get());
            parent->children.push_back(std::move(child));
        }
        endInsertRows();
        newParents_.push_back(parent);
        any = true;
    }
    if (top_.size() > std::size_t(limit_)) {
        cutOldest(top_.size() - std::size_t(limit_));
        any = true;
    }
    for (Row* row : std::as_const(changed_)) {
        measure(row);
        emit dataChanged(indexOf(row, 0), indexOf(row, Columns - 1));
        any = true;
    }
    changed_.clear();
    for (Row* row : std::as_const(running_)) {
        // Repaints the elapsed time. It also makes flush() return true while a handler runs, which
        // keeps the monitor's timer going.
        if (row->inModel) {
            emit dataChanged(indexOf(row, Duration), indexOf(row, Duration));
            any = true;
        }
    }
    std::erase_if(newParents_, [](const Row* row) { return !row->inModel; });
    if (onShown)
        for (const auto& [handler, program] : std::as_const(shown_))
            onShown(handler, program);
    shown_.clear();
    return any;
}

QList<QModelIndex> EventModel::newParents() const {
    QList<QModelIndex> out;
    for (Row* row : newParents_)
        out.append(indexOf(row));
    return out;
}

// Open handlers lose their rows but stay on their stacks, so their ends are matched and dropped.
// taken_ is kept, since the monitor announces differences from it.
void EventModel::clear() {
    beginResetModel();
    newParents_.clear();
    top_.clear();
    pending_.clear();
    pendingChildren_.clear();
    changed_.clear();
    running_.clear();
    folds_.clear();
    for (Connection& c : connections_)
        for (Open& o : c.open)
            o.row = nullptr;
    firstSeq_ = nextSeq_ = 0;
    summarised_ = 0;
    endResetModel();
}

void EventModel::setRowLimit(int rows) {
    // At least 1, because flush() with a limit of 0 would work out a cut larger than the number of
    // waiting rows.
    limit_ = std::max(1, rows);
    if (top_.size() > std::size_t(limit_))
        cutOldest(top_.size() - std::size_t(limit_));
}

QModelIndex EventModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= Columns)
        return QModelIndex();
    if (!parent.isValid())
        return std::size_t(row) < top_.size() ? createIndex(row, column, top_[std::size_t(row)].get()) : QModelIndex();
    const Row* p = static_cast<const Row*>(parent.internalPointer());
    return std::size_t(row) < p->children.size() ? createIndex(row, column, p->children[std::size_t(row)].get())
                                                 : QModelIndex();
}

QModelIndex EventModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return QModelIndex();
    Row* row = static_cast<Row*>(child.internalPointer());
    return row->parent ? indexOf(row->parent) : QModelIndex();
}

int EventModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(top_.size());
    // By Qt's convention only the first column of a row has children.
    if (parent.column() != 0)
        return 0;
    return int(static_cast<const Row*>(parent.internalPointer())->children.size());
}

int EventModel::columnCount(const QModelIndex&) const {
    return Columns;
}

QVariant EventModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    const Row* row = static_cast<const Row*>(index.internalPointer());
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Worked out at each call from the studio's clock, so the stored duration of an earlier
        // run stays untouched beneath it.
        if (col == Duration && row->running)
            return QStringLiteral("运行中 %1 s").arg((clock_.elapsed() - row->runningSince) / 1000.0, 0, 'f', 1);
        return row->text[col];
    case Qt::ToolTipRole:
        if (row->kind == NoteRow)
            return row->text[Time];
        return row->text[col].isEmpty() ? QVariant() : QVariant(row->text[col]);
    case Qt::ForegroundRole:
        if (row->kind == ErrorRow)
            return QColor(0xb7, 0x1c, 0x1c);
        if (row->kind == NoteRow)
            return QColor(0x55, 0x55, 0x55);
        return QVariant();
    case Qt::TextAlignmentRole:
        if (col == Duration || col == Count || col == Rate)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case Qt::AccessibleDescriptionRole:
        // Read by screen readers as one line.
        if (col == Handler && row->kind == EventRow)
            return QStringLiteral("%1 %2 %3 次 每秒 %4")
                .arg(row->text[Control], row->text[EventName], row->text[Count], row->text[Rate]);
        if (col == Handler && row->kind == ErrorRow)
            return QStringLiteral("错误 %1").arg(row->text[Message]);
        return QVariant();
    case ProgramRole:
        return QVariant::fromValue(row->program);
    case HandlerRole:
        return row->text[Handler];
    case KindRole:
        return row->kind;
    default:
        return QVariant();
    }
}

QVariant EventModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    // In the order of the Column enum, which indexes it.
    static const QString titles[Columns] = {
        QStringLiteral("时间 (秒)"), QStringLiteral("控件"), QStringLiteral("事件"), QStringLiteral("处理程序"),
        QStringLiteral("用时"),      QStringLiteral("次数"), QStringLiteral("每秒"), QStringLiteral("信息")};
    return section >= 0 && section < Columns ? titles[section] : QVariant();
}

} // namespace studio
