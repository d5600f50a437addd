#pragma once

#include "programs/learner_store.h"
#include "programs/program_list.h"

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
class Session;
class SourcePane;

// The studio's window: the programs on the left, the chosen one's source
// with its build in the middle, its events and its form on the right. It
// lays the rooms out and wires them together, keeps its sizes between runs,
// and names its panes for a screen reader.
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
    QLabel* statusLine() const { return status_; }
    // Says which folders of one's own programs are not listed, and why; hidden when none is.
    QLabel* leftOutNotice() const;
    QSplitter* panes() const { return panes_; }

    // Where the window's size, its panes' sizes and the text's size are kept
    // between runs: $XDG_CONFIG_HOME/forms-studio/studio.conf.
    static QString settingsFile();
    // Writes them there (also done when the window goes); false, with why,
    // when they could not be written whole.
    bool saveLayout(QString* error = nullptr) const;
    // Saves the text shown, asking no one, and the layout: what the studio
    // does when it must end (the window goes, or a signal ends it).
    bool saveAll();
    QPushButton* runButton() const { return run_; }
    QPushButton* stopButton() const { return stop_; }
    BuildPane* buildPane() const { return build_; }
    Inspector* inspector() const { return inspector_; }
    LearnerButtons* learnerButtons() const { return learner_; }

    // Re-reads the directory; keeps the current program selected.
    void refresh();

    // F5: saves the chosen program and starts it, a changed built-in program
    // or one of one's own built first (from the builder's cache when its
    // text has not changed). False when there is nothing to start.
    bool buildAndRun();
    // Shift+F5: asks the chosen program's last started process to close,
    // and kills it, with all it started, two seconds later if it is still
    // there; a build of it under way is cancelled.
    bool stopProgram();
    // Ctrl+F5 调试: saves the chosen program and runs it under the debugger,
    // built for it, with the source's breakpoints.
    bool buildAndDebug();
    DebuggerView* debuggerView() const { return debugger_; }

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void chooseItem(QTreeWidgetItem* item);
    QTreeWidgetItem* shownRow() const;
    ProgramKey shownKey() const;
    QWidget* editorColumn();
    void connectLearnerButtons();
    void connectSession();
    void showState();
    void fitToScreen();
    void restoreLayout();
    void describeForReaders(QWidget* left, QWidget* right);

    QString dir_;
    // The learner's copies and programs, for every room; it outlives them (~StudioWindow).
    LearnerStore store_;
    ProgramList* list_;
    QPushButton* start_;
    QLabel* status_;
    QFileSystemWatcher* watcher_;
    SourcePane* source_;
    Session* session_;
    EventMonitor* monitor_;
    QCheckBox* follow_;
    QSplitter* panes_ = nullptr;
    QSplitter* eventSplit_ = nullptr; // the events above the inspector
    Inspector* inspector_ = nullptr;
    QPushButton* run_ = nullptr;
    QPushButton* stop_ = nullptr;
    BuildPane* build_ = nullptr;
    QSplitter* editorSplit_ = nullptr;
    LearnerButtons* learner_ = nullptr;
    DebuggerView* debugger_ = nullptr;
    QTimer settle_;
};

} // namespace studio
