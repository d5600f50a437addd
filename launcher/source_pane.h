#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace launcher {

struct CatalogueEntry;

// An event handler's definition in a program's source: block numbers from 0.
struct HandlerSpan {
    QString name;
    int firstLine;
    int lastLine;
};

// The handlers a source defines (cmdExit_Click, Form_Load, ...), in file order.
QList<HandlerSpan> findHandlers(const QString& source);

// One program's source, highlighted and read-only, with its handlers listed
// above it. A running handler glows and fades.
class SourcePane : public QWidget {
public:
    explicit SourcePane(QWidget* parent = nullptr);

    // Shows the program's embedded source; nullptr shows nothing.
    void showProgram(const CatalogueEntry* entry);
    const CatalogueEntry* program() const { return entry_; }

    QPlainTextEdit* text() const { return text_; }
    QListWidget* handlerList() const { return handlers_; }
    QLabel* location() const { return where_; }

    // Puts the cursor on the handler's first line and brings it into view.
    bool jumpTo(const QString& handler);
    // The handler just ran: it glows, and the view follows it when asked to.
    void glow(const QString& handler, bool follow);
    // How bright the handler glows now, 0 to 1.
    double glowOf(const QString& handler) const { return glow_.value(handler, 0.0); }
    // The block the cursor is in, from 0.
    int cursorLine() const;

private:
    void fade();
    void paintGlow();
    void updateLocation();

    const CatalogueEntry* entry_ = nullptr;
    QListWidget* handlers_;
    QPlainTextEdit* text_;
    QLabel* where_;
    QList<HandlerSpan> spans_;
    QHash<QString, double> glow_;
    QString followed_;
    QTimer fader_;
};

} // namespace launcher
