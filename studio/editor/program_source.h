#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace studio {

// A learner's source, lexed as the compiler reads it: comments (a line
// comment, and any line a backslash continues, a block comment), string and
// character literals with their escapes and prefixes (u8"", L'x'), raw
// strings (R"d(...)d"), numbers with digit separators (1'000), preprocessor
// directives and the brackets in between. Offsets count QChars from the
// text's start, as QTextCursor positions do; lines are the text's '\n'
// lines, from 0, as block numbers are.

// One token. Whitespace is none; punctuation is a token a character.
struct Token {
    enum Kind : std::uint8_t { Identifier, Number, Punctuation, String, Char, RawString, LineComment, BlockComment };
    Kind kind = Identifier;
    bool directive = false; // part of a preprocessor directive (#include ...)
    bool closed = true;     // a literal or block comment that ends; false when the line or text ends first
    int start = 0;
    int length = 0;

    int end() const { return start + length; }
    bool isComment() const { return kind == LineComment || kind == BlockComment; }
    bool isLiteral() const { return kind == String || kind == Char || kind == RawString; }
};

// Where a line leaves the lexer: what continues onto the next one.
struct LexState {
    enum Mode : std::uint8_t { Code, BlockComment, LineComment, String, Char, RawString };
    Mode mode = Code;
    bool directive = false; // a directive goes on (a backslash, or a comment open in it)
    QString delimiter;      // an open raw string's, between R" and (

    bool operator==(const LexState&) const = default;
};

// Lexes one line (without its '\n') from the state the line before ended
// in, appending its tokens with their offsets moved on by `offset`, and
// returns the state it ends in. A token left open by the line before comes
// first, from the line's start (possibly empty). This is the one lexer:
// the highlighter runs it a block at a time, ProgramSource over a text.
LexState lexLine(QStringView line, const LexState& in, int offset, std::vector<Token>& out);

// On a line's tokens (lexLine's, of `text`, whose first character is at
// offset `lineStart`): the index of the handler's name when they open an
// event handler's definition, `void cmdGo_Click(` (a name of the form
// <Control>_<Event>, after nothing but blanks and comments), else -1.
int handlerNameOn(const std::vector<Token>& tokens, QStringView text, int lineStart);

// An event handler's definition in a program's source: block numbers from 0.
struct HandlerSpan {
    QString name;
    int firstLine;
    int lastLine;
};

// A form table, `const FormTable kForm1 = { rows };`: its name and the
// offsets of its opening brace and just past its closing one (the text's
// end when it does not close).
struct FormTableSpan {
    QString name;
    int start;
    int end;
};

// The lex of one text, made once and read by every reader: the editor's
// brackets and indentation, the handler list, the build's diagnostics.
class ProgramSource {
public:
    ProgramSource() : ProgramSource(QString()) {}
    explicit ProgramSource(QString text);

    const QString& text() const { return text_; }
    // Every token, in order, a multi-line one once.
    const std::vector<Token>& tokens() const { return tokens_; }
    // The token over the offset, or nullptr (whitespace).
    const Token* tokenAt(int offset) const;

    int lineCount() const { return int(lineStarts_.size()); }
    int lineStart(int line) const { return lineStarts_.value(line, int(text_.size())); }
    int lineOf(int offset) const;

    // The character is code: not inside a comment, a string or a character literal.
    bool isCode(int offset) const;
    // The line holds something the compiler compiles: a token not a
    // comment and not part of a directive (a breakpoint can go there).
    bool lineHasCode(int line) const { return codeEnd(line) >= 0; }
    // The offset just past the line's last such token, or -1.
    int codeEnd(int line) const { return codeEnds_.value(line, -1); }

    // The bracket matching the one at offset (( [ { and their closers, each
    // kind on its own, none inside comments or literals), or -1.
    int partner(int offset) const;

    // The handlers the text defines (cmdExit_Click, Form_Load, ...), in file
    // order, each to the brace that closes its body (to the text's end when
    // none does; a declaration without a body, to its ';').
    const QList<HandlerSpan>& handlers() const { return handlers_; }
    const QList<FormTableSpan>& formTables() const { return tables_; }

    // The text with its comments and the insides of its literals blanked,
    // lines and offsets kept, so that a search of it finds code alone.
    QString codeOnly() const;

private:
    struct Bracket {
        int offset;
        int partner;
    };
    int tokenIndexAt(int offset) const;
    void pairBrackets();
    void findHandlers();
    void findFormTables();

    QString text_;
    std::vector<Token> tokens_;
    QList<int> lineStarts_;
    QList<int> codeEnds_;
    QList<Bracket> brackets_;
    QList<HandlerSpan> handlers_;
    QList<FormTableSpan> tables_;
};

// The handlers a source defines, as ProgramSource(source).handlers().
QList<HandlerSpan> findHandlers(const QString& source);

} // namespace studio
