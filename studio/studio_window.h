#pragma once

#include "programs/catalogue.h"
#include "session/run_identity.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QFileSystemWatcher;
class QProcess;
class QLabel;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace studio {

class BuildPane;
class EventMonitor;
class Inspector;
class LearnerButtons;
class ProgramBuilder;
class SourcePane;
struct BuildResult;
struct Toolchain;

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

class StudioWindow : public QWidget {
public:
    explicit StudioWindow(QString dir, QWidget* parent = nullptr);
    ~StudioWindow() override;

    QTreeWidget* programList() const { return list_; }
    QPushButton* startButton() const { return start_; }
    SourcePane* sourcePane() const { return source_; }
    EventMonitor* monitor() const { return monitor_; }
    QCheckBox* followBox() const { return follow_; }
    QLabel* statusLine() const { return status_; }
    // Says which folders of one's own programs are not listed, and why; hidden when none is.
    QLabel* leftOutNotice() const { return leftOut_; }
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

    // The processes started from here that are still running.
    QList<qint64> runningPids() const;

    // Re-reads the directory; keeps the current program selected.
    void refresh();
    // Starts the row's program; a changed or one's own program is built first.
    bool startItem(QTreeWidgetItem* item);

    // F5: saves the chosen program and starts it, a changed built-in program
    // or one of one's own built first (from the builder's cache when its
    // text has not changed). False when there is nothing to start.
    bool buildAndRun();
    // Shift+F5: asks the chosen program's last started process to close,
    // and kills it, with all it started, two seconds later if it is still
    // there; a build of it under way is cancelled.
    bool stopProgram();
    // Builds learners' programs with this toolchain, not the one beside the studio.
    void setToolchain(const Toolchain& toolchain);
    bool building() const;
    // Told of each build F5 started, as it ends, before anything is started.
    std::function<void(const BuildResult&)> onBuildFinished;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // A start from here, running; its process leads a process group of its own.
    struct Started {
        QProcess* process;
        quint64 run;      // the monitor's number for this start
        ProgramKey key;
        QString name;
        qint64 pid;
        QString builtFrom; // the text it was built from; empty for the build's own executable
        QString state = {}; // in words, as the status line says it
        bool stopped = false;
        bool stopping = false; // 停止 asked it to end
        QSet<qint64> killed = {}; // of its group, killed with it when it would not end
    };
    // A build F5 started: which program, and the text it was built from.
    struct Pending {
        ProgramKey key;
        QString name;
        QString text;
    };
    bool startExecutable(const ProgramKey& key, const QString& name, const QString& path,
                         const QProcessEnvironment& env, const QString& workingDir,
                         const QString& builtFrom = QString());
    void stop(Started& s);
    void stopAll(const ProgramKey& key);
    // Ends what an ended program left running in its group: asked to end
    // now, killed after the grace time if still there. Returns them.
    QSet<qint64> endLeftOvers(qint64 group);
    void chooseItem(QTreeWidgetItem* item);
    QTreeWidgetItem* shownRow() const;
    bool needsBuild(const QTreeWidgetItem* item) const;
    bool canStart(const QTreeWidgetItem* item) const;
    ProgramKey shownKey() const;
    int handlerLine(const Run& run, const QString& handler) const;
    ProgramBuilder* builder();
    void buildFinished(const BuildResult& result);
    QWidget* editorColumn();
    void connectLearnerButtons();
    void setState(const ProgramKey& program, const QString& text);
    // The state of a start: said unless a newer start of its program runs.
    void setRunState(Started& s, const QString& text);
    void showState();
    void checkStops();
    void fitToScreen();
    void restoreLayout();
    void describeForReaders(QWidget* left, QWidget* right);

    QString dir_;
    QTreeWidget* list_;
    QPushButton* start_;
    QLabel* status_;
    QLabel* leftOut_ = nullptr;
    QFileSystemWatcher* watcher_;
    SourcePane* source_;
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
    ProgramBuilder* builder_ = nullptr;
    Pending pending_;
    QList<Started> running_;
    QHash<ProgramKey, QString> states_; // each program's last state, in words
    QSet<qint64> ending_;               // groups left by ended programs, being ended
    QTimer watchStops_;
    QTimer settle_;
    QStringList shownPaths_;
    bool shown_ = false;
};

} // namespace studio
