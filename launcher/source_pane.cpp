#include "source_pane.h"

#include "catalogue.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QShortcut>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QVBoxLayout>

namespace launcher {

namespace {

constexpr int LineRole = Qt::UserRole;
constexpr int kFadeStepMs = 40;
constexpr double kFadePerStep = 0.06; // about two thirds of a second from full

const QRegularExpression& handlerDefinition() {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*void\s+([A-Za-z][A-Za-z0-9]*_[A-Z][A-Za-z]*)\s*\()"));
    return re;
}

class Highlighter : public QSyntaxHighlighter {
public:
    explicit Highlighter(QTextDocument* doc) : QSyntaxHighlighter(doc) {
        keyword_.setForeground(QColor(0x1a, 0x3d, 0xa8));
        keyword_.setFontWeight(QFont::Bold);
        string_.setForeground(QColor(0xa3, 0x15, 0x15));
        comment_.setForeground(QColor(0x3f, 0x7f, 0x3f));
        comment_.setFontItalic(true);
        number_.setForeground(QColor(0x09, 0x86, 0x58));
        preprocessor_.setForeground(QColor(0x80, 0x50, 0x00));
        tableRow_.setBackground(QColor(0xff, 0xf6, 0xd5));
        handlerLine_.setBackground(QColor(0xdd, 0xea, 0xff));
        handlerName_.setFontWeight(QFont::Bold);
        handlerName_.setForeground(QColor(0x6a, 0x1b, 0x9a));
    }

protected:
    void highlightBlock(const QString& text) override {
        static const QRegularExpression keywords(QStringLiteral(
            R"(\b(auto|bool|break|case|catch|char|class|const|constexpr|continue|default|delete|do|double|else|)"
            R"(enum|explicit|false|float|for|if|inline|int|long|namespace|new|nullptr|operator|override|)"
            R"(private|protected|public|return|short|static|static_cast|struct|switch|template|this|)"
            R"(throw|true|try|typename|unsigned|using|virtual|void|while)\b)"));
        static const QRegularExpression numbers(
            QStringLiteral(R"(\b(0[xX][0-9A-Fa-f']+|\d[\d']*(\.\d*)?([eE][-+]?\d+)?)[uUlLfF]*\b)"));
        static const QRegularExpression preprocessor(QStringLiteral(R"(^\s*#.*$)"));
        static const QRegularExpression row(QStringLiteral(R"(\brow::)"));
        // Strings, characters and comments are found in one pass so that a
        // quote inside a comment, or // inside a string, is taken as text.
        static const QRegularExpression literal(QStringLiteral(
            R"("(?:[^"\\]|\\.)*"?|'(?:[^'\\]|\\.)*'?|//.*$|/\*)"));

        if (row.match(text).hasMatch())
            overlay(0, text.size(), tableRow_);
        const QRegularExpressionMatch handler = handlerDefinition().match(text);
        if (handler.hasMatch()) {
            overlay(0, text.size(), handlerLine_);
            overlay(handler.capturedStart(1), handler.capturedLength(1), handlerName_);
        }
        apply(keywords, text, keyword_);
        apply(numbers, text, number_);
        apply(preprocessor, text, preprocessor_);

        int from = 0;
        if (previousBlockState() == 1) {
            const int end = text.indexOf(QStringLiteral("*/"));
            if (end < 0) {
                overlay(0, text.size(), comment_);
                setCurrentBlockState(1);
                return;
            }
            overlay(0, end + 2, comment_);
            from = end + 2;
        }
        setCurrentBlockState(0);
        for (auto it = literal.globalMatch(text, from); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedStart() < from)
                continue;
            const QString found = m.captured();
            if (found == QStringLiteral("/*")) {
                const int end = text.indexOf(QStringLiteral("*/"), m.capturedEnd());
                const int stop = end < 0 ? text.size() : end + 2;
                overlay(m.capturedStart(), stop - m.capturedStart(), comment_);
                if (end < 0) {
                    setCurrentBlockState(1);
                    return;
                }
                from = stop;
                // Matches that started inside the comment are skipped above.
                continue;
            }
            overlay(m.capturedStart(), m.capturedLength(), found.startsWith(u'/') ? comment_ : string_);
            from = m.capturedEnd();
        }
    }

private:
    // Adds to what is there, so a table row keeps its background under keywords.
    void overlay(int start, int length, const QTextCharFormat& add) {
        for (int i = start; i < start + length; ++i) {
            QTextCharFormat f = format(i);
            f.merge(add);
            setFormat(i, 1, f);
        }
    }
    void apply(const QRegularExpression& re, const QString& text, const QTextCharFormat& f) {
        for (auto it = re.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            overlay(m.capturedStart(), m.capturedLength(), f);
        }
    }

    QTextCharFormat keyword_, string_, comment_, number_, preprocessor_, tableRow_, handlerLine_, handlerName_;
};

QFont sourceFont() {
    // DejaVu Sans Mono for the code; the Chinese captions fall back to the
    // installed CJK font of the same size.
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setPointSize(10);
    return f;
}

} // namespace

QList<HandlerSpan> findHandlers(const QString& source) {
    QList<HandlerSpan> spans;
    const QStringList lines = source.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = handlerDefinition().match(lines[i]);
        if (!m.hasMatch())
            continue;
        // The body ends where its braces balance.
        int depth = 0;
        bool opened = false;
        int last = i;
        for (int j = i; j < lines.size(); ++j) {
            for (QChar c : lines[j]) {
                if (c == u'{') {
                    ++depth;
                    opened = true;
                } else if (c == u'}') {
                    --depth;
                }
            }
            last = j;
            if (opened && depth <= 0)
                break;
        }
        spans.append({m.captured(1), i, last});
    }
    return spans;
}

SourcePane::SourcePane(QWidget* parent)
    : QWidget(parent), handlers_(new QListWidget(this)), text_(new QPlainTextEdit(this)),
      where_(new QLabel(this)) {
    handlers_->setObjectName(QStringLiteral("handlers"));
    handlers_->setFlow(QListView::LeftToRight);
    handlers_->setWrapping(true);
    handlers_->setResizeMode(QListView::Adjust);
    handlers_->setSpacing(2);
    handlers_->setMaximumHeight(84);
    handlers_->setToolTip(QStringLiteral("点一个处理程序，跳到它的代码"));

    text_->setObjectName(QStringLiteral("source"));
    text_->setReadOnly(true);
    // The cursor stays visible: it marks the line a jump went to.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(sourceFont());
    new Highlighter(text_->document());

    where_->setObjectName(QStringLiteral("location"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(handlers_);
    layout->addWidget(text_, 1);
    layout->addWidget(where_);

    connect(handlers_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { jumpTo(item->text()); });
    connect(handlers_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { jumpTo(item->text()); });
    connect(text_, &QPlainTextEdit::cursorPositionChanged, this, &SourcePane::updateLocation);

    // Ctrl + = is Ctrl + + without Shift on most keyboards. The same key
    // bound twice would be ambiguous and do nothing, hence the check.
    auto bind = [this](QList<QKeySequence> keys, auto action) {
        QList<QKeySequence> seen;
        for (const QKeySequence& k : keys) {
            if (k.isEmpty() || seen.contains(k))
                continue;
            seen.append(k);
            connect(new QShortcut(k, this), &QShortcut::activated, this, action);
        }
    };
    bind({QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence::ZoomIn},
         [this] { text_->zoomIn(1); });
    bind({QKeySequence(Qt::CTRL | Qt::Key_Minus), QKeySequence::ZoomOut}, [this] {
        if (text_->font().pointSize() > 6)
            text_->zoomOut(1);
    });

    fader_.setInterval(kFadeStepMs);
    connect(&fader_, &QTimer::timeout, this, &SourcePane::fade);
}

void SourcePane::showProgram(const CatalogueEntry* entry) {
    if (entry == entry_)
        return;
    entry_ = entry;
    glow_.clear();
    followed_.clear();
    fader_.stop();
    text_->setExtraSelections({});
    handlers_->clear();
    QString source;
    if (entry) {
        QFile f(QString::fromUtf8(entry->source));
        if (f.open(QIODevice::ReadOnly))
            source = QString::fromUtf8(f.readAll());
    }
    text_->setPlainText(source);
    spans_ = findHandlers(source);
    for (const HandlerSpan& s : spans_) {
        auto* item = new QListWidgetItem(s.name, handlers_);
        item->setData(LineRole, s.firstLine);
        item->setToolTip(QStringLiteral("第 %1 行").arg(s.firstLine + 1));
    }
    updateLocation();
}

bool SourcePane::jumpTo(const QString& handler) {
    for (const HandlerSpan& s : spans_) {
        if (s.name != handler)
            continue;
        const QTextBlock block = text_->document()->findBlockByNumber(s.firstLine);
        QTextCursor c(block);
        text_->setTextCursor(c);
        text_->centerCursor();
        return true;
    }
    return false;
}

void SourcePane::glow(const QString& handler, bool follow) {
    const bool known = std::any_of(spans_.begin(), spans_.end(),
                                   [&](const HandlerSpan& s) { return s.name == handler; });
    if (!known)
        return;
    glow_[handler] = 1.0;
    // Follows a change of handler only, so the learner can still scroll
    // while a timer's handler runs again and again.
    if (follow && handler != followed_) {
        followed_ = handler;
        jumpTo(handler);
    }
    if (!fader_.isActive()) {
        paintGlow();
        fader_.start();
    }
}

void SourcePane::fade() {
    for (auto it = glow_.begin(); it != glow_.end();) {
        it.value() -= kFadePerStep;
        if (it.value() <= 0)
            it = glow_.erase(it);
        else
            ++it;
    }
    paintGlow();
    if (glow_.isEmpty())
        fader_.stop();
}

void SourcePane::paintGlow() {
    QList<QTextEdit::ExtraSelection> marks;
    for (const HandlerSpan& s : spans_) {
        const double level = glow_.value(s.name, 0.0);
        if (level <= 0)
            continue;
        QTextEdit::ExtraSelection mark;
        QTextCursor c(text_->document()->findBlockByNumber(s.firstLine));
        c.setPosition(text_->document()->findBlockByNumber(s.lastLine).position(), QTextCursor::KeepAnchor);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        mark.cursor = c;
        mark.format.setBackground(QColor(255, 200, 40, int(40 + 160 * level)));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks.append(mark);
    }
    text_->setExtraSelections(marks);
}

int SourcePane::cursorLine() const {
    return text_->textCursor().blockNumber();
}

void SourcePane::updateLocation() {
    if (!entry_) {
        where_->clear();
        return;
    }
    const int line = cursorLine();
    QString text = QStringLiteral("%1 第 %2 行")
                       .arg(QFileInfo(QString::fromUtf8(entry_->source)).fileName())
                       .arg(line + 1);
    for (const HandlerSpan& s : spans_)
        if (line >= s.firstLine && line <= s.lastLine)
            text += QStringLiteral(" · ") + s.name;
    where_->setText(text);
}

} // namespace launcher
