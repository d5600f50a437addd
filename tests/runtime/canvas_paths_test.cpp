// The canvas's fast paths against the pixel-by-pixel reference, over random
// figures: every method, every mode, widths 1..9, every pen style, user
// scales (mirrored ones too), figures over every edge and far outside.
#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "canvas.h"
#include "canvas_reference.h"

using namespace forms;
using namespace forms::detail;

namespace {

// Draws the same figure through the canvas and through the reference functions, then compares the
// two images pixel by pixel. The reference functions for canvas figures, apart from Cls, read
// scale and pen from the canvas itself, so these are set once, before both calls. In the random
// figure test a Trial keeps both images from one figure to the next, so raster modes work on
// whatever earlier figures left behind. Failure messages carry the seed or loop values that lead
// back to the figure. T converts pixels to twips, the unit of an unscaled canvas.
constexpr double T = kTwipsPerPixel;

// Blocks are 3 pixels wide and 2 high: (0,0) sums to 0 and takes b, (3,0) sums to 1 and takes a,
// (3,2) sums to 2 and takes b again. Sides below 1 are raised to 1, so the image is not null.
QImage Checker(int w, int h, std::uint32_t seed) {
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32);
    std::mt19937 rng(seed);
    const QRgb a = rng() | 0xFF000000u, b = rng() | 0xFF000000u;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, (x / 3 + y / 2) % 2 ? a : b);
    if (seed % 3 == 0) img.setPixel(0, 0, qRgba(0, 0, 0, 0));  // the back colour shows through
    return img;
}

// The first pixel where two images differ, for the failure message.
std::string FirstDifference(const QImage& got, const QImage& want) {
    // Sizes are compared first because the loops below index both images by the size of one.
    if (got.size() != want.size()) return "sizes differ";
    for (int y = 0; y < got.height(); ++y) {
        // Rows are read as 32-bit pixels, so both images need a 32-bit format; the alpha byte is
        // compared along with the colour.
        const auto* g = reinterpret_cast<const QRgb*>(got.constScanLine(y));
        const auto* w = reinterpret_cast<const QRgb*>(want.constScanLine(y));
        for (int x = 0; x < got.width(); ++x)
            if (g[x] != w[x]) {
                std::ostringstream s;
                s << "first at (" << x << "," << y << "): " << std::hex << g[x] << " instead of " << w[x];
                return s.str();
            }
    }
    return {};
}

// The pixels that differ lie inside the rectangle the figure reported.
bool Covers(QRect claimed, const QImage& before, const QImage& after) {
    for (int y = 0; y < after.height(); ++y) {
        const auto* b = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* a = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        // The check goes one way: a reported rectangle may be larger than the change, but an empty
        // one passes only if no pixel changed.
        for (int x = 0; x < after.width(); ++x)
            if (a[x] != b[x] && !claimed.contains(x, y)) return false;
    }
    return true;
}

// Every draw advances the one generator, so adding, removing or reordering calls changes all
// figures that follow for a seed. A seed repeats its run with the same compiler and standard
// library, since real distributions and the order of argument evaluation are left to them.
class Random {
public:
    explicit Random(std::uint32_t seed) : rng_(seed) {}
    int upTo(int n) { return int(rng_() % std::uint32_t(n)); }  // 0..n-1
    // Both ends are included: between(1, 16) is 1 + upTo(16), which gives 1 to 16. hi must not be
    // below lo.
    int between(int lo, int hi) { return lo + upTo(hi - lo + 1); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    // upTo(100) gives 0 to 99, so 0 percent never comes true and 100 percent always does.
    bool chance(int percent) { return upTo(100) < percent; }
    Color color() { return Color(rng_() & 0xFFFFFF); }

private:
    std::mt19937 rng_;
};

// A position on one axis, in pixels: mostly on or near the surface, sometimes
// over an edge, now and then far away.
double PixelPos(Random& r, int size) {
    // Cases 0 to 3 take a tenth of the draws each and the default takes the other six tenths.
    switch (r.upTo(10)) {
        case 0: return r.real(-40, 0);
        case 1: return r.real(size, size + 40);
        // The range lies on both sides of 1e6, the limit at which the reference clamps a position
        // before converting it to int.
        case 2: return r.chance(50) ? r.real(-1e9, -1e3) : r.real(1e3, 1e9);
        case 3: return r.between(-3, size + 3);  // exactly on a pixel corner
        default: return r.real(-5, size + 5);
    }
}

struct Trial {
    Canvas canvas;
    QImage picture;
    QImage reference;
    std::string scale;

    // Leaves reference and picture null; the test has to copy the canvas image into reference once
    // the background is set and before the first figure.
    Trial(QSize size, Color back) : canvas(size, back) {}
};

// One figure drawn on both; returns its description.
std::string DrawOne(Random& r, Trial& t) {
    Canvas& c = t.canvas;
    const int w = c.pixelSize().width(), h = c.pixelSize().height();
    // Positions are picked in pixels and converted back through the current scale, so they spread
    // over the surface in the same way under any user scale.
    auto ux = [&](double px) { return c.fromTwipsX(px * T); };
    auto uy = [&](double px) { return c.fromTwipsY(px * T); };
    // 1e300 is still finite, so it passes the reference's Finite check and has to be clamped or
    // clipped later on.
    auto huge = [&]() { return r.chance(50) ? 1e300 : -1e300; };
    c.drawMode = r.between(1, 16);
    // One draw in ten gives -2 to 0, which the reference treats as a width of 1.
    c.drawWidth = r.chance(10) ? r.between(-2, 0) : r.between(1, 9);
    c.drawStyle = r.chance(50) ? 0 : r.between(1, 6);
    const Color color = r.color();
    std::ostringstream d;
    d << t.scale << " mode " << c.drawMode << " width " << c.drawWidth << " style " << c.drawStyle
      << " colour " << std::hex << color << std::dec << ": ";
    QRect want, got;
    // This has to be taken before the figure is drawn, or Covers would compare the result with
    // itself.
    const QImage before = c.image();
    switch (r.upTo(9)) {
        case 0: {
            const double x = ux(PixelPos(r, w)), y = uy(PixelPos(r, h));
            d << "PSet " << x << "," << y;
            want = reference::PSet(t.reference, c, x, y, color);
            got = c.pset(x, y, color);
            break;
        }
        case 1:
        case 2:
        case 3:
        case 4: {
            // The second chance applies to the 60 percent left over, so the split is 40 None, 30
            // Box and 30 Filled.
            const BoxKind kind = r.chance(40) ? BoxKind::None : r.chance(50) ? BoxKind::Box : BoxKind::Filled;
            double x1 = ux(PixelPos(r, w)), y1 = uy(PixelPos(r, h));
            double x2 = ux(PixelPos(r, w)), y2 = uy(PixelPos(r, h));
            if (r.chance(5)) x1 = huge();
            if (r.chance(5)) y2 = huge();
            if (r.chance(10)) {  // straight along an axis
                if (r.chance(50)) y2 = y1;
                else x2 = x1;
            }
            d << "Line " << x1 << "," << y1 << " - " << x2 << "," << y2 << " kind " << int(kind);
            want = reference::Line(t.reference, c, x1, y1, x2, y2, color, kind);
            got = c.line(x1, y1, x2, y2, color, kind);
            break;
        }
        case 5:
        case 6: {
            const double x = ux(PixelPos(r, w)), y = uy(PixelPos(r, h));
            double radius = c.fromTwipsWidth(r.real(0, std::max(w, h)) * T);
            // Radii around one pixel test the rounding: the reference turns 0.4 into floor(0.9) =
            // 0 and draws a dot, while 0.6 becomes 1 and draws a ring.
            if (r.chance(10)) radius = c.fromTwipsWidth(r.real(0, 1.2) * T);
            if (r.chance(5)) radius = -radius;
            if (r.chance(5)) radius = 1e300;
            // Such a ring can hold the whole surface inside it, a case in which the reference
            // returns without drawing.
            if (r.chance(5)) radius = c.fromTwipsWidth(r.real(1e3, 1e8) * T);
            d << "Circle " << x << "," << y << " radius " << radius;
            want = reference::Circle(t.reference, c, x, y, radius, color);
            got = c.circle(x, y, radius, color);
            break;
        }
        case 7: {
            static const char* const texts[] = {"Hé", "ABC xyz", "计算", "W", "[|]"};
            const char* text = texts[r.upTo(5)];
            QFont font("DejaVu Sans", r.between(6, 16));
            font.setItalic(r.chance(30));
            font.setBold(r.chance(30));
            c.currentX = ux(PixelPos(r, w));
            c.currentY = uy(PixelPos(r, h));
            d << "Print \"" << text << "\" at " << c.currentX << "," << c.currentY << " size "
              << font.pointSize();
            // The reference takes the text position from the canvas, so it runs before the
            // canvas's own print can change it.
            want = reference::Print(t.reference, c, text, font, color);
            got = c.print(text, font, color);
            break;
        }
        default:
            d << "Cls";
            // The picture comes from the Trial and is null when the canvas has none; the reference
            // then only fills with the back colour.
            want = reference::Cls(t.reference, c.backColor(), t.picture);
            got = c.cls();
            break;
    }
    const std::string difference = FirstDifference(c.image(), t.reference);
    if (!difference.empty()) return d.str() + " — " + difference;
    if (!Covers(got, before, c.image())) return d.str() + " — changed pixels outside the reported rectangle";
    return {};
}

// Leaves four trials in ten in twips. In the others a negative width or height mirrors that axis,
// and sizes start at 0.5 so that no scale is zero.
void SetScale(Random& r, Trial& t) {
    Canvas& c = t.canvas;
    if (r.chance(40)) {
        t.scale = "twips";
        return;
    }
    const double left = r.real(-100, 100), top = r.real(-100, 100);
    double width = r.real(0.5, 300), height = r.real(0.5, 300);
    if (r.chance(20)) width = -width;
    if (r.chance(50)) height = -height;
    c.setScaleLeft(left);
    c.setScaleTop(top);
    c.setScaleWidth(width);
    c.setScaleHeight(height);
    std::ostringstream s;
    s << "scale " << left << "," << top << " " << width << "x" << height;
    t.scale = s.str();
}

}  // namespace

TEST(CanvasPaths, RandomFiguresMatchTheReferenceToThePixel) {
    constexpr std::uint32_t kTrials = 1000, kFigures = 25;
    for (std::uint32_t seed = 1; seed <= kTrials; ++seed) {
        Random r(seed);
        const QSize size(r.between(1, 90), r.between(1, 70));
        Trial t(size, r.color());
        if (r.chance(50)) {
            t.picture = Checker(r.between(1, 100), r.between(1, 80), seed);
            t.canvas.setBackPicture(t.picture);
        }
        // Both sides start from the same pixels, background included. The scale is set afterwards,
        // so the test also relies on that leaving the image alone.
        t.reference = t.canvas.image();
        SetScale(r, t);
        for (std::uint32_t i = 0; i < kFigures; ++i) {
            const std::string failure = DrawOne(r, t);
            // Stops at the first mismatch, since later figures would be drawn over images that
            // already differ.
            ASSERT_TRUE(failure.empty()) << "seed " << seed << ", figure " << i << ": " << failure;
        }
    }
}

TEST(CanvasPaths, RandomShapesAndLineControlsMatchTheReference) {
    for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
        Random r(seed);
        const int w = r.between(1, 80), h = r.between(1, 60);
        // RGB32 has no transparency, so the clear corner pixel that Checker makes for some seeds
        // becomes opaque.
        QImage got = Checker(w, h, seed).convertToFormat(QImage::Format_RGB32);
        QImage want = got;
        std::ostringstream d;
        if (r.chance(70)) {
            ShapeLook look;
            look.shape = r.upTo(6);
            look.backColor = r.color();
            look.opaqueBack = r.chance(50);
            look.fillColor = r.color();
            look.filled = r.chance(50);
            look.borderColor = r.color();
            // A wide border can use up a small shape: at 10 pixels across, a border of 5 leaves no
            // interior to fill.
            look.borderWidth = r.between(0, 9);
            look.drawMode = r.between(1, 16);
            // Sizes start at -5, so empty and reversed rectangles are painted too.
            const QRect at(r.between(-30, w + 5), r.between(-30, h + 5), r.between(-5, w + 30),
                           r.between(-5, h + 30));
            d << "shape " << look.shape << " at " << at.x() << "," << at.y() << " " << at.width() << "x"
              << at.height() << " border " << look.borderWidth << " mode " << look.drawMode
              << " back " << look.opaqueBack << " filled " << look.filled;
            reference::PaintShape(want, at, look);
            PaintShape(got, at, look);
        } else {
            const QPoint a(r.between(-20, w + 20), r.between(-20, h + 20));
            const QPoint b(r.between(-20, w + 20), r.between(-20, h + 20));
            const int width = r.between(0, 9), mode = r.between(1, 16);
            const Color color = r.color();
            d << "line control " << a.x() << "," << a.y() << " - " << b.x() << "," << b.y() << " width "
              << width << " mode " << mode;
            reference::PaintLine(want, a, b, color, width, mode);
            PaintLine(got, a, b, color, width, mode);
        }
        const std::string difference = FirstDifference(got, want);
        ASSERT_TRUE(difference.empty()) << "seed " << seed << ": " << d.str() << " — " << difference;
    }
}

// A figure given from its far corner is the same figure: the far row and
// column stay in (they once went missing when drawn right to left).
TEST(CanvasPaths, FiguresDrawnEitherWayRoundAreTheSame) {
    struct Case {
        const char* name;
        int width;
        BoxKind kind;
    };
    const Case cases[] = {{"thin line", 1, BoxKind::None}, {"wide line", 4, BoxKind::None},
                          {"box", 1, BoxKind::Box}, {"wide box", 3, BoxKind::Box}};
    const QPoint a(3, 4), b(30, 17);
    // The 7 twips move the position off the pixel's corner.
    auto tw = [](int px) { return px * T + 7; };
    for (const Case& k : cases) {
        // Mode 13 simply sets the pen colour; mode 7 is XOR, where a pixel hit twice returns to
        // white and so shows up.
        for (int mode : {13, 7}) {
            SCOPED_TRACE(std::string(k.name) + " mode " + std::to_string(mode));
            Canvas forward(QSize(36, 24), 0xFFFFFF), backward(QSize(36, 24), 0xFFFFFF);
            for (Canvas* c : {&forward, &backward}) {
                c->drawWidth = k.width;
                c->drawMode = mode;
            }
            forward.line(tw(a.x()), tw(a.y()), tw(b.x()), tw(b.y()), 0x123456, k.kind);
            backward.line(tw(b.x()), tw(b.y()), tw(a.x()), tw(a.y()), 0x123456, k.kind);
            EXPECT_EQ(FirstDifference(backward.image(), forward.image()), "");
            // Equal images are not enough, as both could lack the same end pixel, so each end must
            // also have changed from white.
            for (QPoint end : {a, b}) EXPECT_NE(backward.image().pixel(end), qRgb(0xFF, 0xFF, 0xFF));
        }
    }
}

// Rings of every radius up to a large surface's, in the modes that show a
// pixel hit twice, solid and dashed, centred on and between pixel corners.
TEST(CanvasPaths, RingsOfEveryRadiusMatchTheReference) {
    for (int radius = 1; radius <= 200; ++radius) {
        // Radius 3 is dashed in mode 7, radius 4 solid in mode 10, and radius 6 dashed in mode 10,
        // so both modes meet both styles.
        const int mode = radius % 2 ? 7 : 10, style = radius % 3 == 0 ? 1 : 0;
        // The centre falls at radius + 6, which leaves room around the ring: radius 200 gives a
        // side of 412 and a centre at 206.
        const int side = 2 * radius + 12;
        Canvas c(QSize(side, side), 0x3C5A78);
        c.drawMode = mode;
        c.drawStyle = style;
        QImage want = c.image();
        const double centre = (side / 2) * T + (radius % 4 == 0 ? 7.5 : 0);
        reference::Circle(want, c, centre, centre, radius * T, 0x5A3CF0);
        c.circle(centre, centre, radius * T, 0x5A3CF0);
        ASSERT_EQ(FirstDifference(c.image(), want), "") << "radius " << radius << " mode " << mode << " style " << style;
    }
}

// Long lines and large boxes, wide and thin, solid and dashed, on a large
// surface, one after another in the modes that show a pixel hit twice.
TEST(CanvasPaths, LongLinesAndLargeBoxesMatchTheReference) {
    Random r(7);
    Canvas c(QSize(400, 300), 0x3C5A78);
    // Copied once, outside the loop, so both images build up over all 400 figures.
    QImage want = c.image();
    for (int i = 0; i < 400; ++i) {
        // Mode 6 inverts what is there and mode 7 XORs the pen into it; in both a second hit
        // undoes the first.
        c.drawMode = i % 2 ? 7 : 6;
        c.drawWidth = r.between(1, 9);
        c.drawStyle = r.chance(50) ? 0 : 1;
        // Figure 0 is a box in mode 6 and figure 3 a box in mode 7, so boxes meet both modes, and
        // so do lines.
        const BoxKind kind = i % 3 == 0 ? BoxKind::Box : BoxKind::None;
        const double x1 = r.real(-50, 450) * T, y1 = r.real(-50, 350) * T;
        const double x2 = r.real(-50, 450) * T, y2 = r.real(-50, 350) * T;
        const Color color = r.color();
        reference::Line(want, c, x1, y1, x2, y2, color, kind);
        c.line(x1, y1, x2, y2, color, kind);
        ASSERT_EQ(FirstDifference(c.image(), want), "")
            << "figure " << i << " kind " << int(kind) << ": " << x1 << "," << y1 << " - " << x2 << "," << y2
            << " width " << c.drawWidth << " style " << c.drawStyle;
    }
}

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is built, so this must come first.
    // Offscreen lets the tests run without a display, and a value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and text drawing need a living application object, so it must exist until all tests
    // have run.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
