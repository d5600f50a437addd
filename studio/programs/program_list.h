#pragma once

// What the list of programs shows of the learner's work: which built-in
// programs are changed, and the programs of one's own under their heading.

#include "programs/program_key.h"

#include <QList>

class QTreeWidget;
class QTreeWidgetItem;

namespace studio {

class LearnerStore;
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

} // namespace studio
