// The runtime's side of a form: its window, its client surface and the
// controls of its table.
#pragma once

#include <QFont>
#include <QSize>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "forms/form.h"
#include "input.h"
#include "kind.h"
#include "surface.h"
#include "toolkit.h"

class QMenuBar;

namespace forms::detail {

class ButtonCore;
class ControlCore;

// The top-level window: closing it unloads the form.
class FormWindow : public QWidget {
public:
    explicit FormWindow(FormImpl& form) : form_(form) {}

protected:
    void closeEvent(class QCloseEvent* e) override;
    void changeEvent(class QEvent* e) override;

private:
    FormImpl& form_;
};

class FormImpl final : public Core, public SurfaceCore, public PointerSink {
public:
    static const KindDecl& Declaration();
    const KindDecl& Kind() const override { return Declaration(); }

    FormImpl(const FormTable& table);
    ~FormImpl() override;

    void bindHandles(Form& form) { form_ = &form; }
    Form& form() const { return *form_; }
    const std::string& name() const { return name_; }

    // Raise Load, show the window, raise Resize.
    void start();
    void close();  // the window goes, no event raised
    void unload(); // raise Unload, then the program ends

    // Inline and final: every position write of a control converts through it.
    Canvas& canvas() override { return client_->canvas; }
    SurfaceWidget& surfaceWidget() override { return *client_; }
    QFont font() const override { return font_; }
    Color foreColor() const override { return fore_; }
    QFont fontFor(const std::optional<forms::Font>& f) const { return f ? ToQFont(*f) : font_; }

    FormWindow* window() const { return window_; }
    SurfaceWidget* client() const { return client_; }
    QMenuBar* menuBar() const { return menuBar_; }
    // The menu bar, made when the first menu row comes.
    QMenuBar* menuBarForMenus();

    Control& control(std::string_view name);
    // Get's error for a control of another kind than the handle asked for.
    [[noreturn]] void notOfKind(std::string_view name, const std::type_info& handle) const;
    ControlArrayBase& array(std::string_view name, bool (*isKind)(Control&), const std::type_info& handle);
    ControlCore* find(std::string_view name, std::int16_t index) const;
    const std::vector<std::unique_ptr<ControlCore>>& controls() const { return controls_; }
    ButtonCore* defaultButton() const;
    ButtonCore* cancelButton() const;
    // The control whose widget is w or holds it; none for the form's own widgets.
    ControlCore* controlOf(const QWidget* w) const;
    bool keyPreview() const { return keyPreview_; }
    // The control that had the focus last, as its GotFocus and LostFocus tell it.
    ControlCore* focused() const { return focused_; }
    void setFocused(ControlCore* c) { focused_ = c; }

    // The mouse on the client area: an image under it that takes it, else the form.
    void clientMouse(class QMouseEvent* e);
    bool takesPointer() const override;
    bool handles(MouseKind kind) const override;
    void raisePointer(MouseKind kind, const MouseArgs& args) override;
    QPointF pointerScale(QPointF pixels) const override;
    const void* pointerOwner() const override { return this; }

    void loadElement(ControlArrayBase& arr, std::int16_t index);
    void unloadElement(ControlArrayBase& arr, std::int16_t index);

    // Coalesces size and state changes into one Resize event.
    void noteResize();
    bool handleKey(class QKeyEvent* e);
    void refreshAll();
    bool started() const { return started_; }

    std::string describe() const override { return name_; }

private:
    void addControl(std::unique_ptr<ControlCore> core);
    // Into the group box its row names; the box must be in the table.
    void placeInContainer(ControlCore& c);
    // The mouse is followed without a button held where some MouseMove has a handler.
    void followPointer();
    void orderFocus();
    // Its own properties' accessors.
    int windowState() const;
    void setWindowState(double v);
    double outerSize(bool across) const;
    void setOuterSize(bool across, double v);
    void setBackColor(double v);

    Form* form_ = nullptr;
    std::string name_;
    row::Form row_;
    QFont font_;
    Color fore_;
    FormWindow* window_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    SurfaceWidget* client_ = nullptr;
    std::vector<std::unique_ptr<ControlCore>> controls_;
    std::vector<ControlCore*> focusOrder_;
    std::map<std::string, std::unique_ptr<ControlArrayBase>, std::less<>> arrays_;
    bool started_ = false;
    bool resizePending_ = false;
    QSize lastSize_;
    int lastState_ = -1;
    bool keyPreview_ = false;
    ControlCore* focused_ = nullptr;
    PointerSink* captured_ = nullptr;  // where a press began, until the last button is up
    class QObject* keyFilter_ = nullptr;
};

template <>
struct KindOf<row::Form> {
    using Core = FormImpl;
};

}  // namespace forms::detail
