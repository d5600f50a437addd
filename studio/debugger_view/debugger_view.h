#pragma once

#include "debugger/gdb_session.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace studio {

class Session;
class SourcePane;

// A program under the debugger, as the learner follows it: the keys that
// step it, its breakpoints in the source's gutter (sent to GDB as they are
// set while it runs), the line it stopped at lit in the source, and its
// variables (the handler's parameters and locals, the form's members),
// those that changed since the last stop marked, a value typed over
// assigned in the program. It hears the session and sends through it.
class DebuggerView : public QWidget {
public:
    DebuggerView(Session* session, SourcePane* source, QWidget* parent = nullptr);

    // The keys, for the window to take (they work wherever the focus is in it).
    QList<QAction*> keys() const;
    QAction* debugAction() const { return debug_; }           // Ctrl+F5 调试
    QAction* breakpointAction() const { return breakpoint_; } // F9
    QAction* overAction() const { return over_; }             // F6
    QAction* intoAction() const { return into_; }             // F7
    QAction* outAction() const { return out_; }               // Shift+F7
    QAction* continueAction() const { return continue_; }     // F8
    QAction* toCursorAction() const { return toCursor_; }     // Ctrl+F8 运行到光标处
    QAction* nextHandlerAction() const { return nextHandler_; } // Ctrl+F9 停在下一个处理程序

    // 调试 asked: the window saves, builds and starts the program shown.
    std::function<void()> onDebug;
    // The pane has just shown for the first time (the window shares out its column again).
    std::function<void()> onShown;
    // A control's name clicked among the variables: the inspector shows it.
    std::function<void(const QString& name, int index)> onControlChosen;

    QTreeWidget* variables() const { return variables_; }
    // The learner's frames, innermost first, with the runtime's folded into
    // one row; a click on one shows its line and its variables.
    QListWidget* stack() const { return stack_; }
    // What the debugged program wrote, in order, bounded.
    QPlainTextEdit* output() const { return output_; }
    QTabWidget* tabs() const { return tabs_; }
    // Where a watch expression is typed (Enter adds it). Watches stay with
    // the program while the studio runs, for each of its debugged runs.
    QLineEdit* watchEntry() const { return watchEntry_; }
    void addWatch(const QString& expression);
    // Shows the frame at this row of the stack: its line, its variables.
    void chooseFrame(int row);
    QLabel* where() const { return where_; }
    // A top row of the variables by its name; nullptr when there is none.
    QTreeWidgetItem* variable(const QString& name) const;
    // The stop whose variables are shown, once they all are; false before.
    bool shown() const { return shown_; }

private:
    void stopped(const DebugStop& stop);
    void resumed();
    void ended();
    void started();
    void toggled(int line, bool set);
    void showFrame(int level);
    void showWatches(quint64 n);
    void showFrames(const QList<DebugFrame>& frames);
    void addOutput(const QStringList& lines, qint64 dropped);
    void fill(QTreeWidgetItem* parent, const QList<DebugVariable>& vars);
    void expand(QTreeWidgetItem* item);
    void edited(QTreeWidgetItem* item, int column);
    void enableSteps(bool stopped);
    bool showsDebugged() const;
    QAction* key(const QString& text, const QKeySequence& shortcut, std::function<void()> action);

    Session* session_;
    SourcePane* source_;
    QTreeWidget* variables_;
    QListWidget* stack_;
    QPlainTextEdit* output_;
    QTabWidget* tabs_;
    QLineEdit* watchEntry_;
    QHash<QString, QStringList> watched_; // by the program's file
    QLabel* where_;
    QList<DebugFrame> frames_;
    int level_ = 0; // of the frame whose variables are shown
    QAction* debug_;
    QAction* breakpoint_;
    QAction* over_;
    QAction* into_;
    QAction* out_;
    QAction* continue_;
    QAction* toCursor_;
    QAction* nextHandler_;
    quint64 stop_ = 0;        // counts stops: a late answer for an old one is dropped
    bool shown_ = false;
    bool filling_ = false;
};

} // namespace studio
