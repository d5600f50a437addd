#include "monitor/event_monitor.h"

#include "base/wrapped_line.h"

#include "session/session.h"

#include <QAccessible>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTreeView>
#include <QVBoxLayout>

namespace studio {

namespace {

// New rows are shown this often at most: a repaint or two of the table a
// second would do for the eye; this keeps a click's row prompt.
constexpr int kFlushEveryMs = 200;

// Enter and Space on a row choose it, as a click does.
class ChooseKeys : public QObject {
public:
    ChooseKeys(QTreeView* view, std::function<void(const QModelIndex&)> choose)
        : QObject(view), view_(view), choose_(std::move(choose)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
            return false;
        choose_(view_->currentIndex());
        return true;
    }

private:
    QTreeView* view_;
    std::function<void(const QModelIndex&)> choose_;
};

} // namespace

EventMonitor::EventMonitor(Session* session, QWidget* parent)
    : QWidget(parent), session_(session), model_(new EventModel(this)),
      view_(new QTreeView(this)), clear_(new QPushButton(QStringLiteral("清除"), this)),
      pause_(new QCheckBox(QStringLiteral("暂停"), this)), limit_(new QSpinBox(this)),
      droppedLabel_(new QLabel(this)), problem_(new QLabel(this)), announce_(new QLabel(this)),
      detail_(new WrappedLine(3, this)) {
    view_->setObjectName(QStringLiteral("monitor"));
    view_->setModel(model_);
    view_->setUniformRowHeights(true);
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->setIndentation(16);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setToolTip(QStringLiteral("点一行（或按回车、空格），跳到它的处理程序"));
    QHeaderView* header = view_->header();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    model_->setFont(view_->font());
    const QFontMetrics metrics(view_->font());
    for (int col = 0; col < EventModel::Columns; ++col)
        header->resizeSection(col, metrics.horizontalAdvance(model_->headerData(col, Qt::Horizontal).toString()) + 24);

    limit_->setObjectName(QStringLiteral("rowLimit"));
    limit_->setRange(10, 10000);
    limit_->setValue(500);
    limit_->setPrefix(QStringLiteral("最多 "));
    limit_->setSuffix(QStringLiteral(" 行"));
    clear_->setObjectName(QStringLiteral("clear"));
    pause_->setObjectName(QStringLiteral("pause"));
    droppedLabel_->setObjectName(QStringLiteral("dropped"));
    problem_->setObjectName(QStringLiteral("monitorProblem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #b71c1c"));

    announce_->setObjectName(QStringLiteral("announcement"));
    // Any width: the line may be cut, never the pane made wider.
    announce_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    droppedLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* title = new QLabel(QStringLiteral("事件"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // The heading gives way first when the pane is narrow; the controls stay whole.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* tools = new QHBoxLayout;
    tools->addWidget(title, 1);
    tools->addWidget(droppedLabel_, 2);
    tools->addWidget(limit_);
    tools->addWidget(pause_);
    tools->addWidget(clear_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(tools);
    layout->addWidget(problem_);
    layout->addWidget(view_, 1);
    layout->addWidget(detail_);
    layout->addWidget(announce_);

    detail_->setObjectName(QStringLiteral("eventDetail"));
    detail_->setAccessibleName(QStringLiteral("所选的一行"));
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    view_->setAccessibleName(QStringLiteral("事件表"));
    view_->setAccessibleDescription(QStringLiteral("程序报告的事件，最新的在最下面；在一行上按回车或空格，跳到它的处理程序"));
    limit_->setAccessibleName(QStringLiteral("行数上限"));
    limit_->setAccessibleDescription(QStringLiteral("事件表最多留多少行，多了去掉最早的"));
    pause_->setAccessibleName(QStringLiteral("暂停"));
    pause_->setAccessibleDescription(QStringLiteral("勾上时不再接收新事件"));
    clear_->setAccessibleName(QStringLiteral("清除"));
    clear_->setAccessibleDescription(QStringLiteral("清空事件表"));
    droppedLabel_->setAccessibleDescription(QStringLiteral("丢弃的坏报告"));
    announce_->setAccessibleName(QStringLiteral("没有新事件"));
    announce_->setAccessibleDescription(QStringLiteral("新事件的摘要，每秒至多更新一次"));
    setAccessibleName(QStringLiteral("事件窗格"));
    setAccessibleDescription(QStringLiteral("运行中的程序报告的事件"));
    // Read and tabbed through as seen: the tools row, then the table.
    for (QWidget* w : std::initializer_list<QWidget*>{title, droppedLabel_, limit_, pause_, clear_, problem_, view_, detail_, announce_})
        w->raise();
    setTabOrder(limit_, pause_);
    setTabOrder(pause_, clear_);
    setTabOrder(clear_, view_);

    if (session_->listening()) {
        problem_->hide();
    } else {
        problem_->setText(QStringLiteral("事件监视不可用（%1）。程序照常启动，只是不报告事件。").arg(session_->error()));
    }

    connect(clear_, &QPushButton::clicked, this, [this] {
        model_->clear();
        announced_ = model_->taken();
        announce_->clear();
        announce_->setAccessibleName(QStringLiteral("没有新事件"));
        dropped_ = 0;
        updateDropped();
        const QFontMetrics m(view_->font());
        for (int col = 0; col < EventModel::Columns; ++col)
            view_->header()->resizeSection(
                col, m.horizontalAdvance(model_->headerData(col, Qt::Horizontal).toString()) + 24);
    });
    connect(limit_, &QSpinBox::valueChanged, this, [this](int rows) { model_->setRowLimit(rows); });
    connect(pause_, &QCheckBox::toggled, this, [this](bool paused) { model_->setPaused(paused); });
    connect(view_, &QTreeView::clicked, this, &EventMonitor::choose);
    // The chosen row whole under the table, however narrow its columns are.
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { showDetail(); });
    connect(model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        const QModelIndex current = view_->currentIndex();
        if (current.isValid() && current.parent() == from.parent() && current.row() >= from.row() && current.row() <= to.row())
            showDetail();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { showDetail(); });
    view_->installEventFilter(new ChooseKeys(view_, [this](const QModelIndex& i) { choose(i); }));
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { follow_ = value >= view_->verticalScrollBar()->maximum(); });

    model_->onShown = [this](const QString& handler, const ProgramKey& program) {
        if (onEvent)
            onEvent(handler, program);
    };
    session_->subscribe(this, {
        .report = [this](quint64 connection, const Run& run, const Report& r) { take(connection, run, r); },
        .note = [this](const QString& text) { addNote(text); },
        .closed = {},
        .finished = [this](quint64 connection, const ProgramKey& program, const DiedIn* died) {
            model_->closed({connection, program}, died);
            if (!flush_.isActive())
                flush_.start();
        },
        .badLine = [this] {
            ++dropped_;
            updateDropped();
        },
    });

    announceGap_.setSingleShot(true);
    // A coarse timer may end its second some 50 ms early.
    announceGap_.setTimerType(Qt::PreciseTimer);
    announceGap_.setInterval(kAnnounceEveryMs);
    connect(&announceGap_, &QTimer::timeout, this, [this] {
        if (announcePending_)
            announce();
    });

    flush_.setInterval(kFlushEveryMs);
    // Only while something is coming in or a handler runs: idle, nothing wakes.
    connect(&flush_, &QTimer::timeout, this, [this] {
        if (!flushNow())
            flush_.stop();
    });
    updateDropped();
}

EventMonitor::~EventMonitor() {
    // Nothing is read or shown on the way out, however much is queued.
    flush_.stop();
    if (session_)
        session_->unsubscribe(this);
    model_->onShown = nullptr;
}

void EventMonitor::take(quint64 connection, const Run& run, const Report& r) {
    if (!flush_.isActive())
        flush_.start();
    const EventModel::Source from{connection, run.key};
    if (!r.handler.isEmpty())
        latest_ = r.handler; // the newest, though its row may be a folded one further up
    switch (r.kind) {
    case Report::Begin:
        model_->begin(from, r);
        break;
    case Report::Event:
        model_->end(from, r);
        break;
    case Report::Error: {
        // Where it went wrong: the handler's line, when its source is known.
        Report located = r;
        const int line = session_->handlerLine(run, r.handler);
        if (line >= 0)
            located.message = QStringLiteral("%1（%2，第 %3 行）").arg(r.message, r.handler, QString::number(line + 1));
        model_->error(from, located);
        break;
    }
    case Report::Greeting:
    case Report::Control:
    case Report::Loaded:
    case Report::Unloaded:
    case Report::Property:
    case Report::State:
        break; // of the form and its hold: the inspector's
    }
}

void EventMonitor::showDetail() {
    const QModelIndex current = view_->currentIndex();
    QStringList parts;
    if (current.isValid()) {
        const bool note = current.siblingAtColumn(0).data(EventModel::KindRole).toInt() == EventModel::NoteRow;
        for (int col = 0; col < (note ? 1 : int(EventModel::Columns)); ++col) {
            const QString value = current.siblingAtColumn(col).data().toString();
            if (value.isEmpty())
                continue;
            parts.append(note ? value : QStringLiteral("%1：%2").arg(model_->headerData(col, Qt::Horizontal).toString(), value));
        }
    }
    const QString text = parts.join(QStringLiteral("　"));
    if (text == detail_->text())
        return;
    detail_->setText(text);
    detail_->setAccessibleDescription(text);
}

void EventMonitor::addNote(const QString& text) {
    model_->note(text);
    flushNow();
}

bool EventMonitor::flushNow() {
    if (!model_->flush())
        return false;
    // Notes read across the row.
    for (int row = model_->rowCount() - model_->newTopRows(); row < model_->rowCount(); ++row)
        if (model_->index(row, 0).data(EventModel::KindRole).toInt() == EventModel::NoteRow)
            view_->setFirstColumnSpanned(row, QModelIndex(), true);
    // A row inside another shows under it: the parent opens as its children come.
    for (const QModelIndex& parent : model_->newParents())
        view_->expand(parent);
    fitColumns();
    if (follow_)
        view_->scrollToBottom();
    // Spoken at most once a second: a 1 ms timer would otherwise talk over everything.
    if (model_->taken() == announced_)
        return true;
    if (announceGap_.isActive())
        announcePending_ = true;
    else
        announce();
    return true;
}

void EventMonitor::announce() {
    announcePending_ = false;
    const qint64 taken = model_->taken();
    const qint64 count = taken - announced_;
    announced_ = taken;
    if (count <= 0) {
        announceGap_.start();
        return;
    }
    const QString& latest = latest_;
    const QString text = latest.isEmpty() ? QStringLiteral("新事件 %1 条").arg(count)
                                          : QStringLiteral("新事件 %1 条，最近：%2").arg(QString::number(count), latest);
    // The name is what is spoken, and the bus hears of each change once:
    // from setAccessibleName, or, the same words again, from here.
    announce_->setText(text);
    if (announce_->accessibleName() != text) {
        announce_->setAccessibleName(text);
    } else {
        QAccessibleEvent changed(announce_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    // The second counts from when it is spoken, not from before the words were set.
    announceGap_.start();
    if (onAnnounce)
        onAnnounce(text);
}

void EventMonitor::fitColumns() {
    // Only what is new is measured: a column grows to fit it, never shrinks.
    QHeaderView* header = view_->header();
    const std::vector<int>& widths = model_->newWidths();
    for (int col = 0; col < EventModel::Columns; ++col) {
        int needed = widths[std::size_t(col)];
        if (needed == 0)
            continue;
        needed += 16 + (col == 0 ? 2 * view_->indentation() : 0);
        if (needed > header->sectionSize(col))
            header->resizeSection(col, needed);
    }
}

void EventMonitor::choose(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const QString handler = index.data(EventModel::HandlerRole).toString();
    if (!handler.isEmpty() && onRowChosen)
        onRowChosen(handler, index.data(EventModel::ProgramRole).value<ProgramKey>());
}

void EventMonitor::updateDropped() {
    droppedLabel_->setText(dropped_ ? QStringLiteral("丢弃了 %1 条坏报告").arg(dropped_) : QString());
}

} // namespace studio
