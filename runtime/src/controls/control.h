// What every control shares: its name and form, a place in twips for the
// placed ones, and a real widget for the windowed ones.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "forms/controls.h"
#include "input.h"
#include "kind.h"
#include "pixels.h"

namespace forms::detail {

class FormImpl;
class GroupBoxCore;

class ControlCore : public Core {
public:
    ControlCore(FormImpl& form, std::string name, std::int16_t index) : form_(form), name_(std::move(name)), index_(index) {}
    ~ControlCore() override;

    const std::string& name() const { return name_; }
    std::int16_t index() const { return index_; }
    FormImpl& form() const { return form_; }
    Control& handle() const { return *handle_; }
    void setHandle(std::unique_ptr<Control> h);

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
    virtual void tableBuilt() {}  // every row is built and in its container
    virtual void start() {}  // the form is shown
    virtual void stop() {}   // the program ends

    ControlArrayBase* array = nullptr;  // when an element of a control array
    bool cloned = false;                // made by Load, not by the form table
    std::string describe() const override;
    // The kind's name for a learner with the control's: 文本框 txtName.
    std::string described() const;

    // Raises one of its events, on the array's handler for an element.
    template <class... A, class... V>
    void raise(const Event<A...>& own, Event<std::int16_t, A...> ControlArrayBase::*inArray, V&&... args) const {
        if (array)
            (array->*inArray).Raise(index_, std::forward<V>(args)...);
        else
            own.Raise(std::forward<V>(args)...);
    }
    template <class... A>
    bool bound(const Event<A...>& own, Event<std::int16_t, A...> ControlArrayBase::*inArray) const {
        return array ? (array->*inArray).Bound() : own.Bound();
    }
    void raiseClick(const Event<>& own) { raise(own, &ControlArrayBase::Click); }

    // Keys and the focus, on a kind that takes the focus (a handle with KeyEvents).
    // A handler waits for a key press (KeyDown or KeyPress) or for its release (KeyUp).
    bool keysBound(bool release) const;
    void raiseKeyDown(std::int16_t& code, std::int16_t shift) const;
    void raiseKeyPress(std::int16_t& character) const;
    void raiseKeyUp(std::int16_t& code, std::int16_t shift) const;
    void raiseFocus(bool got) const;
    // The mouse, on a kind whose handle has PointerEvents.
    bool focusBound(bool got) const;
    bool pointerBound() const;
    bool pointerBound(MouseKind kind) const;
    void raisePointerEvent(MouseKind kind, const MouseArgs& args) const;

    // The group box it stands in, none for the form itself; named by its row.
    std::string containerName;
    GroupBoxCore* container = nullptr;
    // The widget its place is measured in: its group box's, or the client's.
    QWidget* parentSurface() const;
    // Whether it takes the Enter key itself (a text box of several lines).
    virtual bool takesEnter() const { return false; }

protected:
    FormImpl& form_;
    std::string name_;
    std::int16_t index_;
    std::unique_ptr<Control> handle_;
    KeyEvents* keys_ = nullptr;
    FocusEvents* focus_ = nullptr;
    PointerEvents* pointer_ = nullptr;
};

// The runtime's side of a handle.
inline ControlCore& coreOf(const Control& c) { return static_cast<ControlCore&>(c.Core()); }

// Controls with a place on the form, kept in twips.
class PlacedCore : public ControlCore {
public:
    // Left, Top, Width and Height in the form's scale; the defaults are the row's.
    template <class R>
    static constexpr auto Properties() {
        return DeclareProperties({
            {"Left", PropertyType::Position, FromRow<&R::Left>,
             By<PlacedCore>([](const PlacedCore& c) { return c.leftInScale(); }, [](PlacedCore& c, double v) { c.setEdge(true, v); },
                            [](const PlacedCore& c, double) { return c.pixelRect().x(); }),
             "控件左边到窗体客户区左边的距离，用窗体的坐标单位。"},
            {"Top", PropertyType::Position, FromRow<&R::Top>,
             By<PlacedCore>([](const PlacedCore& c) { return c.topInScale(); }, [](PlacedCore& c, double v) { c.setEdge(false, v); },
                            [](const PlacedCore& c, double) { return c.pixelRect().y(); }),
             "控件上边到窗体客户区上边的距离，用窗体的坐标单位。"},
            {"Width", PropertyType::Position, FromRow<&R::Width>,
             By<PlacedCore>([](const PlacedCore& c) { return c.widthInScale(); }, [](PlacedCore& c, double v) { c.setWidth(v); },
                            [](const PlacedCore& c, double) { return c.pixelRect().width(); }),
             "控件的宽度，用窗体的坐标单位，不能是负数。"},
            {"Height", PropertyType::Position, FromRow<&R::Height>,
             By<PlacedCore>([](const PlacedCore& c) { return c.heightInScale(); }, [](PlacedCore& c, double v) { c.setHeight(v); },
                            [](const PlacedCore& c, double) { return c.pixelRect().height(); }),
             "控件的高度，用窗体的坐标单位，不能是负数。"},
            {"Visible", PropertyType::Boolean, FromRow<&R::Visible>,
             By<PlacedCore>([](const PlacedCore& c) { return boolNumber(c.shown); }, [](PlacedCore& c, double v) { c.setVisible(v != 0); }),
             "为 False 时控件藏起来，看不见也点不到。"},
        });
    }

    using ControlCore::ControlCore;
    double left = 0, top = 0, width = 0, height = 0;  // twips
    bool shown = true;
    // The scale its place is measured in: the form's, or twips inside a group box.
    const Canvas& scale() const;

    QRect pixelRect() const override;
    bool visible() const override { return shown; }
    void move(double l, double t, std::optional<double> w, std::optional<double> h) override;

protected:
    void place(float l, float t, float w, float h, bool visible);
    // The place or visibility changed: show it (deferred, unless said otherwise).
    virtual void placeChanged(QRect oldPixels);
    virtual void visibilityChanged();

private:
    double leftInScale() const;
    double topInScale() const;
    double widthInScale() const;
    double heightInScale() const;
    // Left (across) or Top.
    void setEdge(bool across, double v);
    void setWidth(double v);
    void setHeight(double v);
    void setVisible(bool v);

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
    template <class R>
    static constexpr auto Properties() {
        return DeclareProperties({
            {"Enabled", PropertyType::Boolean, enabledDefault<R>(),
             By<WidgetCore>([](const WidgetCore& c) { return boolNumber(c.w_->isEnabled()); },
                            [](WidgetCore& c, double v) { c.w_->setEnabled(v != 0); }),
             "为 False 时控件变灰，不响应鼠标和键盘。"},
        }, PlacedCore::Properties<R>());
    }

    using PlacedCore::PlacedCore;
    ~WidgetCore() override;
    QWidget* widget() const override { return w_; }
    int tabIndex() const override { return tab_; }
    void refresh() override;

protected:
    // The widget goes onto the form (into its group box once the table is
    // built), with the row's focus order, font and container.
    template <class R>
    void attach(QWidget* w, const R& r) {
        int tab = kNoTabIndex;
        if constexpr (requires { r.TabIndex; }) tab = r.TabIndex;
        if constexpr (requires { r.Container; }) containerName = r.Container;
        std::optional<forms::Font> font;
        if constexpr (requires { r.Font; }) font = r.Font;
        attachWidget(w, tab, font);
    }
    void attachWidget(QWidget* w, int tabIndex, const std::optional<forms::Font>& font);
    void placeChanged(QRect oldPixels) override;
    void visibilityChanged() override;

    QWidget* w_ = nullptr;
    QPointer<QWidget> alive_;  // w_ while it exists
    int tab_ = kNoTabIndex;

private:
    // A row without Enabled makes its control enabled.
    template <class R>
    static constexpr PropertyDefault enabledDefault() {
        if constexpr (requires { &R::Enabled; })
            return FromRow<&R::Enabled>;
        else
            return Default(true);
    }
};

}  // namespace forms::detail
