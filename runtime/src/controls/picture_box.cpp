// A picture box: a drawing surface of its own, with a picture behind the drawing.
#include <algorithm>

#include <QMouseEvent>

#include "controls/picture_box.h"
#include "form_impl.h"
#include "toolkit.h"

namespace forms::detail {

// Builds a picture box around one SurfaceWidget, whose canvas holds both the drawing and the
// picture behind it. The constructor places the control, makes and attaches the surface, and only
// then applies the scale and the picture, since both act through that surface. Later changes to
// Picture or AutoSize run through fitPicture, which may resize the box and pass the old rectangle
// to placeChanged. Mouse input enters through the surface's onMouse callback, and pointerScale
// turns its pixels into the box's own units.
PictureBoxCore::PictureBoxCore(FormImpl& form, const row::PictureBox& r)
    : WidgetCore(form, r.Name, r.Index), fore_(r.ForeColor), autoSize_(r.AutoSize) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    // The border is taken off both sides, so a box 100 pixels wide with BorderStyle 1 gets a
    // canvas 96 wide. The clamp to 0 below keeps a box thinner than its border from asking for a
    // negative size.
    const int border = r.BorderStyle == 1 ? 2 : 0;
    const QRect px = pixelRect();
    surface_ = new SurfaceWidget(nullptr, QSize(std::max(0, px.width() - 2 * border), std::max(0, px.height() - 2 * border)),
                                 r.BackColor, border);
    surface_->setFocusPolicy(Qt::StrongFocus);
    surface_->setAccessibleName(ToQString(r.Name));
    attach(surface_, r);
    // The position is in widget pixels and still includes the border; pointerScale takes that off.
    // The last argument tells whether the pointer is inside the widget, which it may not be while
    // a button is held and dragged out.
    surface_->onMouse = [this](QMouseEvent* e) {
        const QPointF at = e->position();
        PointerEvent(*this, *e, at, surface_->rect().contains(at.toPoint()));
    };
    // Each scale value is optional, and one that the row leaves out keeps what the canvas started
    // with.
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

// In the box's own scale, from the drawing's top-left inside the border.
QPointF PictureBoxCore::pointerScale(QPointF pixels) const {
    const Canvas& c = surface_->canvas;
    // With a border of 2, a pointer at pixel 12 is 10 pixels into the drawing. Those 10 become
    // twips first, because the canvas converts from twips to its own scale.
    const QPointF in = pixels - QPointF(surface_->border, surface_->border);
    return {c.fromTwipsX(in.x() * kTwipsPerPixel), c.fromTwipsY(in.y() * kTwipsPerPixel)};
}
QFont PictureBoxCore::font() const { return surface_->font(); }

// Runs after either Picture or AutoSize is set, and clears the drawing both times. With AutoSize
// on, the box becomes the image plus a border on each side: 100 pixels of image and a border of 2
// give 104 pixels, stored in twips. An empty picture leaves the size alone.
void PictureBoxCore::fitPicture() {
    surface_->canvas.setBackPicture(ImageOf(picture_));
    surface_->canvas.cls();
    if (autoSize_ && !picture_.Empty()) {
        // Taken before width and height change, because placeChanged compares the old rectangle
        // with the new one and repaints both.
        const QRect old = pixelRect();
        const QSize s = ImageOf(picture_).size();
        width = (s.width() + 2 * surface_->border) * kTwipsPerPixel;
        height = (s.height() + 2 * surface_->border) * kTwipsPerPixel;
        placeChanged(old);
    }
    surface_->update();
}

// The colour lives in the canvas alone, and the property reads it back from there. The whole
// canvas is then passed on to be shown, not just a part.
void PictureBoxCore::setBackColor(double v) {
    surface_->canvas.setBackColor(colorArg(v));
    showNow(QRect(QPoint(), surface_->canvas.pixelSize()));
}

void PictureBoxCore::placeChanged(QRect oldPixels) {
    const QRect now = pixelRect();
    if (now == oldPixels) return;
    QWidget* client = parentSurface();
    // With nothing on screen to refresh, moving the widget is enough.
    if (!shown || !client->isVisible()) {
        w_->setGeometry(now);
        return;
    }
    // Both places are repainted at once below, so the toolkit need not first
    // copy the opaque box's pixels across to its new place.
    w_->setAttribute(Qt::WA_OpaquePaintEvent, false);
    w_->setGeometry(now);
    w_->setAttribute(Qt::WA_OpaquePaintEvent, true);
    // Qt's repaint paints before it returns, where update would wait for the event loop. The
    // united rectangle covers the place left behind as well as the new one.
    client->repaint(oldPixels.united(now));
}

const KindDecl& PictureBoxCore::Declaration() {
    using P = PictureBoxCore;
    using R = row::PictureBox;
    // Picture and AutoSize name fitPicture as their follow-up step. ForeColor has none, because a
    // new colour leaves what is already drawn as it is.
    static constexpr auto properties = DeclareProperties({
        {"Picture", PropertyType::Picture, FromRow<&R::Picture>, Field<&P::picture_, &P::fitPicture>,
         "画在框里、位于所画内容下面的图片；清除绘图时它还在。"},
        {"BackColor", PropertyType::Colour, FromRow<&R::BackColor>,
         By<P>([](const P& p) { return p.surface_->canvas.backColor(); }, [](P& p, double v) { p.setBackColor(v); }),
         "框的背景颜色；设置它会用新颜色清除框里画的一切。"},
        {"ForeColor", PropertyType::Colour, FromRow<&R::ForeColor>, Field<&P::fore_>, "Print 在框里写字所用的颜色。"},
        {"AutoSize", PropertyType::Boolean, FromRow<&R::AutoSize>, Field<&P::autoSize_, &P::fitPicture>,
         "为 True 时框的大小随图片变化，正好放下图片和边框。"},
    }, WidgetCore::Properties<R>(),
       SurfaceCore::Properties<P>(Follows("框内绘图区的宽度，以缇为单位"), Follows("框内绘图区的高度，以缇为单位")));
    static constexpr EventDecl own[] = {
        {"Click", "", "在图片框里单击鼠标左键时发生，在 MouseUp 之后；没有 DoubleClick 处理程序时，双击的第二下也算一次单击。"},
    };
    static constexpr auto events = DeclareEvents(own, kPointerEvents, kFocusEvents);
    static constexpr MethodDecl methods[] = {
        {"Move", "左, 上[, 宽, 高]", "把图片框移到新的位置，也可以同时改变大小；移动立刻显示。"},
        {"Refresh", "", "立刻重画图片框，不等处理程序结束。"},
        {"Cls", "", "清除框里画的一切，只留下背景和图片，当前点回到左上角。"},
        {"PSet", "{x, y}, 颜色", "在 (x, y) 画一个点。"},
        {"Line", "{x1, y1}, {x2, y2}, 颜色[, B 或 BF]", "画一条线；加 B 画方框，加 BF 画实心方框；第二点可以用 Step(dx, dy) 相对第一点。"},
        {"LineTo", "{x, y}, 颜色", "从当前点画线到 (x, y)。"},
        {"Circle", "{x, y}, 半径, 颜色", "以 (x, y) 为圆心画一个圆。"},
        {"Print", "[文字]", "在当前点写一行文字，然后换到下一行；不给文字就只换行。"},
        {"Scale", "", "坐标回到以缇为单位、从左上角算起。"},
        {"SetFocus", "", "让图片框得到键盘焦点。"},
    };
    static constexpr KindDecl kind{
        .name = "PictureBox",
        .chinese = "图片框",
        .row = "row::PictureBox",
        .properties = properties,
        .events = events,
        .methods = methods,
        .build = Build<R>(),
    };
    return kind;
}

}  // namespace forms::detail
