/*
 * Lists the catalogue programs whose executables exist in one directory and starts the chosen one
 * as a separate process. builtPrograms looks for the files, refresh turns the result into rows,
 * and startItem runs the path stored in a row. refresh runs at construction, after the directory
 * has changed and settled, and when the window becomes active; it leaves the list alone if the
 * paths are the same as before.
 */
#include "launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace launcher {

namespace {

// The executable's path, kept in column 0. The row for an empty list has none, which is how it is
// known not to be startable.
constexpr int PathRole = Qt::UserRole;

#ifdef Q_OS_WIN
constexpr const char* exeSuffix = ".exe";
#else
constexpr const char* exeSuffix = "";
#endif

// A character above U+FFFF takes two QChars; cutting after the first would leave half a character
// to draw.
QString firstCharacter(const QString& s) {
    if (s.isEmpty())
        return s;
    return s.left(s.at(0).isHighSurrogate() ? 2 : 1);
}

} // namespace

QList<BuiltProgram> builtPrograms(const QString& dir) {
    QList<BuiltProgram> found;
    const QDir d(dir);
    // Iterate by reference: the result keeps the entry's address, which must point into the
    // catalogue and not at a loop copy.
    for (const CatalogueEntry& e : catalogue) {
        const QFileInfo fi(d.absoluteFilePath(QString::fromUtf8(e.executable) + exeSuffix));
        if (fi.isFile() && fi.isExecutable())
            found.append({&e, fi.absoluteFilePath()});
    }
    return found;
}

// At size 64 a unit is 2 pixels: the square is 60 wide with a margin of 2, its corners have radius
// 12 and the letter is 36 pixels high.
QPixmap drawnIcon(const CatalogueEntry& entry, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(QRgb(entry.colour)));
    // Drawn at 32 pixels and scaled, so every size has the same shape.
    const qreal unit = size / 32.0;
    p.drawRoundedRect(QRectF(unit, unit, 30 * unit, 30 * unit), 6 * unit, 6 * unit);
    QFont f = p.font();
    f.setBold(true);
    // A font's pixel size must be above zero, and very small icons could round down to it.
    f.setPixelSize(std::max(1, qRound(18 * unit)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, firstCharacter(QString::fromUtf8(entry.executable)));
    return pm;
}

QIcon programIcon(const CatalogueEntry& entry) {
    QIcon icon;
    if (entry.icon && QFile::exists(QString::fromUtf8(entry.icon))) {
        // An .ico holds several sizes; keep them all so QIcon can pick.
        QImageReader reader(QString::fromUtf8(entry.icon));
        // The first image is read before any jump; images that fail to decode are skipped.
        do {
            const QImage img = reader.read();
            if (!img.isNull())
                icon.addPixmap(QPixmap::fromImage(img));
        } while (reader.jumpToNextImage());
    }
    // Reached with an empty icon when the entry names none, the resource is missing or no image in
    // it could be read.
    if (icon.isNull())
        icon.addPixmap(drawnIcon(entry));
    return icon;
}

QString nothingBuiltText() {
    return QStringLiteral("还没有构建好的程序。");
}

LauncherWindow::LauncherWindow(QString dir, QWidget* parent)
    : QWidget(parent), dir_(std::move(dir)), list_(new QTreeWidget(this)),
      start_(new QPushButton(QStringLiteral("启动"), this)), status_(new QLabel(this)),
      watcher_(new QFileSystemWatcher(this)) {
    setWindowTitle(QStringLiteral("程序列表"));
    resize(680, 440);

    list_->setObjectName(QStringLiteral("programs"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("程序"), QStringLiteral("说明")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setIconSize(QSize(32, 32));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    list_->header()->setStretchLastSection(true);

    start_->setObjectName(QStringLiteral("start"));
    status_->setObjectName(QStringLiteral("status"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(start_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);

    // Covers double-click and Enter, as the platform style defines them.
    connect(list_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { startItem(item); });
    connect(start_, &QPushButton::clicked, this,
            [this] { startItem(list_->currentItem()); });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The row that says nothing is built has no path, so the button stays off for it.
        start_->setEnabled(item && !item->data(0, PathRole).toString().isEmpty());
    });

    // Programs appear while others build; wait for the burst of writes to
    // settle before re-reading.
    settle_.setSingleShot(true);
    // A further change restarts the wait: changes at 0, 300 and 600 ms lead to one refresh, at
    // 1100 ms.
    settle_.setInterval(500);
    connect(&settle_, &QTimer::timeout, this, &LauncherWindow::refresh);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, &settle_,
            qOverload<>(&QTimer::start));
    watcher_->addPath(dir_);

    // Needs the list and the button set up, so it comes last.
    refresh();
}

void LauncherWindow::refresh() {
    const QList<BuiltProgram> programs = builtPrograms(dir_);
    QStringList paths;
    for (const BuiltProgram& p : programs)
        paths.append(p.path);
    // Rebuilding an unchanged list would only lose the scroll position.
    if (shown_ && paths == shownPaths_)
        return;
    shown_ = true;
    shownPaths_ = paths;

    // Read before clear() deletes the items. The path is remembered, not the item, because the
    // rows are made anew.
    QString current;
    if (QTreeWidgetItem* item = list_->currentItem())
        current = item->data(0, PathRole).toString();

    list_->clear();
    QTreeWidgetItem* select = nullptr;
    for (const BuiltProgram& p : programs) {
        auto* item = new QTreeWidgetItem(list_);
        item->setIcon(0, programIcon(*p.entry));
        item->setText(0, QString::fromUtf8(p.entry->executable));
        item->setText(1, QString::fromUtf8(p.entry->description));
        item->setData(0, PathRole, p.path);
        item->setToolTip(0, p.path);
        // The first row is the default, and a later row with the remembered path replaces it. If
        // that program has gone, the first stays selected.
        if (!select || p.path == current)
            select = item;
    }
    if (programs.isEmpty()) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, nothingBuiltText());
        // Enabled but not selectable, as there is nothing to start.
        item->setFlags(Qt::ItemIsEnabled);
        item->setFirstColumnSpanned(true);
    }
    list_->setCurrentItem(select);
    // Set directly as well, since no signal comes when the current item stays null.
    start_->setEnabled(select != nullptr);
}

// Accepts null, which the start button passes when no row is current, and returns false for it and
// for a row without a path.
bool LauncherWindow::startItem(QTreeWidgetItem* item) {
    if (!item)
        return false;
    const QString path = item->data(0, PathRole).toString();
    if (path.isEmpty())
        return false;
    // A detached program keeps running after the launcher closes. Its working directory is the
    // folder of its executable.
    const bool ok = QProcess::startDetached(path, {}, QFileInfo(path).absolutePath());
    // A successful start also clears the message of an earlier failure.
    status_->setText(ok ? QString() : QStringLiteral("无法启动 %1").arg(item->text(0)));
    return ok;
}

bool LauncherWindow::event(QEvent* e) {
    // A program finished building while the window was in the background.
    if (e->type() == QEvent::WindowActivate)
        refresh();
    // The event still goes to QWidget, whose own handling must not be lost.
    return QWidget::event(e);
}

} // namespace launcher
