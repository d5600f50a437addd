/*
 * Lexes C++ source a line at a time and indexes the result. lexLine turns one line into tokens,
 * taking in what the line before left open and returning what it leaves open itself. The
 * ProgramSource constructor threads that state through the lines of a text, joins the pieces of a
 * token that spans lines, then pairs the brackets and finds handlers and form tables, in that
 * order, since both searches ask partner(). Token offsets count from the start of the whole text,
 * and tokens_, brackets_ and lineStarts_ stay sorted, which the lookups rely on for their binary
 * searches.
 */
#include "editor/program_source.h"

#include <algorithm>
#include <array>

namespace studio {

namespace {

// '\n' is absent because lines arrive without it. '\r' counts as blank, so a backslash just before
// one still splices.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v';
}

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// As GCC takes them: letters and digits beyond ASCII belong to a name too.
bool startsName(QChar c) {
    return isAsciiLetter(c) || c == u'_' || (c.unicode() >= 0x80 && c.isLetter());
}

bool inName(QChar c) {
    return startsName(c) || isDigit(c) || (c.unicode() >= 0x80 && c.isLetterOrNumber());
}

// A backslash at i that only blanks follow splices the next line onto this one.
bool splices(QStringView s, qsizetype i) {
    if (s[i] != u'\\')
        return false;
    for (qsizetype j = i + 1; j < s.size(); ++j)
        if (!isBlank(s[j]))
            return false;
    return true;
}

// Judged by the last character that is not blank, so an empty or blank line gives false.
bool splicedAtEnd(QStringView s) {
    qsizetype i = s.size();
    while (i > 0 && isBlank(s[i - 1]))
        --i;
    return i > 0 && s[i - 1] == u'\\';
}

// The end of a quoted literal whose insides start at i: just past its
// closing quote, or -1 when a backslash carries it onto the next line, or
// the line's end when it is left open.
qsizetype quotedEnd(QStringView s, qsizetype i, QChar quote, bool* closed) {
    *closed = false;
    while (i < s.size()) {
        if (s[i] == u'\\') {
            // Tested before the escape is skipped: a backslash with nothing but blanks after it
            // joins lines and escapes nothing.
            if (splices(s, i))
                return -1;
            i += 2;
        } else if (s[i] == quote) {
            *closed = true;
            return i + 1;
        } else {
            ++i;
        }
    }
    return s.size();
}

// Where `)delimiter"` ends from i on, or -1.
qsizetype rawEnd(QStringView s, qsizetype i, const QString& delimiter) {
    // Each ) is tried in turn, as the insides may hold some of their own. With delimiter d,
    // `)x)d"` fails at 0, where index 2 holds no quote, then matches at 2 with its quote at 4, and
    // gives 5.
    for (qsizetype at = s.indexOf(u')', i); at >= 0; at = s.indexOf(u')', at + 1)) {
        const qsizetype quote = at + 1 + delimiter.size();
        if (quote < s.size() && s[quote] == u'"' && s.mid(at + 1, delimiter.size()) == delimiter)
            return quote + 1;
    }
    return -1;
}

bool oneOf(QStringView word, std::initializer_list<const char16_t*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char16_t* w) { return word == QStringView(w); });
}

} // namespace

// Works in two steps: it finishes what `in` left open, then reads tokens until the line ends or
// something stays open. When `in.mode` is not Code, a token for the continued part is pushed
// first, even an empty one, and a token left open is the last one pushed; the constructor's
// joining depends on both.
LexState lexLine(QStringView s, const LexState& in, int offset, std::vector<Token>& out) {
    const qsizetype n = s.size();
    bool directive = in.directive;
    bool code = false; // a token before on this line that is not a comment
    auto push = [&](Token::Kind kind, qsizetype from, qsizetype to, bool closed = true) {
        // `directive` is captured by reference, so a token gets its value at the moment of the
        // push.
        out.push_back({kind, directive, closed, offset + int(from), int(to - from)});
        if (kind != Token::LineComment && kind != Token::BlockComment)
            code = true;
    };
    // A line comment to the line's end, spliced onto the next line by a backslash.
    auto lineComment = [&](qsizetype from) {
        push(Token::LineComment, from, n);
        if (splicedAtEnd(s))
            return LexState{LexState::LineComment, directive, {}};
        // The comment took the rest of the line, so with no splice a directive ends here as well.
        return LexState{};
    };
    // A literal from `from`, its insides from i.
    auto quoted = [&](Token::Kind kind, qsizetype from, qsizetype i, QChar quote, qsizetype* next) {
        bool closed = false;
        const qsizetype end = quotedEnd(s, i, quote, &closed);
        // An end of -1 means the literal is spliced: its token runs to the line's end, unclosed,
        // and the caller sees the -1 in *next and returns the open state.
        push(kind, from, end < 0 ? n : end, closed);
        *next = end;
    };
    // A raw string's insides from i; false when it goes on past the line.
    auto raw = [&](qsizetype from, qsizetype i, const QString& delimiter, qsizetype* next) {
        const qsizetype end = rawEnd(s, i, delimiter);
        // Needs no backslash to go on: a raw string runs over line ends until its own delimiter
        // comes.
        push(Token::RawString, from, end < 0 ? n : end, end >= 0);
        *next = end;
        return end >= 0;
    };

    qsizetype i = 0;
    // First what the line before left open.
    switch (in.mode) {
    case LexState::Code: break;
    case LexState::BlockComment: {
        const qsizetype end = s.indexOf(u"*/");
        if (end < 0) {
            push(Token::BlockComment, 0, n, false);
            return {LexState::BlockComment, directive, {}};
        }
        push(Token::BlockComment, 0, end + 2);
        i = end + 2;
        break;
    }
    case LexState::LineComment: return lineComment(0);
    case LexState::String:
    case LexState::Char: {
        const bool string = in.mode == LexState::String;
        // Starts at 0 on both counts, since the opening quote is on an earlier line. If this line
        // neither closes nor splices it, i becomes n and the loop below has nothing to read.
        quoted(string ? Token::String : Token::Char, 0, 0, string ? u'"' : u'\'', &i);
        if (i < 0)
            return {in.mode, directive, {}};
        break;
    }
    case LexState::RawString:
        // The state passes on unchanged, delimiter and directive flag included.
        if (!raw(0, 0, in.delimiter, &i))
            return in;
        break;
    }

    while (i < n) {
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (isBlank(c)) {
            ++i;
        } else if (c == u'\\' && splices(s, i)) {
            // Code goes on on the next line; only a directive cares.
            return {LexState::Code, directive, {}};
        } else if (c == u'/' && next == u'/') {
            return lineComment(i);
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = s.indexOf(u"*/", i + 2);
            if (end < 0) {
                push(Token::BlockComment, i, n, false);
                return {LexState::BlockComment, directive, {}};
            }
            push(Token::BlockComment, i, end + 2);
            i = end + 2;
        } else if (c == u'#' && !code && !directive && in.mode == LexState::Code) {
            // Set before the push, so that the # is marked as part of its directive too.
            directive = true;
            push(Token::Punctuation, i, i + 1);
            ++i;
        } else if (startsName(c)) {
            qsizetype j = i + 1;
            while (j < n && inName(s[j]))
                ++j;
            const QStringView word = s.sliced(i, j - i);
            const QChar after = j < n ? s[j] : QChar();
            // The quote must touch the word, and the whole word must match: in `R "x"` the R is a
            // plain identifier.
            if (after == u'"' && oneOf(word, {u"R", u"LR", u"uR", u"UR", u"u8R"})) {
                // R"delimiter( ... )delimiter": at most 16 characters, none of them blank, \ ( or ).
                const qsizetype open = s.indexOf(u'(', j + 1);
                // The delimiter is all that stands between the quote and the first ( after it. An
                // empty one, as in R"(x)", is valid.
                const QStringView delimiter = open < 0 ? QStringView() : s.sliced(j + 1, open - j - 1);
                const bool valid = open >= 0 && delimiter.size() <= 16 &&
                                   std::none_of(delimiter.begin(), delimiter.end(), [](QChar d) {
                                       // A quote rules it out too: in `f(R"a", g(1))` the first (
                                       // found belongs to g, and `a", g` is no delimiter.
                                       return isBlank(d) || d == u'\\' || d == u')' || d == u'"';
                                   });
                if (valid) {
                    // A copy, because the returned state outlives the line that s looks into.
                    const QString d = delimiter.toString();
                    if (!raw(i, open + 1, d, &i))
                        return {LexState::RawString, directive, d};
                    continue;
                }
                // Without a valid delimiter it is read as an ordinary string, with the R as part
                // of its token.
                quoted(Token::String, i, j + 1, u'"', &i);
            } else if ((after == u'"' || after == u'\'') && oneOf(word, {u"L", u"u", u"U", u"u8"})) {
                quoted(after == u'"' ? Token::String : Token::Char, i, j + 1, after, &i);
            } else {
                push(Token::Identifier, i, j);
                i = j;
                continue;
            }
            // Only the two quoted() calls above lead here with -1; `after` tells which quote was
            // left open.
            if (i < 0)
                return {after == u'\'' ? LexState::Char : LexState::String, directive, {}};
        } else if (isDigit(c) || (c == u'.' && isDigit(next))) {
            // A number as the compiler first reads one: 1'000, 0x1F, 1.5e-3f.
            qsizetype j = i + 1;
            // Signs belong to the number only right after e, E, p or P: `1.5e-3f` is one token,
            // `1+2` is three, and `0xE+1` is one, as the language has it. A ' joins only when a
            // name character follows, otherwise it is left to open a character literal.
            while (j < n) {
                const QChar d = s[j];
                if (inName(d) || d == u'.')
                    ++j;
                else if (d == u'\'' && j + 1 < n && inName(s[j + 1]))
                    j += 2;
                else if ((d == u'+' || d == u'-') && QStringView(u"eEpP").contains(s[j - 1]))
                    ++j;
                else
                    break;
            }
            push(Token::Number, i, j);
            i = j;
        } else if (c == u'"' || c == u'\'') {
            quoted(c == u'"' ? Token::String : Token::Char, i, i + 1, c, &i);
            if (i < 0)
                return {c == u'"' ? LexState::String : LexState::Char, directive, {}};
        } else {
            // Operators are not put together: `->` gives two tokens.
            push(Token::Punctuation, i, i + 1);
            ++i;
        }
    }
    // Nothing is carried over: a directive ends with its line, and so does a string left open
    // without a backslash.
    return {};
}

namespace {

// <Control>_<Event>: cmdGo_Click, Form_Load, Timer1_Timer; not Pause, not mnu_File_Open.
bool isHandlerName(QStringView w) {
    // The first underscore divides the name. Having none, or one at either end, rules it out.
    const qsizetype bar = w.indexOf(u'_');
    if (bar < 1 || bar + 1 >= w.size() || !isAsciiLetter(w[0]))
        return false;
    for (qsizetype k = 1; k < bar; ++k)
        if (!isAsciiLetter(w[k]) && !isDigit(w[k]))
            return false;
    if (!(w[bar + 1] >= u'A' && w[bar + 1] <= u'Z'))
        return false;
    // Letters alone may follow, which is what turns away mnu_File_Open: its second underscore
    // falls in the event part.
    for (qsizetype k = bar + 2; k < w.size(); ++k)
        if (!isAsciiLetter(w[k]))
            return false;
    return true;
}

// Token offsets are absolute, so textStart says where `text` begins among them: 0 for a whole
// text, the line's start for a line. The token must lie inside `text`.
QStringView textOf(QStringView text, int textStart, const Token& t) {
    return text.sliced(t.start - textStart, t.length);
}

bool isPunctuation(QStringView text, int textStart, const Token& t, QChar c) {
    // The kind comes first, so that an empty token at the text's end is never indexed.
    return t.kind == Token::Punctuation && text[t.start - textStart] == c;
}

// The same index in both arrays is the same kind of bracket; pairBrackets also uses it to pick the
// stack.
constexpr std::array<QChar, 3> kOpen = {u'(', u'[', u'{'};
constexpr std::array<QChar, 3> kClose = {u')', u']', u'}'};

} // namespace

int handlerNameOn(const std::vector<Token>& tokens, QStringView text, int lineStart) {
    // Comments may come first, one the line before left open among them.
    qsizetype k = 0;
    while (k < qsizetype(tokens.size()) && tokens[k].isComment())
        ++k;
    // Three tokens are needed from k on: void, the name and the (. The body is not looked at, so a
    // declaration passes as well.
    if (k + 2 >= qsizetype(tokens.size()))
        return -1;
    const Token& v = tokens[k];
    const Token& name = tokens[k + 1];
    if (v.directive || v.kind != Token::Identifier || name.kind != Token::Identifier ||
        textOf(text, lineStart, v) != u"void" || !isHandlerName(textOf(text, lineStart, name)) ||
        !isPunctuation(text, lineStart, tokens[k + 2], u'('))
        return -1;
    return int(k + 1);
}

ProgramSource::ProgramSource(QString text) : text_(std::move(text)) {
    const QStringView all(text_);
    tokens_.reserve(all.size() / 4);
    LexState state;
    qsizetype start = 0;
    // Runs at least once, so an empty text has one line, and a text ending in '\n' has an empty
    // last one: "a\n" gives line starts 0 and 2.
    for (;;) {
        const qsizetype newline = all.indexOf(u'\n', start);
        const qsizetype end = newline < 0 ? all.size() : newline;
        lineStarts_.append(int(start));
        const qsizetype first = qsizetype(tokens_.size());
        // Read before lexLine's result replaces the state. A directive carried on by a backslash
        // in plain code has mode Code and leaves no token to join.
        const bool continued = state.mode != LexState::Code;
        state = lexLine(all.sliced(start, end - start), state, int(start), tokens_);
        // Worked out before the pieces are joined, while this line's part of a longer token is
        // still separate: a line inside a raw string thus counts as code.
        int codeEnd = -1;
        for (qsizetype k = first; k < qsizetype(tokens_.size()); ++k)
            if (!tokens_[k].isComment() && !tokens_[k].directive)
                codeEnd = tokens_[k].end();
        codeEnds_.append(codeEnd);
        if (continued && first > 0 && first < qsizetype(tokens_.size())) {
            // The token the line before left open goes on here: one token.
            Token& open = tokens_[first - 1];
            open.length = tokens_[first].end() - open.start;
            open.closed = tokens_[first].closed;
            tokens_.erase(tokens_.begin() + first);
        }
        if (newline < 0)
            break;
        start = newline + 1;
    }
    pairBrackets();
    findHandlers();
    findFormTables();
}

int ProgramSource::tokenIndexAt(int offset) const {
    // The last token starting at or before offset.
    const auto it = std::upper_bound(tokens_.begin(), tokens_.end(), offset,
                                     [](int o, const Token& t) { return o < t.start; });
    // upper_bound gives the first token starting past the offset, so the one before it is the only
    // candidate, and it may end too early: with tokens 0 to 4 and 5 to 8, offset 4 falls between
    // them and gives -1.
    if (it == tokens_.begin())
        return -1;
    const Token& t = *(it - 1);
    return offset < t.end() ? int(it - 1 - tokens_.begin()) : -1;
}

const Token* ProgramSource::tokenAt(int offset) const {
    const int k = tokenIndexAt(offset);
    // Points into tokens_, so it is good only as long as this object is.
    return k < 0 ? nullptr : &tokens_[k];
}

int ProgramSource::lineOf(int offset) const {
    const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    return std::max(0, int(it - lineStarts_.begin()) - 1);
}

bool ProgramSource::isCode(int offset) const {
    const Token* t = tokenAt(offset);
    // Whitespace between tokens counts as code, and so do a directive's tokens other than its
    // comments and literals.
    return !t || !(t->isComment() || t->isLiteral());
}

// Goes through the tokens once, in text order, which leaves brackets_ sorted for partner(). With a
// stack for each kind, a stray bracket spoils only its own: in `( ] )` the round ones still pair
// and ] gets -1.
void ProgramSource::pairBrackets() {
    std::array<QList<int>, 3> open; // indices into brackets_, a stack a kind
    for (const Token& t : tokens_) {
        if (t.kind != Token::Punctuation)
            continue;
        const QChar c = text_[t.start];
        if (c != u'(' && c != u')' && c != u'[' && c != u']' && c != u'{' && c != u'}')
            continue;
        for (std::size_t k = 0; k < 3; ++k) {
            if (c == kOpen[k]) {
                // The index its entry is about to get, so this comes before the append. The
                // partner stays -1 unless a closer turns up.
                open[k].append(int(brackets_.size()));
                brackets_.append({t.start, -1});
            } else if (c == kClose[k]) {
                int partner = -1;
                if (!open[k].isEmpty()) {
                    // The reference is finished with before the append below, which may move the
                    // list's storage.
                    Bracket& opener = brackets_[open[k].takeLast()];
                    opener.partner = t.start;
                    partner = opener.offset;
                }
                brackets_.append({t.start, partner});
            }
        }
    }
}

int ProgramSource::partner(int offset) const {
    const auto it = std::lower_bound(brackets_.begin(), brackets_.end(), offset,
                                     [](const Bracket& b, int o) { return b.offset < o; });
    // -1 stands both for a bracket without a partner and for an offset that holds no bracket.
    return it != brackets_.end() && it->offset == offset ? it->partner : -1;
}

void ProgramSource::findHandlers() {
    const QStringView all(text_);
    const int last = lineCount() - 1;
    for (qsizetype k = 0; k + 2 < qsizetype(tokens_.size()); ++k) {
        const Token& v = tokens_[k];
        if (v.kind != Token::Identifier || v.directive || v.length != 4 || textOf(all, 0, v) != u"void")
            continue;
        // void, then the name and ( on its line, after nothing but blanks and comments.
        const int line = lineOf(v.start);
        const int start = lineStart(line);
        // Walks back over comments that reach into this line, one begun on an earlier line
        // included. If the token it stops at also reaches past the line's start, something other
        // than a comment precedes the void.
        qsizetype before = k - 1;
        while (before >= 0 && tokens_[before].isComment() && tokens_[before].end() > start)
            --before;
        if (before >= 0 && tokens_[before].end() > start)
            continue;
        const int lineEnd = line + 1 < lineCount() ? lineStart(line + 1) : int(text_.size());
        const std::vector<Token> on(tokens_.begin() + k, tokens_.begin() + k + 3);
        // handlerNameOn expects the tokens of one line, so a ( further down is turned away first.
        // Given exactly three tokens starting at void, its only answer besides -1 is 1.
        if (on[2].end() > lineEnd || handlerNameOn(on, all.sliced(start), start) != 1)
            continue;
        // Its body: the braces after the parameters, or none (a declaration) up to its ';'.
        const int close = partner(on[2].start);
        // Starting past the ) keeps the parameters out of the search; if the ( never closes, it
        // starts right after it.
        qsizetype j = close < 0 ? k + 3 : tokenIndexAt(close) + 1;
        int end = -1;
        for (; j < qsizetype(tokens_.size()); ++j) {
            const Token& t = tokens_[j];
            // Whichever of { and ; comes first decides between definition and declaration. `end`
            // stays -1 when neither comes or the brace never closes, and the span then runs to the
            // last line.
            if (isPunctuation(all, 0, t, u'{')) {
                const int brace = partner(t.start);
                end = brace < 0 ? -1 : lineOf(brace);
                break;
            }
            if (isPunctuation(all, 0, t, u';')) {
                end = lineOf(t.start);
                break;
            }
        }
        // The scan goes on from the next token, not from the body's end, so a handler whose brace
        // never closes does not hide those after it.
        handlers_.append({textOf(all, 0, on[1]).toString(), line, end < 0 ? last : end});
    }
}

void ProgramSource::findFormTables() {
    const QStringView all(text_);
    for (qsizetype k = 0; k + 2 < qsizetype(tokens_.size()); ++k) {
        const Token& type = tokens_[k];
        if (type.kind != Token::Identifier || type.length != 9 || type.directive || textOf(all, 0, type) != u"FormTable")
            continue;
        qsizetype j = k + 1;
        while (j < qsizetype(tokens_.size()) && tokens_[j].isComment())
            ++j;
        if (j >= qsizetype(tokens_.size()) || tokens_[j].kind != Token::Identifier)
            continue;
        const Token& name = tokens_[j++];
        // The = may be missing, so `FormTable k = {` and `FormTable k{` both count, while a ( or ;
        // after the name does not.
        while (j < qsizetype(tokens_.size()) && (tokens_[j].isComment() || isPunctuation(all, 0, tokens_[j], u'=')))
            ++j;
        if (j >= qsizetype(tokens_.size()) || !isPunctuation(all, 0, tokens_[j], u'{'))
            continue;
        const int close = partner(tokens_[j].start);
        tables_.append({textOf(all, 0, name).toString(), tokens_[j].start, close < 0 ? int(text_.size()) : close + 1});
    }
}

QString ProgramSource::codeOnly() const {
    QString out = text_;
    // Overwrites in place and spares '\n', so neither the length nor the line numbers change.
    auto blank = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            if (out[i] != u'\n')
                out[i] = u' ';
    };
    for (const Token& t : tokens_) {
        if (t.isComment()) {
            blank(t.start, t.end());
        } else if (t.isLiteral()) {
            // The quotes stay, the prefix before them too; what is between goes.
            const QChar quote = t.kind == Token::Char ? u'\'' : u'"';
            // Searching for the quote from the token's start skips a prefix such as u8 or LR.
            const int open = int(text_.indexOf(quote, t.start));
            // For `L"ab"` at 0, open is 1 and close is 4, leaving `L"  "`. An unclosed literal is
            // blanked to its end. A raw string loses its delimiter and parentheses as well, as
            // they lie between the quotes.
            const int close = t.closed && t.length > 1 && text_[t.end() - 1] == quote ? t.end() - 1 : t.end();
            blank(std::min(open + 1, close), close);
        }
    }
    return out;
}

QList<HandlerSpan> findHandlers(const QString& source) {
    // Lexes the whole text for this one list, which is copied out before the temporary goes.
    return ProgramSource(source).handlers();
}

} // namespace studio
