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
// It follows the program started last: the newest connection that tells
// its form. Values come as the program sends them and show a few times a
// second, each in place; one that changed is marked for a moment. Read-only.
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

private:
    struct Property {
        QTreeWidgetItem* item = nullptr;
        Report value;          // the last one taken
        bool pending = false;  // taken, not shown yet
        bool shown = false;
        int order = 0;         // the program sends them in their declared order
        QElapsedTimer changed; // when a change was last shown
    };

    void take(quint64 connection, const Run& run, const Report& r);
    void follow(quint64 connection, const Run& run);
    void gone(quint64 connection);
    void forgetForm();
    void addControl(const QString& name, int index, const QString& kind);
    void removeControl(const QString& name, int index);
    void chosen(QTreeWidgetItem* item);
    void clearProperties();
    void showValue(Property& p);
    void fade();
    void setHeld(bool held);
    void showStatus(); // the program, whether it is held, and an inspected control it unloaded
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
    QTimer show_;
    QTimer fader_;

    quint64 connection_ = 0;
    Run run_;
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
