#pragma once

#include "editor/code_editor.h"

#include <QString>
#include <QTabWidget>

#include <optional>
#include <utility>

#include <functional>

class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace studio {

struct BuildResult;

// Under the editor: what the last build of a learner's program said. 错误
// lists the errors, then the warnings, each with its line and the
// compiler's words, and under them, wrapped to the list's width, the
// beginner's hint; a note, and an error that only follows from the one
// before it, stand under that one. 编译输出 holds all the compiler wrote.
// The rows stay until the next build, while the learner mends the text.
class BuildPane : public QTabWidget {
public:
    explicit BuildPane(QWidget* parent = nullptr);

    QTreeWidget* diagnosticList() const { return list_; }
    QPlainTextEdit* output() const { return output_; }
    // The source of the build shown; empty when there is none.
    const QString& source() const { return source_; }

    // A build of `program` has begun.
    void building(const QString& program);
    // Shows a finished build's diagnostics and output; returns those of the
    // source itself, for the editor. A failed build brings 错误 forward.
    QList<CodeEditor::Diagnostic> showResult(const BuildResult& result);
    void clear();

    // The row's line and column (from 1), or nothing for a row without a
    // place in the source (a header's, the linker's, a heading).
    static std::optional<std::pair<int, int>> placeOf(const QTreeWidgetItem* row);
    // The hint shown under the row's message; empty when it has none.
    static QString hintOf(const QTreeWidgetItem* row);
    // Where the row's message and its hint are drawn in the list, in the
    // viewport's coordinates (for tests and tools that check they show whole).
    QRect messageRect(const QTreeWidgetItem* row) const;
    QRect hintRect(const QTreeWidgetItem* row) const;

    // A row with a place in the source was clicked, or Enter pressed on it.
    std::function<void(int line, int column)> onJump;

private:
    void jump(QTreeWidgetItem* row);

    QTreeWidget* list_;
    QPlainTextEdit* output_;
    QString source_;
};

} // namespace studio
