// A label: a caption that may fit its size to it.
#pragma once

#include "controls/control.h"

class QLabel;

namespace forms::detail {

class LabelCore final : public WidgetCore, public PointerSink {
public:
    static const KindDecl& Declaration();
    const KindDecl& Kind() const override { return Declaration(); }

    LabelCore(FormImpl& form, const row::Label& r);
    QLabel* label() const;

    bool takesPointer() const override { return pointerBound(); }
    bool handles(MouseKind kind) const override { return pointerBound(kind); }
    void raisePointer(MouseKind kind, const MouseArgs& args) override { raisePointerEvent(kind, args); }
    QPointF pointerScale(QPointF pixels) const override;
    const void* pointerOwner() const override { return static_cast<const ControlCore*>(this); }

private:
    void fit();  // AutoSize: the label follows its caption
    void restyle();
    void changed();  // a property of its look: shown once the handler is over
    void setCaption(std::string v);
    int alignment_ = 0, borderStyle_ = 0;
    Color back_, fore_;
    bool autoSize_ = false, wordWrap_ = false;
};

template <>
struct KindOf<row::Label> {
    using Core = LabelCore;
    using Handle = forms::Label;
};

}  // namespace forms::detail
