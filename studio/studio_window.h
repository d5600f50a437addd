#pragma once

#include "programs/learner_store.h"
#include "programs/program_list.h"
#include "session/session.h"

#include <QString>
#include <QTimer>
#include <QWidget>

class QCheckBox;
class QFileSystemWatcher;
class QLabel;
class QPushButton;
class QSplitter;
class QTreeWidgetItem;

namespace studio {

class BuildPane;
class DebuggerView;
class EventMonitor;
class Inspector;
class LearnerButtons;
class ReferencePane;
class Session;
class SourcePane;
class WrappedLine;

// The studio's window: the programs on the left, the chosen one's source
// with its build in the middle, its events and its form on the right. It
// lays the rooms out and wires them together, keeps its sizes and the
// program chosen between runs, and names its panes for a screen reader.
//
// The source has its width first: where the window is too narrow for its
// lines whole beside the events, the events and the form move below the
// source, as tabs beside the build's errors, and the list of programs shows
// only their names. Lines wider than the source still is wrap: nothing is
// scrolled out of view sideways.
//
// The keyboard: Ctrl+Tab and Ctrl+Shift+Tab go to the next and the previous
// pane (the programs, the source, the errors, the events, the form), from
// the editor too, where Tab indents; Esc goes back into the source. Ctrl+=,
// Ctrl+- and Ctrl+0 make every pane's text larger, smaller, and as it was.
class StudioWindow : public QWidget {
public:
    explicit StudioWindow(QString dir, QWidget* parent = nullptr);
    ~StudioWindow() override;

    ProgramList* programList() const { return list_; }
    QPushButton* startButton() const { return start_; }
    SourcePane* sourcePane() const { return source_; }
    Session* session() const { return session_; }
    EventMonitor* monitor() const { return monitor_; }
    QCheckBox* followBox() const { return follow_; }
    // The chosen program's state, wrapping to two lines before it cuts.
    QLabel* statusLine() const;
    // Says which folders of one's own programs are not listed, and why; hidden when none is.
    QLabel* leftOutNotice() const;
    QSplitter* panes() const { return panes_; }
    // The events with the box that makes the source follow them.
    QWidget* eventsPage() const { return eventsPage_; }
    // The events and the form stand below the source, as tabs beside the
    // build's errors (else beside the source, on the right).
    bool eventsBelow() const { return below_; }
    // The least width at which the events stand beside the source.
    int besideWidth() const;

    // Where the window's size, its panes' sizes, the text's size and the
    // program chosen are kept between runs: $XDG_CONFIG_HOME/forms-studio/studio.conf.
    static QString settingsFile();
    // Writes them there (also done when the window goes); false, with why,
    // when they could not be written whole.
    bool saveLayout(QString* error = nullptr) const;
    // Saves the text shown, asking no one, and the layout: what the studio
    // does when it must end (the window goes, or a signal ends it).
    bool saveAll();
    QPushButton* runButton() const { return run_; }
    QPushButton* runAnotherButton() const { return another_; }
    QPushButton* stopButton() const { return stop_; }
    BuildPane* buildPane() const { return build_; }
    Inspector* inspector() const { return inspector_; }
    LearnerButtons* learnerButtons() const { return learner_; }
    ReferencePane* reference() const { return reference_; }

    // Re-reads the directory; keeps the current program selected.
    void refresh();

    // F5: saves the chosen program and starts it, a changed built-in program
    // or one of one's own built first (from the builder's cache when its
    // text has not changed). A copy of it that runs is closed first (its
    // Unload runs), then the new one starts: one program, one window. False
    // when there is nothing to start.
    bool buildAndRun();
    // Ctrl+Shift+F5 (再运行一个): as F5, but beside any copy that runs.
    bool runAnother();
    // Shift+F5: asks the chosen program's last started process to close (its
    // Unload runs), ends it a second later if it is still there (saying where
    // a handler that does not return stood), and kills it with all it
    // started two seconds after that; a build of it under way is cancelled.
    bool stopProgram();
    // Ctrl+F5 调试: saves the chosen program and runs it under the debugger,
    // built for it, with the source's breakpoints.
    bool buildAndDebug();
    DebuggerView* debuggerView() const { return debugger_; }

    // The panes Ctrl+Tab goes through, in order: each one's widget that takes the focus.
    QList<QWidget*> paneStops() const;
    // The focus into the pane `steps` after (before, when negative) the one that has it.
    void focusPane(int steps);
    // Every pane's text `steps` points larger (smaller when negative); 0: as it was.
    void zoom(int steps);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool run(bool another);
    void chooseItem(QTreeWidgetItem* item);
    QTreeWidgetItem* shownRow() const;
    ProgramKey shownKey() const;
    QWidget* editorColumn();
    void connectLearnerButtons();
    void connectSession();
    void showState();
    void fitToScreen();
    void restoreLayout();
    void placePanes(bool below);
    void shareHeight();
    void bindKeys();
    void applyZoom();
    void describeForReaders(QWidget* left, QWidget* right);
    void orderForReaders();

    QString dir_;
    // The learner's copies and programs, for every room; it outlives them (~StudioWindow).
    LearnerStore store_;
    ProgramList* list_;
    QPushButton* start_;
    WrappedLine* status_;
    QFileSystemWatcher* watcher_;
    SourcePane* source_;
    Session* session_;
    EventMonitor* monitor_;
    QCheckBox* follow_;
    QSplitter* panes_ = nullptr;
    QSplitter* eventSplit_ = nullptr; // the events above the inspector
    QWidget* eventsPage_ = nullptr;
    Inspector* inspector_ = nullptr;
    QPushButton* run_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* another_ = nullptr;
    Session::Copy nextCopy_ = Session::Copy::Replace; // of the next start from the list
    BuildPane* build_ = nullptr;
    QSplitter* editorSplit_ = nullptr;
    LearnerButtons* learner_ = nullptr;
    ReferencePane* reference_ = nullptr;
    DebuggerView* debugger_ = nullptr;
    QTimer settle_;
    bool below_ = false;
    bool arranged_ = false;
    bool splitPending_ = false; // the source's share of the height is set once the height is known
    int sourceBasePoints_ = 0; // the source's text size at zoom 0
    int baseFontPoints_ = 0;   // the other panes' text size at zoom 0
};

} // namespace studio
