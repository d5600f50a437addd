#pragma once

// What the list of programs shows of the learner's work: which built-in
// programs are changed, the programs of one's own under their heading, and
// the buttons 新建, 还原 and 删除. Small pieces for the window to place.

#include "programs/program_key.h"

#include <QList>
#include <QWidget>

#include <functional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace studio {

class LearnerStore;
class SourcePane;
struct CatalogueEntry;

// The item data that holds a program of one's own's name (column 0).
inline constexpr int OwnNameRole = Qt::UserRole + 8;
// The item data that holds a built-in program's place in the catalogue (column 0).
inline constexpr int EntryRole = Qt::UserRole + 1;

// Which program a row of the list is, whatever its text; null for a heading.
ProgramKey keyOf(const QTreeWidgetItem* row);

// Marks a built-in program's row as changed by the learner, or not: a note
// before its description. Its name, which the list is searched by, stays.
void showChanged(QTreeWidgetItem* row, const CatalogueEntry& entry, bool changed);

// Appends the heading 我的程序 and a row for each program of one's own;
// returns those rows. Nothing is added when there are none.
QList<QTreeWidgetItem*> addOwnPrograms(QTreeWidget* list, const LearnerStore& store);

// 新建, 还原 and 删除 for the program the pane shows, each asking first.
class LearnerButtons : public QWidget {
public:
    explicit LearnerButtons(SourcePane* pane, QWidget* parent = nullptr);

    QPushButton* newButton() const { return new_; }
    QPushButton* revertButton() const { return revert_; }
    QPushButton* deleteButton() const { return delete_; }

    // Enables the buttons for what the pane shows now.
    void update();

    // A program of one's own is about to be removed: the learner said yes.
    std::function<void(const QString& name)> onDeleting;
    // After a program of one's own was made or removed, and after a built-in one was put back.
    std::function<void(const QString& name)> onCreated;
    std::function<void(const QString& name)> onDeleted;
    std::function<void()> onReverted;

private:
    SourcePane* pane_;
    QPushButton* new_;
    QPushButton* revert_;
    QPushButton* delete_;
};

} // namespace studio
