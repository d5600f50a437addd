#include "programs/program_list.h"

#include "programs/catalogue.h"
#include "programs/learner_store.h"
#include "programs/program_dialogs.h"
#include "editor/source_pane.h"

#include <QHBoxLayout>
#include <QPushButton>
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

LearnerButtons::LearnerButtons(SourcePane* pane, QWidget* parent)
    : QWidget(parent), pane_(pane), new_(new QPushButton(QStringLiteral("新建"), this)),
      revert_(new QPushButton(QStringLiteral("还原"), this)), delete_(new QPushButton(QStringLiteral("删除"), this)) {
    new_->setObjectName(QStringLiteral("new"));
    revert_->setObjectName(QStringLiteral("revert"));
    delete_->setObjectName(QStringLiteral("delete"));
    new_->setToolTip(QStringLiteral("新建一个自己的程序"));
    revert_->setToolTip(QStringLiteral("把改过的程序还原成原来的样子"));
    delete_->setToolTip(QStringLiteral("删除这个自己的程序"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new_);
    layout->addWidget(revert_);
    layout->addWidget(delete_);

    connect(new_, &QPushButton::clicked, this, [this] {
        if (const auto name = newProgramAsked(this, pane_->store()); name && onCreated)
            onCreated(*name);
        update();
    });
    connect(revert_, &QPushButton::clicked, this, [this] {
        if (revertAsked(*pane_) && onReverted)
            onReverted();
        update();
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        const QString name = pane_->ownProgram();
        const auto deleting = [this, &name] {
            if (onDeleting)
                onDeleting(name);
        };
        if (deleteAsked(*pane_, name, deleting) && onDeleted)
            onDeleted(name);
        update();
    });
    update();
}

void LearnerButtons::update() {
    revert_->setEnabled(pane_->isChanged());
    delete_->setEnabled(!pane_->ownProgram().isEmpty());
}

} // namespace studio
