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
#include <vector>

#include "forms/form.h"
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

class FormImpl final : public Core, public SurfaceCore {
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
    ControlArrayBase& array(std::string_view name, bool (*isKind)(Control&));
    ControlCore* find(std::string_view name, std::int16_t index) const;
    const std::vector<std::unique_ptr<ControlCore>>& controls() const { return controls_; }
    ButtonCore* defaultButton() const;
    ButtonCore* cancelButton() const;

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
    class QObject* keyFilter_ = nullptr;
};

template <>
struct KindOf<row::Form> {
    using Core = FormImpl;
};

}  // namespace forms::detail
