/*
 * Shows a program under GDB as a tree of variables, a call stack and an output pane, and turns
 * keys and buttons into debugger commands. Session events drive it: a start clears the view, a
 * stop fills it, a resume greys the variables and an end empties them. GDB answers later through
 * callbacks, so those that fill the tree or the stack remember stop_ from when they were asked and
 * do nothing once it has changed. A stop fills the tree in a chain of locals, form members and
 * watches, and shown_ turns true at its end. While filling_ is set, changes to tree items are the
 * view's own and not the user's edits.
 */
#include "debugger_view/debugger_view.h"

#include "editor/code_editor.h"
#include "editor/source_pane.h"
#include "session/session.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace studio {

namespace {

// ObjectRole and PlaceholderRole are kept in column 0 of an item, ValueRole in column 1; reading
// one from the other column gives nothing.
constexpr int ObjectRole = Qt::UserRole;      // GDB's variable object
constexpr int PlaceholderRole = Qt::UserRole + 1; // a child that stands for those not read yet
constexpr int ValueRole = Qt::UserRole + 2;   // the value as read, to put back a refused one
constexpr int kOutputLines = 5000;            // the output pane keeps this many, the newest

bool sameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    // The absolute paths settle the plain case, even for a file not on disk. The canonical ones
    // also match a file reached through a symbolic link; they are empty for a missing file, and
    // without that test two different missing files would count as the same.
    const QFileInfo fa(a), fb(b);
    return fa.absoluteFilePath() == fb.absoluteFilePath() ||
           (!fa.canonicalFilePath().isEmpty() && fa.canonicalFilePath() == fb.canonicalFilePath());
}

} // namespace

DebuggerView::DebuggerView(Session* session, SourcePane* source, QWidget* parent)
    : QWidget(parent), session_(session), source_(source), variables_(new QTreeWidget(this)),
      stack_(new QListWidget(this)), output_(new QPlainTextEdit(this)), tabs_(new QTabWidget(this)),
      watchEntry_(new QLineEdit(this)),
      where_(new QLabel(this)) {
    setObjectName(QStringLiteral("debugger"));
    variables_->setObjectName(QStringLiteral("variables"));
    variables_->setColumnCount(3);
    variables_->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("值"), QStringLiteral("类型")});
    variables_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // These triggers apply to the whole tree. Which rows can be edited is decided by the item
    // flags set in fill(), and edited() then takes only the value column.
    variables_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
    variables_->setAccessibleName(QStringLiteral("变量"));
    variables_->setAccessibleDescription(
        QStringLiteral("程序停下时处理程序的参数、局部变量和窗体的成员；上次停下以后变了的加粗；数值可以直接改"));
    where_->setObjectName(QStringLiteral("where"));
    where_->setTextFormat(Qt::PlainText);
    where_->setWordWrap(true);
    where_->setText(QStringLiteral("按 Ctrl+F5 调试：程序停在断点（F9）时，这里显示它的变量。"));
    stack_->setObjectName(QStringLiteral("stack"));
    stack_->setAccessibleName(QStringLiteral("调用栈"));
    stack_->setAccessibleDescription(QStringLiteral("停下时正在运行的处理程序和函数，最里面的在上；点一行看它的行和变量"));
    output_->setObjectName(QStringLiteral("output"));
    output_->setReadOnly(true);
    output_->setMaximumBlockCount(kOutputLines);
    output_->setAccessibleName(QStringLiteral("输出"));
    output_->setAccessibleDescription(QStringLiteral("调试中的程序写到标准输出和标准错误的内容"));
    watchEntry_->setObjectName(QStringLiteral("watch"));
    watchEntry_->setPlaceholderText(QStringLiteral("添加监视：输入表达式后按回车"));
    watchEntry_->setAccessibleName(QStringLiteral("添加监视"));
    connect(watchEntry_, &QLineEdit::returnPressed, this, [this] {
        addWatch(watchEntry_->text());
        watchEntry_->clear();
    });
    auto* varsColumn = new QWidget(this);
    auto* varsLayout = new QVBoxLayout(varsColumn);
    varsLayout->setContentsMargins(0, 0, 0, 0);
    varsLayout->addWidget(variables_, 1);
    varsLayout->addWidget(watchEntry_);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(varsColumn);
    split->addWidget(stack_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    tabs_->addTab(split, QStringLiteral("变量"));
    tabs_->addTab(output_, QStringLiteral("输出"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(where_);
    layout->addWidget(tabs_, 1);
    // itemClicked comes only from the user's mouse, so the setCurrentRow() calls in showFrames()
    // and chooseFrame() do not lead back here.
    connect(stack_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { chooseFrame(stack_->row(item)); });

    debug_ = key(QStringLiteral("调试"), QKeySequence(Qt::CTRL | Qt::Key_F5), [this] {
        if (onDebug)
            onDebug();
    });
    // Block numbers count from 0 and breakpoint lines from 1, hence the + 1; the same holds for
    // running to the cursor.
    breakpoint_ = key(QStringLiteral("设置/取消断点"), QKeySequence(Qt::Key_F9), [this] {
        source_->text()->toggleBreakpoint(source_->text()->textCursor().blockNumber() + 1);
    });
    // The debugger is asked for at each press and not kept, because it is null when no program is
    // being debugged.
    over_ = key(QStringLiteral("单步（不进入函数）"), QKeySequence(Qt::Key_F6), [this] {
        if (GdbSession* gdb = session_->debugger())
            gdb->stepOver();
    });
    into_ = key(QStringLiteral("单步（进入函数）"), QKeySequence(Qt::Key_F7), [this] {
        if (GdbSession* gdb = session_->debugger())
            gdb->stepInto();
    });
    out_ = key(QStringLiteral("跳出函数"), QKeySequence(Qt::SHIFT | Qt::Key_F7), [this] {
        if (GdbSession* gdb = session_->debugger())
            gdb->stepOut();
    });
    continue_ = key(QStringLiteral("继续"), QKeySequence(Qt::Key_F8), [this] {
        if (GdbSession* gdb = session_->debugger())
            gdb->continueRunning();
    });
    // The cursor's line means something to GDB only if the pane shows the debugged file; with
    // another file shown the key does nothing.
    toCursor_ = key(QStringLiteral("运行到光标处"), QKeySequence(Qt::CTRL | Qt::Key_F8), [this] {
        GdbSession* gdb = session_->debugger();
        if (gdb && showsDebugged())
            gdb->runToLine(session_->debuggedFile(), source_->text()->textCursor().blockNumber() + 1);
    });
    // Armed before the program goes on, so that a handler starting at once is not missed. In a
    // running program it is only armed, which is why enableSteps() leaves this action out.
    nextHandler_ = key(QStringLiteral("停在下一个处理程序"), QKeySequence(Qt::CTRL | Qt::Key_F9), [this] {
        GdbSession* gdb = session_->debugger();
        if (!gdb)
            return;
        gdb->stopAtNextHandler(true);
        if (gdb->stopped())
            gdb->continueRunning();
    });
    enableSteps(false);
    // The keys as buttons too, for a learner who has not learnt them yet.
    auto* buttons = new QHBoxLayout;
    // Each button takes its text, tooltip and enabled state from its action, so enableSteps()
    // switches button and key together.
    for (QAction* a : {continue_, over_, into_, out_, toCursor_, nextHandler_}) {
        auto* b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    // Index 1 puts the row between the where_ label and the tabs.
    layout->insertLayout(1, buttons);
    // Hidden until started() shows it; isHidden() there is how the first run is recognised.
    hide();

    source_->text()->onBreakpointToggled = [this](int line, bool set) { toggled(line, set); };
    connect(variables_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        // A control is shown by its name: a click on it shows it in the inspector.
        static const QRegularExpression control(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)(?:\\((\\d+)\\))?$"));
        const QString type = item->text(2);
        // Only a click in the value column counts, and only for a forms:: type that is not a
        // property, a value or an array.
        if (column != 1 || !onControlChosen || !type.startsWith(QStringLiteral("forms::")) ||
            type.startsWith(QStringLiteral("forms::Property")) || type.startsWith(QStringLiteral("forms::Value")) ||
            type.contains(QStringLiteral("Array")))
            return;
        // A value of Command1(2) gives the name Command1 and index 2; a plain Command1 gives index
        // -1, meaning no index.
        const QRegularExpressionMatch m = control.match(item->text(1));
        if (m.hasMatch())
            onControlChosen(m.captured(1), m.captured(2).isEmpty() ? -1 : m.captured(2).toInt());
    });
    connect(variables_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { expand(item); });
    connect(variables_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) { edited(item, column); });

    Session::Listener listener;
    listener.debugStarted = [this] { started(); };
    listener.debugStopped = [this](const DebugStop& stop) { stopped(stop); };
    listener.debugResumed = [this] { resumed(); };
    listener.debugEnded = [this](const DebugEnd&) { ended(); };
    listener.output = [this](const QStringList& lines, qint64 dropped) { addOutput(lines, dropped); };
    // The line numbers belong to the debugged file, so the marks are moved only while the pane
    // shows it. The whole list is rebuilt with the old line taken out and the new one put in.
    listener.breakpointMoved = [this](int from, int to) {
        if (!showsDebugged())
            return;
        QList<int> lines = source_->text()->breakpoints();
        lines.removeAll(from);
        lines.append(to);
        source_->text()->setBreakpoints(lines);
    };
    // Subscribed last, when the widgets and actions that the listeners use have all been made.
    session_->subscribe(this, std::move(listener));
}

QAction* DebuggerView::key(const QString& text, const QKeySequence& shortcut, std::function<void()> action) {
    auto* a = new QAction(text, this);
    a->setShortcut(shortcut);
    a->setShortcutContext(Qt::WindowShortcut);
    a->setToolTip(QStringLiteral("%1（%2）").arg(text, shortcut.toString(QKeySequence::NativeText)));
    connect(a, &QAction::triggered, this, [action = std::move(action)] { action(); });
    return a;
}

// All eight actions, including debug_ and breakpoint_, which have no button in this view.
QList<QAction*> DebuggerView::keys() const {
    return {debug_, breakpoint_, over_, into_, out_, continue_, toCursor_, nextHandler_};
}

void DebuggerView::enableSteps(bool stopped) {
    // The debug, breakpoint and next-handler actions are left out because they are also of use
    // while nothing is stopped.
    for (QAction* a : {over_, into_, out_, continue_, toCursor_})
        a->setEnabled(stopped);
}

bool DebuggerView::showsDebugged() const {
    return sameFile(source_->shownFile(), session_->debuggedFile());
}

void DebuggerView::toggled(int line, bool set) {
    // Kept first and in every case, so a breakpoint set with no debugger running is not lost by
    // the early return below.
    source_->keepBreakpoints();
    // Set or cleared while the program runs under GDB: GDB is told at once.
    if (!session_->debugger() || !showsDebugged())
        return;
    // GDB may place the breakpoint on another line: set on 12 and landed on 14, the mark moves
    // from 12 to 14. A landed of 0 leaves the mark where it is. The shown file is checked again
    // because the user may have switched files before the answer came.
    session_->setDebugBreakpoint(line, set, [this, line, set](int landed) {
        if (!set || !landed || landed == line || !showsDebugged())
            return;
        QList<int> lines = source_->text()->breakpoints();
        lines.removeAll(line);
        lines.append(landed);
        source_->text()->setBreakpoints(lines);
    });
}

void DebuggerView::started() {
    // Shown from the first debugged run on: a studio never used so takes no room for it.
    const bool first = isHidden();
    show();
    if (first && onShown)
        onShown();
    // Raised before the tree is cleared. Pending callbacks hold pointers to tree items and trust
    // them while stop_ is unchanged, so whatever clears variables_ must first have raised it.
    ++stop_;
    shown_ = false;
    variables_->clear();
    stack_->clear();
    frames_.clear();
    output_->clear();
    where_->setText(session_->state(session_->debugged()));
    enableSteps(false);
    // watched_ is kept by file and outlives a run, so expressions entered earlier, even with no
    // debugger running, are given to this one.
    if (GdbSession* gdb = session_->debugger())
        for (const QString& e : watched_.value(session_->debuggedFile()))
            gdb->addWatch(e);
}

void DebuggerView::addWatch(const QString& expression) {
    const QString e = expression.trimmed();
    // During a run the watch belongs to the debugged file, whichever file the pane shows;
    // otherwise to the shown one.
    const QString file = session_->debugger() ? session_->debuggedFile() : QFileInfo(source_->shownFile()).absoluteFilePath();
    if (e.isEmpty() || file.isEmpty() || watched_.value(file).contains(e))
        return;
    GdbSession* gdb = session_->debugger();
    // A refused expression is not stored, so it is not offered again at the next start. With no
    // debugger it is stored unchecked.
    if (gdb && !gdb->addWatch(e))
        return; // not an expression GDB is given
    watched_[file].append(e);
    // At a stop the whole tree is read again for the frame in view, which brings the new watch in
    // at the end of the chain. Raising stop_ first discards answers still on their way, which
    // would otherwise add their groups twice.
    if (gdb && gdb->stopped()) {
        ++stop_;
        showFrame(level_);
    }
}

void DebuggerView::addOutput(const QStringList& lines, qint64 dropped) {
    // The notice goes above the lines because what was dropped is older than what is delivered
    // with it.
    if (dropped > 0)
        output_->appendPlainText(QStringLiteral("…… 输出太多，有 %1 行没有显示 ……").arg(dropped));
    for (const QString& line : lines)
        output_->appendPlainText(line);
}

void DebuggerView::resumed() {
    // An answer still on its way belongs to the stop just left, and must not enable the tree again
    // while the program runs.
    ++stop_;
    shown_ = false;
    enableSteps(false);
    source_->text()->setExecutionLine(0);
    // What is shown is of the last stop until the next.
    variables_->setEnabled(false);
    where_->setText(session_->state(session_->debugged()));
}

void DebuggerView::ended() {
    ++stop_;
    shown_ = false;
    enableSteps(false);
    source_->text()->setExecutionLine(0);
    variables_->clear();
    // The program may have ended while running, when resumed() had left the tree disabled. The
    // output is not cleared, so it can be read until the next start.
    variables_->setEnabled(true);
    stack_->clear();
    frames_.clear();
    // The label changes only if the session has no state text left to tell; otherwise what it last
    // said stays.
    where_->setText(session_->state(session_->debugged()).isEmpty() ? QStringLiteral("程序已结束。") : where_->text());
}

void DebuggerView::stopped(const DebugStop& stop) {
    GdbSession* gdb = session_->debugger();
    if (!gdb)
        return;
    // One number covers both requests below, the variables and the frames, since showFrame() reads
    // stop_ without raising it.
    const quint64 n = ++stop_;
    shown_ = false;
    enableSteps(true);
    where_->setText(Session::stopText(QString(), stop).trimmed());
    const DebugFrame& frame = stop.frame;
    CodeEditor* text = source_->text();
    // The line is marked only if it is in the user's own code, is known, and lies in the debugged
    // file while the pane shows that file. Otherwise the mark is removed, so that no line of an
    // unrelated file looks current.
    if (frame.own && frame.line > 0 && showsDebugged() && sameFile(frame.file, session_->debuggedFile())) {
        text->setExecutionLine(frame.line);
        text->jumpTo(frame.line);
    } else {
        text->setExecutionLine(0);
    }
    // A stopped program's window takes no keys: the studio takes them, so
    // that the step keys work at once.
    if (QWidget* w = window()) {
        w->raise();
        w->activateWindow();
    }
    text->setFocus();

    showFrame(frame.level);
    gdb->frames([this, n](const QList<DebugFrame>& frames) {
        if (n == stop_)
            showFrames(frames);
    });
}

void DebuggerView::showFrames(const QList<DebugFrame>& frames) {
    // Row i of stack_ stands for frames_[i]; chooseFrame() relies on this, so both are replaced
    // together and each frame gets exactly one row, a folded one too.
    frames_ = frames;
    stack_->clear();
    for (const DebugFrame& f : frames) {
        QString text = f.folded > 0 ? QStringLiteral("由运行时调用")
                       : f.line > 0 ? QStringLiteral("%1  第 %2 行").arg(f.shortFunction(), QString::number(f.line))
                                    : f.shortFunction();
        auto* item = new QListWidgetItem(text, stack_);
        if (!f.own)
            item->setForeground(QColor(0x80, 0x80, 0x80));
    }
    if (stack_->count() > 0)
        stack_->setCurrentRow(0);
}

void DebuggerView::chooseFrame(int row) {
    if (row < 0 || row >= frames_.size() || !session_->debugger())
        return;
    // Rows that are not the user's own code, drawn grey, do not respond to a click.
    const DebugFrame& f = frames_[row];
    if (!f.own)
        return;
    stack_->setCurrentRow(row);
    if (f.line > 0 && showsDebugged() && sameFile(f.file, session_->debuggedFile()))
        source_->text()->jumpTo(f.line);
    ++stop_; // the frame shown before is no longer wanted
    // The row is only a place in the list; GDB is asked by the frame's own level.
    showFrame(f.level);
}

void DebuggerView::showFrame(int level) {
    GdbSession* gdb = session_->debugger();
    if (!gdb)
        return;
    // Uses the current number, so a caller that replaces a frame already asked for raises stop_
    // first, as stopped(), chooseFrame() and addWatch() do.
    const quint64 n = stop_;
    shown_ = false;
    level_ = level;
    gdb->variables(level, [this, n, gdb, level](const QList<DebugVariable>& locals) {
        // The debugger is compared as well, because the captured pointer is used again below to
        // ask for the members.
        if (n != stop_ || session_->debugger() != gdb)
            return;
        filling_ = true;
        variables_->clear();
        variables_->setEnabled(true);
        auto* own = new QTreeWidgetItem(variables_, {QStringLiteral("参数和局部变量")});
        fill(own, locals);
        own->setExpanded(true);
        filling_ = false;
        // Asked only once the locals are in, which fixes the order of the groups and keeps the
        // clear() above from wiping out members that came early.
        gdb->members(level, [this, n](const QList<DebugVariable>& members) {
            if (n != stop_)
                return;
            filling_ = true;
            // With no members there is no group, unlike the locals, whose heading is there even
            // when empty.
            if (!members.isEmpty()) {
                auto* form = new QTreeWidgetItem(variables_, {QStringLiteral("窗体的成员")});
                fill(form, members);
                form->setExpanded(true);
            }
            filling_ = false;
            showWatches(n);
        });
    });
}

void DebuggerView::showWatches(quint64 n) {
    GdbSession* gdb = session_->debugger();
    // With nothing to watch the chain ends here, and the tree is complete.
    if (!gdb || watched_.value(session_->debuggedFile()).isEmpty()) {
        shown_ = true;
        return;
    }
    gdb->watches([this, n](const QList<DebugVariable>& watches) {
        if (n != stop_)
            return;
        filling_ = true;
        auto* group = new QTreeWidgetItem(variables_, {QStringLiteral("监视")});
        fill(group, watches);
        group->setExpanded(true);
        filling_ = false;
        shown_ = true;
    });
}

// Callers set filling_ around this: the items are already in the tree, so each setData(),
// setFont() and setFlags() emits itemChanged, which would reach edited() as if typed.
void DebuggerView::fill(QTreeWidgetItem* parent, const QList<DebugVariable>& vars) {
    for (const DebugVariable& v : vars) {
        // An error takes the place of the value on screen, while ValueRole keeps v.value, the text
        // edited() compares with and puts back.
        auto* item = new QTreeWidgetItem(parent, {v.name, v.error.isEmpty() ? v.value : v.error, v.type});
        item->setData(0, ObjectRole, v.object);
        item->setData(1, ValueRole, v.value);
        if (v.changed) {
            QFont bold = item->font(1);
            bold.setBold(true);
            for (int c = 0; c < 2; ++c) {
                item->setFont(c, bold);
                item->setForeground(c, QColor(0xb0, 0x1a, 0x00));
            }
            item->setToolTip(1, QStringLiteral("上次停下以后变了"));
        }
        // The flag holds for the whole row, name and type included.
        if (v.editable && !v.object.isEmpty())
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        else
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        // The placeholder makes the row expandable without reading its children. It needs an
        // object name, as that is what expand() asks GDB with.
        if (v.hasChildren && !v.object.isEmpty()) {
            auto* placeholder = new QTreeWidgetItem(item, {QStringLiteral("…")});
            placeholder->setData(0, PlaceholderRole, true);
        }
    }
}

void DebuggerView::expand(QTreeWidgetItem* item) {
    GdbSession* gdb = session_->debugger();
    // Children are read once: afterwards the row has real children, or none, and a single real
    // child carries no placeholder mark. Group headings stop here for the same reason.
    if (!gdb || item->childCount() != 1 || !item->child(0)->data(0, PlaceholderRole).toBool())
        return;
    const QString object = item->data(0, ObjectRole).toString();
    const quint64 n = stop_;
    // The item may go before the answer comes (the next stop clears the view).
    gdb->children(object, [this, n, item](const QList<DebugVariable>& children) {
        if (n != stop_)
            return;
        filling_ = true;
        // takeChild() hands the placeholder over to the caller, so it must be deleted here.
        delete item->takeChild(0);
        fill(item, children);
        filling_ = false;
    });
}

void DebuggerView::edited(QTreeWidgetItem* item, int column) {
    GdbSession* gdb = session_->debugger();
    if (filling_ || column != 1 || !gdb)
        return;
    const QString object = item->data(0, ObjectRole).toString();
    const QString was = item->data(1, ValueRole).toString();
    const QString typed = item->text(1).trimmed();
    // Rows without an object cannot be assigned. A value retyped with only spaces around it is not
    // sent: " 5 " is trimmed to 5 and equals the old 5.
    if (object.isEmpty() || typed == was)
        return;
    const quint64 n = stop_;
    gdb->assign(object, typed, [this, n, item, was](bool ok, const QString& valueOrError) {
        if (n != stop_)
            return;
        filling_ = true;
        // On success the cell shows the text that came back and not what was typed, and that
        // becomes the value to compare with next. On failure the old value returns. filling_ keeps
        // this setText() from starting another assignment.
        item->setText(1, ok ? valueOrError : was);
        if (ok)
            item->setData(1, ValueRole, valueOrError);
        filling_ = false;
        // Both texts go in with one arg() call, so a %1 or %2 inside a value is not taken for a
        // place to fill.
        where_->setText(ok ? QStringLiteral("%1 改成了 %2").arg(item->text(0), valueOrError)
                           : QStringLiteral("没能改 %1：%2").arg(item->text(0), valueOrError));
    });
}

QTreeWidgetItem* DebuggerView::variable(const QString& name) const {
    // Looks only at rows directly under the group headings, not at expanded children. Groups are
    // searched in the order they were added, so a local is found before a form member of the same
    // name; null if there is none.
    for (int i = 0; i < variables_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = variables_->topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j)
            if (group->child(j)->text(0) == name)
                return group->child(j);
    }
    return nullptr;
}

} // namespace studio
