// Rings held against the pixel-by-pixel reference: every pixel the painter
// paints must be combined by the mode, however far its curve strays from the
// true circle (a fraction of the radius, many pixels on a huge ring).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "canvas.h"
#include "canvas_reference.h"

using namespace forms;
using namespace forms::detail;

namespace {

constexpr double T = kTwipsPerPixel;

bool SameImage(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0) return false;
    return true;
}

TEST(CanvasRings, HugeArcsAcrossTheSurfaceMatchTheReference) {
    const double radii[] = {500, 2000, 10000, 50000, 100000, 300000, 900000};
    const double angles[] = {0.0, 0.4, 0.785, 1.2, 2.0, 3.9, 5.5};
    const int modes[] = {7, 10, 6};
    // One surface throughout: a pixel left in the coverage mask by one ring
    // would show in a later one.
    Canvas c(QSize(300, 200), 0x3C5A78);
    QImage want = c.image();
    int n = 0;
    for (const double radius : radii)
        for (const double angle : angles)
            for (const int style : {0, 1}) {
                c.drawMode = modes[n % 3];
                c.drawStyle = style;
                const Color color = Color((n * 0x2F4B1D + 0x5A3CF0) & 0xFFFFFF);
                // The arc passes near the surface's middle, a little off it.
                const double away = radius + (n % 5) * 20 - 40;
                const double x = 150 - away * std::cos(angle), y = 100 - away * std::sin(angle);
                reference::Circle(want, c, x * T, y * T, radius * T, color);
                c.circle(x * T, y * T, radius * T, color);
                ASSERT_TRUE(SameImage(c.image(), want))
                    << "radius " << radius << " angle " << angle << " style " << style << " mode " << c.drawMode;
                ++n;
            }
}

// Rings of every width, solid and dashed, on and off the surface, one after
// another on one surface in the modes that show a pixel hit twice.
TEST(CanvasRings, RandomRingsOnOneSurfaceMatchTheReference) {
    std::mt19937 rng(11);
    const auto upTo = [&](int n) { return int(rng() % unsigned(n)); };
    const int modes[] = {7, 10, 2, 6, 14, 5, 8};
    Canvas c(QSize(320, 240), 0x3C5A78);
    QImage want = c.image();
    for (int i = 0; i < 6000; ++i) {
        c.drawMode = modes[upTo(7)];
        c.drawStyle = upTo(2);
        c.drawWidth = upTo(3) ? 1 : 1 + upTo(9);
        const double radius = upTo(4) ? upTo(3000) / 10.0 : upTo(30000) / 10.0;
        const double x = (upTo(5000) - 1000) / 10.0, y = (upTo(4000) - 800) / 10.0;
        const Color color = Color(rng() & 0xFFFFFF);
        reference::Circle(want, c, x * T, y * T, radius * T, color);
        c.circle(x * T, y * T, radius * T, color);
        ASSERT_TRUE(SameImage(c.image(), want)) << "ring " << i << " at " << x << "," << y << " radius "
                                                << radius << " width " << c.drawWidth << " style "
                                                << c.drawStyle << " mode " << c.drawMode;
    }
}

// Patterned one-pixel rings of every small radius, each once wholly on the
// surface and once cut by an edge, in every pattern and in the modes that
// show a pixel hit twice.
TEST(CanvasRings, PatternedRingsOfEveryRadiusMatchTheReference) {
    const int modes[] = {7, 10, 2, 6, 14, 5, 8};
    Canvas c(QSize(420, 420), 0x3C5A78);
    QImage want = c.image();
    int n = 0;
    for (int radius = 1; radius <= 200; ++radius)
        for (const int style : {1, 2, 3, 4})
            for (const bool cut : {false, true}) {
                c.drawMode = modes[n % 7];
                c.drawStyle = style;
                const Color color = Color((std::uint32_t(n) * 0x2F4B1Du + 0x5A3CF0u) & 0xFFFFFF);
                // Whole: centred with room to spare; cut: over the left or the bottom edge.
                const double x = cut && n % 2 ? 3 + n % 5 : 210, y = cut && n % 2 == 0 ? 416 - n % 5 : 210;
                reference::Circle(want, c, x * T, y * T, radius * T, color);
                c.circle(x * T, y * T, radius * T, color);
                ASSERT_TRUE(SameImage(c.image(), want))
                    << "radius " << radius << " style " << style << (cut ? " cut" : " whole") << " mode "
                    << c.drawMode;
                ++n;
            }
}

// Surfaces of many sizes drawn into in turn, more than the masks kept
// between figures, and one resized between rings: each cut patterned ring
// must still be clipped at its own surface's edges.
TEST(CanvasRings, CutRingsOnSurfacesOfManySizesInTurnMatchTheReference) {
    const QSize sizes[] = {{120, 90}, {97, 141}, {200, 64}, {33, 33}, {150, 150}, {61, 203}};
    std::vector<Canvas> canvases;
    std::vector<QImage> wants;
    for (const QSize size : sizes) {
        canvases.emplace_back(size, 0x3C5A78);
        wants.push_back(canvases.back().image());
    }
    std::mt19937 rng(5);
    const auto upTo = [&](int n) { return int(rng() % unsigned(n)); };
    const int modes[] = {7, 10, 2, 6, 14, 5, 8};
    for (int i = 0; i < 600; ++i) {
        const size_t k = size_t(upTo(int(canvases.size())));
        Canvas& c = canvases[k];
        QImage& want = wants[k];
        if (i == 300) {
            c.resize(QSize(111, 77));
            want = c.image();
        }
        c.drawMode = modes[upTo(7)];
        c.drawStyle = 1 + upTo(4);
        const int w = c.pixelSize().width(), h = c.pixelSize().height();
        const double radius = 2 + upTo(120);
        // Centred near an edge, so the ring crosses it.
        const double x = upTo(2) ? upTo(w) : (upTo(2) ? -upTo(20) : w + upTo(20));
        const double y = upTo(2) ? upTo(h) : (upTo(2) ? -upTo(20) : h + upTo(20));
        const Color color = Color(rng() & 0xFFFFFF);
        reference::Circle(want, c, x * T, y * T, radius * T, color);
        c.circle(x * T, y * T, radius * T, color);
        ASSERT_TRUE(SameImage(c.image(), want)) << "ring " << i << " on surface " << k << " at " << x << ","
                                                << y << " radius " << radius << " style " << c.drawStyle
                                                << " mode " << c.drawMode;
    }
}

// Patterned rings that leave the surface near one of their diagonal points,
// where the painter's steps turn, from well inside to well outside: those
// sent straight to the surface must match the reference as the masked ones do.
TEST(CanvasRings, RingsLeavingNearTheirDiagonalsMatchTheReference) {
    const int radii[] = {2, 3, 5, 6, 8, 11, 15, 20, 27, 36, 48, 64, 85, 113, 150, 200, 260, 340};
    const int modes[] = {7, 10, 2, 6, 14, 5, 8};
    Canvas c(QSize(240, 180), 0x3C5A78);
    QImage want = c.image();
    const int w = 240, h = 180;
    int n = 0;
    for (const int radius : radii) {
        const double d = radius / std::sqrt(2.0);
        // About the length of one of the painter's steps on this ring.
        const double step = std::sqrt(2.12 * radius) + 1;
        for (int edge = 0; edge < 4; ++edge)
            for (int k = -10; k <= 10; ++k) {
                c.drawMode = modes[n % 7];
                c.drawStyle = 1 + n % 4;
                // The diagonal point lies k quarter steps beyond the edge (negative: inside).
                const double beyond = k * step / 4;
                const double along = 20 + (n * 37) % 140;
                double x = 0, y = 0;
                switch (edge) {
                    case 0: x = std::round(-beyond + d), y = along; break;         // left
                    case 1: x = std::round(w - 1 + beyond - d), y = along; break;  // right
                    case 2: x = along, y = std::round(-beyond + d); break;         // top
                    default: x = along, y = std::round(h - 1 + beyond - d); break; // bottom
                }
                const Color color = Color((std::uint32_t(n) * 0x2F4B1Du + 0x5A3CF0u) & 0xFFFFFF);
                reference::Circle(want, c, x * T, y * T, radius * T, color);
                c.circle(x * T, y * T, radius * T, color);
                ASSERT_TRUE(SameImage(c.image(), want))
                    << "radius " << radius << " edge " << edge << " at " << x << "," << y << " style "
                    << c.drawStyle << " mode " << c.drawMode;
                ++n;
            }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
