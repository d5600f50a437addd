// The runtime's side of forms and controls, over Qt Widgets.
#pragma once

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas.h"
#include "forms/form.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QMessageBox;
class QPushButton;
class QTimer;

namespace forms::detail {

struct PictureData {
    std::string name;
    QImage image;
};
// A picture compiled into the program; throws with the picture's name when
// it is missing or cannot be decoded.
forms::Picture LoadPicture(const std::string& name);
const QImage& ImageOf(const forms::Picture& p);  // a null image for an empty picture

QFont ToQFont(const forms::Font& font);
QString ToQString(const std::string& s);
std::string FromQString(const QString& s);
// The nearest pixel, halves up. Inline and without a library call: every
// Left and Top write asks it, thousands of times in a counting loop.
inline int ToPixels(double twips) {
    const double q = twips / kTwipsPerPixel + 0.5;
    if (!(q > -1e9 && q < 1e9)) return q > 0 ? 1'000'000'000 : -1'000'000'000;
    const int i = static_cast<int>(q);
    return i - (q < i ? 1 : 0);
}
// The twips [from, to) whose nearest pixel is one pixel; empty by default.
struct PixelSpan {
    double from = 0, to = 0;
    bool holds(double twips) const { return twips >= from && twips < to; }
};
// Exactly the twips ToPixels takes to `pixel`; empty far out, where it clamps.
PixelSpan SpanOfPixel(int pixel);

// ---- the program as a whole: one per process ----
struct ProgramEnd {};
class Monitor;

class Runtime {
public:
    static Runtime& get();

    bool ended = false;        // EndProgram ran or the form was unloaded
    int handlerDepth = 0;      // handlers running, nested ones included
    int modalDepth = 0;        // message boxes open
    bool testMode = false;     // inside the test driver: do not quit the process
    bool realTimers = true;    // timers tick by themselves (the driver may tick them by hand)
    std::string programName;   // for error reports
    FormImpl* mainForm = nullptr;
    Monitor* monitor = nullptr;  // set while a launcher watches this program

    // Called with every message box just before it runs modally (the test driver answers it).
    std::function<void(QMessageBox&)> onMessageBox;
    // Every error report also goes here.
    std::function<void(const std::string&)> onError;

    void finish();  // the program ends: windows close, nothing more runs
    void reportError(const std::string& handler, const std::string& what);
};

class FormImpl;
class SurfaceWidget;
class ControlCore;

// Drawing of a form or picture box, behind DrawingSurface.
class SurfaceCore {
public:
    virtual ~SurfaceCore() = default;
    virtual Canvas& canvas() = 0;
    virtual SurfaceWidget& surfaceWidget() = 0;
    virtual QFont font() const = 0;
    virtual Color foreColor() const = 0;
    // Drawing shows at once.
    void showNow(QRect canvasPixels);

protected:
    // The drawing properties shared by forms and picture boxes.
    bool getSurfaceNumber(Prop p, double& v);
    bool putSurfaceNumber(Prop p, double v);
};

// A form's client area or a picture box: shows its canvas, with the form's
// graphical controls painted over the drawing.
class SurfaceWidget : public QWidget {
public:
    SurfaceWidget(QWidget* parent, QSize canvasPixels, Color back, int border);
    Canvas canvas;
    int border;  // pixels a side
    std::vector<ControlCore*> graphics;  // in row order
    std::function<void()> onClick;
    std::function<void()> onResized;

    QRect toWidget(QRect canvasPixels) const { return canvasPixels.translated(border, border); }

protected:
    void paintEvent(class QPaintEvent* e) override;
    void resizeEvent(class QResizeEvent* e) override;
    void mousePressEvent(class QMouseEvent* e) override;
    void mouseReleaseEvent(class QMouseEvent* e) override;

private:
    bool pressed_ = false;
};

// ---- controls ----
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

// Controls with a place on the form, kept in twips.
class PlacedCore : public ControlCore {
public:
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

class ButtonCore : public WidgetCore {
public:
    ButtonCore(FormImpl& form, const row::CommandButton& r);
    bool takesFocus() const override { return true; }
    QPushButton* button() const;
    void click();  // as the toolkit does when it is pressed
    bool isDefault = false, isCancel = false;

protected:
    std::string getText(Prop p) const override;
    void putText(Prop p, std::string v) override;
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;

private:
    row::CommandButton row_;
};

class LabelCore : public WidgetCore {
public:
    LabelCore(FormImpl& form, const row::Label& r);
    QLabel* label() const;

protected:
    double getNumber(Prop p) const override;
    void putNumber(Prop p, double v) override;
    std::string getText(Prop p) const override;
    void putText(Prop p, std::string v) override;

private:
    void fit();  // AutoSize: the label follows its caption
    void restyle();
    int alignment_ = 0, borderStyle_ = 0;
    Color back_, fore_;
    bool autoSize_ = false, wordWrap_ = false;
};

class PictureBoxCore : public WidgetCore, public SurfaceCore {
public:
    PictureBoxCore(FormImpl& form, const row::PictureBox& r);
    Canvas& canvas() override;
    SurfaceWidget& surfaceWidget() override { return *surface_; }
    QFont font() const override;
    Color foreColor() const override { return fore_; }
    bool takesFocus() const override { return true; }

protected:
    double getNumber(Prop p) const override;
    void putNumber(Prop p, double v) override;
    forms::Picture getPicture(Prop p) const override;
    void putPicture(Prop p, forms::Picture v) override;
    // A moved picture box shows at once, also inside a running handler.
    void placeChanged(QRect oldPixels) override;

private:
    void fitPicture();
    SurfaceWidget* surface_;
    forms::Picture picture_;
    Color fore_;
    bool autoSize_ = false;
};

class CheckBoxCore : public WidgetCore {
public:
    CheckBoxCore(FormImpl& form, const row::CheckBox& r);
    bool takesFocus() const override { return true; }

protected:
    double getNumber(Prop p) const override;
    void putNumber(Prop p, double v) override;
    std::string getText(Prop p) const override;
    void putText(Prop p, std::string v) override;

private:
    QCheckBox* box() const;
    std::int16_t value_ = 0;
};

class ComboBoxCore : public WidgetCore {
public:
    ComboBoxCore(FormImpl& form, const row::ComboBox& r);
    bool takesFocus() const override { return true; }
    void addItem(const std::string& item);
    QComboBox* combo() const;

protected:
    std::string getText(Prop p) const override;
    void putText(Prop p, std::string v) override;
};

// Graphical controls: painted by the form's client over its drawing.
class ImageCore : public PlacedCore {
public:
    ImageCore(FormImpl& form, const row::Image& r);
    bool isGraphic() const override { return true; }
    void paint(QImage& target, QPoint origin) const override;
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;

protected:
    forms::Picture getPicture(Prop p) const override;
    void putPicture(Prop p, forms::Picture v) override;

private:
    forms::Picture picture_;
};

class ShapeCore : public PlacedCore {
public:
    ShapeCore(FormImpl& form, const row::ShapeControl& r);
    bool isGraphic() const override { return true; }
    void paint(QImage& target, QPoint origin) const override;
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;

protected:
    double getNumber(Prop p) const override;
    void putNumber(Prop p, double v) override;

private:
    ShapeLook look_;
};

class LineCore : public ControlCore {
public:
    LineCore(FormImpl& form, const row::Line& r);
    bool isGraphic() const override { return true; }
    bool visible() const override { return shown_; }
    QRect pixelRect() const override;
    void paint(QImage& target, QPoint origin) const override;
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;

protected:
    double getNumber(Prop p) const override;
    void putNumber(Prop p, double v) override;

private:
    QPoint pixel(double xTwips, double yTwips) const;
    double x1_, y1_, x2_, y2_;  // twips
    Color color_;
    int width_, mode_;
    bool shown_;
};

class TimerCore : public ControlCore {
public:
    TimerCore(FormImpl& form, const row::TimerControl& r);
    ~TimerCore() override;
    void start() override;
    void stop() override;
    void fire();  // one tick, as the toolkit raises it
    bool running() const;

protected:
    double getNumber(Prop p) const override;
    void putNumber(Prop p, double v) override;

private:
    void update();
    QTimer* timer_;
    int interval_;
    bool enabled_;
    bool started_ = false;
};

class MenuCore : public ControlCore {
public:
    MenuCore(FormImpl& form, const row::Menu& r, QMenuBar* bar, MenuCore* title);
    QAction* action() const { return action_; }
    QMenu* menu() const { return menu_; }
    bool isTitle() const { return menu_ != nullptr; }
    // Chosen from the menu: the action triggered.
    void triggered();

protected:
    double getNumber(Prop p) const override;
    void putNumber(Prop p, double v) override;
    std::string getText(Prop p) const override;
    void putText(Prop p, std::string v) override;

private:
    QMenu* menu_ = nullptr;      // a title's drop-down
    QAction* action_ = nullptr;  // the item, or the title's own action
    bool checked_;
};

// ---- the form ----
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

protected:
    double getNumber(Prop p) const override;
    void putNumber(Prop p, double v) override;
    std::string getText(Prop p) const override;
    void putText(Prop p, std::string v) override;

private:
    void addControl(std::unique_ptr<ControlCore> core, std::int16_t index);
    void makeHandle(ControlCore& core);
    void orderFocus();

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

}  // namespace forms::detail
