// What every control shares: its name and form, a place in twips for the
// placed ones, and a real widget for the windowed ones.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "forms/controls.h"
#include "pixels.h"

namespace forms::detail {

class FormImpl;

inline double boolNumber(bool b) { return b ? -1.0 : 0.0; }
inline Color colorArg(double v) { return static_cast<Color>(static_cast<std::int64_t>(v)); }

class ControlCore : public Core {
public:
    ControlCore(FormImpl& form, std::string name, std::int16_t index) : form_(form), name_(std::move(name)), index_(index) {}
    ~ControlCore() override;

    const std::string& name() const { return name_; }
    std::int16_t index() const { return index_; }
    FormImpl& form() const { return form_; }
    Control& handle() const { return *handle_; }
    void setHandle(std::unique_ptr<Control> h) { handle_ = std::move(h); }

    virtual QWidget* widget() const { return nullptr; }
    virtual bool isGraphic() const { return false; }
    // Paints a graphical control onto an image whose (0, 0) is at `origin` of the client.
    virtual void paint(QImage&, QPoint) const {}
    virtual QRect pixelRect() const { return {}; }  // in the client's pixels
    virtual bool visible() const { return false; }
    // A new element of the same kind with this one's properties, invisible.
    virtual std::unique_ptr<ControlCore> clone(std::int16_t index) const;
    virtual int tabIndex() const { return kNoTabIndex; }
    virtual bool takesFocus() const { return false; }
    virtual void move(double left, double top, std::optional<double> width, std::optional<double> height);
    virtual void refresh();
    virtual void start() {}  // the form is shown
    virtual void stop() {}   // the program ends

    ControlArrayBase* array = nullptr;  // when an element of a control array
    bool cloned = false;                // made by Load, not by the form table
    std::string describe() const override;

    // Raises a Click, on the array's handler for an element.
    void raiseClick(const Event<>& own);

protected:
    FormImpl& form_;
    std::string name_;
    std::int16_t index_;
    std::unique_ptr<Control> handle_;
};

// The runtime's side of a handle.
inline ControlCore& coreOf(const Control& c) { return static_cast<ControlCore&>(c.Core()); }

// Controls with a place on the form, kept in twips.
class PlacedCore : public ControlCore {
public:
    // Left, Top, Width and Height in the form's scale.
    static constexpr auto kProperties = DeclareProperties({
        {Prop::Left, PropertyType::Position}, {Prop::Top, PropertyType::Position},
        {Prop::Width, PropertyType::Position}, {Prop::Height, PropertyType::Position},
        {Prop::Visible, PropertyType::Boolean},
    });

    using ControlCore::ControlCore;
    double left = 0, top = 0, width = 0, height = 0;  // twips
    bool shown = true;

    QRect pixelRect() const override;
    bool visible() const override { return shown; }
    void move(double l, double t, std::optional<double> w, std::optional<double> h) override;

protected:
    double getNumber(Prop p) const override;
    void putNumber(Prop p, double v) override;
    void place(float l, float t, float w, float h, bool visible);
    // The place or visibility changed: show it (deferred, unless said otherwise).
    virtual void placeChanged(QRect oldPixels);
    virtual void visibilityChanged();

private:
    // The spans of the near and far edge's pixels along one axis, as the last
    // write that kept them found them: a counting loop's next write inside
    // both keeps its pixels too, with no rounding to do.
    struct KeptSpans {
        PixelSpan near, far;
    };
    bool keepsPixels(KeptSpans& kept, double pos, double extent, double twips);
    KeptSpans keptX_, keptY_;
};

// Windowed controls: real widgets.
class WidgetCore : public PlacedCore {
public:
    static constexpr auto kProperties = DeclareProperties({
        {Prop::Enabled, PropertyType::Boolean},
    }, PlacedCore::kProperties);

    using PlacedCore::PlacedCore;
    ~WidgetCore() override;
    QWidget* widget() const override { return w_; }
    int tabIndex() const override { return tab_; }
    void refresh() override;

protected:
    void attach(QWidget* w, int tabIndex, const std::optional<forms::Font>& font);
    void placeChanged(QRect oldPixels) override;
    void visibilityChanged() override;
    double getNumber(Prop p) const override;
    void putNumber(Prop p, double v) override;

    QWidget* w_ = nullptr;
    int tab_ = kNoTabIndex;
};

}  // namespace forms::detail
