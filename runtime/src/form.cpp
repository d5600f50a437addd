// The form: its window, its client surface and the controls of its table.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <stdexcept>

#include "controls/button.h"
#include "controls/group_box.h"
#include "form_impl.h"
#include "monitor.h"
#include "pixels.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms::detail {

// ---------------------------------------------------------------- the window

void FormWindow::closeEvent(QCloseEvent* e) {
    // The close is accepted before the program hears of it, so an Unload handler has no say in
    // whether the window closes. unload() then raises the event and finishes the runtime.
    e->accept();
    form_.unload();
}

void FormWindow::changeEvent(QEvent* e) {
    // Minimising or restoring need not resize the client surface, so a change of state is reported
    // here as well. noteResize() compares both size and state, so two reports of one change do no
    // harm.
    if (e->type() == QEvent::WindowStateChange) form_.noteResize();
    QWidget::changeEvent(e);
}

namespace {

// Enter and Esc reach the form's Default and Cancel buttons wherever the focus is.
class KeyFilter : public QObject {
public:
    // The filter is installed on the application, so events of other windows pass through it too;
    // that is why each branch first checks that the receiver belongs to this form's window.
    explicit KeyFilter(FormImpl& form) : form_(form) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        // An access key clicks at once; the toolkit would click only after showing the button pressed.
        if (e->type() == QEvent::Shortcut) {
            auto* b = qobject_cast<QAbstractButton*>(watched);
            // An access key shared by several widgets arrives as ambiguous. Clicking then would
            // pick one at random, so the event is left to Qt.
            if (!b || b->window() != form_.window() || static_cast<QShortcutEvent*>(e)->isAmbiguous()) return false;
            b->click();
            return true;
        }
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != form_.window()) return false;
        auto* key = static_cast<QKeyEvent*>(e);
        // handleKey() comes before KeyInput(), so a key that presses a button raises no KeyDown
        // either. The key is remembered so that its release can be recognised below.
        if (e->type() == QEvent::KeyPress && form_.handleKey(key)) {
            pressedButton_ = key->key();
            return true;
        }
        // Enter or Esc that pressed a button raises no KeyUp when it is let go.
        if (e->type() == QEvent::KeyRelease && key->key() == pressedButton_ && !key->isAutoRepeat()) {
            pressedButton_ = 0;
            return false;
        }
        // A key the focus widget ignores goes on to its parents: its events come once, from the first.
        QWidget* first = QApplication::focusWidget();
        // Qt offers an ignored key to each parent in turn, and the filter sees every one of those
        // offers. Letting through just the focus widget, or the window when nothing has the focus,
        // keeps it to one KeyInput() per key.
        if (w != (first ? first : form_.window())) return false;
        return KeyInput(form_, w, *key);
    }

private:
    FormImpl& form_;
    int pressedButton_ = 0;  // the key that last pressed a button through handleKey
};

}  // namespace

// ---------------------------------------------------------------- building the form

FormImpl::FormImpl(const FormTable& table) {
    // The empty test must come first: front() on an empty table is undefined.
    if (table.empty() || !std::holds_alternative<row::Form>(table.front()))
        throw std::logic_error("窗体表的第一行要是窗体自己的一行（row::Form）");
    row_ = std::get<row::Form>(table.front());
    name_ = row_.Name;
    keyPreview_ = row_.KeyPreview;
    font_ = ToQFont(row_.Font.value_or(forms::Font{}));
    fore_ = row_.ForeColor;

    window_ = new FormWindow(*this);
    // A table that fails to build leaves no window behind: the controls go first, then their window.
    struct Undo {
        FormImpl* form;
        // C++ does not run ~FormImpl for an object whose constructor throws, so this guard does
        // the part of its work that is needed. It is disarmed at the end of the constructor by
        // setting form to null.
        ~Undo() {
            if (!form) return;
            form->controls_.clear();
            delete form->window_;
        }
    } undo{this};
    window_->setObjectName(ToQString(name_));
    window_->setWindowTitle(ToQString(row_.Caption));
    window_->setFont(font_);
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint;
    if (row_.MinButton) flags |= Qt::WindowMinimizeButtonHint;
    // BorderStyle 1 gives the window a fixed size further down, so a maximise button is withheld
    // even if the row asks for one.
    if (row_.MaxButton && row_.BorderStyle != 1) flags |= Qt::WindowMaximizeButtonHint;
    window_->setWindowFlags(flags);
    if (!row_.Icon.empty()) window_->setWindowIcon(QIcon(QPixmap::fromImage(ImageOf(LoadPicture(row_.Icon)))));

    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QSize clientSize(ToPixels(row_.ClientWidth), ToPixels(row_.ClientHeight));
    client_ = new SurfaceWidget(window_, clientSize, row_.BackColor, 0);
    client_->setObjectName(ToQString(name_ + ".client"));
    client_->setMinimumSize(0, 0);
    client_->resize(clientSize);
    layout->addWidget(client_);
    client_->onMouse = [this](QMouseEvent* e) { clientMouse(e); };
    client_->onResized = [this] { noteResize(); };

    // Row 0 is the form itself, so the controls start at 1. A kind whose build has no core
    // function cannot be made as a control, which is how a second row::Form is caught.
    for (std::size_t i = 1; i < table.size(); ++i) {
        const KindBuild& build = KindOfRow(table[i].index()).build;
        if (!build.core) throw std::logic_error("窗体表里只能有一行 row::Form，而且要在第一行");
        addControl(build.core(*this, table[i]));
    }
    // Containers are resolved after the whole table has been read, so a control may name a group
    // box whose row comes later. tableBuilt() runs in a loop of its own, when every control has
    // its container.
    for (auto& c : controls_) placeInContainer(*c);
    for (auto& c : controls_) c->tableBuilt();
    orderFocus();

    // The table gives the client area; the window adds its menu bar above it.
    const int menuHeight = menuBar_ ? menuBar_->sizeHint().height() : 0;
    const QSize inner(clientSize.width(), clientSize.height() + menuHeight);
    if (row_.BorderStyle == 1)
        window_->setFixedSize(inner);
    else
        window_->resize(inner);
    // The table places the client area; geometry leaves out the window frame.
    if (row_.StartUpPosition == 0)
        window_->setGeometry(QRect(QPoint(ToPixels(row_.ClientLeft), ToPixels(row_.ClientTop) - menuHeight), inner));
    if (row_.WindowState == 1) window_->setWindowState(Qt::WindowMinimized);
    if (row_.WindowState == 2) window_->setWindowState(Qt::WindowMaximized);

    keyFilter_ = new KeyFilter(*this);
    qApp->installEventFilter(keyFilter_);
    // The filter is the context object of this connection, so deleting it also ends the focus
    // notices. The destructor relies on that.
    QObject::connect(qApp, &QApplication::focusChanged, keyFilter_,
                     [this](QWidget* old, QWidget* now) { FocusMoved(*this, old, now); });
    undo.form = nullptr;
}

// The order matters. The filter goes first, so that no key or focus change reaches controls that
// are being destroyed. The arrays hold pointers to the controls' handles and go before the
// controls, and the window goes last because the control widgets live inside it.
FormImpl::~FormImpl() {
    Runtime& rt = Runtime::get();
    if (rt.mainForm == this) rt.mainForm = nullptr;
    rt.forget(this);
    delete keyFilter_;
    arrays_.clear();
    controls_.clear();
    delete window_;
}

// Takes ownership of a control and enters it in the lists, for the constructor and for
// loadElement(). A name belongs either to one plain control or to one array, and an index occurs
// once in its array. These checks come before anything is registered, so a refused control leaves
// the lists as they were.
void FormImpl::addControl(std::unique_ptr<ControlCore> core) {
    const std::int16_t index = core->index();
    if (index == kNoIndex) {
        if (find(core->name(), kNoIndex) || arrays_.count(core->name()))
            throw std::logic_error("窗体表里有两个叫 " + core->name() + " 的控件");
    } else {
        if (find(core->name(), kNoIndex)) throw std::logic_error("窗体表里有两个叫 " + core->name() + " 的控件");
        if (find(core->name(), index)) throw std::logic_error("窗体表里 " + core->describe() + " 出现了两次");
    }
    const KindBuild& build = core->Kind().build;
    auto it = arrays_.end();
    if (index != kNoIndex) {
        it = arrays_.find(core->name());
        // The array's handles are read as its first element's kind.
        if (it != arrays_.end()) {
            // An array gets its first element as soon as it is made, and unloadElement() refuses
            // elements from the table, so begin() has something to point to. Kinds are compared by
            // address, which relies on each kind having a single KindDecl.
            const KindDecl& kind = coreOf(*it->second->elements_.begin()->second).Kind();
            if (&kind != &core->Kind())
                throw std::logic_error("控件数组 " + core->name() + " 的元素要是同一种控件：" + core->describe() + " 是" +
                                       std::string(core->Kind().chinese) + "，前面的是" + std::string(kind.chinese));
        }
    }
    // The handle has to exist before the array entry below, which stores its address.
    core->setHandle(build.handle(*core));
    if (index != kNoIndex) {
        if (it == arrays_.end()) it = arrays_.emplace(core->name(), build.array(*this, core->name())).first;
        core->array = it->second.get();
        it->second->elements_[index] = &core->handle();
    }
    // The list keeps a bare pointer; moving the unique_ptr afterwards does not move the control,
    // so it stays valid. Later entries count as lying on top, as clientMouse() searches from the
    // back.
    if (core->isGraphic()) client_->graphics.push_back(core.get());
    controls_.push_back(std::move(core));
}

// The menu bar is made on first request, so a form without menus has none and loses no height to
// it. Handing it to the layout puts it above the client surface.
QMenuBar* FormImpl::menuBarForMenus() {
    if (!menuBar_) {
        menuBar_ = new QMenuBar(window_);
        window_->layout()->setMenuBar(menuBar_);
    }
    return menuBar_;
}

// Builds the focus order and chains the widgets in Qt's tab order to match.
void FormImpl::orderFocus() {
    std::vector<ControlCore*> order;
    for (auto& c : controls_)
        if (c->takesFocus()) order.push_back(c.get());
    std::stable_sort(order.begin(), order.end(), [](ControlCore* a, ControlCore* b) {
        // A control without a TabIndex sorts as 1 << 30, behind those with one, and the stable
        // sort keeps table order among equals. Tab indexes 2, none, 0 come out as 0, 2, none.
        auto key = [](ControlCore* c) { return c->tabIndex() == kNoTabIndex ? 1 << 30 : c->tabIndex(); };
        return key(a) < key(b);
    });
    for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1]->widget(), order[i]->widget());
    focusOrder_ = order;
}

// Plain controls are looked up with kNoIndex, array elements with their index. The result is null
// when nothing matches, and the callers turn that into their own message.
ControlCore* FormImpl::find(std::string_view name, std::int16_t index) const {
    for (auto& c : controls_)
        if (c->name() == name && c->index() == index) return c.get();
    return nullptr;
}

Control& FormImpl::control(std::string_view name) {
    if (ControlCore* c = find(name, kNoIndex)) return c->handle();
    if (arrays_.count(name))
        throw std::logic_error(std::string(name) + " 是控件数组，要用 Array 来取，不能用 Get");
    throw std::logic_error("窗体表里没有叫 " + std::string(name) + " 的控件");
}

namespace {
// The Chinese name of the kind whose handle is `handle`: 按钮 for CommandButton.
std::string KindNamed(const std::type_info& handle) {
    // Some kinds have no handle type, so the pointer is tested before it is compared.
    for (const KindDecl* k : Kinds())
        if (k->build.handleType && *k->build.handleType == handle) return std::string(k->chinese);
    return "这一种控件";
}
}  // namespace

void FormImpl::notOfKind(std::string_view name, const std::type_info& handle) const {
    const ControlCore* c = find(name, kNoIndex);
    throw std::logic_error(std::string(name) + " 是" + std::string(c ? c->Kind().chinese : "另一种控件") + "，不是" +
                           KindNamed(handle));
}

// isKind tests whether a handle is of the kind the caller asked for. Testing one element is
// enough, because addControl() keeps an array to a single kind.
ControlArrayBase& FormImpl::array(std::string_view name, bool (*isKind)(Control&), const std::type_info& handle) {
    auto it = arrays_.find(name);
    if (it == arrays_.end()) {
        if (find(name, kNoIndex))
            throw std::logic_error(std::string(name) + " 不是控件数组，要用 Get 来取，不能用 Array");
        throw std::logic_error("窗体表里没有叫 " + std::string(name) + " 的控件数组");
    }
    ControlArrayBase& arr = *it->second;
    if (!isKind(*arr.elements_.begin()->second))
        throw std::logic_error("控件数组 " + std::string(name) + " 是" +
                               std::string(coreOf(*arr.elements_.begin()->second).Kind().chinese) + "，不是" +
                               KindNamed(handle));
    return arr;
}

// Climbs from the widget through its parents, so a part inside a control, such as the text field
// of a combo box, leads to the control it belongs to. Null, the client surface itself and widgets
// outside it give null.
ControlCore* FormImpl::controlOf(const QWidget* w) const {
    for (; w && w != client_; w = w->parentWidget())
        for (auto& c : controls_)
            if (c->widget() == w) return c.get();
    return nullptr;
}

// Moves a control into the group box it names. The lookup uses kNoIndex, so an element of a
// control array cannot serve as a container.
void FormImpl::placeInContainer(ControlCore& c) {
    if (c.containerName.empty()) return;
    ControlCore* box = find(c.containerName, kNoIndex);
    if (!box)
        throw std::logic_error(c.describe() + " 的 Container 是 \"" + c.containerName + "\"，窗体表里没有叫这个名字的分组框");
    auto* group = dynamic_cast<GroupBoxCore*>(box);
    if (!group)
        throw std::logic_error(c.describe() + " 的 Container 是 " + c.containerName + "，它是" +
                               std::string(box->Kind().chinese) + "，不是分组框");
    // Follows the container links up from the group box. If A already lies in B and B is now to go
    // into A, the walk meets A, then B, and throws. As the check comes before the link is set, the
    // chain stays free of loops and the walk ends.
    for (ControlCore* b = group; b; b = b->container)
        if (b == &c) throw std::logic_error("分组框 " + c.describe() + " 不能放在它自己里面");
    c.container = group;
    QWidget* w = c.widget();
    // setParent() hides a widget and moves it to the corner of its new parent, so geometry and
    // visibility have to be set again after it.
    w->setParent(group->widget());
    w->setGeometry(c.pixelRect());
    w->setVisible(c.visible());
}

// If several buttons are marked as default, the first in table order wins.
ButtonCore* FormImpl::defaultButton() const {
    for (auto& c : controls_)
        if (auto* b = dynamic_cast<ButtonCore*>(c.get()); b && b->isDefault) return b;
    return nullptr;
}

ButtonCore* FormImpl::cancelButton() const {
    for (auto& c : controls_)
        if (auto* b = dynamic_cast<ButtonCore*>(c.get()); b && b->isCancel) return b;
    return nullptr;
}

// Adds an element to an array at run time by cloning an existing one.
void FormImpl::loadElement(ControlArrayBase& arr, std::int16_t index) {
    if (arr.elements_.count(index)) throw NoResult(arr.Name() + "(" + std::to_string(index) + ") 已经加载过了");
    if (index < 0) throw NoResult("控件数组的下标不能是负数，这里是 " + std::to_string(index));
    ControlCore* first = find(arr.Name(), arr.elements_.begin()->first);
    // Element 0 is the preferred pattern. An array that has none falls back on the element at
    // begin().
    if (ControlCore* zero = find(arr.Name(), 0)) first = zero;
    auto copy = first->clone(index);
    // The mark tells unloadElement() that this element may be removed again.
    copy->cloned = true;
    addControl(std::move(copy));
    placeInContainer(*controls_.back());
    // addControl() appends, so back() is the new element. Its widget starts hidden even when the
    // pattern is visible; the program has to show it.
    if (QWidget* w = controls_.back()->widget()) w->setVisible(false);
    // start() sets up mouse tracking once for the controls that exist then, so a later element
    // needs another pass. Before the start that pass is still to come.
    if (started_) followPointer();
    if (Monitor* m = Runtime::get().monitor) ReportLoaded(*m, *controls_.back());
}

// Removes an element made by loadElement(). Several lists hold bare pointers to the control, so
// each of them has to drop it before controls_ destroys it.
void FormImpl::unloadElement(ControlArrayBase& arr, std::int16_t index) {
    ControlCore* c = find(arr.Name(), index);
    if (!c) throw NoResult(arr.Name() + "(" + std::to_string(index) + ") 没有加载");
    // Keeping the table's own elements also means that an array cannot become empty, which array()
    // and loadElement() count on.
    if (!c->cloned) throw NoResult(c->describe() + " 是窗体表里的，不能用 Unload 去掉");
    // A control inside this one holds a container pointer to it, which would dangle after the
    // removal.
    for (auto& other : controls_)
        if (other->container == c) throw NoResult(c->describe() + " 里面还有控件 " + other->describe() + "，不能去掉");
    // The rectangle and visibility are read now because they are needed after the control is gone.
    const QRect r = c->pixelRect();
    const bool wasVisible = c->visible();
    arr.elements_.erase(index);
    std::erase(client_->graphics, c);
    std::erase(focusOrder_, c);
    if (focused_ == c) focused_ = nullptr;
    if (captured_ == dynamic_cast<PointerSink*>(c)) captured_ = nullptr;
    // This destroys the control. From here on c may not be followed, which is why the report below
    // is given the array's name and the index.
    std::erase_if(controls_, [c](const std::unique_ptr<ControlCore>& p) { return p.get() == c; });
    if (wasVisible) client_->update(r);
    if (Monitor* m = Runtime::get().monitor) ReportUnloaded(*m, arr.Name(), index);
}

// ---------------------------------------------------------------- life

void FormImpl::start() {
    Runtime& rt = Runtime::get();
    rt.mainForm = this;
    if (rt.monitor) DescribeForm(*rt.monitor, *this);
    form_->Load.Raise();
    if (rt.ended) return;
    window_->show();
    // Until this is set, noteResize(), handleKey() and clientMouse() do nothing, so size changes
    // made while the window is being built or shown raise no event.
    started_ = true;
    // The first control in the focus order that can take it.
    for (ControlCore* c : focusOrder_)
        if (c->widget()->isVisible() && c->widget()->isEnabled()) {
            c->widget()->setFocus(Qt::TabFocusReason);
            break;
        }
    window_->activateWindow();
    for (auto& c : controls_) c->start();
    // Runs after Load, so that Move handlers bound there are counted.
    followPointer();
    // Recording size and state before raising the first Resize keeps a pending notice from
    // reporting the same size again.
    lastSize_ = client_->size();
    lastState_ = static_cast<int>(window_->windowState());
    form_->Resize.Raise();
}

void FormImpl::close() {
    for (auto& c : controls_) c->stop();
    window_->hide();
}

// Both closing the window and the program's Unload() come here. When the program has already
// ended, no further Unload is raised.
void FormImpl::unload() {
    Runtime& rt = Runtime::get();
    if (rt.ended) return;
    form_->Unload.Raise();
    rt.finish();
}

// Gathers a burst of size and state changes into one Resize. The first call sets a zero timer, and
// further calls return at once until it fires.
void FormImpl::noteResize() {
    if (!started_ || resizePending_ || Runtime::get().ended) return;
    resizePending_ = true;
    // client_ is the timer's context, so the call is dropped if the surface is destroyed first.
    // The flag is cleared before anything is raised, so a handler that resizes the window can
    // schedule a new notice.
    QTimer::singleShot(0, client_, [this] {
        resizePending_ = false;
        // Held, the sizes are compared when it is delivered: one Resize for them all.
        auto raise = [this] {
            Runtime::get().deliver(this, &lastSize_, [this] {
                const QSize size = client_->size();
                const int state = static_cast<int>(window_->windowState());
                if (size == lastSize_ && state == lastState_) return;
                lastSize_ = size;
                lastState_ = state;
                form_->Resize.Raise();
            });
        };
        // Maximising or restoring brings the new state first and the new size
        // after it: wait a little for the size, so that both make one Resize.
        const int state = static_cast<int>(window_->windowState());
        // The exclusive or leaves the bits that differ from the last Resize. From normal to
        // maximised the maximised bit differs and the wait applies; a window that is now minimised
        // is left out, as it has no new size to wait for.
        const bool maximisedChanged = ((state ^ lastState_) & Qt::WindowMaximized) && !(state & Qt::WindowMinimized);
        if (maximisedChanged && client_->size() == lastSize_) {
            // The pending flag is already clear, so if the new size arrives during the wait it
            // raises its own Resize. This later call then finds size and state unchanged and
            // returns.
            QTimer::singleShot(100, client_, raise);
            return;
        }
        raise();
    });
}

// Returns true when the key has been used up, and KeyFilter then keeps it from the focus widget.
// Combinations with Ctrl or Alt are left alone; Shift makes no difference.
bool FormImpl::handleKey(QKeyEvent* e) {
    if (Runtime::get().ended || !started_) return false;
    if (e->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) return false;
    QWidget* focus = QApplication::focusWidget();
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // A text box of several lines takes Enter for a new line.
        if (ControlCore* c = controlOf(focus); c && c->takesEnter()) return false;
        // Enter presses the focused command button, else the default one.
        for (auto& c : controls_)
            if (auto* b = dynamic_cast<ButtonCore*>(c.get()); b && b->widget() == focus) {
                b->button()->click();
                return true;
            }
        if (ButtonCore* d = defaultButton(); d && d->widget()->isVisible() && d->widget()->isEnabled()) {
            d->button()->click();
            return true;
        }
        // In a combo box's text field Enter chooses nothing.
        for (QWidget* w = focus; w; w = w->parentWidget())
            if (qobject_cast<QComboBox*>(w)) return true;
        return false;
    }
    if (e->key() == Qt::Key_Escape) {
        // Without a usable cancel button Esc falls through to false and reaches the focused
        // control as an ordinary key.
        if (ButtonCore* c = cancelButton(); c && c->widget()->isVisible() && c->widget()->isEnabled()) {
            c->button()->click();
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- the mouse

void FormImpl::clientMouse(QMouseEvent* e) {
    if (!started_) return;
    const QPointF at = e->position();
    // While a button is held, events go to the target that took the press, even when the pointer
    // has left it. Otherwise a press and its release could reach different targets.
    PointerSink* target = captured_;
    if (!target) {
        target = this;
        // The topmost image under the pointer that has a handler of the mouse.
        for (auto it = client_->graphics.rbegin(); it != client_->graphics.rend(); ++it) {
            auto* sink = dynamic_cast<PointerSink*>(*it);
            if (sink && (*it)->visible() && (*it)->pixelRect().contains(at.toPoint()) && sink->takesPointer()) {
                target = sink;
                break;
            }
        }
    }
    // Qt sends a double click in place of the second press, so it has to capture the target as
    // well.
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) captured_ = target;
    // For the form, inside means within the client area; for a graphic control it means within
    // that control's rectangle. The loop finds the control again because captured_ is kept as a
    // PointerSink, which does not give the rectangle.
    bool inside = client_->rect().contains(at.toPoint());
    if (target != this)
        for (ControlCore* g : client_->graphics)
            if (dynamic_cast<PointerSink*>(g) == target) inside = g->pixelRect().contains(at.toPoint());
    PointerEvent(*target, *e, at, inside);
    // Capture lasts until the last button is up. With left and right both held, releasing the left
    // one still leaves the right in buttons(), so the target stays.
    if (e->type() == QEvent::MouseButtonRelease && e->buttons() == Qt::NoButton) captured_ = nullptr;
}

bool FormImpl::takesPointer() const {
    for (MouseKind k : {MouseKind::Down, MouseKind::Up, MouseKind::Move, MouseKind::Click, MouseKind::DoubleClick})
        if (handles(k)) return true;
    return false;
}

bool FormImpl::handles(MouseKind kind) const {
    const Form& f = *form_;
    switch (kind) {
        case MouseKind::Down: return f.MouseDown.Bound();
        case MouseKind::Up: return f.MouseUp.Bound();
        case MouseKind::Move: return f.MouseMove.Bound();
        case MouseKind::Click: return f.Click.Bound();
        case MouseKind::DoubleClick: return f.DoubleClick.Bound();
    }
    return false;
}

void FormImpl::raisePointer(MouseKind kind, const MouseArgs& a) {
    Form& f = *form_;
    switch (kind) {
        case MouseKind::Down: f.MouseDown.Raise(a.button, a.shift, a.x, a.y); break;
        case MouseKind::Up: f.MouseUp.Raise(a.button, a.shift, a.x, a.y); break;
        case MouseKind::Move: f.MouseMove.Raise(a.button, a.shift, a.x, a.y); break;
        case MouseKind::Click: f.Click.Raise(); break;
        case MouseKind::DoubleClick: f.DoubleClick.Raise(); break;
    }
}

// Turns pixels into twips first and then into the canvas's current scale, so handlers receive the
// same coordinates that the drawing methods use.
QPointF FormImpl::pointerScale(QPointF pixels) const {
    const Canvas& c = client_->canvas;
    return {c.fromTwipsX(pixels.x() * kTwipsPerPixel), c.fromTwipsY(pixels.y() * kTwipsPerPixel)};
}

// Turns on mouse tracking where a Move handler needs it; without tracking Qt reports moves just
// while a button is held. If nothing is bound to Move, the widgets are left as they are.
void FormImpl::followPointer() {
    const bool form = handles(MouseKind::Move);
    bool any = form;
    for (auto& c : controls_)
        if (c->pointerBound(MouseKind::Move)) any = true;
    if (!any) return;
    // A widget that does not follow the mouse swallows the moves over it.
    client_->setMouseTracking(true);
    for (auto& c : controls_)
        if (QWidget* w = c->widget();
            w && (c->pointerBound(MouseKind::Move) || (form && dynamic_cast<PointerSink*>(c.get()))))
            w->setMouseTracking(true);
}

void FormImpl::refreshAll() {
    // repaint() draws before it returns, while update() would wait for the event loop, which a
    // running handler holds up.
    if (window_->isVisible()) window_->repaint();
}

// ---------------------------------------------------------------- form properties

int FormImpl::windowState() const {
    const Qt::WindowStates s = window_->windowState();
    // A maximised window that is minimised can carry both flags, so minimised is tested first and
    // 1 is reported.
    if (s & Qt::WindowMinimized) return 1;
    if (s & Qt::WindowMaximized) return 2;
    return 0;
}

void FormImpl::setWindowState(double v) {
    // The cast drops the fraction, so 1.9 counts as 1 and -0.5 as 0. The message quotes the value
    // as it was given.
    const int s = static_cast<int>(v);
    if (s < 0 || s > 2) throw NoResult("WindowState 只能是 0、1 或 2，这里是 " + NumberToText(v));
    window_->setWindowState(s == 1 ? Qt::WindowMinimized : s == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
}

// The outer size: frame, title, menu bar and client.
double FormImpl::outerSize(bool across) const {
    const QRect frame = window_->frameGeometry();
    return (across ? frame.width() : frame.height()) * kTwipsPerPixel;
}

// Qt resizes the inner area, so the frame's share is subtracted. With a frame 316 pixels wide
// around an inner width of 300, asking for 216 gives an inner width of 200. The result is held to
// at least 1. The menu bar lies within the inner height and needs no correction.
void FormImpl::setOuterSize(bool across, double v) {
    const QRect frame = window_->frameGeometry(), inner = window_->geometry();
    const int px = ToPixels(v);
    if (across)
        window_->resize(std::max(1, px - (frame.width() - inner.width())), inner.height());
    else
        window_->resize(inner.width(), std::max(1, px - (frame.height() - inner.height())));
}

void FormImpl::setBackColor(double v) {
    client_->canvas.setBackColor(colorArg(v));
    // The new colour clears the canvas, so its whole area is shown again, not just a part.
    showNow(QRect(QPoint(), client_->canvas.pixelSize()));
}

// Describes the form as a kind: where each property gets its table value, how it is read and
// written at run time, and the texts that explain it. Caption, WindowState, Width and Height are
// read from the window itself, so no second copy can drift from what the user does to it. The
// static local gives the kind one address.
const KindDecl& FormImpl::Declaration() {
    using F = FormImpl;
    static constexpr auto properties = DeclareProperties({
        {"Caption", PropertyType::Text, FromRow<&row::Form::Caption>,
         By<F>([](const F& f) { return FromQString(f.window_->windowTitle()); },
               [](F& f, std::string v) { f.window_->setWindowTitle(ToQString(v)); }),
         "窗口标题栏上的文字。"},
        {"BackColor", PropertyType::Colour, FromRow<&row::Form::BackColor>,
         By<F>([](const F& f) { return f.client_->canvas.backColor(); }, [](F& f, double v) { f.setBackColor(v); }),
         "客户区的背景颜色；设置它会用新颜色清除窗体上画的一切。"},
        {"ForeColor", PropertyType::Colour, FromRow<&row::Form::ForeColor>, Field<&F::fore_>,
         "Print 在窗体上写字所用的颜色。"},
        {"WindowState", PropertyType::Number, FromRow<&row::Form::WindowState>,
         By<F>([](const F& f) { return f.windowState(); }, [](F& f, double v) { f.setWindowState(v); }),
         "窗口的状态：0 正常，1 最小化，2 最大化。"},
        // The outer size, always in twips.
        {"Width", PropertyType::Twips, Follows("客户区宽度加上窗口边框"),
         By<F>([](const F& f) { return f.outerSize(true); }, [](F& f, double v) { f.setOuterSize(true, v); }),
         "整个窗口的宽度，含边框，总是以缇为单位。"},
        {"Height", PropertyType::Twips, Follows("客户区高度加上标题栏、菜单栏和边框"),
         By<F>([](const F& f) { return f.outerSize(false); }, [](F& f, double v) { f.setOuterSize(false, v); }),
         "整个窗口的高度，含标题栏、菜单栏和边框，总是以缇为单位。"},
        {"KeyPreview", PropertyType::Boolean, FromRow<&row::Form::KeyPreview>, Field<&F::keyPreview_>,
         "为 True 时窗体先于有焦点的控件收到每个键的 KeyDown、KeyPress 和 KeyUp。"},
    }, SurfaceCore::Properties<F>(FromRow<&row::Form::ClientWidth>, FromRow<&row::Form::ClientHeight>));
    static constexpr EventDecl own[] = {
        {"Load", "", "窗体第一次显示之前发生，适合在这里做准备工作。"},
        {"Resize", "", "窗体刚显示出来，或改变了大小、最小化、最大化、还原之后发生。"},
        {"Unload", "", "窗体关闭时发生；之后程序结束。"},
        {"Click", "",
         "在窗体客户区里按钮等控件以外的地方单击鼠标时发生；点在形状、直线，或没有鼠标事件处理程序的图像、标签上也算。"},
        {"KeyDown", kKeyParameters,
         "没有控件有焦点时，或 KeyPreview 为 True 时先于控件，按下一个键时发生；参数和控件的 KeyDown 一样，KeyCode 设为 0 这个键就不算数。"},
        {"KeyPress", "std::int16_t& Key",
         "没有控件有焦点时，或 KeyPreview 为 True 时先于控件，打出一个字符时发生；Key 设为 0 就不要这个字符。"},
        {"KeyUp", kKeyParameters, "没有控件有焦点时，或 KeyPreview 为 True 时先于控件，松开一个键时发生。"},
    };
    static constexpr auto events = DeclareEvents(own, kPointerEvents);
    static constexpr MethodDecl methods[] = {
        {"Refresh", "", "立刻重画整个窗口，不等处理程序结束。"},
        {"Cls", "", "清除窗体上画的一切，当前点回到左上角。"},
        {"PSet", "{x, y}, 颜色", "在 (x, y) 画一个点。"},
        {"Line", "{x1, y1}, {x2, y2}, 颜色[, B 或 BF]", "画一条线；加 B 画方框，加 BF 画实心方框；第二点可以用 Step(dx, dy) 相对第一点。"},
        {"LineTo", "{x, y}, 颜色", "从当前点画线到 (x, y)。"},
        {"Circle", "{x, y}, 半径, 颜色", "以 (x, y) 为圆心画一个圆。"},
        {"Print", "[文字]", "在当前点写一行文字，然后换到下一行；不给文字就只换行。"},
        {"Scale", "", "坐标回到以缇为单位、从左上角算起。"},
    };
    static constexpr KindDecl kind{
        .name = "Form",
        .chinese = "窗体",
        .row = "row::Form",
        .properties = properties,
        .events = events,
        .methods = methods,
    };
    return kind;
}

}  // namespace forms::detail

// ---------------------------------------------------------------- the program's side

namespace forms {

// The implementation is made in a base class so that it exists before the other bases and the
// property members of Form, which are given a reference to it.
detail::FormHolder::FormHolder(const FormTable& table) : impl_(std::make_unique<FormImpl>(table)) {}
// Defined here, where FormImpl is a complete type, as the unique_ptr needs that to delete it.
detail::FormHolder::~FormHolder() = default;

Form::Form(const FormTable& table)
    : FormHolder(table), DrawingSurface(*impl_, *impl_), PointerEvents("Form"), KeyEvents("Form"), Caption(*impl_),
      BackColor(*impl_), ForeColor(*impl_), WindowState(*impl_), Width(*impl_), Height(*impl_), KeyPreview(*impl_) {
    // FormImpl is built before there is a finished Form to refer to, so it gets its handles last,
    // when the events and properties exist.
    impl_->bindHandles(*this);
}

Form::~Form() = default;

void Form::Refresh() { impl_->refreshAll(); }

Control& Form::control(std::string_view name) { return impl_->control(name); }

// The handler is stored as a member of Form, and run makes the actual call on this. The closure
// holds a bare this, so the event must not be raised after the form is gone.
void Form::bindHandler(Event<>& event, void (Form::*handler)(), void (*run)(Form*, void (Form::*)())) {
    event.Bind([this, handler, run] { run(this, handler); });
}

// The variant for events that pass an index: the number arrives with each raise and goes on to the
// handler.
void Form::bindHandler(Event<std::int16_t>& event, void (Form::*handler)(std::int16_t),
                       void (*run)(Form*, void (Form::*)(std::int16_t), std::int16_t)) {
    event.Bind([this, handler, run](std::int16_t index) { run(this, handler, index); });
}

void Form::notOfKind(std::string_view name, const std::type_info& kind) { impl_->notOfKind(name, kind); }

ControlArrayBase& Form::array(std::string_view name, bool (*isKind)(Control&), const std::type_info& kind) {
    return impl_->array(name, isKind, kind);
}

// Takes the same path as closing the window: the Unload event, then the end of the program.
void Unload(Form& form) { form.Impl().unload(); }

// Takes over a raw pointer; the caller must not delete the form afterwards.
std::unique_ptr<Form> detail::OwnForm(Form* form) { return std::unique_ptr<Form>(form); }

}  // namespace forms
