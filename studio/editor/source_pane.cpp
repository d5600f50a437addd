#include "editor/source_pane.h"

#include "base/file_write.h"
#include "base/product.h"

#include "programs/catalogue.h"
#include "editor/code_editor.h"
#include "editor/highlighter.h"
#include "programs/program_dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QShortcut>
#include <QTextBlock>
#include <QVBoxLayout>

namespace studio {

namespace {

constexpr int LineRole = Qt::UserRole;
constexpr int kFadeStepMs = 40;
constexpr double kFadePerStep = 0.06; // about two thirds of a second from full
constexpr double kJumpFadePerStep = 0.025; // a jump's mark goes in about a second and a half
constexpr int kMinTextSize = 6;
constexpr int kMaxTextSize = 48;
constexpr int kAutosaveMs = 2000;
constexpr int kRetryMs = 5000;   // a save that failed is tried again this often
constexpr int kRecheckMs = 150;  // a burst of changes on disk is read once it settles
constexpr int kRespanMs = 300; // handlers are found again once typing pauses

bool isResource(const QString& file) {
    return file.startsWith(u':');
}

QString lineEndName(const QByteArray& end) {
    return end == "\r\n" ? QStringLiteral("CRLF") : end == "\r" ? QStringLiteral("CR") : QStringLiteral("LF");
}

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

SourcePane::SourcePane(LearnerStore& store, QWidget* parent)
    : QWidget(parent), store_(store), handlers_(new QListWidget(this)), notice_(new QLabel(this)), text_(new CodeEditor(this)),
      where_(new QLabel(this)), watch_(new QFileSystemWatcher(this)) {
    readBreakpoints();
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

    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setAccessibleName(QStringLiteral("提示"));
    notice_->setWordWrap(true);
    notice_->setTextFormat(Qt::PlainText); // a name with "<b>" in it is no markup
    notice_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    notice_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    notice_->setMargin(4);
    notice_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(handlers_);
    layout->addWidget(notice_);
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
    // Whoever holds the pane may zoom more than the source (onZoom).
    const int initial = textSize();
    auto zoom = [this, initial](int steps) {
        if (onZoom)
            onZoom(steps);
        else
            setTextSize(steps == 0 ? initial : textSize() + steps);
    };
    bind({QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence::ZoomIn},
         [zoom] { zoom(1); });
    bind({QKeySequence(Qt::CTRL | Qt::Key_Minus), QKeySequence::ZoomOut}, [zoom] { zoom(-1); });
    bind({QKeySequence(Qt::CTRL | Qt::Key_0)}, [zoom] { zoom(0); });

    fader_.setInterval(kFadeStepMs);
    connect(&fader_, &QTimer::timeout, this, &SourcePane::fade);
    jumpFader_.setInterval(kFadeStepMs);
    connect(&jumpFader_, &QTimer::timeout, this, &SourcePane::fadeJumpMark);

    autosave_.setSingleShot(true);
    autosave_.setInterval(kAutosaveMs);
    connect(&autosave_, &QTimer::timeout, this, &SourcePane::save);
    retry_.setSingleShot(true);
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &SourcePane::save);
    recheck_.setSingleShot(true);
    recheck_.setInterval(kRecheckMs);
    connect(&recheck_, &QTimer::timeout, this, &SourcePane::checkDisk);
    connect(watch_, &QFileSystemWatcher::fileChanged, &recheck_, qOverload<>(&QTimer::start));
    connect(watch_, &QFileSystemWatcher::directoryChanged, &recheck_, qOverload<>(&QTimer::start));
    respan_.setSingleShot(true);
    respan_.setInterval(kRespanMs);
    connect(&respan_, &QTimer::timeout, this, &SourcePane::findSpans);
    connect(text_->document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (!loading_ && (removed || added))
            edited();
    });
}

SourcePane::~SourcePane() {
    saveQuietly();
}

bool SourcePane::showProgram(const CatalogueEntry* entry) {
    if (entry == entry_ && own_.isEmpty())
        return true;
    if (!readyToLeave())
        return false;
    load(entry, QString());
    return true;
}

bool SourcePane::showOwnProgram(const QString& name) {
    if (!name.isEmpty() && name == own_)
        return true;
    if (!readyToLeave())
        return false;
    load(nullptr, name);
    return true;
}

QString SourcePane::breakpointsFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(applicationName() + QStringLiteral("/breakpoints.json"));
}

namespace {
constexpr int kKeptPrograms = 200; // breakpoints are kept for this many files at most
}

void SourcePane::keepBreakpoints() {
    if (!file_.isEmpty())
        breakpoints_.insert(file_, text_->breakpoints());
    QJsonObject files;
    for (auto it = breakpoints_.cbegin(); it != breakpoints_.cend() && files.size() < kKeptPrograms; ++it) {
        if (it.value().isEmpty())
            continue;
        QJsonArray lines;
        for (const int line : it.value())
            lines.append(line);
        files.insert(it.key(), lines);
    }
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("breakpoints"), files}}).toJson();
    const QString file = breakpointsFile();
    const std::optional<QByteArray> was = readBytes(file);
    if (was == bytes || (!was && files.isEmpty()))
        return;
    // Lost breakpoints are no loss of the learner's work: a failure is not said.
    if (makeFolder(QFileInfo(file).absolutePath()))
        writeFileWhole(file, bytes);
}

void SourcePane::readBreakpoints() {
    const std::optional<QByteArray> bytes = readBytes(breakpointsFile());
    if (!bytes || bytes->size() > 1024 * 1024)
        return;
    const QJsonObject files = QJsonDocument::fromJson(*bytes).object().value(QStringLiteral("breakpoints")).toObject();
    for (auto it = files.constBegin(); it != files.constEnd() && breakpoints_.size() < kKeptPrograms; ++it) {
        QList<int> lines;
        for (const QJsonValue& v : it.value().toArray())
            if (v.isDouble() && v.toDouble() >= 1 && v.toDouble() <= 1e7 && lines.size() < 1000)
                lines.append(v.toInt());
        if (!lines.isEmpty())
            breakpoints_.insert(it.key(), lines);
    }
}

void SourcePane::load(const CatalogueEntry* entry, const QString& own) {
    // Each program's breakpoints stay with it while another is shown.
    if (!file_.isEmpty())
        keepBreakpoints();
    text_->setExecutionLine(0);
    autosave_.stop();
    retry_.stop();
    respan_.stop();
    recheck_.stop();
    entry_ = entry;
    own_ = own;
    error_.clear();
    note_.clear();
    conflictCopy_.clear();
    answered_.reset();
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
    if (entry)
        file_ = store_.isChanged(*entry) ? store_.copySource(*entry) : QString::fromUtf8(entry->source);
    else if (!own.isEmpty())
        file_ = store_.ownSource(own);
    else
        file_.clear();
    const QStringList watched = watch_->files() + watch_->directories();
    if (!watched.isEmpty())
        watch_->removePaths(watched);
    known_ = file_.isEmpty() ? std::nullopt : readBytes(file_);
    showText(known_.value_or(QByteArray()), false); // a new program starts a new undo history
    text_->setBreakpoints(breakpoints_.value(file_));
    if (!file_.isEmpty() && !known_ && QFileInfo::exists(file_)) {
        refused_ = QStringLiteral("这个文件读不出来，这里只能看，不能改。");
        text_->setReadOnly(true);
    }
    watchFile();
    spans_.clear();
    findSpans();
    updateLocation();
    updateNotice();
}

QString SourcePane::editorText() const {
    // The raw text: the plain one would turn no-break spaces into spaces.
    return text_->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

void SourcePane::showText(const QByteArray& bytes, bool keepPlace) {
    format_ = decodeSource(bytes);
    refused_ = format_.refused;
    const QTextCursor was = text_->textCursor();
    const int line = was.blockNumber();
    const int column = was.positionInBlock();
    const int scroll = text_->verticalScrollBar()->value();
    loading_ = true;
    // The text replaced whole keeps its breakpoints' lines.
    const QList<int> stops = text_->breakpoints();
    if (keepPlace) {
        // One step of the undo history, so the text before it can come back.
        QTextCursor all(text_->document());
        all.select(QTextCursor::Document);
        all.insertText(format_.text);
    } else {
        text_->setPlainText(format_.text);
    }
    loading_ = false;
    text_->setBreakpoints(stops);
    if (refused_.isEmpty() && editorText() != format_.text)
        refused_ = QStringLiteral("这个文件里有编辑器不能原样保存的字符（比如单独的段落分隔符）。为了不弄坏它，这里只能看，不能改。");
    if (keepPlace) {
        const QTextBlock block = text_->document()->findBlockByNumber(
            std::min(line, text_->document()->blockCount() - 1));
        QTextCursor c(block);
        c.setPosition(block.position() + std::min(column, std::max(0, block.length() - 1)));
        text_->setTextCursor(c);
        text_->verticalScrollBar()->setValue(scroll);
    }
    text_->setReadOnly(file_.isEmpty() || !refused_.isEmpty());
}

void SourcePane::watchFile() {
    if (file_.isEmpty() || isResource(file_))
        return;
    // The folder too: an editor that saves by rename replaces the file the
    // watch was on, and the new one is watched when it appears.
    const QString folder = QFileInfo(file_).absolutePath();
    if (!watch_->directories().contains(folder) && QFileInfo(folder).isDir())
        watch_->addPath(folder);
    if (!watch_->files().contains(file_) && QFileInfo::exists(file_))
        watch_->addPath(file_);
}

bool SourcePane::isChanged() const {
    return entry_ && file_ != QString::fromUtf8(entry_->source);
}

QByteArray SourcePane::shownBytes() const {
    // Unchanged here, the text shown is the file's, byte for byte.
    if (known_ && (!refused_.isEmpty() || !unsaved_))
        return *known_;
    return format_.encode(editorText());
}

void SourcePane::edited() {
    note_.clear();
    // The first change of a built-in program makes the learner's copy; the
    // built-in source is never written.
    if (entry_ && !isChanged()) {
        QString error;
        if (store_.makeCopy(*entry_, &error)) {
            file_ = store_.copySource(*entry_);
            known_ = readBytes(file_);
            error_.clear();
            watchFile();
            if (onChangedState)
                onChangedState();
        } else {
            failed(error);
        }
    }
    unsaved_ = true;
    autosave_.start();
    respan_.start();
    updateLocation();
    updateNotice();
    if (onTextChanged)
        onTextChanged();
}

void SourcePane::failed(const QString& error) {
    error_ = error;
    retry_.start();
    updateLocation();
    updateNotice();
}

bool SourcePane::copyOut() {
    if (!entry_ || isChanged())
        return true;
    QString error;
    if (!store_.makeCopy(*entry_, &error)) {
        failed(error);
        return false;
    }
    file_ = store_.copySource(*entry_);
    known_ = readBytes(file_);
    watchFile();
    if (onChangedState)
        onChangedState();
    return true;
}

bool SourcePane::save() {
    // A question about this text is open: its answer saves.
    if (asking_)
        return !unsaved_;
    return writeText(true);
}

bool SourcePane::saveQuietly() {
    return writeText(false);
}

bool SourcePane::writeText(bool canAsk) {
    if (!unsaved_)
        return true;
    autosave_.stop();
    retry_.stop();
    // The copy could not be made at the first change; try again.
    if (entry_ && !isChanged() && !copyOut())
        return false;
    const QByteArray mine = format_.encode(editorText());
    const std::optional<QByteArray> disk = readBytes(file_);
    if (disk && disk != known_ && *disk != mine) {
        // Someone else changed the file since it was read or written here.
        if (canAsk)
            return resolveConflict(*disk);
        // No one to ask: their text stays, and the editor's is kept beside it.
        if (!keepBeside(mine))
            return false;
        known_ = disk;
        unsaved_ = false;
        error_.clear();
        updateLocation();
        updateNotice();
        return true;
    }
    return put(mine);
}

bool SourcePane::put(const QByteArray& mine) {
    QString error;
    if (!writeFile(file_, mine, &error)) {
        failed(error);
        return false;
    }
    known_ = mine;
    unsaved_ = false;
    error_.clear();
    watchFile();
    updateLocation();
    updateNotice();
    keepBreakpoints(); // their lines as the text saved has them
    if (onSaved)
        onSaved(file_);
    return true;
}

bool SourcePane::resolveConflict(const QByteArray& theirs) {
    // Asked once for these texts: a copy that could not be written is tried
    // again with the same answer, without asking again.
    WhichText which = WhichText::Mine;
    if (answered_ && answered_->first == theirs) {
        which = answered_->second;
    } else {
        asking_ = true;
        which = askWhichText(this, QFileInfo(file_).fileName());
        asking_ = false;
        answered_.emplace(theirs, which);
        recheck_.start();
    }
    // It may have changed again while the learner thought.
    const QByteArray latest = readBytes(file_).value_or(theirs);
    if (which == WhichText::Theirs) {
        if (!keepBeside(format_.encode(editorText())))
            return false;
        const QString copy = QFileInfo(conflictCopy_).fileName();
        takeDisk(latest, QStringLiteral("编辑器里现在是磁盘上的那一份；你的那一份另存为 %1，在同一个文件夹里。").arg(copy));
        return true;
    }
    if (!keepBeside(latest))
        return false;
    const QString copy = QFileInfo(conflictCopy_).fileName();
    if (!put(format_.encode(editorText())))
        return false;
    note_ = QStringLiteral("留下了你的那一份；磁盘上的那一份另存为 %1，在同一个文件夹里。").arg(copy);
    updateNotice();
    return true;
}

bool SourcePane::keepBeside(const QByteArray& bytes) {
    // Not a .cpp: never built, never listed, and found beside its source.
    const QString base = file_ + QStringLiteral(".冲突-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = base;
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = QStringLiteral("%1-%2").arg(base, QString::number(n));
    QString error;
    if (!writeFile(copy, bytes, &error)) {
        failed(error);
        return false;
    }
    conflictCopy_ = copy;
    return true;
}

void SourcePane::takeDisk(const QByteArray& bytes, const QString& note) {
    autosave_.stop();
    retry_.stop();
    showText(bytes, true);
    known_ = bytes;
    unsaved_ = false;
    error_.clear();
    note_ = note;
    text_->clearDiagnostics();
    findSpans();
    updateLocation();
    updateNotice();
}

void SourcePane::checkDisk() {
    if (file_.isEmpty() || isResource(file_))
        return;
    if (asking_ || loading_) {
        recheck_.start();
        return;
    }
    watchFile();
    const std::optional<QByteArray> disk = readBytes(file_);
    const QString name = QFileInfo(file_).fileName();
    if (!disk) {
        if (known_) {
            known_.reset();
            note_ = QStringLiteral("磁盘上的 %1 不见了（被删掉或移走了）；编辑器里的文字还在。").arg(name);
            updateNotice();
        }
        return;
    }
    if (known_ && *disk == *known_)
        return;
    if (!unsaved_) {
        takeDisk(*disk, QStringLiteral("%1 在磁盘上被别的程序改过了，这里已经换成了磁盘上的新内容。").arg(name));
        return;
    }
    if (*disk == format_.encode(editorText())) {
        // The same text as the editor's: nothing is left to save.
        known_ = disk;
        unsaved_ = false;
        error_.clear();
        retry_.stop();
        autosave_.stop();
        updateLocation();
        updateNotice();
        return;
    }
    resolveConflict(*disk);
}

bool SourcePane::readyToLeave() {
    if (!unsaved_)
        return true;
    if (asking_)
        return false;
    while (!save()) {
        asking_ = true;
        const UnsavedChoice choice = askUnsaved(this, QFileInfo(file_).fileName(), error_);
        asking_ = false;
        if (choice == UnsavedChoice::Drop) {
            unsaved_ = false;
            autosave_.stop();
            retry_.stop();
            return true;
        }
        if (choice == UnsavedChoice::Stay) {
            recheck_.start();
            return false;
        }
    }
    return true;
}

bool SourcePane::revert() {
    if (!entry_)
        return false;
    const CatalogueEntry* entry = entry_;
    autosave_.stop();
    retry_.stop();
    QString error;
    if (!store_.revert(*entry, &error)) {
        // The edits stay, unsaved, until the copy can go.
        error_ = error;
        updateLocation();
        updateNotice();
        return false;
    }
    unsaved_ = false; // the edits went with the copy
    load(entry, QString());
    if (onChangedState)
        onChangedState();
    return true;
}

void SourcePane::forget() {
    unsaved_ = false;
    load(nullptr, QString());
}

void SourcePane::updateNotice() {
    QStringList lines;
    if (!error_.isEmpty())
        lines << error_ + QStringLiteral("。你的修改还在编辑器里，还没有保存；会再试着保存。");
    if (!refused_.isEmpty())
        lines << refused_;
    else if (format_.mixedLineEnds)
        lines << QStringLiteral("这个文件的行尾不一致，保存时都写成 %1。").arg(lineEndName(format_.lineEnd));
    if (!note_.isEmpty())
        lines << note_;
    const QString text = lines.join(u'\n');
    if (text == notice_->text() && notice_->isVisible() == !text.isEmpty())
        return;
    notice_->setText(text);
    notice_->setAccessibleDescription(text);
    // A failure in red, what is only to be known in yellow.
    notice_->setStyleSheet(error_.isEmpty() ? QStringLiteral("QLabel { background: #fff4c2; color: #4a3b00; }")
                                            : QStringLiteral("QLabel { background: #fbd5d5; color: #6b0000; }"));
    notice_->setVisible(!text.isEmpty());
}

void SourcePane::findSpans() {
    const QList<HandlerSpan> spans = text_->source()->handlers();
    const bool same = std::equal(spans.begin(), spans.end(), spans_.begin(), spans_.end(),
                                 [](const HandlerSpan& a, const HandlerSpan& b) {
                                     return a.name == b.name && a.firstLine == b.firstLine &&
                                            a.lastLine == b.lastLine;
                                 });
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
    if (!glow_.isEmpty())
        paintGlow();
    fitHandlerStrip();
    updateLocation();
}

bool SourcePane::jumpTo(const QString& handler) {
    if (!moveTo(handler))
        return false;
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
    if (!fader_.isActive()) {
        paintGlow();
        fader_.start();
    }
}

void SourcePane::holdGlow(const QString& handler) {
    held_ = handler;
    glow(handler, false);
}

void SourcePane::releaseGlow() {
    if (held_.isEmpty())
        return;
    held_.clear();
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
        it.value() -= kFadePerStep;
        if (it.value() <= 0)
            it = glow_.erase(it);
        else
            ++it;
    }
    paintGlow();
    // A lit handler alone needs no steps.
    if (glow_.isEmpty() || (glow_.size() == 1 && glow_.contains(held_)))
        fader_.stop();
}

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
        mark.format.setBackground(QColor(255, 200, 40, int(40 + 160 * level)));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks.append(mark);
    }
    text_->setMarks(CodeEditor::Glow, marks);
}

int SourcePane::cursorLine() const {
    return text_->textCursor().blockNumber();
}

int SourcePane::textSize() const {
    return text_->font().pointSize();
}

void SourcePane::setTextSize(int points) {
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
    return kWantedColumns * m.horizontalAdvance(u'M') + gutter + frame + scrollBar +
           2 * int(text_->document()->documentMargin());
}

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
        bottom = std::max(bottom, r.bottom() + 1 + handlers_->verticalScrollBar()->value());
        row = std::max(row, r.height() + 2 * handlers_->spacing());
    }
    const int frame = 2 * handlers_->frameWidth();
    if (row == 0) {
        handlers_->setFixedHeight(handlers_->fontMetrics().height() + 2 * handlers_->spacing() + 2 + frame);
        return;
    }
    int content = bottom + handlers_->spacing();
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
    if (unsaved_ && !error_.isEmpty())
        text += QStringLiteral("（未保存）");
    if (!refused_.isEmpty())
        text += QStringLiteral("（只读）");
    text += QStringLiteral(" 第 %1 行").arg(line + 1);
    for (const HandlerSpan& s : spans_)
        if (line >= s.firstLine && line <= s.lastLine)
            text += QStringLiteral(" · ") + s.name;
    if (!error_.isEmpty())
        text += QStringLiteral(" · ") + error_;
    where_->setText(text);
    where_->setToolTip(text); // the whole line where the pane is too narrow for it
}

} // namespace studio
