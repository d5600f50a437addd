#pragma once

#include "session/report.h"
#include "session/run_identity.h"

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace studio {

class LearnerStore;
class Session;

// The running program's form as a tree (the form, its controls, a control
// array's elements under its name, the menu with its items) and the
// properties of the control chosen in it, live; and the buttons that hold
// the program between two events, let one through, and let it run on.
//
// It follows the program chosen in the studio (setProgram): the newest
// connection of that program that tells its form, and says which it shows.
// Until a program is chosen it follows the newest connection of any. Values
// come as the program sends them and show when they change, each in place;
// one that changed is marked for a moment. Read-only.
class Inspector : public QWidget {
public:
    // Hears the programs of the session and sends them its commands through
    // it; their pictures are found in the store. The store outlives the
    // inspector; the session outlives it, or goes first.
    Inspector(Session* session, const LearnerStore& store, QWidget* parent = nullptr);
    ~Inspector() override;

    enum Column { NameColumn, KindColumn };
    enum PropertyColumn { PropertyName, PropertyValue };
    enum Role { ControlRole = Qt::UserRole, IndexRole };

    QTreeWidget* controls() const { return controls_; }
    QTreeWidget* properties() const { return properties_; }
    QPushButton* pauseButton() const { return pause_; }
    QPushButton* stepButton() const { return step_; }
    QPushButton* continueButton() const { return continue_; }
    QLabel* note() const { return note_; }
    // Shown while 暂停程序 waits on a handler that does not return, with 停止.
    QLabel* busyNote() const { return busyNote_; }
    QPushButton* stopButton() const { return stop_; }

    // The program of the list to follow; its newest start that told its
    // form is shown. A held program left behind runs on.
    void setProgram(const ProgramKey& program);
    const ProgramKey& chosenProgram() const { return program_; }

    // The program followed (the name it reports under), its start and its
    // connection; empty and 0 when none.
    const QString& program() const { return run_.program; }
    const Run& run() const { return run_; }
    quint64 connection() const { return connection_; }
    bool held() const { return held_; }
    // The item of a control, or of the form by its name; nullptr when it has none.
    QTreeWidgetItem* itemOf(const QString& name, int index = -1) const;
    // The row of a property of the control inspected; nullptr when none came yet.
    QTreeWidgetItem* propertyItem(const QString& property) const;
    // Inspects the control (its item chosen in the tree, as a click does).
    bool inspect(const QString& name, int index = -1);

    // Shows now the values taken in (otherwise a few times a second).
    void flushNow();
    // How many times values were shown: a flood of them shows only a few times a second.
    qint64 shows() const { return shows_; }

    // The handler of the event the held program let through last: it
    // stays lit in the source until onRelease.
    std::function<void(const QString& handler, const ProgramKey& program)> onHold;
    std::function<void()> onRelease;
    // 停止 on the busy note: the program shown is to be stopped.
    std::function<void(const ProgramKey& program)> onStop;

private:
    struct Property {
        QTreeWidgetItem* item = nullptr;
        Report value;          // the last one taken
        bool pending = false;  // taken, not shown yet
        bool shown = false;
        int order = 0;         // the program sends them in their declared order
        QElapsedTimer changed; // when a change was last shown
    };

    // A connection that told its form: what the tree is rebuilt from when
    // its program is chosen again.
    struct Watched {
        Run run;
        struct Element {
            QString name;
            int index;
            QString kind;
        };
        QList<Element> controls;
        bool held = false;
    };

    void take(quint64 connection, const Run& run, const Report& r);
    void remember(Watched& w, const Report& r);
    void follow(quint64 connection);
    void leave();
    void followNewest();
    void gone(quint64 connection);
    void sayWhich();
    void checkBusy();
    void hideBusy();
    void forgetForm();
    void addControl(const QString& name, int index, const QString& kind);
    void removeControl(const QString& name, int index);
    void chosen(QTreeWidgetItem* item);
    void clearProperties();
    void showValue(Property& p);
    void fade();
    void setHeld(bool held);
    void updateButtons();
    void command(const QByteArray& line);
    QIcon pictureIcon(const QString& name);

    QPointer<Session> session_;
    const LearnerStore& store_;
    QTreeWidget* controls_;
    QTreeWidget* properties_;
    QPushButton* pause_;
    QPushButton* step_;
    QPushButton* continue_;
    QLabel* note_;
    QLabel* busyNote_;
    QPushButton* stop_;
    QTimer show_;
    QTimer fader_;
    QTimer busyCheck_; // a moment after 暂停程序, whether a handler keeps it from holding

    quint64 connection_ = 0;
    Run run_;
    ProgramKey program_;
    bool chosen_ = false; // setProgram was called: only that program is followed
    QHash<quint64, Watched> watched_;
    bool held_ = false;
    QString lit_; // the handler lit while held
    QTreeWidgetItem* form_ = nullptr;
    QTreeWidgetItem* menu_ = nullptr;
    QHash<QPair<QString, int>, QTreeWidgetItem*> items_;
    QHash<QString, QTreeWidgetItem*> arrays_;
    QString inspected_;
    int inspectedIndex_ = -1;
    bool inspecting_ = false;
    QString unloaded_; // the inspected control, gone with nothing chosen since
    QHash<QString, Property> values_;
    QSet<QString> fading_;
    QHash<QString, QIcon> pictures_;
    qint64 shows_ = 0;
};

// A value as the inspector shows it: "1200 twips · 80 px", "True", "0x000000FF", ...
QString valueText(const Report& r);

} // namespace studio
