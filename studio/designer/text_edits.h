#pragma once

#include <QList>
#include <QString>

namespace studio {

// One replacement in a text: `length` characters from `offset` (QChar
// offsets, as QTextCursor positions) become `text`.
struct TextEdit {
    int offset = 0;
    int length = 0;
    QString text;

    int end() const { return offset + length; }
    bool operator==(const TextEdit&) const = default;
};

// Edits of one change all refer to the text before it, stand in offset
// order and do not overlap, so that a view can apply them last to first
// inside one undo step.
QString applyEdits(const QString& text, const QList<TextEdit>& edits);

// What takes `after` (text with edits applied) back to `before`: the undo of
// a change, as edits on the changed text.
QList<TextEdit> inverseEdits(const QString& before, const QList<TextEdit>& edits);

// The few edits that turn one text into the other: lines that differ, each
// run of them one edit, trimmed to the characters that differ. Everything
// both texts share stays out of every edit.
QList<TextEdit> editsBetween(const QString& before, const QString& after);

} // namespace studio
