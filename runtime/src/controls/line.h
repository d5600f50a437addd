// A line painted by the form over its drawing.
#pragma once

#include "canvas.h"
#include "controls/control.h"

namespace forms::detail {

class LineCore final : public ControlCore {
public:
    static const KindDecl& Declaration();
    const KindDecl& Kind() const override { return Declaration(); }

    LineCore(FormImpl& form, const row::Line& r);
    bool isGraphic() const override { return true; }
    bool visible() const override { return shown_; }
    QRect pixelRect() const override;
    void paint(QImage& target, QPoint origin) const override;
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;

private:
    QPoint pixel(double xTwips, double yTwips) const;
    // Changes the line and shows both where it was and where it is.
    template <class F>
    void change(F f);
    const Canvas& scale() const;  // the form's: X1 to Y2 are in its scale
    double x1_, y1_, x2_, y2_;  // twips
    Color color_;
    int width_, mode_;
    bool shown_;
};

template <>
struct KindOf<row::Line> {
    using Core = LineCore;
    using Handle = forms::Line;
};

}  // namespace forms::detail
