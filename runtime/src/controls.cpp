// The controls: the handles programs use and the widgets behind them.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <cmath>
#include <stdexcept>

#include "impl.h"

namespace forms {

using namespace detail;

namespace {
ControlCore& coreOf(const Control& c) { return static_cast<ControlCore&>(c.Core()); }
}  // namespace

// ---------------------------------------------------------------- handles

void PlacedControl::Move(float left, float top) { coreOf(*this).move(left, top, std::nullopt, std::nullopt); }
void PlacedControl::Move(float left, float top, float width, float height) {
    coreOf(*this).move(left, top, width, height);
}
void PlacedControl::Refresh() { coreOf(*this).refresh(); }

DrawingSurface::DrawingSurface(detail::Core& core, detail::SurfaceCore& surface)
    : ScaleLeft(core), ScaleTop(core), ScaleWidth(core), ScaleHeight(core), DrawWidth(core), DrawStyle(core),
      DrawMode(core), CurrentX(core), CurrentY(core), surface_(surface) {}

namespace {
detail::BoxKind kindOf(Box b) {
    switch (b) {
        case Box::B: return detail::BoxKind::Box;
        case Box::BF: return detail::BoxKind::Filled;
        default: return detail::BoxKind::None;
    }
}
}  // namespace

void DrawingSurface::Cls() { surface_.showNow(surface_.canvas().cls()); }
void DrawingSurface::PSet(Point at, Color color) { surface_.showNow(surface_.canvas().pset(at.X, at.Y, color)); }
void DrawingSurface::Line(Point from, Point to, Color color, Box kind) {
    surface_.showNow(surface_.canvas().line(from.X, from.Y, to.X, to.Y, color, kindOf(kind)));
}
void DrawingSurface::Line(Point from, StepPoint to, Color color, Box kind) {
    Line(from, Point{from.X + to.X, from.Y + to.Y}, color, kind);
}
void DrawingSurface::LineTo(Point to, Color color) {
    Canvas& c = surface_.canvas();
    surface_.showNow(c.line(c.currentX, c.currentY, to.X, to.Y, color, detail::BoxKind::None));
}
void DrawingSurface::Circle(Point centre, float radius, Color color) {
    surface_.showNow(surface_.canvas().circle(centre.X, centre.Y, radius, color));
}
void DrawingSurface::Print(const std::string& text) {
    surface_.showNow(surface_.canvas().print(text, surface_.font(), surface_.foreColor()));
}
void DrawingSurface::Print() { surface_.showNow(surface_.canvas().newLine(surface_.font())); }
void DrawingSurface::Scale() { surface_.canvas().resetScale(); }

void CommandButton::SetFocus() {
    if (QWidget* w = coreOf(*this).widget()) w->setFocus(Qt::OtherFocusReason);
}

void ComboBox::AddItem(const std::string& item) { static_cast<ComboBoxCore&>(coreOf(*this)).addItem(item); }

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

namespace {
double boolNumber(bool b) { return b ? -1.0 : 0.0; }
Color colorArg(double v) { return static_cast<Color>(static_cast<std::int64_t>(v)); }

// A label is painted by its form once the program waits for events again,
// not by a repaint that drawing or a moved picture box forces meanwhile.
void PaintWhenIdle(QWidget* w) {
    if (Runtime::get().handlerDepth == 0 || !w->updatesEnabled()) return;
    w->setUpdatesEnabled(false);
    QTimer::singleShot(0, w, [w] { w->setUpdatesEnabled(true); });
}
}  // namespace

// ---------------------------------------------------------------- surfaces

void SurfaceCore::showNow(QRect canvasPixels) {
    SurfaceWidget& w = surfaceWidget();
    if (canvasPixels.isEmpty() || !w.isVisible()) return;
    w.repaint(w.toWidget(canvasPixels));
}

// The canvas is fetched only for its own properties: a picture box's Left and
// Top pass here on every write.
bool SurfaceCore::getSurfaceNumber(Prop p, double& v) {
    switch (p) {
        case Prop::ScaleLeft: v = canvas().scaleLeft(); return true;
        case Prop::ScaleTop: v = canvas().scaleTop(); return true;
        case Prop::ScaleWidth: v = canvas().scaleWidth(); return true;
        case Prop::ScaleHeight: v = canvas().scaleHeight(); return true;
        case Prop::DrawWidth: v = canvas().drawWidth; return true;
        case Prop::DrawStyle: v = canvas().drawStyle; return true;
        case Prop::DrawMode: v = canvas().drawMode; return true;
        case Prop::CurrentX: v = canvas().currentX; return true;
        case Prop::CurrentY: v = canvas().currentY; return true;
        default: return false;
    }
}

bool SurfaceCore::putSurfaceNumber(Prop p, double v) {
    switch (p) {
        case Prop::ScaleLeft: canvas().setScaleLeft(v); return true;
        case Prop::ScaleTop: canvas().setScaleTop(v); return true;
        case Prop::ScaleWidth:
            if (v == 0) throw NoResult("ScaleWidth cannot be 0");
            canvas().setScaleWidth(v);
            return true;
        case Prop::ScaleHeight:
            if (v == 0) throw NoResult("ScaleHeight cannot be 0");
            canvas().setScaleHeight(v);
            return true;
        case Prop::DrawWidth:
            if (v < 1 || v > 32767) throw NoResult("DrawWidth must be 1 to 32767, not " + NumberToText(v));
            canvas().drawWidth = static_cast<int>(v);
            return true;
        case Prop::DrawStyle:
            if (v < 0 || v > 6) throw NoResult("DrawStyle must be 0 to 6, not " + NumberToText(v));
            canvas().drawStyle = static_cast<int>(v);
            return true;
        case Prop::DrawMode:
            if (v < 1 || v > 16) throw NoResult("DrawMode must be 1 to 16, not " + NumberToText(v));
            canvas().drawMode = static_cast<int>(v);
            return true;
        case Prop::CurrentX: canvas().currentX = v; return true;
        case Prop::CurrentY: canvas().currentY = v; return true;
        default: return false;
    }
}

// ---------------------------------------------------------------- control basics

namespace {
// The least twips whose pixel is `pixel` or more. Rounding moves it off
// (pixel - 0.5) * 15 by a few doubles at most, so a few steps find it.
double FirstTwipsOf(int pixel) {
    double t = (pixel - 0.5) * kTwipsPerPixel;
    if (ToPixels(t) < pixel) {
        do t = std::nextafter(t, HUGE_VAL);
        while (ToPixels(t) < pixel);
        return t;
    }
    for (double below = std::nextafter(t, -HUGE_VAL); ToPixels(below) >= pixel; below = std::nextafter(t, -HUGE_VAL))
        t = below;
    return t;
}
}  // namespace

PixelSpan SpanOfPixel(int pixel) {
    constexpr int kFar = 100'000'000;  // well inside ToPixels' clamp
    if (pixel <= -kFar || pixel >= kFar) return {};
    return {FirstTwipsOf(pixel), FirstTwipsOf(pixel + 1)};
}

ControlCore::~ControlCore() = default;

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

double PlacedCore::getNumber(Prop p) const {
    const Canvas& c = form_.canvas();
    switch (p) {
        case Prop::Left: return c.fromTwipsX(left);
        case Prop::Top: return c.fromTwipsY(top);
        case Prop::Width: return c.fromTwipsWidth(width);
        case Prop::Height: return c.fromTwipsHeight(height);
        case Prop::Visible: return boolNumber(shown);
        default: return ControlCore::getNumber(p);
    }
}

void PlacedCore::putNumber(Prop p, double v) {
    const Canvas& c = form_.canvas();
    // A counting loop writes Left or Top far more often than the box changes
    // pixel: such a write only stores the number.
    if (p == Prop::Left || p == Prop::Top) {
        const bool across = p == Prop::Left;
        double& pos = across ? left : top;
        const double extent = across ? width : height;
        const double twips = across ? c.toTwipsX(v) : c.toTwipsY(v);
        const bool samePixels = keepsPixels(across ? keptX_ : keptY_, pos, extent, twips);
        const QRect old = samePixels ? QRect() : pixelRect();
        pos = twips;
        if (!samePixels) placeChanged(old);
        return;
    }
    const QRect old = pixelRect();
    switch (p) {
        case Prop::Width:
            if (v < 0) throw NoResult(describe() + ".Width cannot be negative");
            width = c.toTwipsWidth(v);
            break;
        case Prop::Height:
            if (v < 0) throw NoResult(describe() + ".Height cannot be negative");
            height = c.toTwipsHeight(v);
            break;
        case Prop::Visible:
            if (shown != (v != 0)) {
                shown = v != 0;
                visibilityChanged();
            }
            return;
        default: ControlCore::putNumber(p, v); return;
    }
    placeChanged(old);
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

double WidgetCore::getNumber(Prop p) const {
    if (p == Prop::Enabled) return boolNumber(w_->isEnabled());
    return PlacedCore::getNumber(p);
}

void WidgetCore::putNumber(Prop p, double v) {
    if (p == Prop::Enabled) {
        w_->setEnabled(v != 0);
        return;
    }
    PlacedCore::putNumber(p, v);
}

void WidgetCore::placeChanged(QRect oldPixels) {
    const QRect now = pixelRect();
    if (now != oldPixels) w_->setGeometry(now);
}

void WidgetCore::visibilityChanged() { w_->setVisible(shown); }

void WidgetCore::refresh() {
    if (w_->isVisible()) w_->repaint();
}

// ---- CommandButton

ButtonCore::ButtonCore(FormImpl& form, const row::CommandButton& r)
    : WidgetCore(form, r.Name, r.Index), isDefault(r.Default), isCancel(r.Cancel), row_(r) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    auto* b = new QPushButton(ToQString(r.Caption));
    b->setAutoDefault(false);
    b->setDefault(r.Default);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setEnabled(r.Enabled);
    attach(b, r.TabIndex, r.Font);
    QObject::connect(b, &QPushButton::clicked, b, [this] { click(); });
}

QPushButton* ButtonCore::button() const { return static_cast<QPushButton*>(w_); }

void ButtonCore::click() { raiseClick(static_cast<CommandButton&>(handle()).Click); }

std::string ButtonCore::getText(Prop p) const {
    if (p == Prop::Caption) return FromQString(button()->text());
    return WidgetCore::getText(p);
}

void ButtonCore::putText(Prop p, std::string v) {
    if (p == Prop::Caption) {
        button()->setText(ToQString(v));
        return;
    }
    WidgetCore::putText(p, std::move(v));
}

std::unique_ptr<ControlCore> ButtonCore::clone(std::int16_t index) const {
    row::CommandButton r = row_;
    r.Index = index;
    r.Caption = getText(Prop::Caption);
    r.Left = static_cast<float>(left), r.Top = static_cast<float>(top);
    r.Width = static_cast<float>(width), r.Height = static_cast<float>(height);
    r.Visible = false;
    r.Default = r.Cancel = false;
    return std::make_unique<ButtonCore>(form_, r);
}

// ---- Label

LabelCore::LabelCore(FormImpl& form, const row::Label& r)
    : WidgetCore(form, r.Name, r.Index), alignment_(r.Alignment), borderStyle_(r.BorderStyle), back_(r.BackColor),
      fore_(r.ForeColor), autoSize_(r.AutoSize), wordWrap_(r.WordWrap) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    auto* l = new QLabel(ToQString(r.Caption));
    l->setTextFormat(Qt::PlainText);
    l->setFocusPolicy(Qt::NoFocus);
    attach(l, r.TabIndex, r.Font);
    restyle();
    fit();
}

QLabel* LabelCore::label() const { return static_cast<QLabel*>(w_); }

void LabelCore::restyle() {
    QLabel* l = label();
    Qt::Alignment h = alignment_ == 1 ? Qt::AlignRight : alignment_ == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    l->setAlignment(h | Qt::AlignTop);
    // A label wraps its caption within its width; only AutoSize without WordWrap keeps one line.
    l->setWordWrap(wordWrap_ || !autoSize_);
    if (borderStyle_ == 1) {
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setLineWidth(1);
    } else {
        l->setFrameStyle(QFrame::NoFrame);
    }
    // The caption starts right inside the border, as fit() measures it; the
    // toolkit would otherwise indent a framed label's text by half an "x".
    l->setIndent(0);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, ToQColor(back_));
    pal.setColor(QPalette::WindowText, ToQColor(fore_));
    l->setPalette(pal);
    l->setAutoFillBackground(true);
}

void LabelCore::fit() {
    if (!autoSize_) return;
    QLabel* l = label();
    const int frame = l->frameWidth();
    const QRect old = pixelRect();
    if (wordWrap_) {
        // Keeps its width, to the twip, and takes the height of the wrapped lines.
        int h = l->heightForWidth(old.width());
        if (h < 0) h = l->sizeHint().height();
        height = h * kTwipsPerPixel;
    } else {
        const QSize text = QFontMetrics(l->font()).size(0, l->text());
        width = (text.width() + 2 * frame) * kTwipsPerPixel;
        height = (text.height() + 2 * frame) * kTwipsPerPixel;
    }
    placeChanged(old);
}

double LabelCore::getNumber(Prop p) const {
    switch (p) {
        case Prop::AutoSize: return boolNumber(autoSize_);
        case Prop::WordWrap: return boolNumber(wordWrap_);
        case Prop::Alignment: return alignment_;
        case Prop::BorderStyle: return borderStyle_;
        case Prop::BackColor: return back_;
        case Prop::ForeColor: return fore_;
        default: return WidgetCore::getNumber(p);
    }
}

void LabelCore::putNumber(Prop p, double v) {
    switch (p) {
        case Prop::AutoSize: autoSize_ = v != 0; break;
        case Prop::WordWrap: wordWrap_ = v != 0; break;
        case Prop::Alignment: alignment_ = static_cast<int>(v); break;
        case Prop::BorderStyle: borderStyle_ = static_cast<int>(v); break;
        case Prop::BackColor: back_ = colorArg(v); break;
        case Prop::ForeColor: fore_ = colorArg(v); break;
        default: WidgetCore::putNumber(p, v); return;
    }
    PaintWhenIdle(label());
    restyle();
    fit();
}

std::string LabelCore::getText(Prop p) const {
    if (p == Prop::Caption) return FromQString(label()->text());
    return WidgetCore::getText(p);
}

void LabelCore::putText(Prop p, std::string v) {
    if (p != Prop::Caption) return WidgetCore::putText(p, std::move(v));
    PaintWhenIdle(label());
    label()->setText(ToQString(v));
    fit();
}

// ---- PictureBox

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

// ---- CheckBox

namespace {
// The whole box takes a click, also the blank part right of its caption.
class WholeCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

    // A caption wider than the box wraps onto further lines, centred as a
    // block beside the indicator, instead of being cut off after one line.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        const QString caption = opt.text;
        opt.text.clear();
        opt.state &= ~QStyle::State_HasFocus;  // the focus frame goes round the caption, below
        style()->drawControl(QStyle::CE_CheckBox, &opt, &p, this);
        const QRect room = style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, this);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        const QRect text = p.boundingRect(room, flags, caption) & room;
        p.drawText(room, flags, caption);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = text.adjusted(-1, 0, 1, 0);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
    }
};

// Grey (2) only when code asks for it: a tristate box would let user clicks cycle through grey.
void ShowValue(QCheckBox* b, std::int16_t value) {
    b->setTristate(value == 2);
    b->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}
}  // namespace

CheckBoxCore::CheckBoxCore(FormImpl& form, const row::CheckBox& r) : WidgetCore(form, r.Name, r.Index), value_(r.Value) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    auto* b = new WholeCheckBox(ToQString(r.Caption));
    ShowValue(b, r.Value);
    b->setEnabled(r.Enabled);
    b->setFocusPolicy(Qt::StrongFocus);
    attach(b, r.TabIndex, r.Font);
    QObject::connect(b, &QCheckBox::clicked, b, [this, b](bool checked) {
        b->setTristate(false);  // a grey box goes on to checked, then toggles
        value_ = checked ? 1 : 0;
        raiseClick(static_cast<CheckBox&>(handle()).Click);
    });
}

QCheckBox* CheckBoxCore::box() const { return static_cast<QCheckBox*>(w_); }

double CheckBoxCore::getNumber(Prop p) const {
    if (p == Prop::Value) return value_;
    return WidgetCore::getNumber(p);
}

void CheckBoxCore::putNumber(Prop p, double v) {
    if (p != Prop::Value) return WidgetCore::putNumber(p, v);
    if (v < 0 || v > 2) throw NoResult(describe() + ".Value must be 0, 1 or 2, not " + NumberToText(v));
    const auto value = static_cast<std::int16_t>(v);
    if (value == value_) return;
    value_ = value;
    {
        const QSignalBlocker quiet(box());
        ShowValue(box(), value);
    }
    // A new value set by code raises Click before the assignment returns.
    raiseClick(static_cast<CheckBox&>(handle()).Click);
}

std::string CheckBoxCore::getText(Prop p) const {
    if (p == Prop::Caption) return FromQString(box()->text());
    return WidgetCore::getText(p);
}

void CheckBoxCore::putText(Prop p, std::string v) {
    if (p != Prop::Caption) return WidgetCore::putText(p, std::move(v));
    box()->setText(ToQString(v));
}

// ---- ComboBox

ComboBoxCore::ComboBoxCore(FormImpl& form, const row::ComboBox& r) : WidgetCore(form, r.Name, r.Index) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    auto* c = new QComboBox;
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setEnabled(r.Enabled);
    c->setFocusPolicy(Qt::StrongFocus);
    // The field lays its text out at once: in the form's font, not first in the
    // toolkit's default one, whose search for Chinese glyphs slows the start.
    attach(c, r.TabIndex, r.Font);
    c->setEditText(ToQString(r.Text));
    // Leaving the field would pick the item the typed text spells and report it
    // as chosen; typing is never a choice, so the field keeps the text as typed.
    QObject::disconnect(c->lineEdit(), &QLineEdit::editingFinished, c, nullptr);
    // Only an item chosen from the list raises Click; typing raises nothing.
    QObject::connect(c, &QComboBox::activated, c, [this](int) { raiseClick(static_cast<ComboBox&>(handle()).Click); });
}

QComboBox* ComboBoxCore::combo() const { return static_cast<QComboBox*>(w_); }

void ComboBoxCore::addItem(const std::string& item) {
    QComboBox* c = combo();
    const QString text = c->currentText();
    const int current = c->currentIndex();
    const QSignalBlocker quiet(c);
    c->addItem(ToQString(item));
    // Adding the first item must not put it into the text field.
    if (c->currentIndex() != current) c->setCurrentIndex(current);
    c->setEditText(text);
}

std::string ComboBoxCore::getText(Prop p) const {
    if (p == Prop::Text) return FromQString(combo()->currentText());
    return WidgetCore::getText(p);
}

void ComboBoxCore::putText(Prop p, std::string v) {
    if (p != Prop::Text) return WidgetCore::putText(p, std::move(v));
    combo()->setEditText(ToQString(v));
}

// ---------------------------------------------------------------- graphical controls

// ---- Image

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

// ---- Shape

ShapeCore::ShapeCore(FormImpl& form, const row::ShapeControl& r) : PlacedCore(form, r.Name, r.Index) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    look_.shape = r.Shape;
    look_.backColor = r.BackColor;
    look_.opaqueBack = r.BackStyle == 1;
    look_.borderColor = r.BorderColor;
    look_.borderWidth = r.BorderWidth;
    look_.fillColor = r.FillColor;
    look_.filled = r.FillStyle == 0;
    look_.drawMode = r.DrawMode;
}

void ShapeCore::paint(QImage& target, QPoint origin) const { PaintShape(target, pixelRect().translated(-origin), look_); }

double ShapeCore::getNumber(Prop p) const {
    switch (p) {
        case Prop::Shape: return look_.shape;
        case Prop::BackColor: return look_.backColor;
        case Prop::BackStyle: return look_.opaqueBack ? 1 : 0;
        case Prop::BorderColor: return look_.borderColor;
        case Prop::BorderWidth: return look_.borderWidth;
        case Prop::FillColor: return look_.fillColor;
        case Prop::FillStyle: return look_.filled ? 0 : 1;
        case Prop::DrawMode: return look_.drawMode;
        default: return PlacedCore::getNumber(p);
    }
}

void ShapeCore::putNumber(Prop p, double v) {
    const int n = static_cast<int>(v);
    switch (p) {
        case Prop::Shape:
            if (n < 0 || n > 5) throw NoResult(describe() + ".Shape must be 0 to 5, not " + NumberToText(v));
            look_.shape = n;
            break;
        case Prop::BackColor: look_.backColor = colorArg(v); break;
        case Prop::BackStyle: look_.opaqueBack = n == 1; break;
        case Prop::BorderColor: look_.borderColor = colorArg(v); break;
        case Prop::BorderWidth: look_.borderWidth = std::max(1, n); break;
        case Prop::FillColor: look_.fillColor = colorArg(v); break;
        case Prop::FillStyle: look_.filled = n == 0; break;
        case Prop::DrawMode:
            if (n < 1 || n > 16) throw NoResult(describe() + ".DrawMode must be 1 to 16, not " + NumberToText(v));
            look_.drawMode = n;
            break;
        default: PlacedCore::putNumber(p, v); return;
    }
    if (shown) form_.client()->update(pixelRect());
}

std::unique_ptr<ControlCore> ShapeCore::clone(std::int16_t index) const {
    row::ShapeControl r{.Name = name_, .Index = index};
    auto c = std::make_unique<ShapeCore>(form_, r);
    c->place(static_cast<float>(left), static_cast<float>(top), static_cast<float>(width), static_cast<float>(height), false);
    c->look_ = look_;
    return c;
}

// ---- Line

LineCore::LineCore(FormImpl& form, const row::Line& r)
    : ControlCore(form, r.Name, r.Index), x1_(r.X1), y1_(r.Y1), x2_(r.X2), y2_(r.Y2), color_(r.BorderColor),
      width_(r.BorderWidth), mode_(r.DrawMode), shown_(r.Visible) {}

QPoint LineCore::pixel(double xTwips, double yTwips) const { return {ToPixels(xTwips), ToPixels(yTwips)}; }

QRect LineCore::pixelRect() const {
    const int pad = width_ / 2 + 2;
    return QRect(pixel(x1_, y1_), pixel(x2_, y2_)).normalized().adjusted(-pad, -pad, pad, pad);
}

void LineCore::paint(QImage& target, QPoint origin) const {
    PaintLine(target, pixel(x1_, y1_) - origin, pixel(x2_, y2_) - origin, color_, width_, mode_);
}

double LineCore::getNumber(Prop p) const {
    const Canvas& c = form_.canvas();
    switch (p) {
        case Prop::X1: return c.fromTwipsX(x1_);
        case Prop::Y1: return c.fromTwipsY(y1_);
        case Prop::X2: return c.fromTwipsX(x2_);
        case Prop::Y2: return c.fromTwipsY(y2_);
        case Prop::BorderColor: return color_;
        case Prop::BorderWidth: return width_;
        case Prop::DrawMode: return mode_;
        case Prop::Visible: return boolNumber(shown_);
        default: return ControlCore::getNumber(p);
    }
}

void LineCore::putNumber(Prop p, double v) {
    const Canvas& c = form_.canvas();
    const QRect old = pixelRect();
    switch (p) {
        case Prop::X1: x1_ = c.toTwipsX(v); break;
        case Prop::Y1: y1_ = c.toTwipsY(v); break;
        case Prop::X2: x2_ = c.toTwipsX(v); break;
        case Prop::Y2: y2_ = c.toTwipsY(v); break;
        case Prop::BorderColor: color_ = colorArg(v); break;
        case Prop::BorderWidth: width_ = std::max(1, static_cast<int>(v)); break;
        case Prop::DrawMode:
            if (v < 1 || v > 16) throw NoResult(describe() + ".DrawMode must be 1 to 16, not " + NumberToText(v));
            mode_ = static_cast<int>(v);
            break;
        case Prop::Visible: shown_ = v != 0; break;
        default: ControlCore::putNumber(p, v); return;
    }
    form_.client()->update(old.united(pixelRect()));
}

std::unique_ptr<ControlCore> LineCore::clone(std::int16_t index) const {
    row::Line r{.Name = name_, .Index = index, .BorderColor = color_, .BorderWidth = width_, .DrawMode = mode_, .Visible = false};
    auto c = std::make_unique<LineCore>(form_, r);
    c->x1_ = x1_, c->y1_ = y1_, c->x2_ = x2_, c->y2_ = y2_;
    return c;
}

// ---------------------------------------------------------------- timers and menus

TimerCore::TimerCore(FormImpl& form, const row::TimerControl& r)
    : ControlCore(form, r.Name, r.Index), timer_(new QTimer), interval_(r.Interval), enabled_(r.Enabled) {
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { fire(); });
}

TimerCore::~TimerCore() { delete timer_; }

bool TimerCore::running() const { return started_ && enabled_ && interval_ > 0; }

void TimerCore::update() {
    if (running() && Runtime::get().realTimers && !Runtime::get().ended) {
        if (!timer_->isActive() || timer_->interval() != interval_) timer_->start(interval_);
    } else {
        timer_->stop();
    }
}

void TimerCore::start() {
    started_ = true;
    update();
}

void TimerCore::stop() {
    started_ = false;
    timer_->stop();
}

void TimerCore::fire() {
    const Runtime& rt = Runtime::get();
    // A message box is up: its ticks are dropped, not queued.
    if (rt.ended || rt.modalDepth > 0 || !running()) return;
    if (array)
        array->Timer.Raise(index_);
    else
        static_cast<TimerControl&>(handle()).Timer.Raise();
}

double TimerCore::getNumber(Prop p) const {
    switch (p) {
        case Prop::Enabled: return boolNumber(enabled_);
        case Prop::Interval: return interval_;
        default: return ControlCore::getNumber(p);
    }
}

void TimerCore::putNumber(Prop p, double v) {
    switch (p) {
        case Prop::Enabled:
            if (enabled_ == (v != 0)) return;
            enabled_ = v != 0;
            break;
        case Prop::Interval:
            if (v < 0 || v > 65535) throw NoResult(describe() + ".Interval must be 0 to 65535, not " + NumberToText(v));
            interval_ = static_cast<int>(v);
            timer_->stop();  // a new interval starts counting afresh
            break;
        default: ControlCore::putNumber(p, v); return;
    }
    update();
}

MenuCore::MenuCore(FormImpl& form, const row::Menu& r, QMenuBar* bar, MenuCore* title)
    : ControlCore(form, r.Name, r.Index), checked_(r.Checked) {
    if (r.Level == 0) {
        menu_ = bar->addMenu(ToQString(r.Caption));
        action_ = menu_->menuAction();
    } else {
        if (!title) throw std::logic_error("menu item " + r.Name + " has no menu title above it");
        action_ = r.Caption == "-" ? title->menu()->addSeparator() : title->menu()->addAction(ToQString(r.Caption));
        action_->setCheckable(checked_);
        action_->setChecked(checked_);
        QObject::connect(action_, &QAction::triggered, action_, [this] { triggered(); });
    }
    action_->setObjectName(ToQString(describe()));
    action_->setEnabled(r.Enabled);
    action_->setVisible(r.Visible);
}

void MenuCore::triggered() {
    // The toolkit toggles a checkable item by itself; here only the program checks.
    action_->setCheckable(checked_);
    action_->setChecked(checked_);
    raiseClick(static_cast<Menu&>(handle()).Click);
}

double MenuCore::getNumber(Prop p) const {
    switch (p) {
        case Prop::Checked: return boolNumber(checked_);
        case Prop::Enabled: return boolNumber(action_->isEnabled());
        case Prop::Visible: return boolNumber(action_->isVisible());
        default: return ControlCore::getNumber(p);
    }
}

void MenuCore::putNumber(Prop p, double v) {
    switch (p) {
        case Prop::Checked:
            checked_ = v != 0;
            action_->setCheckable(checked_);
            action_->setChecked(checked_);
            return;
        // Disabling a title greys the whole menu: it cannot be opened.
        case Prop::Enabled: action_->setEnabled(v != 0); return;
        case Prop::Visible: action_->setVisible(v != 0); return;
        default: ControlCore::putNumber(p, v);
    }
}

std::string MenuCore::getText(Prop p) const {
    if (p == Prop::Caption) return FromQString(menu_ ? menu_->title() : action_->text());
    return ControlCore::getText(p);
}

void MenuCore::putText(Prop p, std::string v) {
    if (p != Prop::Caption) return ControlCore::putText(p, std::move(v));
    if (menu_)
        menu_->setTitle(ToQString(v));
    else
        action_->setText(ToQString(v));
}

}  // namespace forms::detail
