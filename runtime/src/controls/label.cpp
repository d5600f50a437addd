// A label: a caption that may fit its size to it.
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>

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
}  // namespace

LabelCore::LabelCore(FormImpl& form, const row::Label& r)
    : WidgetCore(form, r.Name, r.Index), alignment_(r.Alignment), borderStyle_(r.BorderStyle), back_(r.BackColor),
      fore_(r.ForeColor), autoSize_(r.AutoSize), wordWrap_(r.WordWrap) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    auto* l = new QLabel(ToQString(r.Caption));
    l->setTextFormat(Qt::PlainText);
    l->setFocusPolicy(Qt::NoFocus);
    attach(l, r.TabIndex, r.Font);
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

double LabelCore::getNumber(Prop p) const {
    switch (p) {
        case Prop::AutoSize: return boolNumber(autoSize_);
        case Prop::WordWrap: return boolNumber(wordWrap_);
        case Prop::Alignment: return alignment_;
        case Prop::BorderStyle: return borderStyle_;
        case Prop::BackColor: return back_;
        case Prop::ForeColor: return fore_;
        default: return WidgetCore::getNumber(p);
    }
}

void LabelCore::putNumber(Prop p, double v) {
    switch (p) {
        case Prop::AutoSize: autoSize_ = v != 0; break;
        case Prop::WordWrap: wordWrap_ = v != 0; break;
        case Prop::Alignment: alignment_ = static_cast<int>(v); break;
        case Prop::BorderStyle: borderStyle_ = static_cast<int>(v); break;
        case Prop::BackColor: back_ = colorArg(v); break;
        case Prop::ForeColor: fore_ = colorArg(v); break;
        default: WidgetCore::putNumber(p, v); return;
    }
    PaintWhenIdle(label());
    restyle();
    fit();
}

std::string LabelCore::getText(Prop p) const {
    if (p == Prop::Caption) return FromQString(label()->text());
    return WidgetCore::getText(p);
}

void LabelCore::putText(Prop p, std::string v) {
    if (p != Prop::Caption) return WidgetCore::putText(p, std::move(v));
    PaintWhenIdle(label());
    label()->setText(ToQString(v));
    fit();
}

}  // namespace forms::detail
