// The controls, worked through the test driver: places and scales, control
// arrays, check boxes, combo boxes, labels, keys, focus, menus, pictures and
// what assistive tools see.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <array>
#include <cmath>
#include <forms/forms.h>
#include <forms/testing.h>
#include <gtest/gtest.h>
#include <iomanip>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace forms;
using forms::testing::Driver;
using forms::testing::PixelRect;

namespace {

// Every form of these tests is called Form1: its window carries that name.
constexpr const char* kFormName = "Form1";

// Looks the window up afresh on each call, because a test opens its own form and a window kept
// from an earlier test would be stale. The isVisible() check passes over a window of the same name
// that is hidden. The result is null when no such window shows.
QWidget* formWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == kFormName && w->isVisible()) return w;
    return nullptr;
}

// The toolkit widget behind a windowed control.
template <class W = QWidget>
W* widgetOf(const std::string& control) {
    // findChild searches the whole widget tree under the window by object name, so a control is
    // found however deep it sits. An element of a control array goes by its indexed name, such as
    // "Number(0)". A missing window, a missing name and a widget of a type other than W all give
    // null, which is why many callers assert before using the result.
    QWidget* window = formWindow();
    if (!window) return nullptr;
    return window->findChild<W*>(QString::fromStdString(control));
}

// A form that is only its table: handlers are bound from the test.
class TableForm : public Form {
public:
    explicit TableForm(const FormTable& table) : Form(table) {}
};

// The driver takes ownership of the form through the unique_ptr. A test therefore reaches the form
// and its controls through d afterwards, and references to them must not outlive it. TableForm
// adds no handlers, so whatever a test wants to observe has to be bound or read after this call.
Driver& open(Driver& d, const FormTable& table) {
    d.Open(std::make_unique<TableForm>(table));
    return d;
}

// Sizes are in twips, 15 to a pixel, so the default client of 4800 by 3600 is 320 by 240 pixels.
// The size is that of the client area; the frame and a menu bar come on top of it, as the form
// size test checks.
row::Form form1(float clientWidth = 4800, float clientHeight = 3600) {
    return row::Form{.Name = kFormName, .Caption = "Controls", .ClientWidth = clientWidth, .ClientHeight = clientHeight};
}

// The columns of an image that hold a pixel darker than mid-grey.
std::pair<int, int> darkColumns(const QImage& img) {
    // Both ends start at -1 and stay there when no pixel is dark, so a caller can tell a blank
    // image from one with ink in column 0. Columns are visited left to right, so the last
    // assignment leaves the rightmost dark column. One dark pixel settles a column, hence the
    // break.
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (qGray(img.pixel(x, y)) < 128) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

}  // namespace

// ============================================================== places and scales

struct PlaceCase {
    // The four floats are the twips written to the control; pixels is where its widget must stand
    // in the client. The floats are compared for exact equality after reading back, so a case may
    // hold a value that no whole pixel can express.
    float left, top, width, height;
    PixelRect pixels;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter, so it
// has to live in the same namespace as PlaceCase. Without it a failing case would be listed as raw
// bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << "at " << c.left << "," << c.top << " size " << c.width << "x" << c.height;
}

class ControlsPlace : public ::testing::TestWithParam<PlaceCase> {};

// Twips read back exactly as written; the widget lands on the nearest pixels.
TEST_P(ControlsPlace, TwipsReadBackExactlyAndTheWidgetRoundsToPixels) {
    const PlaceCase& c = GetParam();
    Driver d;
    open(d, {form1(), row::CommandButton{.Name = "Command1", .Caption = "OK"},
             row::Label{.Name = "Label1", .Caption = "L"},
             row::CheckBox{.Name = "Check1", .Caption = "C"},
             row::ComboBox{.Name = "Combo1"},
             row::PictureBox{.Name = "Picture1"}});
    // All five kinds go through the PlacedControl base, so one loop covers their shared position
    // properties. Each control is checked right after its own four writes, and SCOPED_TRACE names
    // the one that failed.
    for (const char* name : {"Command1", "Label1", "Check1", "Combo1", "Picture1"}) {
        SCOPED_TRACE(name);
        PlacedControl& p = d.Get<PlacedControl>(name);
        p.Left = c.left;
        p.Top = c.top;
        p.Width = c.width;
        p.Height = c.height;
        EXPECT_EQ(float(p.Left), c.left);
        EXPECT_EQ(float(p.Top), c.top);
        EXPECT_EQ(float(p.Width), c.width);
        EXPECT_EQ(float(p.Height), c.height);
        // Reading twips back proves only that the property kept its number; this compares the real
        // widget geometry. The pixel size is the distance between the rounded edges: at left 22.5
        // and width 300 the edges are 1.5 and 21.5 pixels, which round up to 2 and 22, so the
        // width is 20.
        EXPECT_EQ(d.Place(name), c.pixels);
    }
}

// The first case sits just under a whole pixel: 8999.990234375 / 15 is 599.9993, which must round
// to 600, where cutting off the fraction would give 599. The second has an exact half at the left
// edge and 7.4 / 15 = 0.49 at the top, which rounds to 0. The last is negative: -120 and -30 twips
// become -8 and -2 pixels.
INSTANTIATE_TEST_SUITE_P(Twips, ControlsPlace,
                         ::testing::Values(PlaceCase{8999.990234375f, 1500, 1215, 495, {600, 100, 81, 33}},
                                           PlaceCase{22.5f, 7.4f, 300, 300, {2, 0, 20, 20}},
                                           PlaceCase{1234.56f, 2345.67f, 1001.1f, 299.9f, {82, 156, 67, 20}},
                                           PlaceCase{-120, -30, 1215, 495, {-8, -2, 81, 33}}));

// Left out, the width and height of Move stay as they were: 900 by 450 twips remains 60 by 30
// pixels at (200, 100). The second call passes all four and so also resizes, to 1500 / 15 = 100 by
// 750 / 15 = 50.
TEST(ControlsPlaceMove, MoveWithTwoArgumentsKeepsTheSize) {
    Driver d;
    open(d, {form1(), row::CommandButton{.Name = "Command1", .Left = 150, .Top = 150, .Width = 900, .Height = 450}});
    CommandButton& b = d.Get<CommandButton>("Command1");
    b.Move(3000, 1500);
    EXPECT_EQ(float(b.Left), 3000.0f);
    EXPECT_EQ(float(b.Top), 1500.0f);
    EXPECT_EQ(float(b.Width), 900.0f);
    EXPECT_EQ(float(b.Height), 450.0f);
    EXPECT_EQ(d.Place("Command1"), (PixelRect{200, 100, 60, 30}));
    b.Move(0, 0, 1500, 750);
    EXPECT_EQ(d.Place("Command1"), (PixelRect{0, 0, 100, 50}));
}

// The row gives no size, so the button gets the default one, 81 by 33 pixels as the visible region
// shows. With its left edge at -120 / 15 = -8, the visible part starts at x = 8 of the widget's
// own coordinates and is 81 - 8 = 73 pixels wide. The click must still reach the button through
// that part.
TEST(ControlsPlaceMove, ANegativeLeftPutsAButtonPartlyOutsideTheClient) {
    Driver d;
    open(d, {form1(), row::CommandButton{.Name = "Command1", .Caption = "OK", .Left = -120, .Top = 300}});
    EXPECT_EQ(float(d.Get<CommandButton>("Command1").Left), -120.0f);
    EXPECT_EQ(d.Place("Command1").x, -8);
    QWidget* b = widgetOf("Command1");
    ASSERT_NE(b, nullptr);
    // What shows is the part inside the client: the left 8 pixels are cut off.
    EXPECT_EQ(b->visibleRegion().boundingRect(), QRect(8, 0, 73, 33));
    EXPECT_TRUE(d.Click("Command1"));
}

struct ScaleCase {
    // The first row of floats is the form's scale, the second a rectangle in those units, and
    // pixels is where that rectangle must land. A negative scaleHeight makes y grow upwards, while
    // a control's height stays positive.
    float scaleLeft, scaleTop, scaleWidth, scaleHeight;
    float left, top, width, height;
    PixelRect pixels;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << "scale " << c.scaleLeft << "," << c.scaleTop << " " << c.scaleWidth << "x" << c.scaleHeight;
}

class ControlsScale : public ::testing::TestWithParam<ScaleCase> {};

// The form's user scale places its controls and lines; Scale() goes back to twips.
TEST_P(ControlsScale, TheFormsUserScalePlacesControlsAndLines) {
    const ScaleCase& c = GetParam();
    Driver d;
    // The client is 4500 twips, or 300 pixels, on each side, and the pixel expectations of the
    // cases rest on that size. The white background makes the red line stand out when a single
    // pixel is sampled later.
    open(d, {row::Form{.Name = kFormName, .ClientWidth = 4500, .ClientHeight = 4500, .BackColor = 0xFFFFFF},
             row::CommandButton{.Name = "Command1"}, row::ShapeControl{.Name = "Shape1"},
             row::Line{.Name = "Line1", .BorderColor = 0x0000FF}});
    Form& f = d.form();
    // The scale is set before any position is written, because a position is taken in the units in
    // force at that moment. The order matters for the end of the test too, where going back to
    // twips must give other numbers for the same places.
    f.ScaleLeft = c.scaleLeft;
    f.ScaleTop = c.scaleTop;
    f.ScaleWidth = c.scaleWidth;
    f.ScaleHeight = c.scaleHeight;
    for (const char* name : {"Command1", "Shape1"}) {
        SCOPED_TRACE(name);
        PlacedControl& p = d.Get<PlacedControl>(name);
        p.Left = c.left;
        p.Top = c.top;
        p.Width = c.width;
        p.Height = c.height;
        EXPECT_EQ(float(p.Left), c.left);
        EXPECT_EQ(float(p.Top), c.top);
        EXPECT_EQ(float(p.Width), c.width);
        EXPECT_EQ(float(p.Height), c.height);
        EXPECT_EQ(d.Place(name), c.pixels);
    }
    // Both controls cover the rectangle whose top edge the line runs along. They are hidden so
    // that the pixel sampled there can be the line's and not a control's.
    d.Get<PlacedControl>("Command1").Visible = false;
    d.Get<PlacedControl>("Shape1").Visible = false;

    // A line across the rectangle's top edge, in the same units.
    forms::Line& l = d.Get<forms::Line>("Line1");
    l.X1 = c.left;
    l.Y1 = c.top;
    l.X2 = c.left + c.width;
    l.Y2 = c.top;
    EXPECT_EQ(float(l.X1), c.left);
    EXPECT_EQ(float(l.Y2), c.top);
    d.ProcessEvents();
    // The sample is taken in the middle of the top edge, away from the ends of the line. Colours
    // here hold red in the low byte, so 0x0000FF is red.
    EXPECT_EQ(d.ScreenPixel(c.pixels.x + c.pixels.width / 2, c.pixels.y), 0x0000FFu);

    // Back to twips: the same places read in twips again.
    f.Scale();
    // Changing the scale must not move anything; only the numbers read back change. In the first
    // case the left edge was 5 units of 30 pixels, so it stands at pixel 150 and now has to read
    // 150 * 15 = 2250 twips.
    EXPECT_EQ(float(f.ScaleWidth), 4500.0f);
    EXPECT_EQ(float(d.Get<PlacedControl>("Command1").Left), float(c.pixels.x * 15));
    EXPECT_EQ(float(d.Get<PlacedControl>("Command1").Width), float(c.pixels.width * 15));
    EXPECT_EQ(float(l.X1), float(c.pixels.x * 15));
}

// A position maps to (value - scale origin) * 300 / scale extent. In the second case left 0 with
// an origin of -5 gives 5 * 30 = 150. In the third, top 8 gives (8 - 10) * 300 / -10 = 60. The
// fourth has different factors for x and y: 300 / 100 = 3 and 300 / 50 = 6, so 25 and 10 become 75
// and 60.
INSTANTIATE_TEST_SUITE_P(Scales, ControlsScale,
                         ::testing::Values(
                             // 300 pixels wide in 10 units: 30 pixels a unit.
                             ScaleCase{0, 0, 10, 10, 5, 2, 2, 1, {150, 60, 60, 30}},
                             ScaleCase{-5, -5, 10, 10, 0, -3, 1.5f, 2, {150, 60, 45, 60}},
                             // y up: the top of the client is 10.
                             ScaleCase{0, 10, 10, -10, 1, 8, 3, 2, {30, 60, 90, 60}},
                             ScaleCase{0, 0, 100, 50, 25, 10, 50, 5, {75, 60, 150, 30}}));

// A counting loop steps a control a hair at a time, mostly within one pixel
// and now and then across to the next. Whatever was written before, a write
// lands where the same write lands on a twin that was just far away, and
// reads back as the twin's; in twips it lands on the nearest pixels of what
// was written, halves up, and reads back exactly.
struct WriteCase {
    // The name only labels the case in output. A scaleWidth of 0 can't be a real scale, so it
    // serves as the sign to leave the form in twips, and the other three numbers are then not
    // used.
    const char* name;
    float scaleLeft, scaleTop, scaleWidth, scaleHeight;  // scaleWidth 0: twips
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class ControlsPositionWrites : public ::testing::TestWithParam<WriteCase> {};

namespace {

// The order of the enumerators carries meaning. It indexes kSideNames, side <= kTop means a
// position and not a size, side - kWidth indexes the array of extents, and kLeft and kTop have the
// same indices as the width and the height that belong to them. Reordering them would break the
// random write test without a compile error.
enum Side { kLeft, kTop, kWidth, kHeight };
const char* const kSideNames[] = {"Left", "Top", "Width", "Height"};

// Goes through the property assignment, just as a program's own statement would, so the test
// exercises the same path as c.Left = v. No other side is touched, which lets the test see what
// one write does to a control with a long history.
void write(PlacedControl& c, Side side, float v) {
    switch (side) {
        case kLeft: c.Left = v; return;
        case kTop: c.Top = v; return;
        case kWidth: c.Width = v; return;
        case kHeight: c.Height = v; return;
    }
}

float read(PlacedControl& c, Side side) {
    switch (side) {
        case kLeft: return c.Left;
        case kTop: return c.Top;
        case kWidth: return c.Width;
        case kHeight: return c.Height;
    }
    // Each of the four enumerators has returned by now, so this is reached only with a value
    // outside them.
    return 0;
}

int nearestPixel(double twips) { return static_cast<int>(std::floor(twips / 15 + 0.5)); }

}  // namespace

// Runs pairs of equal controls side by side. The first takes a long run of small random writes;
// its twin takes the same writes, but is thrown far away before each change of position. If a
// control carried any rounding over from an earlier write, the two would come apart. In twips an
// independent calculation is checked as well, so both can't be wrong in the same way.
TEST_P(ControlsPositionWrites, AWriteLandsWhereItWouldAfterAnyOtherWrites) {
    const WriteCase& c = GetParam();
    constexpr int kClient = 300;  // pixels a side
    Driver d;
    open(d, {form1(kClient * 15, kClient * 15),
             row::PictureBox{.Name = "Picture1", .Width = 600, .Height = 450},
             row::PictureBox{.Name = "Picture2", .Width = 600, .Height = 450},
             row::CommandButton{.Name = "Command1", .Width = 600, .Height = 450},
             row::CommandButton{.Name = "Command2", .Width = 600, .Height = 450},
             row::ShapeControl{.Name = "Shape1", .Width = 600, .Height = 450},
             row::ShapeControl{.Name = "Shape2", .Width = 600, .Height = 450}});
    const bool twips = c.scaleWidth == 0;
    if (!twips) {
        Form& f = d.form();
        f.ScaleLeft = c.scaleLeft;
        f.ScaleTop = c.scaleTop;
        f.ScaleWidth = c.scaleWidth;
        f.ScaleHeight = c.scaleHeight;
    }
    // Pixels of the client in the form's units: positions, then extents.
    const auto unitsAt = [&](Side side, double px) -> float {
        // A pixel is 15 twips. In user units a position includes the scale's origin: with the
        // scale from -5 over 10 units, pixel 150 of 300 is -5 + 150 * 10 / 300 = 0, and with y up
        // from 10, pixel 60 is 10 - 2 = 8.
        if (twips) return static_cast<float>(px * 15);
        return side == kLeft ? c.scaleLeft + px * c.scaleWidth / kClient : c.scaleTop + px * c.scaleHeight / kClient;
    };
    const auto unitsLong = [&](Side side, double px) -> float {
        if (twips) return static_cast<float>(px * 15);
        // An extent has no origin, and it is positive even when the scale runs upwards and
        // scaleHeight is negative, hence fabs. With 10 units on 300 pixels, 30 pixels are 1 unit.
        return std::fabs(px * (side == kWidth ? c.scaleWidth : c.scaleHeight) / kClient);
    };

    // The seed is fixed so that a failure can be repeated, and it appears in the trace together
    // with the step. The engine's sequence is laid down by the standard but that of
    // uniform_int_distribution is not, so another standard library may walk through other values.
    const std::uint32_t seed = 20261221;
    std::mt19937 rng(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (const auto& [name, twin] : {std::pair{"Picture1", "Picture2"}, std::pair{"Command1", "Command2"},
                                     std::pair{"Shape1", "Shape2"}}) {
        PlacedControl& a = d.Get<PlacedControl>(name);
        PlacedControl& b = d.Get<PlacedControl>(twin);
        // The current width and height in pixels, kept outside the controls so that a position can
        // be aimed at the far edge. They start at 40 and 30 because the table gives each control
        // 600 by 450 twips, and must be updated with each change of size.
        double extentPx[2] = {40, 30};
        for (int step = 0; step < 1500; ++step) {
            const int roll = pick(0, 19);
            // Of twenty rolls, nine write Left, nine write Top, and one each Width and Height.
            // Sizes change seldom, so long runs of positions are tried against the same extent.
            const Side side = roll < 9 ? kLeft : roll < 18 ? kTop : roll == 18 ? kWidth : kHeight;
            float v;
            if (side == kWidth || side == kHeight) {
                // A size a hair off a half pixel, so the far edge has a boundary of its own.
                extentPx[side - kWidth] = pick(1, 80) + 0.5 + pick(-2, 2) * 1e-6;
                v = unitsLong(side, extentPx[side - kWidth]);
            } else if (pick(0, 3) == 0) {
                // The next step of a slow loop.
                v = read(a, side) + unitsLong(side == kLeft ? kWidth : kHeight, 0.01 / 15) * pick(-3, 3);
            } else {
                // Next to the near or the far edge's boundary between two pixels.
                const double boundary = pick(-10, 250) + 0.5 - (pick(0, 1) ? extentPx[side] : 0);
                v = unitsAt(side, boundary);
                // Moves v by up to three neighbouring float values, down for a negative n and up
                // for a positive one. The writes then fall on the boundary and just to either side
                // of it, where a rounding done in a different order would first show.
                for (int n = pick(-3, 3); n != 0; n += n < 0 ? 1 : -1)
                    v = std::nextafter(v, n < 0 ? -HUGE_VALF : HUGE_VALF);
            }
            write(a, side, v);
            // The twin first goes 1000 pixels away, so the write that follows can't be taken for a
            // small step from where it stood. Sizes are written straight, without such a detour.
            if (side <= kTop) write(b, side, v + unitsLong(side == kLeft ? kWidth : kHeight, 1000));
            write(b, side, v);
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << name << " step " << step << ": "
                                              << kSideNames[side] << " = " << std::setprecision(9) << v);
            const PixelRect got = d.Place(name), fresh = d.Place(twin);
            ASSERT_EQ((std::array{got.x, got.y, got.width, got.height}),
                      (std::array{fresh.x, fresh.y, fresh.width, fresh.height}));
            // In user units the value read back need not equal v, but it has to be the same for
            // both controls. Exact reading is demanded only in twips, so the rest of the step is
            // skipped for the other scales.
            ASSERT_EQ(read(a, side), read(b, side));
            if (!twips) continue;
            ASSERT_EQ(read(a, side), v);
            const double l = read(a, kLeft), t = read(a, kTop);
            const int x = nearestPixel(l), y = nearestPixel(t);
            // The expected size is the difference of two rounded edges, not the rounded size. A
            // width of 292.5 twips at left 7.4 covers pixels 0 to 20 and shows 20 wide; at left
            // 7.5 the near edge rounds up to 1 and the same width shows as 19.
            ASSERT_EQ((std::array{got.x, got.y, got.width, got.height}),
                      (std::array{x, y, nearestPixel(l + read(a, kWidth)) - x, nearestPixel(t + read(a, kHeight)) - y}));
        }
    }
}

// The zero width of the first case selects twips. In the last, 900 units lie on 300 pixels, so a
// whole unit is a third of a pixel and positions seldom have an exact pixel to land on.
INSTANTIATE_TEST_SUITE_P(Scales, ControlsPositionWrites,
                         ::testing::Values(WriteCase{"Twips", 0, 0, 0, 0},
                                           // 30 pixels a unit, y up from 10 at the top.
                                           WriteCase{"UnitsUp", -5, 10, 10, -10},
                                           WriteCase{"ThirdsOfAPixel", 0, 0, 900, 900}));

// ============================================================== control arrays

namespace {

// The indices of Number have a gap between 1 and 7, so an index can't be taken for a position in
// the list, and 3 and 5 are free for the tests that load elements. Light and Balloon cover
// elements that are a shape and an image, next to the buttons and check boxes.
const FormTable kArrayForm = {
    row::Form{.Name = kFormName, .ClientWidth = 6000, .ClientHeight = 4500, .BackColor = 0xFFFFFF},
    row::CommandButton{.Name = "Number", .Index = 0, .Caption = "0", .Left = 0, .Top = 0, .Width = 600, .Height = 450},
    row::CommandButton{.Name = "Number", .Index = 1, .Caption = "1", .Left = 600, .Top = 0, .Width = 600, .Height = 450},
    row::CommandButton{.Name = "Number", .Index = 7, .Caption = "7", .Left = 1200, .Top = 0, .Width = 600, .Height = 450},
    row::CheckBox{.Name = "Option", .Index = 0, .Caption = "a", .Left = 0, .Top = 600},
    row::CheckBox{.Name = "Option", .Index = 1, .Caption = "b", .Left = 1500, .Top = 600},
    row::ShapeControl{.Name = "Light", .Index = 0, .Left = 150, .Top = 1500, .Width = 450, .Height = 300, .Shape = 3,
                      .BackColor = 0x00FF00, .BackStyle = 1, .BorderColor = 0xFF0000, .FillColor = 0x0000FF,
                      .FillStyle = 0},
    row::Image{.Name = "Balloon", .Index = 0, .Left = 3000, .Top = 1500, .Picture = "balloon/balloon.gif"},
};

class ArrayForm : public Form {
public:
    // The base constructor builds the controls from the table before the references below are
    // initialised, and those are ready before this body binds the handlers. One handler is bound
    // for a whole array and learns from its argument which element was meant.
    ArrayForm() : Form(kArrayForm) {
        Handle(Number.Click, &ArrayForm::Number_Click);
        Handle(Option.Click, &ArrayForm::Option_Click);
    }
    ControlArray<CommandButton>& Number = Array<CommandButton>("Number");
    ControlArray<CheckBox>& Option = Array<CheckBox>("Option");
    std::vector<std::string> log;

private:
    void Number_Click(std::int16_t index) { log.push_back("Number " + std::to_string(index)); }
    void Option_Click(std::int16_t index) {
        // Reads Value inside the handler, so the log tells whether the box had already changed
        // when Click was raised. A first click on the second box has to give "Option 1=1".
        log.push_back("Option " + std::to_string(index) + "=" + std::to_string(Option[index].Value));
    }
};

}  // namespace

TEST(ControlsArrays, TheArraysHandlerGetsTheIndexOfTheClickedElement) {
    Driver d;
    // Open takes the form over and returns it as its base class. The cast back is valid because
    // the object was created as an ArrayForm in the same statement. The reference lives as long as
    // the driver keeps the form.
    auto& f = static_cast<ArrayForm&>(d.Open(std::make_unique<ArrayForm>()));
    EXPECT_TRUE(d.Click("Number", 7));
    EXPECT_TRUE(d.Click("Number", 0));
    EXPECT_TRUE(d.Click("Option", 1));
    EXPECT_TRUE(d.Click("Number", 1));
    EXPECT_EQ(f.log, (std::vector<std::string>{"Number 7", "Number 0", "Option 1=1", "Number 1"}));
}

// Checks a copy in two stages: first the properties straight after Load, then what the screen
// shows once the copy has been moved and made visible. Each element 0 of Light and Balloon is
// hidden in between, so what is seen can only come from the copy.
TEST(ControlsArrays, ALoadedElementIsAnInvisibleCopyOfElementZero) {
    Driver d;
    auto& f = static_cast<ArrayForm&>(d.Open(std::make_unique<ArrayForm>()));
    auto& lights = d.Array<ShapeControl>("Light");
    auto& balloons = d.Array<Image>("Balloon");
    lights[0].Width = 600;  // a copy takes the element's properties as they are now
    f.Number.Load(3);
    lights.Load(1);
    balloons.Load(2);

    CommandButton& b = f.Number[3];
    EXPECT_FALSE(bool(b.Visible));
    // Caption and size come from element 0, not from the neighbour with the nearest index.
    // Invisible also means out of reach, so the driver's click must report false until Visible is
    // set.
    EXPECT_EQ(std::string(b.Caption), "0");
    EXPECT_EQ(float(b.Width), 600.0f);
    EXPECT_EQ(float(b.Height), 450.0f);
    EXPECT_FALSE(d.Click("Number", 3));

    ShapeControl& s = lights[1];
    EXPECT_FALSE(bool(s.Visible));
    EXPECT_EQ(std::int16_t(s.Shape), 3);
    EXPECT_EQ(float(s.Width), 600.0f);
    EXPECT_EQ(float(s.Height), 300.0f);
    EXPECT_EQ(Color(s.BackColor), 0x00FF00u);
    EXPECT_EQ(Color(s.FillColor), 0x0000FFu);
    EXPECT_EQ(Color(s.BorderColor), 0xFF0000u);
    EXPECT_EQ(std::int16_t(s.FillStyle), 0);

    Image& img = balloons[2];
    EXPECT_FALSE(bool(img.Visible));
    EXPECT_EQ(Picture(img.Picture), Picture(balloons[0].Picture));
    EXPECT_EQ(float(img.Width), float(balloons[0].Width));

    // Shown somewhere else, each looks like its element 0.
    lights[0].Visible = false;
    // The new place is (200, 200) in pixels. With the copied size of 600 by 300 twips, or 40 by 20
    // pixels, the centre is (220, 210), the point sampled below. Element 0 stood at (10, 100) with
    // the same size, so its centre was (30, 110).
    s.Move(3000, 3000);
    s.Visible = true;
    balloons[0].Visible = false;
    img.Move(0, 3000);
    img.Visible = true;
    b.Move(4500, 0);
    b.Visible = true;
    d.ProcessEvents();
    EXPECT_EQ(d.ScreenPixel(220, 210), 0x0000FFu);  // the copy's circle, filled as element 0's
    EXPECT_EQ(d.ScreenPixel(30, 110), 0xFFFFFFu);   // element 0, hidden: the form shows
    EXPECT_EQ(d.Place("Light", 1), (PixelRect{200, 200, 40, 20}));
    EXPECT_EQ(d.Place("Balloon", 2).width, d.Place("Balloon", 0).width);
    // The handler was bound to the array before element 3 existed. The click must reach it all the
    // same and carry the new index.
    EXPECT_TRUE(d.Click("Number", 3));
    EXPECT_EQ(f.log.back(), "Number 3");
}

TEST(ControlsArrays, UnloadDestroysALoadedElement) {
    Driver d;
    auto& f = static_cast<ArrayForm&>(d.Open(std::make_unique<ArrayForm>()));
    f.Number.Load(3);
    f.Number[3].Visible = true;
    ASSERT_TRUE(f.Number.IsLoaded(3));
    f.Number.Unload(3);
    EXPECT_FALSE(f.Number.IsLoaded(3));
    // An index that isn't loaded gives a NoResult error and not an empty control. The image case
    // below needs no property to be read: the indexing alone must throw.
    EXPECT_THROW((void)std::string(f.Number[3].Caption), NoResult);
    d.Array<Image>("Balloon").Load(1);
    d.Array<Image>("Balloon").Unload(1);
    EXPECT_THROW((void)d.Array<Image>("Balloon")[1], NoResult);
    // The index is free again.
    f.Number.Load(3);
    EXPECT_TRUE(f.Number.IsLoaded(3));
}

// Covers the four misuses: unloading an element that came from the table, unloading one that isn't
// there, loading an index the table already holds, and loading the same index twice. After them
// Number(1) must still be loaded and raise its Click, so a refused call leaves the array as it
// was.
TEST(ControlsArrays, UnloadingATableElementOrLoadingTwiceIsAnError) {
    Driver d;
    auto& f = static_cast<ArrayForm&>(d.Open(std::make_unique<ArrayForm>()));
    EXPECT_THROW(f.Number.Unload(1), std::exception);
    EXPECT_TRUE(f.Number.IsLoaded(1));
    EXPECT_THROW(f.Number.Unload(5), std::exception);
    EXPECT_THROW(f.Number.Load(7), std::exception);
    f.Number.Load(5);
    EXPECT_THROW(f.Number.Load(5), std::exception);
    EXPECT_TRUE(d.Click("Number", 1));
    EXPECT_EQ(f.log, (std::vector<std::string>{"Number 1"}));
}

// Its elements are all of one kind: the array is read as that kind.
TEST(ControlsArrays, ATableWhoseArrayMixesKindsIsRefused) {
    const FormTable table = {
        form1(),
        row::CommandButton{.Name = "Number", .Index = 0, .Caption = "0"},
        row::Label{.Name = "Number", .Index = 1, .Caption = "1"},
    };
    try {
        // The form is built directly, without a driver, because the refusal must come from the
        // constructor. Getting past this statement is the failure.
        TableForm form(table);
        ADD_FAILURE() << "built";
    } catch (const std::logic_error& e) {
        // The text is compared in full, so the wording is part of the contract. It says that the
        // elements of control array Number must be controls of the same kind, and that Number(1)
        // is a label while the earlier ones are buttons. Only std::logic_error is caught; another
        // type of exception fails the test.
        EXPECT_STREQ(e.what(), "控件数组 Number 的元素要是同一种控件：Number(1) 是标签，前面的是按钮");
    }
}

TEST(ControlsArrays, LoadingAndUnloadingAgainAndAgainLeavesNoWidgetsBehind) {
    Driver d;
    auto& f = static_cast<ArrayForm&>(d.Open(std::make_unique<ArrayForm>()));
    QWidget* client = widgetOf("Number(0)")->parentWidget();
    ASSERT_NE(client, nullptr);
    // Counts direct children only, because widgets inside a control are not elements of the form.
    // The parent of Number(0) is taken as the client, the widget that holds the form's controls.
    const auto children = [client] { return client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(); };
    const auto before = children();
    for (int round = 0; round < 30; ++round) {
        for (std::int16_t i = 10; i < 30; ++i) {
            f.Number.Load(i);
            f.Number[i].Visible = true;
            d.Array<ShapeControl>("Light").Load(i);
        }
        // Twenty buttons and twenty shapes have been loaded, yet only twenty widgets are added: a
        // shape has no widget of its own among the client's children. Once all are unloaded and
        // events have run, the count must be back where it began, in each of the 30 rounds.
        ASSERT_EQ(children(), before + 20);
        for (std::int16_t i = 10; i < 30; ++i) {
            f.Number.Unload(i);
            d.Array<ShapeControl>("Light").Unload(i);
        }
        d.ProcessEvents();
        ASSERT_EQ(children(), before) << "round " << round;
    }
    EXPECT_TRUE(d.Click("Number", 7));
    EXPECT_EQ(f.log, (std::vector<std::string>{"Number 7"}));
}

// ============================================================== check boxes

namespace {

const FormTable kCheckForm = {
    row::Form{.Name = kFormName},
    row::CheckBox{.Name = "Check1", .Caption = "&Bold", .Left = 150, .Top = 150, .TabIndex = 1},
    row::CheckBox{.Name = "Check2", .Caption = "Italic", .Left = 150, .Top = 750, .TabIndex = 2},
    row::CommandButton{.Name = "Cycle", .Caption = "Cycle", .Left = 1800, .Top = 150, .TabIndex = 0},
};

// Cycle flips Check1; Check1 being set sets Check2 in its turn.
class CheckForm : public Form {
public:
    CheckForm() : Form(kCheckForm) {
        Handle(Check1.Click, &CheckForm::Check1_Click);
        Handle(Check2.Click, &CheckForm::Check2_Click);
        Handle(Cycle.Click, &CheckForm::Cycle_Click);
    }
    CheckBox& Check1 = Get<CheckBox>("Check1");
    CheckBox& Check2 = Get<CheckBox>("Check2");
    CommandButton& Cycle = Get<CommandButton>("Cycle");
    std::vector<std::string> log;
    // Off by default, so that tests of a single box see only that box's own entries. When it is
    // on, the handler of Check1 writes Check2 and so raises a second Click inside the first.
    bool chain = false;

private:
    void Check1_Click() {
        // The "in" and "out" entries bracket the handler. An event raised by the assignment
        // between them must log between them, which makes the nesting visible in a flat list.
        log.push_back("Check1 in " + std::to_string(Check1.Value));
        if (chain) Check2.Value = Check1.Value;
        log.push_back("Check1 out");
    }
    void Check2_Click() { log.push_back("Check2 " + std::to_string(Check2.Value)); }
    void Cycle_Click() {
        log.push_back("Cycle in");
        // Turns 0 into 1 and 1 into 0. The entry that follows reads Check2 and not Check1, so it
        // shows whether the whole chain of handlers had finished by the time the assignment
        // returned.
        Check1.Value = std::int16_t(1 - Check1.Value);
        log.push_back("Cycle out " + std::to_string(Check2.Value));
    }
};

}  // namespace

TEST(ControlsCheckBox, AUserClickTogglesValueAndRaisesClick) {
    Driver d;
    auto& f = static_cast<CheckForm&>(d.Open(std::make_unique<CheckForm>()));
    EXPECT_TRUE(d.Click("Check1"));
    EXPECT_EQ(std::int16_t(f.Check1.Value), 1);
    EXPECT_TRUE(widgetOf<QCheckBox>("Check1")->isChecked());
    EXPECT_TRUE(d.Click("Check1"));
    EXPECT_EQ(std::int16_t(f.Check1.Value), 0);
    EXPECT_FALSE(widgetOf<QCheckBox>("Check1")->isChecked());
    EXPECT_EQ(f.log, (std::vector<std::string>{"Check1 in 1", "Check1 out", "Check1 in 0", "Check1 out"}));
}

// The whole box takes the click, not just the mark and the letters of its caption.
TEST(ControlsCheckBox, AClickAnywhereOnTheBoxTogglesIt) {
    Driver d;
    auto& f = static_cast<CheckForm&>(d.Open(std::make_unique<CheckForm>()));
    QCheckBox* box = widgetOf<QCheckBox>("Check2");
    const QRect r = box->rect();
    int clicks = 0;
    // The clicks go to the widget at exact points: near the left edge, in the centre, near the
    // right edge, and near the bottom right corner, well away from a short caption. Each must
    // toggle, so after an odd number of clicks Value is 1 and after an even number 0.
    for (const QPoint at : {QPoint(2, r.center().y()), r.center(), QPoint(r.right() - 2, r.center().y()),
                            QPoint(r.right() - 2, r.bottom() - 2)}) {
        QTest::mouseClick(box, Qt::LeftButton, {}, at);
        d.ProcessEvents();
        ++clicks;
        EXPECT_EQ(std::int16_t(f.Check2.Value), clicks % 2) << "click at " << at.x() << "," << at.y();
    }
    EXPECT_EQ(f.log.size(), 4u);
}

TEST(ControlsCheckBox, SettingANewValueRaisesClickBeforeTheAssignmentReturns) {
    Driver d;
    auto& f = static_cast<CheckForm&>(d.Open(std::make_unique<CheckForm>()));
    f.chain = true;
    EXPECT_TRUE(d.Click("Cycle"));
    // The order is the point of the test. Cycle sets Check1 to 1, its handler runs and sets
    // Check2, whose handler runs in turn, and only then does Cycle go on and read 1. If Click were
    // queued instead, "Cycle out 0" would come straight after "Cycle in".
    EXPECT_EQ(f.log, (std::vector<std::string>{"Cycle in", "Check1 in 1", "Check2 1", "Check1 out", "Cycle out 1"}));
    EXPECT_TRUE(widgetOf<QCheckBox>("Check1")->isChecked());
    EXPECT_TRUE(widgetOf<QCheckBox>("Check2")->isChecked());
    f.log.clear();
    EXPECT_TRUE(d.Click("Cycle"));
    EXPECT_EQ(f.log, (std::vector<std::string>{"Cycle in", "Check1 in 0", "Check2 0", "Check1 out", "Cycle out 0"}));
    EXPECT_TRUE(d.Errors().empty());
}

TEST(ControlsCheckBox, SettingTheSameValueRaisesNothing) {
    Driver d;
    auto& f = static_cast<CheckForm&>(d.Open(std::make_unique<CheckForm>()));
    // The box starts at 0, so this write changes nothing and must stay silent. Of the two writes
    // of 1 below, only the first is a change, which leaves a single pair of entries.
    f.Check1.Value = 0;
    EXPECT_TRUE(f.log.empty());
    f.Check1.Value = 1;
    f.Check1.Value = 1;
    EXPECT_EQ(f.log, (std::vector<std::string>{"Check1 in 1", "Check1 out"}));
}

// Grey is for code alone: a user click on a grey box checks it, and then clicks toggle,
// the box always showing what Value says.
TEST(ControlsCheckBox, AGreyBoxIsCheckedByAClickAndThenToggles) {
    Driver d;
    auto& f = static_cast<CheckForm&>(d.Open(std::make_unique<CheckForm>()));
    QCheckBox* box = widgetOf<QCheckBox>("Check2");
    // The first round clicks while the box is grey; the second makes it grey and then clears it by
    // code before clicking. A QCheckBox turns tristate once it is set to PartiallyChecked, and its
    // own clicks would then pass through grey again. Both rounds demand plain 1, 0, 1, 0 instead.
    for (const std::int16_t start : {2, 0}) {
        f.Check2.Value = 2;
        EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
        f.Check2.Value = start;
        for (int click = 1; click <= 4; ++click) {
            SCOPED_TRACE(std::to_string(start) + " then click " + std::to_string(click));
            ASSERT_TRUE(d.Click("Check2"));
            const std::int16_t want = click % 2;
            EXPECT_EQ(std::int16_t(f.Check2.Value), want);
            EXPECT_EQ(box->checkState(), want ? Qt::Checked : Qt::Unchecked);
        }
        f.Check2.Value = 0;
    }
}

// ============================================================== combo boxes

namespace {

const FormTable kComboForm = {
    row::Form{.Name = kFormName},
    row::ComboBox{.Name = "Combo1", .Text = "到站", .Left = 150, .Top = 150, .Width = 2400, .TabIndex = 0},
    row::CheckBox{.Name = "Check1", .Caption = "x", .Left = 150, .Top = 1500, .TabIndex = 1},
};

class ComboForm : public Form {
public:
    // Binding happens in the constructor, before the driver opens the form, so that Form_Load is
    // in place when Load is raised. The three items are added there, and tests can count on them
    // being present once Open returns.
    ComboForm() : Form(kComboForm) {
        Handle(Load, &ComboForm::Form_Load);
        Handle(Combo1.Click, &ComboForm::Combo1_Click);
    }
    ComboBox& Combo1 = Get<ComboBox>("Combo1");
    std::vector<std::string> clicks;

private:
    void Form_Load() {
        Combo1.AddItem("北京");
        Combo1.AddItem("上海");
        Combo1.AddItem("广州");
    }
    // Logs the text as it is when Click is raised. The list therefore shows both how many choices
    // were made and that Text already held the chosen item.
    void Combo1_Click() { clicks.push_back(Combo1.Text); }
};

}  // namespace

TEST(ControlsComboBox, AddItemAppendsWithoutChangingTheText) {
    Driver d;
    auto& f = static_cast<ComboForm&>(d.Open(std::make_unique<ComboForm>()));
    // The text from the table is none of the items, and it has to survive both the three items
    // added during Load and the one added afterwards. Neither adding may count as a choice, so no
    // Click is expected.
    EXPECT_EQ(std::string(f.Combo1.Text), "到站");
    f.Combo1.AddItem("深圳");
    EXPECT_EQ(std::string(f.Combo1.Text), "到站");
    QComboBox* c = widgetOf<QComboBox>("Combo1");
    ASSERT_EQ(c->count(), 4);
    EXPECT_EQ(c->itemText(0), QString("北京"));
    EXPECT_EQ(c->itemText(3), QString("深圳"));
    EXPECT_TRUE(f.clicks.empty());
}

TEST(ControlsComboBox, ChoosingAnItemFromTheListRaisesClickWithItsText) {
    Driver d;
    auto& f = static_cast<ComboForm&>(d.Open(std::make_unique<ComboForm>()));
    EXPECT_TRUE(d.ChooseItem("Combo1", 2));
    EXPECT_EQ(std::string(f.Combo1.Text), "广州");
    EXPECT_TRUE(d.ChooseItem("Combo1", 0));
    EXPECT_EQ(f.clicks, (std::vector<std::string>{"广州", "北京"}));
    // Items count from 0, so with three of them 3 is just past the end, and the driver reports
    // that nothing could be chosen.
    EXPECT_FALSE(d.ChooseItem("Combo1", 3));
}

TEST(ControlsComboBox, TheDownArrowChoosesTheNextItem) {
    Driver d;
    auto& f = static_cast<ComboForm&>(d.Open(std::make_unique<ComboForm>()));
    // Keys go to the control with the focus. The combo box has it at the start because its
    // TabIndex is 0. Its text matches no item, so the first Down takes item 0 and the second item
    // 1.
    ASSERT_EQ(d.FocusedControl(), "Combo1");
    d.PressKey("Down");
    EXPECT_EQ(std::string(f.Combo1.Text), "北京");
    d.PressKey("Down");
    EXPECT_EQ(std::string(f.Combo1.Text), "上海");
    EXPECT_EQ(f.clicks, (std::vector<std::string>{"北京", "上海"}));
}

TEST(ControlsComboBox, TypingAndEnterRaiseNoClickEvenForAnItemsText) {
    for (const std::string typed : {"杭州", "上海"}) {
        SCOPED_TRACE(typed);
        Driver d;
        auto& f = static_cast<ComboForm&>(d.Open(std::make_unique<ComboForm>()));
        // Clears the text from the table so that what is typed makes up the whole text. One of the
        // typed words is not in the list and the other equals an item, and neither may raise
        // Click, since typing is no choice from the list.
        f.Combo1.Text = "";
        ASSERT_EQ(d.FocusedControl(), "Combo1");
        d.Type(typed);
        d.PressKey("Enter");
        EXPECT_EQ(std::string(f.Combo1.Text), typed);
        EXPECT_TRUE(f.clicks.empty());
    }
}

// ============================================================== labels

namespace {

// Takes the label by value and gives it its name here, so a test lists just the properties it is
// about and can still look it up as "Label1".
FormTable labelForm(row::Label label) {
    label.Name = "Label1";
    return {form1(), label};
}

}  // namespace

TEST(ControlsLabel, AlignmentPutsTheCaptionLeftRightOrCentre) {
    for (int alignment : {0, 1, 2}) {
        SCOPED_TRACE(alignment);
        Driver d;
        open(d, labelForm({.Caption = "Ab", .Width = 1500, .Height = 300, .Alignment = alignment,
                           .BackColor = 0xFFFFFF}));
        EXPECT_EQ(std::int16_t(d.Get<Label>("Label1").Alignment), alignment);
        const QImage img = widgetOf("Label1")->grab().toImage();
        ASSERT_EQ(img.width(), 100);
        const auto [first, last] = darkColumns(img);
        ASSERT_GE(first, 0);
        // A few pixels of slack for the glyphs' own side bearings.
        const int leftGap = first, rightGap = img.width() - 1 - last;
        // The values are 0 for left, 1 for right and 2 for centre. The label is 1500 twips or 100
        // pixels wide and the caption is only two letters, so the side the text does not touch
        // must show a wide gap. The assertion on first above keeps a blank image, with its -1,
        // from being judged here.
        switch (alignment) {
            case 0: EXPECT_LE(leftGap, 4); EXPECT_GT(rightGap, 50); break;
            case 1: EXPECT_LE(rightGap, 4); EXPECT_GT(leftGap, 50); break;
            case 2: EXPECT_LE(std::abs(leftGap - rightGap), 4); EXPECT_GT(leftGap, 25); break;
        }
    }
}

TEST(ControlsLabel, AutoSizeWithoutWordWrapIsOneLineAsWideAsTheCaption) {
    Driver d;
    open(d, labelForm({.Caption = "短", .Width = 3000, .Height = 1500, .AutoSize = true}));
    Label& l = d.Get<Label>("Label1");
    const float shortWidth = l.Width, oneLine = l.Height;
    EXPECT_LT(shortWidth, 3000.0f);
    EXPECT_LT(oneLine, 1500.0f);
    // Without word wrap the fitted width is a whole number of pixels, so the widget's width times
    // 15 gives back exactly what Width reads.
    EXPECT_EQ(d.Place("Label1").width * 15.0f, shortWidth);
    l.Caption = "一个很长很长很长很长的标题";
    // The new caption has 13 characters as wide as the single one before, so the text is about 13
    // times as wide. The factor of 8 leaves room for any fixed margin that is counted in the short
    // width.
    EXPECT_GT(float(l.Width), shortWidth * 8);
    EXPECT_EQ(float(l.Height), oneLine);
    EXPECT_EQ(d.Place("Label1").width * 15.0f, float(l.Width));
    // The whole caption shows: nothing is cut off at the right.
    const QImage img = widgetOf("Label1")->grab().toImage();
    EXPECT_GE(img.width() - 1 - darkColumns(img).second, 0);
    EXPECT_LE(img.width() - 1 - darkColumns(img).second, 3);
    // A Label used as a string gives its caption, the value that is read when no property is
    // named.
    EXPECT_EQ(std::string(l), "一个很长很长很长很长的标题");
}

TEST(ControlsLabel, AutoSizeWithWordWrapKeepsTheWidthAndWrapsIntoLines) {
    Driver d;
    open(d, {form1(), row::Label{.Name = "OneLine", .Caption = "中", .AutoSize = true},
             row::Label{.Name = "Label1", .Caption = "这是一个很长的中文标题，它在窄标签里要折成好几行。", .Left = 0,
                        .Top = 600, .Width = 1695, .Height = 255, .AutoSize = true, .WordWrap = true}});
    // The second label holds a single character and serves as a ruler for the height of one line
    // in the same font. The wrapped height must be a whole multiple of it, which the remainder of
    // 0 checks without fixing the number of lines.
    const float line = d.Get<Label>("OneLine").Height;
    Label& l = d.Get<Label>("Label1");
    EXPECT_EQ(float(l.Width), 1695.0f);
    const float h = l.Height;
    EXPECT_GT(h, line * 2);
    EXPECT_EQ(std::fmod(h, line), 0.0f) << h << " is not a whole number of " << line << "-twip lines";
    EXPECT_EQ(d.Place("Label1").height * 15.0f, h);
    // A longer caption takes more lines, still as wide.
    l.Caption = std::string(l.Caption) + std::string(l.Caption);
    EXPECT_EQ(float(l.Width), 1695.0f);
    EXPECT_GT(float(l.Height), h);
}

TEST(ControlsLabel, WithoutAutoSizeTheGivenSizeStaysWhateverWordWrapSays) {
    for (bool wrap : {false, true}) {
        SCOPED_TRACE(wrap);
        Driver d;
        open(d, labelForm({.Caption = "短", .Left = 150, .Top = 150, .Width = 1695, .Height = 255, .WordWrap = wrap}));
        Label& l = d.Get<Label>("Label1");
        l.Caption = "这是一个很长的中文标题，它在窄标签里要折成好几行。";
        // The caption no longer fits, and WordWrap is flipped in both directions over the two
        // rounds, along with a change of alignment. None of it may resize a label whose AutoSize
        // is off: 1695 by 255 twips stays 113 by 17 pixels at (10, 10).
        l.WordWrap = !wrap;
        l.Alignment = 2;
        EXPECT_EQ(float(l.Width), 1695.0f);
        EXPECT_EQ(float(l.Height), 255.0f);
        EXPECT_EQ(d.Place("Label1"), (PixelRect{10, 10, 113, 17}));
    }
}

// ============================================================== keys: Default, Cancel, Space, access keys

namespace {

// OK is the Default button and Quit the Cancel button, while Other is neither, so the three tell
// apart which rule picked a button. The letters marked with "&" all differ, so an Alt key can mean
// one control only.
const FormTable kKeyForm = {
    row::Form{.Name = kFormName},
    row::CommandButton{.Name = "OK", .Caption = "&OK", .Left = 150, .Top = 150, .Default = true, .TabIndex = 0},
    row::CommandButton{.Name = "Quit", .Caption = "取消(&C)", .Left = 1500, .Top = 150, .Cancel = true, .TabIndex = 1},
    row::CommandButton{.Name = "Other", .Caption = "&Go", .Left = 3000, .Top = 150, .TabIndex = 2},
    row::CheckBox{.Name = "Check1", .Caption = "&Bold", .Left = 150, .Top = 900, .TabIndex = 3},
    row::ComboBox{.Name = "Combo1", .Left = 150, .Top = 1500, .TabIndex = 4},
    row::PictureBox{.Name = "Picture1", .Left = 1800, .Top = 1500, .Width = 900, .Height = 900, .TabIndex = 5},
};

class KeyForm : public Form {
public:
    KeyForm() : Form(kKeyForm) {
        // The lambda copies the pointer, not the loop variable. It points to a string literal,
        // which lasts for the whole program, so the handlers can use it long after the loop has
        // ended.
        for (const char* name : {"OK", "Quit", "Other"})
            Get<CommandButton>(name).Click.Bind([this, name] { log.push_back(name); });
        Check1.Click.Bind([this] { log.push_back("Check1 " + std::to_string(Check1.Value)); });
    }
    CheckBox& Check1 = Get<CheckBox>("Check1");
    std::vector<std::string> log;
};

struct KeyCase {
    const char* focus;  // the control that has the focus
    const char* key;
    std::vector<std::string> log;
};

}  // namespace

namespace {
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.key << " in " << c.focus; }
}  // namespace

class ControlsKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ControlsKeys, EnterEscAndSpaceReachTheirButtons) {
    const KeyCase& c = GetParam();
    Driver d;
    auto& f = static_cast<KeyForm&>(d.Open(std::make_unique<KeyForm>()));
    QWidget* w = widgetOf(c.focus);
    ASSERT_NE(w, nullptr);
    // The focus is given directly and not by pressing Tab, so these cases don't depend on the tab
    // order. The assertion after it stops the test if the control did not take the focus, since
    // the key would then be tried in the wrong place.
    w->setFocus(Qt::TabFocusReason);
    d.ProcessEvents();
    ASSERT_EQ(d.FocusedControl(), c.focus);
    d.PressKey(c.key);
    EXPECT_EQ(f.log, c.log);
}

// Enter goes to the focused control if that is a button, else to the Default button, so Other
// keeps its own Enter while the check box, combo box and picture box pass it to OK. Esc goes to
// the Cancel button wherever the focus is. Space acts on the focused control itself, and on a
// check box that is a toggle, logged as "Check1 1".
INSTANTIATE_TEST_SUITE_P(
    Keys, ControlsKeys,
    ::testing::Values(KeyCase{"Check1", "Enter", {"OK"}}, KeyCase{"Combo1", "Enter", {"OK"}},
                      KeyCase{"Picture1", "Enter", {"OK"}}, KeyCase{"OK", "Enter", {"OK"}},
                      KeyCase{"Other", "Enter", {"Other"}}, KeyCase{"Quit", "Enter", {"Quit"}},
                      KeyCase{"Check1", "Esc", {"Quit"}}, KeyCase{"Other", "Esc", {"Quit"}},
                      KeyCase{"Combo1", "Esc", {"Quit"}}, KeyCase{"Other", "Space", {"Other"}},
                      KeyCase{"OK", "Space", {"OK"}}, KeyCase{"Check1", "Space", {"Check1 1"}}));

TEST(ControlsAccessKeys, AltAndTheLetterClicksTheButtonOrTogglesTheBox) {
    Driver d;
    auto& f = static_cast<KeyForm&>(d.Open(std::make_unique<KeyForm>()));
    // Alt+B comes twice with another key in between, so the box must go to 1 and then back to 0.
    // Alt+C reaches the button whose caption has its marked letter in brackets after the text. The
    // captions read back afterwards still hold the "&".
    d.PressKey("Alt+G");
    d.PressKey("Alt+B");
    d.PressKey("Alt+C");
    d.PressKey("Alt+B");
    EXPECT_EQ(f.log, (std::vector<std::string>{"Other", "Check1 1", "Quit", "Check1 0"}));
    EXPECT_EQ(std::string(d.Get<CommandButton>("Other").Caption), "&Go");
    EXPECT_EQ(std::string(f.Check1.Caption), "&Bold");
}

// The "&" is not drawn; the letter after it is underlined.
TEST(ControlsAccessKeys, TheAmpersandIsNotShownButUnderlinesItsLetter) {
    Driver d;
    open(d, {form1(), row::CommandButton{.Name = "Marked", .Caption = "&Go", .Left = 0, .Top = 0},
             row::CommandButton{.Name = "Plain", .Caption = "Go", .Left = 0, .Top = 600}});
    const QImage marked = widgetOf("Marked")->grab().toImage();
    const QImage plain = widgetOf("Plain")->grab().toImage();
    ASSERT_EQ(marked.size(), plain.size());
    // The text inside the button's frame: what is clearly darker than the face.
    const QRect inside = marked.rect().adjusted(4, 4, -4, -4);
    // Gives the smallest rectangle around all dark pixels inside the frame. It starts as a null
    // rectangle, and uniting that with the first pixel gives just that pixel, so a button without
    // text yields an empty result. The assertion on the plain button rules out comparing two
    // blanks.
    const auto ink = [&](const QImage& img) {
        QRect box;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (qGray(img.pixel(x, y)) < 200) box |= QRect(x, y, 1, 1);
        return box;
    };
    const QRect m = ink(marked), p = ink(plain);
    ASSERT_FALSE(p.isEmpty());
    // No "&" glyph: as wide as the plain caption, give or take the centring pixel.
    EXPECT_LE(std::abs(m.width() - p.width()), 1) << "marked " << m.width() << " plain " << p.width();
    // The underline: ink below the letters' baseline.
    EXPECT_GT(m.bottom(), p.bottom());
}

// ============================================================== focus order

namespace {

struct FocusCase {
    // A case gives the index of each control; the row order of the table in focusForm is fixed.
    // The first entry of order is the focus on opening, so a list of five stands for four presses
    // of Tab.
    int button, check, combo, picture, label;  // TabIndex of each
    std::vector<std::string> order;            // the focus at start, then after each Tab
};

FormTable focusForm(const FocusCase& c) {
    return {form1(),
            row::CommandButton{.Name = "Command1", .Left = 0, .Top = 0, .TabIndex = c.button},
            row::CheckBox{.Name = "Check1", .Left = 0, .Top = 600, .TabIndex = c.check},
            row::ComboBox{.Name = "Combo1", .Left = 0, .Top = 1200, .TabIndex = c.combo},
            row::PictureBox{.Name = "Picture1", .Left = 1500, .Top = 0, .TabIndex = c.picture},
            row::Label{.Name = "Label1", .Caption = "&Name", .Left = 1500, .Top = 1500, .TabIndex = c.label}};
}

}  // namespace

namespace {
// Takes the first entry of order, so a case used as a test parameter must not have an empty one.
// The skipping test below passes an empty list, but only to build a form, and so never comes here.
void PrintTo(const FocusCase& c, std::ostream* os) { *os << "first " << c.order.front(); }
}  // namespace

class ControlsFocus : public ::testing::TestWithParam<FocusCase> {};

TEST_P(ControlsFocus, TabIndexGivesTheFirstFocusAndTheTabOrder) {
    const FocusCase& c = GetParam();
    Driver d;
    open(d, focusForm(c));
    // The focus found on opening is recorded before any key is pressed, and the loop starts at 1
    // to match. The whole sequence is compared at once, so a failure shows the full path the focus
    // took.
    std::vector<std::string> seen{d.FocusedControl()};
    for (std::size_t i = 1; i < c.order.size(); ++i) {
        d.PressKey("Tab");
        seen.push_back(d.FocusedControl());
    }
    EXPECT_EQ(seen, c.order);
}

// With no index given, the focus follows the order of the table. In the last case the indices 0,
// 1, 2, 3 belong to the combo box, button, picture box and check box, and that is the order
// expected. Each list ends with its first control again, so wrapping round is covered too.
INSTANTIATE_TEST_SUITE_P(
    Orders, ControlsFocus,
    ::testing::Values(
        FocusCase{kNoTabIndex, kNoTabIndex, kNoTabIndex, kNoTabIndex, kNoTabIndex,
                  {"Command1", "Check1", "Combo1", "Picture1", "Command1"}},
        // The label is first but never takes the focus; a picture box does.
        FocusCase{4, 3, 2, 1, 0, {"Picture1", "Combo1", "Check1", "Command1", "Picture1"}},
        FocusCase{1, 3, 0, 2, 4, {"Combo1", "Command1", "Picture1", "Check1", "Combo1"}}));

TEST(ControlsFocusSkips, TabPassesOverHiddenAndDisabledControls) {
    Driver d;
    // The focus list is left empty because focusForm reads only the indices. With the check box
    // disabled and the combo box hidden, Tab from the button must go to the picture box, and the
    // next one passes over the label and wraps to the button.
    open(d, focusForm({0, 1, 2, 3, 4, {}}));
    ASSERT_EQ(d.FocusedControl(), "Command1");
    d.Get<CheckBox>("Check1").Enabled = false;
    d.Get<ComboBox>("Combo1").Visible = false;
    d.PressKey("Tab");
    EXPECT_EQ(d.FocusedControl(), "Picture1");
    d.PressKey("Tab");
    EXPECT_EQ(d.FocusedControl(), "Command1");
}

// ============================================================== Visible and Enabled

namespace {

struct BlockCase {
    const char* control;
    bool inTable;       // hidden or disabled by the form table, else by code after opening
    bool hideNotDisable;
};

FormTable blockForm(const BlockCase& c) {
    // A table case clears exactly one of the two flags; a case done by code leaves both set, so
    // the form opens normal. Both controls get the same flags, whichever of them the case will
    // click.
    const bool visible = !(c.inTable && c.hideNotDisable);
    const bool enabled = !(c.inTable && !c.hideNotDisable);
    return {form1(),
            row::CommandButton{.Name = "Command1", .Left = 150, .Top = 150, .Enabled = enabled, .Visible = visible},
            row::CheckBox{.Name = "Check1", .Left = 150, .Top = 900, .Enabled = enabled, .Visible = visible}};
}

}  // namespace

namespace {
void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.control << (c.hideNotDisable ? " hidden" : " disabled") << (c.inTable ? " by the table" : " by code");
}
}  // namespace

class ControlsBlocked : public ::testing::TestWithParam<BlockCase> {};

TEST_P(ControlsBlocked, AHiddenOrDisabledControlCannotBeClicked) {
    const BlockCase& c = GetParam();
    Driver d;
    open(d, blockForm(c));
    int clicks = 0;
    d.Get<CommandButton>("Command1").Click.Bind([&] { ++clicks; });
    d.Get<CheckBox>("Check1").Click.Bind([&] { ++clicks; });
    // The form's own Click adds 100 and a control's adds 1. A click that fell through a blocked
    // control to the form behind would thus show as 100 and not be mistaken for the control's own.
    d.form().Click.Bind([&] { clicks += 100; });
    auto& p = d.Get<PlacedControl>(c.control);
    // Visible is set through PlacedControl, while Enabled is set on the concrete type. Of the two
    // casts just the one that fits the control succeeds; the other gives null and is passed over.
    auto setEnabled = [&](bool on) {
        if (auto* b = dynamic_cast<CommandButton*>(&p)) b->Enabled = on;
        if (auto* b = dynamic_cast<CheckBox*>(&p)) b->Enabled = on;
    };
    if (!c.inTable) {
        if (c.hideNotDisable)
            p.Visible = false;
        else
            setEnabled(false);
    }
    EXPECT_FALSE(d.Click(c.control));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(d.Get<CheckBox>("Check1").Value, 0);
    // Shown and enabled again, it takes clicks.
    p.Visible = true;
    // Both properties are set back whatever the case had switched off, so the same lines serve all
    // cases. Exactly one Click must follow, which also shows that the refused click was dropped
    // and not kept for later.
    setEnabled(true);
    EXPECT_TRUE(d.Click(c.control));
    EXPECT_EQ(clicks, 1);
}

// Two controls, two ways to block them and two moments to do it, written out as all eight
// combinations.
INSTANTIATE_TEST_SUITE_P(Blocked, ControlsBlocked,
                         ::testing::Values(BlockCase{"Command1", true, true}, BlockCase{"Command1", true, false},
                                           BlockCase{"Command1", false, true}, BlockCase{"Command1", false, false},
                                           BlockCase{"Check1", true, true}, BlockCase{"Check1", true, false},
                                           BlockCase{"Check1", false, true}, BlockCase{"Check1", false, false}));

// ============================================================== menus

namespace {

// A row of Level 0 starts a title in the menu bar, and the rows after it become its items up to
// the next title. A caption of "-" makes a separator. One item starts checked and one disabled, so
// both states can be tested as the table sets them, without any code.
const FormTable kMenuForm = {
    row::Form{.Name = kFormName},
    row::Menu{.Name = "mnuFile", .Caption = "&File", .Level = 0},
    row::Menu{.Name = "mnuNew", .Caption = "&New"},
    row::Menu{.Name = "mnuSep", .Caption = "-"},
    row::Menu{.Name = "mnuSound", .Caption = "&Sound", .Checked = true},
    row::Menu{.Name = "mnuExit", .Caption = "E&xit"},
    row::Menu{.Name = "mnuView", .Caption = "&View", .Level = 0},
    row::Menu{.Name = "mnuGrid", .Caption = "&Grid"},
    row::Menu{.Name = "mnuZoom", .Caption = "&Zoom", .Enabled = false},
    row::CommandButton{.Name = "Command1", .Left = 150, .Top = 150},
};

class MenuForm : public Form {
public:
    MenuForm() : Form(kMenuForm) {
        for (const char* name : {"mnuNew", "mnuSound", "mnuExit", "mnuZoom"})
            Get<Menu>(name).Click.Bind([this, name] { log.push_back(name); });
        Handle(mnuGrid.Click, &MenuForm::mnuGrid_Click);
    }
    Menu& mnuFile = Get<Menu>("mnuFile");
    Menu& mnuGrid = Get<Menu>("mnuGrid");
    std::vector<std::string> log;

private:
    void mnuGrid_Click() {
        // Flips the mark by hand, because choosing an item does not do so. It is the one handler
        // here that writes Checked, which makes mnuGrid the counterpart to mnuSound and mnuNew.
        mnuGrid.Checked = !mnuGrid.Checked;
        log.push_back("mnuGrid");
    }
};

// An open QMenu is a top-level window of its own, so it is looked for among the application's
// windows and not under the form. A menu that exists but is closed is not visible and doesn't
// count.
QMenu* openPopup() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) return m;
    return nullptr;
}

}  // namespace

TEST(ControlsMenus, TitlesAndItemsStandInTableOrderWithSeparators) {
    Driver d;
    d.Open(std::make_unique<MenuForm>());
    auto* bar = formWindow()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (QAction* a : bar->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&View"}));
    QStringList items;
    // Separators are turned back into "-" so that their place among the items is compared as well.
    // The text of an action keeps its "&", as does the Caption read below.
    for (QAction* a : bar->actions().at(0)->menu()->actions()) items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, (QStringList{"&New", "-", "&Sound", "E&xit"}));
    EXPECT_EQ(std::string(d.Get<Menu>("mnuExit").Caption), "E&xit");
}

TEST(ControlsMenus, ChoosingAnItemDoesNotToggleItsCheckMark) {
    Driver d;
    auto& f = static_cast<MenuForm&>(d.Open(std::make_unique<MenuForm>()));
    EXPECT_TRUE(d.MenuShowsChecked("mnuSound"));
    EXPECT_FALSE(d.MenuShowsChecked("mnuNew"));
    EXPECT_TRUE(d.ChooseMenu("mnuSound"));
    EXPECT_TRUE(d.ChooseMenu("mnuNew"));
    EXPECT_TRUE(d.MenuShowsChecked("mnuSound"));
    EXPECT_TRUE(bool(d.Get<Menu>("mnuSound").Checked));
    EXPECT_FALSE(d.MenuShowsChecked("mnuNew"));
    // Only the program checks: a handler that flips Checked shows it.
    EXPECT_TRUE(d.ChooseMenu("mnuGrid"));
    EXPECT_TRUE(d.MenuShowsChecked("mnuGrid"));
    EXPECT_TRUE(d.ChooseMenu("mnuGrid"));
    EXPECT_FALSE(d.MenuShowsChecked("mnuGrid"));
    // Both choices of mnuGrid are logged and its mark went on and off again. The marks of the
    // other two stayed as they were although their handlers ran, so a choice by itself leaves the
    // mark alone.
    EXPECT_EQ(f.log, (std::vector<std::string>{"mnuSound", "mnuNew", "mnuGrid", "mnuGrid"}));
}

TEST(ControlsMenus, ADisabledTitleGreysItsWholeMenu) {
    Driver d;
    auto& f = static_cast<MenuForm&>(d.Open(std::make_unique<MenuForm>()));
    // Only the title is disabled; the Enabled of its items is not touched. The items must
    // nevertheless be greyed and refuse to be chosen, the access key must open nothing, and the
    // View menu must go on working.
    f.mnuFile.Enabled = false;
    for (const char* item : {"mnuNew", "mnuSound", "mnuExit"}) {
        SCOPED_TRACE(item);
        EXPECT_TRUE(d.MenuGreyed(item));
        EXPECT_FALSE(d.ChooseMenu(item));
    }
    d.PressKey("Alt+F");
    EXPECT_EQ(openPopup(), nullptr);
    EXPECT_TRUE(f.log.empty());
    EXPECT_FALSE(d.MenuGreyed("mnuGrid"));
    EXPECT_TRUE(d.ChooseMenu("mnuGrid"));

    f.mnuFile.Enabled = true;
    EXPECT_FALSE(d.MenuGreyed("mnuNew"));
    EXPECT_TRUE(d.ChooseMenu("mnuNew"));
    EXPECT_TRUE(d.ChooseMenu("mnuExit"));
    // The first entry comes from the time when File was disabled, the others from after it was
    // enabled again. None of the three refused choices has left a trace in the list.
    EXPECT_EQ(f.log, (std::vector<std::string>{"mnuGrid", "mnuNew", "mnuExit"}));
    d.PressKey("Alt+F");
    QMenu* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->actions().value(0)->text(), QString("&New"));
    // The popup is closed by hand because openPopup looks at the windows of the whole application,
    // and one left open could be found by a later test.
    popup->hide();
}

TEST(ControlsMenus, ADisabledItemAloneCannotBeChosen) {
    Driver d;
    auto& f = static_cast<MenuForm&>(d.Open(std::make_unique<MenuForm>()));
    EXPECT_TRUE(d.MenuGreyed("mnuZoom"));
    EXPECT_FALSE(d.ChooseMenu("mnuZoom"));
    EXPECT_FALSE(d.MenuGreyed("mnuGrid"));
    EXPECT_TRUE(d.ChooseMenu("mnuGrid"));
    // The item is disabled by the table, under an enabled title, and its neighbour mnuGrid stays
    // usable. Setting Enabled by code must lift that state, so the second attempt goes through and
    // is logged.
    d.Get<Menu>("mnuZoom").Enabled = true;
    EXPECT_TRUE(d.ChooseMenu("mnuZoom"));
    EXPECT_EQ(f.log, (std::vector<std::string>{"mnuGrid", "mnuZoom"}));
}

// ============================================================== the form's outer size

TEST(ControlsFormSize, WidthAndHeightReadTheOuterSizeInTwips) {
    for (bool menu : {false, true}) {
        SCOPED_TRACE(menu);
        Driver d;
        FormTable t = {form1(4800, 3600), row::CommandButton{.Name = "Command1"}};
        if (menu) {
            t.push_back(row::Menu{.Name = "mnuFile", .Caption = "&File", .Level = 0});
            t.push_back(row::Menu{.Name = "mnuNew", .Caption = "&New"});
        }
        open(d, t);
        // 4800 / 15 = 320 and 3600 / 15 = 240, with or without a menu. The bar must not take its
        // room from the client area.
        ASSERT_EQ(d.ClientRect().width, 320);
        ASSERT_EQ(d.ClientRect().height, 240);
        auto* bar = formWindow()->findChild<QMenuBar*>();
        const int barHeight = bar ? bar->height() : 0;
        EXPECT_EQ(barHeight > 0, menu);
        EXPECT_GE(float(d.form().Width), 4800.0f);
        // The comparison is "at least" because a window frame may add to the outer size by an
        // amount the test can't know. The menu bar is counted in, since it lies outside the
        // client; without a menu barHeight is 0.
        EXPECT_GE(float(d.form().Height), float((240 + barHeight) * 15));
    }
}

// ============================================================== pictures

namespace {

// Reads the picture from the program's Qt resources, independently of the controls, so the tests
// have something to compare the screen with. A picture that can't be loaded gives a null image.
// Converting to one format lets colour and alpha be read the same way for gif, bmp and ico.
QImage pictureFile(const char* name) {
    QImage img(QString(":/pictures/") + name);
    return img.convertToFormat(QImage::Format_ARGB32);
}

// QRgb keeps red in the high byte of its three colours, Color keeps it in the low one, so red and
// blue change places. Red 255, green 128, blue 0 becomes 0x0080FF. The alpha is dropped.
Color colorOf(QRgb c) { return Color(qRed(c)) | Color(qGreen(c)) << 8 | Color(qBlue(c)) << 16; }

// The first pixel, row by row, whose alpha is `alpha`.
QPoint firstWithAlpha(const QImage& img, int alpha) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) == alpha) return {x, y};
    // No pixel of an image lies at (-1, -1), so a caller can test x for a negative value before
    // using the point.
    return {-1, -1};
}

}  // namespace

TEST(ControlsPictures, AnImageShowsItsPictureUnscaledWithTheFormThroughItsTransparency) {
    const QImage pic = pictureFile("balloon/balloon.gif");
    ASSERT_FALSE(pic.isNull());
    const QPoint clear = firstWithAlpha(pic, 0), solid = firstWithAlpha(pic, 255);
    ASSERT_GE(clear.x(), 0) << "palette entry 0 is transparent";
    ASSERT_GE(solid.x(), 0);
    Driver d;
    open(d, {row::Form{.Name = kFormName, .ClientWidth = 6000, .ClientHeight = 4500, .BackColor = 0x80C0FF},
             row::Image{.Name = "Image1", .Left = 1500, .Top = 750, .Width = 300, .Height = 300,
                        .Picture = "balloon/balloon.gif"}});
    Image& img = d.Get<Image>("Image1");
    // The table gives 300 by 300 twips, but an Image takes the size of its picture, so the given
    // size must be gone. The place stays: 1500 and 750 twips are pixel (100, 50), the offset added
    // to each sample below.
    EXPECT_EQ(float(img.Width), float(pic.width() * 15));
    EXPECT_EQ(float(img.Height), float(pic.height() * 15));
    EXPECT_EQ(d.Place("Image1"), (PixelRect{100, 50, pic.width(), pic.height()}));
    EXPECT_EQ(d.ScreenPixel(100 + clear.x(), 50 + clear.y()), 0x80C0FFu);
    EXPECT_EQ(d.ScreenPixel(100 + solid.x(), 50 + solid.y()), colorOf(pic.pixel(solid)));
    const QPoint last(pic.width() - 1, pic.height() - 1);
    // The last pixel may be clear or solid, so the expectation follows its alpha. It shows that
    // the picture is drawn to its far corner without scaling, and the sample one pixel past the
    // right edge shows that it ends there.
    EXPECT_EQ(d.ScreenPixel(100 + last.x(), 50 + last.y()),
              qAlpha(pic.pixel(last)) ? colorOf(pic.pixel(last)) : 0x80C0FFu);
    EXPECT_EQ(d.ScreenPixel(100 + pic.width(), 50), 0x80C0FFu);
}

TEST(ControlsPictures, APictureBoxShowsItsPictureUnscaledAtItsTopLeft) {
    const QImage pic = pictureFile("butterfly/butterfly0.bmp");
    ASSERT_EQ(pic.size(), QSize(77, 77));
    Driver d;
    open(d, {row::Form{.Name = kFormName, .ClientWidth = 6000, .ClientHeight = 4500},
             row::PictureBox{.Name = "Picture1", .Left = 150, .Top = 300, .Width = 3000, .Height = 3000,
                             .BackColor = 0x123456, .Picture = "butterfly/butterfly0.bmp"}});
    // Unlike an Image, a picture box keeps the size from the table and does not shrink to its
    // picture.
    EXPECT_EQ(float(d.Get<PictureBox>("Picture1").Width), 3000.0f);
    // Inside the sunken border of 2 pixels: (10, 20) + (2, 2).
    for (const QPoint p : {QPoint(0, 0), QPoint(38, 38), QPoint(76, 76), QPoint(76, 0), QPoint(0, 76)}) {
        // Packs both coordinates into one number for the trace: (76, 0) shows as 76000 and (0, 76)
        // as 76.
        SCOPED_TRACE(p.x() * 1000 + p.y());
        EXPECT_EQ(d.ScreenPixel(12 + p.x(), 22 + p.y()), colorOf(pic.pixel(p)));
        // ScreenPixel counts from the corner of the form's client, while SurfacePixel with a
        // control's name counts from that control's own drawing area, inside the border. The same
        // picture pixel is therefore asked for with and without the offset.
        EXPECT_EQ(d.SurfacePixel(p.x(), p.y(), "Picture1"), colorOf(pic.pixel(p)));
    }
    // The picture is 77 pixels wide and high, so column 77 and row 77 are the first ones past it
    // and must show the box's BackColor. A picture stretched to the box would cover them.
    EXPECT_EQ(d.ScreenPixel(12 + 77, 22), 0x123456u);
    EXPECT_EQ(d.ScreenPixel(12, 22 + 77), 0x123456u);
}

TEST(ControlsPictures, AnIconShowsUnscaledInAPictureBoxWithoutBorder) {
    const QImage pic = pictureFile("screen_demo/ball.ico");
    ASSERT_EQ(pic.size(), QSize(32, 32));
    Driver d;
    open(d, {form1(), row::PictureBox{.Name = "Picture1", .Left = 0, .Top = 0, .Width = 900, .Height = 900,
                                      .BackColor = 0x00FF00, .Picture = "screen_demo/ball.ico", .BorderStyle = 0}});
    // With BorderStyle 0 the drawing area starts at the box's own corner, so no offset of 2 is
    // added. The box is 900 / 15 = 60 pixels wide; (32, 16) lies just past the 32-pixel icon and
    // (59, 59) is the last pixel of the box.
    for (const QPoint p : {QPoint(0, 0), QPoint(16, 16), QPoint(31, 31), QPoint(10, 20)}) {
        SCOPED_TRACE(p.x() * 1000 + p.y());
        EXPECT_EQ(d.ScreenPixel(p.x(), p.y()), colorOf(pic.pixel(p)));
    }
    EXPECT_EQ(d.ScreenPixel(32, 16), 0x00FF00u);
    EXPECT_EQ(d.ScreenPixel(59, 59), 0x00FF00u);
}

// A moving picture box shows at once, on every step: its picture at its new
// place, the form's drawing where it stood.
TEST(ControlsPictures, AMovedPictureBoxShowsAtOnceWhereItStandsAndTheFormWhereItStood) {
    Driver d;
    open(d, {form1(), row::PictureBox{.Name = "Picture1", .Left = 600, .Top = 450, .Width = 600, .Height = 450,
                                      .Picture = "butterfly/butterfly0.bmp", .BorderStyle = 0}});
    // Stripes three pixels wide under the box's whole path.
    Form& f = d.form();
    // Each colour channel repeats with a different period, so neighbouring stripes differ and a
    // strip copied a few pixels off would not match. The stripes reach pixel 119 across and 160
    // down, further than the box and its margin get in any step.
    for (int x = 0; x < 120; x += 3)
        f.Line(Point{x * 15.0f, 0}, Point{x * 15.0f + 30, 2400}, ColorFromRgb(40 * (x % 7), 255 - 30 * (x % 5), 20 * (x % 11)),
               Box::BF);
    PictureBox& box = d.Get<PictureBox>("Picture1");
    // The same place as in the table, in pixels: 600 / 15 = 40 and 450 / 15 = 30, with a size of
    // 40 by 30. The test moves this rectangle along with the box and takes its expectations from
    // it.
    QRect now(40, 30, 40, 30);
    // Single pixel steps, jumps that leave an overlap, and a last one that goes far to the side
    // and up. With both set the box is placed by Move, otherwise by one assignment to Left or Top,
    // so each way of moving is covered.
    const struct { int dx, dy; bool both; } steps[] = {
        {1, 0, false}, {1, 0, false}, {-3, 0, false}, {0, 1, false}, {0, -2, false},
        {7, 5, true}, {-20, 0, false}, {0, 25, false}, {45, -40, true},
    };
    for (const auto& step : steps) {
        const QRect was = now;
        now.translate(step.dx, step.dy);
        if (step.both)
            box.Move(now.x() * 15.0f, now.y() * 15.0f);
        else if (step.dx)
            box.Left = now.x() * 15.0f;
        else
            box.Top = now.y() * 15.0f;
        // Covers the old and the new place and 2 pixels around them, so it catches a trail left
        // behind as well as damage just outside.
        const QRect area = was.united(now).adjusted(-2, -2, 2, 2);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                // Inside the new place the screen must show the box's own surface, and elsewhere
                // the form's. The test processes no events between the move and these reads, so
                // the move itself has to leave the screen right.
                const Color want = now.contains(x, y) ? d.SurfacePixel(x - now.x(), y - now.y(), "Picture1")
                                                      : d.SurfacePixel(x, y);
                ASSERT_EQ(d.ScreenPixel(x, y), want)
                    << "at " << x << "," << y << " after a step by " << step.dx << "," << step.dy;
            }
    }
}

struct BadPicture {
    const char* picture;
    int where;  // 0 an Image, 1 a PictureBox, 2 the form's icon
};

void PrintTo(const BadPicture& c, std::ostream* os) {
    *os << c.picture << (c.where == 0 ? " in an Image" : c.where == 1 ? " in a PictureBox" : " as the icon");
}

class ControlsBadPictures : public ::testing::TestWithParam<BadPicture> {};

TEST_P(ControlsBadPictures, AFormNamingAMissingOrBrokenPictureFailsWithItsName) {
    const BadPicture& c = GetParam();
    row::Form f = form1();
    FormTable t;
    // The icon must be set before the row is pushed, since push_back copies the row into the table
    // and a later change to f would not reach it.
    if (c.where == 2) f.Icon = c.picture;
    t.push_back(f);
    t.push_back(row::CommandButton{.Name = "Command1"});
    if (c.where == 0) t.push_back(row::Image{.Name = "Image1", .Picture = c.picture});
    if (c.where == 1) t.push_back(row::PictureBox{.Name = "Picture1", .Picture = c.picture});
    const auto windows = QApplication::topLevelWidgets().size();
    try {
        TableForm form(t);
        ADD_FAILURE() << "the form was built";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(c.picture), std::string::npos) << e.what();
    }
    // The exception leaves the constructor halfway, after a window may have been made. Widgets
    // given to deleteLater are destroyed only when their event is delivered, so those events are
    // sent now; otherwise a window already on its way out would be counted as left behind.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows) << "a window was left behind";
}

// Each of the three places is tried with a name that doesn't exist and with broken.gif, because a
// file that is missing and one that can't be read may fail at different points.
INSTANTIATE_TEST_SUITE_P(Pictures, ControlsBadPictures,
                         ::testing::Values(BadPicture{"balloon/nosuch.gif", 0}, BadPicture{"nosuch.bmp", 1},
                                           BadPicture{"nosuch.ico", 2}, BadPicture{"broken.gif", 0},
                                           BadPicture{"broken.gif", 1}, BadPicture{"broken.gif", 2}));

// ============================================================== what assistive tools see

TEST(ControlsAccessibility, WindowedControlsAreWidgetsWithTheirRoleAndCaption) {
    Driver d;
    open(d, {form1(), row::CommandButton{.Name = "Command1", .Caption = "退出(&X)"},
             row::CheckBox{.Name = "Check1", .Caption = "&Bold", .Top = 600},
             row::ComboBox{.Name = "Combo1", .Text = "到站", .Top = 1200},
             row::Label{.Name = "Label1", .Caption = "你好", .Top = 1800}});
    struct Want {
        const char* control;
        QAccessible::Role role;
        QString name;
    };
    // The accessible name is the caption without its "&", so "退出(&X)" is heard as "退出(X)". The
    // combo box has no caption; its empty name marks that no name is checked for it, and its text
    // is checked afterwards as its value.
    for (const Want& w : {Want{"Command1", QAccessible::PushButton, "退出(X)"},
                          Want{"Check1", QAccessible::CheckBox, "Bold"},
                          Want{"Combo1", QAccessible::ComboBox, ""},
                          Want{"Label1", QAccessible::StaticText, "你好"}}) {
        SCOPED_TRACE(w.control);
        QWidget* widget = widgetOf(w.control);
        ASSERT_NE(widget, nullptr);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), w.role);
        if (!w.name.isEmpty()) {
            EXPECT_EQ(a->text(QAccessible::Name), w.name);
        }
    }
    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(widgetOf("Combo1"));
    EXPECT_EQ(combo->text(QAccessible::Value), QString("到站"));
}

// ============================================================== where the window opens

class PlacedForm : public Form {
public:
    explicit PlacedForm(bool withMenu) : Form(table(withMenu)) {}

private:
    // Static because it is called for the argument of the base constructor, when the PlacedForm
    // itself doesn't exist yet and has no members to use.
    static FormTable table(bool withMenu) {
        FormTable t = {row::Form{.Name = "Form1", .ClientLeft = 960, .ClientTop = 2535, .ClientWidth = 7470,
                                 .ClientHeight = 3855}};
        if (withMenu) {
            t.push_back(row::Menu{.Name = "mnuOption", .Caption = "选项(&O)", .Level = 0});
            t.push_back(row::Menu{.Name = "mnuExit", .Caption = "退出(&X)"});
        }
        return t;
    }
};

TEST(ControlsFormPlace, TheClientAreaOpensAtTheTablesPlaceBelowItsMenuBar) {
    float outerHeight[2] = {};
    for (const bool withMenu : {false, true}) {
        SCOPED_TRACE(withMenu ? "with a menu bar" : "without");
        Driver d;
        d.Open(std::make_unique<PlacedForm>(withMenu));
        // In pixels the table's numbers are 960 / 15 = 64, 2535 / 15 = 169, 7470 / 15 = 498 and
        // 3855 / 15 = 257. They are the same in both rounds, so a menu bar has to find its room
        // above the client and may not push it down.
        EXPECT_EQ(d.ClientRect(), (PixelRect{64, 169, 498, 257}));
        EXPECT_GE(float(d.form().Height), 3855.0f);
        // The bool serves as the index: element 0 is the height without a menu, element 1 with
        // one. They are compared after the loop, when both are known.
        outerHeight[withMenu] = d.form().Height;
    }
    // The outer height holds the menu bar as well.
    EXPECT_GT(outerHeight[1], outerHeight[0]);
}

// ============================================================== a fitted label shows its whole caption

namespace {

// Pixels of a red caption on white: what of the text a label shows.
int redPixels(const std::string& control) {
    const QImage img = widgetOf(control)->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            // On white, a pixel half covered by red has green and blue near 128, so this counts
            // the pixels that are about half covered or more and leaves out the faint edges of the
            // letters. A border in black or grey is not counted, as its red is no stronger than
            // its other colours.
            if (qRed(p) > 160 && qGreen(p) < 128 && qBlue(p) < 128) ++n;
        }
    return n;
}

}  // namespace

TEST(ControlsLabelFit, AnAutoSizedLabelShowsAsMuchOfItsCaptionAsOneWithRoomToSpare) {
    const std::string caption = "AutoSize 和 WordWrap 属性的示范。";
    const Font bold{.Bold = true};
    for (const int border : {0, 1}) {
        for (const bool wrap : {false, true}) {
            SCOPED_TRACE(std::string(border ? "border" : "no border") + (wrap ? ", word wrap" : ", one line"));
            Driver d;
            // The roomy label wraps at the same width when the fitted one does.
            open(d, {form1(12000, 6000),
                     row::Label{.Name = "Fitted", .Caption = caption, .Width = 1695, .Height = 225,
                                .BorderStyle = border, .BackColor = 0xFFFFFF, .ForeColor = 0x0000FF,
                                .AutoSize = true, .WordWrap = wrap, .Font = bold},
                     row::Label{.Name = "Roomy", .Caption = caption, .Top = 1500, .Width = wrap ? 1695.0f : 9000.0f,
                                .Height = 3000, .BorderStyle = border, .BackColor = 0xFFFFFF, .ForeColor = 0x0000FF,
                                .WordWrap = wrap, .Font = bold}});
            // The count from the roomy label is the measure for the fitted one. Font, caption and,
            // with word wrap, width are the same, so both must draw the same pixels and the counts
            // must be equal. The minimum of 100 keeps two empty labels from passing.
            const int whole = redPixels("Roomy");
            ASSERT_GT(whole, 100);
            EXPECT_EQ(redPixels("Fitted"), whole) << "part of the caption is cut off";
        }
    }
}

TEST(ControlsLabelFit, WordWrapKeepsTheWidthToTheTwipAndRefitsTheHeightOnEachChange) {
    Driver d;
    open(d, labelForm({.Caption = "短", .Width = 1700, .Height = 900, .BorderStyle = 1, .AutoSize = true,
                       .WordWrap = true}));
    Label& l = d.Get<Label>("Label1");
    // 1700 twips are 113.33 pixels. The width must read back as 1700 and not be rounded to a whole
    // pixel, because with word wrap only the height is fitted.
    EXPECT_EQ(float(l.Width), 1700.0f);
    const float oneLine = l.Height;
    EXPECT_LT(oneLine, 900.0f);
    l.Caption = "这是一个很长的中文标题，它在窄标签里要折成好几行。";
    EXPECT_EQ(float(l.Width), 1700.0f);
    EXPECT_GT(float(l.Height), oneLine * 2);
    // Off and on again: the same fit, from whatever size it was given meanwhile.
    const float wrapped = l.Height;
    // With AutoSize off the label takes the height of 225 without complaint. Switching it on again
    // must work the height out anew from the caption and the width, not keep 225 or grow from it.
    l.AutoSize = false;
    l.Height = 225;
    l.AutoSize = true;
    EXPECT_EQ(float(l.Width), 1700.0f);
    EXPECT_EQ(float(l.Height), wrapped);
}

// Leaving the field after typing an item's text (Tab, a click elsewhere), or
// typing the start of one, is no choice either; before and after a real choice.
TEST(ControlsComboBox, LeavingTheFieldAfterTypingRaisesNoClick) {
    struct Case {
        const char* typed;
        const char* leave;  // a key, or "click" on the check box
    };
    for (const bool choseBefore : {false, true})
        for (const Case c : {Case{"上海", "Tab"}, Case{"上海", "click"}, Case{"上", "Enter"}, Case{"上", "Tab"}}) {
            SCOPED_TRACE(std::string(c.typed) + " then " + c.leave + (choseBefore ? " after a choice" : ""));
            Driver d;
            auto& f = static_cast<ComboForm&>(d.Open(std::make_unique<ComboForm>()));
            if (choseBefore) {
                ASSERT_TRUE(d.ChooseItem("Combo1", 0));
                // Drops the Click raised by the real choice, so that an empty list at the end
                // speaks for the typing and leaving alone.
                f.clicks.clear();
            }
            f.Combo1.Text = "";
            d.Type(c.typed);
            if (std::string(c.leave) == "click")
                d.Click("Check1");
            else
                d.PressKey(c.leave);
            EXPECT_TRUE(f.clicks.empty());
            // rfind with a start of 0 tests whether the text begins with what was typed. It isn't
            // compared for equality, because an editable combo box may complete "上" to "上海" by
            // itself, and that completion is no choice either.
            EXPECT_EQ(std::string(f.Combo1.Text).rfind(c.typed, 0), 0u);
        }
}

// A check box caption wider than its box goes on to a second line instead of
// being cut off.
TEST(ControlsCheckBox, ACaptionWiderThanTheBoxWrapsOntoAnotherLine) {
    struct Ink {
        // The starting values lie outside any image, top far below and bottom above, so the first
        // ink pixel replaces both. With no ink at all, bottom - top is negative.
        int pixels = 0, top = 1 << 20, bottom = -1;
    };
    const auto inkOf = [](QWidget* box) {
        const QImage img = box->grab().toImage();
        Ink ink;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 20; x < img.width(); ++x)  // right of the indicator
                if (qGray(img.pixel(x, y)) < 160) {
                    ++ink.pixels;
                    ink.top = std::min(ink.top, y);
                    ink.bottom = std::max(ink.bottom, y);
                }
        return ink;
    };
    Driver d;
    const std::string caption = "自动调整大小(&A)";
    // The same caption stands in a box of 1215 / 15 = 81 pixels and in one of 200 pixels, where it
    // fits on one line. Both get the same font, so their ink can be compared directly.
    open(d, {form1(6000, 3000),
             row::CheckBox{.Name = "Narrow", .Caption = caption, .Width = 1215, .Height = 495, .Font = Font{}},
             row::CheckBox{.Name = "Wide", .Caption = caption, .Top = 900, .Width = 3000, .Height = 495,
                           .Font = Font{}}});
    const Ink narrow = inkOf(widgetOf("Narrow")), wide = inkOf(widgetOf("Wide"));
    ASSERT_GT(wide.pixels, 100);
    // The wide box gives the height of the ink on one line. Ink at least twice as tall in the
    // narrow box means a second line. The pixel count must then agree within a tenth, since a
    // caption that wrapped but lost its end would pass the first check alone.
    EXPECT_GE(narrow.bottom - narrow.top, 2 * (wide.bottom - wide.top)) << "the caption stays on one line";
    EXPECT_NEAR(narrow.pixels, wide.pixels, wide.pixels / 10) << "part of the caption is cut off";
    EXPECT_EQ(std::string(d.Get<CheckBox>("Narrow").Caption), caption);
}
