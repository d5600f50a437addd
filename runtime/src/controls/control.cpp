// What every control shares, and the handles' own calls on a placed control
// and on a control array.
#include <stdexcept>

#include "controls/control.h"
#include "controls/group_box.h"
#include "form_impl.h"
#include "runtime.h"

namespace forms {

using namespace detail;

// Passing no size leaves Width and Height as they are. The numbers are in the control's own scale,
// which the core turns into twips.
void PlacedControl::Move(float left, float top) { coreOf(*this).move(left, top, std::nullopt, std::nullopt); }
void PlacedControl::Move(float left, float top, float width, float height) {
    coreOf(*this).move(left, top, width, height);
}
void PlacedControl::Refresh() { coreOf(*this).refresh(); }

void FocusControl::SetFocus() {
    // widget() is null for a control the form paints itself, so for such a control this does
    // nothing.
    if (QWidget* w = coreOf(*this).widget()) w->setFocus(Qt::OtherFocusReason);
}

void ControlArrayBase::Load(std::int16_t index) { form_.loadElement(*this, index); }
void ControlArrayBase::Unload(std::int16_t index) { form_.unloadElement(*this, index); }
Control& ControlArrayBase::Element(std::int16_t index) const {
    auto it = elements_.find(index);
    // A missing index raises an error that names the array and the index. find is used so that
    // asking for an element never adds one.
    if (it == elements_.end())
        throw NoResult("控件数组 " + name_ + " 里没有下标为 " + std::to_string(index) + " 的元素（还没有用 Load 加载）");
    return *it->second;
}

}  // namespace forms

namespace forms::detail {

// Events can be held in the runtime with this pointer in them, as the combo box does, so the
// runtime has to hear that the control is going.
ControlCore::~ControlCore() { Runtime::get().forget(this); }

void ControlCore::setHandle(std::unique_ptr<Control> h) {
    handle_ = std::move(h);
    // These three point into the object handle_ owns, so they must be looked up again with each
    // new handle or they would dangle. A null one means the handle lacks that group of events, and
    // the raise and bound methods below test for it first.
    keys_ = dynamic_cast<KeyEvents*>(handle_.get());
    focus_ = dynamic_cast<FocusEvents*>(handle_.get());
    pointer_ = dynamic_cast<PointerEvents*>(handle_.get());
}

std::string ControlCore::describe() const {
    // Element 3 of an array named opt is described as opt(3), and a control outside an array by
    // its name alone.
    return index_ == kNoIndex ? name_ : name_ + "(" + std::to_string(index_) + ")";
}

std::string ControlCore::described() const { return std::string(Kind().chinese) + " " + describe(); }

// A kind whose elements can be copied overrides this; for the others the request ends in an error.
std::unique_ptr<ControlCore> ControlCore::clone(std::int16_t) const {
    throw NoResult(described() + " 不能用 Load 复制出新的元素");
}

void ControlCore::move(double, double, std::optional<double>, std::optional<double>) {
    throw NoResult(described() + " 没有 Move 方法");
}

QWidget* ControlCore::parentSurface() const {
    if (container) return container->widget();
    return form_.client();
}

bool ControlCore::keysBound(bool release) const {
    if (!keys_) return false;
    if (release) return bound(keys_->KeyUp, &ControlArrayBase::KeyUp);
    return bound(keys_->KeyDown, &ControlArrayBase::KeyDown) || bound(keys_->KeyPress, &ControlArrayBase::KeyPress);
}

void ControlCore::raiseKeyDown(std::int16_t& code, std::int16_t shift) const {
    // The code travels by reference through raise, not as a copy, so a handler's change to it is
    // not lost on the way back to the caller.
    if (keys_) raise(keys_->KeyDown, &ControlArrayBase::KeyDown, code, shift);
}

void ControlCore::raiseKeyPress(std::int16_t& character) const {
    if (keys_) raise(keys_->KeyPress, &ControlArrayBase::KeyPress, character);
}

void ControlCore::raiseKeyUp(std::int16_t& code, std::int16_t shift) const {
    if (keys_) raise(keys_->KeyUp, &ControlArrayBase::KeyUp, code, shift);
}

void ControlCore::raiseFocus(bool got) const {
    if (!focus_) return;
    if (got)
        raise(focus_->GotFocus, &ControlArrayBase::GotFocus);
    else
        raise(focus_->LostFocus, &ControlArrayBase::LostFocus);
}

bool ControlCore::focusBound(bool got) const {
    if (!focus_) return false;
    return got ? bound(focus_->GotFocus, &ControlArrayBase::GotFocus) : bound(focus_->LostFocus, &ControlArrayBase::LostFocus);
}

bool ControlCore::pointerBound(MouseKind kind) const {
    if (!pointer_) return false;
    switch (kind) {
        case MouseKind::Down: return bound(pointer_->MouseDown, &ControlArrayBase::MouseDown);
        case MouseKind::Up: return bound(pointer_->MouseUp, &ControlArrayBase::MouseUp);
        case MouseKind::Move: return bound(pointer_->MouseMove, &ControlArrayBase::MouseMove);
        case MouseKind::Click: return bound(pointer_->Click, &ControlArrayBase::Click);
        case MouseKind::DoubleClick: return bound(pointer_->DoubleClick, &ControlArrayBase::DoubleClick);
    }
    // Reached only by a value that is none of the five kinds above.
    return false;
}

bool ControlCore::pointerBound() const {
    // One handler for one kind of mouse event is enough to make the answer true.
    for (MouseKind k : {MouseKind::Down, MouseKind::Up, MouseKind::Move, MouseKind::Click, MouseKind::DoubleClick})
        if (pointerBound(k)) return true;
    return false;
}

void ControlCore::raisePointerEvent(MouseKind kind, const MouseArgs& a) const {
    if (!pointer_) return;
    switch (kind) {
        case MouseKind::Down: raise(pointer_->MouseDown, &ControlArrayBase::MouseDown, a.button, a.shift, a.x, a.y); break;
        case MouseKind::Up: raise(pointer_->MouseUp, &ControlArrayBase::MouseUp, a.button, a.shift, a.x, a.y); break;
        case MouseKind::Move: raise(pointer_->MouseMove, &ControlArrayBase::MouseMove, a.button, a.shift, a.x, a.y); break;
        // Click and DoubleClick carry no button or position, so the arguments are dropped for
        // them.
        case MouseKind::Click: raise(pointer_->Click, &ControlArrayBase::Click); break;
        case MouseKind::DoubleClick: raise(pointer_->DoubleClick, &ControlArrayBase::DoubleClick); break;
    }
}

void ControlCore::refresh() {
    // The base pixelRect is empty, so a control without a place repaints nothing. repaint draws
    // before it returns, unlike the deferred update used when a place changes.
    QRect r = pixelRect();
    if (!r.isEmpty() && form_.client()->isVisible()) form_.client()->repaint(r);
}

QRect PlacedCore::pixelRect() const {
    const int x = ToPixels(left), y = ToPixels(top);
    // Both edges are rounded and the size is their difference, rather than rounding the width
    // itself. A box at 0 with width 100 and its neighbour at 100 then meet at the same pixel,
    // ToPixels(100), without a gap or an overlap.
    return {x, y, ToPixels(left + width) - x, ToPixels(top + height) - y};
}

namespace {
// Inside a group box places are twips: a canvas of no size that keeps no user scale.
const Canvas& Twips() {
    static const Canvas twips(QSize(0, 0), 0);
    return twips;
}
}  // namespace

const Canvas& PlacedCore::scale() const {
    // The container is only known once the box has been found by name, so until then the form's
    // scale answers. The constructors are not affected, because place() stores twips directly.
    if (container) [[unlikely]] return Twips();
    return form_.canvas();
}

double PlacedCore::leftInScale() const { return scale().fromTwipsX(left); }
double PlacedCore::topInScale() const { return scale().fromTwipsY(top); }
double PlacedCore::widthInScale() const { return scale().fromTwipsWidth(width); }
double PlacedCore::heightInScale() const { return scale().fromTwipsHeight(height); }

// A counting loop writes Left or Top far more often than the box changes
// pixel: such a write only stores the number.
void PlacedCore::setEdge(bool across, double v) {
    const Canvas& c = scale();
    double& pos = across ? left : top;
    const double extent = across ? width : height;
    const double twips = across ? c.toTwipsX(v) : c.toTwipsY(v);
    const bool samePixels = keepsPixels(across ? keptX_ : keptY_, pos, extent, twips);
    // pos refers to left or top itself, so the old rectangle has to be taken before the assignment
    // below. It is worked out only when the pixels change, which keeps the common write cheap.
    const QRect old = samePixels ? QRect() : pixelRect();
    pos = twips;
    if (!samePixels) placeChanged(old);
}

void PlacedCore::setWidth(double v) {
    const QRect old = pixelRect();
    // Refused before anything is stored, so after the error the control still has its old width.
    if (v < 0) throw NoResult(describe() + ".Width 不能是负数，这里是 " + NumberToText(v));
    width = scale().toTwipsWidth(v);
    placeChanged(old);
}

void PlacedCore::setHeight(double v) {
    const QRect old = pixelRect();
    if (v < 0) throw NoResult(describe() + ".Height 不能是负数，这里是 " + NumberToText(v));
    height = scale().toTwipsHeight(v);
    placeChanged(old);
}

void PlacedCore::setVisible(bool v) {
    // Writing the value it already has causes no repaint.
    if (shown == v) return;
    shown = v;
    visibilityChanged();
}

// The spans hold only twips that round to their pixels, so they need no
// resetting when the place or size changes some other way: a stale span no
// longer holds the current edge, and the pixels are worked out again.
bool PlacedCore::keepsPixels(KeptSpans& kept, double pos, double extent, double twips) {
    // Moving one edge moves the other with it, and the two may cross a pixel boundary at different
    // moments, so both are checked. For Left going from 100 to 101 with Width 50, the near span
    // must hold 100 and 101 and the far span 150 and 151.
    const double far = twips + extent, farNow = pos + extent;
    if (kept.near.holds(twips) && kept.near.holds(pos) && kept.far.holds(far) && kept.far.holds(farNow)) return true;
    const int near = ToPixels(twips), farPixel = ToPixels(far);
    // A write that changes a pixel leaves the spans alone; the next one that stays within its
    // pixels renews them.
    if (near != ToPixels(pos) || farPixel != ToPixels(farNow)) return false;
    kept = {SpanOfPixel(near), SpanOfPixel(farPixel)};
    return true;
}

void PlacedCore::move(double l, double t, std::optional<double> w, std::optional<double> h) {
    const Canvas& c = scale();
    const QRect old = pixelRect();
    left = c.toTwipsX(l);
    top = c.toTwipsY(t);
    // A size left out keeps its twips exactly, with no trip through the scale. Position and size
    // are all stored before the single placeChanged, so the control goes to its new place in one
    // step.
    if (w) width = c.toTwipsWidth(*w);
    if (h) height = c.toTwipsHeight(*h);
    placeChanged(old);
}

// Takes the row's twips as they are and notifies nobody. Constructors call it before attach, which
// reads the rectangle and shown; placeChanged could not be used there, since a windowed control
// has no widget yet.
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
    // The old and new rectangles are repainted together, so the spot the control left is drawn
    // again too. A hidden control only keeps its new numbers.
    if (shown) form_.client()->update(oldPixels.united(now));
}

void PlacedCore::visibilityChanged() { form_.client()->update(pixelRect()); }

// ---------------------------------------------------------------- windowed controls

// An unloaded element takes its widget with it, unless its group box went first and took it along.
WidgetCore::~WidgetCore() { delete alive_.data(); }

void WidgetCore::attachWidget(QWidget* w, int tabIndex, const std::optional<forms::Font>& font) {
    w_ = w;
    // Qt deletes child widgets with their parent. This guarded pointer then turns null, and the
    // destructor's delete does nothing instead of freeing the widget twice.
    alive_ = w;
    tab_ = tabIndex;
    w->setParent(form_.client());
    w->setFont(form_.fontFor(font));
    w->setGeometry(pixelRect());
    // Has to follow setParent, because Qt hides a widget when its parent changes.
    w->setVisible(shown);
    w->setObjectName(ToQString(describe()));
}

void WidgetCore::placeChanged(QRect oldPixels) {
    const QRect now = pixelRect();
    // Done for a hidden widget as well, so that it appears in the right place when shown. Qt
    // repaints what the move uncovers, so no update of the client is needed.
    if (now != oldPixels) w_->setGeometry(now);
}

void WidgetCore::visibilityChanged() { w_->setVisible(shown); }

void WidgetCore::refresh() {
    // The widget repaints itself instead of a part of the client, because inside a group box its
    // rectangle is measured from the box. isVisible is also false when a parent is hidden.
    if (w_->isVisible()) w_->repaint();
}

}  // namespace forms::detail
