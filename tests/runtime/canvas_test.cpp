// The drawing surface, checked pixel by pixel.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <functional>
#include <string>
#include <vector>

#include "canvas.h"

using namespace forms;
using namespace forms::detail;

namespace {

// Fifteen: the scale test below reads a 40-pixel surface as 600 units wide. Several literals in
// these tests, such as 150 for ten pixels, depend on that value.
constexpr double T = kTwipsPerPixel;

// The twips position of a pixel, a little inside it.
double Tw(int pixel) { return pixel * T + 7; }

// Takes surface pixels, not scale units. The position must lie inside the image, as
// QImage::pixel() gives no usable colour outside it.
QRgb At(const Canvas& c, int x, int y) { return c.image().pixel(x, y); }

// Color keeps red in the low byte and blue in the third, the reverse of QRgb, so 0xFF0000 comes
// out as pure blue. The shifts are written out here so that expected values don't depend on the
// canvas's own conversion.
QRgb Rgb(Color c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Compares whole QRgb values, alpha included, so the value sought must be opaque, as qRgb() makes
// it.
int CountPixels(const QImage& img, QRgb value) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == value;
    return n;
}

// Reads the stored bytes: pixel() reports RGB32 as opaque whatever they hold.
bool AllOpaque(const QImage& img) {
    // Walking a line as QRgb needs an image with four bytes to the pixel.
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(line[x]) != 0xFF) return false;
    }
    return true;
}

// The bounding box of the pixels that differ.
QRect Changed(const QImage& before, const QImage& after) {
    // Starts as a null rectangle, which a union ignores, so two equal images give an empty result.
    // The loops run over the size of the second image, so the first must be at least as large.
    QRect r;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) r |= QRect(x, y, 1, 1);
    return r;
}

// Whether the rectangle a figure reported holds every pixel it changed.
bool Covers(QRect claimed, QRect changed) { return changed.isEmpty() || claimed.contains(changed); }

// A background that is not one colour, so a faulty restore shows.
QImage Checker(int w, int h) {
    // Cells are three pixels wide and two high: (0, 0) gives 0 and the pink, (3, 0) gives 1 and
    // the green, (3, 2) gives 2 and the pink again.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, (x / 3 + y / 2) % 2 ? qRgb(0x12, 0xA0, 0x3C) : qRgb(0xF0, 0x0F, 0x81));
    return img;
}

// P = 0x33 = 00110011, D = 0x55 = 01010101 in every channel: each mode's
// result byte is its truth table, so all sixteen differ.
constexpr Color kP = 0x333333;
// The surface's side of the pair. Mode 7, for instance, must give 0x33 ^ 0x55 = 0x66.
constexpr Color kD = 0x555555;
struct ModeCase {
    int mode;
    int byte;
};
// Some rows ignore one operand: 13 yields the pen's 0x33, 11 leaves the surface's 0x55, and 6
// inverts the surface to 0xAA whatever the pen is.
const ModeCase kModeCases[] = {
    {1, 0x00},  {2, 0x88},  {3, 0x44},  {4, 0xCC},  {5, 0x22},  {6, 0xAA},
    {7, 0x66},  {8, 0xEE},  {9, 0x11},  {10, 0x99}, {11, 0x55}, {12, 0xDD},
    {13, 0x33}, {14, 0xBB}, {15, 0x77}, {16, 0xFF},
};

// A figure to be drawn on a fresh canvas. What draw returns is the rectangle the canvas claims to
// have touched, which the test checks against the real change.
struct Figure {
    const char* name;
    std::function<QRect(Canvas&)> draw;
    QPoint probe;  // a pixel the figure covers
};

const std::vector<Figure>& Figures() {
    // The probes sit at the figures' extremes, where being one pixel short would show: the line's
    // last pixel, the box's corner, and 12 + 5 = 17 on the circle. The filled box runs from pixel
    // edge 4 to edge 9, so 8 is its last column and row.
    static const std::vector<Figure> figures = {
        {"point", [](Canvas& c) { return c.pset(Tw(5), Tw(6), kP); }, {5, 6}},
        {"line", [](Canvas& c) { return c.line(Tw(2), Tw(3), Tw(20), Tw(9), kP, BoxKind::None); }, {20, 9}},
        {"box", [](Canvas& c) { return c.line(Tw(4), Tw(4), Tw(15), Tw(12), kP, BoxKind::Box); }, {4, 4}},
        {"filled", [](Canvas& c) { return c.line(4 * T, 4 * T, 9 * T, 9 * T, kP, BoxKind::Filled); }, {8, 8}},
        {"circle", [](Canvas& c) { return c.circle(Tw(12), Tw(12), 5 * T, kP); }, {17, 12}},
    };
    return figures;
}

}  // namespace

// The three bytes of 0x123456 differ, so a swapped pair of channels would fail in either direction
// of the conversion.
TEST(CanvasColor, LowByteIsRed) {
    Canvas c(QSize(4, 4), 0x0000FF);
    EXPECT_EQ(At(c, 0, 0), qRgb(0xFF, 0, 0));
    EXPECT_EQ(ToQColor(0x123456), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(FromQColor(QColor(0x56, 0x34, 0x12)), 0x123456);
}

TEST(CanvasDrawMode, EveryFigureCombinesPenAndSurfaceByTheMode) {
    for (const Figure& f : Figures()) {
        for (const ModeCase& m : kModeCases) {
            SCOPED_TRACE(std::string(f.name) + " mode " + std::to_string(m.mode));
            // A new canvas for each pair of figure and mode, so no result is combined with an
            // earlier one.
            Canvas c(QSize(30, 24), kD);
            c.drawMode = m.mode;
            const QImage before = c.image();
            const QRect claimed = f.draw(c);
            EXPECT_EQ(At(c, f.probe.x(), f.probe.y()), qRgb(m.byte, m.byte, m.byte));
            // No figure in the list reaches this corner, so it must keep the surface colour in all
            // sixteen modes.
            EXPECT_EQ(At(c, 29, 0), Rgb(kD));
            // A mode applied to the whole 32-bit word would spoil the alpha byte: under XOR, 0xFF
            // with 0xFF gives 0.
            EXPECT_TRUE(AllOpaque(c.image()));
            // The claim may be larger than the change. In mode 11 nothing changes at all, and
            // Covers() accepts that.
            EXPECT_TRUE(Covers(claimed, Changed(before, c.image())));
        }
    }
}

// XOR undoes itself only if both passes hit the same pixels the same number of times, so this also
// holds the wide and dashed pens to repeatable coverage.
TEST(CanvasXor, TwiceRestoresTheBackground) {
    const std::vector<std::pair<const char*, std::function<void(Canvas&)>>> figures = {
        {"wide point", [](Canvas& c) { c.drawWidth = 3; c.pset(Tw(7), Tw(7), kP); }},
        {"box", [](Canvas& c) { c.line(Tw(3), Tw(2), Tw(30), Tw(20), kP, BoxKind::Box); }},
        {"wide box", [](Canvas& c) { c.drawWidth = 4; c.line(Tw(3), Tw(2), Tw(30), Tw(20), kP, BoxKind::Box); }},
        {"filled", [](Canvas& c) { c.line(Tw(3), Tw(2), Tw(30), Tw(20), kP, BoxKind::Filled); }},
        {"circle", [](Canvas& c) { c.circle(Tw(16), Tw(12), 9 * T, kP); }},
        {"wide circle", [](Canvas& c) { c.drawWidth = 3; c.circle(Tw(16), Tw(12), 9 * T, kP); }},
        {"dashed line", [](Canvas& c) { c.drawStyle = 1; c.line(0, 0, Tw(35), Tw(23), kP, BoxKind::None); }},
    };
    for (const auto& [name, draw] : figures) {
        SCOPED_TRACE(name);
        Canvas c(QSize(36, 24), 0x000000);
        c.setBackPicture(Checker(36, 24));
        c.drawMode = 7;
        const QImage before = c.image();
        draw(c);
        // Without this check a figure that painted nothing would pass the restore test below.
        EXPECT_NE(c.image(), before);
        draw(c);
        EXPECT_EQ(c.image(), before);
    }
}

// Under XOR a pixel painted twice would vanish: corners and joints must not.
TEST(CanvasXor, OutlinesTouchEachPixelOnce) {
    Canvas c(QSize(30, 30), kD);
    c.drawMode = 7;
    // Columns 3 to 20 and rows 4 to 25 make the outline 18 by 22 pixels. Its sides add up to 80,
    // less the four corners counted twice: 76 pixels.
    c.line(Tw(3), Tw(4), Tw(20), Tw(25), kP, BoxKind::Box);
    const QRgb once = qRgb(0x66, 0x66, 0x66);
    for (QPoint corner : {QPoint(3, 4), QPoint(20, 4), QPoint(3, 25), QPoint(20, 25)})
        EXPECT_EQ(At(c, corner.x(), corner.y()), once) << corner.x() << "," << corner.y();
    // The outline is closed: every pixel of the four edges, nothing else.
    EXPECT_EQ(CountPixels(c.image(), once), 2 * (18 + 22) - 4);

    // A ring has no simple pixel count, so it is drawn in two modes and the counts are compared.
    // Under XOR a pixel hit twice falls back to the surface colour and drops out of the count; in
    // mode 13 it keeps the pen colour however often it is hit.
    Canvas ring(QSize(30, 30), kD);
    ring.drawMode = 7;
    ring.circle(Tw(15), Tw(15), 10 * T, kP);
    const int once1 = CountPixels(ring.image(), once);
    ring.drawMode = 13;
    // Clears the XOR ring first, so that the second count starts from a plain surface.
    ring.cls();
    ring.circle(Tw(15), Tw(15), 10 * T, kP);
    EXPECT_EQ(once1, CountPixels(ring.image(), Rgb(kP)));
}

TEST(CanvasLine, DashesOnlyForThinPens) {
    struct Case {
        int width, style;
        bool gaps;
    };
    // Style 1 asks for dashes each time but one. They may appear at width 1 only; from width 2 up
    // the line must come out solid.
    for (Case k : {Case{1, 1, true}, Case{1, 0, false}, Case{3, 1, false}, Case{2, 1, false}}) {
        SCOPED_TRACE(std::to_string(k.width) + "/" + std::to_string(k.style));
        Canvas c(QSize(60, 20), 0xFFFFFF);
        c.drawWidth = k.width;
        c.drawStyle = k.style;
        c.line(Tw(5), Tw(10), Tw(54), Tw(10), 0, BoxKind::None);
        int lit = 0;
        for (int x = 5; x <= 54; ++x) lit += At(c, x, 10) == qRgb(0, 0, 0);
        if (k.gaps) {
            // The bounds are loose on purpose of the check: of 50 pixels some must be inked and
            // some left blank, while the exact dash lengths are not fixed here.
            EXPECT_GT(lit, 10);
            EXPECT_LT(lit, 45);
        } else {
            EXPECT_EQ(lit, 50);
        }
        // The row just above the pen: row 9 for width 1, row 8 for widths 2 and 3. It must stay
        // blank.
        EXPECT_EQ(At(c, 5, 10 - k.width / 2 - 1), qRgb(0xFF, 0xFF, 0xFF));
        // Width 3 is centred on row 10, so row 9 must be inked. For width 2 the test leaves open
        // which side gets the extra row.
        if (k.width == 3) {
            EXPECT_EQ(At(c, 30, 9), qRgb(0, 0, 0));
        }
    }
}

// Lines and boxes leave the current point at their second corner, a point at itself, a circle at
// its centre. Each call uses new numbers, so a position left over from the previous figure would
// fail.
TEST(CanvasLine, CurrentPointFollowsTheFigures) {
    Canvas c(QSize(40, 40), 0xFFFFFF);
    c.line(10, 20, 300, 400, 0, BoxKind::None);
    EXPECT_EQ(c.currentX, 300);
    EXPECT_EQ(c.currentY, 400);
    c.line(1, 2, 30, 45, 0, BoxKind::Filled);
    EXPECT_EQ(c.currentX, 30);
    EXPECT_EQ(c.currentY, 45);
    c.pset(60, 75, 0);
    EXPECT_EQ(c.currentX, 60);
    EXPECT_EQ(c.currentY, 75);
    c.circle(90, 105, 30, 0);
    EXPECT_EQ(c.currentX, 90);
    EXPECT_EQ(c.currentY, 105);
}

// The square must have the pen's width on both sides, hold the pixel it was aimed at and be filled
// throughout. For the even width 2, which side of the pixel it extends to is left open.
TEST(CanvasPoint, IsDrawWidthSquareOnItsPixel) {
    for (int w : {1, 2, 5}) {
        SCOPED_TRACE(w);
        Canvas c(QSize(20, 20), 0xFFFFFF);
        c.drawWidth = w;
        const QImage before = c.image();
        c.pset(Tw(10), Tw(10), 0x0000FF);
        const QRect changed = Changed(before, c.image());
        EXPECT_EQ(changed.size(), QSize(w, w));
        EXPECT_TRUE(changed.contains(QPoint(10, 10)));
        EXPECT_EQ(CountPixels(c.image(), qRgb(0xFF, 0, 0)), w * w);
    }
    Canvas c(QSize(20, 20), 0xFFFFFF);
    c.drawWidth = 5;
    c.pset(Tw(10), Tw(10), 0);
    // An odd width is centred: 10 - 5 / 2 = 8 in integer division, so the square covers 8 to 12
    // both ways.
    EXPECT_EQ(Changed(Canvas(QSize(20, 20), 0xFFFFFF).image(), c.image()), QRect(8, 8, 5, 5));
}

// Columns i from (i, 0) to (i + 1, h) in a y-up scale of n units: under XOR
// every pixel is hit exactly once, whatever the rounding of n into the width.
TEST(CanvasFilledBox, ColumnsTileTheWidthExactly) {
    // No n from 3 to 15 divides 97, so the column edges fall between pixels. For n = 3 they lie at
    // 32.33 and 64.67 and round to 32 and 65, giving widths 32, 33 and 32.
    const QSize size(97, 20);
    for (int n = 3; n <= 15; ++n) {
        // With 10 units over 20 rows, a height of 10 fills all the rows, 5 fills the lower 10, and
        // 0 must paint nothing, not even a one-pixel line.
        for (auto [h, rows] : {std::pair{10, 20}, std::pair{5, 10}, std::pair{0, 0}}) {
            SCOPED_TRACE("n " + std::to_string(n) + " h " + std::to_string(h));
            Canvas c(size, kD);
            c.setScaleLeft(1);
            c.setScaleTop(10);
            c.setScaleWidth(n);
            c.setScaleHeight(-10);
            c.drawMode = 7;
            // Neighbours pass the same value for their shared edge, once as the right side and
            // once as the left. Both must round alike for the columns to meet.
            for (int i = 1; i <= n; ++i) c.line(i, 0, i + 1, h, kP, BoxKind::Filled);
            const QRgb once = qRgb(0x66, 0x66, 0x66);
            // An overlap cancels back to the surface colour and a gap never leaves it, so either
            // one lowers the count.
            EXPECT_EQ(CountPixels(c.image(), once), rows * size.width());
            if (rows > 0) {
                EXPECT_EQ(At(c, 0, size.height() - rows), once);
                EXPECT_EQ(At(c, size.width() - 1, size.height() - 1), once);
            }
        }
    }
}

// Box edges go to the nearest pixel edge, not the one below.
TEST(CanvasFilledBox, EdgesRoundToTheNearestPixelEdge) {
    struct Case {
        double from, to;  // twips
        int left, right;  // pixel columns covered, half-open
    };
    // In pixels, 149 twips is 9.93 and goes to 10, 142 is 9.47 and goes to 9. The third case runs
    // backwards: 98 is 6.53 and 22 is 1.47, so columns 1 to 6 are covered. Equal ends cover
    // nothing.
    for (Case k : {Case{0, 149, 0, 10}, Case{0, 142, 0, 9}, Case{98, 22, 1, 7}, Case{60, 60, 0, 0}}) {
        SCOPED_TRACE(std::to_string(k.from) + ".." + std::to_string(k.to));
        Canvas c(QSize(20, 3), 0xFFFFFF);
        c.line(k.from, 0, k.to, 45, 0, BoxKind::Filled);
        int lit = 0;
        for (int x = 0; x < 20; ++x) lit += At(c, x, 1) == qRgb(0, 0, 0);
        EXPECT_EQ(lit, k.right - k.left);
        if (k.right > k.left) {
            EXPECT_EQ(At(c, k.left, 0), qRgb(0, 0, 0));
            EXPECT_EQ(At(c, k.right - 1, 2), qRgb(0, 0, 0));
        }
    }
}

// Without a user scale the units are twips and follow the size, 40 * 15 = 600. Once one scale
// property is set, all four hold their values through a resize and it is the pixels per unit that
// change.
TEST(CanvasScale, ReadsBackAndSurvivesResize) {
    Canvas c(QSize(40, 30), 0);
    EXPECT_FALSE(c.userScale());
    EXPECT_EQ(c.scaleWidth(), 600);
    EXPECT_EQ(c.scaleHeight(), 450);
    c.resize(QSize(50, 20));
    EXPECT_EQ(c.scaleWidth(), 750);
    EXPECT_EQ(c.scaleHeight(), 300);

    // Only the width is set: the others keep what they read.
    c.setScaleWidth(5);
    EXPECT_TRUE(c.userScale());
    EXPECT_EQ(c.scaleLeft(), 0);
    EXPECT_EQ(c.scaleTop(), 0);
    EXPECT_EQ(c.scaleWidth(), 5);
    EXPECT_EQ(c.scaleHeight(), 300);
    c.setScaleTop(2);
    c.setScaleHeight(-4);
    c.resize(QSize(100, 40));
    EXPECT_EQ(c.scaleWidth(), 5);
    EXPECT_EQ(c.scaleHeight(), -4);
    // Five units over 100 pixels make 20 pixels a unit, so 2.5 lands on 50. Downwards, (0 - 2) /
    // -4 of 40 pixels is 20.
    EXPECT_EQ(c.toPixelX(2.5), 50);
    EXPECT_EQ(c.toPixelY(0), 20);
    EXPECT_EQ(c.toPixelY(-2), 40);

    // Child controls are placed in twips from the top-left.
    EXPECT_DOUBLE_EQ(c.toTwipsX(5), 1500);
    EXPECT_DOUBLE_EQ(c.toTwipsY(0), 300);
    EXPECT_DOUBLE_EQ(c.fromTwipsY(300), 0);
    EXPECT_DOUBLE_EQ(c.fromTwipsX(c.toTwipsX(1.25)), 1.25);
    // Sizes lose the sign of the scale: -1 of -4 units over 600 twips is 150, and 150 twips comes
    // back as 1, not -1. Positions keep it, as the checks above show.
    EXPECT_DOUBLE_EQ(c.toTwipsHeight(-1), 150);
    EXPECT_DOUBLE_EQ(c.fromTwipsHeight(150), 1);
    EXPECT_DOUBLE_EQ(c.toTwipsWidth(1), 300);
    EXPECT_DOUBLE_EQ(c.fromTwipsWidth(300), 1);

    c.resetScale();
    EXPECT_FALSE(c.userScale());
    EXPECT_EQ(c.scaleLeft(), 0);
    EXPECT_EQ(c.scaleWidth(), 1500);
    EXPECT_EQ(c.scaleHeight(), 600);
    EXPECT_EQ(c.toPixelX(150), 10);
}

TEST(CanvasCircle, RadiusInUnitsOfTheXAxis) {
    struct Case {
        const char* name;
        std::function<void(Canvas&)> scale;
        double x, y, r;
    };
    // All three cases describe the same ring, so one set of checks serves them. In the user scale
    // a unit across is 41 / 4 = 10.25 pixels, and the centre falls at 20.5, in pixel 20. The
    // mirrored scale has negative extents, yet its radius must still count as positive.
    const Case cases[] = {
        {"twips", [](Canvas&) {}, Tw(20), Tw(20), 150},
        {"user", [](Canvas& c) { c.setScaleWidth(4); c.setScaleHeight(8); }, 2, 4, 1},
        {"mirrored", [](Canvas& c) { c.setScaleLeft(4); c.setScaleWidth(-4); c.setScaleHeight(-40); }, 2, -20, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(QSize(41, 41), 0xFFFFFF);
        k.scale(c);
        c.circle(k.x, k.y, k.r, 0);
        const QRgb ink = qRgb(0, 0, 0);
        // Radius 10 around pixel 20 spans 10 to 30 inclusive, hence 21 pixels. The user scale's
        // unit down is half its unit across, so a radius taken from the y axis would give a
        // flatter ring.
        EXPECT_EQ(Changed(Canvas(QSize(41, 41), 0xFFFFFF).image(), c.image()), QRect(10, 10, 21, 21));
        for (QPoint p : {QPoint(10, 20), QPoint(30, 20), QPoint(20, 10), QPoint(20, 30)})
            EXPECT_EQ(At(c, p.x(), p.y()), ink);
        // The middle and the pixel just inside the left edge stay blank: the ring is an outline
        // one pixel thick.
        EXPECT_NE(At(c, 20, 20), ink);
        EXPECT_NE(At(c, 11, 20), ink);
    }
}

TEST(CanvasCircle, NegativeRadiusDrawsNothingAndTinyOneADot) {
    Canvas c(QSize(20, 20), 0xFFFFFF);
    const QImage blank = c.image();
    EXPECT_TRUE(c.circle(Tw(10), Tw(10), -150, 0).isEmpty());
    EXPECT_EQ(c.image(), blank);
    // Five twips is a third of a pixel; the ring shrinks to the single pixel that holds its
    // centre.
    c.circle(Tw(10), Tw(10), 5, 0);
    EXPECT_EQ(Changed(blank, c.image()), QRect(10, 10, 1, 1));
}

TEST(CanvasPrint, DrawsTextAndMovesDownOneLine) {
    const QFont font("DejaVu Sans", 12);
    // The canvas must move down by this same font height, so the expected positions follow
    // whatever font the system supplies.
    const int lineHeight = QFontMetrics(font).height();
    Canvas c(QSize(200, 100), 0xFFFFFF);
    c.currentX = Tw(10);
    c.currentY = Tw(20);
    const QRect claimed = c.print("Hé", font, 0x00FF00);
    // After printing, x returns to the left edge of the scale, not to where the text began.
    EXPECT_DOUBLE_EQ(c.currentX, 0);
    EXPECT_DOUBLE_EQ(c.currentY, Tw(20) + lineHeight * T);
    const QRect inked = Changed(Canvas(QSize(200, 100), 0xFFFFFF).image(), c.image());
    // Counts pixels of the full text colour only; blended edge pixels of the glyphs don't match.
    // The limit is low because glyph shapes depend on the font.
    EXPECT_GT(CountPixels(c.image(), qRgb(0, 0xFF, 0)), 20);
    EXPECT_TRUE(Covers(claimed, inked));
    EXPECT_GE(inked.top(), 20);
    EXPECT_LT(inked.bottom(), 20 + lineHeight);
    EXPECT_GE(inked.left(), 10);
    EXPECT_TRUE(AllOpaque(c.image()));

    // Text is laid over what is there.
    Canvas over(QSize(200, 100), 0xFFFFFF);
    over.line(0, 0, 200 * T, 100 * T, 0xFF0000, BoxKind::Filled);
    over.drawMode = 7;  // text ignores the mode
    over.currentX = 0;
    over.currentY = Tw(20);
    over.print("Hé", font, 0x00FF00);
    // Pixels fully covered by the text come out in its colour on white and on blue alike, so the
    // counts agree. Mode 7 would have mixed them with the blue.
    EXPECT_EQ(CountPixels(over.image(), qRgb(0, 0xFF, 0)), CountPixels(c.image(), qRgb(0, 0xFF, 0)));

    // In a y-up scale "down" is towards smaller y.
    Canvas up(QSize(200, 100), 0xFFFFFF);
    // Only the left edge, top and height are set. The height of -100 over 100 pixels makes a unit
    // down one pixel, so a new line subtracts the font height from y.
    up.setScaleLeft(-1);
    up.setScaleTop(50);
    up.setScaleHeight(-100);
    up.currentX = 7;
    up.currentY = 30;
    up.newLine(font);
    EXPECT_DOUBLE_EQ(up.currentX, -1);
    EXPECT_DOUBLE_EQ(up.currentY, 30 - lineHeight);
}

TEST(CanvasCls, RestoresBackColourAndPicture) {
    QImage picture(4, 3, QImage::Format_ARGB32);
    picture.fill(qRgb(0x10, 0x20, 0x30));
    picture.setPixel(1, 1, qRgba(0, 0, 0, 0));  // transparent: shows the back colour
    Canvas c(QSize(10, 10), 0x0000FF);
    c.setBackPicture(picture);
    c.setScaleLeft(3);
    c.setScaleTop(-2);
    // In the shifted scale (3, -2) is the top-left corner and 200 lies past both far edges, so
    // this covers the whole surface, picture included.
    c.line(3, -2, 200, 200, 0x00FF00, BoxKind::Filled);
    c.currentX = 50;
    c.cls();
    // Clearing also sends the current point to the top-left of the scale, which is not (0, 0)
    // here.
    EXPECT_EQ(c.currentX, 3);
    EXPECT_EQ(c.currentY, -2);
    EXPECT_EQ(At(c, 0, 0), qRgb(0x10, 0x20, 0x30));
    EXPECT_EQ(At(c, 1, 1), qRgb(0xFF, 0, 0));
    EXPECT_EQ(At(c, 4, 0), qRgb(0xFF, 0, 0));
    // The picture has 4 * 3 = 12 pixels, one of them transparent, so 11 of the 100 don't show the
    // back colour.
    EXPECT_EQ(CountPixels(c.image(), qRgb(0xFF, 0, 0)), 100 - 11);
    EXPECT_TRUE(AllOpaque(c.image()));

    // The new colour must show at once, without another cls(), and also through the picture's
    // transparent pixel.
    c.setBackColor(0xFF0000);
    EXPECT_EQ(At(c, 9, 9), qRgb(0, 0, 0xFF));
    EXPECT_EQ(At(c, 1, 1), qRgb(0, 0, 0xFF));
}

TEST(CanvasResize, KeepsTheDrawingAndFillsWithBackColour) {
    Canvas c(QSize(10, 10), 0xFFFFFF);
    c.pset(Tw(9), Tw(9), 0);
    // Grows one way and shrinks the other in a single step. The rows cut off are lost: the next
    // resize must fill them with the back colour, not bring back old pixels.
    c.resize(QSize(20, 5));
    EXPECT_EQ(c.pixelSize(), QSize(20, 5));
    c.resize(QSize(20, 15));
    EXPECT_EQ(At(c, 0, 0), qRgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(At(c, 15, 12), qRgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(CountPixels(c.image(), qRgb(0, 0, 0)), 0);  // row 9 was cut off
    c.pset(Tw(19), Tw(14), 0);
    c.resize(QSize(30, 30));
    EXPECT_EQ(At(c, 19, 14), qRgb(0, 0, 0));
}

// What shows of a figure partly outside is exactly that part of the same
// figure drawn whole on a larger surface.
TEST(CanvasClip, FiguresPartlyOutsideMatchTheirWholeDrawing) {
    // Each figure takes an offset added to both its coordinates, so the same code draws it near
    // the small surface's corner and well inside the big one. The pen is set inside, since both
    // canvases start with the default one.
    const std::vector<std::pair<const char*, std::function<QRect(Canvas&, double)>>> cases = {
        {"wide point at corner", [](Canvas& c, double o) { c.drawWidth = 5; return c.pset(o + 7, o + 7, 0); }},
        {"filled box over the edge", [](Canvas& c, double o) { return c.line(o - 9 * T, o - 7 * T, o + 3 * T, o + 2 * T, 0, BoxKind::Filled); }},
        {"line leaving", [](Canvas& c, double o) { return c.line(o + Tw(5), o + Tw(3), o + Tw(37), o - Tw(11), 0, BoxKind::None); }},
        {"wide dashed box", [](Canvas& c, double o) { c.drawWidth = 3; c.drawStyle = 1; return c.line(o - Tw(4), o + Tw(2), o + Tw(26), o + Tw(15), 0, BoxKind::Box); }},
        {"circle at corner", [](Canvas& c, double o) { return c.circle(o + Tw(1), o + Tw(1), 6 * T, 0); }},
        {"wide circle over the edge", [](Canvas& c, double o) { c.drawWidth = 4; return c.circle(o + Tw(10), o + Tw(12), 8 * T, 0); }},
    };
    for (const auto& [name, draw] : cases) {
        SCOPED_TRACE(name);
        Canvas small(QSize(20, 10), 0xFFFFFF);
        Canvas big(QSize(60, 50), 0xFFFFFF);
        const QImage before = small.image();
        const QRect claimed = draw(small, 0);
        draw(big, 20 * T);
        // An offset of 20 * T moves the figure by 20 pixels each way, so the window at (20, 20) of
        // the big surface corresponds to the whole small one.
        EXPECT_EQ(small.image(), big.image().copy(20, 20, 20, 10));
        EXPECT_NE(small.image(), before);
        // The claimed rectangle has to be clipped to the surface, not merely hold the changed
        // pixels.
        EXPECT_TRUE(small.image().rect().contains(claimed));
        EXPECT_TRUE(Covers(claimed, Changed(before, small.image())));
    }
}

TEST(CanvasClip, FarAwayCoordinates) {
    struct Case {
        const char* name;
        std::function<QRect(Canvas&)> draw;
        int inked;
    };
    // Values such as 1e300 fit no integer type, and C++ leaves that conversion undefined, so
    // coordinates have to be limited while still double. The filled box inks all 20 * 10 pixels
    // and the line one row of 20; the far box and the huge circle have their outlines outside the
    // surface.
    const Case cases[] = {
        {"point outside", [](Canvas& c) { return c.pset(-5 * T, Tw(3), 0); }, 0},
        {"far point", [](Canvas& c) { return c.pset(1e300, -1e300, 0); }, 0},
        {"far filled box", [](Canvas& c) { return c.line(-1e300, -1e300, 1e300, 1e300, 0, BoxKind::Filled); }, 200},
        {"far line across", [](Canvas& c) { return c.line(-1e12, Tw(4), 1e12, Tw(4), 0, BoxKind::None); }, 20},
        {"far box around", [](Canvas& c) { return c.line(-1e12, -1e12, 1e12, 1e12, 0, BoxKind::Box); }, 0},
        {"huge circle around", [](Canvas& c) { return c.circle(Tw(10), Tw(5), 1e9, 0); }, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(QSize(20, 10), 0xFFFFFF);
        const QRect claimed = k.draw(c);
        EXPECT_EQ(CountPixels(c.image(), qRgb(0, 0, 0)), k.inked);
        EXPECT_TRUE(claimed.isEmpty() || c.image().rect().contains(claimed));
    }
}

TEST(CanvasShapes, KindsFillTheirPlaceInTheRectangle) {
    struct Case {
        int shape;
        QRect bounds;     // what the shape covers within QRect(5, 5, 40, 20)
        bool cornerInk;   // the corner of its bounds is painted
    };
    // The odd shapes take the largest centred square: in 40 by 20 that has side 20 and starts at 5
    // + (40 - 20) / 2 = 15. Shapes 0 and 1 ink the corner of their bounds; the others leave it
    // bare.
    const Case cases[] = {
        {0, QRect(5, 5, 40, 20), true},   {1, QRect(15, 5, 20, 20), true},
        {2, QRect(5, 5, 40, 20), false},  {3, QRect(15, 5, 20, 20), false},
        {4, QRect(5, 5, 40, 20), false},  {5, QRect(15, 5, 20, 20), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shape);
        QImage img(50, 30, QImage::Format_RGB32);
        img.fill(Rgb(kD));
        const QImage before = img;
        ShapeLook look;
        look.shape = k.shape;
        look.filled = true;
        look.fillColor = 0x00FF00;
        look.borderColor = 0x0000FF;
        look.borderWidth = 2;
        PaintShape(img, QRect(5, 5, 40, 20), look);
        EXPECT_EQ(Changed(before, img), k.bounds);
        EXPECT_EQ(img.pixel(k.bounds.topLeft()) != Rgb(kD), k.cornerInk);
        const QPoint mid = k.bounds.center();
        EXPECT_EQ(img.pixel(mid), qRgb(0, 0xFF, 0));
        // The border lies inside: two pixels of it at the left edge, then fill.
        EXPECT_EQ(img.pixel(k.bounds.left(), mid.y()), qRgb(0xFF, 0, 0));
        EXPECT_EQ(img.pixel(k.bounds.left() + 1, mid.y()), qRgb(0xFF, 0, 0));
        EXPECT_EQ(img.pixel(k.bounds.left() + 2, mid.y()), qRgb(0, 0xFF, 0));
    }
}

TEST(CanvasShapes, XorBorderAndBackEachOnce) {
    QImage img(30, 30, QImage::Format_RGB32);
    img.fill(Rgb(kD));
    const QImage before = img;
    ShapeLook look;
    // With no fill set, the opaque back paints the inside. It has the border's colour, so every
    // pixel hit once shows the same 0x66.
    look.opaqueBack = true;
    look.backColor = kP;
    look.borderColor = kP;
    look.borderWidth = 3;
    look.drawMode = 7;
    PaintShape(img, QRect(2, 2, 20, 20), look);
    // All 20 * 20 pixels are hit once. A back that also ran beneath the three-pixel border would
    // cancel there and lower the count.
    EXPECT_EQ(CountPixels(img, qRgb(0x66, 0x66, 0x66)), 400);
    PaintShape(img, QRect(2, 2, 20, 20), look);
    EXPECT_EQ(img, before);
}

TEST(CanvasShapes, LineControlCoversBothEnds) {
    QImage img(30, 10, QImage::Format_RGB32);
    img.fill(qRgb(0xFF, 0xFF, 0xFF));
    // Columns 2 to 25 with both ends included make 24 pixels.
    PaintLine(img, QPoint(2, 4), QPoint(25, 4), 0, 1, 13);
    EXPECT_EQ(CountPixels(img, qRgb(0, 0, 0)), 24);
    // Mode 11 leaves the surface as it is, so even a three-pixel line adds nothing to the count.
    PaintLine(img, QPoint(2, 7), QPoint(25, 7), 0, 3, 11);
    EXPECT_EQ(CountPixels(img, qRgb(0, 0, 0)), 24);
}

// A surface keeps a painter open between figures. Its copies, moves and
// resizes must each keep their own pixels, and every figure must land.
TEST(CanvasKeptPainter, CopiesMovesAndResizesKeepTheirOwnDrawing) {
    // A size in pixels keeps the text independent of the screen's resolution.
    QFont font;
    font.setPixelSize(12);
    // Figures that go through the kept painter (a solid ring, a wide fill,
    // a wide line, text) and one that does not (a dashed XOR ring, cut).
    const auto draw = [&](Canvas& c, int k) {
        // The last figure leaves a dashed pen in mode 7 behind, so each round begins by setting
        // mode, width and style again. The round number k shifts the figures, so that a round that
        // is missing or repeated shows in the image.
        c.drawMode = 13;
        c.drawWidth = 1;
        c.drawStyle = 0;
        c.circle(Tw(30 + k), Tw(30), 20 * T, 0x2040C0 + k);
        c.line(Tw(5), Tw(40 + k), Tw(70), Tw(75), 0x10A030, BoxKind::Filled);
        c.drawWidth = 5;
        c.line(Tw(0), Tw(k), Tw(110), Tw(70 - k), 0xC03070, BoxKind::None);
        c.currentX = Tw(10 + k);
        c.currentY = Tw(50);
        c.print("Ag", font, 0x000000);
        c.drawWidth = 1;
        c.drawStyle = 1;
        c.drawMode = 7;
        c.circle(Tw(115), Tw(40), (30 + k) * T, 0xFFFFFF);
    };
    Canvas a(QSize(120, 80), 0xF0F0F0);
    draw(a, 0);
    Canvas copy = a;  // while a's painter is open
    // QImage copies share their pixels until one is written to; copy() makes separate ones, so
    // this record can't change along with either canvas.
    const QImage copied = copy.image().copy();
    draw(a, 1);
    EXPECT_EQ(copy.image(), copied) << "drawing on the original changed its copy";
    draw(copy, 1);
    // Both have now had rounds 0 and 1, one of them starting from a copy taken in between.
    EXPECT_EQ(copy.image(), a.image());

    Canvas moved = std::move(a);
    draw(moved, 2);
    draw(copy, 2);
    EXPECT_EQ(moved.image(), copy.image());

    Canvas assigned(QSize(10, 10), 0);
    draw(assigned, 0);
    // The target was 10 by 10 with a drawing of its own; it must take over the other's size and
    // pixels and drop any painter on the old image.
    assigned = moved;  // over an open painter
    draw(assigned, 3);
    draw(moved, 3);
    draw(copy, 3);
    EXPECT_EQ(assigned.image(), moved.image());
    // The source has had the same rounds 0 to 3 as moved, so after round 4 on each the two must
    // still agree. It is not used again after the move.
    assigned = std::move(copy);
    draw(assigned, 4);
    draw(moved, 4);
    EXPECT_EQ(assigned.image(), moved.image());

    moved.resize(QSize(150, 90));
    assigned.resize(QSize(150, 90));
    draw(moved, 5);
    draw(assigned, 5);
    EXPECT_EQ(moved.image(), assigned.image());
    // The last round ended in mode 7, which would mix the fill with what lies beneath and spoil
    // the exact colour checked below.
    moved.drawMode = 13;
    // Ends at pixel edges 150 and 90, so (149, 89) is the last pixel covered. It lies outside the
    // former 120 by 80 surface.
    moved.line(Tw(100), Tw(60), 150 * T, 90 * T, 0x123456, BoxKind::Filled);
    EXPECT_EQ(moved.image().pixel(149, 89), Rgb(0x123456)) << "a fill missed the grown part";

    // The same figures on a surface that never kept a painter across them.
    Canvas fresh(QSize(150, 90), 0xF0F0F0);
    Canvas step(QSize(150, 90), 0xF0F0F0);
    // One canvas draws all its rounds directly. The other's rounds go through a copy that is moved
    // back, so no painter lasts from one round to the next, and the images must still be equal.
    for (int k = 0; k < 3; ++k) {
        draw(fresh, k);
        Canvas once = step;  // starts closed
        draw(once, k);
        step = std::move(once);
    }
    EXPECT_EQ(fresh.image(), step.image());
}

int main(int argc, char** argv) {
    // Has to come before the application object, which picks its platform plugin when constructed.
    // Offscreen needs no display; a platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and their metrics need a live QGuiApplication, so it is created before the tests run
    // and outlives them.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
