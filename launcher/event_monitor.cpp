/*
 * Listens on a local socket for tab-separated report lines and shows them as rows in a tree,
 * newest at the bottom. Bytes go from a socket to receive, which cuts them into lines; take parses
 * a line with parseReport and handles greetings and the pause box; present then adds or updates a
 * row. The folds_ hash points at rows owned by the tree, so code that deletes rows must drop the
 * matching folds too. A greeting has to come before a program's events for them to carry its name.
 */
#include "event_monitor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace launcher {

namespace {

// Column numbers of the tree, in the order of the header labels; Columns comes last and so equals
// their number, 7.
enum Column { Time, Control, EventName, Handler, Duration, Count, Rate, Columns };
// Holds a row's key in folds_. Error rows and notes leave it unset, so trim finds no fold for
// them.
constexpr int KeyRole = Qt::UserRole;
constexpr int ProgramRole = Qt::UserRole + 1;
// An event that comes again within this is frequent: it joins the row before.
constexpr double kFoldWithinMs = 1000;

// Accepts 1 to 64 ASCII letters, digits and underscores, not starting with a digit.
bool isName(const QString& s) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
    return name.match(s).hasMatch();
}

// Parses a non-negative number of at most 1e12.
std::optional<double> number(const QByteArray& field) {
    bool ok = false;
    const double v = field.toDouble(&ok);
    // Written as !(v >= 0) so that NaN, which fails any comparison, is refused too. The upper
    // bound refuses infinity and keeps the later cast to qint64 in range.
    if (!ok || !(v >= 0) || v > 1e12)
        return std::nullopt;
    return v;
}

QString seconds(double ms) {
    return QString::number(ms / 1000.0, 'f', 3);
}

// Whole microseconds below 1000, else milliseconds with one decimal: 999 gives "999 µs", 1500
// gives "1.5 ms".
QString duration(qint64 micros) {
    if (micros < 1000)
        return QStringLiteral("%1 µs").arg(micros);
    return QStringLiteral("%1 ms").arg(micros / 1000.0, 0, 'f', 1);
}

} // namespace

std::optional<Report> parseReport(const QByteArray& line) {
    // receive checks the size of unfinished lines only, so a long line that arrives together with
    // its line end is refused here.
    if (line.size() > kMaxReportBytes)
        return std::nullopt;
    // The number of fields is part of the format: a tab inside a message makes one field too many
    // and the line is refused.
    const QList<QByteArray> f = line.split('\t');
    Report r;
    if (f.size() == 3 && f[0] == "forms-monitor 1") {
        bool ok = false;
        r.kind = Report::Greeting;
        r.pid = f[1].toLongLong(&ok);
        r.message = QString::fromUtf8(f[2]);
        if (!ok || r.pid <= 0 || r.message.isEmpty())
            return std::nullopt;
        return r;
    }
    if (f.size() == 7 && f[0] == "E") {
        const auto ms = number(f[1]);
        const auto micros = number(f[6]);
        r.control = QString::fromUtf8(f[2]);
        r.event = QString::fromUtf8(f[4]);
        r.handler = QString::fromUtf8(f[5]);
        if (!ms || !micros || !isName(r.control) || !isName(r.event) || !isName(r.handler))
            return std::nullopt;
        // An empty index field leaves -1, meaning no control array; otherwise 0 to 32767 is
        // accepted.
        if (!f[3].isEmpty()) {
            bool ok = false;
            r.index = f[3].toInt(&ok);
            if (!ok || r.index < 0 || r.index > 32767)
                return std::nullopt;
        }
        r.ms = *ms;
        r.micros = qint64(*micros);
        return r;
    }
    if (f.size() == 4 && f[0] == "X") {
        const auto ms = number(f[1]);
        r.kind = Report::Error;
        r.handler = QString::fromUtf8(f[2]);
        r.message = QString::fromUtf8(f[3]);
        if (!ms || !isName(r.handler))
            return std::nullopt;
        r.ms = *ms;
        return r;
    }
    return std::nullopt;
}

EventMonitor::EventMonitor(QWidget* parent)
    : QWidget(parent), server_(new QLocalServer(this)), rows_(new QTreeWidget(this)),
      clear_(new QPushButton(QStringLiteral("清除"), this)),
      pause_(new QCheckBox(QStringLiteral("暂停"), this)), limit_(new QSpinBox(this)),
      droppedLabel_(new QLabel(this)) {
    rows_->setObjectName(QStringLiteral("monitor"));
    rows_->setColumnCount(Columns);
    rows_->setHeaderLabels({QStringLiteral("时间 (秒)"), QStringLiteral("控件"), QStringLiteral("事件"),
                            QStringLiteral("处理程序"), QStringLiteral("用时"), QStringLiteral("次数"),
                            QStringLiteral("每秒")});
    rows_->setRootIsDecorated(false);
    rows_->setUniformRowHeights(true);
    rows_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    rows_->setToolTip(QStringLiteral("点一行，跳到它的处理程序"));

    limit_->setObjectName(QStringLiteral("rowLimit"));
    limit_->setRange(10, 10000);
    limit_->setValue(500);
    limit_->setPrefix(QStringLiteral("最多 "));
    limit_->setSuffix(QStringLiteral(" 行"));
    clear_->setObjectName(QStringLiteral("clear"));
    pause_->setObjectName(QStringLiteral("pause"));
    droppedLabel_->setObjectName(QStringLiteral("dropped"));

    auto* title = new QLabel(QStringLiteral("事件"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* tools = new QHBoxLayout;
    tools->addWidget(title);
    tools->addStretch(1);
    tools->addWidget(droppedLabel_);
    tools->addWidget(limit_);
    tools->addWidget(pause_);
    tools->addWidget(clear_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(tools);
    layout->addWidget(rows_, 1);

    connect(clear_, &QPushButton::clicked, this, &EventMonitor::clearRows);
    // Lowering the limit removes the surplus oldest rows at once.
    connect(limit_, &QSpinBox::valueChanged, this, &EventMonitor::trim);
    // Notes have no handler text, so a click on one does nothing.
    connect(rows_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const QString handler = item->text(Handler);
        if (!handler.isEmpty() && onRowChosen)
            onRowChosen(handler, item->data(0, ProgramRole).toString());
    });

    // Only this user may connect; the name is this launcher's own.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // The process id and a random number padded to eight hex digits keep two launchers apart, as
    // in forms-monitor-4321-0000001f.
    const QString name = QStringLiteral("forms-monitor-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
    server_->listen(name);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // Takes all waiting connections, since several may have queued up by the time this runs.
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connections_.insert(s, {});
            connect(s, &QLocalSocket::readyRead, this, [this, s] { receive(s, s->readAll()); });
            connect(s, &QLocalSocket::disconnected, this, [this, s] {
                // Read what is left before the entry goes: receive looks the socket up with
                // operator[] and would create the entry again. A last line without a line end is
                // discarded with the entry.
                receive(s, s->readAll());
                connections_.remove(s);
                // The socket is still emitting its signal here, so it can't be deleted directly.
                s->deleteLater();
            });
        }
    });
    updateDropped();
}

EventMonitor::~EventMonitor() {
    // The sockets say they disconnect while the widget goes; nothing may answer then.
    for (QLocalSocket* s : connections_.keys())
        s->disconnect(this);
    // Child objects are deleted by the QWidget base after this class's members are gone, so a late
    // slot would use a destroyed connections_.
    server_->disconnect(this);
    server_->close();
}

QString EventMonitor::serverName() const {
    return server_->fullServerName();
}

// A chunk may hold part of a line or several lines. The unfinished tail waits in pending and is
// joined to the start of the next chunk.
void EventMonitor::receive(QLocalSocket* from, const QByteArray& bytes) {
    Connection& c = connections_[from];
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            if (!c.skipping) {
                c.pending += bytes.mid(start);
                if (c.pending.size() > kMaxReportBytes) {
                    // Not a report, however it ends: drop it without keeping it.
                    c.pending.clear();
                    // With 1000 bytes pending, 100 more without a line end make 1100, over the
                    // limit of 1024. The line counts as dropped once, here, and the rest is
                    // ignored up to its line end.
                    c.skipping = true;
                    ++dropped_;
                    updateDropped();
                }
            }
            return;
        }
        // This line end closes an oversized line that was already counted; normal reading resumes
        // after it.
        if (c.skipping) {
            c.skipping = false;
        } else {
            c.pending += bytes.mid(start, end - start);
            take(c, from, c.pending);
        }
        c.pending.clear();
        start = end + 1;
    }
}

void EventMonitor::take(Connection& c, QLocalSocket* from, const QByteArray& line) {
    const std::optional<Report> r = parseReport(line);
    if (!r) {
        ++dropped_;
        updateDropped();
        return;
    }
    // Handled before the pause check, so a program that connects during a pause still has its name
    // afterwards. Malformed lines are counted during a pause as well.
    if (r->kind == Report::Greeting) {
        c.program = r->message;
        return;
    }
    // Reports that arrive while paused are discarded, not queued, and don't enter a row's count.
    if (pause_->isChecked())
        return;
    present(c, from, *r);
}

void EventMonitor::present(const Connection& c, QLocalSocket* from, const Report& r) {
    if (r.kind == Report::Error) {
        QTreeWidgetItem* item = appendRow({seconds(r.ms), QString(), QStringLiteral("错误"), r.handler,
                                           QString(), QString(), QString()});
        // The message takes the control column, as an error report names no control; the tooltip
        // shows it in full where the column is too narrow.
        item->setText(Control, r.message);
        item->setFirstColumnSpanned(false);
        for (int col = 0; col < Columns; ++col)
            item->setForeground(col, QColor(0xb7, 0x1c, 0x1c));
        item->setToolTip(Control, r.message);
        item->setData(0, ProgramRole, c.program);
        trim();
        return;
    }
    const QString control = r.index >= 0 ? QStringLiteral("%1(%2)").arg(r.control).arg(r.index) : r.control;
    // The socket's address is part of the key, so two running copies of one program get separate
    // rows.
    const QString key = QStringLiteral("%1|%2|%3")
                            .arg(quintptr(from), 0, 16)
                            .arg(control, r.event);
    auto fold = folds_.find(key);
    // The gap is measured from the last event, not the first, so a steady stream stays in one row.
    // A gap of 999 ms folds; 1000 ms starts a new row.
    if (fold != folds_.end() && r.ms - fold->lastMs < kFoldWithinMs) {
        Fold& f = *fold;
        ++f.count;
        ++f.windowCount;
        f.lastMs = r.ms;
        const double span = r.ms - f.windowStartMs;
        // The rate of the last second or so; the first one as soon as it means something.
        if (span >= 1000 || (f.item->text(Rate).isEmpty() && span >= 200)) {
            // Example: events every 100 ms first show a rate at 200 ms, 2 * 1000 / 200 = 10. At
            // 1000 ms the rate is worked out again and a new window begins.
            f.item->setText(Rate, QString::number(qRound64(f.windowCount * 1000.0 / span)));
            if (span >= 1000) {
                f.windowStartMs = r.ms;
                f.windowCount = 0;
            }
        }
        f.item->setText(Time, seconds(r.ms));
        f.item->setText(Duration, duration(r.micros));
        f.item->setText(Count, QString::number(f.count));
        // The newest row goes to the bottom.
        const int at = rows_->indexOfTopLevelItem(f.item);
        // Skip the move when the row is already last, as it is while a single event repeats.
        if (at != rows_->topLevelItemCount() - 1) {
            rows_->takeTopLevelItem(at);
            rows_->addTopLevelItem(f.item);
        }
    } else {
        QTreeWidgetItem* item = appendRow({seconds(r.ms), control, r.event, r.handler, duration(r.micros),
                                           QStringLiteral("1"), QString()});
        item->setData(0, KeyRole, key);
        item->setData(0, ProgramRole, c.program);
        // The window count starts at 0 because this event marks the window's start; the rate
        // counts the events after it. If an older fold has this key it is replaced, and its row
        // stays in the list with its final count.
        folds_.insert(key, {item, 1, r.ms, r.ms, 0});
        trim();
        // trim may erase from folds_, which invalidates iterators, so look the fold up again. The
        // new row itself survives: it is last and the limit is at least 10.
        fold = folds_.find(key);
    }
    // Read by screen readers as one line.
    QTreeWidgetItem* item = fold->item;
    item->setData(Handler, Qt::AccessibleDescriptionRole,
                  QStringLiteral("%1 %2 %3 次 每秒 %4")
                      .arg(item->text(Control), item->text(EventName), item->text(Count), item->text(Rate)));
    if (rows_->topLevelItemCount() > 0)
        rows_->scrollToItem(rows_->topLevelItem(rows_->topLevelItemCount() - 1));
    // Runs for folded events as well as new rows, but not for errors, which returned earlier.
    if (onEvent)
        onEvent(r.handler, c.program);
}

QTreeWidgetItem* EventMonitor::appendRow(const QStringList& columns) {
    auto* item = new QTreeWidgetItem(columns);
    for (int col : {Duration, Count, Rate})
        item->setTextAlignment(col, Qt::AlignRight | Qt::AlignVCenter);
    rows_->addTopLevelItem(item);
    return item;
}

void EventMonitor::addNote(const QString& text) {
    QTreeWidgetItem* item = appendRow({text});
    // Spanning has an effect only once the item is in a tree, so this must follow appendRow.
    item->setFirstColumnSpanned(true);
    item->setForeground(0, QColor(0x55, 0x55, 0x55));
    trim();
    rows_->scrollToItem(item);
}

void EventMonitor::trim() {
    while (rows_->topLevelItemCount() > limit_->value()) {
        // Taking an item out of the tree hands its ownership to this method, hence the delete
        // below.
        QTreeWidgetItem* oldest = rows_->takeTopLevelItem(0);
        const QString key = oldest->data(0, KeyRole).toString();
        auto it = folds_.find(key);
        // A newer row may have taken over the key; its fold must stay. A fold that does point at
        // this row has to go, or the next event would write to a deleted item.
        if (it != folds_.end() && it->item == oldest)
            folds_.erase(it);
        delete oldest;
    }
}

void EventMonitor::clearRows() {
    // The folds point at items that the next call deletes. Connections are kept, so half-received
    // lines and program names survive.
    folds_.clear();
    rows_->clear();
    dropped_ = 0;
    updateDropped();
}

void EventMonitor::updateDropped() {
    // The label is blank while nothing has been dropped.
    droppedLabel_->setText(dropped_ ? QStringLiteral("丢弃了 %1 条坏报告").arg(dropped_) : QString());
}

} // namespace launcher
