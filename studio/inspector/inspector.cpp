/*
 * Turns the reports of running programs into a tree of controls and a table of live values, and
 * sends commands back. Each report enters through take(), which first records it for its
 * connection and then applies it to the widgets if that connection is the one followed. Property
 * values wait as pending until a timer calls flushNow(), which writes the rows and starts the
 * fading marks. Changing programs goes through leave() and follow(): the first lets the old
 * program run on and empties the view, the second rebuilds it from the record. The connection
 * number 0 stands for nothing followed, and command() sends nothing then.
 */
#include "inspector/inspector.h"

#include "programs/learner_store.h"
#include "session/session.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace studio {

namespace {

// Values are shown this often at most, however fast they come: enough for
// the eye, and a flood of them costs a few repaints a second.
constexpr int kShowEveryMs = 150;
// A changed value is marked this long, fading.
constexpr int kMarkMs = 900;
// A mark fades in about 18 steps: 900 ms at 50 ms each.
constexpr int kFadeStepMs = 50;
// What a program can make the tree and the table hold.
constexpr qsizetype kMaxControls = 4096;
// Past this count a property with a new name is dropped, while those already known keep updating.
constexpr qsizetype kMaxProperties = 256;
constexpr int kIconSize = 20;

// The outline adds a pixel to the rectangle's size: 15 wide from 2 covers pixels 2 to 17, which
// leaves a clear margin of 2 on both sides of the 20.
QIcon swatch(const QColor& colour) {
    QPixmap pm(kIconSize, kIconSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(96, 96, 96));
    p.setBrush(colour);
    p.drawRect(QRect(2, 2, kIconSize - 5, kIconSize - 5));
    return QIcon(pm);
}

// The colour of a 0x00BBGGRR text; none for a system colour (0x80......).
std::optional<QColor> colourOf(const QString& text) {
    // The first two characters are skipped as the prefix without being looked at; a rest that is
    // not hexadecimal clears ok and gives no colour.
    bool ok = false;
    const uint v = text.mid(2).toUInt(&ok, 16);
    if (!ok || (v >> 24) != 0)
        return std::nullopt;
    // Red is the low byte: 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Adds the item as the last child of its parent, which owns it from then on: deleting the parent
// deletes it too.
QTreeWidgetItem* newItem(QTreeWidgetItem* parent, const QString& name, const QString& kind, bool control) {
    auto* item = new QTreeWidgetItem(QStringList{name, kind});
    // A group (an array's name, the menu) is not a control: it cannot be chosen.
    item->setFlags(control ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
    parent->addChild(item);
    return item;
}

} // namespace

QString valueText(const Report& r) {
    switch (r.type) {
    case ValueType::Position:
    case ValueType::Twips: {
        // A position is in twips until the program sets a scale of its own;
        // then it is the number alone, beside the pixels it lands on.
        QString number = r.value;
        // A decimal comma is turned into a point for the parsing alone. It is done on a copy, so
        // the text shown keeps the program's own spelling.
        const double v = number.replace(u',', u'.').toDouble();
        // The pixels tell which unit it is, at 15 twips to a pixel: 1200 beside 80 px fits (1200 /
        // 15 = 80) and is called twips, while 80 beside 80 px does not (80 / 15 is about 5.3) and
        // stays a bare number. The tolerance of one pixel allows for rounding.
        const bool twips = r.type == ValueType::Twips || std::abs(v / 15.0 - r.pixels) <= 1.0;
        return twips ? QStringLiteral("%1 twips · %2 px").arg(r.value, QString::number(r.pixels))
                     : QStringLiteral("%1 · %2 px").arg(r.value, QString::number(r.pixels));
    }
    case ValueType::Picture:
        return r.value.isEmpty() ? QStringLiteral("（无）") : r.value;
    default:
        return r.value;
    }
}

Inspector::Inspector(Session* session, const LearnerStore& store, QWidget* parent)
    : QWidget(parent), session_(session), store_(store), controls_(new QTreeWidget(this)), properties_(new QTreeWidget(this)),
      pause_(new QPushButton(QStringLiteral("暂停程序"), this)),
      step_(new QPushButton(QStringLiteral("下一个事件"), this)),
      continue_(new QPushButton(QStringLiteral("继续"), this)), note_(new QLabel(this)), busyNote_(new QLabel(this)),
      stop_(new QPushButton(QStringLiteral("停止"), this)) {
    controls_->setObjectName(QStringLiteral("inspectorControls"));
    controls_->setHeaderLabels({QStringLiteral("控件"), QStringLiteral("种类")});
    // Lets the view take one row's height for the rest instead of measuring thousands; it holds as
    // long as rows do not differ in height.
    controls_->setUniformRowHeights(true);
    controls_->setSelectionMode(QAbstractItemView::SingleSelection);
    controls_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    controls_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    properties_->setObjectName(QStringLiteral("inspectorProperties"));
    properties_->setHeaderLabels({QStringLiteral("属性"), QStringLiteral("值")});
    properties_->setRootIsDecorated(false);
    properties_->setUniformRowHeights(true);
    properties_->setSelectionMode(QAbstractItemView::NoSelection);
    properties_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    properties_->setIconSize(QSize(kIconSize, kIconSize));
    properties_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    pause_->setObjectName(QStringLiteral("holdProgram"));
    step_->setObjectName(QStringLiteral("stepProgram"));
    continue_->setObjectName(QStringLiteral("continueProgram"));
    pause_->setToolTip(QStringLiteral("让程序停在两个事件之间"));
    step_->setToolTip(QStringLiteral("让一个事件进来，它的处理程序运行完后程序又停下"));
    continue_->setToolTip(QStringLiteral("让程序接着运行"));
    note_->setObjectName(QStringLiteral("inspectorNote"));
    // Heard by a screen reader as they are seen.
    setAccessibleName(QStringLiteral("控件检查器"));
    setAccessibleDescription(QStringLiteral("运行中程序的窗体、控件和它们此刻的属性"));
    controls_->setAccessibleName(QStringLiteral("窗体的控件"));
    controls_->setAccessibleDescription(QStringLiteral("选一个控件，看它的属性"));
    properties_->setAccessibleName(QStringLiteral("属性"));
    properties_->setAccessibleDescription(QStringLiteral("所选控件的每个属性和它此刻的值，只读"));
    pause_->setAccessibleDescription(QStringLiteral("让程序停在两个事件之间"));
    step_->setAccessibleDescription(QStringLiteral("让等着的下一个事件通过"));
    continue_->setAccessibleDescription(QStringLiteral("让程序接着运行"));
    note_->setAccessibleName(QStringLiteral("检查器说明"));
    note_->setWordWrap(true);
    busyNote_->setObjectName(QStringLiteral("inspectorBusy"));
    busyNote_->setAccessibleName(QStringLiteral("处理程序没有返回"));
    // The text carries handler and program names, and a label left to guess the format could read
    // markup in them as rich text.
    busyNote_->setTextFormat(Qt::PlainText);
    busyNote_->setWordWrap(true);
    // The text's own width is ignored, so a long sentence wraps instead of forcing the pane wider.
    busyNote_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    busyNote_->setStyleSheet(QStringLiteral("QLabel { background: #fff4c2; color: #4a3b00; padding: 3px; }"));
    busyNote_->hide();
    stop_->setObjectName(QStringLiteral("inspectorStop"));
    stop_->setToolTip(QStringLiteral("结束这个程序"));
    stop_->setAccessibleDescription(QStringLiteral("结束这个程序：它的处理程序没有返回，没法停在两个事件之间"));
    stop_->hide();

    auto* title = new QLabel(QStringLiteral("窗体"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* heading = new QHBoxLayout;
    heading->addWidget(title);
    heading->addWidget(note_, 1);
    // A row of their own: the pane may be narrow.
    auto* hold = new QHBoxLayout;
    hold->addWidget(pause_);
    hold->addWidget(step_);
    hold->addWidget(continue_);
    hold->addStretch(1);
    auto* busy = new QHBoxLayout;
    busy->addWidget(busyNote_, 1);
    // Keeps the button at its own height beside the first line when the note wraps over several.
    busy->addWidget(stop_, 0, Qt::AlignTop);
    note_->setMinimumWidth(0);
    note_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // One above the other: the pane beside the source is narrow.
    auto* panes = new QSplitter(Qt::Vertical, this);
    panes->setChildrenCollapsible(false);
    panes->addWidget(controls_);
    panes->addWidget(properties_);
    panes->setStretchFactor(0, 2);
    panes->setStretchFactor(1, 3);
    panes->setAccessibleName(QStringLiteral("控件与属性"));
    // Handle 1 is the one between the two panes; a splitter's handle 0 lies before the first
    // widget and stays hidden.
    panes->handle(1)->setAccessibleName(QStringLiteral("控件与属性之间的分隔条"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(heading);
    layout->addLayout(hold);
    layout->addLayout(busy);
    layout->addWidget(panes, 1);

    // Fires for clicks, for the keyboard and for setCurrentItem() in code, so inspect() takes the
    // same path as the learner. It also comes with a null item when the current one is cleared,
    // which chosen() ignores.
    connect(controls_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { chosen(item); });
    connect(pause_, &QPushButton::clicked, this, [this] {
        command(commandLine(forms::channel::Verb::Pause));
        // A handler that does not return keeps it from holding: said now, or in a moment.
        checkBusy();
        // Started after checkBusy(), not before: with no busy handler that call ends in
        // hideBusy(), which stops this very timer.
        busyCheck_.start();
    });
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (onStop && !run_.key.isNull())
            onStop(run_.key);
    });
    busyCheck_.setSingleShot(true);
    // Longer than kBusyMs, so a handler that was already running at the click and still runs at
    // the check has passed that limit.
    busyCheck_.setInterval(int(Session::kBusyMs) + 200);
    connect(&busyCheck_, &QTimer::timeout, this, &Inspector::checkBusy);
    connect(step_, &QPushButton::clicked, this, [this] { command(commandLine(forms::channel::Verb::Step)); });
    connect(continue_, &QPushButton::clicked, this, [this] { command(commandLine(forms::channel::Verb::Continue)); });

    show_.setSingleShot(true);
    show_.setInterval(kShowEveryMs);
    connect(&show_, &QTimer::timeout, this, &Inspector::flushNow);
    // Repeats until fade() finds no mark left and stops it; flushNow() starts it again.
    fader_.setInterval(kFadeStepMs);
    connect(&fader_, &QTimer::timeout, this, &Inspector::fade);

    if (session_)
        session_->subscribe(this, {
            .report = [this](quint64 connection, const Run& run, const Report& r) { take(connection, run, r); },
            .note = {},
            .closed = [this](quint64 connection) { gone(connection); },
            .finished = {},
            .badLine = {},
        });
    note_->setText(QStringLiteral("没有在运行的程序"));
    updateButtons();
}

// The callbacks given to the session hold this object, so they must be taken back before it goes.
// The pointer is null if the session was destroyed first.
Inspector::~Inspector() {
    if (session_)
        session_->unsubscribe(this);
}

// Keeps the record of a connection up to date whether it is followed or not, so that follow() can
// later show its form without asking the program again. Property values are not recorded.
void Inspector::remember(Watched& w, const Report& r) {
    switch (r.kind) {
    case Report::Control:
    case Report::Loaded:
        // An element is known by name and index together. One told twice keeps its first entry and
        // kind, and one loaded again after unloading goes to the end.
        if (w.controls.size() < kMaxControls &&
            std::none_of(w.controls.cbegin(), w.controls.cend(),
                         [&](const Watched::Element& e) { return e.name == r.control && e.index == r.index; }))
            w.controls.append({r.control, r.index, r.controlKind});
        break;
    case Report::Unloaded:
        w.controls.removeIf([&](const Watched::Element& e) { return e.name == r.control && e.index == r.index; });
        break;
    case Report::State:
        w.held = r.paused;
        break;
    default:
        break;
    }
}

// Sorts one report: record it, decide whether its connection should now be followed, then change
// the view. The record comes first because follow() builds the tree from it.
void Inspector::take(quint64 connection, const Run& run, const Report& r) {
    auto watched = watched_.find(connection);
    if (watched == watched_.end()) {
        // A connection is watched from its form on.
        if (r.kind != Report::Control)
            return;
        watched = watched_.insert(connection, Watched{run, {}, false});
    }
    remember(*watched, r);
    // A higher connection number counts as newer. With 3 followed, a control told by 5 moves the
    // view to 5, and later reports of 3 do not move it back.
    if (connection != connection_) {
        // A newer start of the program followed (of any, until one is chosen) is followed from now on.
        if (r.kind != Report::Control || connection < connection_ || (chosen_ && !(run.key == program_)))
            return;
        // The report that caused the switch is already in the record, so follow() has put its
        // control in the tree and nothing is left to do here.
        follow(connection);
        return;
    }
    // An event or a change of state may mean that the handler returned, so the note is brought up
    // to date or taken down at once.
    if (busyNote_->isVisible() && (r.kind == Report::Event || r.kind == Report::State))
        checkBusy();
    switch (r.kind) {
    case Report::Control:
    case Report::Loaded:
        addControl(r.control, r.index, r.controlKind);
        break;
    case Report::Unloaded:
        removeControl(r.control, r.index);
        break;
    case Report::Property: {
        if (!inspecting_ || r.control != inspected_ || r.index != inspectedIndex_)
            return; // of a control inspected before
        auto it = values_.find(r.property);
        if (it == values_.end()) {
            if (values_.size() >= kMaxProperties)
                return;
            it = values_.insert(r.property, Property());
            // Counted after the insertion, so the first property gets 1. The hash has no order of
            // its own, and showValue() places rows by this number.
            it->order = int(values_.size());
        }
        // Only the newest value of each is kept until it is shown.
        it->value = r;
        it->pending = true;
        // A timer already running is left alone: restarting it for each value would put the
        // showing off for as long as values keep coming quickly.
        if (!show_.isActive())
            show_.start();
        break;
    }
    case Report::State:
        setHeld(r.paused);
        break;
    case Report::Begin:
    case Report::Event:
        // While held, the event let through says which handler to light.
        if (held_ && r.handler != lit_) {
            // Remembered so that the same handler let through twice in a row is told once;
            // setHeld() forgets it when the program runs on.
            lit_ = r.handler;
            if (onHold)
                onHold(lit_, run_.key);
        }
        break;
    case Report::Greeting:
    case Report::Error:
        break;
    }
}

void Inspector::follow(quint64 connection) {
    // Must come before connection_ changes, since its parting commands go to the connection still
    // followed.
    leave();
    const auto w = watched_.constFind(connection);
    if (w == watched_.cend())
        return;
    connection_ = connection;
    run_ = w->run;
    controls_->setEnabled(true);
    // The tree as the program told it, with what loaded and unloaded since.
    for (const Watched::Element& e : w->controls)
        addControl(e.name, e.index, e.kind);
    setHeld(w->held);
    // setHeld() does this itself only when the state changes. After leave() the state is not held,
    // so for a running program it returns early and the note and buttons are set here.
    sayWhich();
    updateButtons();
}

// The program followed until now is let go: a program held and left would
// stay held, so it runs on; what it was inspected for, it stops sending.
void Inspector::leave() {
    hideBusy();
    // The commands need connection_ and the flags as they are, so they are sent before
    // forgetForm() and the resets below.
    if (connection_) {
        if (held_)
            command(commandLine(forms::channel::Verb::Continue));
        if (inspecting_)
            command(commandLine(forms::channel::Verb::Inspect));
        // The program was just told to run on, so its record must say so too, or coming back to it
        // would show it as held.
        if (auto w = watched_.find(connection_); w != watched_.end())
            w->held = false;
    }
    show_.stop();
    forgetForm();
    connection_ = 0;
    run_ = Run();
}

void Inspector::setProgram(const ProgramKey& program) {
    if (chosen_ && program == program_)
        return;
    chosen_ = true;
    program_ = program;
    // The view already shows this program, so its tree and the inspected control are kept as they
    // are.
    if (connection_ && run_.key == program_)
        return;
    followNewest();
}

// The newest start of the program followed that told its form, or nothing.
void Inspector::followNewest() {
    quint64 newest = 0;
    // A hash is walked in no useful order, so every entry is compared: of connections 4, 9 and 7
    // that match, 9 is taken.
    for (auto it = watched_.cbegin(); it != watched_.cend(); ++it)
        if ((!chosen_ || it->run.key == program_) && it.key() > newest)
            newest = it.key();
    if (newest) {
        follow(newest);
        return;
    }
    leave();
    note_->setText(QStringLiteral("没有在运行的程序"));
    updateButtons();
}

void Inspector::sayWhich() {
    // With nothing followed the note belongs to the callers, which say that no program runs or
    // that one has ended.
    if (!connection_)
        return;
    const QString& name = run_.program;
    QString text = held_ ? QStringLiteral("%1 暂停中").arg(name) : QStringLiteral("%1 的窗体").arg(name);
    // An inspected control that unloaded leaves nothing inspected until the learner chooses again.
    if (!unloaded_.isEmpty())
        text += QStringLiteral("：%1 已卸载，请另选一个控件").arg(unloaded_);
    note_->setText(text);
    note_->setAccessibleDescription(note_->text());
    pause_->setAccessibleDescription(QStringLiteral("让 %1 停在两个事件之间").arg(name));
    step_->setAccessibleDescription(QStringLiteral("让 %1 等着的下一个事件通过").arg(name));
    continue_->setAccessibleDescription(QStringLiteral("让 %1 接着运行").arg(name));
    pause_->setToolTip(pause_->accessibleDescription());
    step_->setToolTip(step_->accessibleDescription());
    continue_->setToolTip(continue_->accessibleDescription());
}

void Inspector::checkBusy() {
    // A held program stands between two events, so it is not asked about, and an earlier note is
    // taken down.
    const std::optional<Session::Busy> busy = connection_ && session_ && !held_ ? session_->busy(connection_) : std::nullopt;
    if (!busy) {
        hideBusy();
        return;
    }
    // Whole seconds, rounded down: 3700 ms reads as 3.
    busyNote_->setText(QStringLiteral("%1 已经运行了 %2 秒，还没有返回：%3 要等它返回，才能停在两个事件之间。"
                                      "它要是一直不返回，可以按“停止”结束它。")
                           .arg(busy->handler, QString::number(busy->ms / 1000), run_.program));
    busyNote_->setAccessibleDescription(busyNote_->text());
    busyNote_->show();
    stop_->show();
}

void Inspector::hideBusy() {
    // A check still due could otherwise bring the note back for a program since held or left.
    busyCheck_.stop();
    busyNote_->hide();
    stop_->hide();
}

// The tree and the values of the program followed until now go.
void Inspector::forgetForm() {
    // Released while the old program is still in run_, so onRelease runs before its view is taken
    // apart.
    setHeld(false);
    clearProperties();
    // Clearing the tree deletes its items, so the maps and pointers to them below have to be
    // emptied along with it.
    controls_->clear();
    items_.clear();
    arrays_.clear();
    form_ = nullptr;
    menu_ = nullptr;
    inspecting_ = false;
    inspected_.clear();
    inspectedIndex_ = -1;
    unloaded_.clear();
    // Pictures are kept by name alone, and another program may use the same name for a different
    // one.
    pictures_.clear();
}

// Unlike leave(), this sends no command, as the connection has closed. Its record is removed first
// so that the search below cannot pick it again.
void Inspector::gone(quint64 connection) {
    watched_.remove(connection);
    if (connection != connection_ || connection_ == 0)
        return;
    hideBusy();
    show_.stop();
    forgetForm();
    const QString ended = run_.program;
    // Set to 0 before follow() runs, so that the leave() inside it has no closed connection to
    // send to.
    connection_ = 0;
    run_ = Run();
    // Another start of the program followed, if one runs; else its end is said.
    quint64 newest = 0;
    for (auto it = watched_.cbegin(); it != watched_.cend(); ++it)
        if ((!chosen_ || it->run.key == program_) && it.key() > newest)
            newest = it.key();
    if (newest) {
        follow(newest);
        return;
    }
    note_->setText(QStringLiteral("%1 已结束").arg(ended));
    updateButtons();
}

QTreeWidgetItem* Inspector::itemOf(const QString& name, int index) const {
    return items_.value({name, index}, nullptr);
}

QTreeWidgetItem* Inspector::propertyItem(const QString& property) const {
    const auto it = values_.constFind(property);
    // Also null for a value that was taken but still waits for its first showing, since
    // showValue() makes the row.
    return it == values_.cend() ? nullptr : it->item;
}

void Inspector::addControl(const QString& name, int index, const QString& kind) {
    // Keeps one item for each name and index, so a control reported again adds nothing.
    if (items_.contains({name, index}) || items_.size() >= kMaxControls)
        return;
    if (kind == QLatin1String("Form")) {
        if (form_)
            return; // one form to a program
        form_ = newItem(controls_->invisibleRootItem(), name, kind, true);
        form_->setData(0, ControlRole, name);
        // The form is filed under -1 whatever index was reported, which is why itemOf() finds it
        // by name alone.
        form_->setData(0, IndexRole, -1);
        items_.insert({name, -1}, form_);
        form_->setExpanded(true);
        return;
    }
    // A control told before its form stands at the top level and is not moved later.
    QTreeWidgetItem* parent = form_ ? form_ : controls_->invisibleRootItem();
    if (kind == QLatin1String("Menu")) {
        if (!menu_) {
            menu_ = newItem(parent, QStringLiteral("菜单"), QString(), false);
            menu_->setExpanded(true);
        }
        parent = menu_;
    }
    QTreeWidgetItem* item = nullptr;
    if (index >= 0) {
        // A reference into the hash: a new name puts in a null entry, and the group made below is
        // stored through it. Nothing may be added to arrays_ in between, as that could move the
        // entry.
        QTreeWidgetItem*& group = arrays_[name];
        if (!group) {
            group = newItem(parent, name, kind, false);
            group->setExpanded(true);
        }
        // Elements stand in the order of their index, however they were loaded.
        int at = 0;
        // Stops at the first element with an index not below the new one: among 0, 1 and 3,
        // element 2 goes in at position 2.
        while (at < group->childCount() && group->child(at)->data(0, IndexRole).toInt() < index)
            ++at;
        item = new QTreeWidgetItem(QStringList{QStringLiteral("%1(%2)").arg(name, QString::number(index)), kind});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        group->insertChild(at, item);
    } else {
        item = newItem(parent, name, kind, true);
    }
    item->setData(0, ControlRole, name);
    item->setData(0, IndexRole, index);
    items_.insert({name, index}, item);
}

void Inspector::removeControl(const QString& name, int index) {
    QTreeWidgetItem* item = items_.take({name, index});
    if (!item)
        return;
    QTreeWidgetItem* group = item->parent();
    // Worked out before anything is deleted, because the count and the parent are gone afterwards.
    const bool lastOfArray = group && group == arrays_.value(name) && group->childCount() == 1;
    // The tree would make a neighbour current, and that is not the learner's choice.
    QTreeWidgetItem* current = controls_->currentItem();
    if (current == item || (lastOfArray && current == group))
        controls_->setCurrentItem(nullptr);
    // The inspected control is leaving: its values go, the program is told to inspect nothing, and
    // the note asks for another choice.
    if (inspecting_ && inspected_ == name && inspectedIndex_ == index) {
        inspecting_ = false;
        clearProperties();
        command(commandLine(forms::channel::Verb::Inspect));
        // Read from the item while it still exists; for an array's element the label has the index
        // in it, such as Name(2).
        unloaded_ = item->text(NameColumn);
        sayWhich();
    }
    // Goes before its group, since deleting the group would delete the child as well and this
    // would free it twice.
    delete item;
    if (lastOfArray) {
        arrays_.remove(name);
        delete group;
    }
}

// Making the item current leads to chosen() through the tree's signal. If it is current already
// there is no signal, and the result is still true.
bool Inspector::inspect(const QString& name, int index) {
    QTreeWidgetItem* item = itemOf(name, index);
    if (!item)
        return false;
    controls_->setCurrentItem(item);
    return true;
}

void Inspector::chosen(QTreeWidgetItem* item) {
    // Group items carry no ControlRole, so landing on one leaves the control inspected before as
    // it is.
    if (!item || !connection_ || !item->data(0, ControlRole).isValid())
        return;
    const QString name = item->data(0, ControlRole).toString();
    const int index = item->data(0, IndexRole).toInt();
    if (inspecting_ && name == inspected_ && index == inspectedIndex_)
        return;
    // Emptied before the new names are set, so rows of two controls never mix; late values of the
    // old one are turned away in take().
    clearProperties();
    inspecting_ = true;
    inspected_ = name;
    inspectedIndex_ = index;
    command(inspectLine(name, index));
    if (!unloaded_.isEmpty()) {
        unloaded_.clear();
        sayWhich();
    }
}

// The rows are deleted with the table, and values_ points at them, so both must be emptied
// together. A mark left in fading_ would have no row to fade.
void Inspector::clearProperties() {
    properties_->clear();
    values_.clear();
    fading_.clear();
    fader_.stop();
}

void Inspector::flushNow() {
    // A direct call may come while the timer is still due, and it would then fire with nothing new
    // to show.
    show_.stop();
    bool any = false;
    for (auto it = values_.begin(); it != values_.end(); ++it) {
        if (!it->pending)
            continue;
        showValue(*it);
        any = true;
    }
    if (!any)
        return;
    // Counts each pass that had a pending value, even if its text turned out to be the same.
    ++shows_;
    if (!fading_.isEmpty() && !fader_.isActive())
        fader_.start();
}

void Inspector::showValue(Property& p) {
    p.pending = false;
    const QString text = valueText(p.value);
    if (!p.item) {
        // In the order the kind declares them, whatever order they show in.
        int at = properties_->topLevelItemCount();
        // Searched from the end, as rows mostly arrive in order. With rows 1, 2 and 5 present,
        // order 3 goes in before 5.
        while (at > 0 && properties_->topLevelItem(at - 1)->data(PropertyName, Qt::UserRole).toInt() > p.order)
            --at;
        p.item = new QTreeWidgetItem(QStringList{p.value.property, QString()});
        p.item->setData(PropertyName, Qt::UserRole, p.order);
        properties_->insertTopLevelItem(at, p.item);
        p.item->setFlags(Qt::ItemIsEnabled);
    } else if (p.item->text(PropertyValue) == text) {
        // The same text sent again is neither redrawn nor marked as a change.
        return;
    }
    p.item->setText(PropertyValue, text);
    p.item->setToolTip(PropertyValue, text);
    // Read by a screen reader with the property it belongs to.
    p.item->setData(PropertyValue, Qt::AccessibleDescriptionRole,
                    QStringLiteral("属性 %1 = %2").arg(p.value.property, text));
    QIcon icon;
    if (p.value.type == ValueType::Colour) {
        if (const auto colour = colourOf(p.value.value))
            icon = swatch(*colour);
    } else if (p.value.type == ValueType::Picture) {
        icon = pictureIcon(p.value.value);
    }
    // Set even when empty, so a swatch does not outlive its colour, for instance when the new
    // value is a system colour.
    p.item->setIcon(PropertyValue, icon);
    // The values that came when it was chosen are not changes.
    if (p.shown) {
        // Each further change restarts the clock, so the mark returns to full strength.
        p.changed.start();
        fading_.insert(p.value.property);
        const QColor mark(255, 200, 40, 200);
        p.item->setBackground(PropertyName, mark);
        p.item->setBackground(PropertyValue, mark);
    }
    p.shown = true;
}

void Inspector::fade() {
    for (auto it = fading_.begin(); it != fading_.end();) {
        const auto p = values_.find(*it);
        // The name may outlive its row, so it is looked up again at each step instead of keeping a
        // pointer.
        if (p == values_.end() || !p->item) {
            it = fading_.erase(it);
            continue;
        }
        const qint64 age = p->changed.elapsed();
        if (age >= kMarkMs) {
            p->item->setBackground(PropertyName, QBrush());
            p->item->setBackground(PropertyValue, QBrush());
            it = fading_.erase(it);
            continue;
        }
        // Falls evenly from 200 to nothing: at 450 ms, half of 900, the opacity is 100.
        const QColor mark(255, 200, 40, int(200 * (1.0 - double(age) / kMarkMs)));
        p->item->setBackground(PropertyName, mark);
        p->item->setBackground(PropertyValue, mark);
        ++it;
    }
    if (fading_.isEmpty())
        fader_.stop();
}

void Inspector::setHeld(bool held) {
    // A state reported again changes nothing, so onRelease is called once for each hold that ends.
    if (held == held_)
        return;
    held_ = held;
    if (!held) {
        // Forgotten so that the same handler is told again the next time the program is held.
        lit_.clear();
        if (onRelease)
            onRelease();
    }
    if (held)
        hideBusy();
    sayWhich();
    updateButtons();
}

void Inspector::updateButtons() {
    // Holding applies to a running program, stepping and continuing to a held one, so pause is
    // never enabled together with the other two.
    const bool live = connection_ != 0;
    pause_->setEnabled(live && !held_);
    step_->setEnabled(live && held_);
    continue_->setEnabled(live && held_);
    controls_->setEnabled(live);
}

void Inspector::command(const QByteArray& line) {
    // The line is dropped without a word when nothing is followed or the session has been
    // destroyed.
    if (connection_ && session_)
        session_->send(connection_, line);
}

QIcon Inspector::pictureIcon(const QString& name) {
    if (name.isEmpty())
        return QIcon();
    // An empty icon is kept too, so a picture that was not found or could not be read is not
    // looked for at every change.
    const auto cached = pictures_.constFind(name);
    if (cached != pictures_.cend())
        return *cached;
    const QString file = store_.findPicture(run_.key, name);
    QIcon icon;
    if (!file.isEmpty()) {
        QImageReader reader(file);
        const QImage image = reader.read();
        // Scaled to fit inside the square with its proportions kept: 40 by 20 becomes 20 by 10.
        if (!image.isNull())
            icon = QIcon(QPixmap::fromImage(image.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio,
                                                         Qt::SmoothTransformation)));
    }
    pictures_.insert(name, icon);
    return icon;
}

} // namespace studio
