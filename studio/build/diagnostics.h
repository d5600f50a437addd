#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace studio {

// One thing the compiler, the linker or the studio itself says about a
// learner's program.
struct Diagnostic {
    enum class Kind { Error, Warning, Note };
    Kind kind = Kind::Error;
    QString file;         // as the compiler named it; empty for the linker's
    int line = 0;         // from 1; 0 when there is none (the linker's)
    int column = 0;       // from 1, in the line's characters (QString units); 0 when none
    QString message;      // the compiler's own words
    QString explanation;  // one line in Chinese for a beginner's usual mistake, or empty
    QString option;       // the warning's option, "-Wunused-variable", or empty
    bool fromStudio = false;  // found by the studio, not the compiler
    // Not a mistake of its own: what the compiler said next because of the
    // error before it (the rest of a line an open " swallowed, a handler
    // cut off by a missing }); listed under that error.
    bool followOn = false;

    bool operator==(const Diagnostic&) const = default;
};

// "error", "warning", "note".
QString kindName(Diagnostic::Kind kind);

// What the compiler wrote on stderr with -fdiagnostics-format=json: the JSON
// arrays and, as diagnostics without a line, the linker's text lines.
// sourceText is the text of sourcePath, the file compiled: GCC counts
// columns in bytes and screen cells, the editor in characters.
//
// Each mistake comes with the line it is on and its hint: a missing ';' at
// the end of the line that lacks it, a missing '}' at the block that lacks
// it (by the indentation), an extra '}' at itself. What follows from a
// mistake (the rest of the file after an open ", the members a missing ';'
// or '}' swallowed) comes right after it marked followOn; a diagnostic's
// notes follow it as Note entries. Messages are decoded as UTF-8 and the
// runtime's types are said in a learner's words (learnerWords).
// includeDir is where the runtime's headers are, for the rows' fields.
QList<Diagnostic> parseCompilerOutput(const QByteArray& output, const QString& sourcePath, const QString& sourceText,
                                      const QString& includeDir = QString());

// The beginner's explanation for a compiler's or linker's message alone
// (no source, no notes), or an empty string when it is none of the usual
// mistakes.
QString explanationFor(const QString& message);

// The studio's own warning for every handler (<Control>_<Event>, as
// findHandlers finds them) that no Handle(..., &Class::Name) names: it never runs.
QList<Diagnostic> unconnectedHandlers(const QString& sourceText, const QString& file);

}  // namespace studio
