/*
 * Shows a build's outcome in two tabs, a tree of diagnostics and the command with the compiler's
 * output. showResult() rebuilds both from a BuildResult, hangs notes and follow-ons under the row
 * they belong to, and returns the marks for the editor. Rows carry their place and hint in item
 * data, which placeOf() and hintOf() read back; a click or activation passes through jump() to
 * onJump. A delegate draws the message cells, and cellLayout() supplies the geometry for painting,
 * row heights, messageRect() and hintRect() alike, so that these agree.
 */
#include "build/build_pane.h"

#include "build/program_build.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <optional>

namespace studio {

namespace {

// Line, column and follow-on flag are stored on KindColumn, the hint on MessageColumn; a reader
// has to ask the same column. A row without LineRole has no place in the built source to jump to.
constexpr int LineRole = Qt::UserRole;
constexpr int ColumnRole = Qt::UserRole + 1;
constexpr int HintRole = Qt::UserRole + 2;
constexpr int FollowOnRole = Qt::UserRole + 3;

// The order has to match the header labels set in the constructor.
enum Column { KindColumn, LineColumn, MessageColumn };

// Inside a message cell: room at the sides, above and below, and between
// the message and its hint.
constexpr int kPadX = 4;
constexpr int kPadY = 2;
constexpr int kGap = 1;
// Longer messages (the compiler's whole table of candidates) are cut in the
// list; the tooltip and 编译输出 have them whole.
constexpr qsizetype kShownMessage = 400;

QString kindWord(Diagnostic::Kind kind) {
    switch (kind) {
    case Diagnostic::Kind::Error: return QStringLiteral("错误");
    case Diagnostic::Kind::Warning: return QStringLiteral("警告");
    case Diagnostic::Kind::Note: return QStringLiteral("附注");
    }
    return {};
}

// Whatever is neither an error nor a warning is marked as a note.
CodeEditor::Diagnostic::Kind editorKind(Diagnostic::Kind kind) {
    switch (kind) {
    case Diagnostic::Kind::Error: return CodeEditor::Diagnostic::Error;
    case Diagnostic::Kind::Warning: return CodeEditor::Diagnostic::Warning;
    case Diagnostic::Kind::Note: break;
    }
    return CodeEditor::Diagnostic::Note;
}

// A message of 400 UTF-16 units stays as it is; one of 401 keeps its first 400 and gains the "…".
// Measuring and drawing both have to go through here, or the drawn lines would not match the row's
// height.
QString shownMessage(const QString& message) {
    return message.size() > kShownMessage ? message.left(kShownMessage) + QStringLiteral("…") : message;
}

// An empty hint stays empty instead of becoming a bare prefix, which lets cellLayout() give it no
// room.
QString hintLine(const QString& hint) { return hint.isEmpty() ? QString() : QStringLiteral("提示：") + hint; }

// A text laid out in lines of `width`, broken between words or, for a
// name longer than the line and for Chinese, anywhere.
struct Wrapped {
    // Lines are placed relative to the layout's own origin, so draw() can put the whole text
    // anywhere. The layout stays usable after endLayout(), which is how paint() draws from it.
    Wrapped(const QString& text, const QFont& font, int width) : layout(text, font) {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A column squeezed to nothing still gets a width of one pixel, so the layout has
            // something to break against.
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        // Rounded up so that a fraction of the last line is not lost. An empty text counts as 0,
        // whatever the layout made of it.
        height = text.isEmpty() ? 0 : int(std::ceil(y));
    }
    QTextLayout layout;
    int height = 0;
};

// Where a message cell's two texts go, for a cell at `cell`.
struct CellLayout {
    QRect message, hint;
    int height = 0;
};

// Uses only the cell's left, top and width; its height is a result. For a cell at 0,0 and 208
// wide, each text gets 200. With a message 30 high and a hint 15 high, the message starts at 2,
// the hint at 33, and the cell is 2 + 30 + 1 + 15 + 2 = 50 high.
CellLayout cellLayout(const QString& message, const QString& hint, const QFont& font, const QRect& cell) {
    const int width = std::max(1, cell.width() - 2 * kPadX);
    const Wrapped m(shownMessage(message), font, width);
    const Wrapped h(hintLine(hint), font, width);
    CellLayout out;
    out.message = QRect(cell.left() + kPadX, cell.top() + kPadY, width, m.height);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the gap. Without
    // a hint the rectangle is null, which paint() tests.
    out.hint = h.height ? QRect(cell.left() + kPadX, out.message.bottom() + 1 + kGap, width, h.height) : QRect();
    out.height = kPadY + m.height + (h.height ? kGap + h.height : 0) + kPadY;
    return out;
}

// Draws a message and, under it, its hint, both wrapped to the column.
class MessageDelegate : public QStyledItemDelegate {
public:
    explicit MessageDelegate(QTreeWidget* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString message = o.text;
        const QString hint = index.data(HintRole).toString();
        // With its text taken out, the style draws just the rest of the cell, such as background
        // and selection; otherwise the message would appear twice.
        o.text.clear();
        const QWidget* widget = o.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);
        const CellLayout cell = cellLayout(message, hint, o.font, o.rect);
        const bool selected = o.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = o.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        // The view uses the same painter for other cells, so the pen is put back afterwards.
        painter->save();
        painter->setPen(o.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        // Wrapped again at the width cellLayout() measured with, so the lines break at the same
        // places.
        Wrapped(shownMessage(message), o.font, cell.message.width()).layout.draw(painter, cell.message.topLeft());
        if (!cell.hint.isNull()) {
            painter->setPen(o.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Link));
            Wrapped(hintLine(hint), o.font, cell.hint.width()).layout.draw(painter, cell.hint.topLeft());
        }
        painter->restore();
    }

    // The height depends on where the text wraps, so the column's present width is asked of the
    // list. The rectangle's height of 0 does no harm, as cellLayout() does not read it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const int width = list_->columnWidth(index.column());
        const CellLayout cell = cellLayout(o.text, index.data(HintRole).toString(), o.font, QRect(0, 0, width, 0));
        return QSize(width, cell.height);
    }

private:
    // Not owned: the list is the delegate's parent.
    QTreeWidget* list_;
};

} // namespace

BuildPane::BuildPane(QWidget* parent)
    : QTabWidget(parent), list_(new QTreeWidget(this)), output_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("build"));
    list_->setObjectName(QStringLiteral("diagnostics"));
    list_->setColumnCount(3);
    list_->setHeaderLabels({QStringLiteral("类别"), QStringLiteral("行"), QStringLiteral("编译器说，和提示")});
    // Rows as tall as their wrapped message and hint; nothing off to the right.
    list_->setUniformRowHeights(false);
    list_->setWordWrap(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->header()->setSectionResizeMode(KindColumn, QHeaderView::ResizeToContents);
    list_->header()->setSectionResizeMode(LineColumn, QHeaderView::ResizeToContents);
    list_->header()->setSectionResizeMode(MessageColumn, QHeaderView::Stretch);
    list_->header()->setStretchLastSection(true);
    list_->setItemDelegateForColumn(MessageColumn, new MessageDelegate(list_));
    // A new width wraps the texts anew: the rows' heights follow, once a turn.
    auto* relayout = new QTimer(list_);
    // Starting a running timer restarts it, so a burst of resizes ends in a single layout when
    // control returns to the event loop.
    relayout->setSingleShot(true);
    relayout->setInterval(0);
    connect(relayout, &QTimer::timeout, list_, &QTreeWidget::doItemsLayout);
    connect(list_->header(), &QHeaderView::sectionResized, relayout, [relayout](int section) {
        if (section == MessageColumn) relayout->start();
    });
    output_->setObjectName(QStringLiteral("compilerOutput"));
    output_->setReadOnly(true);
    output_->setLineWrapMode(QPlainTextEdit::NoWrap);
    output_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The list has to stay tab 0: building(), clear() and showResult() set its title by that
    // index.
    addTab(list_, QStringLiteral("错误"));
    addTab(output_, QStringLiteral("编译输出"));

    // Where the style activates on a single click, both signals arrive and jump() may run twice
    // for the same row.
    connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row) { jump(row); });
    // Enter, and a double click, as the platform style has them.
    connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* row) { jump(row); });
}

// Empties the list but leaves source_ until showResult() replaces it. Clearing deletes the rows,
// so pointers to them taken earlier must not be used any more.
void BuildPane::building(const QString& program) {
    list_->clear();
    setTabText(0, QStringLiteral("错误"));
    output_->setPlainText(QStringLiteral("正在构建 %1 …").arg(program));
}

void BuildPane::clear() {
    source_.clear();
    list_->clear();
    output_->clear();
    setTabText(0, QStringLiteral("错误"));
}

// Relies on the order of the diagnostics: a note or follow-on is attached to what came before it.
// The returned marks cover only the built source and leave out follow-ons.
QList<CodeEditor::Diagnostic> BuildPane::showResult(const BuildResult& result) {
    list_->clear();
    source_ = result.source;
    QString out = result.command.join(u' ');
    if (!result.compilerOutput.isEmpty())
        out += u'\n' + result.compilerOutput;
    output_->setPlainText(out);

    const QString source = QFileInfo(result.source).absoluteFilePath();
    // Both paths are made absolute, so a relative name from the compiler can match. A diagnostic
    // without a file counts only if the studio itself made it, and one without a positive line
    // never does.
    const auto ownFile = [&](const Diagnostic& d) {
        return d.line > 0 && (d.file.isEmpty() ? d.fromStudio : QFileInfo(d.file).absoluteFilePath() == source);
    };
    QList<CodeEditor::Diagnostic> forEditor;
    int counts[2] = {0, 0};
    QTreeWidgetItem* headings[2] = {nullptr, nullptr};
    QTreeWidgetItem* mistake = nullptr; // the error or warning a follow-on belongs to
    QTreeWidgetItem* last = nullptr;    // the row a note belongs to
    for (const Diagnostic& d : result.diagnostics) {
        QTreeWidgetItem* parent = nullptr;
        // A note before any error or warning has no row to hang from and is dropped. One after a
        // follow-on hangs from that follow-on.
        if (d.kind == Diagnostic::Kind::Note) {
            if (!last)
                continue;
            parent = last;
        } else if (d.followOn && mistake) {
            parent = mistake;
        } else {
            // A follow-on with no mistake before it lands here too, and is then counted and marked
            // as a mistake of its own.
            const int group = d.kind == Diagnostic::Kind::Error ? 0 : 1;
            if (!headings[group]) {
                // Errors stand first, whatever order the compiler gave.
                headings[group] = new QTreeWidgetItem;
                headings[group]->setFirstColumnSpanned(true);
                QFont f = headings[group]->font(0);
                f.setBold(true);
                headings[group]->setFont(0, f);
                list_->insertTopLevelItem(group == 0 ? 0 : list_->topLevelItemCount(), headings[group]);
            }
            // Notes and attached follow-ons are not counted: one error with three follow-ons and a
            // note gives a count of 1.
            ++counts[group];
            parent = headings[group];
        }
        // A note can hang from `mistake` as well, so the parent alone does not tell a follow-on;
        // the kind has to be tested too.
        const bool followOn = d.kind != Diagnostic::Kind::Note && parent == mistake && mistake;
        auto* row = new QTreeWidgetItem(parent);
        row->setText(KindColumn, followOn ? QStringLiteral("连带") : kindWord(d.kind));
        if (followOn) {
            row->setToolTip(KindColumn, QStringLiteral("上面那一条引起的：改好它，这一条多半就没有了"));
            row->setData(KindColumn, FollowOnRole, true);
        }
        QString message = d.message;
        if (!ownFile(d) && !d.file.isEmpty())
            message = QStringLiteral("%1:%2: %3").arg(QFileInfo(d.file).fileName(), QString::number(d.line), d.message);
        row->setText(MessageColumn, message);
        row->setData(MessageColumn, HintRole, d.explanation);
        row->setToolTip(MessageColumn, d.explanation.isEmpty() ? message : message + u'\n' + hintLine(d.explanation));
        if (ownFile(d)) {
            row->setText(LineColumn, QString::number(d.line));
            row->setData(KindColumn, LineRole, d.line);
            row->setData(KindColumn, ColumnRole, d.column);
            // Notes in the built source do go to the editor.
            if (!followOn)
                forEditor.append({editorKind(d.kind), d.line, d.column, d.message, d.explanation});
        }
        // A screen reader hears the row's place, its kind and its hint.
        QString heard = ownFile(d) ? QStringLiteral("%1，第 %2 行：%3").arg(row->text(KindColumn), QString::number(d.line), d.message)
                                   : QStringLiteral("%1：%2").arg(row->text(KindColumn), message);
        if (!d.explanation.isEmpty())
            heard += u'\n' + hintLine(d.explanation);
        row->setData(KindColumn, Qt::AccessibleDescriptionRole, heard);
        // Notes leave both pointers alone, so several notes after one error become siblings. A
        // follow-on moves only `last`, so the next follow-on still hangs from the same mistake.
        if (d.kind != Diagnostic::Kind::Note) {
            last = row;
            if (!followOn)
                mistake = row;
        }
    }
    if (headings[0])
        headings[0]->setText(0, QStringLiteral("错误（%1 个）").arg(counts[0]));
    if (headings[1])
        headings[1]->setText(0, QStringLiteral("警告（%1 个）").arg(counts[1]));
    // What follows from a mistake stays folded under it: one row a mistake.
    list_->expandAll();
    for (QTreeWidgetItem* heading : headings) {
        for (int i = 0; heading && i < heading->childCount(); ++i) {
            QTreeWidgetItem* row = heading->child(i);
            int followOns = 0;
            for (int j = 0; j < row->childCount(); ++j)
                if (row->child(j)->data(KindColumn, FollowOnRole).toBool()) ++followOns;
            // Folding hides the row's notes along with its follow-ons; a row that has only notes
            // stays open.
            if (followOns) {
                row->setExpanded(false);
                row->setToolTip(KindColumn, QStringLiteral("下面还有 %1 条由它引起的错误，展开可以看到").arg(followOns));
            }
        }
    }
    setTabText(0, counts[0] ? QStringLiteral("错误（%1）").arg(counts[0]) : QStringLiteral("错误"));
    // Only a failed build brings the list to the front; after a successful or cancelled one the
    // current tab stays.
    if (!result.ready() && result.outcome != BuildResult::Outcome::Cancelled)
        setCurrentWidget(list_);
    // The first error is where to look first.
    if (headings[0] && headings[0]->childCount())
        list_->setCurrentItem(headings[0]->child(0));
    return forEditor;
}

// Empty for nullptr, for the headings and for rows outside the built source, since none of them
// has LineRole. A column of 0 is raised to 1.
std::optional<std::pair<int, int>> BuildPane::placeOf(const QTreeWidgetItem* row) {
    if (!row)
        return std::nullopt;
    const QVariant line = row->data(KindColumn, LineRole);
    if (!line.isValid())
        return std::nullopt;
    return std::pair{line.toInt(), std::max(1, row->data(KindColumn, ColumnRole).toInt())};
}

QString BuildPane::hintOf(const QTreeWidgetItem* row) {
    return row ? row->data(MessageColumn, HintRole).toString() : QString();
}

// Takes top and height from the row and left and width from the header's message section, in
// viewport coordinates, then repeats the layout paint() uses. Empty when the list has no visible
// rectangle for the row.
QRect BuildPane::messageRect(const QTreeWidgetItem* row) const {
    const QRect cell = list_->visualItemRect(row);
    if (!row || cell.isNull())
        return {};
    const QRect column(list_->header()->sectionViewportPosition(MessageColumn), cell.top(),
                       list_->columnWidth(MessageColumn), cell.height());
    return cellLayout(row->text(MessageColumn), hintOf(row), list_->font(), column).message;
}

// Also empty when the row is visible but has no hint.
QRect BuildPane::hintRect(const QTreeWidgetItem* row) const {
    const QRect cell = list_->visualItemRect(row);
    if (!row || cell.isNull())
        return {};
    const QRect column(list_->header()->sectionViewportPosition(MessageColumn), cell.top(),
                       list_->columnWidth(MessageColumn), cell.height());
    return cellLayout(row->text(MessageColumn), hintOf(row), list_->font(), column).hint;
}

// Does nothing for a row without a place or while onJump is unset. It is not connected to changes
// of the current item, so the selection showResult() makes does not move the editor.
void BuildPane::jump(QTreeWidgetItem* row) {
    if (const auto place = placeOf(row); place && onJump)
        onJump(place->first, place->second);
}

} // namespace studio
