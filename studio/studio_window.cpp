#include "studio_window.h"

#include "base/button.h"
#include "base/file_write.h"
#include "base/product.h"
#include "base/wrapped_line.h"
#include "build/build_pane.h"
#include "build/program_build.h"
#include "designer/design_view.h"
#include "debugger_view/debugger_view.h"
#include "editor/source_pane.h"
#include "inspector/inspector.h"
#include "monitor/event_monitor.h"
#include "programs/catalogue.h"
#include "programs/learner_buttons.h"
#include "programs/program_list.h"
#include "reference/reference_pane.h"
#include "session/session.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QApplication>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace studio {

namespace {

// The program chosen, as the settings keep it: "built-in/<executable>" or "own/<name>".
QString chosenName(const ProgramKey& key) {
    if (key.entry >= 0 && std::size_t(key.entry) < catalogue.size())
        return QStringLiteral("built-in/") + QString::fromUtf8(catalogue[std::size_t(key.entry)].executable);
    return key.own.isEmpty() ? QString() : QStringLiteral("own/") + key.own;
}

ProgramKey chosenKey(const QString& name) {
    if (name.startsWith(QLatin1String("own/")) && name.size() > 4)
        return ProgramKey::ownProgram(name.mid(4));
    if (name.startsWith(QLatin1String("built-in/")))
        for (std::size_t i = 0; i < catalogue.size(); ++i)
            if (QString::fromUtf8(catalogue[i].executable) == name.mid(9))
                return ProgramKey::builtIn(int(i));
    return {};
}

} // namespace

StudioWindow::StudioWindow(QString dir, QWidget* parent)
    : QWidget(parent), dir_(std::move(dir)), list_(new ProgramList(dir_, store_, this)),
      start_(new QPushButton(QStringLiteral("启动"), this)), status_(new WrappedLine(2, this)),
      watcher_(new QFileSystemWatcher(this)), source_(new SourcePane(store_, this)),
      session_(new Session(store_, QString(), this)), monitor_(new EventMonitor(session_, this)),
      follow_(new QCheckBox(QStringLiteral("跟着运行的处理程序走"), this)) {
    setWindowTitle(studioTitle());

    start_->setObjectName(QStringLiteral("start"));
    status_->setObjectName(QStringLiteral("status"));
    // Program names in it are shown as written, never read as markup; it
    // wraps to two lines before it cuts, and the whole of it is in its tooltip.
    follow_->setObjectName(QStringLiteral("follow"));
    follow_->setChecked(true);

    // The reference F1 opens, above the events or under the source while it shows.
    reference_ = new ReferencePane(this);
    reference_->followSource(source_->text());
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(start_);
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(list_);
    leftLayout->addWidget(list_->leftOutNotice());
    leftLayout->addWidget(learner_ = new LearnerButtons(store_, *source_, left));
    leftLayout->addLayout(buttons);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    // The events above, the running program's form and its values below.
    inspector_ = new Inspector(session_, store_, right);
    inspector_->setObjectName(QStringLiteral("inspector"));
    inspector_->onStop = [this](const ProgramKey& program) { session_->stop(program); };
    eventsPage_ = new QWidget(right);
    auto* eventsLayout = new QVBoxLayout(eventsPage_);
    eventsLayout->setContentsMargins(0, 0, 0, 0);
    eventsLayout->addWidget(monitor_, 1);
    auto* under = new QHBoxLayout;
    under->addWidget(follow_, 1);
    under->addWidget(reference_->makeHelpButton(right));  // the reference's index
    eventsLayout->addLayout(under);
    eventSplit_ = new QSplitter(Qt::Vertical, right);
    eventSplit_->setChildrenCollapsible(false);
    eventSplit_->addWidget(eventsPage_);
    eventSplit_->addWidget(inspector_);
    eventSplit_->setStretchFactor(0, 3);
    eventSplit_->setStretchFactor(1, 2);
    rightLayout->addWidget(eventSplit_, 1);

    panes_ = new QSplitter(Qt::Horizontal, this);
    panes_->addWidget(left);
    panes_->addWidget(editorColumn());
    panes_->addWidget(right);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panes_);
    describeForReaders(left, right);

    connect(start_, &QPushButton::clicked, this, [this] { list_->start(list_->currentItem()); });
    connect(list_, &QTreeWidget::currentItemChanged, this, &StudioWindow::chooseItem);
    connectLearnerButtons();
    connectSession();

    // The source shown is the program's: its events glow there, and a row
    // of the monitor leads there.
    auto shown = [this](const ProgramKey& program) { return !program.isNull() && program == shownKey(); };
    monitor_->onEvent = [this, shown](const QString& handler, const ProgramKey& program) {
        if (shown(program))
            source_->glow(handler, follow_->isChecked());
    };
    monitor_->onRowChosen = [this, shown](const QString& handler, const ProgramKey& program) {
        // A row of another program brings that program's source first.
        if (!shown(program)) {
            QTreeWidgetItem* row = list_->rowOf(program);
            if (!row)
                return;
            list_->setCurrentItem(row);
        }
        source_->jumpTo(handler);
    };

    // The handler a held program let through stays lit.
    inspector_->onHold = [this, shown](const QString& handler, const ProgramKey& program) {
        if (shown(program))
            source_->holdGlow(handler);
    };
    inspector_->onRelease = [this] { source_->releaseGlow(); };

    // Programs appear while others build; wait for the burst of writes to
    // settle before re-reading.
    settle_.setSingleShot(true);
    settle_.setInterval(500);
    connect(&settle_, &QTimer::timeout, this, &StudioWindow::refresh);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, &settle_,
            qOverload<>(&QTimer::start));
    watcher_->addPath(dir_);

    bindKeys();
    // The rows, then the program chosen last time, and only its source read.
    if (list_->refresh()) {
        const QSettings settings(settingsFile(), QSettings::IniFormat);
        const ProgramKey chosen = chosenKey(settings.value(QStringLiteral("programs/chosen")).toString());
        if (!chosen.isNull() && list_->rowOf(chosen)) {
            const QSignalBlocker quiet(list_);
            list_->choose(chosen);
        }
        chooseItem(list_->currentItem());
    }
    restoreLayout();
}

void StudioWindow::bindKeys() {
    // Ctrl+Tab leaves the editor too (Tab indents there); Esc goes back into the source.
    const auto bind = [this](const QKeySequence& key, auto action) {
        auto* s = new QShortcut(key, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { focusPane(1); });
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [this] { focusPane(-1); });
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), [this] { focusPane(-1); });
    // Esc also closes the reference where it shows.
    bind(QKeySequence(Qt::Key_Escape), [this] {
        reference_->dismiss();
        source_->text()->setFocus(Qt::ShortcutFocusReason);
    });
    // The zoom keys zoom every pane: the source's text size, and the rest by as many points.
    sourceBasePoints_ = source_->textSize();
    baseFontPoints_ = panes_->font().pointSize();
    source_->onZoom = [this](int steps) { zoom(steps); };
}

QList<QWidget*> StudioWindow::paneStops() const {
    return {list_, source_->text(), build_->diagnosticList(), monitor_->view(), inspector_->controls()};
}

void StudioWindow::focusPane(int steps) {
    const QList<QWidget*> stops = paneStops();
    const QWidget* now = QApplication::focusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; i < stops.size(); ++i)
        if (now && (stops[i] == now || stops[i]->isAncestorOf(now)))
            at = i;
    const qsizetype n = stops.size();
    qsizetype next = at < 0 ? (steps >= 0 ? 0 : n - 1) : ((at + steps) % n + n) % n;
    // A pane with nothing to take the focus yet (the form, before a program runs) is passed over.
    for (qsizetype tries = 0; tries < n && !stops[next]->isEnabled(); ++tries)
        next = ((next + (steps >= 0 ? 1 : -1)) % n + n) % n;
    QWidget* w = stops[next];
    // Below the source, its tab comes forward first.
    for (int i = 0; i < build_->count(); ++i)
        if (build_->widget(i) == w || build_->widget(i)->isAncestorOf(w))
            build_->setCurrentIndex(i);
    w->setFocus(Qt::ShortcutFocusReason);
}

void StudioWindow::zoom(int steps) {
    source_->setTextSize(steps == 0 ? sourceBasePoints_ : source_->textSize() + steps);
    applyZoom();
}

void StudioWindow::applyZoom() {
    // The panes follow the source's size, by as many points as it is from its own start.
    if (baseFontPoints_ <= 0)
        return;
    QFont f = panes_->font();
    const int points = std::max(6, baseFontPoints_ + source_->textSize() - sourceBasePoints_);
    if (f.pointSize() == points)
        return;
    f.setPointSize(points);
    panes_->setFont(f);
}

QString StudioWindow::settingsFile() {
    // A path of its own rather than QSettings' organisation and application
    // names: those are read once a process, and the tests change the folder.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(applicationName() + QStringLiteral("/studio.conf"));
}

void StudioWindow::fitToScreen() {
    // At most nine tenths of the screen it opens on; the source gets its
    // room first (a form-table row whole), the programs and the events what
    // is left, in proportion to what they want.
    const QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect avail = on ? on->availableGeometry() : QRect(0, 0, 1280, 800);
    QWidget* left = panes_->widget(0);
    QWidget* right = panes_->widget(2);
    const int leftWant = std::max(left->minimumSizeHint().width(), 220);
    const int rightWant = std::max(right->minimumSizeHint().width(), 380);
    const QMargins m = layout()->contentsMargins();
    const int chrome = m.left() + m.right() + 2 * panes_->handleWidth();
    const int wantedWidth = leftWant + source_->idealWidth() + rightWant + chrome;
    const QSize size(std::min(wantedWidth, avail.width() * 9 / 10), std::min(900, avail.height() * 9 / 10));
    // Too narrow for the source's lines whole beside the events: they go below it.
    placePanes(size.width() < besideWidth());
    resize(size.expandedTo(minimumSizeHint()).boundedTo(avail.size()));
    move(avail.topLeft() + QPoint((avail.width() - width()) / 2, (avail.height() - height()) / 2));

    const int total = width() - chrome;
    if (below_) {
        // The programs' names and their buttons; the rest is the source's.
        const int leftWidth = std::max(left->minimumSizeHint().width(), 160);
        panes_->setSizes({leftWidth, std::max(0, total - leftWidth), 0});
        return;
    }
    // The programs' names, at least, show whole.
    int names = 0;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        names = std::max(names, list_->fontMetrics().horizontalAdvance(list_->topLevelItem(i)->text(0)));
    const int leftMin = std::max(left->minimumSizeHint().width(),
                                 names + list_->iconSize().width() + 24 + 2 * list_->frameWidth());
    const int rightMin = right->minimumSizeHint().width();
    // The source: what it wants, if the sides can have theirs; never less
    // than nearly half, nor so much that a side goes below its least.
    int sourceWidth = std::max(total - leftWant - rightWant, total * 45 / 100);
    sourceWidth = std::min({sourceWidth, source_->idealWidth(), total - leftMin - rightMin});
    sourceWidth = std::max(sourceWidth, source_->minimumSizeHint().width());
    const int rest = std::max(0, total - sourceWidth);
    const int leftWidth = std::clamp(rest * leftWant / (leftWant + rightWant), leftMin, std::max(leftMin, rest - rightMin));
    panes_->setSizes({leftWidth, sourceWidth, std::max(rightMin, rest - leftWidth)});
}

void StudioWindow::restoreLayout() {
    // No pane can be squeezed out of sight; a wider window goes to the source first.
    panes_->setChildrenCollapsible(false);
    panes_->setStretchFactor(0, 1);
    panes_->setStretchFactor(1, 3);
    panes_->setStretchFactor(2, 2);
    fitToScreen();

    const QSettings settings(settingsFile(), QSettings::IniFormat);
    const int points = settings.value(QStringLiteral("source/textSize")).toInt();
    if (points > 0)
        source_->setTextSize(points);
    applyZoom();
    const QSize saved = settings.value(QStringLiteral("window/size")).toSize();
    if (saved.isValid()) {
        // A smaller screen than last time: never larger than this one.
        const QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen();
        const QRect avail = on ? on->availableGeometry() : QRect(QPoint(), saved);
        resize(saved.expandedTo(minimumSizeHint()).boundedTo(avail.size()));
        move(avail.topLeft() + QPoint((avail.width() - width()) / 2, (avail.height() - height()) / 2));
    }
    panes_->restoreState(settings.value(QStringLiteral("window/panes")).toByteArray());
    // The sizes kept may be of the other placement: this size's placement stands.
    arranged_ = false;
    placePanes(width() < besideWidth());
    const ProgramKey chosen = chosenKey(settings.value(QStringLiteral("programs/chosen")).toString());
    if (!chosen.isNull() && list_->rowOf(chosen))
        list_->choose(chosen);
}

bool StudioWindow::saveLayout(QString* error) const {
    // The toolkit writes the settings into a scratch file in the runtime
    // folder (memory, as a rule); its bytes, once seen whole, replace the
    // settings in one checked write, so that a full disk leaves the last
    // settings as they were and says so.
    const QString file = settingsFile();
    QString scratchFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (scratchFolder.isEmpty())
        scratchFolder = QFileInfo(file).absolutePath();
    const QString scratch = scratchFolder + QStringLiteral("/.studio.conf.%1").arg(QCoreApplication::applicationPid());
    WriteFailure failure;
    if (!makeFolder(QFileInfo(file).absolutePath(), &failure)) {
        if (error)
            *error = failure.message();
        return false;
    }
    QFile::remove(scratch);
    QSettings::Status status;
    {
        QSettings settings(scratch, QSettings::IniFormat);
        settings.setValue(QStringLiteral("window/size"), isMaximized() || isFullScreen() ? normalGeometry().size() : size());
        settings.setValue(QStringLiteral("window/panes"), panes_->saveState());
        settings.setValue(QStringLiteral("source/textSize"), source_->textSize());
        settings.setValue(QStringLiteral("programs/chosen"), chosenName(list_->chosen()));
        settings.sync();
        status = settings.status();
    }
    const QByteArray bytes = readBytes(scratch).value_or(QByteArray());
    QFile::remove(scratch);
    QFile::remove(scratch + QStringLiteral(".lock"));
    // Whole: every key on a line of its own, the last one ended.
    bool whole = status == QSettings::NoError && bytes.endsWith('\n');
    for (const char* key : {"\nsize=", "\npanes=", "\ntextSize="})
        whole = whole && bytes.contains(key);
    if (!whole) {
        if (error)
            *error = QStringLiteral("没能保存 %1：临时文件没有写完整（文件夹 %2）").arg(QFileInfo(file).fileName(), scratchFolder);
        return false;
    }
    return writeFile(file, bytes, error);
}

void StudioWindow::describeForReaders(QWidget* left, QWidget* right) {
    // Named for a screen reader, and read, and tabbed through, left to right
    // as seen: the programs, the source, the events.
    left->setAccessibleName(QStringLiteral("程序窗格"));
    left->setAccessibleDescription(QStringLiteral("可以启动的程序、启动按钮和所选程序的状态"));
    right->setAccessibleName(QStringLiteral("事件窗格"));
    right->setAccessibleDescription(QStringLiteral("运行中的程序报告的事件"));
    monitor_->setAccessibleName(QStringLiteral("事件监视"));
    list_->setAccessibleName(QStringLiteral("程序列表"));
    list_->setAccessibleDescription(QStringLiteral("选一个程序看它的源代码；回车、双击或按“启动”运行它"));
    start_->setAccessibleDescription(QStringLiteral("运行所选的程序"));
    // Its text, the state of the chosen program, is its description (showState).
    status_->setAccessibleName(QStringLiteral("状态"));
    follow_->setAccessibleDescription(QStringLiteral("勾上时，源代码跟着正在运行的处理程序走"));
    panes_->setAccessibleName(QStringLiteral("窗格"));
    panes_->setAccessibleDescription(QStringLiteral("程序、源代码和事件三个窗格，中间的分隔条可以拖动"));
    const QStringList between = {QStringLiteral("程序与源代码之间的分隔条"), QStringLiteral("源代码与事件之间的分隔条")};
    for (int i = 1; i < panes_->count(); ++i) {
        panes_->handle(i)->setAccessibleName(between.value(i - 1));
        panes_->handle(i)->setAccessibleDescription(QStringLiteral("拖动它改变两边窗格的宽度"));
    }
    // Children are read in stacking order: bottom first.
    for (int i = 0; i < panes_->count(); ++i) {
        if (i > 0)
            panes_->handle(i)->raise();
        panes_->widget(i)->raise();
    }
    list_->leftOutNotice()->setAccessibleName(QStringLiteral("没有列出的文件夹"));
    for (QWidget* w : std::initializer_list<QWidget*>{static_cast<QWidget*>(list_), list_->leftOutNotice(), learner_, status_, start_})
        w->raise();
    for (QWidget* w : std::initializer_list<QWidget*>{eventSplit_, follow_})
        w->raise();
    for (QWidget* w : std::initializer_list<QWidget*>{monitor_, eventSplit_->handle(1), inspector_})
        w->raise();
    eventSplit_->setAccessibleName(QStringLiteral("事件与控件"));
    eventSplit_->setAccessibleDescription(QStringLiteral("上面是事件，下面是运行中程序的控件和属性"));
    eventSplit_->handle(1)->setAccessibleName(QStringLiteral("事件与控件之间的分隔条"));
    eventSplit_->handle(1)->setAccessibleDescription(QStringLiteral("拖动它改变上下两部分的高度"));
    QWidget* column = panes_->widget(1);
    column->setAccessibleName(QStringLiteral("编辑窗格"));
    column->setAccessibleDescription(QStringLiteral("所选程序的源代码，运行和停止它的按钮，构建的错误和输出"));
    editorSplit_->setAccessibleName(QStringLiteral("源代码与构建结果"));
    editorSplit_->setAccessibleDescription(QStringLiteral("上面是源代码，下面是构建的错误和编译输出"));
    editorSplit_->handle(1)->setAccessibleName(QStringLiteral("源代码与构建结果之间的分隔条"));
    editorSplit_->handle(1)->setAccessibleDescription(QStringLiteral("拖动它改变上下两部分的高度"));
    build_->diagnosticList()->setAccessibleName(QStringLiteral("构建的错误"));
    build_->diagnosticList()->setAccessibleDescription(QStringLiteral("上次构建的错误和警告；回车或点一行，跳到它的位置"));
    build_->output()->setAccessibleName(QStringLiteral("编译输出"));
    build_->output()->setAccessibleDescription(QStringLiteral("编译器上次构建时的全部输出"));
    orderForReaders();
}

void StudioWindow::orderForReaders() {
    // Wherever the events and the form stand, Tab goes through every pane in
    // the order they are seen, the tables and the hold buttons too.
    const QList<QWidget*> tabs = {list_, learner_->newButton(), learner_->revertButton(), learner_->deleteButton(),
                                  start_, run_, stop_, another_, source_->handlerList(), source_->text(),
                                  build_->diagnosticList(),
                                  monitor_->rowLimit(), monitor_->pauseBox(), monitor_->clearButton(),
                                  monitor_->view(), follow_, inspector_->pauseButton(), inspector_->stepButton(),
                                  inspector_->continueButton(), inspector_->stopButton(), inspector_->controls(),
                                  inspector_->properties()};
    for (int i = 1; i < tabs.size(); ++i)
        setTabOrder(tabs[i - 1], tabs[i]);
    // Read in the order seen (stacking order, bottom first), where they now stand.
    for (QWidget* w : std::initializer_list<QWidget*>{monitor_, follow_})
        w->raise();
    if (!below_)
        for (QWidget* w : std::initializer_list<QWidget*>{eventsPage_, eventSplit_->handle(1), inspector_})
            w->raise();
}

int StudioWindow::besideWidth() const {
    // The programs at their least, the source at its wanted width, the events at theirs.
    const QMargins m = layout() ? layout()->contentsMargins() : QMargins();
    const int chrome = m.left() + m.right() + 2 * panes_->handleWidth();
    const int right = std::max(eventsPage_->minimumSizeHint().width(), inspector_->minimumSizeHint().width());
    return panes_->widget(0)->minimumSizeHint().width() + source_->idealWidth() + right + chrome;
}

void StudioWindow::placePanes(bool below) {
    if (arranged_ && below == below_)
        return;
    const bool first = !arranged_;
    arranged_ = true;
    below_ = below;
    QWidget* right = panes_->widget(2);
    // The reference shows where it leaves the source its width: at the top
    // of the events' column, or under the source when that column is gone.
    const bool referenceHidden = reference_->isHidden();
    if (below)
        editorSplit_->insertWidget(1, reference_);
    else
        static_cast<QVBoxLayout*>(right->layout())->insertWidget(0, reference_, 1);
    reference_->setHidden(referenceHidden);
    if (below) {
        // Tabs beside the build's errors, under the source, as wide as it.
        build_->addTab(eventsPage_, QStringLiteral("事件"));
        build_->addTab(inspector_, QStringLiteral("窗体"));
        right->hide();
    } else {
        for (QWidget* w : {eventsPage_, static_cast<QWidget*>(inspector_)})
            if (const int i = build_->indexOf(w); i >= 0)
                build_->removeTab(i);
        eventSplit_->insertWidget(0, eventsPage_);
        eventSplit_->insertWidget(1, inspector_);
        eventsPage_->show();
        inspector_->show();
        right->show();
    }
    // The source and what is under it share the height once it is known:
    // three fifths for the source with the tabs below, four with the errors alone.
    splitPending_ = !first || below;
    shareHeight();
    // Only the names, where the list is narrow.
    list_->setColumnHidden(1, below);
    orderForReaders();
}

void StudioWindow::shareHeight() {
    const int h = editorSplit_->height();
    if (!splitPending_ || !isVisible() || h < 200)
        return;
    splitPending_ = false;
    // The source its share, the panes that show under it the rest, the
    // debugger's three parts to the others' one (stopped, its variables
    // matter more than the errors); a hidden one keeps a part for when it shows.
    const int source = below_ ? h * 3 / 5 : h * 4 / 5;
    const int n = editorSplit_->count();
    const auto weight = [this](QWidget* w) { return w->isHidden() ? 0 : w == debugger_ ? 3 : 1; };
    int weights = 0;
    for (int i = 1; i < n; ++i)
        weights += weight(editorSplit_->widget(i));
    QList<int> sizes(n, 140);
    sizes[0] = source;
    for (int i = 1; i < n; ++i)
        if (const int w = weight(editorSplit_->widget(i)))
            sizes[i] = (h - source) * w / std::max(weights, 1);
    editorSplit_->setSizes(sizes);
}

void StudioWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (arranged_)
        placePanes(width() < besideWidth());
    shareHeight();
}

void StudioWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    shareHeight();
}

void StudioWindow::refresh() {
    if (list_->refresh())
        chooseItem(list_->currentItem());
}

QLabel* StudioWindow::statusLine() const {
    return status_;
}

QLabel* StudioWindow::leftOutNotice() const {
    return list_->leftOutNotice();
}

void StudioWindow::chooseItem(QTreeWidgetItem* item) {
    const QVariant own = item ? item->data(0, OwnNameRole) : QVariant();
    const QVariant index = item ? item->data(0, EntryRole) : QVariant();
    const bool shown = own.isValid() ? source_->showOwnProgram(own.toString())
                                     : source_->showProgram(index.isValid() ? &catalogue[index.toUInt()] : nullptr);
    if (!shown) {
        // The learner stayed with a text that could not be saved: its row is chosen again.
        const QSignalBlocker quiet(list_);
        list_->setCurrentItem(shownRow());
    }
    // A save on the way may have remade the rows.
    item = list_->currentItem();
    start_->setEnabled(list_->canStart(item));
    if (run_)
        run_->setEnabled(list_->canStart(item));
    if (another_)
        another_->setEnabled(list_->canStart(item));
    if (inspector_ && !keyOf(item).isNull())
        inspector_->setProgram(keyOf(item));
    showState();
    if (learner_)
        learner_->update();
    // What a build said belongs to its program's text.
    if (build_ && !build_->source().isEmpty() &&
        build_->source() != QFileInfo(source_->shownFile()).absoluteFilePath())
        build_->clear();
}

QTreeWidgetItem* StudioWindow::shownRow() const {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list_->topLevelItem(i);
        const QVariant own = row->data(0, OwnNameRole);
        const QVariant index = row->data(0, EntryRole);
        if (own.isValid() ? own.toString() == source_->ownProgram()
                          : index.isValid() && source_->program() == &catalogue[index.toUInt()])
            return row;
    }
    return nullptr;
}

bool StudioWindow::saveAll() {
    const bool source = source_->saveQuietly();
    QString error;
    const bool layout = saveLayout(&error);
    if (!layout)
        std::fprintf(stderr, "%s: %s\n", kApplicationName, error.toUtf8().constData());
    return source && layout;
}

void StudioWindow::closeEvent(QCloseEvent* e) {
    // Text that could not be saved goes only when the learner says so.
    if (!source_->readyToLeave()) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

ProgramKey StudioWindow::shownKey() const {
    if (const CatalogueEntry* e = source_->program())
        return ProgramKey::builtIn(int(e - catalogue.data()));
    return source_->ownProgram().isEmpty() ? ProgramKey() : ProgramKey::ownProgram(source_->ownProgram());
}

void StudioWindow::showState() {
    // The line speaks of the program chosen in the list.
    const QTreeWidgetItem* item = list_->currentItem();
    const ProgramKey key = keyOf(item);
    const QString text = key.isNull() ? QString() : session_->state(key);
    status_->setText(text);
    status_->setAccessibleDescription(text.isEmpty() ? QStringLiteral("所选的程序还没有启动过") : text);
}

StudioWindow::~StudioWindow() {
    saveAll();
    // The panes go while the session and the store they were given are
    // still there; then the session, which leaves its programs running.
    delete panes_;
    panes_ = nullptr;
    delete session_;
    session_ = nullptr;
}

QWidget* StudioWindow::editorColumn() {
    auto* column = new QWidget(this);
    run_ = makeButton(column, QStringLiteral("run"), QStringLiteral("运行"), QStringLiteral("保存、构建并运行这个程序"),
                      QKeySequence(Qt::Key_F5));
    stop_ = makeButton(column, QStringLiteral("stop"), QStringLiteral("停止"),
                       QStringLiteral("结束最后从这里运行的这个程序"), QKeySequence(Qt::SHIFT | Qt::Key_F5));
    // A second copy beside the one that runs, on purpose only.
    another_ = makeButton(column, QStringLiteral("runAnother"), QStringLiteral("再运行一个"),
                          QStringLiteral("在正在运行的那一个旁边，再运行这个程序的一个副本"),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));
    debugger_ = new DebuggerView(session_, source_, column);
    debugger_->onDebug = [this] { buildAndDebug(); };
    debugger_->onShown = [this] {
        splitPending_ = true;
        shareHeight();
    };
    debugger_->onControlChosen = [this](const QString& name, int index) { inspector_->inspect(name, index); };
    addActions(debugger_->keys());
    auto* bar = new QHBoxLayout;
    bar->addWidget(run_);
    bar->addWidget(stop_);
    bar->addWidget(another_);
    bar->addStretch(1);

    build_ = new BuildPane(column);
    editorSplit_ = new QSplitter(Qt::Vertical, column);
    editorSplit_->addWidget(DesignView::besideSource(*source_, editorSplit_));
    editorSplit_->addWidget(build_);
    editorSplit_->addWidget(debugger_);
    editorSplit_->setStretchFactor(0, 4);
    editorSplit_->setStretchFactor(1, 1);
    editorSplit_->setStretchFactor(2, 1);
    editorSplit_->setCollapsible(0, false);
    editorSplit_->setSizes({520, 140, 140});

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(editorSplit_, 1);

    connect(run_, &QPushButton::clicked, this, [this] { buildAndRun(); });
    connect(another_, &QPushButton::clicked, this, [this] { runAnother(); });
    connect(stop_, &QPushButton::clicked, this, [this] { stopProgram(); });
    build_->onJump = [this](int line, int column) {
        source_->text()->jumpTo(line, column);
        source_->text()->setFocus();
    };
    return column;
}

void StudioWindow::connectLearnerButtons() {
    source_->onChangedState = [this] { refresh(); };
    learner_->onCreated = [this](const QString& name) {
        refresh();
        if (QTreeWidgetItem* row = list_->rowOf(ProgramKey::ownProgram(name)))
            list_->setCurrentItem(row);
        source_->text()->setFocus();
    };
    // A program of one's own that goes stops first: nothing is left running that no row can stop.
    learner_->onDeleting = [this](const QString& name) { session_->stopAll(ProgramKey::ownProgram(name)); };
    learner_->onDeleted = [this](const QString&) { refresh(); };
    learner_->onReverted = [this] { refresh(); };
}

void StudioWindow::connectSession() {
    // 启动, Enter or a double-click: as built, or built first as F5 builds.
    list_->onStart = [this](const ProgramKey& key, const QString& name, const QString& executable) {
        return session_->start(key, name, executable, std::exchange(nextCopy_, Session::Copy::Replace));
    };
    list_->onBuildAndStart = [this] { return buildAndRun(); };
    session_->onStateChanged = [this](const ProgramKey&) { showState(); };
    // Below the source, a start brings its events forward.
    session_->onStarted = [this](const ProgramKey&) {
        if (below_)
            build_->setCurrentWidget(eventsPage_);
    };
    session_->onBuildStarted = [this](const QString& name) { build_->building(name); };
    session_->onBuildCancelled = [this] { build_->output()->appendPlainText(QStringLiteral("构建已取消。")); };
    session_->onBuilt = [this](const BuildResult& r) {
        const QList<CodeEditor::Diagnostic> marks = build_->showResult(r);
        // Marks that stay until the next build; they move with the text as it is mended.
        if (QFileInfo(source_->shownFile()).absoluteFilePath() == r.source)
            source_->text()->setDiagnostics(marks);
        if (r.ready())
            return;
        // The list of errors shows, even when its pane was folded away.
        QList<int> sizes = editorSplit_->sizes();
        const qsizetype at = editorSplit_->indexOf(build_);
        if (at > 0 && sizes[at] < 60) {
            sizes[0] += sizes[at] - 140;
            sizes[at] = 140;
            editorSplit_->setSizes(sizes);
        }
    };
}

bool StudioWindow::buildAndRun() {
    return run(false);
}

bool StudioWindow::runAnother() {
    return run(true);
}

bool StudioWindow::run(bool another) {
    const Session::Copy copy = another ? Session::Copy::Another : Session::Copy::Replace;
    QTreeWidgetItem* row = list_->currentItem();
    if (!list_->canStart(row))
        return false;
    const QString name = row->text(0);
    const ProgramKey key = keyOf(row);
    // The pane shows the chosen program; what runs is what it shows. A
    // change on disk not yet seen is seen first, and the text saved.
    source_->checkDisk();
    const bool saved = source_->save();
    // A save that made the learner's copy has remade the rows.
    row = list_->rowOf(key);
    if (!row)
        return false;
    if (!list_->needsBuild(row)) {
        // A built-in program whose first change could not be copied out
        // has nothing of the learner's to build yet.
        if (!saved) {
            session_->setState(key, QStringLiteral("%1 没有保存：%2").arg(name, source_->lastError()));
            return false;
        }
        nextCopy_ = copy;
        return list_->start(row);
    }
    // Exactly the text shown, saved or not.
    return session_->buildAndStart(key, name, {source_->shownFile(), source_->shownBytes(), source_->text()->toPlainText()},
                                   copy);
}

bool StudioWindow::buildAndDebug() {
    QTreeWidgetItem* row = list_->currentItem();
    if (!list_->canStart(row))
        return false;
    const QString name = row->text(0);
    const ProgramKey key = keyOf(row);
    source_->checkDisk();
    source_->save();
    // A built-in program's source is inside the studio: debugged from the learner's copy.
    if (!source_->copyOut()) {
        session_->setState(key, QStringLiteral("%1 没有保存：%2").arg(name, source_->lastError()));
        return false;
    }
    // Exactly the text shown, saved or not, as F5 builds it.
    return session_->buildAndDebug(key, name, {source_->shownFile(), source_->shownBytes(), source_->text()->toPlainText()},
                                   source_->text()->breakpoints());
}

bool StudioWindow::stopProgram() {
    return session_->stop(keyOf(list_->currentItem()));
}

bool StudioWindow::event(QEvent* e) {
    // A program finished building while the window was in the background.
    if (e->type() == QEvent::WindowActivate)
        refresh();
    return QWidget::event(e);
}

} // namespace studio
