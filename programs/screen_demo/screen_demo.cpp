// Lumidrome: a black window with eight animations on a 1 ms timer, picked
// in the menu and started and stopped with one button.
#include <cstdint>
#include <forms/forms.h>

using namespace forms;

namespace {

// Runs one of eight animations at a time on a single form. The checked menu item is the only
// record of which one: SetUp, Timer1_Timer and TearDown each test the same items.
// cmdStartStop_Click flips Running and calls SetUp or TearDown; the menu is disabled in between,
// so both take the same branch. Nothing here switches the timer off: its ticks simply do nothing
// while Running is false. Direction and MoonFrame carry the moving demonstrations from one tick to
// the next, and Pause slows some steps by holding the tick itself.
const Font kSongBold{.Name = "宋体", .Size = 9, .Bold = true, .Charset = 134};

// One element of the imgMoon array with its own icon: n = 3 names moon3.ico. Element 0 is the one
// SetUp shows and ImageDemo moves; 1 to 8 stay hidden and only lend it their pictures.
row::Image MoonImage(std::int16_t n, float left, float top) {
    return {.Name = "imgMoon", .Index = n, .Left = left, .Top = top, .Width = 480, .Height = 480,
            .Picture = "moon" + std::to_string(n) + ".ico", .Visible = false};
}

// Level 1 items belong to the level 0 row, mnuOption, listed ahead of them. One item must start
// checked, or the start button would find no demonstration to run.
row::Menu MenuItem(const char* name, const char* caption, bool checked = false) {
    return {.Name = name, .Caption = caption, .Level = 1, .Checked = checked};
}

const FormTable kDemoForm = {
    row::Form{.Name = "DemoForm", .Caption = "Lumidrome", .ClientLeft = 960, .ClientTop = 2535,
              .ClientWidth = 7470, .ClientHeight = 3855, .Icon = "screen.ico",
              .BackColor = 0x00000000, .ForeColor = 0x00000000, .Font = kSongBold},
    row::TimerControl{.Name = "Timer1", .Interval = 1},
    row::CommandButton{.Name = "cmdStartStop", .Caption = "开始演示",
                       .Left = 240, .Top = 120, .Width = 1830, .Height = 390,
                       .BackColor = 0x00000000, .Default = true},
    row::PictureBox{.Name = "picBall", .Left = 1800, .Top = 720, .Width = 480, .Height = 480,
                    .BackColor = 0x00000000, .ForeColor = 0x00FFFFFF, .Picture = "ball.ico",
                    .Visible = false, .AutoSize = true, .BorderStyle = 0},
    MoonImage(8, 6330, 3765),
    row::Line{.Name = "linLineCtl", .X1 = 240, .Y1 = 2760, .X2 = 4080, .Y2 = 2760,
              .BorderColor = 0x00FF0000, .BorderWidth = 5, .Visible = false},
    MoonImage(7, 5760, 3720),
    MoonImage(6, 5160, 3720),
    MoonImage(5, 4560, 3720),
    MoonImage(4, 3960, 3720),
    MoonImage(3, 3360, 3720),
    MoonImage(2, 2760, 3720),
    MoonImage(1, 2160, 3720),
    MoonImage(0, 1560, 3720),
    row::ShapeControl{.Name = "shpClone", .Index = 0, .Left = 240, .Top = 720, .Width = 1410, .Height = 1215,
                      .BackColor = 0x00000000, .BackStyle = 1, .BorderColor = 0x00FF0000,
                      .FillColor = 0x000000FF, .Visible = false},
    row::ShapeControl{.Name = "Shape1", .Left = 960, .Top = 1080, .Width = 15, .Height = 15},
    row::Menu{.Name = "mnuOption", .Caption = "选项(&O)", .Level = 0},
    MenuItem("mnuLineCtlDemo", "直线跳跃(&J)", true),
    MenuItem("mnuCtlMoveDemo", "反弹(&B)"),
    MenuItem("mnuImageDemo", "旋转月亮(&S)"),
    MenuItem("mnuShapeDemo", "形色变幻(&M)"),
    MenuItem("mnuPSetDemo", "五彩碎片(&C)"),
    MenuItem("mnuLineDemo", "交叉火力(&R)"),
    MenuItem("mnuCircleDemo", "彩虹地毯(&W)"),
    MenuItem("mnuScaleDemo", "彩色方块(&L)"),
    MenuItem("sep1", "-"),
    MenuItem("mnuExit", "退出(&X)"),
};

// The clones take indexes 1 to 20, and element 0 stays hidden as the pattern Load copies.
// ShapeDemo draws its index with a 20 of its own, so the two numbers must change together.
constexpr std::int16_t kShapeClones = 20;

class DemoForm : public Form {
public:
    DemoForm() : Form(kDemoForm) {
        Handle(Load, &DemoForm::Form_Load);
        Handle(Resize, &DemoForm::Form_Resize);
        Handle(Unload, &DemoForm::Form_Unload);
        Handle(cmdStartStop.Click, &DemoForm::cmdStartStop_Click);
        Handle(Timer1.Timer, &DemoForm::Timer1_Timer);
        Handle(mnuCtlMoveDemo.Click, &DemoForm::mnuCtlMoveDemo_Click);
        Handle(mnuLineDemo.Click, &DemoForm::mnuLineDemo_Click);
        Handle(mnuShapeDemo.Click, &DemoForm::mnuShapeDemo_Click);
        Handle(mnuPSetDemo.Click, &DemoForm::mnuPSetDemo_Click);
        Handle(mnuLineCtlDemo.Click, &DemoForm::mnuLineCtlDemo_Click);
        Handle(mnuImageDemo.Click, &DemoForm::mnuImageDemo_Click);
        Handle(mnuScaleDemo.Click, &DemoForm::mnuScaleDemo_Click);
        Handle(mnuCircleDemo.Click, &DemoForm::mnuCircleDemo_Click);
        Handle(mnuExit.Click, &DemoForm::mnuExit_Click);
    }

private:
    TimerControl& Timer1 = Get<TimerControl>("Timer1");
    CommandButton& cmdStartStop = Get<CommandButton>("cmdStartStop");
    PictureBox& picBall = Get<PictureBox>("picBall");
    ControlArray<Image>& imgMoon = Array<Image>("imgMoon");
    // Qualified because inside the class plain Line finds the drawing method the form inherits.
    forms::Line& linLineCtl = Get<forms::Line>("linLineCtl");
    ControlArray<ShapeControl>& shpClone = Array<ShapeControl>("shpClone");
    Menu& mnuOption = Get<Menu>("mnuOption");
    Menu& mnuCtlMoveDemo = Get<Menu>("mnuCtlMoveDemo");
    Menu& mnuLineDemo = Get<Menu>("mnuLineDemo");
    Menu& mnuShapeDemo = Get<Menu>("mnuShapeDemo");
    Menu& mnuPSetDemo = Get<Menu>("mnuPSetDemo");
    Menu& mnuLineCtlDemo = Get<Menu>("mnuLineCtlDemo");
    Menu& mnuImageDemo = Get<Menu>("mnuImageDemo");
    Menu& mnuScaleDemo = Get<Menu>("mnuScaleDemo");
    Menu& mnuCircleDemo = Get<Menu>("mnuCircleDemo");
    Menu& mnuExit = Get<Menu>("mnuExit");

    bool Running = false;
    std::int16_t Direction = 0;  // 1 up-left, 2 up-right, 3 down-right, 4 down-left
    std::int16_t MoonFrame = 0;
    // Each step that uses these sets them first, so they carry nothing between ticks.
    float PosX = 0, PosY = 0;
    float Red = 0, Green = 0, Blue = 0;

    // ---- the window ----

    void Form_Load() { Running = false; }

    void Form_Resize() {
        const bool blocks = mnuScaleDemo.Checked;
        // This also happens between runs: a resize with the blocks item checked draws a new column
        // count.
        if (WindowState == 0 && blocks) ScaleSetup();
    }

    void Form_Unload() { EndProgram(); }

    void mnuExit_Click() { EndProgram(); }

    // ---- choosing a demonstration ----

    void mnuCtlMoveDemo_Click() { SelectDemo(mnuCtlMoveDemo); }
    void mnuLineDemo_Click() { SelectDemo(mnuLineDemo); }
    void mnuShapeDemo_Click() { SelectDemo(mnuShapeDemo); }
    void mnuPSetDemo_Click() { SelectDemo(mnuPSetDemo); }
    void mnuLineCtlDemo_Click() { SelectDemo(mnuLineCtlDemo); }
    void mnuImageDemo_Click() { SelectDemo(mnuImageDemo); }
    void mnuScaleDemo_Click() { SelectDemo(mnuScaleDemo); }
    void mnuCircleDemo_Click() { SelectDemo(mnuCircleDemo); }

    void SelectDemo(Menu& chosen) {
        Cls();
        // Comparing addresses checks the chosen item and clears the rest, so one alone stays
        // checked, as the if-chains below expect.
        for (Menu* item : {&mnuCtlMoveDemo, &mnuLineDemo, &mnuShapeDemo, &mnuPSetDemo, &mnuLineCtlDemo,
                           &mnuImageDemo, &mnuScaleDemo, &mnuCircleDemo})
            item->Checked = item == &chosen;
    }

    // ---- start, stop and the ticks ----

    void cmdStartStop_Click() {
        if (Running) {
            cmdStartStop.Caption = "开始演示";
            Running = false;
            mnuOption.Enabled = true;
            TearDown();
        } else {
            cmdStartStop.Caption = "停止演示";
            Running = true;
            mnuOption.Enabled = false;  // the whole menu, 退出 included
            SetUp();
        }
    }

    void SetUp() {
        if (mnuCtlMoveDemo.Checked) {
            picBall.Visible = true;
            Direction = RandomDirection();
        } else if (mnuLineDemo.Checked) {
            Reseed();
            DrawWidth = 2;
        } else if (mnuShapeDemo.Checked) {
            // Makes the clones for this run only; TearDown unloads them, so the next start makes
            // them afresh. Each stays invisible until ShapeDemo picks it.
            for (std::int16_t i = 1; i <= kShapeClones; ++i) shpClone.Load(i);
        } else if (mnuPSetDemo.Checked) {
            DrawWidth = 5;
        } else if (mnuLineCtlDemo.Checked) {
            linLineCtl.Visible = true;
            DrawWidth = 7;
        } else if (mnuImageDemo.Checked) {
            imgMoon(0).Visible = true;
            // 0 stands before the first frame: the first tick raises it to 1.
            MoonFrame = 0;
            Direction = RandomDirection();
        } else if (mnuScaleDemo.Checked) {
            ScaleSetup();
        } else if (mnuCircleDemo.Checked) {
            DrawWidth = 1;
            DrawStyle = 1;  // dashed
            DrawMode = 7;   // XOR: left in force for every later demonstration
        }
    }

    void TearDown() {
        if (mnuCtlMoveDemo.Checked) {
            picBall.Visible = false;
        } else if (mnuLineDemo.Checked) {
            Cls();
        } else if (mnuShapeDemo.Checked) {
            for (std::int16_t i = 1; i <= kShapeClones; ++i) shpClone.Unload(i);
            // ShapeDemo recolours the form itself at each step, so the background has to be put
            // back here.
            BackColor = PaletteColor(0);
            Refresh();
        } else if (mnuPSetDemo.Checked) {
            Cls();
        } else if (mnuLineCtlDemo.Checked) {
            linLineCtl.Visible = false;
            Cls();
        } else if (mnuImageDemo.Checked) {
            imgMoon(0).Visible = false;
        } else if (mnuScaleDemo.Checked) {
            Cls();
            // Without this the next demonstration would draw in the column units of ScaleSetup.
            Scale();
        } else if (mnuCircleDemo.Checked) {
            Cls();
        }
    }

    void Timer1_Timer() {
        if (!Running) return;
        if (mnuCtlMoveDemo.Checked) CtlMoveDemo();
        else if (mnuLineDemo.Checked) LineDemo();
        else if (mnuShapeDemo.Checked) ShapeDemo();
        else if (mnuPSetDemo.Checked) PSetDemo();
        else if (mnuLineCtlDemo.Checked) LineCtlDemo();
        else if (mnuImageDemo.Checked) ImageDemo();
        else if (mnuScaleDemo.Checked) ScaleDemo();
        else if (mnuCircleDemo.Checked) CircleDemo();
    }

    // ---- shared steps ----

    static std::int16_t RandomDirection() { return static_cast<std::int16_t>(Floor(RandomUnit() * 4.0 + 1)); }

    // Spins on the clock for 0.15 s; the clock restarting at midnight ends it too.
    void Pause() {
        const float start = SecondsSinceMidnight();
        double now = 0;
        // Added in double, because near 80000 a float moves in steps of 1/128, too coarse for
        // 0.15.
        while (now < static_cast<double>(start) + 0.15) {
            now = SecondsSinceMidnight();
            // From 86399.95 the loop would wait for 86400.1, which the clock does not reach before
            // it restarts at 0.
            if (now < start) return;
        }
    }

    void ScaleSetup() {
        Reseed();
        DrawWidth = 1;
        // Columns start at x = 1, and y runs upwards: the top edge is 10, and a height of -10 puts
        // the bottom at 0.
        ScaleLeft = 1;
        ScaleTop = 10;
        // Gives 3 to 15 columns: a draw of 0.5 makes 6.5 + 3 = 9.5, floored to 9.
        ScaleWidth = static_cast<float>(Floor(RandomUnit() * 13.0 + 3));
        ScaleHeight = -10;
    }

    // Red, green and blue drawn afresh, in that order: the colour of one step.
    Color RandomColor() {
        // Separate statements fix the order of the draws; C++ may evaluate the arguments of one
        // call in any order.
        Red = RandomUnit() * 255;
        Green = RandomUnit() * 255;
        Blue = RandomUnit() * 255;
        return ColorFromRgb(ToInteger(Red), ToInteger(Green), ToInteger(Blue));
    }

    // ---- the drawing steps ----

    void CircleDemo() {
        const Color color = RandomColor();
        // The centre is the same at each step, so the circles lie inside one another. A
        // ScaleHeight of 3855 gives PosY 1927.5 and radii up to 1735.75.
        PosX = ScaleWidth / 2;
        PosY = ScaleHeight / 2;
        // Below 0 only under a user scale left by a resize: such a circle draws nothing.
        const auto radius = static_cast<float>(RandomUnit() * (PosY * 0.9 + 1));
        Circle({PosX, PosY}, radius, color);
    }

    void LineDemo() {
        const Color color = RandomColor();
        const double x = Floor(RandomUnit() * double(Width) + 1);
        const double y = Floor(RandomUnit() * double(Height) + 1);
        // The line starts at the current point, so only its far end is drawn at random.
        LineTo({x, y}, color);
    }

    void PSetDemo() {
        const Color color = RandomColor();
        PosX = RandomUnit() * ScaleWidth;
        PosY = RandomUnit() * ScaleHeight;
        PSet({PosX, PosY}, color);
    }

    void ScaleDemo() {
        const float columns = ScaleWidth;
        // One bar for each column: i = 1 covers x from 1 to 2, and with 9 columns the last bar
        // ends at 10, the right edge. The height h is 0 to 10, so the tallest bar reaches the top.
        for (int i = 1; i <= columns; ++i) {
            const Color color = RandomColor();
            const double h = Floor(RandomUnit() * 11.0);
            Line({double(i), 0}, Step(1, h), color, BF);
        }
        Pause();
    }

    // ---- the moving steps ----

    void CtlMoveDemo() {
        // The edge test follows the move, so the ball can pass an edge before it turns: Left 15
        // becomes -5, and the next step leads back.
        if (MoveDiagonally(picBall, 20)) TurnAtEdges(picBall);
    }

    void ImageDemo() {
        if (!MoveDiagonally(imgMoon(0), 100)) return;
        // Its Refresh shows the new place and the new picture together, and its Pause sets the
        // pace of the moon.
        NextMoonFrame();
        TurnAtEdges(imgMoon(0));
    }

    // One step of s twips in Direction; false when Direction is none of the four.
    bool MoveDiagonally(PlacedControl& c, float s) {
        const float l = c.Left, t = c.Top;
        switch (Direction) {
            case 1: c.Move(l - s, t - s); return true;
            case 2: c.Move(l + s, t - s); return true;
            case 3: c.Move(l + s, t + s); return true;
            case 4: c.Move(l - s, t + s); return true;
            default: return false;
        }
    }

    // Reverses the part of Direction that met an edge. The form's outer size
    // sets the right and bottom limits, read afresh each time.
    void TurnAtEdges(PlacedControl& c) {
        auto rightLimit = [&] { return static_cast<float>(double(Width) - c.Width); };
        // With an outer height of 4500 and a control 480 high, the limit is 4500 - 480 - 680 =
        // 3340.
        auto bottomLimit = [&] { return static_cast<float>(double(Height) - c.Height - 680); };
        // Only the two edges ahead are tested, so a control still past an edge after turning is
        // not turned back again. One part turns per call: in the top left corner 1 becomes 2, and
        // the next tick makes it 3.
        switch (Direction) {
            case 1:
                if (c.Left <= 0) Direction = 2;
                else if (c.Top <= 0) Direction = 4;
                break;
            case 2:
                if (c.Left >= rightLimit()) Direction = 1;
                else if (c.Top <= 0) Direction = 3;
                break;
            case 3:
                if (c.Left >= rightLimit()) Direction = 4;
                else if (c.Top >= bottomLimit()) Direction = 2;
                break;
            case 4:
                if (c.Left <= 0) Direction = 3;
                else if (c.Top >= bottomLimit()) Direction = 1;
                break;
        }
    }

    void NextMoonFrame() {
        MoonFrame += 1;
        // Frames run from 1 to 8 and then start at 1 again; index 0 is the image on show, not a
        // frame.
        if (MoonFrame > 8) MoonFrame = 1;
        imgMoon(0).Picture = imgMoon(MoonFrame).Picture;
        // Pause holds the tick, so the new picture has to be shown before it starts.
        Refresh();
        Pause();
    }

    void LineCtlDemo() {
        linLineCtl.X1 = static_cast<float>(Floor(RandomUnit() * double(Width)));
        linLineCtl.Y1 = static_cast<float>(Floor(RandomUnit() * double(Height)));
        linLineCtl.X2 = static_cast<float>(Floor(RandomUnit() * double(Width)));
        linLineCtl.Y2 = static_cast<float>(Floor(RandomUnit() * double(Height)));
        Cls();
        Pause();
    }

    void ShapeDemo() {
        BackColor = RandomColor();
        // From 1 to 20, so the pattern element is not touched. A clone picked again is changed in
        // place.
        const auto n = static_cast<std::int16_t>(Floor(RandomUnit() * 20.0 + 1));
        PosX = static_cast<float>(Floor(RandomUnit() * double(Width) + 1));
        PosY = static_cast<float>(Floor(RandomUnit() * double(Height) + 1));
        ShapeControl& clone = shpClone(n);
        clone.Shape = ToInteger(Floor(RandomUnit() * 6.0));
        clone.Height = static_cast<float>(Floor(RandomUnit() * 2501.0 + 500));
        clone.Width = static_cast<float>(Floor(RandomUnit() * 2501.0 + 500));
        clone.BackColor = PaletteColor(ToInteger(Floor(RandomUnit() * 15.0)));  // never 15, white
        clone.DrawMode = ToInteger(Floor(RandomUnit() * 16.0 + 1));
        clone.Move(PosX, PosY);
        // Shown last, so a clone picked for the first time appears with its size, colour and place
        // already set.
        clone.Visible = true;
        Pause();
    }
};

}  // namespace

FORMS_MAIN_FORM(DemoForm)
