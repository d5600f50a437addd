// A list box: a list of texts the program fills, to choose one from.
#include <QListWidget>
#include <algorithm>
#include <cmath>
#include <vector>

#include "controls/list_box.h"
#include "form_impl.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms {

using namespace detail;

namespace {
// The cast is unchecked: it relies on a ListBox handle having a ListBoxCore behind it.
ListBoxCore& coreOfList(const ListBox& l) { return static_cast<ListBoxCore&>(coreOf(l)); }
}  // namespace

// No index means the end of the list, or the place in order when the list is sorted.
void ListBox::AddItem(const std::string& item) { coreOfList(*this).addItem(item, std::nullopt); }
void ListBox::AddItem(const std::string& item, std::int32_t index) { coreOfList(*this).addItem(item, index); }
void ListBox::RemoveItem(std::int32_t index) { coreOfList(*this).removeItem(index); }
void ListBox::Clear() { coreOfList(*this).clear(); }
std::string ListBox::Item(std::int32_t index) const { return coreOfList(*this).item(index); }

}  // namespace forms

namespace forms::detail {

namespace {

// One item chosen at a time, and a choice stays: a click below the items or
// with Ctrl on the chosen one does not take it away.
class ChoiceList : public QListWidget {
protected:
    // This governs only what the user does with mouse and keys. The program can still take the
    // choice away, since clearSelection() does not ask here.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* e) const override {
        if (!index.isValid()) return QItemSelectionModel::NoUpdate;
        if (selectionModel()->isSelected(index)) return QItemSelectionModel::NoUpdate;
        return QListWidget::selectionCommand(index, e);
    }
};

// Alphabetical without regard to case, then by case, then as they came.
bool Before(const QString& a, const QString& b) {
    // "Apple" and "apple" are equal in the first comparison, and the second puts "Apple" first.
    // Two identical texts give false both ways, as std::stable_sort needs, and addItem() relies on
    // it to put a new text after its equals.
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
}

}  // namespace

// The row is kept whole for clone(), which starts from it. The signals are connected last, with
// the widget as their context, so the connections end with it.
ListBoxCore::ListBoxCore(FormImpl& form, const row::ListBox& r)
    : WidgetCore(form, r.Name, r.Index), row_(r), sorted_(r.Sorted), back_(r.BackColor), fore_(r.ForeColor) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    auto* l = new ChoiceList;
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setFocusPolicy(Qt::StrongFocus);
    l->setEnabled(r.Enabled);
    attach(l, r);
    restyle();
    QObject::connect(l, &QListWidget::itemSelectionChanged, l, [this] { chosen(); });
    QObject::connect(l, &QListWidget::itemDoubleClicked, l, [this] {
        // The handler may be on this control or on its control array; bound() is asked first, so
        // nothing is delivered when neither has one.
        const Event<>& e = static_cast<ListBox&>(handle()).DoubleClick;
        if (bound(e, &ControlArrayBase::DoubleClick))
            Runtime::get().deliver(this, nullptr, [this] { raise(static_cast<ListBox&>(handle()).DoubleClick, &ControlArrayBase::DoubleClick); });
    });
}

QListWidget* ListBoxCore::list() const { return static_cast<QListWidget*>(w_); }
int ListBoxCore::count() const { return list()->count(); }

// Reads the selection and not the current row, because the toolkit can keep a current row with
// nothing selected.
int ListBoxCore::shownChoice() const {
    const QList<QListWidgetItem*> chosen = list()->selectedItems();
    return chosen.isEmpty() ? -1 : list()->row(chosen.front());
}

// Every change the program makes to the list goes through here. Meanwhile chosen() ignores the
// selection signals, and afterwards chosen_ is read again, since rows may have shifted: with item
// 2 chosen, an insertion at 0 makes it 3, without a Click. The flag is reset only when f returns
// normally, so callers check their arguments first.
template <class F>
void ListBoxCore::byCode(F f) {
    byCode_ = true;
    f();
    byCode_ = false;
    chosen_ = shownChoice();
}

// chosen_ is updated even when no handler waits, and before Click is delivered, so that a handler
// reading SelectedIndex finds the new item. Losing the choice raises nothing.
void ListBoxCore::chosen() {
    if (byCode_) return;
    const int now = shownChoice();
    if (now == chosen_) return;
    chosen_ = now;
    if (now < 0 || !bound(static_cast<ListBox&>(handle()).Click, &ControlArrayBase::Click)) return;
    // The address of clickOnce_ serves as the key by which repeated Clicks of this list are held
    // to one.
    Runtime::get().deliver(this, &clickOnce_, [this] { raiseClick(static_cast<ListBox&>(handle()).Click); });
}

// A last of -1 stands for an empty list, which callers get by passing count() - 1.
void ListBoxCore::outside(const char* call, double index, int last) const {
    std::string where = describe() + "." + call + "(" + NumberToText(index) + ")：";
    if (last < 0) throw NoResult(where + "列表是空的，没有这一项");
    throw NoResult(where + "位置要在 0 到 " + std::to_string(last) + " 之间");
}

void ListBoxCore::addItem(const std::string& item, std::optional<std::int32_t> at) {
    const QString text = ToQString(item);
    int row = count();
    if (at) {
        // An index equal to count() is allowed and appends: with 3 items, 0 to 3 are valid. It is
        // checked even when the list is sorted and the index then goes unused.
        if (*at < 0 || *at > count()) outside("AddItem", *at, count());
        row = *at;
    }
    if (sorted_) {
        // Stops at the first item that belongs after the text. Adding "b" to a, b, c passes the
        // equal "b" and stops at c, so row is 2.
        row = 0;
        while (row < count() && !Before(text, list()->item(row)->text())) ++row;
    }
    byCode([&] { list()->insertItem(row, text); });
}

void ListBoxCore::removeItem(std::int32_t index) {
    if (index < 0 || index >= count()) outside("RemoveItem", index, count() - 1);
    // Must be read before the removal, as byCode() sets chosen_ anew. Removing an item above the
    // choice only moves its index, from 3 to 2 for example.
    const bool wasChosen = index == chosen_;
    byCode([&] {
        // takeItem() hands the item over to the caller, so it has to be deleted here.
        delete list()->takeItem(index);
        // The toolkit would choose a neighbour in its place.
        if (wasChosen) list()->clearSelection();
    });
}

void ListBoxCore::clear() {
    byCode([&] { list()->clear(); });
}

std::string ListBoxCore::item(std::int32_t index) const {
    if (index < 0 || index >= count()) outside("Item", index, count() - 1);
    return FromQString(list()->item(index)->text());
}

// A new item chosen in code raises Click before the assignment returns.
void ListBoxCore::setSelectedIndex(double v) {
    // Refuses fractions such as 1.5, and NaN, which differs from its own floor. In an empty list
    // only -1 passes, since 0 >= count() already holds.
    if (v != std::floor(v) || v < -1 || v >= count()) {
        if (count() == 0)
            throw NoResult(describe() + ".SelectedIndex：列表是空的，只能是 -1，这里是 " + NumberToText(v));
        throw NoResult(describe() + ".SelectedIndex 要在 -1 到 " + std::to_string(count() - 1) + " 之间，这里是 " +
                       NumberToText(v));
    }
    const int index = static_cast<int>(v);
    // Setting the item already chosen does nothing, so it raises no second Click.
    if (index == chosen_) return;
    byCode([&] {
        if (index < 0) {
            list()->clearSelection();
        } else {
            list()->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
            list()->scrollToItem(list()->item(index));
        }
    });
    // Raised after byCode() is over, when chosen_ is settled and the handler may change the list
    // itself. Setting -1 raises no Click.
    if (index >= 0) raiseClick(static_cast<ListBox&>(handle()).Click);
}

// Turning sorting off leaves the items in their present order; only later additions are affected.
void ListBoxCore::setSorted(double v) {
    sorted_ = v != 0;
    if (!sorted_ || count() < 2) return;
    byCode([&] {
        // clear() destroys the items, so the texts and the choice are copied out first. The choice
        // is found again by its text: with c chosen in c, a, b, the index goes from 0 to 2 without
        // a Click. Among identical texts the first is chosen.
        const int was = chosen_;
        QString chosenText = was >= 0 ? list()->item(was)->text() : QString();
        std::vector<QString> items;
        for (int i = 0; i < count(); ++i) items.push_back(list()->item(i)->text());
        std::stable_sort(items.begin(), items.end(), Before);
        list()->clear();
        int again = -1;
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            list()->addItem(items[static_cast<std::size_t>(i)]);
            if (again < 0 && was >= 0 && items[static_cast<std::size_t>(i)] == chosenText) again = i;
        }
        if (again >= 0) list()->setCurrentRow(again, QItemSelectionModel::ClearAndSelect);
    });
}

void ListBoxCore::restyle() {
    QPalette pal = list()->palette();
    // An item view fills its background with Base, where a label uses Window.
    pal.setColor(QPalette::Base, ToQColor(back_));
    pal.setColor(QPalette::Text, ToQColor(fore_));
    list()->setPalette(pal);
}

// A copy without the items, as the table's row made it.
std::unique_ptr<ControlCore> ListBoxCore::clone(std::int16_t index) const {
    // Properties that may have changed since construction are written over the stored row; fields
    // not set here keep their first values. The copy starts hidden.
    row::ListBox r = row_;
    r.Index = index;
    r.Left = static_cast<float>(left), r.Top = static_cast<float>(top);
    r.Width = static_cast<float>(width), r.Height = static_cast<float>(height);
    r.Sorted = sorted_, r.BackColor = back_, r.ForeColor = fore_;
    r.Enabled = widget()->isEnabled();
    r.Visible = false;
    return std::make_unique<ListBoxCore>(form_, r);
}

const KindDecl& ListBoxCore::Declaration() {
    using L = ListBoxCore;
    using R = row::ListBox;
    // SelectedIndex and Text read chosen_ and not the widget, so both agree with the last Click.
    // The default of -1 matches a new list, which has no items.
    static constexpr auto properties = DeclareProperties({
        {"SelectedIndex", PropertyType::Number, Default(-1),
         By<L>([](const L& l) { return l.chosen_; }, [](L& l, double v) { l.setSelectedIndex(v); }),
         "选中的是第几项，0 是第一项，-1 表示没有选中；程序设成别的项时就选中它，并发生 Click 事件。"},
        {"ItemCount", PropertyType::Number, Default(0), Reads<L>([](const L& l) { return l.count(); }),
         "列表里有几项；只能读。"},
        {"Text", PropertyType::Text, {}, Reads<L>([](const L& l) { return l.chosen_ < 0 ? std::string() : l.item(l.chosen_); }),
         "选中那一项的文字，没有选中时是空的；只能读。"},
        {"Sorted", PropertyType::Boolean, FromRow<&R::Sorted>,
         By<L>([](const L& l) { return boolNumber(l.sorted_); }, [](L& l, double v) { l.setSorted(v); }),
         "为 True 时各项按字母顺序排列（不分大小写），AddItem 把新的一项放到它该在的位置。"},
        {"BackColor", PropertyType::Colour, FromRow<&R::BackColor>, Field<&L::back_, &L::restyle>, "列表框的背景颜色。"},
        {"ForeColor", PropertyType::Colour, FromRow<&R::ForeColor>, Field<&L::fore_, &L::restyle>, "各项文字的颜色。"},
    }, WidgetCore::Properties<R>());
    static constexpr EventDecl own[] = {
        {"Click", "", "用户用鼠标或方向键选中了另一项，或者程序把 SelectedIndex 设成了另一项时发生。"},
        {"DoubleClick", "", "用户双击一项时发生，在那一项的 Click 之后。"},
    };
    static constexpr auto events = DeclareEvents(own, kFocusEvents);
    static constexpr MethodDecl methods[] = {
        {"AddItem", "文字[, 位置]", "加一项：放在末尾，或放在给定的位置（0 是最前面）；Sorted 为 True 时放在按顺序该在的位置。"},
        {"RemoveItem", "位置", "去掉这个位置上的一项（0 是第一项）；位置不在 0 到 ItemCount - 1 之间是运行错误。"},
        {"Clear", "", "去掉所有的项，之后 SelectedIndex 是 -1。"},
        {"Item", "位置", "这个位置上那一项的文字（0 是第一项）；位置不在 0 到 ItemCount - 1 之间是运行错误。"},
        {"Move", "左, 上[, 宽, 高]", "把列表框移到新的位置，也可以同时改变大小。"},
        {"Refresh", "", "立刻重画列表框，不等处理程序结束。"},
        {"SetFocus", "", "让列表框得到键盘焦点。"},
    };
    static constexpr KindDecl kind{
        .name = "ListBox",
        .chinese = "列表框",
        .row = "row::ListBox",
        .properties = properties,
        .events = events,
        .methods = methods,
        .build = Build<R>(),
    };
    return kind;
}

}  // namespace forms::detail
