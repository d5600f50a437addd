// A label: a caption that may fit its size to it.
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <cmath>

#include "controls/label.h"
#include "form_impl.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms::detail {

namespace {
// A label is painted by its form once the program waits for events again,
// not by a repaint that drawing or a moved picture box forces meanwhile.
void PaintWhenIdle(QWidget* w) {
    if (Runtime::get().handlerDepth == 0 || !w->updatesEnabled()) return;
    w->setUpdatesEnabled(false);
    QTimer::singleShot(0, w, [w] { w->setUpdatesEnabled(true); });
}

// A label takes the mouse only where a handler of its mouse events waits;
// otherwise the mouse goes through to the form under it.
class FormLabel : public QLabel {
public:
    FormLabel(LabelCore& core, const QString& text) : QLabel(text), core_(core) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (!take(e)) QLabel::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!take(e)) QLabel::mouseReleaseEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (!take(e)) QLabel::mouseDoubleClickEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!take(e)) QLabel::mouseMoveEvent(e);
    }

private:
    bool take(QMouseEvent* e) {
        if (!core_.takesPointer()) return false;
        const QPointF at = e->position();
        PointerEvent(core_, *e, at, rect().contains(at.toPoint()));
        e->accept();
        return true;
    }
    LabelCore& core_;
};
}  // namespace

// From its top-left, in the units of its Width and Height.
QPointF LabelCore::pointerScale(QPointF pixels) const {
    const Canvas& c = scale();
    const auto along = [](double v, double magnitude) { return v < 0 ? -magnitude : magnitude; };
    const double x = pixels.x() * kTwipsPerPixel, y = pixels.y() * kTwipsPerPixel;
    return {along(x, c.fromTwipsWidth(std::abs(x))), along(y, c.fromTwipsHeight(std::abs(y)))};
}

LabelCore::LabelCore(FormImpl& form, const row::Label& r)
    : WidgetCore(form, r.Name, r.Index), alignment_(r.Alignment), borderStyle_(r.BorderStyle), back_(r.BackColor),
      fore_(r.ForeColor), autoSize_(r.AutoSize), wordWrap_(r.WordWrap) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    auto* l = new FormLabel(*this, ToQString(r.Caption));
    l->setTextFormat(Qt::PlainText);
    l->setFocusPolicy(Qt::NoFocus);
    attach(l, r);
    restyle();
    fit();
}

QLabel* LabelCore::label() const { return static_cast<QLabel*>(w_); }

void LabelCore::restyle() {
    QLabel* l = label();
    Qt::Alignment h = alignment_ == 1 ? Qt::AlignRight : alignment_ == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    l->setAlignment(h | Qt::AlignTop);
    // A label wraps its caption within its width; only AutoSize without WordWrap keeps one line.
    l->setWordWrap(wordWrap_ || !autoSize_);
    if (borderStyle_ == 1) {
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setLineWidth(1);
    } else {
        l->setFrameStyle(QFrame::NoFrame);
    }
    // The caption starts right inside the border, as fit() measures it; the
    // toolkit would otherwise indent a framed label's text by half an "x".
    l->setIndent(0);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, ToQColor(back_));
    pal.setColor(QPalette::WindowText, ToQColor(fore_));
    l->setPalette(pal);
    l->setAutoFillBackground(true);
}

void LabelCore::fit() {
    if (!autoSize_) return;
    QLabel* l = label();
    const int frame = l->frameWidth();
    const QRect old = pixelRect();
    if (wordWrap_) {
        // Keeps its width, to the twip, and takes the height of the wrapped lines.
        int h = l->heightForWidth(old.width());
        if (h < 0) h = l->sizeHint().height();
        height = h * kTwipsPerPixel;
    } else {
        const QSize text = QFontMetrics(l->font()).size(0, l->text());
        width = (text.width() + 2 * frame) * kTwipsPerPixel;
        height = (text.height() + 2 * frame) * kTwipsPerPixel;
    }
    placeChanged(old);
}

void LabelCore::changed() {
    PaintWhenIdle(label());
    restyle();
    fit();
}

void LabelCore::setCaption(std::string v) {
    PaintWhenIdle(label());
    label()->setText(ToQString(v));
    fit();
}

const KindDecl& LabelCore::Declaration() {
    using L = LabelCore;
    using R = row::Label;
    static constexpr auto properties = DeclareProperties({
        {"Caption", PropertyType::Text, FromRow<&R::Caption>,
         By<L>([](const L& l) { return FromQString(l.label()->text()); }, [](L& l, std::string v) { l.setCaption(std::move(v)); }),
         "标签上显示的文字。"},
        {"BackColor", PropertyType::Colour, FromRow<&R::BackColor>, Field<&L::back_, &L::changed>, "标签的背景颜色。"},
        {"ForeColor", PropertyType::Colour, FromRow<&R::ForeColor>, Field<&L::fore_, &L::changed>, "标签文字的颜色。"},
        {"Alignment", PropertyType::Number, FromRow<&R::Alignment>, Field<&L::alignment_, &L::changed>,
         "文字在标签里怎样对齐：0 靠左，1 靠右，2 居中。"},
        {"BorderStyle", PropertyType::Number, FromRow<&R::BorderStyle>, Field<&L::borderStyle_, &L::changed>,
         "边框：0 没有边框，1 一圈凹下去的细边框。"},
        {"AutoSize", PropertyType::Boolean, FromRow<&R::AutoSize>, Field<&L::autoSize_, &L::changed>,
         "为 True 时标签的大小随文字变化，怎样变看 WordWrap；为 False 时大小不变，文字在宽度内折行。"},
        {"WordWrap", PropertyType::Boolean, FromRow<&R::WordWrap>, Field<&L::wordWrap_, &L::changed>,
         "只在 AutoSize 为 True 时起作用：为 True 时保持宽度、文字折成多行、高度随行数变化，为 False 时文字排成一行、宽度随文字变化。"},
    }, WidgetCore::Properties<R>());
    static constexpr EventDecl own[] = {
        {"Click", "",
         "在标签上单击鼠标左键时发生，在 MouseUp 之后；标签没有任何鼠标事件的处理程序时，单击算在下面的窗体上。"},
    };
    static constexpr auto events = DeclareEvents(own, kPointerEvents);
    static constexpr MethodDecl methods[] = {
        {"Move", "左, 上[, 宽, 高]", "把标签移到新的位置，也可以同时改变大小。"},
        {"Refresh", "", "立刻重画标签，不等处理程序结束。"},
    };
    static constexpr KindDecl kind{
        .name = "Label",
        .chinese = "标签",
        .row = "row::Label",
        .properties = properties,
        .events = events,
        .methods = methods,
        .build = Build<R>(),
    };
    return kind;
}

}  // namespace forms::detail
