#pragma once

#include "editor/program_source.h"

#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>

#include <array>
#include <functional>
#include <optional>
#include <memory>

namespace studio {

// A learner's source, editable: coloured by kind, numbered in a gutter, with
// matching brackets shown, indentation kept as lines are typed, and what the
// compiler said marked where it said it.
class CodeEditor : public QPlainTextEdit {
public:
    // What the compiler said about a place in the source. Lines and columns
    // count from 1; a column counts characters of the line (columnFromBytes
    // turns the compiler's byte column into one), 0 meaning the whole line.
    struct Diagnostic {
        enum Kind { Error, Warning, Note };
        Kind kind = Error;
        int line = 0;
        int column = 0;
        QString message;
        QString explanation; // in Chinese, shown under the message
    };

    // The kinds of marks laid over the text. Each is set on its own, and all
    // of them show together. Jump marks the line a jump has just gone to.
    // Current lights the line a stopped program is at.
    enum Layer { Glow, Jump, Current, Diagnostics, Brackets, LayerCount };

    static constexpr int kIndent = 4; // spaces a level

    explicit CodeEditor(QWidget* parent = nullptr);

    void setDiagnostics(const QList<Diagnostic>& diagnostics);
    void clearDiagnostics();
    QList<Diagnostic> diagnostics() const;
    // The part of the text each diagnostic underlines, in the order given;
    // it moves with the text as it is edited.
    QList<QTextCursor> diagnosticRanges() const;

    // Puts the cursor at the line and column (from 1) and brings it into view.
    void jumpTo(int line, int column = 1);

    void setMarks(Layer layer, const QList<QTextEdit::ExtraSelection>& marks);
    const QList<QTextEdit::ExtraSelection>& marks(Layer layer) const { return layers_[layer]; }

    // The text's lex, made once a change and shared by every reader.
    std::shared_ptr<const ProgramSource> source() const;

    QWidget* gutter() const;
    // Where the line (from 1) shows in the gutter, in the gutter's coordinates;
    // empty when it is out of view.
    QRect gutterRect(int line) const;
    // The messages of the diagnostics underlined at a point of the viewport,
    // and of those marked in the gutter at a height; empty where there are none.
    QString toolTipAt(const QPoint& viewportPos) const;
    QString gutterToolTipAt(int y) const;

    // Breakpoints, as lines from 1 in order; each moves with the text as it
    // is edited. A click in the gutter sets or clears its line's.
    QList<int> breakpoints() const;
    void setBreakpoints(const QList<int>& lines);
    // Sets the line's breakpoint, or clears it if it has one; true when it is set now.
    bool toggleBreakpoint(int line);
    // Called when the learner set or cleared one, by a click or toggleBreakpoint.
    std::function<void(int line, bool set)> onBreakpointToggled;
    // The line a stopped program is at (from 1), lit, with an arrow in the
    // gutter; 0 for none. It moves with the text as the others do.
    void setExecutionLine(int line);
    int executionLine() const;
    static QColor breakpointColour();

    // The colour a kind of diagnostic is marked in.
    static QColor colourOf(Diagnostic::Kind kind);
    // The character column (from 1) of a byte column (from 1) of a UTF-8 line.
    static int columnFromBytes(const QString& line, int byteColumn);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    class Gutter;
    void gutterClicked(int y);
    void showExecutionLine();
    struct Placed {
        Diagnostic diagnostic;
        QTextCursor range;
    };

    void paintGutter(QPaintEvent* e);
    int gutterWidth() const;
    void updateGutterWidth();
    void showMarks();
    void matchBrackets();
    int matchingBracket(int pos) const;
    bool isCode(int pos) const;
    QString messagesOf(const QList<const Placed*>& placed) const;

    bool newLine();
    bool closeBrace();
    bool indent(bool back);
    bool backspace();

    Gutter* gutter_;
    std::array<QList<QTextEdit::ExtraSelection>, LayerCount> layers_;
    QList<Placed> placed_;
    QList<QTextCursor> breakpoints_; // each at its line's start
    std::optional<QTextCursor> executing_;
    quint64 changes_ = 0; // the document's changes so far
    mutable std::shared_ptr<const ProgramSource> source_;
    mutable int sourceRevision_ = -1;
    mutable quint64 sourceChanges_ = 0;
    mutable const QTextDocument* sourceDocument_ = nullptr;
};

} // namespace studio
