/*
 * Shows one program's source in an editor, with a strip of its handlers above and the cursor's
 * place below. load() is the one way in: it saves the old program, resets all state and reads the
 * new text. Each edit restarts two timers, one that saves and one that finds the handlers again;
 * the first edit of a catalogue program moves file_ to the learner's copy. The spans found in the
 * text drive the strip, the jumps, the location line and the glow of running handlers, so between
 * an edit and the next search they may lag behind the text.
 */
#include "source_pane.h"

#include "catalogue.h"
#include "code_editor.h"
#include "highlighter.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QShortcut>
#include <QTextBlock>
#include <QVBoxLayout>

namespace launcher {

namespace {

constexpr int LineRole = Qt::UserRole;
constexpr int kFadeStepMs = 40;
constexpr double kFadePerStep = 0.06; // about two thirds of a second from full
constexpr double kJumpFadePerStep = 0.025; // a jump's mark goes in about a second and a half
constexpr int kMinTextSize = 6;
constexpr int kMaxTextSize = 48;
// Counted from the last edit, since each one restarts the timer.
constexpr int kAutosaveMs = 2000;
constexpr int kRespanMs = 300; // handlers are found again once typing pauses

QFont sourceFont() {
    // DejaVu Sans Mono for the code; the Chinese captions fall back to the
    // installed CJK font of the same size.
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    // Asks for another fixed-width font where DejaVu Sans Mono is not installed.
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
        // Without this flag a definition whose opening brace stands on the next line would end at
        // once, with depth still 0.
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
    : QWidget(parent), handlers_(new QListWidget(this)), text_(new CodeEditor(this)),
      where_(new QLabel(this)) {
    handlers_->setObjectName(QStringLiteral("handlers"));
    handlers_->setFlow(QListView::LeftToRight);
    handlers_->setWrapping(true);
    handlers_->setResizeMode(QListView::Adjust);
    handlers_->setSpacing(2);
    // As tall as its rows, so that no name is cut (fitHandlerStrip).
    handlers_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    handlers_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    handlers_->setToolTip(QStringLiteral("点一个处理程序，跳到它的代码"));
    handlers_->setAccessibleName(QStringLiteral("处理程序"));
    handlers_->setAccessibleDescription(QStringLiteral("这个程序的事件处理程序；选一个按回车或点它，跳到它的代码"));

    text_->setObjectName(QStringLiteral("source"));
    text_->setAccessibleName(QStringLiteral("源代码"));
    text_->setAccessibleDescription(QStringLiteral("所选程序的源代码：窗体表和处理程序，可以修改"));
    text_->setReadOnly(true); // until there is a program to change
    text_->setFont(sourceFont());
    new SourceHighlighter(text_->document());

    where_->setObjectName(QStringLiteral("location"));
    // Its text, which changes with the cursor, is its description (the tooltip).
    where_->setAccessibleName(QStringLiteral("光标位置"));
    where_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setAccessibleName(QStringLiteral("源代码窗格"));
    setAccessibleDescription(QStringLiteral("所选程序的处理程序、源代码和光标位置"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(handlers_);
    layout->addWidget(text_, 1);
    layout->addWidget(where_);

    connect(handlers_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { jumpTo(item->text()); });
    // Enter arrives here. Where a single click also activates, both signals fire, and the second
    // jump only restarts the mark.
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
         [this] { setTextSize(textSize() + 1); });
    bind({QKeySequence(Qt::CTRL | Qt::Key_Minus), QKeySequence::ZoomOut}, [this] { setTextSize(textSize() - 1); });

    fader_.setInterval(kFadeStepMs);
    connect(&fader_, &QTimer::timeout, this, &SourcePane::fade);
    jumpFader_.setInterval(kFadeStepMs);
    connect(&jumpFader_, &QTimer::timeout, this, &SourcePane::fadeJumpMark);

    autosave_.setSingleShot(true);
    autosave_.setInterval(kAutosaveMs);
    connect(&autosave_, &QTimer::timeout, this, &SourcePane::save);
    respan_.setSingleShot(true);
    respan_.setInterval(kRespanMs);
    connect(&respan_, &QTimer::timeout, this, &SourcePane::findSpans);
    // setPlainText() in load() fires this as well; without loading_, merely opening a program
    // would count as an edit and make a copy of it.
    connect(text_->document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (!loading_ && (removed || added))
            edited();
    });
}

// Saves edits the autosave timer has not reached yet. onSaved and onChangedState may run from
// here, so whatever they use must still exist.
SourcePane::~SourcePane() {
    save();
}

// Null empties the pane. Showing the same program again does nothing, which keeps the cursor and
// the undo history. own_ is tested too, because entry_ is also null while one of the learner's own
// programs is shown.
void SourcePane::showProgram(const CatalogueEntry* entry) {
    if (entry == entry_ && own_.isEmpty())
        return;
    load(entry, QString());
}

void SourcePane::showOwnProgram(const QString& name) {
    if (!name.isEmpty() && name == own_)
        return;
    load(nullptr, name);
}

void SourcePane::load(const CatalogueEntry* entry, const QString& own) {
    // Must come before entry_, own_ and file_ change: save() writes the editor's text, still the
    // old program's, to file_.
    save();
    autosave_.stop();
    respan_.stop();
    entry_ = entry;
    own_ = own;
    error_.clear();
    unsaved_ = false;
    glow_.clear();
    followed_.clear();
    held_.clear();
    fader_.stop();
    jumpFader_.stop();
    jumpLevel_ = 0;
    jumpLine_ = -1;
    text_->setMarks(CodeEditor::Glow, {});
    text_->setMarks(CodeEditor::Jump, {});
    text_->clearDiagnostics();
    // The learner's copy, where there is one, takes the place of the built-in source.
    if (entry)
        file_ = store_.isChanged(*entry) ? store_.copySource(*entry) : QString::fromUtf8(entry->source);
    else if (!own.isEmpty())
        file_ = store_.ownSource(own);
    else
        file_.clear();
    const QString source = file_.isEmpty() ? QString() : readTextFile(file_).value_or(QString());
    loading_ = true;
    text_->setPlainText(source); // a new program starts a new undo history
    loading_ = false;
    text_->setReadOnly(file_.isEmpty());
    // Forgets the old spans, so that a program with the same handlers on the same lines still gets
    // a fresh strip.
    spans_.clear();
    findSpans();
    // Needed even after findSpans(), which returns early when the text has no handlers and the
    // strip is already empty.
    updateLocation();
}

// Compares paths and does not look at the disk, so it turns true when edited() or save() moves
// file_ to the copy. It is false for one's own programs.
bool SourcePane::isChanged() const {
    return entry_ && file_ != QString::fromUtf8(entry_->source);
}

void SourcePane::edited() {
    // The first change of a built-in program makes the learner's copy; the
    // built-in source is never written.
    if (entry_ && !isChanged()) {
        if (store_.makeCopy(*entry_, &error_)) {
            // file_ moves before the callback, so a listener that asks isChanged() gets the new
            // answer.
            file_ = store_.copySource(*entry_);
            error_.clear();
            if (onChangedState)
                onChangedState();
        }
    }
    // Set even when the copy failed: the text stays in the editor, and save() tries the copy
    // again.
    unsaved_ = true;
    autosave_.start();
    respan_.start();
    if (onTextChanged)
        onTextChanged();
}

// True also when there was nothing to save. On failure unsaved_ stays set and error_ shows in the
// location line; the next edit, save or change of program tries again.
bool SourcePane::save() {
    if (!unsaved_)
        return true;
    autosave_.stop();
    if (entry_ && !isChanged()) {
        // The copy could not be made at the first change; try again.
        if (!store_.makeCopy(*entry_, &error_)) {
            updateLocation();
            return false;
        }
        file_ = store_.copySource(*entry_);
        if (onChangedState)
            onChangedState();
    }
    // After a late makeCopy() this overwrites the copied source with the edited text. file_ is
    // never the built-in source here.
    if (!writeTextFile(file_, text_->toPlainText(), &error_)) {
        updateLocation();
        return false;
    }
    unsaved_ = false;
    error_.clear();
    updateLocation();
    if (onSaved)
        onSaved(file_);
    return true;
}

bool SourcePane::revert() {
    if (!entry_)
        return false;
    const CatalogueEntry* entry = entry_;
    autosave_.stop();
    // load() below saves first; with the flag still set it would write the dropped edits back to
    // the copy's path.
    unsaved_ = false; // the edits go with the copy
    if (!store_.revert(*entry, &error_)) {
        updateLocation();
        return false;
    }
    // Not showProgram(), which would return at once because the entry is the same.
    load(entry, QString());
    if (onChangedState)
        onChangedState();
    return true;
}

// Runs after a pause in typing and on each load.
void SourcePane::findSpans() {
    const QList<HandlerSpan> spans = findHandlers(text_->toPlainText());
    const bool same = std::equal(spans.begin(), spans.end(), spans_.begin(), spans_.end(),
                                 [](const HandlerSpan& a, const HandlerSpan& b) {
                                     return a.name == b.name && a.firstLine == b.firstLine &&
                                            a.lastLine == b.lastLine;
                                 });
    // The count is compared too: load() has emptied spans_, so a new program without handlers
    // would look the same while the old names still stood in the strip.
    if (same && handlers_->count() == spans.size())
        return;
    spans_ = spans;
    // The strip is rebuilt only when the handlers or their lines moved.
    handlers_->clear();
    for (const HandlerSpan& s : spans_) {
        auto* item = new QListWidgetItem(s.name, handlers_);
        item->setData(LineRole, s.firstLine);
        item->setToolTip(QStringLiteral("第 %1 行").arg(s.firstLine + 1));
    }
    // The glow is tied to line numbers, so it has to be painted again where the handlers now are.
    if (!glow_.isEmpty())
        paintGlow();
    fitHandlerStrip();
    updateLocation();
}

bool SourcePane::jumpTo(const QString& handler) {
    if (!moveTo(handler))
        return false;
    // Taken after moveTo(), which has just put the cursor on the handler's first line.
    jumpLine_ = cursorLine();
    jumpLevel_ = 1.0;
    paintJumpMark();
    jumpFader_.start();
    return true;
}

void SourcePane::fadeJumpMark() {
    jumpLevel_ = std::max(0.0, jumpLevel_ - kJumpFadePerStep);
    if (jumpLevel_ <= 0)
        jumpFader_.stop();
    // Also painted at level 0, which is what takes the mark away.
    paintJumpMark();
}

void SourcePane::paintJumpMark() {
    const QTextBlock block = text_->document()->findBlockByNumber(jumpLine_);
    if (jumpLevel_ <= 0 || !block.isValid()) {
        text_->setMarks(CodeEditor::Jump, {});
        return;
    }
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(block);
    // Bluer than the glow, so that a jump is not taken for a handler running.
    mark.format.setBackground(QColor(60, 130, 255, int(30 + 150 * jumpLevel_)));
    mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    text_->setMarks(CodeEditor::Jump, {mark});
}

// Goes to the first span of that name. It returns false for an unknown handler, or when edits have
// removed the line since the last search.
bool SourcePane::moveTo(const QString& handler) {
    for (const HandlerSpan& s : spans_) {
        if (s.name != handler)
            continue;
        const QTextBlock block = text_->document()->findBlockByNumber(s.firstLine);
        if (!block.isValid())
            return false;
        QTextCursor c(block);
        text_->setTextCursor(c);
        text_->centerCursor();
        return true;
    }
    return false;
}

// Lights a handler fully, or lights it again if it was fading; names not among the spans are
// ignored.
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
        moveTo(handler); // the glow marks it already
    }
    // While the fader runs its next step paints, so a burst of events costs at most one painting
    // per step.
    if (!fader_.isActive()) {
        paintGlow();
        fader_.start();
    }
}

// Keeps one handler lit until releaseGlow(). Holding another lets the former one fade.
void SourcePane::holdGlow(const QString& handler) {
    held_ = handler;
    glow(handler, false);
}

void SourcePane::releaseGlow() {
    if (held_.isEmpty())
        return;
    held_.clear();
    // The fader stops when only the held handler is lit, so it has to be started again for that
    // one to fade.
    if (!glow_.isEmpty() && !fader_.isActive())
        fader_.start();
}

void SourcePane::fade() {
    for (auto it = glow_.begin(); it != glow_.end();) {
        if (it.key() == held_) {
            it.value() = 1.0;
            ++it;
            continue;
        }
        // From full, 16 steps leave 0.04 and the 17th removes the handler, after about 680 ms.
        it.value() -= kFadePerStep;
        if (it.value() <= 0)
            it = glow_.erase(it);
        else
            ++it;
    }
    // Painted before the timer may stop, so the last step also wipes the marks of handlers that
    // have just gone out.
    paintGlow();
    // A lit handler alone needs no steps.
    if (glow_.isEmpty() || (glow_.size() == 1 && glow_.contains(held_)))
        fader_.stop();
}

// Builds the whole set of marks anew from spans_ and glow_, so handlers that are no longer lit
// lose theirs.
void SourcePane::paintGlow() {
    QList<QTextEdit::ExtraSelection> marks;
    for (const HandlerSpan& s : spans_) {
        const double level = glow_.value(s.name, 0.0);
        if (level <= 0)
            continue;
        const QTextBlock first = text_->document()->findBlockByNumber(s.firstLine);
        const QTextBlock last = text_->document()->findBlockByNumber(s.lastLine);
        if (!first.isValid() || !last.isValid())
            continue; // lines an edit took away, until the handlers are found again
        QTextEdit::ExtraSelection mark;
        QTextCursor c(first);
        c.setPosition(last.position(), QTextCursor::KeepAnchor);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        mark.cursor = c;
        // Opacity follows the level: 200 at full, 120 at one half.
        mark.format.setBackground(QColor(255, 200, 40, int(40 + 160 * level)));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks.append(mark);
    }
    text_->setMarks(CodeEditor::Glow, marks);
}

// Counted from zero; the texts shown to the learner add one.
int SourcePane::cursorLine() const {
    return text_->textCursor().blockNumber();
}

int SourcePane::textSize() const {
    return text_->font().pointSize();
}

void SourcePane::setTextSize(int points) {
    // Past either limit the size stays as it is, so the zoom keys simply stop having an effect.
    points = std::clamp(points, kMinTextSize, kMaxTextSize);
    if (points == textSize())
        return;
    QFont f = text_->font();
    f.setPointSize(points);
    text_->setFont(f);
}

int SourcePane::idealWidth() const {
    const QFontMetrics m(text_->font());
    const int frame = 2 * text_->frameWidth();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, text_);
    const int gutter = text_->gutter() ? text_->gutter()->sizeHint().width() : 0;
    // The font has a fixed width, so one letter stands for any column; the document's margin
    // counts on both sides.
    return kWantedColumns * m.horizontalAdvance(u'M') + gutter + frame + scrollBar +
           2 * int(text_->document()->documentMargin());
}

// A new width wraps the names differently, and a new height changes the third that the strip may
// take.
void SourcePane::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fitHandlerStrip();
}

void SourcePane::fitHandlerStrip() {
    // The strip is as tall as its rows of names, up to a third of the pane;
    // beyond that it scrolls by whole rows, so no name shows cut.
    handlers_->doItemsLayout();
    int bottom = 0;
    int row = 0;
    for (int i = 0; i < handlers_->count(); ++i) {
        const QRect r = handlers_->visualItemRect(handlers_->item(i));
        // The rectangles are relative to the visible part, hence the scroll offset, and bottom()
        // is the last pixel inside, hence the 1.
        bottom = std::max(bottom, r.bottom() + 1 + handlers_->verticalScrollBar()->value());
        row = std::max(row, r.height() + 2 * handlers_->spacing());
    }
    const int frame = 2 * handlers_->frameWidth();
    if (row == 0) {
        // Without handlers the strip keeps the height of about one line of text.
        handlers_->setFixedHeight(handlers_->fontMetrics().height() + 2 * handlers_->spacing() + 2 + frame);
        return;
    }
    int content = bottom + handlers_->spacing();
    // Integer division rounds down to whole rows: a pane 600 high with rows of 26 allows 200 / 26
    // = 7 rows, or 182. One row is always allowed.
    const int limit = std::max(row, (height() / 3) / row * row);
    content = std::min(content, limit);
    handlers_->setFixedHeight(content + frame);
}

void SourcePane::updateLocation() {
    if (file_.isEmpty()) {
        where_->clear();
        where_->setToolTip(QString());
        return;
    }
    const int line = cursorLine();
    QString text = QFileInfo(file_).fileName();
    if (isChanged())
        text += QStringLiteral("（已修改）");
    text += QStringLiteral(" 第 %1 行").arg(line + 1);
    // Names each handler whose span holds the cursor's line, and none when the cursor is outside
    // them.
    for (const HandlerSpan& s : spans_)
        if (line >= s.firstLine && line <= s.lastLine)
            text += QStringLiteral(" · ") + s.name;
    // An error stays in the line until a copy or save succeeds or another program is loaded.
    if (!error_.isEmpty())
        text += QStringLiteral(" · ") + error_;
    where_->setText(text);
    where_->setToolTip(text); // the whole line where the pane is too narrow for it
}

} // namespace launcher
