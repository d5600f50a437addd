/*
 * Extends QPlainTextEdit with a painted line-number gutter, bracket matching, compiler marks and
 * typing help. Diagnostics are turned into text cursors in placed_, from which the underlines, the
 * gutter marks and the tooltips are made, so these stay with their text as it is edited. Each
 * group of marks fills one entry of layers_, and showMarks joins the entries into the widget's
 * single list of extra selections. Bracket matching and the brace-aware keys ask isCode, which
 * reads source(), a lex of the whole text that is cached until the next change. keyPressEvent
 * offers a key to its helper first and leaves it to the base widget when the helper returns false.
 */
#include "editor/code_editor.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextBlock>
#include <QToolTip>

namespace studio {

namespace {

// Exactly three elements each: the lambda in matchBrackets takes its set as a reference to an
// array of three, so another kind of bracket means changing that type too.
constexpr QChar kOpen[] = {u'(', u'[', u'{'};
constexpr QChar kClose[] = {u')', u']', u'}'};

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Ranks a kind so that a larger number is more serious. The enum's own values run the other way
// (Error is 0, Note is 2), so comparing them directly would let a note hide an error in the
// gutter.
int severity(CodeEditor::Diagnostic::Kind k) {
    switch (k) {
    case CodeEditor::Diagnostic::Error: return 3;
    case CodeEditor::Diagnostic::Warning: return 2;
    case CodeEditor::Diagnostic::Note: return 1;
    }
    return 0;
}

} // namespace

// The strip beside the text. It keeps nothing but a pointer to the editor, which is also its
// parent and so outlives its use, and hands painting and tooltip lookup back to it. Being nested,
// it may call the editor's private members.
class CodeEditor::Gutter : public QWidget {
public:
    explicit Gutter(CodeEditor* editor) : QWidget(editor), editor_(editor) {
        setObjectName(QStringLiteral("gutter"));
    }
    QSize sizeHint() const override { return {editor_->gutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* e) override { editor_->paintGutter(e); }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            const QString text = editor_->gutterToolTipAt(help->pos().y());
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), text, this);
            // Handled even when the line has no message: the tooltip is hidden above, and passing
            // the event on would start the default tooltip handling.
            return true;
        }
        return QWidget::event(e);
    }

private:
    CodeEditor* editor_;
};

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent), gutter_(new Gutter(this)) {
    // A line wider than the view wraps: nothing of it is ever out of view
    // sideways, and a jump never scrolls away from a line's start.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaks inside a word as well when it has no boundary to break at; with plain word wrapping a
    // long unbroken run would still stick out of the view.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Before any reader's connection: the lex is stale from the change on.
    connect(document(), &QTextDocument::contentsChange, this, [this] { ++changes_; });
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateGutterWidth(); });
    // A non-zero dy means the text was scrolled by that many pixels, so the painted numbers are
    // shifted along with it. Otherwise only the strip beside the changed rectangle is repainted;
    // its y can be used as it is because viewport and gutter start at the same height.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& r, int dy) {
        if (dy)
            gutter_->scroll(0, dy);
        else
            gutter_->update(0, r.y(), gutter_->width(), r.height());
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        matchBrackets();
        gutter_->update(); // the current line's number is drawn darker
    });
    updateGutterWidth();
}

QWidget* CodeEditor::gutter() const {
    return gutter_;
}

int CodeEditor::gutterWidth() const {
    int digits = 1;
    for (int n = std::max(1, blockCount()); n >= 10; n /= 10)
        ++digits;
    const QFontMetrics fm(font());
    // Room for a mark, then the number, then a little space before the text.
    return fm.height() + 4 + fm.horizontalAdvance(u'9') * std::max(digits, 3) + 8;
}

// The gutter is a child of the editor, not of the viewport, and lies over the left margin reserved
// here. The top margin is 0, so a y in the viewport is the same y in the gutter; gutterRect,
// paintGutter and gutterToolTipAt rely on that.
void CodeEditor::updateGutterWidth() {
    setViewportMargins(gutterWidth(), 0, 0, 0);
    const QRect cr = contentsRect();
    gutter_->setGeometry(cr.left(), cr.top(), gutterWidth(), cr.height());
    gutter_->update();
}

void CodeEditor::resizeEvent(QResizeEvent* e) {
    QPlainTextEdit::resizeEvent(e);
    updateGutterWidth();
}

void CodeEditor::changeEvent(QEvent* e) {
    QPlainTextEdit::changeEvent(e);
    // Zooming changes the font: the numbers need another width.
    if (e->type() == QEvent::FontChange)
        updateGutterWidth();
}

// Takes a line from 1, while blocks count from 0. The rectangle covers the block's full height, so
// a wrapped line yields all of its rows. A line that does not exist, is hidden or is scrolled out
// gives an empty rectangle.
QRect CodeEditor::gutterRect(int line) const {
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    if (!block.isValid() || !block.isVisible())
        return {};
    // Block geometry is in content coordinates; adding contentOffset turns it into viewport
    // coordinates, which can then be compared with the viewport's height.
    const QRectF r = blockBoundingGeometry(block).translated(contentOffset());
    if (r.bottom() < 0 || r.top() > viewport()->height())
        return {};
    return QRect(0, qRound(r.top()), gutter_->width(), qRound(r.height()));
}

void CodeEditor::paintGutter(QPaintEvent* e) {
    QPainter p(gutter_);
    p.fillRect(e->rect(), QColor(0xf3, 0xf3, 0xf3));
    p.setFont(font());
    const QFontMetrics fm(font());
    const int markSize = fm.height();

    // The most serious diagnostic of each line marks it.
    QHash<int, Diagnostic::Kind> marked;
    // The line is taken from the cursor's present place, not from the diagnostic's own line
    // number, which goes stale once lines are added or removed above it.
    for (const Placed& d : placed_) {
        const int line = document()->findBlock(d.range.selectionStart()).blockNumber();
        auto it = marked.find(line);
        if (it == marked.end() || severity(d.diagnostic.kind) > severity(*it))
            marked[line] = d.diagnostic.kind;
    }

    const int current = textCursor().blockNumber();
    QTextBlock block = firstVisibleBlock();
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    // Walks down from the first visible block, adding up heights, and stops below the damaged
    // rectangle, so the cost depends on what is on screen and not on the length of the text.
    while (block.isValid() && top <= e->rect().bottom()) {
        const qreal height = blockBoundingRect(block).height();
        if (block.isVisible() && top + height >= e->rect().top()) {
            const int n = block.blockNumber();
            p.setPen(n == current ? QColor(0x30, 0x30, 0x30) : QColor(0x99, 0x99, 0x99));
            // The number ends 8 pixels before the gutter's right edge: the rectangle starts at
            // markSize + 4 and is markSize + 12 narrower than the gutter. These figures must agree
            // with the sum in gutterWidth. Its height is one row, so a wrapped line has its number
            // at its first row.
            p.drawText(QRect(markSize + 4, int(top), gutter_->width() - markSize - 12, fm.height()),
                       Qt::AlignRight | Qt::AlignVCenter, QString::number(n + 1));
            if (auto it = marked.constFind(n); it != marked.constEnd()) {
                const QRectF box(2, top + 1, markSize - 2, markSize - 2);
                // The mark changes pen, brush and antialiasing; restoring them keeps the next
                // line's number from being drawn with these settings.
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(colourOf(*it));
                // Told apart by shape as well as colour: a disc, a triangle, a small dot.
                if (*it == Diagnostic::Error) {
                    p.drawEllipse(box);
                    p.setPen(QPen(Qt::white, std::max(1.5, markSize / 8.0)));
                    const QRectF x = box.adjusted(box.width() * 0.3, box.height() * 0.3, -box.width() * 0.3,
                                                  -box.height() * 0.3);
                    p.drawLine(x.topLeft(), x.bottomRight());
                    p.drawLine(x.topRight(), x.bottomLeft());
                } else if (*it == Diagnostic::Warning) {
                    QPainterPath triangle;
                    triangle.moveTo(box.center().x(), box.top());
                    triangle.lineTo(box.right(), box.bottom());
                    triangle.lineTo(box.left(), box.bottom());
                    triangle.closeSubpath();
                    p.drawPath(triangle);
                } else {
                    p.drawEllipse(box.center(), box.width() / 5, box.width() / 5);
                }
                p.restore();
            }
        }
        block = block.next();
        top += height;
    }
}

QColor CodeEditor::colourOf(Diagnostic::Kind kind) {
    switch (kind) {
    case Diagnostic::Error: return QColor(0xd3, 0x2f, 0x2f);
    case Diagnostic::Warning: return QColor(0xe6, 0x8a, 0x00);
    case Diagnostic::Note: return QColor(0x75, 0x75, 0x75);
    }
    return Qt::black;
}

// Cuts the UTF-8 form of the line before the wanted byte and counts the QChars in what is left. In
// a line starting with one three-byte character, byte column 4 leaves 3 bytes, which decode to 1
// QChar, so the result is 2. Values up to 1 come back unchanged, which keeps 0 as the sign for a
// whole line.
int CodeEditor::columnFromBytes(const QString& line, int byteColumn) {
    if (byteColumn <= 1)
        return byteColumn;
    return int(QString::fromUtf8(line.toUtf8().left(byteColumn - 1)).size()) + 1;
}

// Replaces all earlier diagnostics. First every diagnostic gets a range in the text, then the
// Diagnostics layer is built from those ranges. The order given is kept in placed_.
void CodeEditor::setDiagnostics(const QList<Diagnostic>& diagnostics) {
    placed_.clear();
    QTextDocument* doc = document();
    for (const Diagnostic& d : diagnostics) {
        // A line past the end (the compiler counts the last line end) marks the last one.
        QTextBlock b = doc->findBlockByNumber(std::clamp(d.line, 1, doc->blockCount()) - 1);
        const QString t = b.text();
        // first and end enclose the line's text without blanks on either side, so indentation and
        // trailing spaces are not underlined when the whole line is marked. On a blank line both
        // meet at its end: the range is empty, nothing is underlined, but the gutter still shows
        // the mark.
        int first = 0;
        while (first < t.size() && isBlank(t[first]))
            ++first;
        int end = int(t.size());
        while (end > first && isBlank(t[end - 1]))
            --end;
        int start = first;
        // For "    foo(x);", column 5 gives start 4 on a word character, so only "foo" is marked.
        // Column 8 is the bracket, no word, so the mark runs from there to the end of the text.
        // Column 20 lies past the end and falls back to the semicolon at offset 10.
        if (d.column > 0) {
            start = d.column - 1;
            if (start >= end) {
                // After the text, where something is missing: the last character.
                start = std::max(first, end - 1);
            } else if (isWordChar(t[start])) {
                end = start;
                while (end < t.size() && isWordChar(t[end]))
                    ++end;
            }
        }
        QTextCursor range(b);
        // The first call drops the anchor at start, the second moves only the position, which
        // leaves the part between them selected.
        range.setPosition(b.position() + start);
        range.setPosition(b.position() + std::max(start, end), QTextCursor::KeepAnchor);
        placed_.append({d, range});
    }
    QList<QTextEdit::ExtraSelection> marks;
    for (const Placed& p : placed_) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = p.range;
        mark.format.setUnderlineStyle(p.diagnostic.kind == Diagnostic::Note ? QTextCharFormat::DotLine
                                                                            : QTextCharFormat::WaveUnderline);
        mark.format.setUnderlineColor(colourOf(p.diagnostic.kind));
        mark.format.setToolTip(messagesOf({&p}));
        marks.append(mark);
    }
    setMarks(Diagnostics, marks);
    gutter_->update();
}

void CodeEditor::clearDiagnostics() {
    setDiagnostics({});
}

// Entry i here and entry i of diagnosticRanges come from the same element of placed_, so callers
// can pair the two lists by index. The line and column are those first given, not where the text
// has moved to since.
QList<CodeEditor::Diagnostic> CodeEditor::diagnostics() const {
    QList<Diagnostic> out;
    for (const Placed& p : placed_)
        out.append(p.diagnostic);
    return out;
}

QList<QTextCursor> CodeEditor::diagnosticRanges() const {
    QList<QTextCursor> out;
    for (const Placed& p : placed_)
        out.append(p.range);
    return out;
}

QString CodeEditor::messagesOf(const QList<const Placed*>& placed) const {
    // Indexed by the value of Diagnostic::Kind, so the entries must stay in the enum's order:
    // Error, Warning, Note.
    static const QString kinds[] = {QStringLiteral("错误"), QStringLiteral("警告"), QStringLiteral("提示")};
    QStringList parts;
    // An empty list gives an empty string, which the tooltip handlers take as the sign to hide the
    // tip.
    for (const Placed* p : placed) {
        QString part = kinds[p->diagnostic.kind] + QStringLiteral("：") + p->diagnostic.message;
        if (!p->diagnostic.explanation.isEmpty())
            part += u'\n' + p->diagnostic.explanation;
        parts.append(part);
    }
    return parts.join(u'\n');
}

QString CodeEditor::toolTipAt(const QPoint& viewportPos) const {
    const int pos = cursorForPosition(viewportPos).position();
    // The point is on a character only if it lies within that character's rectangle;
    // cursorForPosition gives the nearest gap, so look at both sides of it.
    QList<const Placed*> hit;
    for (const Placed& p : placed_) {
        const int s = p.range.selectionStart(), e = p.range.selectionEnd();
        // Empty ranges must be dropped before the clamps below: with s equal to e the lower bound
        // would exceed the upper one, which std::clamp does not allow.
        if (s == e || pos < s || pos > e)
            continue;
        QTextCursor c(document());
        c.setPosition(std::clamp(pos, s, e - 1));
        const QRect left = cursorRect(c);
        c.setPosition(std::clamp(pos, s + 1, e));
        const QRect right = cursorRect(c);
        if (viewportPos.x() >= left.left() && viewportPos.x() <= right.left() && viewportPos.y() >= left.top() &&
            viewportPos.y() <= left.bottom())
            hit.append(&p);
    }
    return messagesOf(hit);
}

QString CodeEditor::gutterToolTipAt(int y) const {
    // Any point of the row finds the block, so x is simply 0. On a wrapped line the lower rows
    // lead to the same block number as the first.
    const int line = cursorForPosition(QPoint(0, y)).blockNumber();
    QList<const Placed*> hit;
    for (const Placed& p : placed_)
        if (document()->findBlock(p.range.selectionStart()).blockNumber() == line)
            hit.append(&p);
    return messagesOf(hit);
}

// The scroll area passes its viewport's events through here, so the help position is already in
// viewport coordinates, as toolTipAt expects.
bool CodeEditor::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QPlainTextEdit::viewportEvent(e);
}

void CodeEditor::jumpTo(int line, int column) {
    const QTextBlock b = document()->findBlockByNumber(std::clamp(line, 1, blockCount()) - 1);
    QTextCursor c(b);
    c.setPosition(b.position() + std::clamp(column - 1, 0, b.length() - 1));
    setTextCursor(c);
    centerCursor();
}

// Replaces the whole layer, so an empty list clears it. The joined list has to be set anew each
// time, because setExtraSelections drops whatever was set before.
void CodeEditor::setMarks(Layer layer, const QList<QTextEdit::ExtraSelection>& marks) {
    layers_[layer] = marks;
    showMarks();
}

void CodeEditor::showMarks() {
    // Later layers paint over earlier ones: the glow's band lies under an
    // underline, and a bracket's mark lies on top.
    QList<QTextEdit::ExtraSelection> all;
    for (const auto& layer : layers_)
        all += layer;
    setExtraSelections(all);
}

// Lexes on the first request after a change, not on each change. A reader may keep the returned
// pointer: a later change leads to a new object and leaves the old one as it was.
std::shared_ptr<const ProgramSource> CodeEditor::source() const {
    // Keyed by the change count as well: within one edit (setPlainText's
    // clear and insert) the document's revision stays the same.
    if (!source_ || sourceRevision_ != document()->revision() || sourceChanges_ != changes_ ||
        sourceDocument_ != document()) {
        source_ = std::make_shared<const ProgramSource>(toPlainText());
        sourceRevision_ = document()->revision();
        sourceChanges_ = changes_;
        sourceDocument_ = document();
    }
    return source_;
}

// The document's character count includes a final paragraph separator that is not part of
// toPlainText, so the last position is left out before the lex is asked.
bool CodeEditor::isCode(int pos) const {
    return pos >= 0 && pos < document()->characterCount() - 1 && source()->isCode(pos);
}

int CodeEditor::matchingBracket(int pos) const {
    return isCode(pos) ? source()->partner(pos) : -1;
}

void CodeEditor::matchBrackets() {
    QList<QTextEdit::ExtraSelection> marks;
    // The cursor stands between two characters, at - 1 and at. With the cursor between ")" and
    // "(", the closing one before it wins; with nothing but "(" before it, the last test picks
    // that one.
    const int at = textCursor().position();
    // A closing bracket just typed before the cursor, else the bracket after
    // it, else an opening one before it.
    auto among = [this](int pos, const QChar (&set)[3]) {
        return pos >= 0 && std::find(std::begin(set), std::end(set), document()->characterAt(pos)) != std::end(set) &&
               isCode(pos);
    };
    int pos = -1;
    if (among(at - 1, kClose))
        pos = at - 1;
    else if (among(at, kOpen) || among(at, kClose))
        pos = at;
    else if (among(at - 1, kOpen))
        pos = at - 1;
    if (pos >= 0) {
        const int other = matchingBracket(pos);
        auto mark = [&](int p, const QColor& background) {
            QTextEdit::ExtraSelection m;
            m.cursor = QTextCursor(document());
            m.cursor.setPosition(p);
            m.cursor.setPosition(p + 1, QTextCursor::KeepAnchor);
            m.format.setBackground(background);
            m.format.setFontWeight(QFont::Bold);
            marks.append(m);
        };
        // A negative answer means the bracket has no partner, and it alone is marked in red.
        // Otherwise both ends are marked in the same green.
        if (other >= 0) {
            mark(pos, QColor(0xb4, 0xee, 0xb4));
            mark(other, QColor(0xb4, 0xee, 0xb4));
        } else {
            mark(pos, QColor(0xff, 0xb0, 0xb0));
        }
    }
    setMarks(Brackets, marks);
}

void CodeEditor::keyPressEvent(QKeyEvent* e) {
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    // Both redo keys, whatever the platform's own binding is.
    if ((ctrl && e->key() == Qt::Key_Y && !(mods & Qt::ShiftModifier)) ||
        (ctrl && (mods & Qt::ShiftModifier) && e->key() == Qt::Key_Z)) {
        redo();
        return;
    }
    // Must come after the redo test: Ctrl+Shift+Z would also satisfy this condition and undo
    // instead.
    if (ctrl && e->key() == Qt::Key_Z) {
        undo();
        return;
    }
    bool done = false;
    // Combinations with Ctrl, Alt or Meta skip the helpers and reach the base widget. Shift does
    // not, since it turns Tab into unindenting.
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        switch (e->key()) {
        case Qt::Key_Return:
        // With Shift too: the widget's own Shift+Enter puts a line separator
        // inside the line, which shows as a new line and is no line end to the compiler.
        case Qt::Key_Enter: done = newLine(); break;
        case Qt::Key_Tab: done = indent(mods & Qt::ShiftModifier); break;
        case Qt::Key_Backtab: done = indent(true); break;
        case Qt::Key_Backspace: done = backspace(); break;
        default:
            // Tested by the text the key produces, because the key that gives a brace differs
            // between keyboard layouts.
            if (e->text() == QStringLiteral("}"))
                done = closeBrace();
        }
    }
    if (!done)
        QPlainTextEdit::keyPressEvent(e);
}

// Replaces the blanks around the cursor with a line end and the current line's indentation, one
// level deeper after an opening brace. Everything, including the removal of a selection, is one
// edit block and so one undo step.
bool CodeEditor::newLine() {
    QTextCursor c = textCursor();
    c.beginEditBlock();
    c.removeSelectedText();
    const QTextBlock b = c.block();
    const QString t = b.text();
    const int col = c.positionInBlock();
    int n = 0;
    // Stops at the cursor: pressed within the indentation, Enter copies only the part to its left.
    while (n < col && isBlank(t[n]))
        ++n;
    const QString indent = t.left(n);
    int before = col; // the text before the cursor, without trailing blanks
    // On a line of blanks alone this runs back to 0, so the line left behind is empty and its
    // indentation moves to the new one.
    while (before > 0 && isBlank(t[before - 1]))
        --before;
    int after = col; // the text after it, without leading ones
    while (after < t.size() && isBlank(t[after]))
        ++after;
    // Both must be settled before the insertion below, which shifts the positions they are worked
    // out from. A brace in a comment or a string does not count.
    const bool opens = before > 0 && t[before - 1] == u'{' && isCode(b.position() + before - 1);
    const bool closes = after < t.size() && t[after] == u'}' && isCode(b.position() + after);

    c.setPosition(b.position() + before);
    c.setPosition(b.position() + after, QTextCursor::KeepAnchor);
    if (opens) {
        c.insertText(u'\n' + indent + QString(kIndent, u' '));
        // With the cursor between "{" and "}", two line ends go in: an indented empty line and one
        // for the closing brace. The position noted after the first puts the cursor back on the
        // middle line.
        if (closes) {
            // Between a pair of braces: the closing one goes on a line of its own.
            const int inside = c.position();
            c.insertText(u'\n' + indent);
            c.setPosition(inside);
        }
    } else {
        c.insertText(u'\n' + indent);
    }
    c.endEditBlock();
    setTextCursor(c);
    ensureCursorVisible();
    return true;
}

// Steps in only when the text before the cursor is nothing but blanks and at least one character
// long; otherwise it returns false and the brace is typed as usual.
bool CodeEditor::closeBrace() {
    QTextCursor c = textCursor();
    if (c.hasSelection())
        return false;
    const QString t = c.block().text();
    const int col = c.positionInBlock();
    if (col == 0)
        return false;
    for (int i = 0; i < col; ++i)
        if (!isBlank(t[i]))
            return false;
    // Within a comment or a raw string the indentation is text.
    if (!isCode(c.position() - 1))
        return false;
    // At the level of the line that opens its block, however the line was
    // indented by hand; one level back when no block is open.
    QString target;
    bool found = false;
    int depth = 0;
    const QTextDocument* doc = document();
    // Searches backwards from the line above, counting closing braces that still need an opener.
    // Over "{ { }" the "}" raises depth to 1, the inner "{" lowers it to 0, and the outer "{" is
    // the one still open. The cheap character test comes first, so the lex is asked about braces
    // only.
    for (int p = c.block().position() - 1; p >= 0 && !found; --p) {
        const QChar ch = doc->characterAt(p);
        if ((ch != u'{' && ch != u'}') || !isCode(p))
            continue;
        if (ch == u'}') {
            ++depth;
        } else if (depth > 0) {
            --depth;
        } else {
            // The indentation is that of the line holding the brace, not the brace's own column,
            // so a brace at the end of an if line aligns with the if.
            const QString opening = doc->findBlock(p).text();
            int n = 0;
            while (n < opening.size() && isBlank(opening[n]))
                ++n;
            target = opening.left(n);
            found = true;
        }
    }
    c.beginEditBlock();
    if (found) {
        // Selects from the cursor back to the line's start, so the old indentation is replaced as
        // a whole; text after the cursor stays.
        c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
        c.insertText(target + u'}');
    } else {
        // One level back: a tab, or the spaces down to the level before.
        const int back = t[col - 1] == u'\t' ? 1 : (col % kIndent ? col % kIndent : kIndent);
        c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, back);
        c.insertText(QStringLiteral("}"));
    }
    c.endEditBlock();
    setTextCursor(c);
    return true;
}

// Returns true on every path, so Tab and Backtab never reach the base widget from here.
bool CodeEditor::indent(bool back) {
    QTextCursor c = textCursor();
    QTextDocument* doc = document();
    const QTextBlock first = doc->findBlock(c.selectionStart());
    QTextBlock last = doc->findBlock(c.selectionEnd());
    if (last != first && c.selectionEnd() == last.position())
        last = last.previous(); // a selection ending at a line's start leaves that line out
    if (!back && first == last) {
        // Fills up to the next multiple of kIndent: at column 6 two spaces go in, at column 4 a
        // full four.
        c.insertText(QString(kIndent - c.positionInBlock() % kIndent, u' '));
        setTextCursor(c);
        return true;
    }
    c.beginEditBlock();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        QTextCursor at(b);
        // Each line is edited through a cursor of its own, so the view's selection is kept and the
        // same lines can be shifted again. Empty lines are passed over when indenting, so they
        // gain no trailing blanks.
        if (back) {
            const QString t = b.text();
            int n = 0;
            // Takes up to one level of spaces, fewer if the line has fewer: two leading spaces
            // lose just those two. A tab is removed only when no space stands before it.
            while (n < kIndent && n < t.size() && t[n] == u' ')
                ++n;
            if (n == 0 && t.startsWith(u'\t'))
                n = 1;
            at.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, n);
            at.removeSelectedText();
        } else if (!b.text().isEmpty()) {
            at.insertText(QString(kIndent, u' '));
        }
        if (b == last)
            break;
    }
    c.endEditBlock();
    return true;
}

// Steps in only when everything before the cursor is spaces. A selection, the line's start, or any
// other character there, a tab included, is left to the base widget.
bool CodeEditor::backspace() {
    QTextCursor c = textCursor();
    if (c.hasSelection())
        return false;
    const QString t = c.block().text();
    const int col = c.positionInBlock();
    if (col == 0)
        return false;
    for (int i = 0; i < col; ++i)
        if (t[i] != u' ')
            return false;
    // Within the indentation, back to the level before.
    const int back = col % kIndent ? col % kIndent : kIndent;
    // From column 6 this removes 2 spaces, from column 8 it removes 4, so the cursor lands on a
    // multiple of kIndent.
    c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, back);
    c.removeSelectedText();
    setTextCursor(c);
    return true;
}

} // namespace studio
