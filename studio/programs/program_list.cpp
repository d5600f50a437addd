#include "programs/program_list.h"

#include "programs/catalogue.h"
#include "programs/learner_store.h"

#include <QTreeWidget>

namespace studio {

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
    if (const QVariant entry = row->data(0, EntryRole); entry.isValid())
        return ProgramKey::builtIn(int(entry.toUInt()));
    return {};
}

QList<QTreeWidgetItem*> addOwnPrograms(QTreeWidget* list, const LearnerStore& store) {
    QList<QTreeWidgetItem*> rows;
    const QStringList names = store.ownPrograms();
    if (names.isEmpty())
        return rows;
    auto* heading = new QTreeWidgetItem(list);
    heading->setText(0, QStringLiteral("我的程序"));
    heading->setFlags(Qt::ItemIsEnabled); // not one to choose
    heading->setFirstColumnSpanned(true);
    QFont f = heading->font(0);
    f.setBold(true);
    heading->setFont(0, f);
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

} // namespace studio
