// Huge rings whose arc crosses the surface, held against the pixel-by-pixel
// reference: the painter's curve strays from the true circle by a fraction of
// the radius, and every pixel it paints must still be combined by the mode.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
