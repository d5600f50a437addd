// Form tables: a program's one window as typed rows, one per control, in the
// order of the form description. Fields stand in the order the compiler
// checks for designated initializers; leave out what keeps its default.
#pragma once

#include <cstdint>
#include <optional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "forms/services.h"

namespace forms {

// System colours: light grey button faces, black text on white.
inline constexpr Color kButtonFace = 0x00F0F0F0;
inline constexpr Color kWindowText = 0x00000000;
inline constexpr Color kWindowBackground = 0x00FFFFFF;

struct Font {
    std::string Name = "宋体";
    double Size = 9;  // points; 9 pt is 12 pixels
    bool Bold = false;
    bool Italic = false;
    int Charset = 134;  // GB2312
};

// No index: a control of its own, not an element of a control array.
inline constexpr std::int16_t kNoIndex = -1;
// Not in the focus order table: follows the listed controls in row order.
inline constexpr int kNoTabIndex = -1;

// The rows of windowed controls end with Container: "" puts the control on
// the form itself; the name of a GroupBox puts it inside that box, its Left
// and Top measured in twips from the box's top-left, moved, hidden and
// greyed with the box.

namespace row {

struct Form {
    std::string Name{};
    std::string Caption{};
    float ClientLeft = 0;  // where the client area opens on the screen
    float ClientTop = 0;
    float ClientWidth = 4800;
    float ClientHeight = 3600;
    int StartUpPosition = 0;  // 0 at ClientLeft/ClientTop; 3 the window system chooses
    int BorderStyle = 2;      // 2 sizable; 1 fixed single
    bool MaxButton = true;
    bool MinButton = true;
    std::string Icon{};         // a picture of the program's, "" for the default
    Color BackColor = kButtonFace;
    Color ForeColor = kWindowText;
    std::optional<forms::Font> Font{};
    int WindowState = 0;
    bool KeyPreview = false;  // the form sees each key before the control that has the focus
};

struct CommandButton {
    std::string Name{};
    std::int16_t Index = kNoIndex;
    std::string Caption{};
    float Left = 0, Top = 0, Width = 1215, Height = 495;
    Color BackColor = kButtonFace;
    bool Default = false;  // Enter presses it
    bool Cancel = false;   // Esc presses it
    std::optional<forms::Font> Font{};  // none: the form's
    bool Enabled = true;
    bool Visible = true;
    int TabIndex = kNoTabIndex;
    std::string Container{};
};

struct Label {
    std::string Name{};
    std::int16_t Index = kNoIndex;
    std::string Caption{};
    float Left = 0, Top = 0, Width = 1215, Height = 255;
    int Alignment = 0;    // 0 left, 1 right, 2 centre
    int BorderStyle = 0;  // 0 none, 1 fixed single
    Color BackColor = kButtonFace;
    Color ForeColor = kWindowText;
    bool AutoSize = false;
    bool WordWrap = false;
    std::optional<forms::Font> Font{};
    bool Visible = true;
    int TabIndex = kNoTabIndex;
    std::string Container{};
};

struct PictureBox {
    std::string Name{};
    std::int16_t Index = kNoIndex;
    float Left = 0, Top = 0, Width = 1215, Height = 1215;
    Color BackColor = kButtonFace;
    Color ForeColor = kWindowText;
    std::string Picture{};
    bool Visible = true;
    bool AutoSize = false;
    int BorderStyle = 1;  // 1 a sunken border 2 pixels a side; 0 none
    // A user scale for drawing inside the box; unset: twips.
    std::optional<float> ScaleLeft{}, ScaleTop{}, ScaleWidth{}, ScaleHeight{};
    std::optional<forms::Font> Font{};
    int TabIndex = kNoTabIndex;
    std::string Container{};
};

struct Image {
    std::string Name{};
    std::int16_t Index = kNoIndex;
    float Left = 0, Top = 0, Width = 0, Height = 0;
    std::string Picture{};
    bool Visible = true;
};

struct Line {
    std::string Name{};
    std::int16_t Index = kNoIndex;
    float X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    Color BorderColor = kWindowText;
    int BorderWidth = 1;
    int DrawMode = 13;
    bool Visible = true;
};

struct ShapeControl {
    std::string Name{};
    std::int16_t Index = kNoIndex;
    float Left = 0, Top = 0, Width = 1215, Height = 1215;
    int Shape = 0;  // 0 rectangle, 1 square, 2 oval, 3 circle, 4 rounded rectangle, 5 rounded square
    Color BackColor = kWindowBackground;
    int BackStyle = 0;  // 0 transparent, 1 opaque
    Color BorderColor = kWindowText;
    int BorderWidth = 1;
    Color FillColor = kWindowText;
    int FillStyle = 1;  // 1 transparent, 0 solid
    int DrawMode = 13;
    bool Visible = true;
};

struct TimerControl {
    std::string Name{};
    std::int16_t Index = kNoIndex;
    int Interval = 0;  // milliseconds; 0 never ticks
    bool Enabled = true;
};

// Menu rows stand in menu order: a title (Level 0) and then its items (Level 1).
struct Menu {
    std::string Name{};
    std::int16_t Index = kNoIndex;
    std::string Caption{};  // "-" is a separator line
    int Level = 1;
    bool Checked = false;
    bool Enabled = true;
    bool Visible = true;
};

struct CheckBox {
    std::string Name{};
    std::int16_t Index = kNoIndex;
    std::string Caption{};
    float Left = 0, Top = 0, Width = 1215, Height = 495;
    std::int16_t Value = 0;  // 0 clear, 1 checked
    Color BackColor = kButtonFace;
    std::optional<forms::Font> Font{};
    bool Enabled = true;
    bool Visible = true;
    int TabIndex = kNoTabIndex;
    std::string Container{};
};

struct ComboBox {
    std::string Name{};
    std::int16_t Index = kNoIndex;
    std::string Text{};  // the editable field
    float Left = 0, Top = 0, Width = 1215, Height = 300;
    std::optional<forms::Font> Font{};
    bool Enabled = true;
    bool Visible = true;
    int TabIndex = kNoTabIndex;
    std::string Container{};
};

// A field the user types into: one line, or several with Multiline.
struct TextBox {
    std::string Name{};
    std::int16_t Index = kNoIndex;
    std::string Text{};
    float Left = 0, Top = 0, Width = 1215, Height = 375;
    std::int32_t MaxLength = 0;  // characters the user may type; 0 no limit
    bool Multiline = false;      // fixed by the row
    int ScrollBars = 0;          // 0 none, 1 across, 2 up and down, 3 both (Multiline only)
    std::string PasswordChar{};  // one character shown for each typed one; "" shows the text
    bool ReadOnly = false;
    int Alignment = 0;  // 0 left, 1 right, 2 centre
    Color BackColor = kWindowBackground;
    Color ForeColor = kWindowText;
    std::optional<forms::Font> Font{};
    bool Enabled = true;
    bool Visible = true;
    int TabIndex = kNoTabIndex;
    std::string Container{};
};

// A list of texts to choose one from; the program adds the items.
struct ListBox {
    std::string Name{};
    std::int16_t Index = kNoIndex;
    float Left = 0, Top = 0, Width = 1215, Height = 1215;
    bool Sorted = false;  // items stand in alphabetical order
    Color BackColor = kWindowBackground;
    Color ForeColor = kWindowText;
    std::optional<forms::Font> Font{};
    bool Enabled = true;
    bool Visible = true;
    int TabIndex = kNoTabIndex;
    std::string Container{};
};

// One choice of several: choosing it clears the others in its container.
struct RadioButton {
    std::string Name{};
    std::int16_t Index = kNoIndex;
    std::string Caption{};
    float Left = 0, Top = 0, Width = 1215, Height = 495;
    bool Value = false;  // chosen
    Color BackColor = kButtonFace;
    std::optional<forms::Font> Font{};
    bool Enabled = true;
    bool Visible = true;
    int TabIndex = kNoTabIndex;
    std::string Container{};
};

// A framed box with a caption that holds other controls (their Container).
struct GroupBox {
    std::string Name{};
    std::int16_t Index = kNoIndex;
    std::string Caption{};
    float Left = 0, Top = 0, Width = 2400, Height = 1800;
    Color BackColor = kButtonFace;
    Color ForeColor = kWindowText;
    std::optional<forms::Font> Font{};
    bool Enabled = true;
    bool Visible = true;
    std::string Container{};
};

// A bar with a thumb that stands for a number from Minimum to Maximum.
struct ScrollBar {
    std::string Name{};
    std::int16_t Index = kNoIndex;
    float Left = 0, Top = 0, Width = 1215, Height = 255;
    bool Vertical = false;  // false: across
    std::int16_t Minimum = 0, Maximum = 32767;  // Minimum may be the larger: the bar counts down
    std::int16_t Value = 0;
    std::int16_t SmallChange = 1;  // an arrow or an arrow key
    std::int16_t LargeChange = 1;  // a click beside the thumb, Page Up or Page Down
    bool Enabled = true;
    bool Visible = true;
    int TabIndex = kNoTabIndex;
    std::string Container{};
};

}  // namespace row

using Row = std::variant<row::Form, row::CommandButton, row::Label, row::PictureBox, row::Image,
                         row::Line, row::ShapeControl, row::TimerControl, row::Menu, row::CheckBox,
                         row::ComboBox, row::TextBox, row::ListBox, row::RadioButton, row::GroupBox,
                         row::ScrollBar>;
namespace detail {
// Where a kind stands in Row; Row's size when it is none of them.
template <class K, class Rows = Row>
inline constexpr std::size_t kRowIndex = 0;
template <class K, class... Kinds>
inline constexpr std::size_t kRowIndex<K, std::variant<Kinds...>> = [] {
    std::size_t i = 0;
    (void)((std::is_same_v<K, Kinds> ? false : (++i, true)) && ...);
    return i;
}();
}  // namespace detail

// The rows of one form, the first the form itself. Built, copied and
// destroyed by the runtime's library, so that a program's own compile
// instantiates none of the rows' variant code.
class FormTable {
public:
    // One row as written in a table's braces: which kind, and where it
    // stands. It lives only as long as the braces it is written in.
    class Entry {
    public:
        template <class K>
            requires(detail::kRowIndex<std::remove_cvref_t<K>> < std::variant_size_v<Row>)
        Entry(K&& row) : kind_(detail::kRowIndex<std::remove_cvref_t<K>>), row_(&row) {}
        Entry(const Row& row) : kind_(std::variant_npos), row_(&row) {}
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        friend class FormTable;
        std::size_t kind_;  // the kind's place in Row; variant_npos: a whole Row
        const void* row_;
    };

    FormTable();
    FormTable(std::initializer_list<Entry> rows);
    FormTable(const FormTable& other);
    FormTable(FormTable&& other) noexcept;
    FormTable& operator=(const FormTable& other);
    FormTable& operator=(FormTable&& other) noexcept;
    ~FormTable();

    void push_back(const Entry& row);
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const Row& operator[](std::size_t i) const { return rows_[i]; }
    Row& operator[](std::size_t i) { return rows_[i]; }
    const Row& front() const { return rows_.front(); }
    const Row* begin() const { return rows_.data(); }
    const Row* end() const { return rows_.data() + rows_.size(); }
    Row* begin() { return rows_.data(); }
    Row* end() { return rows_.data() + rows_.size(); }

private:
    std::vector<Row> rows_;
};

}  // namespace forms
