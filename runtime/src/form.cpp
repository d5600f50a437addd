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
#include "controls/check_box.h"
#include "controls/combo_box.h"
#include "controls/image.h"
#include "controls/label.h"
#include "controls/line.h"
#include "controls/menu.h"
#include "controls/picture_box.h"
#include "controls/shape.h"
#include "controls/timer.h"
#include "form_impl.h"
#include "monitor.h"
#include "pixels.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms::detail {

// ---------------------------------------------------------------- the window

void FormWindow::closeEvent(QCloseEvent* e) {
    e->accept();
    form_.unload();
}

void FormWindow::changeEvent(QEvent* e) {
    if (e->type() == QEvent::WindowStateChange) form_.noteResize();
    QWidget::changeEvent(e);
}

namespace {

// Enter and Esc reach the form's Default and Cancel buttons wherever the focus is.
class KeyFilter : public QObject {
public:
    explicit KeyFilter(FormImpl& form) : form_(form) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        // An access key clicks at once; the toolkit would click only after showing the button pressed.
        if (e->type() == QEvent::Shortcut) {
            auto* b = qobject_cast<QAbstractButton*>(watched);
            if (!b || b->window() != form_.window() || static_cast<QShortcutEvent*>(e)->isAmbiguous()) return false;
            b->click();
            return true;
        }
        if (e->type() != QEvent::KeyPress) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != form_.window()) return false;
        return form_.handleKey(static_cast<QKeyEvent*>(e));
    }

private:
    FormImpl& form_;
};

template <class T>
std::unique_ptr<ControlArrayBase> makeArray(FormImpl& form, const std::string& name) {
    return std::make_unique<ControlArray<T>>(form, name);
}

}  // namespace

// ---------------------------------------------------------------- building the form

FormImpl::FormImpl(const FormTable& table) {
    if (table.empty() || !std::holds_alternative<row::Form>(table.front()))
        throw std::logic_error("a form table starts with the form's own row");
    row_ = std::get<row::Form>(table.front());
    name_ = row_.Name;
    font_ = ToQFont(row_.Font.value_or(forms::Font{}));
    fore_ = row_.ForeColor;

    window_ = new FormWindow(*this);
    // A table that fails to build leaves no window behind: the controls go first, then their window.
    struct Undo {
        FormImpl* form;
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
    client_->onClick = [this] {
        if (started_) Runtime::get().deliver(this, nullptr, [this] { form_->Click.Raise(); });
    };
    client_->onResized = [this] { noteResize(); };

    MenuCore* title = nullptr;
    for (std::size_t i = 1; i < table.size(); ++i) {
        std::visit(
            [&](const auto& r) {
                using R = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<R, row::Form>) {
                    throw std::logic_error("a form table has one form row, first");
                } else if constexpr (std::is_same_v<R, row::Menu>) {
                    if (!menuBar_) {
                        menuBar_ = new QMenuBar(window_);
                        layout->setMenuBar(menuBar_);
                    }
                    auto core = std::make_unique<MenuCore>(*this, r, menuBar_, title);
                    if (core->isTitle()) title = core.get();
                    addControl(std::move(core), r.Index);
                } else if constexpr (std::is_same_v<R, row::CommandButton>) {
                    addControl(std::make_unique<ButtonCore>(*this, r), r.Index);
                } else if constexpr (std::is_same_v<R, row::Label>) {
                    addControl(std::make_unique<LabelCore>(*this, r), r.Index);
                } else if constexpr (std::is_same_v<R, row::PictureBox>) {
                    addControl(std::make_unique<PictureBoxCore>(*this, r), r.Index);
                } else if constexpr (std::is_same_v<R, row::Image>) {
                    addControl(std::make_unique<ImageCore>(*this, r), r.Index);
                } else if constexpr (std::is_same_v<R, row::Line>) {
                    addControl(std::make_unique<LineCore>(*this, r), r.Index);
                } else if constexpr (std::is_same_v<R, row::ShapeControl>) {
                    addControl(std::make_unique<ShapeCore>(*this, r), r.Index);
                } else if constexpr (std::is_same_v<R, row::TimerControl>) {
                    addControl(std::make_unique<TimerCore>(*this, r), r.Index);
                } else if constexpr (std::is_same_v<R, row::CheckBox>) {
                    addControl(std::make_unique<CheckBoxCore>(*this, r), r.Index);
                } else if constexpr (std::is_same_v<R, row::ComboBox>) {
                    addControl(std::make_unique<ComboBoxCore>(*this, r), r.Index);
                }
            },
            table[i]);
    }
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
    undo.form = nullptr;
}

FormImpl::~FormImpl() {
    Runtime& rt = Runtime::get();
    if (rt.mainForm == this) rt.mainForm = nullptr;
    rt.forget(this);
    delete keyFilter_;
    arrays_.clear();
    controls_.clear();
    delete window_;
}

void FormImpl::addControl(std::unique_ptr<ControlCore> core, std::int16_t index) {
    if (index == kNoIndex) {
        if (find(core->name(), kNoIndex) || arrays_.count(core->name()))
            throw std::logic_error("the form table names " + core->name() + " twice");
    } else {
        if (find(core->name(), kNoIndex)) throw std::logic_error("the form table names " + core->name() + " twice");
        if (find(core->name(), index)) throw std::logic_error("the form table has " + core->describe() + " twice");
    }
    makeHandle(*core);
    if (index != kNoIndex) {
        auto it = arrays_.find(core->name());
        if (it == arrays_.end()) {
            std::unique_ptr<ControlArrayBase> arr;
            Control& h = core->handle();
            if (dynamic_cast<CommandButton*>(&h)) arr = makeArray<CommandButton>(*this, core->name());
            else if (dynamic_cast<Label*>(&h)) arr = makeArray<Label>(*this, core->name());
            else if (dynamic_cast<PictureBox*>(&h)) arr = makeArray<PictureBox>(*this, core->name());
            else if (dynamic_cast<Image*>(&h)) arr = makeArray<Image>(*this, core->name());
            else if (dynamic_cast<forms::Line*>(&h)) arr = makeArray<forms::Line>(*this, core->name());
            else if (dynamic_cast<ShapeControl*>(&h)) arr = makeArray<ShapeControl>(*this, core->name());
            else if (dynamic_cast<TimerControl*>(&h)) arr = makeArray<TimerControl>(*this, core->name());
            else if (dynamic_cast<Menu*>(&h)) arr = makeArray<Menu>(*this, core->name());
            else if (dynamic_cast<CheckBox*>(&h)) arr = makeArray<CheckBox>(*this, core->name());
            else arr = makeArray<ComboBox>(*this, core->name());
            it = arrays_.emplace(core->name(), std::move(arr)).first;
        }
        core->array = it->second.get();
        it->second->elements_[index] = &core->handle();
    }
    if (core->isGraphic()) client_->graphics.push_back(core.get());
    controls_.push_back(std::move(core));
}

void FormImpl::makeHandle(ControlCore& c) {
    std::unique_ptr<Control> h;
    if (dynamic_cast<ButtonCore*>(&c)) h = std::make_unique<CommandButton>(c, c.name(), c.index());
    else if (dynamic_cast<LabelCore*>(&c)) h = std::make_unique<Label>(c, c.name(), c.index());
    else if (auto* pb = dynamic_cast<PictureBoxCore*>(&c)) h = std::make_unique<PictureBox>(c, *pb, c.name(), c.index());
    else if (dynamic_cast<ImageCore*>(&c)) h = std::make_unique<Image>(c, c.name(), c.index());
    else if (dynamic_cast<LineCore*>(&c)) h = std::make_unique<forms::Line>(c, c.name(), c.index());
    else if (dynamic_cast<ShapeCore*>(&c)) h = std::make_unique<ShapeControl>(c, c.name(), c.index());
    else if (dynamic_cast<TimerCore*>(&c)) h = std::make_unique<TimerControl>(c, c.name(), c.index());
    else if (dynamic_cast<MenuCore*>(&c)) h = std::make_unique<Menu>(c, c.name(), c.index());
    else if (dynamic_cast<CheckBoxCore*>(&c)) h = std::make_unique<CheckBox>(c, c.name(), c.index());
    else if (dynamic_cast<ComboBoxCore*>(&c)) h = std::make_unique<ComboBox>(c, c.name(), c.index());
    else throw std::logic_error("unknown kind of control: " + c.describe());
    c.setHandle(std::move(h));
}

void FormImpl::orderFocus() {
    std::vector<ControlCore*> order;
    for (auto& c : controls_)
        if (c->takesFocus()) order.push_back(c.get());
    std::stable_sort(order.begin(), order.end(), [](ControlCore* a, ControlCore* b) {
        auto key = [](ControlCore* c) { return c->tabIndex() == kNoTabIndex ? 1 << 30 : c->tabIndex(); };
        return key(a) < key(b);
    });
    for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1]->widget(), order[i]->widget());
    focusOrder_ = order;
}

ControlCore* FormImpl::find(std::string_view name, std::int16_t index) const {
    for (auto& c : controls_)
        if (c->name() == name && c->index() == index) return c.get();
    return nullptr;
}

Control& FormImpl::control(std::string_view name) {
    if (ControlCore* c = find(name, kNoIndex)) return c->handle();
    if (arrays_.count(name)) throw std::logic_error(std::string(name) + " is a control array: use Array");
    throw std::logic_error("the form table has no control " + std::string(name));
}

ControlArrayBase& FormImpl::array(std::string_view name, bool (*isKind)(Control&)) {
    auto it = arrays_.find(name);
    if (it == arrays_.end()) throw std::logic_error("the form table has no control array " + std::string(name));
    ControlArrayBase& arr = *it->second;
    if (!isKind(*arr.elements_.begin()->second))
        throw std::logic_error(std::string(name) + " is a control array of another kind");
    return arr;
}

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

void FormImpl::loadElement(ControlArrayBase& arr, std::int16_t index) {
    if (arr.elements_.count(index)) throw std::logic_error(arr.Name() + "(" + std::to_string(index) + ") is already loaded");
    if (index < 0) throw NoResult("a control array index cannot be negative");
    ControlCore* first = find(arr.Name(), arr.elements_.begin()->first);
    if (ControlCore* zero = find(arr.Name(), 0)) first = zero;
    auto copy = first->clone(index);
    copy->cloned = true;
    addControl(std::move(copy), index);
    if (QWidget* w = controls_.back()->widget()) w->setVisible(false);
    if (Monitor* m = Runtime::get().monitor)
        m->Fields({"L", arr.Name(), std::to_string(index), KindName(*controls_.back())});
}

void FormImpl::unloadElement(ControlArrayBase& arr, std::int16_t index) {
    ControlCore* c = find(arr.Name(), index);
    if (!c) throw std::logic_error(arr.Name() + "(" + std::to_string(index) + ") is not loaded");
    if (!c->cloned)
        throw std::logic_error(c->describe() + " belongs to the form table and cannot be unloaded");
    const QRect r = c->pixelRect();
    const bool wasVisible = c->visible();
    arr.elements_.erase(index);
    std::erase(client_->graphics, c);
    std::erase(focusOrder_, c);
    std::erase_if(controls_, [c](const std::unique_ptr<ControlCore>& p) { return p.get() == c; });
    if (wasVisible) client_->update(r);
    if (Monitor* m = Runtime::get().monitor) m->Fields({"U", arr.Name(), std::to_string(index)});
}

// ---------------------------------------------------------------- life

void FormImpl::start() {
    Runtime& rt = Runtime::get();
    rt.mainForm = this;
    if (rt.monitor) DescribeForm(*rt.monitor, *this);
    form_->Load.Raise();
    if (rt.ended) return;
    window_->show();
    started_ = true;
    // The first control in the focus order that can take it.
    for (ControlCore* c : focusOrder_)
        if (c->widget()->isVisible() && c->widget()->isEnabled()) {
            c->widget()->setFocus(Qt::TabFocusReason);
            break;
        }
    window_->activateWindow();
    for (auto& c : controls_) c->start();
    lastSize_ = client_->size();
    lastState_ = static_cast<int>(window_->windowState());
    form_->Resize.Raise();
}

void FormImpl::close() {
    for (auto& c : controls_) c->stop();
    window_->hide();
}

void FormImpl::unload() {
    Runtime& rt = Runtime::get();
    if (rt.ended) return;
    form_->Unload.Raise();
    rt.finish();
}

void FormImpl::noteResize() {
    if (!started_ || resizePending_ || Runtime::get().ended) return;
    resizePending_ = true;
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
        const bool maximisedChanged = ((state ^ lastState_) & Qt::WindowMaximized) && !(state & Qt::WindowMinimized);
        if (maximisedChanged && client_->size() == lastSize_) {
            QTimer::singleShot(100, client_, raise);
            return;
        }
        raise();
    });
}

bool FormImpl::handleKey(QKeyEvent* e) {
    if (Runtime::get().ended || !started_) return false;
    if (e->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) return false;
    QWidget* focus = QApplication::focusWidget();
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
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
        if (ButtonCore* c = cancelButton(); c && c->widget()->isVisible() && c->widget()->isEnabled()) {
            c->button()->click();
            return true;
        }
    }
    return false;
}

void FormImpl::refreshAll() {
    if (window_->isVisible()) window_->repaint();
}

// ---------------------------------------------------------------- form properties

double FormImpl::getNumber(Prop p) const {
    double v;
    if (const_cast<FormImpl*>(this)->getSurfaceNumber(p, v)) return v;
    switch (p) {
        case Prop::BackColor: return client_->canvas.backColor();
        case Prop::ForeColor: return fore_;
        case Prop::WindowState: {
            const Qt::WindowStates s = window_->windowState();
            if (s & Qt::WindowMinimized) return 1;
            if (s & Qt::WindowMaximized) return 2;
            return 0;
        }
        // The outer size: frame, title, menu bar and client.
        case Prop::Width: return window_->frameGeometry().width() * kTwipsPerPixel;
        case Prop::Height: return window_->frameGeometry().height() * kTwipsPerPixel;
        default: return Core::getNumber(p);
    }
}

void FormImpl::putNumber(Prop p, double v) {
    if (putSurfaceNumber(p, v)) return;
    switch (p) {
        case Prop::BackColor:
            client_->canvas.setBackColor(static_cast<Color>(static_cast<std::int64_t>(v)));
            showNow(QRect(QPoint(), client_->canvas.pixelSize()));
            return;
        case Prop::ForeColor: fore_ = static_cast<Color>(static_cast<std::int64_t>(v)); return;
        case Prop::WindowState: {
            const int s = static_cast<int>(v);
            if (s < 0 || s > 2) throw NoResult("WindowState must be 0, 1 or 2, not " + NumberToText(v));
            window_->setWindowState(s == 1 ? Qt::WindowMinimized : s == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
            return;
        }
        case Prop::Width:
        case Prop::Height: {
            const QRect frame = window_->frameGeometry(), inner = window_->geometry();
            const int px = ToPixels(v);
            if (p == Prop::Width)
                window_->resize(std::max(1, px - (frame.width() - inner.width())), inner.height());
            else
                window_->resize(inner.width(), std::max(1, px - (frame.height() - inner.height())));
            return;
        }
        default: Core::putNumber(p, v);
    }
}

std::string FormImpl::getText(Prop p) const {
    if (p == Prop::Caption) return FromQString(window_->windowTitle());
    return Core::getText(p);
}

void FormImpl::putText(Prop p, std::string v) {
    if (p != Prop::Caption) return Core::putText(p, std::move(v));
    window_->setWindowTitle(ToQString(v));
}

}  // namespace forms::detail

// ---------------------------------------------------------------- the program's side

namespace forms {

detail::FormHolder::FormHolder(const FormTable& table) : impl_(std::make_unique<FormImpl>(table)) {}
detail::FormHolder::~FormHolder() = default;

Form::Form(const FormTable& table)
    : FormHolder(table), DrawingSurface(*impl_, *impl_), Caption(*impl_), BackColor(*impl_), ForeColor(*impl_),
      WindowState(*impl_), Width(*impl_), Height(*impl_) {
    impl_->bindHandles(*this);
}

Form::~Form() = default;

void Form::Refresh() { impl_->refreshAll(); }

Control& Form::control(std::string_view name) { return impl_->control(name); }

ControlArrayBase& Form::array(std::string_view name, bool (*isKind)(Control&)) { return impl_->array(name, isKind); }

void Unload(Form& form) { form.Impl().unload(); }

}  // namespace forms
