// A group box: a framed caption that holds the controls whose row names it
// as their Container.
#include <QGroupBox>

#include "controls/group_box.h"
#include "form_impl.h"
#include "toolkit.h"

namespace forms::detail {

// The whole row is kept as the pattern for clone; the two colours are copied out because they can
// change later.
GroupBoxCore::GroupBoxCore(FormImpl& form, const row::GroupBox& r)
    : WidgetCore(form, r.Name, r.Index), row_(r), back_(r.BackColor), fore_(r.ForeColor) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    auto* b = new QGroupBox(ToQString(r.Caption));
    // The box itself never takes the keyboard focus.
    b->setFocusPolicy(Qt::NoFocus);
    b->setEnabled(r.Enabled);
    attach(b, r);
    // Must come after attach, since box() reads the widget pointer that attach sets.
    restyle();
}

QGroupBox* GroupBoxCore::box() const { return static_cast<QGroupBox*>(w_); }

void GroupBoxCore::restyle() {
    // Starting from the current palette keeps the colour roles not set here.
    QPalette pal = box()->palette();
    pal.setColor(QPalette::Window, ToQColor(back_));
    pal.setColor(QPalette::WindowText, ToQColor(fore_));
    box()->setPalette(pal);
    // Without this Qt would not fill a child widget with its Window colour, and BackColor would
    // not show.
    box()->setAutoFillBackground(true);
}

// A copy of the box alone: the controls inside stay in the box they were made in.
std::unique_ptr<ControlCore> GroupBoxCore::clone(std::int16_t index) const {
    // Fields not overwritten below keep the values the box was first built with. The others are
    // read from the live box, so a Caption changed by the program is copied as it now stands.
    row::GroupBox r = row_;
    r.Index = index;
    r.Caption = FromQString(box()->title());
    r.Left = static_cast<float>(left), r.Top = static_cast<float>(top);
    r.Width = static_cast<float>(width), r.Height = static_cast<float>(height);
    r.BackColor = back_, r.ForeColor = fore_;
    r.Enabled = box()->isEnabled();
    r.Visible = false;
    // Going through the constructor gives the copy a widget of its own, hidden because Visible is
    // false.
    return std::make_unique<GroupBoxCore>(form_, r);
}

const KindDecl& GroupBoxCore::Declaration() {
    using G = GroupBoxCore;
    using R = row::GroupBox;
    // The caption lives only in the widget, while the colours live in fields and need restyle to
    // reach it.
    static constexpr auto properties = DeclareProperties({
        {"Caption", PropertyType::Text, FromRow<&R::Caption>,
         By<G>([](const G& g) { return FromQString(g.box()->title()); }, [](G& g, std::string v) { g.box()->setTitle(ToQString(v)); }),
         "分组框边框上方的标题文字。"},
        {"BackColor", PropertyType::Colour, FromRow<&R::BackColor>, Field<&G::back_, &G::restyle>, "分组框里面的背景颜色。"},
        {"ForeColor", PropertyType::Colour, FromRow<&R::ForeColor>, Field<&G::fore_, &G::restyle>, "标题文字的颜色。"},
    }, WidgetCore::Properties<R>());
    static constexpr MethodDecl methods[] = {
        {"Move", "左, 上[, 宽, 高]", "把分组框连同里面的控件移到新的位置，也可以同时改变大小。"},
        {"Refresh", "", "立刻重画分组框和里面的控件，不等处理程序结束。"},
    };
    static constexpr KindDecl kind{
        .name = "GroupBox",
        .chinese = "分组框",
        .row = "row::GroupBox",
        .properties = properties,
        .methods = methods,
        .build = Build<R>(),
    };
    return kind;
}

}  // namespace forms::detail
