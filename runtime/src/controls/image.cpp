// An image: a picture painted by the form over its drawing.
#include <QPainter>

#include "controls/image.h"
#include "form_impl.h"
#include "toolkit.h"

namespace forms::detail {

ImageCore::ImageCore(FormImpl& form, const row::Image& r) : PlacedCore(form, r.Name, r.Index) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    if (!r.Picture.empty()) putPicture(Prop::Picture, LoadPicture(r.Picture));
}

void ImageCore::paint(QImage& target, QPoint origin) const {
    const QImage& img = ImageOf(picture_);
    if (img.isNull()) return;
    QPainter p(&target);
    const QRect r = pixelRect().translated(-origin);
    p.setClipRect(r);
    p.drawImage(r.topLeft(), img);
}

forms::Picture ImageCore::getPicture(Prop p) const {
    if (p == Prop::Picture) return picture_;
    return PlacedCore::getPicture(p);
}

void ImageCore::putPicture(Prop p, forms::Picture v) {
    if (p != Prop::Picture) return PlacedCore::putPicture(p, std::move(v));
    const QRect old = pixelRect();
    picture_ = std::move(v);
    // An image that does not stretch takes the size of its picture.
    if (!picture_.Empty()) {
        const QSize s = ImageOf(picture_).size();
        width = s.width() * kTwipsPerPixel;
        height = s.height() * kTwipsPerPixel;
    }
    if (shown) form_.client()->update(old.united(pixelRect()));
}

std::unique_ptr<ControlCore> ImageCore::clone(std::int16_t index) const {
    row::Image r{.Name = name_, .Index = index};
    auto c = std::make_unique<ImageCore>(form_, r);
    c->place(static_cast<float>(left), static_cast<float>(top), static_cast<float>(width), static_cast<float>(height), false);
    c->picture_ = picture_;
    return c;
}

}  // namespace forms::detail
