/*
 * Colours source text line by line through QSyntaxHighlighter. Each line is lexed from the state
 * its predecessor ended in, and the new end state is packed into the block's integer state, so
 * comments and raw strings can run over several lines. A background band for the whole line is
 * chosen from its tokens, then each token is coloured with a format that already contains that
 * band. The formats are worked out once, in the constructor.
 */
#include "editor/highlighter.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace studio {

namespace {

// Sorted, for a binary search.
constexpr const char16_t* kKeywords[] = {
    u"auto", u"bool", u"break", u"case", u"catch", u"char", u"class", u"const", u"constexpr", u"continue",
    u"default", u"delete", u"do", u"double", u"else", u"enum", u"explicit", u"false", u"float", u"for", u"if",
    u"inline", u"int", u"long", u"namespace", u"new", u"nullptr", u"operator", u"override", u"private",
    u"protected", u"public", u"return", u"short", u"static", u"static_cast", u"struct", u"switch", u"template",
    u"this", u"throw", u"true", u"try", u"typename", u"unsigned", u"using", u"virtual", u"void", u"while"};

// Runs at compile time. The comparison is strict, so a duplicate keyword fails the assertion just
// as a misplaced one does.
constexpr bool sorted() {
    for (std::size_t k = 1; k < std::size(kKeywords); ++k)
        if (!(std::u16string_view(kKeywords[k - 1]) < std::u16string_view(kKeywords[k])))
            return false;
    return true;
}
static_assert(sorted());

bool isKeyword(QStringView word) {
    return std::binary_search(std::begin(kKeywords), std::end(kKeywords), word,
                              [](QStringView a, QStringView b) { return a.compare(b) < 0; });
}

// `row::` in code: the line holds a form table's row.
bool holdsRow(const std::vector<Token>& tokens, QStringView text) {
    // Three tokens are needed, the name and two single colons, so a shorter line never enters the
    // loop. Comparing start offsets demands that they touch: "row ::" with a space does not count.
    for (qsizetype k = 0; k + 2 < qsizetype(tokens.size()); ++k) {
        const Token& t = tokens[k];
        if (t.kind == Token::Identifier && !t.directive && text.sliced(t.start, t.length) == u"row" &&
            tokens[k + 1].start == t.end() && text[t.end()] == u':' && tokens[k + 2].start == t.end() + 1 &&
            text[t.end() + 1] == u':')
            return true;
    }
    return false;
}

// A block state: the mode in 3 bits, the directive's bit, then which delimiter.
constexpr int kModeBits = 3;
// With three mode bits this is 8 and the delimiter's index starts at bit 4, so a directive with
// delimiter index 2 adds 8 + 32 to the mode. A mode value above 7 would spill into the directive's
// bit.
constexpr int kDirectiveBit = 1 << kModeBits;
constexpr int kDelimiterShift = kModeBits + 1;

} // namespace

SourceHighlighter::SourceHighlighter(QTextDocument* doc) : QSyntaxHighlighter(doc) {
    std::array<QTextCharFormat, StyleCount> style;
    style[Keyword].setForeground(QColor(0x1a, 0x3d, 0xa8));
    style[Keyword].setFontWeight(QFont::Bold);
    style[String].setForeground(QColor(0xa3, 0x15, 0x15));
    style[Comment].setForeground(QColor(0x3f, 0x7f, 0x3f));
    style[Comment].setFontItalic(true);
    style[Number].setForeground(QColor(0x09, 0x86, 0x58));
    style[Preprocessor].setForeground(QColor(0x80, 0x50, 0x00));
    style[HandlerName].setFontWeight(QFont::Bold);
    style[HandlerName].setForeground(QColor(0x6a, 0x1b, 0x9a));
    QTextCharFormat row, handler;
    row.setBackground(QColor(0xff, 0xf6, 0xd5));
    handler.setBackground(QColor(0xdd, 0xea, 0xff));
    bands_[RowBand] = row;
    bands_[HandlerBand] = handler;
    bands_[BothBands] = row;
    // merge lets the second format win, so a line with both bands shows the handler's background.
    bands_[BothBands].merge(handler);
    for (int b = 0; b < BandCount; ++b) {
        for (int s = 0; s < StyleCount; ++s) {
            formats_[b][s] = bands_[b];
            // Setting a token's format replaces the band's format on those characters rather than
            // adding to it, so each combination has to carry the band's background itself.
            formats_[b][s].merge(style[s]);
        }
    }
}

LexState SourceHighlighter::stateOf(int blockState) const {
    if (blockState < 0)
        return {}; // a block not lexed yet: the first
    LexState s;
    s.mode = LexState::Mode(blockState & ((1 << kModeBits) - 1));
    s.directive = blockState & kDirectiveBit;
    // The index means something only in a raw string; in other modes blockStateOf stores 0 there.
    if (s.mode == LexState::RawString)
        s.delimiter = delimiters_.value(blockState >> kDelimiterShift);
    return s;
}

int SourceHighlighter::blockStateOf(const LexState& state) {
    int delimiter = 0;
    if (state.mode == LexState::RawString) {
        // Equal delimiters must get the same index, since the highlighter goes on to the next line
        // only when a block's state number changes. The list only grows, so indices held in older
        // block states stay valid.
        delimiter = int(delimiters_.indexOf(state.delimiter));
        if (delimiter < 0) {
            delimiter = int(delimiters_.size());
            delimiters_.append(state.delimiter);
        }
    }
    return int(state.mode) | (state.directive ? kDirectiveBit : 0) | (delimiter << kDelimiterShift);
}

void SourceHighlighter::highlightBlock(const QString& text) {
    tokens_.clear();
    setCurrentBlockState(blockStateOf(lexLine(text, stateOf(previousBlockState()), 0, tokens_)));

    // The index of the handler's name among the tokens, negative when the line has none; it
    // selects the band here and the token's style below.
    const int name = handlerNameOn(tokens_, text, 0);
    const Band band = Band((holdsRow(tokens_, text) ? RowBand : NoBand) | (name >= 0 ? HandlerBand : NoBand));
    if (band != NoBand)
        setFormat(0, int(text.size()), bands_[band]);
    for (qsizetype k = 0; k < qsizetype(tokens_.size()); ++k) {
        const Token& t = tokens_[k];
        // StyleCount stands for no style: plain identifiers and punctuation outside directives
        // keep just the band.
        Style style = StyleCount;
        switch (t.kind) {
        case Token::LineComment:
        case Token::BlockComment: style = Comment; break;
        case Token::String:
        case Token::Char:
        case Token::RawString: style = String; break;
        case Token::Number: style = t.directive ? Preprocessor : Number; break;
        case Token::Punctuation:
            if (t.directive)
                style = Preprocessor;
            break;
        case Token::Identifier:
            // The order matters: a directive's words take its colour even if they are keywords,
            // and the handler's name is tested before the keyword list. Strings and comments in a
            // directive keep their own colours.
            if (t.directive)
                style = Preprocessor;
            else if (k == name)
                style = HandlerName;
            else if (isKeyword(QStringView(text).sliced(t.start, t.length)))
                style = Keyword;
            break;
        }
        if (style != StyleCount && t.length > 0)
            setFormat(t.start, t.length, formats_[band][style]);
    }
}

} // namespace studio
