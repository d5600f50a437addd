#pragma once

// The questions the studio asks before it makes or removes a learner's
// program, and the actions behind the buttons 新建, 还原 and 删除. Each
// dialog is a plain modal one: a test answers it through its widgets
// (QApplication::activeModalWidget()).

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace studio {

class LearnerStore;
class ShownProgram;

// Asks for a new program's name. The field is "name", the reason a name is
// refused shows in "reason", and OK waits for a name the store accepts;
// the name comes back composed (NFC).
std::optional<QString> askProgramName(QWidget* parent, const LearnerStore& store);
// Asks whether to put a changed program back as built, losing the changes;
// unsaved says the editor also holds changes not saved, which go too.
bool confirmRevert(QWidget* parent, const QString& program, bool unsaved = false);
// Asks whether to delete a program of one's own.
bool confirmDelete(QWidget* parent, const QString& program, bool unsaved = false);

// The text shown could not be saved (why says so): try once more, let the
// changes go, or stay with them.
enum class UnsavedChoice { SaveAgain, Drop, Stay };
UnsavedChoice askUnsaved(QWidget* parent, const QString& file, const QString& why);
// The file changed on disk while the editor holds changes of its own: which
// text stays in the file. The other is kept beside it.
enum class WhichText { Mine, Theirs };
WhichText askWhichText(QWidget* parent, const QString& file);

// 新建: asks a name and makes the program; its name, or nothing when the
// learner gave up or it could not be written (said in a message box).
std::optional<QString> newProgramAsked(QWidget* parent, const LearnerStore& store);
// 还原: after asking, puts the changed built-in program shown back.
bool revertAsked(QWidget* parent, ShownProgram& shown);
// 删除: after asking, removes the program of one's own from the store; what
// is shown, if it was that program, then shows nothing. `agreed` runs once
// the learner said yes.
bool deleteAsked(QWidget* parent, ShownProgram& shown, const LearnerStore& store, const QString& name,
                 const std::function<void()>& agreed = {});

} // namespace studio
