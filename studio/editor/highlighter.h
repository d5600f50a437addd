#pragma once

#include "editor/program_source.h"

#include <QList>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <array>

namespace studio {

// Colours a program's source by kind: keywords, strings, comments, numbers
// and preprocessor lines; form-table rows get a pale yellow band and handler
// definitions a pale blue one. Each block is lexed on its own, from the
// state the block before ended in, so that typing re-colours the lines it
// changes and those whose state it changed, and no others.
class SourceHighlighter : public QSyntaxHighlighter {
public:
    explicit SourceHighlighter(QTextDocument* doc);

protected:
    void highlightBlock(const QString& text) override;

private:
    enum Style { Keyword, String, Comment, Number, Preprocessor, HandlerName, StyleCount };
    enum Band { NoBand, RowBand, HandlerBand, BothBands, BandCount };

    LexState stateOf(int blockState) const;
    int blockStateOf(const LexState& state);

    // formats_[band][style]: each style over each band, merged once.
    std::array<std::array<QTextCharFormat, StyleCount>, BandCount> formats_;
    std::array<QTextCharFormat, BandCount> bands_;
    QStringList delimiters_; // the raw strings' delimiters a block state names
    std::vector<Token> tokens_;
};

} // namespace studio
