// A picture box: a drawing surface of its own, with a picture behind the drawing.
#pragma once

#include "controls/control.h"
#include "surface.h"

namespace forms::detail {

class PictureBoxCore final : public WidgetCore, public SurfaceCore, public PointerSink {
public:
    static const KindDecl& Declaration();
    const KindDecl& Kind() const override { return Declaration(); }

    PictureBoxCore(FormImpl& form, const row::PictureBox& r);
    Canvas& canvas() override;
    SurfaceWidget& surfaceWidget() override { return *surface_; }
    QFont font() const override;
    Color foreColor() const override { return fore_; }
    bool takesFocus() const override { return true; }

    bool takesPointer() const override { return pointerBound(); }
    bool handles(MouseKind kind) const override { return pointerBound(kind); }
    void raisePointer(MouseKind kind, const MouseArgs& args) override { raisePointerEvent(kind, args); }
    QPointF pointerScale(QPointF pixels) const override;
    const void* pointerOwner() const override { return static_cast<const ControlCore*>(this); }

protected:
    // A moved picture box shows at once, also inside a running handler.
    void placeChanged(QRect oldPixels) override;

private:
    void fitPicture();
    void setBackColor(double v);
    SurfaceWidget* surface_;
    forms::Picture picture_;
    Color fore_;
    bool autoSize_ = false;
};

template <>
struct KindOf<row::PictureBox> {
    using Core = PictureBoxCore;
    using Handle = forms::PictureBox;
};

}  // namespace forms::detail
