// Figures for the kinds and events of a program of one's own, each beside
// the bare toolkit doing the same work in the same run: a form of 200 text
// boxes opening, a Changed handler on every key, and MouseMove drawing with
// Line on a picture box. Prints; asserts nothing.
//   kinds_bench [rounds]
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <forms/forms.h>
#include <forms/testing.h>
#include <functional>
#include <string>
#include <vector>

using namespace forms;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs each side in turn, `rounds` times, and prints the medians and their ratio.
void figure(const char* what, const char* unit, double scale, int rounds, const std::function<double()>& runtime,
            const std::function<double()>& bare) {
    std::vector<double> r, b;
    for (int i = 0; i < rounds; ++i) {
        r.push_back(runtime());
        b.push_back(bare());
    }
    const double mr = median(r), mb = median(b);
    std::printf("%s | %.2f %s | %.2f %s | %.2f\n", what, mr * scale, unit, mb * scale, unit, mr / mb);
    std::fflush(stdout);
}

// The runtime's window of the form named Form1, as shown.
QWidget* FormWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Form1") && w->isVisible()) return w;
    return nullptr;
}

class TableForm : public Form {
public:
    explicit TableForm(const FormTable& table) : Form(table) {}
};

// ---------------------------------------------------------------- 200 text boxes

constexpr int kBoxes = 200, kAcross = 10;

FormTable BoxesTable() {
    FormTable t = {row::Form{.Name = "Form1", .Caption = "文本框", .ClientWidth = 12000, .ClientHeight = 8100}};
    for (int i = 0; i < kBoxes; ++i)
        t.push_back(row::TextBox{.Name = "txt" + std::to_string(i), .Text = "文字",
                                 .Left = float(120 + (i % kAcross) * 1185), .Top = float(120 + (i / kAcross) * 390),
                                 .Width = 1125, .Height = 345, .TabIndex = i});
    return t;
}

QFont runtimeFont;  // the font the runtime's boxes show: the bare ones take the same

// From nothing to the window shown, active and painted.
double OpenBoxes(const FormTable& table) {
    const auto t0 = Clock::now();
    {
        testing::Driver d;
        Form& f = d.Open(std::make_unique<TableForm>(table));
        QWidget* window = QApplication::activeWindow();
        if (window) window->repaint();
        if (runtimeFont.family().isEmpty() && window)
            if (auto* field = window->findChild<QLineEdit*>()) runtimeFont = field->font();
        (void)f;
    }
    return seconds(t0);
}

double OpenBareBoxes() {
    const auto t0 = Clock::now();
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("文本框"));
        window.setFont(runtimeFont);
        window.resize(800, 540);
        QLineEdit* before = nullptr;
        for (int i = 0; i < kBoxes; ++i) {
            auto* field = new QLineEdit;
            field->setParent(&window);
            field->setFont(runtimeFont);
            field->setGeometry(8 + (i % kAcross) * 79, 8 + (i / kAcross) * 26, 75, 23);
            field->setText(QStringLiteral("文字"));
            if (before) QWidget::setTabOrder(before, field);
            before = field;
        }
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        QApplication::processEvents();
        window.repaint();
    }
    return seconds(t0);
}

// ---------------------------------------------------------------- a Changed handler on every key

const FormTable kTyping = {
    row::Form{.Name = "Form1", .Caption = "打字", .ClientWidth = 4800, .ClientHeight = 1200},
    row::TextBox{.Name = "txtIn", .Left = 120, .Top = 120, .Width = 3000, .TabIndex = 0},
    row::Label{.Name = "lblCount", .Left = 3240, .Top = 120, .Width = 1200},
};

class Typing : public Form {
public:
    Typing() : Form(kTyping) { Handle(txtIn.Changed, &Typing::txtIn_Changed); }
    TextBox& txtIn = Get<TextBox>("txtIn");
    Label& lblCount = Get<Label>("lblCount");
    long changes = 0;

private:
    void txtIn_Changed() { lblCount.Caption = NumberToText(++changes); }
};

constexpr int kKeys = 2000, kLine = 40;

// Keys typed into the field, each drawn before the next; the field emptied every line.
double TypeKeys(QWidget* field, const std::function<void()>& empty) {
    const auto t0 = Clock::now();
    for (int i = 1; i <= kKeys; ++i) {
        QTest::keyClick(field, Qt::Key_A);
        QApplication::processEvents();
        if (i % kLine == 0) empty();
    }
    return seconds(t0) / kKeys;
}

// ---------------------------------------------------------------- MouseMove drawing with Line

const FormTable kPad = {
    row::Form{.Name = "Form1", .Caption = "画", .ClientWidth = 6300, .ClientHeight = 4800},
    row::PictureBox{.Name = "picPad", .Left = 0, .Top = 0, .Width = 6000, .Height = 4500, .BackColor = 0x00FFFFFF,
                    .BorderStyle = 0},
};

class Pad : public Form {
public:
    Pad() : Form(kPad) { Handle(picPad.MouseMove, &Pad::picPad_MouseMove); }
    PictureBox& picPad = Get<PictureBox>("picPad");

private:
    float lastX = 0, lastY = 0;
    void picPad_MouseMove(std::int16_t, std::int16_t, float X, float Y) {
        picPad.Line({lastX, lastY}, {X, Y}, 0x00000000);
        lastX = X;
        lastY = Y;
    }
};

// The bare toolkit's pad: a picture kept in an image, a line drawn into it
// on each move and that part painted at once.
class BarePad : public QWidget {
public:
    BarePad() : image_(400, 300, QImage::Format_RGB32) {
        image_.fill(Qt::white);
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(400, 300);
    }

protected:
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint to = e->position().toPoint();
        QPainter p(&image_);
        p.setPen(Qt::black);
        p.drawLine(last_, to);
        p.end();
        repaint(QRect(last_, to).normalized().adjusted(-1, -1, 1, 1));
        last_ = to;
    }
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.drawImage(e->rect().topLeft(), image_, e->rect());
    }

private:
    QImage image_;
    QPoint last_;
};

constexpr int kMoves = 3000;

// Moves with the left button held along a zigzag, each handled before the next.
double Moves(QWidget* target) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kMoves; ++i) {
        const QPointF at((i * 7) % 390 + 5, (i * 13) % 290 + 5);
        QMouseEvent e(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {},
                      QPointingDevice::primaryPointingDevice());
        QSpontaneKeyEvent::setSpontaneous(&e);
        qApp->notify(target, &e);
        QApplication::processEvents();
    }
    return seconds(t0) / kMoves;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::printf("platform: %s, medians of %d rounds, each side in turn\n", qPrintable(QApplication::platformName()),
                rounds);
    std::printf("figure | runtime | bare toolkit | ratio\n");

    const FormTable boxes = BoxesTable();
    OpenBoxes(boxes);  // the fonts and the style loaded once, for both sides
    OpenBareBoxes();
    figure("start-up, a form of 200 text boxes", "ms", 1e3, rounds, [&] { return OpenBoxes(boxes); },
           [] { return OpenBareBoxes(); });

    {
        testing::Driver d;
        auto& f = static_cast<Typing&>(d.Open(std::make_unique<Typing>()));
        QWidget* field = QApplication::focusWidget();
        QWidget bareWindow;
        auto* bare = new QLineEdit(&bareWindow);
        auto* count = new QLabel(&bareWindow);
        bare->setFont(field->font());
        count->setFont(field->font());
        bare->setGeometry(8, 8, 200, 25);
        count->setGeometry(216, 8, 80, 17);
        long bareChanges = 0;
        QObject::connect(bare, &QLineEdit::textChanged, count,
                         [&] { count->setText(QString::number(++bareChanges)); });
        bareWindow.show();
        (void)QTest::qWaitForWindowExposed(&bareWindow);
        figure("a Changed handler on every key", "us/key", 1e6, rounds,
               [&] {
                   FormWindow()->activateWindow();
                   field->setFocus();
                   return TypeKeys(field, [&] { f.txtIn.Text = ""; });
               },
               [&] {
                   bareWindow.activateWindow();
                   bare->setFocus();
                   return TypeKeys(bare, [&] { bare->setText(QString()); });
               });
    }

    {
        testing::Driver d;
        auto& f = static_cast<Pad&>(d.Open(std::make_unique<Pad>()));
        (void)f;
        QWidget* pad = FormWindow()->findChild<QWidget*>(QStringLiteral("picPad"));
        BarePad bare;
        bare.show();
        (void)QTest::qWaitForWindowExposed(&bare);
        figure("MouseMove drawing with Line on a picture box", "us/move", 1e6, rounds, [&] { return Moves(pad); },
               [&] { return Moves(&bare); });
    }
    return 0;
}
