#pragma once

#include <QString>

namespace studio {

struct CatalogueEntry;

// The program whose text the learner has in front of them, as the learner's
// buttons and the questions before them see it: which program it is, whether
// it is changed or holds edits not saved, and what can be done to its text.
// The editor's source pane is one; the programs room knows it only so.
class ShownProgram {
public:
    // The built-in program shown, or nullptr (nothing, or one of one's own).
    virtual const CatalogueEntry* program() const = 0;
    // The name of the program of one's own shown, or empty.
    virtual const QString& ownProgram() const = 0;
    // A built-in program the learner changed (it has a copy).
    virtual bool isChanged() const = 0;
    // Edits not written yet.
    virtual bool hasUnsavedEdits() const = 0;
    // Writes the edits not yet written. True when nothing is left unsaved.
    virtual bool save() = 0;
    // Puts a changed built-in program back as built and shows it; asks nothing.
    virtual bool revert() = 0;
    // Shows nothing, dropping the text unsaved: its program was deleted.
    virtual void forget() = 0;
    // What went wrong with the last copy or save, in Chinese; empty when nothing did.
    virtual const QString& lastError() const = 0;

protected:
    ~ShownProgram() = default;
};

} // namespace studio
