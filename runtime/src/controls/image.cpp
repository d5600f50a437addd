// An image: a picture painted by the form over its drawing.
#include <QPainter>
#include <cmath>

#include "controls/image.h"
#include "form_impl.h"
#include "toolkit.h"

namespace forms::detail {

// The row's size is stored first and then replaced by the picture's, so the row's Width and Height
// last only when no picture is set.
ImageCore::ImageCore(FormImpl& form, const row::Image& r) : PlacedCore(form, r.Name, r.Index) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    if (!r.Picture.empty()) setPicture(LoadPicture(r.Picture));
}

void ImageCore::paint(QImage& target, QPoint origin) const {
    const QImage& img = ImageOf(picture_);
    if (img.isNull()) return;
    QPainter p(&target);
    // The target may be just a part of the client. An image at pixel (50, 40) painted for an
    // origin of (30, 30) lands at (20, 10).
    const QRect r = pixelRect().translated(-origin);
    // The picture is drawn at its natural size, so a smaller Width or Height crops it and a larger
    // one leaves the rest unpainted.
    p.setClipRect(r);
    p.drawImage(r.topLeft(), img);
}

// From its top-left, in the units of its Width and Height.
QPointF ImageCore::pointerScale(QPointF clientPixels) const {
    const Canvas& c = scale();
    const QPointF in = clientPixels - QPointF(pixelRect().topLeft());
    // Lengths are converted as magnitudes and then given the sign of the pixel offset. A pointer
    // two pixels left of the image therefore gives a negative x, whatever the scale.
    const auto along = [](double v, double magnitude) { return v < 0 ? -magnitude : magnitude; };
    const double x = in.x() * kTwipsPerPixel, y = in.y() * kTwipsPerPixel;
    return {along(x, c.fromTwipsWidth(std::abs(x))), along(y, c.fromTwipsHeight(std::abs(y)))};
}

void ImageCore::setPicture(forms::Picture v) {
    // Taken before the size changes, so that a smaller picture also clears what the larger one
    // covered.
    const QRect old = pixelRect();
    picture_ = std::move(v);
    // An image that does not stretch takes the size of its picture.
    if (!picture_.Empty()) {
        const QSize s = ImageOf(picture_).size();
        width = s.width() * kTwipsPerPixel;
        height = s.height() * kTwipsPerPixel;
    }
    // placeChanged would not do here: it skips an unchanged rectangle, but a new picture of the
    // same size still has to be drawn.
    if (shown) form_.client()->update(old.united(pixelRect()));
}

std::unique_ptr<ControlCore> ImageCore::clone(std::int16_t index) const {
    // The row carries no picture, so the constructor loads no file. The picture is then assigned
    // directly, because setPicture would replace a Width or Height set by the program with the
    // picture's own size.
    row::Image r{.Name = name_, .Index = index};
    auto c = std::make_unique<ImageCore>(form_, r);
    c->place(static_cast<float>(left), static_cast<float>(top), static_cast<float>(width), static_cast<float>(height), false);
    c->picture_ = picture_;
    return c;
}

const KindDecl& ImageCore::Declaration() {
    using I = ImageCore;
    using R = row::Image;
    static constexpr auto properties = DeclareProperties({
        {"Picture", PropertyType::Picture, FromRow<&R::Picture>,
         By<I>([](const I& i) { return i.picture_; }, [](I& i, forms::Picture v) { i.setPicture(std::move(v)); }),
         "图像显示的图片；换了图片，图像的大小就变成图片的大小。"},
    }, PlacedCore::Properties<R>());
    static constexpr EventDecl own[] = {
        {"Click", "",
         "在图像上单击鼠标左键时发生，在 MouseUp 之后；图像没有任何鼠标事件的处理程序时，单击算在下面的窗体上。"},
    };
    static constexpr auto events = DeclareEvents(own, kPointerEvents);
    static constexpr MethodDecl methods[] = {
        {"Move", "左, 上[, 宽, 高]", "把图像移到新的位置，也可以同时改变大小。"},
        {"Refresh", "", "立刻重画图像所在的地方，不等处理程序结束。"},
    };
    // Static, so the reference returned stays valid after the call.
    static constexpr KindDecl kind{
        .name = "Image",
        .chinese = "图像",
        .row = "row::Image",
        .properties = properties,
        .events = events,
        .methods = methods,
        .build = Build<R>(),
    };
    return kind;
}

}  // namespace forms::detail
