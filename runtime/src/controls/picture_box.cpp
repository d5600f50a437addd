// A picture box: a drawing surface of its own, with a picture behind the drawing.
#include <algorithm>

#include "controls/picture_box.h"
#include "form_impl.h"
#include "toolkit.h"

namespace forms::detail {

PictureBoxCore::PictureBoxCore(FormImpl& form, const row::PictureBox& r)
    : WidgetCore(form, r.Name, r.Index), fore_(r.ForeColor), autoSize_(r.AutoSize) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    const int border = r.BorderStyle == 1 ? 2 : 0;
    const QRect px = pixelRect();
    surface_ = new SurfaceWidget(nullptr, QSize(std::max(0, px.width() - 2 * border), std::max(0, px.height() - 2 * border)),
                                 r.BackColor, border);
    surface_->setFocusPolicy(Qt::StrongFocus);
    surface_->setAccessibleName(ToQString(r.Name));
    attach(surface_, r.TabIndex, r.Font);
    if (r.ScaleLeft) surface_->canvas.setScaleLeft(*r.ScaleLeft);
    if (r.ScaleTop) surface_->canvas.setScaleTop(*r.ScaleTop);
    if (r.ScaleWidth) surface_->canvas.setScaleWidth(*r.ScaleWidth);
    if (r.ScaleHeight) surface_->canvas.setScaleHeight(*r.ScaleHeight);
    if (!r.Picture.empty()) {
        picture_ = LoadPicture(r.Picture);
        fitPicture();
    }
}

Canvas& PictureBoxCore::canvas() { return surface_->canvas; }
QFont PictureBoxCore::font() const { return surface_->font(); }

void PictureBoxCore::fitPicture() {
    surface_->canvas.setBackPicture(ImageOf(picture_));
    surface_->canvas.cls();
    if (autoSize_ && !picture_.Empty()) {
        const QRect old = pixelRect();
        const QSize s = ImageOf(picture_).size();
        width = (s.width() + 2 * surface_->border) * kTwipsPerPixel;
        height = (s.height() + 2 * surface_->border) * kTwipsPerPixel;
        placeChanged(old);
    }
    surface_->update();
}

double PictureBoxCore::getNumber(Prop p) const {
    double v;
    if (const_cast<PictureBoxCore*>(this)->getSurfaceNumber(p, v)) return v;
    switch (p) {
        case Prop::BackColor: return surface_->canvas.backColor();
        case Prop::ForeColor: return fore_;
        case Prop::AutoSize: return boolNumber(autoSize_);
        default: return WidgetCore::getNumber(p);
    }
}

void PictureBoxCore::putNumber(Prop p, double v) {
    if (putSurfaceNumber(p, v)) return;
    switch (p) {
        case Prop::BackColor:
            surface_->canvas.setBackColor(colorArg(v));
            showNow(QRect(QPoint(), surface_->canvas.pixelSize()));
            return;
        case Prop::ForeColor: fore_ = colorArg(v); return;
        case Prop::AutoSize:
            autoSize_ = v != 0;
            fitPicture();
            return;
        default: WidgetCore::putNumber(p, v);
    }
}

forms::Picture PictureBoxCore::getPicture(Prop p) const {
    if (p == Prop::Picture) return picture_;
    return WidgetCore::getPicture(p);
}

void PictureBoxCore::putPicture(Prop p, forms::Picture v) {
    if (p != Prop::Picture) return WidgetCore::putPicture(p, std::move(v));
    picture_ = std::move(v);
    fitPicture();
}

void PictureBoxCore::placeChanged(QRect oldPixels) {
    const QRect now = pixelRect();
    if (now == oldPixels) return;
    SurfaceWidget* client = form_.client();
    if (!shown || !client->isVisible()) {
        w_->setGeometry(now);
        return;
    }
    // Both places are repainted at once below, so the toolkit need not first
    // copy the opaque box's pixels across to its new place.
    w_->setAttribute(Qt::WA_OpaquePaintEvent, false);
    w_->setGeometry(now);
    w_->setAttribute(Qt::WA_OpaquePaintEvent, true);
    client->repaint(oldPixels.united(now));
}

}  // namespace forms::detail
