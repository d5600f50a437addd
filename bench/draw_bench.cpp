// The drawing methods beside bare QPainter doing the same work: the same
// figures at the same random places, the same pen, width, style and raster
// operation, clipped to a surface of the same size. Prints a table; asserts
// nothing. Offscreen unless QT_QPA_PLATFORM says otherwise (xcb with DISPLAY
// set draws on a real X server).
//
// Two parts: "shown", where each figure appears at once (the runtime's
// surface is on screen; the bare side repaints the figure's rectangle of a
// widget showing its image), and "drawing", into a surface that is not shown
// (the bare side into its image alone).
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <forms/forms.h>
#include <forms/testing.h>

using namespace forms;

namespace {

constexpr int kW = 600, kH = 400;  // the surface, in pixels
constexpr float kTw = 15;          // twips a pixel
// The same white that the bare side fills its image with. Most raster operations mix with what is
// already there, so both sides have to begin from the same ground.
constexpr Color kBack = 0xFFFFFF;

// Sizes are in twips: 600 x 400 pixels at 15 twips each make 9000 x 6000. The two boxes differ
// only in whether they are visible, and without a border the whole area is left for drawing.
const FormTable kTable = {
    row::Form{.Name = "Form1", .Caption = "draw bench", .ClientWidth = kW * kTw, .ClientHeight = kH * kTw},
    row::PictureBox{.Name = "Shown", .Left = 0, .Top = 0, .Width = kW * kTw, .Height = kH * kTw,
                    .BackColor = kBack, .BorderStyle = 0},
    row::PictureBox{.Name = "Hidden", .Left = 0, .Top = 0, .Width = kW * kTw, .Height = kH * kTw,
                    .BackColor = kBack, .Visible = false, .BorderStyle = 0},
};

// The names given to Get must be those of the rows in kTable.
class BenchForm : public Form {
public:
    BenchForm() : Form(kTable) {}
    PictureBox& Shown = Get<PictureBox>("Shown");
    PictureBox& Hidden = Get<PictureBox>("Hidden");
};

// The bare side's window: an image, repainted where it changed.
class ImageWidget : public QWidget {
public:
    // The widget paints every pixel it is asked for, so Qt is told not to clear the background
    // first. Widget and image have the same size, which lets paintEvent use the same coordinates
    // for both.
    ImageWidget() : image(kW, kH, QImage::Format_RGB32) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(kW, kH);
        image.fill(QColor(Qt::white));
    }
    QImage image;

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        // Copies just the exposed rectangle, so the cost of showing a figure follows the area that
        // changed.
        p.drawImage(e->rect().topLeft(), image, e->rect());
    }
};

// DrawRuntime and DrawBare each branch on these, so a new operation needs a case in both. In
// DrawBare whatever is not handled earlier is drawn as a circle.
enum class Op { PSet, Line, Box, Filled, Circle, Print, Cls };

// Style 0 is solid and 1 dashed. count is the number of figures for one mode on one surface, the
// eight of the warm-up not included.
struct Case {
    const char* name;
    Op op;
    int width, style;
    int count;
};

const Case kCases[] = {
    {"PSet, DrawWidth 5", Op::PSet, 5, 0, 40000},
    {"PSet, DrawWidth 1", Op::PSet, 1, 0, 40000},
    {"Line, solid, width 1", Op::Line, 1, 0, 20000},
    {"Line, dashed, width 1", Op::Line, 1, 1, 20000},
    {"Line, solid, width 5", Op::Line, 5, 0, 8000},
    {"Line B (box), width 1", Op::Box, 1, 0, 8000},
    {"Line B (box), dashed", Op::Box, 1, 1, 8000},
    {"Line B (box), width 3", Op::Box, 3, 0, 4000},
    {"Line BF (filled box)", Op::Filled, 1, 0, 4000},
    {"Circle, solid", Op::Circle, 1, 0, 8000},
    {"Circle, dashed", Op::Circle, 1, 1, 8000},
    {"Circle, width 3", Op::Circle, 3, 0, 4000},
    {"Print", Op::Print, 1, 0, 8000},
    {"Cls", Op::Cls, 1, 0, 400},
};

struct Mode {
    const char* name;
    int mode;  // 0: the sixteen in turn
};
const Mode kModes[] = {{"copy", 13}, {"XOR", 7}, {"all 16", 0}};

struct Figure {
    int x1, y1, x2, y2, r;
    Color color;
    int mode;
};

// Both sides draw from the same list, made before any clock starts. Mode 0 hands out the sixteen
// in turn: figure 0 gets 1, figure 15 gets 16 and figure 16 gets 1 again. The distributions
// include both ends, so x runs from 0 to 599.
std::vector<Figure> Figures(int n, int mode, std::mt19937& rng) {
    std::uniform_int_distribution<int> x(0, kW - 1), y(0, kH - 1), r(1, 80);
    std::vector<Figure> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = {x(rng), y(rng), x(rng), y(rng), r(rng), Color(rng() & 0xFFFFFF), mode ? mode : i % 16 + 1};
    return v;
}

// Translates a DrawMode number into the painter's operation. Mode 13, plain copying, has no case
// of its own and takes the default. With mode 7, 0x0000FF drawn on white leaves 0xFFFF00.
QPainter::CompositionMode CompositionOf(int mode) {
    switch (mode) {
        case 1: return QPainter::RasterOp_ClearDestination;
        case 2: return QPainter::RasterOp_NotSourceAndNotDestination;
        case 3: return QPainter::RasterOp_NotSourceAndDestination;
        case 4: return QPainter::RasterOp_NotSource;
        case 5: return QPainter::RasterOp_SourceAndNotDestination;
        case 6: return QPainter::RasterOp_NotDestination;
        case 7: return QPainter::RasterOp_SourceXorDestination;
        case 8: return QPainter::RasterOp_NotSourceOrNotDestination;
        case 9: return QPainter::RasterOp_SourceAndDestination;
        case 10: return QPainter::RasterOp_NotSourceXorDestination;
        case 11: return QPainter::CompositionMode_Destination;
        case 12: return QPainter::RasterOp_NotSourceOrDestination;
        case 14: return QPainter::RasterOp_SourceOrNotDestination;
        case 15: return QPainter::RasterOp_SourceOrDestination;
        case 16: return QPainter::RasterOp_SetDestination;
        default: return QPainter::CompositionMode_Source;
    }
}

// Color keeps red in the lowest byte, the reverse of Qt's usual order: 0xFF8000 is red 0, green
// 128, blue 255.
QColor ToQColor(Color c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

const char* const kText = "Hello, 123";

// The default font of a surface, as the bare side sets it up.
QFont SurfaceFont() {
    QFont f;
    f.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("宋体")});
    // A size in pixels does not change with the screen's resolution, and without antialiasing the
    // glyphs have no blended edges.
    f.setPixelSize(12);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

void DrawRuntime(DrawingSurface& s, const Case& k, const Figure& f, bool cycle) {
    // When the modes take turns the change is made for every figure and its cost is part of the
    // time measured. Otherwise Measure sets the mode once.
    if (cycle) s.DrawMode = static_cast<std::int16_t>(f.mode);
    // Aims near the middle of a pixel, so that rounding and truncation both land on it. Pixel 10
    // covers twips 150 to 164 and becomes 157. It serves for y as well as x.
    const auto X = [](int px) { return px * kTw + 7; };
    switch (k.op) {
        case Op::PSet: s.PSet({X(f.x1), X(f.y1)}, f.color); break;
        case Op::Line: s.Line(Point{X(f.x1), X(f.y1)}, Point{X(f.x2), X(f.y2)}, f.color); break;
        case Op::Box: s.Line(Point{X(f.x1), X(f.y1)}, Point{X(f.x2), X(f.y2)}, f.color, B); break;
        // A filled box is given by the edges of its pixels, so its corners carry no offset.
        case Op::Filled: s.Line(Point{f.x1 * kTw, f.y1 * kTw}, Point{f.x2 * kTw, f.y2 * kTw}, f.color, BF); break;
        case Op::Circle: s.Circle({X(f.x1), X(f.y1)}, f.r * kTw, f.color); break;
        case Op::Print:
            s.CurrentX = X(f.x1);
            s.CurrentY = X(f.y1);
            s.Print(kText);
            break;
        case Op::Cls: s.Cls(); break;
    }
}

// The same figure with a painter of its own, as a program drawing one figure
// at a time would; returns the rectangle it touched.
QRect DrawBare(QImage& image, const Case& k, const Figure& f, const QFont& font) {
    const QRect all = image.rect();
    // Clearing fills the pixels directly and needs no painter. The whole image counts as changed.
    if (k.op == Op::Cls) {
        image.fill(QColor(Qt::white));
        return all;
    }
    QPainter p(&image);
    p.setCompositionMode(CompositionOf(f.mode));
    const QColor color = ToQColor(f.color);
    const QPoint a(f.x1, f.y1), b(f.x2, f.y2);
    // How far a stroke may reach beyond its path, with a pixel to spare: a width of 5 gives 3. It
    // enlarges only the rectangle to repaint, not the figure.
    const int grow = k.width / 2 + 1;
    if (k.op == Op::PSet) {
        // Centres the dot on its point: width 5 at x = 10 covers 8 to 12, and width 1 covers just
        // 10.
        const QRect dot(a - QPoint(k.width / 2, k.width / 2), QSize(k.width, k.width));
        p.fillRect(dot, color);
        return dot & all;
    }
    if (k.op == Op::Filled) {
        // QRect counts both corners as inside, so the last column and row are taken off: from x =
        // 10 to 20 the box fills 10 to 19. Corners on the same column or row leave an empty box,
        // which Measure then does not repaint.
        const QRect box = QRect(a, b).normalized().adjusted(0, 0, -1, -1);
        p.fillRect(box, color);
        return box & all;
    }
    if (k.op == Op::Print) {
        p.setFont(font);
        p.setPen(Qt::black);
        // Replaces the operation set above, so the text is painted black over the image whatever
        // the figure's mode and colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QFontMetrics fm(font);
        // drawText takes the baseline, so the ascent is added to put the top of the text at the
        // figure's y.
        p.drawText(QPoint(a.x(), a.y() + fm.ascent()), QString::fromUtf8(kText));
        return QRect(a, QSize(fm.horizontalAdvance(QString::fromUtf8(kText)), fm.height())) & all;
    }
    const Qt::PenStyle style = k.style ? Qt::DashLine : Qt::SolidLine;
    if (k.width <= 1) {
        // A pen of width 0 is Qt's cosmetic pen, always one pixel wide. Boxes get mitred joins so
        // that their corners stay square.
        p.setPen(QPen(color, 0, style, Qt::SquareCap, k.op == Op::Box ? Qt::MiterJoin : Qt::RoundJoin));
    } else {
        p.translate(0.5, 0.5);
        p.setPen(QPen(color, k.width, style, Qt::RoundCap, k.op == Op::Box ? Qt::MiterJoin : Qt::RoundJoin));
    }
    switch (k.op) {
        case Op::Line: p.drawLine(a, b); return QRect(a, b).normalized().adjusted(-grow, -grow, grow, grow) & all;
        case Op::Box: {
            const QRect box = QRect(a, b).normalized();
            // An outline reaches one pixel past a QRect's width and height. Taking that pixel off
            // puts the right and lower sides on the corner itself, so 10 to 20 is outlined at 10
            // and 20.
            p.drawRect(box.adjusted(0, 0, -1, -1));
            return box.adjusted(-grow, -grow, grow, grow) & all;
        }
        default: {
            p.drawEllipse(QPointF(a), f.r, f.r);
            // With radius 80 and width 3, grow is 2 and reach 82, which makes a square of 165
            // pixels before clipping.
            const int reach = f.r + grow;
            return QRect(a.x() - reach, a.y() - reach, 2 * reach + 1, 2 * reach + 1) & all;
        }
    }
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Rates {
    double runtime, bare;  // figures a second
};

Rates Measure(DrawingSurface& s, ImageWidget& bare, bool shown, const Case& k, const Mode& m, std::mt19937& rng) {
    const std::vector<Figure> figures = Figures(k.count, m.mode, rng);
    const QFont font = SurfaceFont();
    // Mode, width and style stay on the surface from one measurement to the next, so each is set
    // afresh here. Both sides are cleared to white before the first figure.
    s.DrawMode = 13;
    s.Cls();
    bare.image.fill(QColor(Qt::white));
    if (shown) bare.repaint();
    s.DrawWidth = static_cast<std::int16_t>(k.width);
    s.DrawStyle = static_cast<std::int16_t>(k.style);
    if (m.mode) s.DrawMode = static_cast<std::int16_t>(m.mode);
    // Fonts loaded and caches filled before the clock starts, on both sides.
    for (int i = 0; i < 8 && i < k.count; ++i) {
        DrawRuntime(s, k, figures[i], m.mode == 0);
        DrawBare(bare.image, k, figures[i], font);
    }
    // Alternate in rounds, so a noisy machine slows both sides alike.
    constexpr int kRounds = 16;
    double runtime = 0, bareTime = 0;
    // The division drops the remainder, which the last round takes up. With 40 figures per is 2,
    // so the first fifteen rounds draw 30 and the last draws 10.
    const int per = k.count / kRounds;
    for (int round = 0; round < kRounds; ++round) {
        const int from = round * per, to = round + 1 == kRounds ? k.count : from + per;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = from; i < to; ++i) DrawRuntime(s, k, figures[i], m.mode == 0);
        runtime += Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        for (int i = from; i < to; ++i) {
            const QRect changed = DrawBare(bare.image, k, figures[i], font);
            // repaint paints before it returns, so the time to show the figure is counted with the
            // time to draw it.
            if (shown && !changed.isEmpty()) bare.repaint(changed);
        }
        bareTime += Seconds(t0);
    }
    // Figures per second, so a higher number is faster.
    return {k.count / runtime, k.count / bareTime};
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform as it is constructed. A value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // "--quick": a tenth of the figures, to see that it runs; any other
    // argument: only the operations whose name contains it.
    bool quick = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        // The name is matched with its case, and the last such argument wins: "dashed" keeps the
        // line, the box and the circle drawn dashed.
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        else only = argv[i];
    }
    testing::Driver d;
    auto& f = static_cast<BenchForm&>(d.Open(std::make_unique<BenchForm>()));
    ImageWidget bare;
    bare.setWindowTitle(QStringLiteral("bare QPainter"));
    bare.move(kW + 40, 0);
    bare.show();
    QApplication::processEvents();
    std::printf("platform: %s, surface %dx%d pixels\n\n", qPrintable(QApplication::platformName()), kW, kH);
    // The fixed seed repeats the figures from run to run. All measurements draw on one sequence,
    // so leaving operations out changes the figures of those that follow.
    std::mt19937 rng(20261221);
    // Begins above any ratio to be expected, and is still printed at the end if the filter lets no
    // operation through.
    double worst = 1e9;
    for (const bool shown : {true, false}) {
        std::printf("%s\n\n", shown ? "Drawn and shown at once" : "Drawn into a surface not shown");
        std::printf("| operation | runtime per s | bare QPainter per s | ratio |\n|---|---:|---:|---:|\n");
        for (const Case& k0 : kCases) {
            if (!only.empty() && std::string(k0.name).find(only) == std::string::npos) continue;
            for (const Mode& m : kModes) {
                Case k = k0;
                if (quick) k.count = std::max(k.count / 10, 8);
                const Rates r = Measure(shown ? static_cast<DrawingSurface&>(f.Shown) : f.Hidden, bare, shown, k, m, rng);
                // Above 1 the runtime drew more figures a second than bare QPainter: 30000 beside
                // 20000 gives 1.50.
                const double ratio = r.runtime / r.bare;
                worst = std::min(worst, ratio);
                std::printf("| %s, %s%s | %.0f | %.0f | %.2f |\n", k.name, m.name, shown ? "" : ", not shown", r.runtime,
                            r.bare, ratio);
                // Shows each row as soon as it is measured, even when the output goes to a pipe or
                // a file.
                std::fflush(stdout);
            }
        }
        std::printf("\n");
    }
    std::printf("lowest ratio: %.2f\n", worst);
    return 0;
}
