// A text box: a field the user types into, on one line or on several.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScrollBar>
#include <QTextBlock>
#include <QValidator>
#include <algorithm>

#include "controls/text_box.h"
#include "form_impl.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms::detail {

namespace {

// The one character a password box shows for each typed one.
class PasswordStyle : public QProxyStyle {
public:
    explicit PasswordStyle(char32_t shown) : shown_(shown) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return static_cast<int>(shown_);
        // With no delay, a typed character is masked at once; some platforms would otherwise show
        // it briefly.
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    char32_t shown_;
};

// Several lines keep "\n" between them, whatever line ends the program gives.
QString OneLineEnd(QString s) {
    // The pairs must go first. If single returns were replaced before them, "a\r\nb" would turn
    // into two line ends instead of one.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    return s;
}

std::string Range(const std::string& what, double v) {
    return what + "，这里是 " + NumberToText(v);
}

}  // namespace

// MaxLength on one line: the typing is cut before the field takes it.
class CharacterLimit : public QValidator {
public:
    // The line edit is passed as the parent and deletes the validator with itself. The text box is
    // held by reference and must live at least as long.
    explicit CharacterLimit(const TextBoxCore& box, QObject* parent) : QValidator(parent), box_(box) {}
    // Corrects the input in place and accepts it, so a paste that is too long is shortened, not
    // refused whole. The cursor moves only when something was cut.
    State validate(QString& input, int& pos) const override {
        qsizetype end = pos;
        const QString fit = box_.fitted(input, end);
        if (fit != input) {
            input = fit;
            pos = static_cast<int>(end);
        }
        return Acceptable;
    }

private:
    const TextBoxCore& box_;
};

// Exactly one of line_ and lines_ is set, by Multiline, and the other methods pick their path by
// testing them. User edits arrive at edited(); changes made by code run with byCode_ on, which
// stops both the MaxLength cut and a second Changed. last_ is the text the program was last told
// of: edited() compares with it to find a real change, and fitted() to find what was typed.
TextBoxCore::TextBoxCore(FormImpl& form, const row::TextBox& r)
    : WidgetCore(form, r.Name, r.Index), row_(r), multiline_(r.Multiline), maxLength_(r.MaxLength),
      scrollBars_(r.ScrollBars), alignment_(r.Alignment), readOnly_(r.ReadOnly), back_(r.BackColor), fore_(r.ForeColor) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    if (r.MaxLength < 0) throw std::logic_error(Range(r.Name + " 的 MaxLength 不能是负数", r.MaxLength));
    // Zero until setMaxLength below stores the checked number.
    maxLength_ = 0;
    QWidget* w;
    if (multiline_) {
        lines_ = new QPlainTextEdit;
        // Tab moves on to the next control, as in a one-line box, and is not typed into the text.
        lines_->setTabChangesFocus(true);
        QObject::connect(lines_, &QPlainTextEdit::textChanged, lines_, [this] { edited(); });
        w = lines_;
    } else {
        line_ = new QLineEdit;
        // Qt's default limit is 32767 UTF-16 units and would also cut text set by code. MaxLength
        // is handled apart from this, by the validator.
        line_->setMaxLength(32767 * 2);
        QObject::connect(line_, &QLineEdit::textChanged, line_, [this] { edited(); });
        w = line_;
    }
    w->setFocusPolicy(Qt::StrongFocus);
    w->setEnabled(r.Enabled);
    attach(w, r);
    // These setters act on the widget, so they come after it is made and attached, and they check
    // the row's values just as they check the program's.
    setMaxLength(r.MaxLength);
    setScrollBars(r.ScrollBars);
    setAlignment(r.Alignment);
    setPasswordChar(r.PasswordChar);
    restyle();
    // The first text is the program's: it may be longer than MaxLength and raises no Changed.
    // last_ is then filled so that the user's first edit has something to be compared with.
    byCode_ = true;
    if (line_)
        line_->setText(ToQString(r.Text));
    else
        lines_->setPlainText(OneLineEnd(ToQString(r.Text)));
    byCode_ = false;
    last_ = text();
}

// Both widgets give the text in one form; the editor for several lines puts "\n" between them,
// which is what OneLineEnd produces.
QString TextBoxCore::text() const { return line_ ? line_->text() : lines_->toPlainText(); }

void TextBoxCore::raiseChanged() { raise(static_cast<TextBox&>(handle()).Changed, &ControlArrayBase::Changed); }

// A new text set in code raises Changed before the assignment returns.
void TextBoxCore::setText(std::string v) {
    QString now = ToQString(v);
    if (lines_) now = OneLineEnd(now);
    // Compared after the line ends are made alike, so assigning "a\r\nb" over "a\nb" counts as no
    // change.
    if (now == text()) return;
    byCode_ = true;
    if (line_)
        line_->setText(now);
    else
        lines_->setPlainText(now);
    byCode_ = false;
    // Read back from the field, which may have altered the text, and stored before Changed so that
    // a handler works from the new state.
    last_ = text();
    raiseChanged();
}

// What the user typed or pasted, cut to what still fits MaxLength in
// characters; `typedEnd` becomes where the kept part ends.
QString TextBoxCore::fitted(const QString& now, qsizetype& typedEnd) const {
    const int limit = maxLength_;
    const int count = CharactersIn(now);
    // Text already over the limit may still be edited as long as it does not grow. With a limit of
    // 3 and six characters set by code, deleting one leaves five, which passes here.
    if (byCode_ || limit <= 0 || count <= limit || count <= CharactersIn(last_)) return now;
    // What was typed is the part between the longest start and the longest end that the old and
    // new text share. With a limit of 5, pasting "XYZ" into "abcd" after "ab" gives "abXYZcd": two
    // units match in front and two behind, leaving "XYZ" as typed.
    qsizetype before = 0;
    while (before < now.size() && before < last_.size() && now.at(before) == last_.at(before)) ++before;
    // Two different characters outside the basic range can share their first surrogate. Stepping
    // back keeps such a pair whole.
    if (before > 0 && now.at(before - 1).isHighSurrogate()) --before;
    qsizetype after = 0;
    // Bounded by what the front match left over, so no unit is counted twice. Typing a third "a"
    // after "aa" matches two in front and none behind.
    while (after < now.size() - before && after < last_.size() - before &&
           now.at(now.size() - 1 - after) == last_.at(last_.size() - 1 - after))
        ++after;
    // The same care at the other end: the shared tail must not begin with the second half of a
    // pair.
    if (after > 0 && now.at(now.size() - after).isLowSurrogate()) --after;
    const QString typed = now.mid(before, now.size() - before - after);
    // In the example, 5 - 2 - 2 leaves room for one character, so "X" is kept, typedEnd becomes 3
    // and the result is "abXcd". If the text around the typing already exceeds the limit, the
    // clamp gives 0 and nothing typed is kept.
    const int room = std::max(0, limit - CharactersIn(now.left(before)) - CharactersIn(now.right(after)));
    // Room is counted in characters but QString is cut in UTF-16 units, so the count is converted
    // first.
    const QString kept = typed.left(UnitsFor(typed, room));
    typedEnd = before + kept.size();
    return now.left(before) + kept + now.right(after);
}

// Reached from the textChanged signal of either widget. The comparison with last_ drops signals
// that bring no new text, which the editor for several lines also sends when only formatting
// changes.
void TextBoxCore::edited() {
    if (byCode_) return;
    QString now = text();
    if (now == last_) return;
    if (lines_) {
        // A line edit fits the text before it takes it (its validator); here the excess goes after.
        qsizetype end = 0;
        const QString fit = fitted(now, end);
        if (fit != now) {
            // Removing the excess makes the editor send textChanged again; the flag turns that
            // nested call away.
            byCode_ = true;
            QTextCursor c = lines_->textCursor();
            c.setPosition(static_cast<int>(end));
            // The excess lies just after the kept part. With the kept part ending at 3 and sizes
            // of 7 and 5, units 3 to 5 are removed. Cutting through a cursor keeps the undo
            // history, which setPlainText would throw away.
            c.setPosition(static_cast<int>(end + now.size() - fit.size()), QTextCursor::KeepAnchor);
            c.removeSelectedText();
            lines_->setTextCursor(c);
            byCode_ = false;
            now = text();
            // When nothing of the typing fitted, the text is back to what it was and no Changed is
            // due.
            if (now == last_) return;
        }
    }
    // Updated even when no handler is bound, since the next edit is measured against it.
    last_ = now;
    if (bound(static_cast<TextBox&>(handle()).Changed, &ControlArrayBase::Changed))
        Runtime::get().deliver(this, &changedOnce_, [this] { raiseChanged(); });
}

// Shared by BackColor, ForeColor and ReadOnly, and sets all three each time. Base is the palette
// colour behind the text in entry fields; Window would not affect it.
void TextBoxCore::restyle() {
    QWidget* w = widget();
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, ToQColor(back_));
    pal.setColor(QPalette::Text, ToQColor(fore_));
    w->setPalette(pal);
    if (line_) line_->setReadOnly(readOnly_);
    if (lines_) lines_->setReadOnly(readOnly_);
}

void TextBoxCore::setMaxLength(double v) {
    // The upper bound is the largest 32-bit number, so the cast below cannot overflow.
    if (v < 0 || v > 2147483647) throw NoResult(Range(describe() + ".MaxLength 不能是负数", v));
    // Text already in the box is not shortened; the limit applies from the next edit on. A
    // validator once installed stays, and lets everything through when the limit returns to 0.
    maxLength_ = static_cast<std::int32_t>(v);
    // One line is cut to fit before the field takes it; without a limit the field needs no check.
    if (line_ && maxLength_ > 0 && !line_->validator()) line_->setValidator(new CharacterLimit(*this, line_));
}

// The kind of widget is fixed when the box is built, so a different value is refused, while
// assigning the present one is allowed.
void TextBoxCore::setMultiline(double v) {
    if ((v != 0) != multiline_)
        throw NoResult(describe() + ".Multiline 只能在窗体表里设定，程序运行时不能改");
}

void TextBoxCore::setScrollBars(double v) {
    if (v < 0 || v > 3) throw NoResult(Range(describe() + ".ScrollBars 只能是 0、1、2 或 3", v));
    scrollBars_ = static_cast<int>(v);
    // On one line the number is stored and reads back, but has nothing to act on.
    if (!lines_) return;
    // The number is two flags: 1 is the bar across, 2 the bar down, and 3 sets both.
    const bool across = scrollBars_ & 1, down = scrollBars_ & 2;
    lines_->setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    lines_->setVerticalScrollBarPolicy(down ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Without a bar across, long lines wrap within the width.
    lines_->setLineWrapMode(across ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
}

void TextBoxCore::setPasswordChar(std::string v) {
    const QString shown = ToQString(v);
    // Counted in characters, so a single character that needs two UTF-16 units is accepted.
    if (CharactersIn(shown) > 1) throw NoResult(describe() + ".PasswordChar 只能是一个字符，或者是空的");
    password_ = std::move(v);
    // A box with several lines keeps the setting for reading back and for clone(), and goes on
    // showing its text.
    if (!line_) return;
    if (shown.isEmpty()) {
        line_->setEchoMode(QLineEdit::Normal);
        return;
    }
    auto* style = new PasswordStyle(shown.toUcs4().value(0));
    // A widget does not take ownership of the style it is given, so the line edit is made its
    // parent and deletes it.
    style->setParent(line_);
    line_->setStyle(style);
    line_->setEchoMode(QLineEdit::Password);
}

void TextBoxCore::setAlignment(double v) {
    if (v < 0 || v > 2) throw NoResult(Range(describe() + ".Alignment 只能是 0、1 或 2", v));
    alignment_ = static_cast<int>(v);
    const Qt::Alignment h = alignment_ == 1 ? Qt::AlignRight : alignment_ == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    if (line_) {
        // The vertical part has to be given as well, or the text would lose its place in the
        // middle of the field's height.
        line_->setAlignment(h | Qt::AlignVCenter);
    } else {
        // The document's present option is changed and put back, so its other settings survive.
        QTextOption option = lines_->document()->defaultTextOption();
        option.setAlignment(h);
        lines_->document()->setDefaultTextOption(option);
    }
}

// Qt's positions count UTF-16 units, the program's count characters, so a position is converted on
// the way out. select() does the reverse.
int TextBoxCore::selectionStart() const {
    const QString t = text();
    if (line_) {
        // With a selection the cursor may stand at either end of it, so the start is asked for;
        // without one Qt's selectionStart gives -1 and the cursor is used.
        const int at = line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition();
        return CharactersIn(t, at);
    }
    return CharactersIn(t, lines_->textCursor().selectionStart());
}

int TextBoxCore::selectionLength() const { return CharactersIn(ToQString(selectedText())); }

std::string TextBoxCore::selectedText() const {
    if (line_) return FromQString(line_->selectedText());
    QString s = lines_->textCursor().selectedText();
    // QTextCursor separates the lines of a selection with the Unicode paragraph separator; the
    // program expects "\n", as in Text.
    s.replace(QChar::ParagraphSeparator, u'\n');
    return FromQString(s);
}

// Takes characters, already limited by the callers to what the text holds. Both ends are converted
// from the beginning of the text, because a character may take one unit or two and the length
// cannot be scaled by itself.
void TextBoxCore::select(int start, int length) {
    const QString t = text();
    const int from = static_cast<int>(UnitsFor(t, start));
    const int to = static_cast<int>(UnitsFor(t, start + length));
    if (line_) {
        line_->setSelection(from, to - from);
        // For an empty selection the cursor is placed explicitly.
        if (to == from) line_->setCursorPosition(from);
    } else {
        QTextCursor c = lines_->textCursor();
        c.setPosition(from);
        // Keeping the anchor at the first position is what makes the second move select the text
        // between.
        c.setPosition(to, QTextCursor::KeepAnchor);
        lines_->setTextCursor(c);
    }
}

void TextBoxCore::setSelectionStart(double v) {
    if (v < 0) throw NoResult(Range(describe() + ".SelectionStart 不能是负数", v));
    // The cap at 2e9 comes before the cast, since a larger double would not fit an int. A start
    // past the end then becomes the end, and the length of 0 drops any selection.
    select(std::min(static_cast<int>(std::min(v, 2e9)), CharactersIn(text())), 0);
}

void TextBoxCore::setSelectionLength(double v) {
    if (v < 0) throw NoResult(Range(describe() + ".SelectionLength 不能是负数", v));
    const int start = selectionStart();
    // Limited to what follows the start: in a text of 10 characters with the start at 7, a length
    // of 5 selects 3.
    select(start, std::min(static_cast<int>(std::min(v, 2e9)), CharactersIn(text()) - start));
}

// The selection replaced: a new text raises Changed, as any set in code.
void TextBoxCore::setSelectedText(std::string v) {
    QString with = ToQString(v);
    if (lines_) with = OneLineEnd(with);
    const QString before = text();
    // Code may exceed MaxLength here too, because the flag makes fitted() return the text uncut.
    // Both insert calls replace the selection, or insert at the cursor when there is none.
    byCode_ = true;
    if (line_)
        line_->insert(with);
    else
        lines_->insertPlainText(with);
    byCode_ = false;
    last_ = text();
    // Replacing a selection with the same text leaves the whole unchanged and raises nothing.
    if (last_ != before) raiseChanged();
}

// Takes the current text and settings over the original row. Multiline stays as the row has it,
// since it cannot change while running. The constructor sets the copied text as code does, so a
// text longer than MaxLength survives and no Changed is raised.
std::unique_ptr<ControlCore> TextBoxCore::clone(std::int16_t index) const {
    row::TextBox r = row_;
    r.Index = index;
    r.Text = FromQString(text());
    r.Left = static_cast<float>(left), r.Top = static_cast<float>(top);
    r.Width = static_cast<float>(width), r.Height = static_cast<float>(height);
    r.MaxLength = maxLength_, r.ScrollBars = scrollBars_, r.PasswordChar = password_;
    r.ReadOnly = readOnly_, r.Alignment = alignment_, r.BackColor = back_, r.ForeColor = fore_;
    r.Enabled = widget()->isEnabled();
    r.Visible = false;
    return std::make_unique<TextBoxCore>(form_, r);
}

const KindDecl& TextBoxCore::Declaration() {
    using T = TextBoxCore;
    using R = row::TextBox;
    // The three selection properties are not read from the row: they describe the live cursor, and
    // clone() does not carry them over. ReadOnly and the colours are written to their fields, and
    // restyle then applies them.
    static constexpr auto properties = DeclareProperties({
        {"Text", PropertyType::Text, FromRow<&R::Text>,
         By<T>([](const T& t) { return FromQString(t.text()); }, [](T& t, std::string v) { t.setText(std::move(v)); }),
         "文本框里的文字；程序把它改成新的文字时，赋值返回之前就发生 Changed 事件。"},
        {"MaxLength", PropertyType::Number, FromRow<&R::MaxLength>,
         By<T>([](const T& t) { return t.maxLength_; }, [](T& t, double v) { t.setMaxLength(v); }),
         "用户最多能输入多少个字符（汉字也算一个）；0 表示不限；程序给 Text 赋值不受它限制。"},
        {"Multiline", PropertyType::Boolean, FromRow<&R::Multiline>,
         By<T>([](const T& t) { return boolNumber(t.multiline_); }, [](T& t, double v) { t.setMultiline(v); }),
         "为 True 时文本框可以有多行，Enter 换行；只能在窗体表里设定。"},
        {"ScrollBars", PropertyType::Number, FromRow<&R::ScrollBars>,
         By<T>([](const T& t) { return t.scrollBars_; }, [](T& t, double v) { t.setScrollBars(v); }),
         "多行文本框的滚动条：0 没有，1 横向，2 纵向，3 两个都有；没有横向滚动条时长行自动折行。"},
        {"PasswordChar", PropertyType::Text, FromRow<&R::PasswordChar>,
         By<T>([](const T& t) { return t.password_; }, [](T& t, std::string v) { t.setPasswordChar(std::move(v)); }),
         "单行文本框里每个字符都显示成这个字符，比如“*”，用来输入密码；空的就显示文字本身。"},
        {"ReadOnly", PropertyType::Boolean, FromRow<&R::ReadOnly>, Field<&T::readOnly_, &T::restyle>,
         "为 True 时用户只能看、选择和复制文字，不能修改；程序仍然可以改 Text。"},
        {"Alignment", PropertyType::Number, FromRow<&R::Alignment>,
         By<T>([](const T& t) { return t.alignment_; }, [](T& t, double v) { t.setAlignment(v); }),
         "文字怎样对齐：0 靠左，1 靠右，2 居中。"},
        {"SelectionStart", PropertyType::Number, Default(0),
         By<T>([](const T& t) { return t.selectionStart(); }, [](T& t, double v) { t.setSelectionStart(v); }),
         "光标在第几个字符之后，0 是最前面；选中了文字时是选中部分的开头；设置它会取消选中。"},
        {"SelectionLength", PropertyType::Number, Default(0),
         By<T>([](const T& t) { return t.selectionLength(); }, [](T& t, double v) { t.setSelectionLength(v); }),
         "选中了多少个字符；设置它会从 SelectionStart 起选中这么多个字符。"},
        {"SelectedText", PropertyType::Text, {},
         By<T>([](const T& t) { return t.selectedText(); }, [](T& t, std::string v) { t.setSelectedText(std::move(v)); }),
         "选中的文字；给它赋值就用新文字替换选中的部分，没有选中时插在光标处。"},
        {"BackColor", PropertyType::Colour, FromRow<&R::BackColor>, Field<&T::back_, &T::restyle>, "文本框的背景颜色。"},
        {"ForeColor", PropertyType::Colour, FromRow<&R::ForeColor>, Field<&T::fore_, &T::restyle>, "文字的颜色。"},
    }, WidgetCore::Properties<R>());
    static constexpr EventDecl own[] = {
        {"Changed", "", "Text 每变一次就发生一次：用户打字、删除、粘贴或用输入法输入，或者程序把它改成新的文字。"},
    };
    static constexpr auto events = DeclareEvents(own, kFocusEvents);
    static constexpr MethodDecl methods[] = {
        {"Move", "左, 上[, 宽, 高]", "把文本框移到新的位置，也可以同时改变大小。"},
        {"Refresh", "", "立刻重画文本框，不等处理程序结束。"},
        {"SetFocus", "", "让文本框得到键盘焦点，用户就可以直接打字了。"},
    };
    static constexpr KindDecl kind{
        .name = "TextBox",
        .chinese = "文本框",
        .row = "row::TextBox",
        .properties = properties,
        .events = events,
        .methods = methods,
        .build = Build<R>(),
    };
    return kind;
}

}  // namespace forms::detail
