/*
 * Finds out which catalogue programs a build folder holds and shows them, with the learner's own
 * programs, as rows of a tree. builtPrograms reads the disk; refresh joins its answer with the
 * store's, compares the result with what is shown, and remakes the rows when they differ. A row's
 * identity is kept as item data in column 0, which keyOf turns back into a key for choosing,
 * finding and starting. chosen_ outlives the rows, so a remade list can select the same program.
 */
#include "programs/program_list.h"

#include "programs/catalogue.h"
#include "programs/learner_store.h"
#include "base/visible_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QSignalBlocker>

#include <algorithm>

namespace studio {

namespace {

#ifdef Q_OS_WIN
constexpr const char* exeSuffix = ".exe";
#else
constexpr const char* exeSuffix = "";
#endif

// The row of a chosen program whose executable is gone for now.
QString missingText() {
    // Also serves as a marker: refresh compares a failure with this text to tell a missing
    // executable from a failed build.
    return QStringLiteral("没有找到它的可执行文件（也许正在重新构建）");
}

QString firstCharacter(const QString& s) {
    if (s.isEmpty())
        return s;
    // A character outside the basic plane takes two UTF-16 units; taking one would leave half a
    // pair, which no font can draw.
    return s.left(s.at(0).isHighSurrogate() ? 2 : 1);
}

} // namespace

QList<BuiltProgram> builtPrograms(const QString& dir) {
    QList<BuiltProgram> found;
    const QDir d(dir);
    for (const CatalogueEntry& e : catalogue) {
        const QString name = QString::fromUtf8(e.executable);
        // scripts/build_step.sh records a program whose compile or link failed,
        // and removes the record once it builds; the record wins over an
        // executable an earlier build left.
        QFile record(d.filePath(QStringLiteral(".forms-build/%1.failed").arg(name)));
        if (record.open(QIODevice::ReadOnly)) {
            const QString error = QString::fromUtf8(record.read(4096)).trimmed();
            found.append({&e, QString(), error.isEmpty() ? QStringLiteral("（编译器没有说明）") : error});
            continue;
        }
        const QFileInfo fi(d.absoluteFilePath(name + exeSuffix));
        // With neither a record nor an executable file the entry is left out of the list.
        if (fi.isFile() && fi.isExecutable())
            found.append({&e, fi.absoluteFilePath(), QString()});
    }
    return found;
}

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
        // The first image is read before any jump, so a format that holds one image, where the
        // jump fails at once, still gives its icon.
        do {
            const QImage img = reader.read();
            if (!img.isNull())
                icon.addPixmap(QPixmap::fromImage(img));
        } while (reader.jumpToNextImage());
    }
    // The icon is empty here when the entry names none, the resource does not exist, or no image
    // in it could be decoded.
    if (icon.isNull())
        icon.addPixmap(drawnIcon(entry));
    return icon;
}

QString nothingBuiltText() {
    return QStringLiteral("还没有构建好的程序。");
}

// Works from the catalogue's description, not the row's text, so repeated calls do not pile up
// marks. On a row whose build failed it replaces the error in column 1; column 0 keeps it as its
// tooltip.
void showChanged(QTreeWidgetItem* row, const CatalogueEntry& entry, bool changed) {
    const QString description = QString::fromUtf8(entry.description);
    row->setText(1, changed ? QStringLiteral("【已修改】") + description : description);
    QFont f = row->font(0);
    f.setItalic(changed);
    row->setFont(0, f);
    row->setToolTip(1, changed ? QStringLiteral("你改过这个程序；还原可以回到原来的样子") : QString());
}

ProgramKey keyOf(const QTreeWidgetItem* row) {
    if (!row)
        return {};
    if (const QVariant own = row->data(0, OwnNameRole); own.isValid())
        return ProgramKey::ownProgram(own.toString());
    // Validity is tested, not the value, since index 0 is a real catalogue entry. A heading
    // carries neither role and ends as the null key.
    if (const QVariant entry = row->data(0, EntryRole); entry.isValid())
        return ProgramKey::builtIn(int(entry.toUInt()));
    return {};
}

QTreeWidgetItem* addHeading(QTreeWidget* list, const QString& text) {
    auto* heading = new QTreeWidgetItem(list);
    heading->setText(0, text);
    heading->setFlags(Qt::ItemIsEnabled); // not one to choose
    heading->setFirstColumnSpanned(true);
    QFont f = heading->font(0);
    f.setBold(true);
    heading->setFont(0, f);
    return heading;
}

QList<QTreeWidgetItem*> addOwnPrograms(QTreeWidget* list, const LearnerStore& store) {
    QList<QTreeWidgetItem*> rows;
    const QStringList names = store.ownPrograms();
    if (names.isEmpty())
        return rows;
    addHeading(list, QStringLiteral("我的程序"));
    for (const QString& name : names) {
        auto* row = new QTreeWidgetItem(list);
        row->setText(0, name);
        row->setText(1, QStringLiteral("我自己的程序"));
        row->setData(0, OwnNameRole, name);
        row->setToolTip(0, store.ownSource(name));
        rows.append(row);
    }
    return rows;
}

// Makes no rows; the first refresh does. The store is held by reference and must outlive the list.
ProgramList::ProgramList(QString dir, const LearnerStore& store, QWidget* parent)
    : QTreeWidget(parent), dir_(std::move(dir)), store_(store), leftOut_(new QLabel(parent)) {
    setObjectName(QStringLiteral("programs"));
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("程序"), QStringLiteral("说明")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setIconSize(QSize(32, 32));
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);

    leftOut_->setObjectName(QStringLiteral("leftOut"));
    leftOut_->setTextFormat(Qt::PlainText);
    leftOut_->setWordWrap(true);
    leftOut_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    leftOut_->hide();
    // Double-click and Enter, as the platform style defines them.
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* row) { start(row); });
    // What the learner chooses is kept; rows made anew choose nothing.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* row) {
        if (!remaking_ && !keyOf(row).isNull())
            chosen_ = keyOf(row);
    });
}

void ProgramList::choose(const ProgramKey& key) {
    if (key.isNull())
        return;
    // Kept before the row is looked for: if there is none yet, a later refresh selects it from
    // here.
    chosen_ = key;
    if (QTreeWidgetItem* row = rowOf(key))
        setCurrentItem(row);
}

// Gathers what is to be shown, then compares a line per program with the lines of the last fill.
// When they match, the rows stay. Otherwise they are deleted and made again, so item pointers
// taken earlier are dead after a true.
bool ProgramList::refresh() {
    QList<BuiltProgram> programs = builtPrograms(dir_);
    const QStringList own = store_.ownPrograms();
    // The chosen one stays listed while its executable is written again.
    if (chosen_.entry >= 0 && std::size_t(chosen_.entry) < catalogue.size() &&
        std::none_of(programs.cbegin(), programs.cend(),
                     [&](const BuiltProgram& p) { return p.entry == &catalogue[std::size_t(chosen_.entry)]; })) {
        // Entries are elements of one array, so their addresses give catalogue order. With entries
        // 0, 1 and 3 found and 2 chosen, 2 goes in before 3.
        const CatalogueEntry* entry = &catalogue[std::size_t(chosen_.entry)];
        const auto at = std::find_if(programs.begin(), programs.end(), [&](const BuiltProgram& p) { return p.entry > entry; });
        programs.insert(at, {entry, QString(), missingText()});
    }
    QStringList leftOut;
    for (const LearnerStore::LeftOut& f : store_.leftOutFolders())
        leftOut.append(QStringLiteral("没有列出文件夹 %1：%2").arg(visibleText(f.folder), f.why));
    // Set before the comparison below, so the notice is current even when the rows are left alone.
    leftOut_->setText(leftOut.join(u'\n'));
    leftOut_->setToolTip(leftOut_->text());
    leftOut_->setAccessibleDescription(leftOut_->text());
    leftOut_->setVisible(!leftOut.isEmpty());
    // One line per program holds what its row depends on: a built one its path, a failed one ! and
    // its error, with * after a changed one. When a built program is first changed, "/b/a" becomes
    // "/b/a *" and the rows are remade.
    QStringList paths; // a program that failed to build stands as its error
    for (const BuiltProgram& p : programs)
        paths.append((p.path.isEmpty() ? QStringLiteral("!") + p.failure : p.path) +
                     (store_.isChanged(*p.entry) ? QStringLiteral(" *") : QString()));
    for (const QString& name : own)
        paths.append(QStringLiteral("own ") + name);
    // Rebuilding an unchanged list would only lose the scroll position.
    if (shown_ && paths == shownPaths_)
        return false;
    // Without this flag a first refresh that finds nothing would equal the empty shownPaths_, and
    // the line for an empty list would not appear.
    shown_ = true;
    shownPaths_ = paths;

    // The chosen program stays chosen, whether it built this time or not.
    QVariant current, currentOwn;
    if (chosen_.entry >= 0)
        current = uint(chosen_.entry);
    else if (!chosen_.own.isEmpty())
        currentOwn = chosen_.own;

    // Whoever shows the chosen program keeps showing it while the rows are
    // remade: no save, no reload, the cursor and the undo history stay.
    const QSignalBlocker quiet(this);
    remaking_ = true;
    clear();
    QTreeWidgetItem* select = nullptr;
    // The programs, then the examples under their heading.
    QList<BuiltProgram> ordered;
    // Two passes keep the catalogue's order within both groups and bring the examples together, so
    // one heading is enough.
    for (const bool examples : {false, true})
        for (const BuiltProgram& p : programs)
            if (p.entry->example == examples)
                ordered.append(p);
    bool headed = false;
    for (const BuiltProgram& p : ordered) {
        if (p.entry->example && !headed) {
            headed = true;
            addHeading(this, QStringLiteral("示例"))
                ->setToolTip(0, QStringLiteral("自己写程序的例子：文本框、列表框、鼠标和键盘"));
        }
        const uint index = uint(p.entry - catalogue.data());
        auto* item = new QTreeWidgetItem(this);
        item->setText(0, QString::fromUtf8(p.entry->executable));
        item->setData(0, PathRole, p.path);
        item->setData(0, EntryRole, index);
        if (p.path.isEmpty()) {
            // Still listed, so that its source shows, but greyed, with the error.
            item->setIcon(0, QIcon(programIcon(*p.entry).pixmap(iconSize(), QIcon::Disabled)));
            item->setText(1, p.failure == missingText() ? p.failure : QStringLiteral("没有构建成功：%1").arg(p.failure));
            const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
            for (int column : {0, 1}) {
                item->setForeground(column, grey);
                item->setToolTip(column, p.failure);
            }
        } else {
            item->setIcon(0, programIcon(*p.entry));
            item->setText(1, QString::fromUtf8(p.entry->description));
            item->setToolTip(0, p.path);
        }
        // A changed copy runs by the studio's build, whatever the project's did.
        if (store_.isChanged(*p.entry))
            showChanged(item, *p.entry, true);
        // The first row is taken as a fallback and gives way to the chosen program when that comes
        // by.
        if (!select || (current.isValid() && current.toUInt() == index))
            select = item;
    }
    if (programs.isEmpty()) {
        auto* item = new QTreeWidgetItem(this);
        item->setText(0, nothingBuiltText());
        item->setFlags(Qt::ItemIsEnabled);
        item->setFirstColumnSpanned(true);
    }
    // Tells the chosen program from the fallback: select may be the first row while the choice is
    // one of one's own, not reached yet.
    bool found = select && current.isValid() && select->data(0, EntryRole) == current;
    for (QTreeWidgetItem* item : addOwnPrograms(this, store_))
        if (!select || (currentOwn.isValid() && currentOwn == item->data(0, OwnNameRole))) {
            select = item;
            found = found || (currentOwn.isValid() && currentOwn == item->data(0, OwnNameRole));
        }
    setCurrentItem(select);
    remaking_ = false;
    // One's own program that went is no choice to come back to.
    if (!found && !chosen_.own.isEmpty())
        chosen_ = keyOf(select);
    // A first fill adopts the selected row as the choice, since the handler in the constructor
    // does not hear of it while signals are blocked.
    if (chosen_.isNull())
        chosen_ = keyOf(select);
    return true;
}

QTreeWidgetItem* ProgramList::rowOf(const ProgramKey& key) const {
    if (key.isNull())
        return nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (keyOf(topLevelItem(i)) == key)
            return topLevelItem(i);
    return nullptr;
}

bool ProgramList::needsBuild(const QTreeWidgetItem* row) const {
    if (!row)
        return false;
    if (row->data(0, OwnNameRole).isValid())
        return true;
    const QVariant index = row->data(0, EntryRole);
    // The store is asked at the time of the call, so a change made since the last refresh counts.
    return index.isValid() && store_.isChanged(catalogue[index.toUInt()]);
}

bool ProgramList::canStart(const QTreeWidgetItem* row) const {
    return row && (needsBuild(row) || !row->data(0, PathRole).toString().isEmpty());
}

bool ProgramList::start(QTreeWidgetItem* row) {
    if (!canStart(row))
        return false;
    // Tested before the path: a changed program may still have an executable in the folder, built
    // without the change.
    if (needsBuild(row)) {
        // onBuildAndStart takes no program, so the row is made current first to say which one is
        // meant.
        setCurrentItem(row);
        return onBuildAndStart && onBuildAndStart();
    }
    // An unset callback counts as not started; calling an empty std::function would throw.
    return onStart && onStart(keyOf(row), row->text(0), row->data(0, PathRole).toString());
}

} // namespace studio
