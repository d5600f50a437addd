#pragma once

#include "catalogue.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QCheckBox;
class QFileSystemWatcher;
class QProcess;
class QLabel;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace launcher {

class EventMonitor;
class SourcePane;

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

class LauncherWindow : public QWidget {
public:
    explicit LauncherWindow(QString dir, QWidget* parent = nullptr);
    ~LauncherWindow() override;

    QTreeWidget* programList() const { return list_; }
    QPushButton* startButton() const { return start_; }
    SourcePane* sourcePane() const { return source_; }
    EventMonitor* monitor() const { return monitor_; }
    QCheckBox* followBox() const { return follow_; }
    QLabel* statusLine() const { return status_; }
    QSplitter* panes() const { return panes_; }

    // Where the window's size, its panes' sizes and the text's size are kept
    // between runs: $XDG_CONFIG_HOME/forms-studio/studio.conf.
    static QString settingsFile();
    // Writes them there (also done when the window goes).
    void saveLayout() const;

    // The processes started from here that are still running.
    QList<qint64> runningPids() const;

    // Re-reads the directory; keeps the current program selected.
    void refresh();
    bool startItem(QTreeWidgetItem* item);

protected:
    bool event(QEvent* e) override;

private:
    struct Started {
        QProcess* process;
        QString name;
        qint64 pid;
        bool stopped;
    };
    void setState(const QString& program, const QString& text);
    void showState();
    void checkStops();
    void fitToScreen();
    void restoreLayout();
    void describeForReaders(QWidget* left, QWidget* right);

    QString dir_;
    QTreeWidget* list_;
    QPushButton* start_;
    QLabel* status_;
    QFileSystemWatcher* watcher_;
    SourcePane* source_;
    EventMonitor* monitor_;
    QCheckBox* follow_;
    QSplitter* panes_ = nullptr;
    QList<Started> running_;
    QHash<QString, QString> states_; // each program's last state, in words
    QTimer watchStops_;
    QTimer settle_;
    QStringList shownPaths_;
    bool shown_ = false;
};

} // namespace launcher
