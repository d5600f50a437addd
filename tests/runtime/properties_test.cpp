// Each kind's declared properties read and written through the driver, on
// every program's window and on a form with one control of every kind; their
// defaults; and the driver's reading of them as an inspector shows them.
#include <forms/forms.h>
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <variant>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/control.h"
#include "form_impl.h"
#include "kind.h"
#include "runtime.h"
#include "storm.h"

using namespace forms;
using forms::detail::Core;
using forms::detail::PropertyDecl;
using forms::testing::Driver;
using forms::testing::PropertyInfo;
using forms::testing::PropertyType;

namespace {

// Adds nothing to Form but a public way to build one from a table alone, so a test can open a
// window from rows without a program's own class. The tests hand such a form to a Driver, then
// compare what the driver reads through property names with what the core objects declare.
class TableForm : public Form {
public:
    explicit TableForm(const FormTable& table) : Form(table) {}
};

// The windows of every kind: a new kind wants a row in each.
// One control of every kind, with values that differ from the defaults.
const FormTable kEveryKind = {
    row::Form{.Name = "Form1", .Caption = "各种控件", .ClientWidth = 7200, .ClientHeight = 4800},
    row::Menu{.Name = "mnuFile", .Caption = "文件(&F)", .Level = 0},
    row::Menu{.Name = "mnuOpen", .Caption = "打开", .Checked = true},
    row::CommandButton{.Name = "cmdGo", .Caption = "开始", .Left = 120, .Top = 120, .TabIndex = 0},
    row::Label{.Name = "lblText", .Caption = "标签", .Left = 360, .Top = 720, .Width = 1500, .Alignment = 2,
               .ForeColor = 0x000000FF, .WordWrap = true},
    row::PictureBox{.Name = "picDraw", .Left = 2400, .Top = 120, .Width = 2400, .Height = 1800, .AutoSize = true,
                    .ScaleLeft = 0, .ScaleTop = 0, .ScaleWidth = 10, .ScaleHeight = 1},
    row::Image{.Name = "imgWing", .Index = 0, .Left = 5000, .Top = 120, .Picture = "butterfly0.bmp"},
    row::Line{.Name = "linRule", .X1 = 100, .Y1 = 3000, .X2 = 7000, .Y2 = 3000, .BorderColor = 0x0000FF00,
              .BorderWidth = 3},
    row::ShapeControl{.Name = "shpDot", .Left = 120, .Top = 3300, .Shape = 3, .FillColor = 0x00FF0000, .FillStyle = 0},
    row::TimerControl{.Name = "tmrTick", .Interval = 250, .Enabled = false},
    row::CheckBox{.Name = "chkWrap", .Caption = "换行", .Left = 2400, .Top = 2100, .Value = 1},
    row::ComboBox{.Name = "cboCity", .Text = "北京", .Left = 4800, .Top = 2100, .Enabled = false},
    row::GroupBox{.Name = "grpBox", .Caption = "分组", .Left = 120, .Top = 3900, .Width = 3000, .Height = 840,
                  .ForeColor = 0x00800000},
    row::TextBox{.Name = "txtName", .Text = "张三", .Left = 120, .Top = 240, .MaxLength = 8, .Alignment = 1,
                 .Container = "grpBox"},
    row::ListBox{.Name = "lstNames", .Left = 5000, .Top = 2700, .Height = 900, .Sorted = true, .ForeColor = 0x000000FF},
    row::RadioButton{.Name = "optRed", .Caption = "红", .Left = 1500, .Top = 240, .Value = true, .Container = "grpBox"},
    row::ScrollBar{.Name = "hsbWidth", .Left = 3300, .Top = 3900, .Width = 1800, .Minimum = 1, .Maximum = 20, .Value = 5,
                   .LargeChange = 5},
};

// One row of every kind that gives only its name (a menu item needs a title above it).
const FormTable kDefaults = {
    row::Form{.Name = "Form1"},
    row::Menu{.Name = "mnuTitle", .Caption = "菜单", .Level = 0},
    row::Menu{.Name = "mnuItem"},
    row::CommandButton{.Name = "cmd"},
    row::Label{.Name = "lbl"},
    row::PictureBox{.Name = "pic"},
    row::Image{.Name = "img"},
    row::Line{.Name = "lin"},
    row::ShapeControl{.Name = "shp"},
    row::TimerControl{.Name = "tmr"},
    row::CheckBox{.Name = "chk"},
    row::ComboBox{.Name = "cbo"},
    row::TextBox{.Name = "txt"},
    row::ListBox{.Name = "lst"},
    row::RadioButton{.Name = "opt"},
    row::GroupBox{.Name = "grp"},
    row::ScrollBar{.Name = "hsb"},
};

// A window is kept as a recipe, not as an open form: each test calls create for a form of its own,
// so what one test writes is not there when the next one reads.
struct Window {
    std::string name;
    std::function<std::unique_ptr<Form>()> create;
};

// The two table forms come first, then whatever storm::Programs() lists, so a program added there
// is tested with no change here. The lambdas capture nothing because the tables are constants at
// namespace scope.
std::vector<Window> everyWindow() {
    std::vector<Window> all{{"every kind", [] { return std::make_unique<TableForm>(kEveryKind); }},
                            {"every kind by default", [] { return std::make_unique<TableForm>(kDefaults); }}};
    for (const auto& p : storm::Programs()) all.push_back({p.name, p.create});
    return all;
}

// Every property name any kind declares.
std::set<std::string> everyName() {
    // A set, because kinds share names: Caption is declared by the form, the label and others, but
    // is wanted once.
    std::set<std::string> names;
    for (const detail::KindDecl* kind : detail::Kinds())
        for (const PropertyDecl& p : kind->properties) names.insert(std::string(p.name));
    return names;
}

// These two types are lengths, and the round trip compares them with a tolerance where other types
// must match exactly.
bool isPlace(PropertyType t) { return t == PropertyType::Position || t == PropertyType::Twips; }

// What was read, written back as a program would write it.
void writeBack(Driver& d, const std::string& name, std::int16_t index, const PropertyInfo& read) {
    // Text and pictures go back through the text overload, a picture as its file name. All other
    // types use the number, so a Boolean that read as True is written back as -1.
    if (read.type == PropertyType::Text || read.type == PropertyType::Picture)
        d.WriteProperty(name, index, read.name, read.text);
    else
        d.WriteProperty(name, index, read.name, read.number);
}

// One setter of any sort makes a property writable; it is read-only when the number, text and
// picture setters are all absent.
bool readOnly(const PropertyDecl& d) { return !d.access.putNumber && !d.access.putText && !d.access.putPicture; }

// Each declared property reads, takes back what it read, reads the same again
// and counts that one write under its own name; one the program only reads
// refuses the write, counts none and reads as before.
void expectEveryPropertyRoundTrips(Driver& d, const Core& core, const std::string& name, std::int16_t index,
                                   const std::string& who) {
    SCOPED_TRACE(who);
    // The counts checked at the end must come from the loop below alone. This clears the counts of
    // every control, not just this one's, so a core's counts have to be checked before the next
    // core's turn begins.
    d.ClearWrites();
    for (const PropertyDecl& decl : core.Properties()) {
        const std::string property(decl.name);
        SCOPED_TRACE(property);
        if (readOnly(decl)) {
            // Read first, both to have a value of the right type to write and to show afterwards
            // that the refused write changed nothing.
            const PropertyInfo before = d.ReadProperty(name, index, property);
            try {
                writeBack(d, name, index, before);
                // Reached only when writeBack did not throw. A NoResult is the expected way out;
                // an exception of another type is not caught here and leaves the function.
                ADD_FAILURE() << "a property the program only reads took a write";
            } catch (const NoResult& e) {
                EXPECT_EQ(std::string(e.what()), who + "." + property + " 只能读，不能赋值");
            }
            EXPECT_EQ(d.ReadProperty(name, index, property), before);
            continue;
        }
        // The whole trip is inside the try, so a property that throws is reported under its own
        // trace and the loop goes on to the next one.
        try {
            const PropertyInfo before = d.ReadProperty(name, index, property);
            writeBack(d, name, index, before);
            const PropertyInfo after = d.ReadProperty(name, index, property);
            if (isPlace(decl.type)) {
                // The tolerance is relative above 1 and absolute below: a place of 7200 may differ
                // by 0.0000072, a place of 0 by 0.000000001. A place can pass through a scale on
                // its way in and out, which may cost the last bits.
                EXPECT_NEAR(after.number, before.number, 1e-9 * std::max(1.0, std::abs(before.number)));
            } else {
                // Compares the whole PropertyInfo, so the shown text has to survive the trip as
                // well as the number.
                EXPECT_EQ(after, before);
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << "fails: " << e.what();
        }
    }
    // Counted in a second pass, after all the writes, so that a setter recorded under a
    // neighbour's name shows too: the neighbour would stand at 2, or a read-only property at 1
    // instead of 0.
    for (const PropertyDecl& decl : core.Properties()) {
        const std::string property(decl.name);
        EXPECT_EQ(d.WriteCount(name, index, property), readOnly(decl) ? 0u : 1u) << property;
    }
}

// The driver's list is the declaration, in its order, each read as its type
// says; a property of other kinds is one this kind has none of.
void expectDriverListsTheDeclaration(const Driver& d, const Core& core, const std::string& name, std::int16_t index,
                                     const std::string& who) {
    SCOPED_TRACE(who);
    const std::vector<PropertyInfo> listed = d.Properties(name, index);
    const auto decls = core.Properties();
    // Has to be an ASSERT, since the loop below indexes both lists with one counter. It leaves
    // only this function; the caller carries on with the next control.
    ASSERT_EQ(listed.size(), decls.size());
    std::set<std::string> own;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].name, decls[i].name);
        EXPECT_EQ(listed[i].type, decls[i].type);
        // Reading a property by name and finding it in the full list must give the same name,
        // type, number and text.
        EXPECT_EQ(d.ReadProperty(name, index, listed[i].name), listed[i]);
        own.insert(listed[i].name);
    }
    for (const std::string& other : everyName()) {
        // What remains are names that some other kind declares. Each must be refused with a
        // message naming this control and the property, so a reading that quietly gave a blank or
        // a zero would fail.
        if (own.count(other)) continue;
        try {
            (void)d.ReadProperty(name, index, other);
            ADD_FAILURE() << "the driver reads " << other << ", which is not declared";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), who + " 没有 " + other + " 属性");
        }
    }
}

TEST(Properties, EveryDeclaredPropertyTakesBackWhatItReadOnEveryKind) {
    for (const Window& w : everyWindow()) {
        SCOPED_TRACE(w.name);
        Driver d;
        d.Open(w.create());
        const detail::FormImpl& form = d.form().Impl();
        expectEveryPropertyRoundTrips(d, form, form.name(), kNoIndex, form.describe());
        // Controls are addressed by name and index together, since elements of a control array
        // share a name: imgWing has index 0, while a control outside an array has kNoIndex, as the
        // form does.
        for (const auto& c : form.controls()) expectEveryPropertyRoundTrips(d, *c, c->name(), c->index(), c->describe());
        // Errors can gather in the driver without being thrown to the test, so the list is checked
        // after all the writes. The message is built only when the check fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(d.Errors().empty()) << d.Errors().front();
    }
}

TEST(Properties, TheDriverListsEachKindsDeclarationAndNothingElse) {
    for (const Window& w : everyWindow()) {
        SCOPED_TRACE(w.name);
        Driver d;
        d.Open(w.create());
        const detail::FormImpl& form = d.form().Impl();
        expectDriverListsTheDeclaration(d, form, form.name(), kNoIndex, form.describe());
        for (const auto& c : form.controls()) expectDriverListsTheDeclaration(d, *c, c->name(), c->index(), c->describe());
    }
}

TEST(Properties, ARowThatLeavesThemOutReadsTheDeclaredDefaults) {
    Driver d;
    d.Open(std::make_unique<TableForm>(kDefaults));
    const detail::FormImpl& form = d.form().Impl();
    std::vector<std::pair<const Core*, std::string>> all = {{&form, form.name()}};
    // The title is left out because its row gives a caption and a level, not just a name; mnuItem
    // stands for menus instead.
    for (const auto& c : form.controls())
        if (c->name() != "mnuTitle") all.emplace_back(c.get(), c->name());
    // One entry for each alternative of Row: 17 rows less the title leave the form and 15
    // controls, 16 in all. A kind added to Row but not to kDefaults stops the test here.
    ASSERT_EQ(all.size(), std::variant_size_v<Row>);
    int fixed = 0;
    for (const auto& [core, name] : all) {
        for (const PropertyDecl& decl : core->Properties()) {
            SCOPED_TRACE(name + "." + std::string(decl.name));
            // A default that is not fixed depends on something else, so there is no value to
            // compare. The declaration must then describe it in words, and only the presence of
            // those words is checked.
            if (!decl.byDefault.fixed) {
                EXPECT_FALSE(decl.byDefault.text.empty()) << "says what it follows";
                continue;
            }
            ++fixed;
            // Compared as shown text, so numbers, colours and Booleans all go through one check,
            // formatted as an inspector would show them.
            EXPECT_EQ(d.ReadProperty(name, kNoIndex, std::string(decl.name)).text, detail::DefaultShown(decl));
        }
    }
    // Without this the test would pass having compared nothing, were every default declared as not
    // fixed.
    EXPECT_GT(fixed, 0);
}

TEST(Properties, EveryKindIsInTheWindowsOfEveryKind) {
    for (const FormTable* table : {&kEveryKind, &kDefaults}) {
        std::set<std::size_t> kinds;
        // The variant index tells the kind of a row, and the set drops repeats: each table has 17
        // rows, two of them menus, which makes 16 kinds.
        for (const Row& r : *table) kinds.insert(r.index());
        EXPECT_EQ(kinds.size(), std::variant_size_v<Row>);
    }
}

// A row of each kind builds a control of that kind, with its handle; the form's own row is not a control.
TEST(Properties, EachRowBuildsItsOwnKind) {
    Driver d;
    d.Open(std::make_unique<TableForm>(kDefaults));
    const detail::FormImpl& form = d.form().Impl();
    // Kinds are compared by address: each has a single declaration object, and a control must
    // point to the very one its row type leads to, not to an equal copy.
    EXPECT_EQ(&form.Kind(), &detail::KindOfRow(kDefaults[0].index()));
    // The form's kind has no control builder, which is why its row adds nothing to controls().
    EXPECT_EQ(detail::KindOfRow(kDefaults[0].index()).build.core, nullptr);
    ASSERT_EQ(form.controls().size(), kDefaults.size() - 1);
    // Starts at 1 to pass over the form's row, so row i belongs to control i - 1. This also holds
    // controls() to the order of the table.
    for (std::size_t i = 1; i < kDefaults.size(); ++i) {
        const detail::ControlCore& c = *form.controls()[i - 1];
        SCOPED_TRACE(c.name());
        EXPECT_EQ(&c.Kind(), &detail::KindOfRow(kDefaults[i].index()));
        // The handle a program uses must lead back to the same core, or its writes would land on
        // another control.
        EXPECT_EQ(&c.handle().Core(), &c);
    }
}

// One expected reading. Text and picture rows have the number 0; the other types carry both forms,
// so true is -1 and "True", and a colour is its value and "0x" with eight hexadecimal digits.
struct Shown {
    const char* control;
    std::int16_t index;
    const char* property;
    PropertyType type;
    double number;
    const char* text;
};

TEST(Properties, ReadAsAnInspectorShowsThem) {
    // Mixes values given in kEveryKind with ones its rows leave out, such as the button's Width of
    // 1215 or the empty list's SelectedIndex of -1.
    const Shown cases[] = {
        {"Form1", kNoIndex, "Caption", PropertyType::Text, 0, "各种控件"},
        {"Form1", kNoIndex, "BackColor", PropertyType::Colour, 0x00F0F0F0, "0x00F0F0F0"},
        {"Form1", kNoIndex, "WindowState", PropertyType::Number, 0, "0"},
        {"Form1", kNoIndex, "ScaleWidth", PropertyType::Position, 7200, "7200"},
        {"Form1", kNoIndex, "DrawWidth", PropertyType::Number, 1, "1"},
        {"mnuFile", kNoIndex, "Caption", PropertyType::Text, 0, "文件(&F)"},
        {"mnuOpen", kNoIndex, "Checked", PropertyType::Boolean, -1, "True"},
        {"cmdGo", kNoIndex, "Enabled", PropertyType::Boolean, -1, "True"},
        {"cmdGo", kNoIndex, "Width", PropertyType::Position, 1215, "1215"},
        {"lblText", kNoIndex, "Left", PropertyType::Position, 360, "360"},
        {"lblText", kNoIndex, "ForeColor", PropertyType::Colour, 0x000000FF, "0x000000FF"},
        {"lblText", kNoIndex, "Alignment", PropertyType::Number, 2, "2"},
        {"lblText", kNoIndex, "AutoSize", PropertyType::Boolean, 0, "False"},
        {"lblText", kNoIndex, "WordWrap", PropertyType::Boolean, -1, "True"},
        {"picDraw", kNoIndex, "ScaleWidth", PropertyType::Position, 10, "10"},
        {"picDraw", kNoIndex, "Picture", PropertyType::Picture, 0, ""},
        {"imgWing", 0, "Picture", PropertyType::Picture, 0, "butterfly0.bmp"},
        {"imgWing", 0, "Top", PropertyType::Position, 120, "120"},
        {"linRule", kNoIndex, "X2", PropertyType::Position, 7000, "7000"},
        {"linRule", kNoIndex, "BorderColor", PropertyType::Colour, 0x0000FF00, "0x0000FF00"},
        {"linRule", kNoIndex, "BorderWidth", PropertyType::Number, 3, "3"},
        {"shpDot", kNoIndex, "Shape", PropertyType::Number, 3, "3"},
        {"shpDot", kNoIndex, "FillColor", PropertyType::Colour, 0x00FF0000, "0x00FF0000"},
        {"tmrTick", kNoIndex, "Interval", PropertyType::Number, 250, "250"},
        {"tmrTick", kNoIndex, "Enabled", PropertyType::Boolean, 0, "False"},
        {"chkWrap", kNoIndex, "Value", PropertyType::Number, 1, "1"},
        {"chkWrap", kNoIndex, "Caption", PropertyType::Text, 0, "换行"},
        {"cboCity", kNoIndex, "Text", PropertyType::Text, 0, "北京"},
        {"cboCity", kNoIndex, "Enabled", PropertyType::Boolean, 0, "False"},
        {"grpBox", kNoIndex, "Caption", PropertyType::Text, 0, "分组"},
        {"grpBox", kNoIndex, "ForeColor", PropertyType::Colour, 0x00800000, "0x00800000"},
        {"txtName", kNoIndex, "Text", PropertyType::Text, 0, "张三"},
        {"txtName", kNoIndex, "MaxLength", PropertyType::Number, 8, "8"},
        {"txtName", kNoIndex, "Alignment", PropertyType::Number, 1, "1"},
        {"txtName", kNoIndex, "Left", PropertyType::Position, 120, "120"},
        {"txtName", kNoIndex, "SelectedText", PropertyType::Text, 0, ""},
        {"lstNames", kNoIndex, "SelectedIndex", PropertyType::Number, -1, "-1"},
        {"lstNames", kNoIndex, "ItemCount", PropertyType::Number, 0, "0"},
        {"lstNames", kNoIndex, "Sorted", PropertyType::Boolean, -1, "True"},
        {"lstNames", kNoIndex, "ForeColor", PropertyType::Colour, 0x000000FF, "0x000000FF"},
        {"optRed", kNoIndex, "Value", PropertyType::Boolean, -1, "True"},
        {"optRed", kNoIndex, "Caption", PropertyType::Text, 0, "红"},
        {"hsbWidth", kNoIndex, "Value", PropertyType::Number, 5, "5"},
        {"hsbWidth", kNoIndex, "Minimum", PropertyType::Number, 1, "1"},
        {"hsbWidth", kNoIndex, "LargeChange", PropertyType::Number, 5, "5"},
        {"hsbWidth", kNoIndex, "Vertical", PropertyType::Boolean, 0, "False"},
    };
    Driver d;
    d.Open(std::make_unique<TableForm>(kEveryKind));
    for (const Shown& c : cases) {
        SCOPED_TRACE(std::string(c.control) + "." + c.property);
        const PropertyInfo read = d.ReadProperty(c.control, c.index, c.property);
        // The extra parentheses keep the macro from taking the commas inside the braces as
        // separators between its arguments.
        EXPECT_EQ(read, (PropertyInfo{c.property, c.type, c.number, c.text}));
    }
}

// A scale set on the form applies to its controls' places, not to its own outer size.
TEST(Properties, PositionsFollowTheFormsScaleAndTwipsDoNot) {
    Driver d;
    Form& f = d.Open(std::make_unique<TableForm>(kEveryKind));
    // Read before the scale changes, to be compared whole with the reading after it.
    const PropertyInfo width = d.ReadProperty("Form1", kNoIndex, "Width");
    EXPECT_EQ(width.type, PropertyType::Twips);
    f.ScaleWidth = 480;  // pixels across the client area of 7200 twips
    // 7200 twips over 480 units make 15 twips a unit, so the label's Left of 360 reads as 24. The
    // row itself still says 360; only the unit of the reading has changed.
    EXPECT_NEAR(d.ReadProperty("lblText", kNoIndex, "Left").number, 24, 1e-9);
    EXPECT_NEAR(d.ReadProperty("linRule", kNoIndex, "X2").number, 7000.0 / 15, 1e-9);
    EXPECT_EQ(d.ReadProperty("Form1", kNoIndex, "Width"), width);
    // Inside a group box places stay twips from the box; the box itself is on the form.
    EXPECT_NEAR(d.ReadProperty("grpBox", kNoIndex, "Left").number, 8, 1e-9);
    // Exact this time: the box's contents take no part in the form's scale, so 120 reads as 120,
    // and the default width as 1215.
    EXPECT_EQ(d.ReadProperty("txtName", kNoIndex, "Left").number, 120);
    EXPECT_EQ(d.ReadProperty("txtName", kNoIndex, "Width").number, 1215);
}

TEST(Properties, WritesAreCountedByDeclaredNameAlsoOnTheForm) {
    Driver d;
    Form& f = d.Open(std::make_unique<TableForm>(kEveryKind));
    // Written through the program's own handles, not through the driver, so the counts below show
    // that both ways in are recorded. Two writes count as two; they are not merged into the last
    // value.
    f.Caption = "新的";
    f.Caption = "再新的";
    EXPECT_EQ(d.WriteCount("Form1", kNoIndex, "Caption"), 2u);
    d.Get<Label>("lblText").Left = 600;
    EXPECT_EQ(d.WriteCount("lblText", kNoIndex, "Left"), 1u);
    // The form has its default scale here, so the number recorded is the 600 that was assigned.
    EXPECT_EQ(d.LastNumberWritten("lblText", kNoIndex, "Left"), 600);
    d.ClearWrites();
    EXPECT_EQ(d.WriteCount("Form1", kNoIndex, "Caption"), 0u);
    EXPECT_EQ(d.WriteCount("lblText", kNoIndex, "Left"), 0u);

    struct Refused {
        const char* control;
        const char* property;
        const char* error;
    };
    // Two different refusals: a name that other kinds declare but this control lacks, and Colour,
    // which no kind declares. The form has a Width but no Left, so it belongs to the first group.
    const Refused refused[] = {
        {"lblText", "Interval", "lblText 没有 Interval 属性"},
        {"tmrTick", "Left", "tmrTick 没有 Left 属性"},
        {"Form1", "Left", "Form1 没有 Left 属性"},
        {"lblText", "Colour", "没有叫 Colour 的属性"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(std::string(r.control) + "." + r.property);
        try {
            (void)d.WriteCount(r.control, kNoIndex, r.property);
            ADD_FAILURE() << "counted";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), r.error);
        }
        // Reading must refuse the same names as counting does; here only the type of the exception
        // is checked.
        EXPECT_THROW((void)d.ReadProperty(r.control, kNoIndex, r.property), std::logic_error);
    }
}

}  // namespace
