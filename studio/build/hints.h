#pragma once

#include "build/diagnostics.h"

#include <QList>
#include <QString>

namespace studio {

class Kinds;
class ProgramSource;
class RowFields;
struct FormNames;

// What a hint may read besides the compiler's words: the text compiled, the
// runtime's kinds, the rows' fields and the form table's names. Any of
// them may be missing; a hint then says less.
struct HintContext {
    QString sourcePath;
    const ProgramSource* source = nullptr;
    const Kinds* kinds = nullptr;
    const RowFields* rows = nullptr;
    const FormNames* names = nullptr;
};

// The beginner's hint for one of the compiler's (or the linker's) messages,
// with the notes the compiler put under it, or an empty string when it is
// none of the usual mistakes. The message is the compiler's own, in plain
// quotes and decoded (decodeCompilerText).
QString hintFor(const Diagnostic& diagnostic, const QList<Diagnostic>& notes, const HintContext& context);

// GCC writes the bytes of a non-ASCII character in a string constant as
// octal escapes of a sign-extended char (\37777777746) and a character in a
// name as \U0000ff1b: both turned back into the characters.
QString decodeCompilerText(const QString& message);

// The compiler's spelling of the runtime's types in a learner's words: a
// property is 文字属性 Caption or 数字属性 Left, std::__cxx11::basic_string<char>
// is std::string, the form's unnamed namespace goes.
QString learnerWords(const QString& message);

// GCC quotes with ‘’ under a UTF-8 locale and with '' under C.
QString plainQuotes(QString s);

// A full-width or Chinese punctuation mark and the one a program needs in
// its place, or a null character when c is none.
QChar asciiFor(QChar c);

}  // namespace studio
