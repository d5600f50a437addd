// An image: a picture painted by the form over its drawing.
#pragma once

#include "controls/control.h"

namespace forms::detail {

// Graphical controls: painted by the form's client over its drawing.
class ImageCore final : public PlacedCore, public PointerSink {
public:
    static const KindDecl& Declaration();
    const KindDecl& Kind() const override { return Declaration(); }

    ImageCore(FormImpl& form, const row::Image& r);
    bool isGraphic() const override { return true; }
    void paint(QImage& target, QPoint origin) const override;
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;

    // The form's client hands it the mouse over it, where a handler waits.
    bool takesPointer() const override { return pointerBound(); }
    bool handles(MouseKind kind) const override { return pointerBound(kind); }
    void raisePointer(MouseKind kind, const MouseArgs& args) override { raisePointerEvent(kind, args); }
    QPointF pointerScale(QPointF clientPixels) const override;
    const void* pointerOwner() const override { return static_cast<const ControlCore*>(this); }

private:
    void setPicture(forms::Picture v);
    forms::Picture picture_;
};

template <>
struct KindOf<row::Image> {
    using Core = ImageCore;
    using Handle = forms::Image;
};

}  // namespace forms::detail
