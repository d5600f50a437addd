#pragma once

// The list of programs the studio can start: the catalogue's programs built
// (or whose build failed) in its folder, each with its icon, marked when the
// learner changed it, the examples under their heading (示例), then the
// programs of one's own under theirs.

#include "programs/program_key.h"

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <functional>

class QLabel;

namespace studio {

class LearnerStore;
struct CatalogueEntry;

struct BuiltProgram {
    const CatalogueEntry* entry;
    QString path;    // absolute path of the executable; empty when its build failed
    QString failure; // the first error of its last build, when that failed
};

// Catalogue entries whose executable is present in dir, or whose last build
// there failed (a record in dir/.forms-build/), in catalogue order.
QList<BuiltProgram> builtPrograms(const QString& dir);

// The entry's resource icon, or a drawn one when the resource is missing
// or unreadable.
QIcon programIcon(const CatalogueEntry& entry);
// A rounded square in the entry's colour with its name's first character.
QPixmap drawnIcon(const CatalogueEntry& entry, int size = 32);

// The single line the list shows when no program is present.
QString nothingBuiltText();

// The item data (column 0) that holds a built program's executable; empty when its build failed.
inline constexpr int PathRole = Qt::UserRole;
// The item data that holds a built-in program's place in the catalogue (column 0).
inline constexpr int EntryRole = Qt::UserRole + 1;
// The item data that holds a program of one's own's name (column 0).
inline constexpr int OwnNameRole = Qt::UserRole + 8;

// Which program a row of the list is, whatever its text; null for a heading.
ProgramKey keyOf(const QTreeWidgetItem* row);

// Marks a built-in program's row as changed by the learner, or not: a note
// before its description. Its name, which the list is searched by, stays.
void showChanged(QTreeWidgetItem* row, const CatalogueEntry& entry, bool changed);

// Appends a heading row, bold and not one to choose.
QTreeWidgetItem* addHeading(QTreeWidget* list, const QString& text);

// Appends the heading 我的程序 and a row for each program of one's own;
// returns those rows. Nothing is added when there are none.
QList<QTreeWidgetItem*> addOwnPrograms(QTreeWidget* list, const LearnerStore& store);

// The programs of the folder and of the learner's store, one a row.
class ProgramList : public QTreeWidget {
public:
    ProgramList(QString dir, const LearnerStore& store, QWidget* parent = nullptr);

    // Says which folders of one's own programs are not listed, and why;
    // hidden when none is. Beside the list, where its parent places it.
    QLabel* leftOutNotice() const { return leftOut_; }

    // Re-reads the folder and the store. The rows are made anew only when
    // something changed (else the scroll position would go), the chosen
    // program staying chosen, without a signal of the change; true then.
    // A built-in program chosen whose executable is gone for a moment (it
    // is being built again) keeps its row, greyed, and stays chosen.
    bool refresh();

    // The program the learner chose last, whatever the rows were made from
    // since; null before any was.
    const ProgramKey& chosen() const { return chosen_; }
    // Chooses the program's row, or, while it has none, the program to
    // choose once it has one.
    void choose(const ProgramKey& key);

    // The row of the program, or nullptr.
    QTreeWidgetItem* rowOf(const ProgramKey& key) const;
    // The studio builds the row's program before it starts: one of one's own, or a changed one.
    bool needsBuild(const QTreeWidgetItem* row) const;
    // There is something to start: a build of the studio's, or an executable.
    bool canStart(const QTreeWidgetItem* row) const;

    // 启动, Enter or a double-click on a row: its program starts as built
    // (onStart), or, when the studio builds it, is chosen and then built and
    // started as F5 does (onBuildAndStart). False when nothing started.
    bool start(QTreeWidgetItem* row);
    std::function<bool(const ProgramKey& key, const QString& name, const QString& executable)> onStart;
    std::function<bool()> onBuildAndStart;

private:
    QString dir_;
    const LearnerStore& store_;
    QLabel* leftOut_;
    QStringList shownPaths_;
    bool shown_ = false;
    ProgramKey chosen_;
    bool remaking_ = false; // the rows are being made: a current row then is no choice
};

} // namespace studio
