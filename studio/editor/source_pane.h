#pragma once

#include "editor/code_editor.h"
#include "editor/program_source.h"
#include "programs/learner_store.h"
#include "programs/program_dialogs.h"
#include "programs/shown_program.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QFileSystemWatcher;
class QLabel;
class QListWidget;

namespace studio {

struct CatalogueEntry;

// One program's source, to read and to change, with its handlers listed above
// it. A running handler glows and fades.
//
// A built-in program shows as built into the studio until the learner first
// changes it; that change makes the learner's copy (LearnerStore), which from
// then on is what shows. Edits are saved about two seconds after typing
// stops, when another program is chosen, on save() and when the pane goes.
// A save that fails is said in the pane's notice and tried again; text that
// could not be saved is never dropped without asking.
//
// The file shown is watched: a change by another program is read in when
// the editor holds no change of its own; when both changed, the learner
// chooses which text stays, and the other is kept beside it. A file is
// written back with the line ends and byte order mark it was read with; one
// that is not UTF-8 shows read-only and is never written.
class SourcePane : public QWidget, public ShownProgram {
public:
    // The learner's copies and programs are those of `store`, which outlives the pane.
    explicit SourcePane(LearnerStore& store, QWidget* parent = nullptr);
    ~SourcePane() override;

    // Shows a built-in program, its copy if the learner has one; nullptr
    // shows nothing. What was shown before is saved first; when that fails
    // the learner is asked, and false means they stayed with it.
    bool showProgram(const CatalogueEntry* entry);
    // Shows a program of the learner's own, by name.
    bool showOwnProgram(const QString& name);
    // The built-in program shown, or nullptr (nothing, or one of one's own).
    const CatalogueEntry* program() const override { return entry_; }
    // The name of the program of one's own shown, or empty.
    const QString& ownProgram() const override { return own_; }

    CodeEditor* text() const { return text_; }
    QListWidget* handlerList() const { return handlers_; }
    QLabel* location() const { return where_; }
    LearnerStore& store() { return store_; }

    // The file the text shown comes from and is saved to: the learner's copy
    // or own program, else the built-in program's resource (":/programs/...").
    const QString& shownFile() const { return file_; }
    // A built-in program the learner changed (it has a copy).
    bool isChanged() const override;
    // Edits not written yet.
    bool hasUnsavedEdits() const override { return unsaved_; }
    // Writes the edits not yet written. True when nothing is left unsaved.
    // A file changed on disk meanwhile is not overwritten: the learner
    // chooses (askWhichText).
    bool save() override;
    // As save, for when no one can be asked (the studio ending): a file
    // changed on disk stays as it is and the editor's text goes beside it.
    bool saveQuietly();
    // A built-in program shown from the studio's own copy gets the learner's
    // copy on disk, unchanged: what the compiler and the debugger read.
    bool copyOut();
    // Saves; when that fails, asks whether to try again, drop the changes or
    // stay (askUnsaved). True when the text shown may go.
    bool readyToLeave();
    // Puts a changed built-in program back as built (its copy goes) and shows
    // it. Asks nothing: confirmRevert does. When it fails the text stays.
    bool revert() override;
    // Shows nothing, dropping the text unsaved: its program was deleted.
    void forget() override;
    // What went wrong with the last copy or save, in Chinese; empty when nothing did.
    const QString& lastError() const override { return error_; }

    // The line above the text that tells what the learner must know: a save
    // that failed, a file read-only and why, a change read in from the disk.
    QLabel* notice() const { return notice_; }
    // Why the text shown cannot be changed (a file that is not UTF-8 ...),
    // empty when it can.
    const QString& readOnlyReason() const { return refused_; }
    // The bytes F5 builds: the editor's text as the file keeps it.
    QByteArray shownBytes() const;
    // The copy beside the file last made when both it and the editor had
    // changed; empty when there was none.
    const QString& lastConflictCopy() const { return conflictCopy_; }
    // Looks at the file on disk now, without waiting for the watch.
    void checkDisk();

    // How long after the last keystroke the edits are saved.
    void setAutosaveDelay(int ms) { autosave_.setInterval(ms); }
    int autosaveDelay() const { return autosave_.interval(); }

    // Each program's breakpoints are kept here between runs of the studio:
    // $XDG_CONFIG_HOME/forms-studio/breakpoints.json.
    static QString breakpointsFile();
    // Writes them there now (done too at each save and each program shown).
    void keepBreakpoints();

    // Called on every change of the text by the learner.
    std::function<void()> onTextChanged;
    // Called when the program shown becomes changed (its copy is made) or
    // is put back: the list of programs shows which are changed.
    std::function<void()> onChangedState;
    // Called after the text was written, with the file.
    std::function<void(const QString& file)> onSaved;

    // Puts the cursor on the handler's first line, brings it into view and
    // marks that line for a moment (the Jump layer), so that it is found
    // among handlers that look alike.
    bool jumpTo(const QString& handler);
    // How bright the mark of the last jump is now, 0 to 1.
    double jumpMarkLevel() const { return jumpLevel_; }
    // The handler just ran: it glows, and the view follows it when asked to.
    void glow(const QString& handler, bool follow);
    // The handler of the event a held program let through stays lit, at
    // full glow, until releaseGlow (then it fades as any other). Another
    // handler held takes its place.
    void holdGlow(const QString& handler);
    void releaseGlow();
    const QString& heldGlow() const { return held_; }
    // How bright the handler glows now, 0 to 1.
    double glowOf(const QString& handler) const { return glow_.value(handler, 0.0); }
    // The block the cursor is in, from 0.
    int cursorLine() const;

    // The text's size in points (Ctrl+= and Ctrl+- change it).
    int textSize() const;
    void setTextSize(int points);
    // The width at which a line of kWantedColumns characters shows whole.
    int idealWidth() const;
    // Ctrl+= and Ctrl+- (steps 1 and -1) and Ctrl+0 (0, as it was): when
    // set, called instead of changing the source's text size alone.
    std::function<void(int steps)> onZoom;
    static constexpr int kWantedColumns = 124; // the longest form-table row, and a little

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    bool moveTo(const QString& handler);
    void fadeJumpMark();
    void paintJumpMark();
    void fitHandlerStrip();
    void load(const CatalogueEntry* entry, const QString& own);
    bool writeText(bool canAsk);
    bool put(const QByteArray& mine);
    bool resolveConflict(const QByteArray& theirs);
    bool keepBeside(const QByteArray& bytes);
    void takeDisk(const QByteArray& bytes, const QString& note);
    void showText(const QByteArray& bytes, bool keepPlace);
    QString editorText() const;
    void watchFile();
    void failed(const QString& error);
    void updateNotice();
    void edited();
    void findSpans();
    void fade();
    void paintGlow();
    void updateLocation();

    LearnerStore& store_;
    const CatalogueEntry* entry_ = nullptr;
    QString own_;
    QString file_;
    QString error_;
    bool loading_ = false;
    bool unsaved_ = false;
    bool asking_ = false; // a question about this text is open
    // The file's bytes as this pane last read or wrote them: a difference
    // on disk is someone else's change. Nothing when there was no file.
    std::optional<QByteArray> known_;
    SourceText format_;
    QString refused_;
    QString note_; // what happened, until the next edit or program
    QString conflictCopy_;
    std::optional<std::pair<QByteArray, WhichText>> answered_; // their text, and what the learner chose
    QListWidget* handlers_;
    QLabel* notice_;
    CodeEditor* text_;
    QLabel* where_;
    QFileSystemWatcher* watch_;
    QTimer recheck_;
    QList<HandlerSpan> spans_;
    QHash<QString, double> glow_;
    QHash<QString, QList<int>> breakpoints_; // of the programs not shown, by file
    void readBreakpoints();
    QString followed_;
    QString held_;
    QTimer fader_;
    int jumpLine_ = -1;
    double jumpLevel_ = 0;
    QTimer jumpFader_;
    QTimer autosave_;
    QTimer retry_; // after a save that failed
    QTimer respan_;
};

} // namespace studio
