// The program as a whole: handlers, errors, message boxes and the end.
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <variant>
#include <vector>

#include "app.h"
#include "form_impl.h"
#include "monitor.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms::detail {

Runtime& Runtime::get() {
    static Runtime runtime;
    return runtime;
}

void Runtime::finish() {
    if (ended) return;
    ended = true;
    resetHold();
    if (mainForm) mainForm->close();
    if (!testMode) QCoreApplication::exit(0);
}

void Runtime::reportError(const std::string& handler, const std::string& what) {
    const std::string text = handler + " 里出错了：" + what;
    std::fprintf(stderr, "%s: %s\n", programName.c_str(), text.c_str());
    std::fflush(stderr);
    if (onError) onError(text);
    if (monitor) monitor->Error(handler, what);
    ShowMessage(text, 16, programName);
}

// What went wrong, in the learner's words. The runtime's own errors say it
// themselves; the standard library's say it in its own terms, so those are
// told by their kind.
std::string Explain(const std::exception& e) {
    if (dynamic_cast<const forms::NoResult*>(&e)) return e.what();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "内存不够了";
    if (dynamic_cast<const std::out_of_range*>(&e)) return "下标或位置超出了范围";
    if (dynamic_cast<const std::length_error*>(&e)) return "文字或数组太长了";
    if (dynamic_cast<const std::invalid_argument*>(&e)) return "给函数的参数不对";
    if (dynamic_cast<const std::domain_error*>(&e) || dynamic_cast<const std::range_error*>(&e) ||
        dynamic_cast<const std::overflow_error*>(&e) || dynamic_cast<const std::underflow_error*>(&e))
        return "这个运算没有结果";
    if (dynamic_cast<const std::bad_optional_access*>(&e)) return "取了一个没有值的 std::optional";
    if (dynamic_cast<const std::bad_variant_access*>(&e)) return "从 std::variant 里取了它没有的那一种值";
    if (dynamic_cast<const std::bad_function_call*>(&e)) return "调用了一个空的 std::function";
    if (dynamic_cast<const std::bad_cast*>(&e)) return "类型转换不成立";
    if (dynamic_cast<const std::regex_error*>(&e)) return "正则表达式写得不对";
    if (dynamic_cast<const std::system_error*>(&e)) return "系统调用出错了";
    return e.what();
}

namespace {

void RunCaught(Runtime& rt, const std::string& handlerName, const std::function<void()>& body) {
    ++rt.handlerDepth;
    try {
        body();
        --rt.handlerDepth;
    } catch (const ProgramEnd&) {
        --rt.handlerDepth;
        if (rt.handlerDepth > 0) throw;  // the handlers that called this one stop too
        rt.finish();
    } catch (const std::exception& e) {
        --rt.handlerDepth;
        rt.reportError(handlerName, Explain(e));
    } catch (...) {
        // Nothing may escape into the toolkit's event loop.
        --rt.handlerDepth;
        rt.reportError(handlerName, "出了一个不认识的错误");
    }
}

// The window as it first shows, with no event after Load but those already
// posted, so the picture is the same on every run.
int SaveSnapshot(const QString& file) {
    Runtime& rt = Runtime::get();
    QCoreApplication::sendPostedEvents();
    const bool saved = rt.mainForm->window()->grab().save(file, "PNG");
    if (!saved)
        std::fprintf(stderr, "%s: 没能写出图片 %s\n", rt.programName.c_str(), file.toLocal8Bit().constData());
    rt.finish();
    return saved ? 0 : 1;
}

// How long message boxes have stood open in all: a handler's time leaves it out.
Monitor::Clock::duration boxesOpen{};

// Reports the handler as it starts, and again when it is over, however it ends.
struct Reported {
    Monitor& monitor;
    const std::string& handler;
    int index;
    Monitor::Clock::time_point began = Monitor::Clock::now();
    Monitor::Clock::duration boxesBefore = boxesOpen;
    Reported(Monitor& m, const std::string& h, int i) : monitor(m), handler(h), index(i) {
        monitor.Begin(handler, index, began);
    }
    ~Reported() {
        monitor.End(handler, index, began, Monitor::Clock::now() - began - (boxesOpen - boxesBefore));
    }
};

}  // namespace

void RunHandler(const std::string& handlerName, const std::function<void()>& body, int index) {
    Runtime& rt = Runtime::get();
    if (rt.ended) return;
    if (rt.monitor) {
        Reported reported{*rt.monitor, handlerName, index};
        RunCaught(rt, handlerName, body);
    } else {
        RunCaught(rt, handlerName, body);
    }
}

void UseLocaleSeparator() {
    SetDecimalSeparator(FromQString(QLocale::system().decimalPoint()));
}

int RunProgram(int argc, char** argv, std::unique_ptr<forms::Form> (*createForm)()) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    UseLocaleSeparator();
    Runtime& rt = Runtime::get();
    rt.programName = argc > 0 ? FromQString(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName()) : "program";
    // Connected before the form is built, so that Load is reported too; what
    // is still buffered goes out when the program ends, however it ends.
    struct Watch {
        std::unique_ptr<Monitor> monitor;
        ~Watch() {
            if (!monitor) return;
            Unwatched();
            Runtime::get().monitor = nullptr;
            monitor->Flush();
        }
    } watch{Monitor::Connect(rt.programName)};
    rt.monitor = watch.monitor.get();
    std::unique_ptr<forms::Form> form;
    try {
        form = createForm();
        rt.programName = form->Caption;
        form->Impl().start();
    } catch (const ProgramEnd&) {
        return 0;
    } catch (const std::exception& e) {
        const std::string text = "程序无法启动：" + Explain(e);
        std::fprintf(stderr, "%s: %s\n", rt.programName.c_str(), text.c_str());
        QMessageBox box(QMessageBox::Critical, ToQString(rt.programName), ToQString(text), QMessageBox::Ok);
        box.exec();
        return 1;
    }
    if (rt.ended) return 0;
    // FORMS_SNAPSHOT=<file.png> saves the window and ends, for the gallery.
    if (const QString snapshot = qEnvironmentVariable("FORMS_SNAPSHOT"); !snapshot.isEmpty())
        return SaveSnapshot(snapshot);
    return app.exec();
}

}  // namespace forms::detail

namespace forms {

namespace {

QWidget* BoxParent() {
    detail::Runtime& rt = detail::Runtime::get();
    return rt.mainForm ? static_cast<QWidget*>(rt.mainForm->window()) : nullptr;
}

// A modal box of the program's: answered by the test driver when one runs,
// its time left out of the handler's.
template <class Box>
int RunModal(Box& box, const std::function<void(Box&)>& hook) {
    using detail::Runtime;
    Runtime& rt = Runtime::get();
    box.setWindowModality(Qt::ApplicationModal);
    ++rt.modalDepth;
    const auto opened = detail::Monitor::Clock::now();
    if (hook) hook(box);
    const int result = box.exec();
    detail::boxesOpen += detail::Monitor::Clock::now() - opened;
    --rt.modalDepth;
    // The form takes the keyboard back, with the control that had the focus,
    // also where no window manager hands the activation back.
    if (QWidget* form = BoxParent(); form && form->isVisible() && !rt.ended) form->activateWindow();
    return result;
}

}  // namespace

int ShowMessage(const std::string& text, int style, const std::string& title) {
    using detail::Runtime;
    Runtime& rt = Runtime::get();
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (style & 0x70) {
        case 16: icon = QMessageBox::Critical; break;
        case 32: icon = QMessageBox::Question; break;
        case 48: icon = QMessageBox::Warning; break;
        case 64: icon = QMessageBox::Information; break;
        default: break;
    }
    const int set = style & 7;
    if (set > ButtonsRetryCancel)
        throw NoResult("ShowMessage 的按钮组合只能是 0 到 5，这里是 " + std::to_string(set));
    if (set == ButtonsOk) {
        QMessageBox box(icon, detail::ToQString(title), detail::ToQString(text), QMessageBox::Ok, BoxParent());
        box.button(QMessageBox::Ok)->setProperty(detail::kAnswerProperty, PressedOk);
        box.setProperty(detail::kButtonsProperty, set);
        RunModal(box, rt.onMessageBox);
        return PressedOk;
    }
    struct Button {
        const char* text;
        int pressed;
        QMessageBox::ButtonRole role;
    };
    static const std::vector<Button> sets[] = {
        {},
        {{"确定", PressedOk, QMessageBox::AcceptRole}, {"取消", PressedCancel, QMessageBox::RejectRole}},
        {{"中止", PressedAbort, QMessageBox::RejectRole},
         {"重试", PressedRetry, QMessageBox::AcceptRole},
         {"忽略", PressedIgnore, QMessageBox::AcceptRole}},
        {{"是", PressedYes, QMessageBox::YesRole},
         {"否", PressedNo, QMessageBox::NoRole},
         {"取消", PressedCancel, QMessageBox::RejectRole}},
        {{"是", PressedYes, QMessageBox::YesRole}, {"否", PressedNo, QMessageBox::NoRole}},
        {{"重试", PressedRetry, QMessageBox::AcceptRole}, {"取消", PressedCancel, QMessageBox::RejectRole}},
    };
    QMessageBox box(icon, detail::ToQString(title), detail::ToQString(text), QMessageBox::NoButton, BoxParent());
    std::vector<QPushButton*> made;
    QPushButton* escape = nullptr;
    for (const Button& b : sets[set]) {
        QPushButton* p = box.addButton(QString::fromUtf8(b.text), b.role);
        p->setProperty(detail::kAnswerProperty, b.pressed);
        made.push_back(p);
        // Esc and the close button: Cancel, else No, else Abort.
        if (b.pressed == PressedCancel || (!escape && (b.pressed == PressedNo || b.pressed == PressedAbort))) escape = p;
    }
    const std::size_t first = static_cast<std::size_t>((style >> 8) & 3);
    box.setProperty(detail::kButtonsProperty, set);
    box.setDefaultButton(made[first < made.size() ? first : 0]);
    box.setEscapeButton(escape);
    RunModal(box, rt.onMessageBox);
    QAbstractButton* pressed = box.clickedButton();
    if (!pressed) pressed = escape;
    return pressed ? pressed->property(detail::kAnswerProperty).toInt() : PressedCancel;
}

std::string AskText(const std::string& prompt, const std::string& title, const std::string& initial) {
    using detail::Runtime;
    Runtime& rt = Runtime::get();
    QInputDialog box(BoxParent());
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(detail::ToQString(title.empty() ? rt.programName : title));
    box.setLabelText(detail::ToQString(prompt));
    box.setTextValue(detail::ToQString(initial));
    box.setOkButtonText(QStringLiteral("确定"));
    box.setCancelButtonText(QStringLiteral("取消"));
    if (RunModal(box, rt.onAskText) != QDialog::Accepted) return {};
    return detail::FromQString(box.textValue());
}

void EndProgram() { throw detail::ProgramEnd{}; }

}  // namespace forms
