#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QRegularExpression;

namespace studio {

// The line that opens an event handler's definition: `void cmdGo_Click(`.
// Its name (cmdGo_Click) is the first capture.
const QRegularExpression& handlerDefinition();

// Colours a program's source by kind: keywords, strings, comments, numbers
// and preprocessor lines; form-table rows get a pale yellow band and handler
// definitions a pale blue one.
class SourceHighlighter : public QSyntaxHighlighter {
public:
    explicit SourceHighlighter(QTextDocument* doc);

protected:
    void highlightBlock(const QString& text) override;

private:
    void overlay(int start, int length, const QTextCharFormat& add);
    void apply(const QRegularExpression& re, const QString& text, const QTextCharFormat& f);

    QTextCharFormat keyword_, string_, comment_, number_, preprocessor_, tableRow_, handlerLine_, handlerName_;
};

} // namespace studio
