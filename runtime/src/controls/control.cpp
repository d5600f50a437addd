// What every control shares, and the handles' own calls on a placed control
// and on a control array.
#include <stdexcept>

#include "controls/control.h"
#include "form_impl.h"
#include "runtime.h"

namespace forms {

using namespace detail;

void PlacedControl::Move(float left, float top) { coreOf(*this).move(left, top, std::nullopt, std::nullopt); }
void PlacedControl::Move(float left, float top, float width, float height) {
    coreOf(*this).move(left, top, width, height);
}
void PlacedControl::Refresh() { coreOf(*this).refresh(); }

void ControlArrayBase::Load(std::int16_t index) { form_.loadElement(*this, index); }
void ControlArrayBase::Unload(std::int16_t index) { form_.unloadElement(*this, index); }
Control& ControlArrayBase::Element(std::int16_t index) const {
    auto it = elements_.find(index);
    if (it == elements_.end())
        throw std::out_of_range(name_ + "(" + std::to_string(index) + ") is not loaded");
    return *it->second;
}

}  // namespace forms

namespace forms::detail {

ControlCore::~ControlCore() { Runtime::get().forget(this); }

std::string ControlCore::describe() const {
    return index_ == kNoIndex ? name_ : name_ + "(" + std::to_string(index_) + ")";
}

std::unique_ptr<ControlCore> ControlCore::clone(std::int16_t) const {
    throw std::logic_error(describe() + " cannot be copied into a new element");
}

void ControlCore::move(double, double, std::optional<double>, std::optional<double>) {
    throw std::logic_error(describe() + " has no Move");
}

void ControlCore::refresh() {
    QRect r = pixelRect();
    if (!r.isEmpty() && form_.client()->isVisible()) form_.client()->repaint(r);
}

void ControlCore::raiseClick(const Event<>& own) {
    if (array)
        array->Click.Raise(index_);
    else
        own.Raise();
}

QRect PlacedCore::pixelRect() const {
    const int x = ToPixels(left), y = ToPixels(top);
    return {x, y, ToPixels(left + width) - x, ToPixels(top + height) - y};
}

double PlacedCore::leftInScale() const { return form_.canvas().fromTwipsX(left); }
double PlacedCore::topInScale() const { return form_.canvas().fromTwipsY(top); }
double PlacedCore::widthInScale() const { return form_.canvas().fromTwipsWidth(width); }
double PlacedCore::heightInScale() const { return form_.canvas().fromTwipsHeight(height); }

// A counting loop writes Left or Top far more often than the box changes
// pixel: such a write only stores the number.
void PlacedCore::setEdge(bool across, double v) {
    const Canvas& c = form_.canvas();
    double& pos = across ? left : top;
    const double extent = across ? width : height;
    const double twips = across ? c.toTwipsX(v) : c.toTwipsY(v);
    const bool samePixels = keepsPixels(across ? keptX_ : keptY_, pos, extent, twips);
    const QRect old = samePixels ? QRect() : pixelRect();
    pos = twips;
    if (!samePixels) placeChanged(old);
}

void PlacedCore::setWidth(double v) {
    const QRect old = pixelRect();
    if (v < 0) throw NoResult(describe() + ".Width cannot be negative");
    width = form_.canvas().toTwipsWidth(v);
    placeChanged(old);
}

void PlacedCore::setHeight(double v) {
    const QRect old = pixelRect();
    if (v < 0) throw NoResult(describe() + ".Height cannot be negative");
    height = form_.canvas().toTwipsHeight(v);
    placeChanged(old);
}

void PlacedCore::setVisible(bool v) {
    if (shown == v) return;
    shown = v;
    visibilityChanged();
}

// The spans hold only twips that round to their pixels, so they need no
// resetting when the place or size changes some other way: a stale span no
// longer holds the current edge, and the pixels are worked out again.
bool PlacedCore::keepsPixels(KeptSpans& kept, double pos, double extent, double twips) {
    const double far = twips + extent, farNow = pos + extent;
    if (kept.near.holds(twips) && kept.near.holds(pos) && kept.far.holds(far) && kept.far.holds(farNow)) return true;
    const int near = ToPixels(twips), farPixel = ToPixels(far);
    if (near != ToPixels(pos) || farPixel != ToPixels(farNow)) return false;
    kept = {SpanOfPixel(near), SpanOfPixel(farPixel)};
    return true;
}

void PlacedCore::move(double l, double t, std::optional<double> w, std::optional<double> h) {
    const Canvas& c = form_.canvas();
    const QRect old = pixelRect();
    left = c.toTwipsX(l);
    top = c.toTwipsY(t);
    if (w) width = c.toTwipsWidth(*w);
    if (h) height = c.toTwipsHeight(*h);
    placeChanged(old);
}

void PlacedCore::place(float l, float t, float w, float h, bool visible) {
    left = l;
    top = t;
    width = w;
    height = h;
    shown = visible;
}

void PlacedCore::placeChanged(QRect oldPixels) {
    const QRect now = pixelRect();
    if (now == oldPixels) return;
    if (shown) form_.client()->update(oldPixels.united(now));
}

void PlacedCore::visibilityChanged() { form_.client()->update(pixelRect()); }

// ---------------------------------------------------------------- windowed controls

// An unloaded element takes its widget with it.
WidgetCore::~WidgetCore() { delete w_; }

void WidgetCore::attach(QWidget* w, int tabIndex, const std::optional<forms::Font>& font) {
    w_ = w;
    tab_ = tabIndex;
    w->setParent(form_.client());
    w->setFont(form_.fontFor(font));
    w->setGeometry(pixelRect());
    w->setVisible(shown);
    w->setObjectName(ToQString(describe()));
}

void WidgetCore::placeChanged(QRect oldPixels) {
    const QRect now = pixelRect();
    if (now != oldPixels) w_->setGeometry(now);
}

void WidgetCore::visibilityChanged() { w_->setVisible(shown); }

void WidgetCore::refresh() {
    if (w_->isVisible()) w_->repaint();
}

}  // namespace forms::detail
