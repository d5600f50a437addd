/*
 * The view edits a form by editing its source text: design_ parses the pane's text into a table of
 * rows, and a mouse, key, list or dialog action asks design_ for a DesignChange. make() writes
 * that change into the pane's document, reads the text again and so refreshes the lists and asks
 * for a drawing. A separate host process draws the table and answers with a picture and each
 * control's pixel box, which the canvas paints and hit-tests. Controls are remembered by name and
 * index, since row numbers shift with the text. One request is out at a time: pending_ marks it,
 * and dirty_ records that a newer drawing is wanted.
 */
#include "designer/design_view.h"

#include "editor/code_editor.h"
#include "editor/source_pane.h"

#include <QAction>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFontDialog>
#include <QToolBar>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cmath>

namespace studio {

namespace {

// The palette's drag and the canvas's drop must agree on this format; its data is the kind's name
// in UTF-8. Other drags are not accepted on entering the canvas because they lack it.
const char* const kKindMime = "application/x-forms-kind";

// The same key is built when the host's answer is stored and when a box is looked up, so both
// sides must spell it alike. Index 2 of cmdKey gives "cmdKey(2)", and a control outside an array
// keeps its negative index, as in "lblA(-1)".
QString keyOf(const ControlId& id) { return QStringLiteral("%1(%2)").arg(id.name).arg(id.index); }

// The JSON shape has to match what the host's assign() overloads read: plain numbers, texts and
// booleans, and a font as an object with exactly these five keys.
QJsonValue jsonOf(const FieldValue& v) {
    switch (v.kind) {
    case FieldValue::Kind::Number: return v.number;
    case FieldValue::Kind::Text: return v.text;
    case FieldValue::Kind::Boolean: return v.boolean;
    case FieldValue::Kind::Font:
        return QJsonObject{{QStringLiteral("Name"), v.font.name},
                           {QStringLiteral("Size"), v.font.size},
                           {QStringLiteral("Bold"), v.font.bold},
                           {QStringLiteral("Italic"), v.font.italic},
                           {QStringLiteral("Charset"), v.font.charset}};
    case FieldValue::Kind::None: break;
    }
    // A field without a value goes over as null, which the host turns into an empty optional
    // instead of a zero.
    return QJsonValue::Null;
}

// A value as the property list shows it.
QString shown(const FieldShape& f, const FieldValue& v) {
    switch (f.type) {
    case FieldType::Boolean: return v.boolean ? QStringLiteral("true") : QStringLiteral("false");
    // The number is padded to eight hex digits. toUpper() also raises the prefix, so the X is put
    // back: 255 becomes "0x000000ff", then "0X000000FF", then "0x000000FF".
    case FieldType::Colour: return QStringLiteral("0x%1").arg(qint64(v.number), 8, 16, QChar(u'0')).toUpper().replace(u'X', u'x');
    case FieldType::Number:
    // No value shows as an empty cell, the counterpart of parsed(), which reads an empty cell of
    // an optional field as no value.
    case FieldType::Integer: return v.kind == FieldValue::Kind::None ? QString() : QString::number(v.number, 'g', 10);
    case FieldType::Font:
        return v.kind == FieldValue::Kind::Font
                   ? QStringLiteral("%1 %2%3%4").arg(v.font.name, QString::number(v.font.size),
                                                    v.font.bold ? QStringLiteral(" 粗") : QString(),
                                                    v.font.italic ? QStringLiteral(" 斜") : QString())
                   : QStringLiteral("（窗体的字体）");
    case FieldType::Text:
    case FieldType::Picture: return v.text;
    case FieldType::Other: break;
    }
    return {};
}

// What the learner typed, as a value of the field; nothing when it is not one.
std::optional<FieldValue> parsed(const FieldShape& f, const QString& typed) {
    const QString t = typed.trimmed();
    bool ok = false;
    switch (f.type) {
    case FieldType::Text:
    // Text keeps the spaces the learner typed around it; the other types are read from the trimmed
    // copy.
    case FieldType::Picture: return FieldValue::ofText(typed);
    case FieldType::Boolean:
        if (t == u"true" || t == u"True" || t == u"是")
            return FieldValue::ofBoolean(true);
        if (t == u"false" || t == u"False" || t == u"否")
            return FieldValue::ofBoolean(false);
        return std::nullopt;
    case FieldType::Colour: {
        // Both notations are taken: "0xFF" drops its prefix and is read in base 16, "255" in base
        // 10, and both give 255. Trailing characters that are not digits clear ok and the value is
        // refused.
        const qint64 n = t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive) ? t.mid(2).toLongLong(&ok, 16) : t.toLongLong(&ok);
        return ok ? std::optional(FieldValue::ofNumber(double(n))) : std::nullopt;
    }
    case FieldType::Number:
    case FieldType::Integer: {
        if (t.isEmpty() && f.optional)
            return FieldValue();
        const double n = t.toDouble(&ok);
        return ok ? std::optional(FieldValue::ofNumber(n)) : std::nullopt;
    }
    // A font is chosen in its dialog, so no typed text counts as one.
    case FieldType::Font:
    case FieldType::Other: break;
    }
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------- the drawn form

// The form as the runtime drew it, with the chosen controls' handles over it.
// A drag moves the chosen controls' pixels with the pointer; the source
// changes once, when the button is let go.
class FormCanvas : public QWidget {
public:
    // Strong focus lets the arrow, Delete and Enter keys reach the canvas after a click or Tab.
    // Without mouse tracking, move events come only while a button is held.
    explicit FormCanvas(DesignView& view) : QWidget(&view), view_(view) {
        setFocusPolicy(Qt::StrongFocus);
        setAcceptDrops(true);
        setMouseTracking(false);
        setAccessibleName(QStringLiteral("设计中的窗体"));
    }

    // The scroll area does not resize the canvas, so adjustSize() after a drawing takes its size
    // from here. A 300 by 200 picture gets the margin added on both sides of each dimension.
    QSize sizeHint() const override {
        return view_.picture().isNull() ? QSize(320, 240) : view_.picture().size() + QSize(2 * kMargin, 2 * kMargin);
    }

    // The control at a point of the picture, the last drawn (the front) first; none for the form.
    std::optional<ControlId> controlAt(QPoint p) const {
        const QList<FormRow>& rows = view_.design().table().rows;
        // Row 0 is the form, so the loop stops before it and a miss means the form itself.
        // pixelsOf() also gives a box to a control that was not drawn, so its sign can be hit like
        // the rest.
        for (int r = int(rows.size()) - 1; r >= 1; --r) {
            const ControlId id = view_.design().idOf(r);
            if (view_.pixelsOf(id).contains(p))
                return id;
        }
        return std::nullopt;
    }

    // Painting adds this margin and the mouse handlers subtract it, so press_, band_ and the
    // control boxes are all in picture pixels. Code that mixes the two systems is off by the
    // margin.
    static constexpr int kMargin = DesignView::kCanvasMargin;

protected:
    // Painting goes from back to front: the picture, then signs, dragged pixels and handles row by
    // row, then the tab numbers, then the selection band. Nothing here changes the design; a drag
    // is shown from dragging_, grip_ and by_ alone.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Dark));
        const QPoint origin(kMargin, kMargin);
        if (view_.picture().isNull()) {
            p.setPen(palette().color(QPalette::BrightText));
            p.drawText(rect(), Qt::AlignCenter, view_.design().readOnly() ? QStringLiteral("这个窗体表设计器读不了")
                                                                          : QStringLiteral("正在画窗体…"));
            return;
        }
        p.drawImage(origin, view_.picture());
        // The controls that draw nothing (a timer) stand in a row under the form, each as a small sign.
        const QList<FormRow>& rows = view_.design().table().rows;
        for (int r = 1; r < rows.size(); ++r) {
            const ControlId id = view_.design().idOf(r);
            QRect box = view_.pixelsOf(id).translated(origin);
            if (!view_.drawn(id) && !rows[r].isMenu() && rows[r].shape->kind) {
                // A control that draws nothing on the form: its sign, the first character of its kind's name.
                p.setPen(palette().color(QPalette::Mid));
                p.setBrush(palette().color(QPalette::Base));
                p.drawRoundedRect(box.adjusted(0, 0, -1, -1), 4, 4);
                p.setPen(palette().color(QPalette::Text));
                p.drawText(box, Qt::AlignCenter, rows[r].shape->kind->chinese.left(1));
                p.setBrush(Qt::NoBrush);
            }
            if (dragging_ && view_.chosen().contains(id)) {
                // The control's own pixels, carried by the pointer.
                const QRect from = view_.pixelsOf(id);
                // The picture still holds the control at its old place, so that place is covered
                // with the colour of the pixel just left of its top edge. A control at x 40
                // samples x 39; one at the picture's left edge samples column 0.
                p.fillRect(box, view_.picture().pixelColor(from.topLeft().x() > 0 ? from.left() - 1 : 0, from.top()));
                // sized() only adds the drag's distance, so it works on this box although the
                // margin is already in it. The outline and handles below use the changed box and
                // so follow the pointer.
                box = sized(box);
                p.drawImage(box.topLeft(), view_.picture().copy(from).scaled(box.size()));
            }
            if (view_.chosen().contains(id)) {
                p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
                p.drawRect(box.adjusted(0, 0, -1, -1));
                p.setPen(Qt::NoPen);
                p.setBrush(palette().color(QPalette::Highlight));
                for (const QRect& h : handles(box))
                    p.drawRect(h);
                p.setBrush(Qt::NoBrush);
            }
        }
        if (view_.showingTabOrder()) {
            // tabOrder() gives row numbers in order, and the tag shows the place in that list,
            // counted from 0. Controls already clicked in this round get the other tag colour.
            const QList<int> order = view_.design().tabOrder();
            QFont small = font();
            small.setBold(true);
            p.setFont(small);
            for (int n = 0; n < order.size(); ++n) {
                const QRect box = view_.pixelsOf(view_.design().idOf(order[n])).translated(origin);
                const QRect tag(box.topLeft(), QSize(22, 16));
                p.fillRect(tag, view_.tabClicked_.contains(view_.design().idOf(order[n])) ? QColor(0x1565c0) : QColor(0x455a64));
                p.setPen(Qt::white);
                p.drawText(tag, Qt::AlignCenter, QString::number(n));
            }
        }
        if (band_.isValid()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
            p.drawRect(band_.normalized().translated(origin));
        }
    }

    // The order of the tests matters. A handle reaches past its control's edge, so it is tried
    // before controlAt(), which would take such a press for the form or a neighbour. Tab ordering
    // comes next and leaves the choice alone; only then is the press a choice or the start of a
    // band.
    void mousePressEvent(QMouseEvent* e) override {
        setFocus();
        const QPoint at = e->position().toPoint() - QPoint(kMargin, kMargin);
        press_ = at;
        grip_ = -1;
        // A handle of the one chosen control sizes it.
        if (view_.chosen().size() == 1) {
            const QList<QRect> hs = handles(view_.pixelsOf(view_.chosen().front()));
            // The position in the list from handles() is kept as grip_, and sized() decodes it.
            // Each 5 pixel handle is widened by 2 on every side, so it is caught within 9 pixels.
            for (int i = 0; i < hs.size(); ++i)
                if (hs[i].adjusted(-2, -2, 2, 2).contains(at))
                    grip_ = i;
        }
        if (grip_ >= 0)
            return;
        const std::optional<ControlId> hit = controlAt(at);
        if (view_.showingTabOrder()) {
            // Each control clicked goes next in the tab order.
            if (hit && !view_.tabClicked_.contains(*hit)) {
                // The control is added before the change is asked for, since the rows passed on
                // are the whole click order so far. If the change is refused it is taken out
                // again, so that it can be clicked once more.
                view_.tabClicked_.append(*hit);
                QList<int> rows;
                for (const ControlId& id : std::as_const(view_.tabClicked_))
                    rows.append(view_.design().rowOf(id));
                if (!view_.make(view_.design().setTabOrder(rows)))
                    view_.tabClicked_.removeLast();
            }
            update();
            return;
        }
        QList<ControlId> chosen = view_.chosen();
        if (!hit) {
            // With Ctrl held the earlier choice stays and the band adds to it; without Ctrl a
            // press on empty ground clears it.
            if (!(e->modifiers() & Qt::ControlModifier))
                chosen.clear();
            band_ = QRect(at, at);
        } else if (e->modifiers() & Qt::ControlModifier) {
            if (chosen.contains(*hit))
                chosen.removeAll(*hit);
            else
                chosen.append(*hit);
        } else if (!chosen.contains(*hit)) {
            // A plain press on a control that is already chosen leaves the choice as it is, so
            // that a drag starting there moves the whole group.
            chosen = {*hit};
        }
        view_.choose(chosen);
        update();
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton))
            return;
        const QPoint at = e->position().toPoint() - QPoint(kMargin, kMargin);
        // A band keeps the press point as its top left while the pointer sets its bottom right.
        // Dragged up or left, the rectangle stops being valid, and with nothing chosen the second
        // test still knows it by its corner.
        if (band_.isValid() || (band_.topLeft() == press_ && !dragging_ && grip_ < 0 && view_.chosen().isEmpty())) {
            band_.setBottomRight(at);
            update();
            return;
        }
        if (view_.chosen().isEmpty())
            return;
        // A drag begins only after 3 pixels of movement, counted across plus down, so a click with
        // a slight tremble (1 across, 1 down) moves nothing. Once begun it follows every movement,
        // even back to the start.
        if (!dragging_ && (at - press_).manhattanLength() < 3)
            return;
        dragging_ = true;
        by_ = at - press_;

        update();
    }

    void mouseReleaseEvent(QMouseEvent*) override {
        if (band_.isValid() || band_.topLeft() == press_) {
            const QRect within = band_.normalized();
            band_ = QRect();
            // A press without movement leaves a band 1 pixel wide and high, which counts as a
            // click. A larger one adds the controls it touches, not only those wholly inside it,
            // to the choice that the press left.
            if (within.width() > 2 || within.height() > 2) {
                QList<ControlId> chosen = view_.chosen();
                const QList<FormRow>& rows = view_.design().table().rows;
                for (int r = 1; r < rows.size(); ++r) {
                    const ControlId id = view_.design().idOf(r);
                    if (within.intersects(view_.pixelsOf(id)) && !chosen.contains(id))
                        chosen.append(id);
                }
                view_.choose(chosen);
            }
            update();
            return;
        }
        if (!dragging_)
            return;
        // The drag becomes one change for all the chosen controls. The boxes have to be worked out
        // before dragging_ is cleared below, because sized() returns its box unchanged when no
        // drag is on.
        const FormDesign& d = view_.design();
        const double k = view_.twipsPerPixel();
        QList<QPair<int, QRectF>> places;
        for (const ControlId& id : view_.chosen()) {
            const int r = d.rowOf(id);
            const QRectF now = d.place(r);
            if (r < 0 || !now.isValid())
                continue;
            const QRect moved = sized(view_.pixelsOf(id));
            const QRect from = view_.pixelsOf(id);
            QRectF box = now;
            // The pixel distance is turned into twips and added to the written position, and
            // snap() gets the sum. At 15 twips a pixel, 10 pixels to the right add 150 to Left
            // before snapping.
            box.moveLeft(d.snap(now.left() + (moved.left() - from.left()) * k));
            box.moveTop(d.snap(now.top() + (moved.top() - from.top()) * k));
            // A move keeps the size as written; a handle sizes onto the grid.
            if (moved.size() != from.size()) {
                // Width and height are held to at least one grid step, however far a handle was
                // pulled inwards.
                box.setWidth(std::max(double(d.grid()), d.snap(now.width() + (moved.width() - from.width()) * k)));
                box.setHeight(std::max(double(d.grid()), d.snap(now.height() + (moved.height() - from.height()) * k)));
            }
            places.append({r, box});
        }
        // The drag's state is cleared before make(), which rereads the text and repaints;
        // otherwise the new place would be painted with the old distance added again.
        dragging_ = false;
        by_ = QPoint();
        grip_ = -1;
        if (!places.isEmpty())
            view_.make(d.setPlaces(places));
        update();
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override {
        const QPoint at = e->position().toPoint() - QPoint(kMargin, kMargin);
        // On empty ground the form's own row is used. No event is named here, so addHandler()
        // settles which one is meant.
        const int r = view_.design().rowOf(controlAt(at).value_or(view_.design().idOf(0)));
        view_.make(view_.design().addHandler(r));
    }

    // Arrows move the chosen controls one step, or size them with Shift held; Enter asks for a
    // handler when exactly one is chosen. Other keys go to the base class so that they are not
    // swallowed here.
    void keyPressEvent(QKeyEvent* e) override {
        const FormDesign& d = view_.design();
        QList<int> rows;
        for (const ControlId& id : view_.chosen())
            rows.append(d.rowOf(id));
        const bool shift = e->modifiers() & Qt::ShiftModifier;
        int across = 0, down = 0;
        switch (e->key()) {
        case Qt::Key_Left: across = -1; break;
        case Qt::Key_Right: across = 1; break;
        case Qt::Key_Up: down = -1; break;
        case Qt::Key_Down: down = 1; break;
        case Qt::Key_Delete: {
            if (rows.isEmpty())
                return;
            // The change is only computed at this point, not applied, so its list of handlers that
            // hold code can be put to the learner first. Any answer but Yes drops it with the
            // source untouched.
            const DesignChange gone = d.remove(rows);
            if (gone.ok() && !gone.handlersWithCode.isEmpty() &&
                QMessageBox::question(this, QStringLiteral("删掉控件"),
                                      QStringLiteral("这些事件处理函数里有代码：%1。\n删掉控件后，这些函数会留在代码里。要删掉吗？")
                                          .arg(gone.handlersWithCode.join(QStringLiteral("、")))) != QMessageBox::Yes)
                return;
            if (view_.make(gone))
                view_.choose({});
            return;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (rows.size() == 1)
                view_.make(d.addHandler(rows.front()));
            return;
        default: QWidget::keyPressEvent(e); return;
        }
        if (rows.isEmpty())
            return;
        view_.make(shift ? d.sizeBy(rows, across, down) : d.moveBy(rows, across, down));
    }

    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasFormat(QString::fromLatin1(kKindMime)))
            e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent* e) override {
        const QString kind = QString::fromUtf8(e->mimeData()->data(QString::fromLatin1(kKindMime)));
        // The margin comes off before the scaling, since it is in pixels and is no part of the
        // form. The snapped drop point is then passed on as the new control's position.
        const QPointF at = (e->position() - QPointF(kMargin, kMargin)) * view_.twipsPerPixel();
        view_.placeKind(kind, {view_.design().snap(at.x()), view_.design().snap(at.y())});
        e->acceptProposedAction();
    }

private:
    // The eight handles around a box: corners and the middles of the sides.
    static QList<QRect> handles(const QRect& b) {
        // The order of this list is a contract with sized(): 0 to 2 run along the top from left to
        // right, 3 and 4 are the left and right middles, and 5 to 7 run along the bottom. The
        // centre is left out.
        const int s = 5;
        QList<QRect> out;
        for (int y : {b.top(), b.center().y(), b.bottom()})
            for (int x : {b.left(), b.center().x(), b.right()})
                if (!(x == b.center().x() && y == b.center().y()))
                    out.append(QRect(x - s / 2, y - s / 2, s, s));
        return out;
    }

    // A chosen control's box as the drag has it now: moved, or sized by the handle held.
    QRect sized(QRect b) const {
        if (!dragging_)
            return b;
        if (grip_ < 0)
            return b.translated(by_);
        // The handle number is split into a column and a row, each 0 to 2, where 1 means that
        // direction stays as it is. Handle 4 gives column 2, row 1, so only the right edge moves;
        // handle 5 gives column 0, row 2, the bottom left corner.
        const int column = grip_ < 3 ? grip_ : grip_ < 5 ? (grip_ == 3 ? 0 : 2) : grip_ - 5;
        const int row = grip_ < 3 ? 0 : grip_ < 5 ? 1 : 2;
        // An edge cannot pass the opposite one. QRect counts both edges as inside, so a left edge
        // stopped at right - 1 still leaves a box 2 pixels wide, which can be scaled and painted.
        if (column == 0)
            b.setLeft(std::min(b.left() + by_.x(), b.right() - 1));
        if (column == 2)
            b.setRight(std::max(b.right() + by_.x(), b.left() + 1));
        if (row == 0)
            b.setTop(std::min(b.top() + by_.y(), b.bottom() - 1));
        if (row == 2)
            b.setBottom(std::max(b.bottom() + by_.y(), b.top() + 1));
        return b;
    }

    DesignView& view_;
    // press_ is where the button went down, in picture pixels, and by_ is the pointer's distance
    // from it during a drag.
    QPoint press_, by_;
    // The index of the held handle in handles(), or -1 when the drag moves controls instead of
    // sizing one.
    int grip_ = -1;
    bool dragging_ = false;
    // The selection rectangle in picture pixels; a default QRect, which is not valid, when none is
    // being drawn.
    QRect band_;
};

// ---------------------------------------------------------------- the palette

namespace {

// The list of control kinds. It gives a kind away in two ways: as drag data for the canvas, or
// through onPlace for Enter and double-click. Both rest on the kind's name stored under
// Qt::UserRole, not on the text shown.
class Palette : public QListWidget {
public:
    explicit Palette(QWidget* parent) : QListWidget(parent) {
        setDragEnabled(true);
        setAccessibleName(QStringLiteral("控件"));
    }

protected:
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
        auto* m = new QMimeData;
        if (!items.isEmpty())
            m->setData(QString::fromLatin1(kKindMime), items.front()->data(Qt::UserRole).toString().toUtf8());
        return m;
    }
    // The list offers only this format, so its drags do not carry Qt's own item data.
    QStringList mimeTypes() const override { return {QString::fromLatin1(kKindMime)}; }

public:
    // Enter places the kind chosen, as a double-click does.
    std::function<void(QListWidgetItem*)> onPlace;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Returning here keeps the base class from handling the same key as well. Without a
        // current item or a callback the key has its usual effect.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentItem() && onPlace)
            return onPlace(currentItem());
        QListWidget::keyPressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (QListWidgetItem* item = itemAt(e->position().toPoint()); item && onPlace)
            return onPlace(item);
        QListWidget::mouseDoubleClickEvent(e);
    }
};

} // namespace

// ---------------------------------------------------------------- the view

DesignView::DesignView(SourcePane& pane, QWidget* parent) : QWidget(parent), pane_(pane) {
    setAccessibleName(QStringLiteral("设计"));
    auto* palette = new Palette(this);
    palette_ = palette;
    for (const RowShape& shape : design_.shapes().rows()) {
        // A shape without a kind has nothing to offer here, and one with a Level field is a menu
        // row.
        if (!shape.kind || shape.isForm() || shape.field(u"Level") >= 0)
            continue;  // the form itself, and the menu (its own editor)
        auto* item = new QListWidgetItem(shape.kind->chinese, palette_);
        item->setData(Qt::UserRole, shape.kind->name);
        item->setToolTip(QStringLiteral("%1（%2）：双击放到窗体上，或者拖到窗体上").arg(shape.kind->chinese, shape.type));
    }
    palette_->setMaximumWidth(140);
    palette->onPlace = [this](QListWidgetItem* item) {
        // One step in from the top left, and further for each one placed there before.
        const int step = design_.grid();
        QPointF at(step, step);
        // The place is compared exactly with each control's top left. With a grid of 120, a
        // control at (120, 120) sends the next to (240, 240). The search takes at most 20 steps
        // and then uses the place it has reached.
        for (int n = 0; n < 20; ++n) {
            bool taken = false;
            for (int r = 1; r < design_.table().rows.size(); ++r)
                if (design_.place(r).topLeft() == at)
                    taken = true;
            if (!taken)
                break;
            at += QPointF(step, step);
        }
        placeKind(item->data(Qt::UserRole).toString(), at);
    };

    canvas_ = new FormCanvas(*this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(canvas_);
    // The canvas keeps the size of the drawn form and is scrolled; stretching it to the viewport
    // would lose that.
    scroll->setWidgetResizable(false);

    properties_ = new QTableWidget(0, 3, this);
    properties_->setHorizontalHeaderLabels({QStringLiteral("属性"), QStringLiteral("值"), QStringLiteral("像素")});
    properties_->verticalHeader()->hide();
    properties_->horizontalHeader()->setStretchLastSection(false);
    properties_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    properties_->setAccessibleName(QStringLiteral("属性"));
    // This signal also comes while fillProperties() builds the cells; filling_ tells
    // propertyEdited() to ignore it then.
    connect(properties_, &QTableWidget::cellChanged, this, &DesignView::propertyEdited);
    // A colour and a font are chosen in their dialogs (a double-click, or F4 on the row).
    connect(properties_, &QTableWidget::cellDoubleClicked, this, [this](int at, int) { chooseInDialog(at); });
    auto* dialogKey = new QShortcut(QKeySequence(Qt::Key_F4), properties_);
    dialogKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(dialogKey, &QShortcut::activated, this, [this] { chooseInDialog(properties_->currentRow()); });

    events_ = new QListWidget(this);
    events_->setAccessibleName(QStringLiteral("事件"));
    events_->setToolTip(QStringLiteral("双击或按回车：写出这个事件的处理函数，并在源代码里显示它"));
    connect(events_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const QList<int> rows = chosenRows();
        // With nothing chosen the list shows the form's events, so row 0 is meant. With several
        // controls chosen the list is empty and no item can be activated.
        const int r = rows.size() == 1 ? rows.front() : 0;
        make(design_.addHandler(r, item->data(Qt::UserRole).toString()));
    });
    auto* side = new QSplitter(Qt::Vertical, this);
    side->addWidget(properties_);
    side->addWidget(events_);
    side->setStretchFactor(0, 3);
    side->setStretchFactor(1, 1);

    auto* bar = new QToolBar(this);
    bar->setAccessibleName(QStringLiteral("设计的命令"));
    addCommands(bar);

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setAccessibleName(QStringLiteral("设计的消息"));

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(palette_);
    split->addWidget(scroll);
    split->addWidget(side);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(split, 1);
    layout->addWidget(status_);

    // start() on a running timer begins its interval again, so a quick run of edits is drawn once,
    // 30 ms after the last of them.
    redraw_.setSingleShot(true);
    redraw_.setInterval(30);
    connect(&redraw_, &QTimer::timeout, this, &DesignView::sendDrawing);
    // This clock runs while a request is out. A host silent for 10 seconds is treated like one
    // that crashed: it is dropped, and a later drawing starts a new one.
    hostClock_.setSingleShot(true);
    hostClock_.setInterval(10000);
    connect(&hostClock_, &QTimer::timeout, this, [this] { hostFailed(QStringLiteral("画窗体的进程没有回应")); });
    // With an interval of 0 the reading waits until control is back in the event loop, so the
    // several changes of one edit block lead to a single reading.
    reread_.setSingleShot(true);
    reread_.setInterval(0);
    connect(&reread_, &QTimer::timeout, this, &DesignView::readDocument);
    connect(pane_.text()->document(), &QTextDocument::contentsChanged, &reread_, qOverload<>(&QTimer::start));
    // A new document when another program is shown.
    connect(pane_.text(), &QPlainTextEdit::textChanged, &reread_, qOverload<>(&QTimer::start));
    // The view is not visible yet, so this only marks it stale; showEvent() does the first real
    // reading.
    readDocument();
}

// The host is stopped while the members are still alive. dropHost() cuts its signals first, so its
// end cannot call back into a view that is being destroyed.
DesignView::~DesignView() { dropHost(); }

QTabWidget* DesignView::besideSource(SourcePane& pane, QWidget* parent) {
    auto* tabs = new QTabWidget(parent);
    tabs->setDocumentMode(true);
    tabs->addTab(&pane, QStringLiteral("源代码"));
    // On a short screen the palette, the form and the properties scroll
    // rather than make the window taller than the screen.
    auto* scroll = new QScrollArea(tabs);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    tabs->addTab(scroll, QStringLiteral("设计"));
    tabs->setTabToolTip(1, QStringLiteral("画窗体：放控件、拖动、改属性（Ctrl+Shift+D）"));
    // Made when its tab is first shown: till then it would read every change
    // of the source and start its drawing process for a form no one sees.
    auto view = [tabs, scroll, &pane]() -> DesignView* {
        // The scroll area's widget is the only record of whether the view exists yet, so later
        // calls find the same one.
        if (auto* made = dynamic_cast<DesignView*>(scroll->widget()))
            return made;
        auto* made = new DesignView(pane, scroll);
        made->onShowSource = [tabs, &pane](int position) {
            tabs->setCurrentIndex(0);
            QTextCursor c(pane.text()->document());
            // The position is kept within the document. characterCount() includes the final
            // paragraph mark, so the last place a cursor can stand is one less: an empty document
            // counts 1 and allows only 0.
            c.setPosition(std::min(position, pane.text()->document()->characterCount() - 1));
            pane.text()->setTextCursor(c);
            pane.text()->setFocus();
        };
        scroll->setWidget(made);
        made->show(); // added to a scroll area that may be showing
        return made;
    };
    auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), tabs);
    key->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(key, &QShortcut::activated, tabs, [tabs] {
        // There are exactly two tabs, so 1 - index switches between them; a third would break
        // this.
        tabs->setCurrentIndex(1 - tabs->currentIndex());
        if (tabs->currentIndex() == 0)
            tabs->currentWidget()->setFocus();
    });
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [view](int i) {
        if (i == 1)
            view()->canvas()->setFocus();
    });
    return tabs;
}

void DesignView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (stale_)
        readDocument();
}

// Brings everything the view shows in line with the source. While the view is hidden it only sets
// stale_, which saves parsing and drawing for each key typed in the source. It is called by the
// timer, by showEvent() and directly by make().
void DesignView::readDocument() {
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    stale_ = false;
    const QString text = pane_.text()->toPlainText();
    // After make() the timer still fires for the same text, and this test ends that second
    // reading. While there is no picture the test does not hold, so the same text can be sent for
    // drawing again.
    if (text == design_.text() && !picture_.isNull())
        return;
    design_.setText(text);
    // The chosen controls that are gone are no longer chosen.
    QList<ControlId> still;
    // The choice is held as names and indexes because an edit can shift the rows; each one is
    // looked up anew in the table just read.
    for (const ControlId& id : std::as_const(chosen_))
        if (design_.rowOf(id) >= 0)
            still.append(id);
    chosen_ = still;
    if (design_.readOnly())
        say(QStringLiteral("只能看：%1").arg(design_.readOnlyReason()), true);
    fillProperties();
    fillEvents();
    askDrawing();
}

// The one way for a gesture to change the choice: it renews the spoken description, both lists and
// the canvas together. The ids need not have a row; those without one are left out of the
// description.
void DesignView::choose(const QList<ControlId>& ids) {
    chosen_ = ids;
    // Read out: the chosen controls by name and kind.
    QStringList said;
    for (const ControlId& id : ids)
        if (const int r = design_.rowOf(id); r >= 0 && design_.table().rows[r].shape->kind)
            said.append(QStringLiteral("%1（%2）").arg(id.index >= 0 ? QStringLiteral("%1(%2)").arg(id.name).arg(id.index) : id.name,
                                                   design_.table().rows[r].shape->kind->chinese));
    canvas_->setAccessibleDescription(said.isEmpty() ? QStringLiteral("没有选中控件") : QStringLiteral("选中了 %1").arg(said.join(QStringLiteral("、"))));
    fillProperties();
    fillEvents();
    canvas_->update();
}

// Every design edit goes through here. A refused change or a read-only pane leaves the source
// untouched and shows the reason, and the result tells the caller whether it may go on. A change
// without edits still counts as made, and may just move the cursor in the source.
bool DesignView::make(const DesignChange& change) {
    if (!change.ok()) {
        say(change.error, true);
        return false;
    }
    if (pane_.text()->isReadOnly()) {
        say(pane_.readOnlyReason().isEmpty() ? QStringLiteral("现在没有可以改的程序") : pane_.readOnlyReason(), true);
        return false;
    }
    if (!change.edits.isEmpty()) {
        // One undo step: the edits last first, so the earlier offsets stay true.
        QTextCursor c(pane_.text()->document());
        c.beginEditBlock();
        // The offsets all refer to the text before the change, which requires the edits to be
        // listed in ascending order. With edits at 10 and 50, the one at 50 goes first and leaves
        // offset 10 where it was.
        for (auto it = change.edits.crbegin(); it != change.edits.crend(); ++it) {
            c.setPosition(it->offset);
            c.setPosition(it->offset + it->length, QTextCursor::KeepAnchor);
            c.insertText(it->text);
        }
        c.endEditBlock();
    }
    // Read at once instead of waiting for the timer, because choose() below needs the new controls
    // to have rows in the table.
    readDocument();
    if (!change.made.isEmpty())
        choose(change.made);
    say(change.summary, false);
    if (change.cursor >= 0 && onShowSource)
        onShowSource(change.cursor);
    return true;
}

QWidget* DesignView::canvas() const { return canvas_; }

void DesignView::placeKind(const QString& kind, QPointF twips) { make(design_.place(kind, twips)); }

// A control counts as drawn when the last good answer from the host gave a box for it.
bool DesignView::drawn(const ControlId& id) const { return places_.contains(keyOf(id)); }

QRect DesignView::pixelsOf(const ControlId& id) const {
    if (const auto it = places_.constFind(keyOf(id)); it != places_.constEnd())
        return *it;
    // Not drawn (a timer): a small sign in a row along the form's bottom.
    int n = 0;
    for (int r = 1; r < design_.table().rows.size(); ++r) {
        const ControlId other = design_.idOf(r);
        if (other == id)
            break;
        if (!places_.contains(keyOf(other)) && !design_.table().rows[r].isMenu())
            ++n;
    }
    const int bottom = picture_.isNull() ? 200 : picture_.height();
    // The signs are 24 pixels square and 28 apart. The third undrawn control has n = 2 and stands
    // at x 60; in a picture 200 high its top is at 172. Menu rows are not counted, so they leave
    // no gaps.
    return QRect(4 + n * 28, bottom - 28, 24, 24);
}

void DesignView::say(const QString& text, bool problem) {
    status_->setText(text);
    status_->setStyleSheet(problem ? QStringLiteral("color: #b00020;") : QString());
}

// ---------------------------------------------------------------- drawing, in the host

QString DesignView::picturesFolder() {
    // The program's pictures, copied where the host can read them (a
    // built-in program's are in the studio's resources).
    const QString from = QFileInfo(pane_.shownFile()).absolutePath();
    // A path that begins with a colon lies in the studio's Qt resources, which another process
    // cannot open. Any other folder is handed over as it is.
    if (!from.startsWith(u':'))
        return from;
    for (const FormRow& row : design_.table().rows)
        for (const WrittenField& w : row.fields)
            if (const FieldShape* f = row.shape->shape(w.name); f && f->type == FieldType::Picture && !w.value.text.isEmpty()) {
                const QString to = pictures_.filePath(w.value.text);
                // A copy that is already there is kept, so redrawing does not copy each picture
                // again.
                if (!QFileInfo::exists(to))
                    QFile::copy(from + u'/' + w.value.text, to);
            }
    return pictures_.path();
}

// Notes that a drawing is wanted, without sending anything itself. With no usable table the old
// picture and boxes are cleared, so that nothing stale can be clicked.
void DesignView::askDrawing() {
    if (design_.readOnly() || design_.table().rows.isEmpty()) {
        picture_ = QImage();
        places_.clear();
        canvas_->adjustSize();
        canvas_->update();
        return;
    }
    dirty_ = true;
    // While a request is out only dirty_ is set; takeAnswer() starts the timer again when the
    // answer is in. So many edits during a slow drawing cost one more drawing, not one each.
    if (!pending_)
        redraw_.start();
}

void DesignView::sendDrawing() {
    if (pending_ || !dirty_)
        return;
    // Cleared before the request is built, so that a change made while the host is drawing sets it
    // again and is not lost.
    dirty_ = false;
    // The host is started for the first drawing and then kept for the following ones. After
    // dropHost() the pointer is null, and the next drawing starts a fresh process here.
    if (!host_) {
        host_ = new QProcess(this);
        // The host's error output goes to the studio's own, which keeps stray messages out of the
        // JSON lines read from its standard output.
        host_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(host_, &QProcess::readyReadStandardOutput, this, &DesignView::takeAnswer);
        connect(host_, &QProcess::finished, this, [this](int, QProcess::ExitStatus) {
            if (pending_)
                hostFailed(QStringLiteral("画窗体的进程意外结束了"));
        });
        // Qt sends no finished signal for a process that never started, so that case is caught
        // separately. Later errors are left to finished and the clock.
        connect(host_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                hostFailed(QStringLiteral("画窗体的程序 forms-design-host 启动不了"));
        });
        host_->start(hostProgram_.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/forms-design-host")
                                            : hostProgram_,
                     hostArguments_);
    }
    // The whole table goes with every request, since the host builds each form anew and keeps
    // nothing of the one before.
    QJsonArray rows;
    for (const FormRow& row : design_.table().rows) {
        QJsonObject fields;
        for (const WrittenField& w : row.fields)
            fields.insert(w.name, jsonOf(w.value));
        rows.append(QJsonObject{{QStringLiteral("row"), row.shape->type}, {QStringLiteral("fields"), fields}});
    }
    const QJsonObject request{{QStringLiteral("pictures"), picturesFolder()}, {QStringLiteral("rows"), rows}};
    pending_ = true;
    hostClock_.start();
    // The host reads one request a line. Compact JSON has no line breaks of its own, and those
    // inside texts are escaped, so the added one marks the end.
    host_->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
}

void DesignView::takeAnswer() {
    // An answer with a picture can arrive in several pieces, so they are gathered until a line
    // break shows that the line is whole. Until then pending_ and the clock stay as they are.
    answer_ += host_->readAllStandardOutput();
    const int end = int(answer_.indexOf('\n'));
    if (end < 0)
        return;
    const QJsonObject a = QJsonDocument::fromJson(answer_.left(end)).object();
    answer_.remove(0, end + 1);
    pending_ = false;
    hostClock_.stop();
    if (a.value(QStringLiteral("ok")).toBool()) {
        picture_ = QImage::fromData(QByteArray::fromBase64(a.value(QStringLiteral("png")).toString().toLatin1()), "PNG");
        places_.clear();
        for (const QJsonValue& v : a.value(QStringLiteral("controls")).toArray()) {
            const QJsonObject c = v.toObject();
            // An index missing from the answer would be read as 0; the host writes one for every
            // control it lists.
            places_.insert(keyOf({c.value(QStringLiteral("name")).toString(), c.value(QStringLiteral("index")).toInt()}),
                           QRect(c.value(QStringLiteral("x")).toInt(), c.value(QStringLiteral("y")).toInt(),
                                 c.value(QStringLiteral("w")).toInt(), c.value(QStringLiteral("h")).toInt()));
        }
        // The text may have changed since it was drawn, to one without a table.
        const double clientWidth =
            design_.table().rows.empty() ? 0 : design_.table().rows.front().value(u"ClientWidth").number;
        // The scale comes from the form's written client width: 4800 twips drawn 320 pixels wide
        // gives 15. If either is missing or 0 the last scale stays, as the canvas and the pixel
        // column divide or multiply by it.
        if (picture_.width() > 0 && clientWidth > 0)
            twipsPerPixel_ = clientWidth / picture_.width();
        const QJsonArray problems = a.value(QStringLiteral("problems")).toArray();
        if (!problems.isEmpty())
            say(problems.first().toString(), true);
    } else {
        // The last good picture and its boxes are kept, so the learner can go on working on them
        // while the message explains the failure.
        say(QStringLiteral("窗体画不出来：%1").arg(a.value(QStringLiteral("error")).toString()), true);
    }
    canvas_->adjustSize();
    canvas_->update();
    // If the design changed in the meantime this picture is already old, so another drawing is
    // started and onDrawn waits for that one.
    if (dirty_)
        redraw_.start();
    else if (onDrawn)
        onDrawn();
}

void DesignView::dropHost() {
    pending_ = false;
    hostClock_.stop();
    // A half-received line from the old process would otherwise be joined to the first answer of
    // the next.
    answer_.clear();
    if (host_) {
        // Cutting the signals before the kill keeps the process's end from being reported as a
        // failure.
        host_->disconnect(this);
        host_->kill();
        host_->waitForFinished(1000);
        // This can run inside one of the process's own signals, by way of hostFailed(), so the
        // object is deleted later and not on the spot.
        host_->deleteLater();
        host_ = nullptr;
    }
}

// Does not try again by itself, since a form that brings the host down would do so each time; the
// next change asks for a drawing. onDrawn is still called, so whoever waits for the end of the
// drawing hears of it.
void DesignView::hostFailed(const QString& why) {
    dropHost();
    say(QStringLiteral("%1；改一下窗体再试").arg(why), true);
    canvas_->update();
    if (onDrawn)
        onDrawn();
}

// ---------------------------------------------------------------- the property list

void DesignView::fillProperties() {
    filling_ = true;
    properties_->setRowCount(0);
    // One chosen control shows its own fields, none shows the form's, and several give -1, which
    // leaves the list empty.
    const int r = chosen_.size() == 1 ? design_.rowOf(chosen_.front()) : chosen_.isEmpty() ? 0 : -1;
    if (r >= 0 && r < design_.table().rows.size()) {
        const FormRow& row = design_.table().rows[r];
        for (const FieldShape& f : row.shape->fields) {
            if (f.name == u"Index" || f.type == FieldType::Other)
                continue;
            const int at = properties_->rowCount();
            properties_->insertRow(at);
            auto* name = new QTableWidgetItem(f.name);
            name->setFlags(Qt::ItemIsEnabled);
            if (f.property)
                name->setToolTip(f.property->sentence);
            properties_->setItem(at, 0, name);
            const FieldValue v = row.value(f.name);
            auto* value = new QTableWidgetItem;
            if (f.type == FieldType::Boolean) {
                value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                value->setCheckState(v.boolean ? Qt::Checked : Qt::Unchecked);
            } else {
                value->setText(shown(f, v));
                value->setFlags(f.type == FieldType::Font ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsEditable);
            }
            value->setData(Qt::AccessibleTextRole, QStringLiteral("%1 的值").arg(f.name));
            properties_->setItem(at, 1, value);
            auto* pixels = new QTableWidgetItem;
            pixels->setFlags(Qt::ItemIsEnabled);
            // Only a Number field that holds a number is shown in pixels as well: 1500 twips at 15
            // a pixel is 100. Integers and colours are not lengths and get an empty cell.
            if (f.type == FieldType::Number && v.kind == FieldValue::Kind::Number)
                pixels->setText(QString::number(std::lround(v.number / twipsPerPixel_)));
            properties_->setItem(at, 2, pixels);
        }
    }
    properties_->resizeColumnToContents(0);
    filling_ = false;
}

void DesignView::propertyEdited(int at, int column) {
    // Edits count only in the value column, and only when the learner made them; filling the list
    // sends the same signal.
    if (filling_ || column != 1)
        return;
    const int r = chosen_.size() == 1 ? design_.rowOf(chosen_.front()) : 0;
    if (r < 0 || r >= design_.table().rows.size())
        return;
    const QString field = properties_->item(at, 0)->text();
    const FieldShape* f = design_.table().rows[r].shape->shape(field);
    QTableWidgetItem* item = properties_->item(at, 1);
    if (!f || !item)
        return;
    const std::optional<FieldValue> v = f->type == FieldType::Boolean
                                            ? std::optional(FieldValue::ofBoolean(item->checkState() == Qt::Checked))
                                            : parsed(*f, item->text());
    bool made = false;
    if (!v)
        say(QStringLiteral("%1 要的不是这样的值").arg(field), true);
    else if (field == u"Name") {
        // Read before make(), because the rename replaces the text and the old id then finds no
        // row. The choice goes by name, so it is set again from the new name and this index.
        const ControlId was = design_.idOf(r);
        made = make(design_.rename(r, v->text));
        if (made && r > 0)
            chosen_ = {{v->text, was.index}};
    } else
        made = make(design_.setField({r}, field, *v));
    // After a refusal the cell still holds what was typed. The list is refilled from the table
    // once this signal has returned.
    if (!made)
        QTimer::singleShot(0, this, &DesignView::fillProperties);  // the value as it stands again
}

} // namespace studio

namespace studio {

// ---------------------------------------------------------------- events and commands

QList<int> DesignView::chosenRows() const {
    // Rows come in the order in which the controls were chosen, not in table order, and align()
    // relies on that for its reference. Ids without a row are left out, so the result can be
    // shorter than the choice.
    QList<int> rows;
    for (const ControlId& id : chosen_)
        if (const int r = design_.rowOf(id); r >= 0)
            rows.append(r);
    return rows;
}

void DesignView::fillEvents() {
    events_->clear();
    const QList<int> rows = chosenRows();
    if (rows.size() > 1 || design_.table().rows.isEmpty())
        return;
    const int r = rows.isEmpty() ? 0 : rows.front();
    const FormRow& row = design_.table().rows[r];
    if (!row.shape->kind)
        return;
    // Collects the names of the handlers that exist for this row, so that each event can be marked
    // as written by comparing the name its handler would have.
    QSet<QString> written;
    for (const HandlerDefinition& h : design_.handlersOf(r))
        written.insert(h.name);
    for (const DeclaredCall& e : row.shape->kind->events) {
        const QString handler = design_.handlerName(r, e.name);
        auto* item = new QListWidgetItem(written.contains(handler) ? QStringLiteral("✓ %1").arg(e.name) : e.name, events_);
        // The bare event name is stored because the text shown may carry a tick in front;
        // addHandler() is given this one.
        item->setData(Qt::UserRole, e.name);
        item->setToolTip(e.sentence);
        item->setData(Qt::AccessibleTextRole, written.contains(handler) ? QStringLiteral("%1，已经写了 %2").arg(e.name, handler)
                                                                        : e.name);
    }
}

// The actions made by addCommands() are direct children of the view, while those that belong to
// inner widgets are not, which is how the two are told apart.
QList<QAction*> DesignView::commands() const { return findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly); }

void DesignView::addCommands(QWidget* bar) {
    auto add = [&](const QString& text, const QKeySequence& key, auto what) {
        auto* a = new QAction(text, this);
        a->setShortcut(key);
        // The keys work only while the focus is inside the view, so Ctrl+C and Ctrl+V keep their
        // usual meaning in the source editor.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        a->setToolTip(QStringLiteral("%1（%2）").arg(text, key.toString(QKeySequence::NativeText)));
        connect(a, &QAction::triggered, this, what);
        addAction(a);
        bar->addAction(a);
    };
    add(QStringLiteral("复制"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] {
        // With nothing chosen the earlier copy stays, so it can still be pasted.
        if (!chosenRows().isEmpty()) {
            clip_ = design_.copy(chosenRows());
            say(QStringLiteral("复制了 %1 个控件").arg(clip_.rows.size()), false);
        }
    });
    add(QStringLiteral("粘贴"), QKeySequence(Qt::CTRL | Qt::Key_V), [this] { make(design_.paste(clip_, false)); });
    add(QStringLiteral("粘贴为数组元素"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
        [this] { make(design_.paste(clip_, true)); });
    add(QStringLiteral("全选"), QKeySequence(Qt::CTRL | Qt::Key_A), [this] {
        QList<ControlId> all;
        // Starts after the form's row and leaves the menus out, since they have no place on the
        // form to move or align.
        for (int r = 1; r < design_.table().rows.size(); ++r)
            if (!design_.table().rows[r].isMenu())
                all.append(design_.idOf(r));
        choose(all);
    });
    add(QStringLiteral("移到最前"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight), [this] { make(design_.bringToFront(chosenRows())); });
    add(QStringLiteral("移到最后"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), [this] { make(design_.sendToBack(chosenRows())); });
    add(QStringLiteral("Tab 顺序"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), [this] { showTabOrder(!tabOrdering_); });
    add(QStringLiteral("菜单"), QKeySequence(Qt::CTRL | Qt::Key_E), [this] { editMenu(); });
    add(QStringLiteral("左边对齐"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left), [this] { align(0); });
    add(QStringLiteral("顶端对齐"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Up), [this] { align(1); });
    add(QStringLiteral("一样大"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), [this] { align(2); });
}

// The chosen controls lined up with the first chosen: its left edge (0),
// its top (1), or its size (2).
void DesignView::align(int edge) {
    const QList<int> rows = chosenRows();
    if (rows.size() < 2) {
        say(QStringLiteral("先选中两个以上的控件（Ctrl+单击）"), true);
        return;
    }
    const QRectF first = design_.place(rows.front());
    QList<QPair<int, QRectF>> places;
    // The first chosen is the model and stays as it is. With its Left at 600, aligning left sets
    // Left to 600 on the others and keeps their Top and size. A control without a valid place is
    // passed over, and all the moves make one change.
    for (int r : rows.mid(1)) {
        QRectF b = design_.place(r);
        if (!b.isValid() || !first.isValid())
            continue;
        if (edge == 0)
            b.moveLeft(first.left());
        else if (edge == 1)
            b.moveTop(first.top());
        else
            b.setSize(first.size());
        places.append({r, b});
    }
    make(design_.setPlaces(places));
}

} // namespace studio

namespace studio {

// The number holds red in its lowest byte, then green, then blue, the reverse of the usual hex
// notation. 0xFF8000 gives red 0, green 128, blue 255; bits above the lowest 24 are ignored.
QColor DesignView::colourOf(double bgr) {
    const auto n = static_cast<quint32>(bgr);
    return QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
}

// The inverse of colourOf(): red 0, green 128 and blue 255 make 0xFF8000 again. Transparency is
// not kept.
double DesignView::bgrOf(const QColor& c) { return double(quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16); }

// Serves both a double-click on any cell and F4, where the row is -1 if there is none. Fields that
// are neither colour nor font fall through without effect.
void DesignView::chooseInDialog(int at) {
    const QList<int> rows = chosenRows();
    const int r = rows.size() == 1 ? rows.front() : rows.isEmpty() ? 0 : -1;
    if (r < 0 || at < 0 || at >= properties_->rowCount() || r >= design_.table().rows.size())
        return;
    const FormRow& row = design_.table().rows[r];
    const QString field = properties_->item(at, 0)->text();
    const FieldShape* f = row.shape->shape(field);
    if (!f)
        return;
    const FieldValue v = row.value(field);
    if (f->type == FieldType::Colour) {
        const QColor c = QColorDialog::getColor(colourOf(v.number), this, QStringLiteral("%1 的颜色").arg(field));
        // Cancelling the dialog returns an invalid colour, and then nothing is written.
        if (c.isValid())
            make(design_.setField({r}, field, FieldValue::ofNumber(bgrOf(c))));
    } else if (f->type == FieldType::Font) {
        const FontValue now = v.kind == FieldValue::Kind::Font ? v.font : design_.shapes().defaultFont();
        QFont start(now.name);
        start.setPointSizeF(now.size > 0 ? now.size : 9);
        start.setBold(now.bold);
        start.setItalic(now.italic);
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, start, this, QStringLiteral("%1 的字体").arg(row.name()));
        if (!ok)
            return;
        // Begins as a copy of the present font, so the charset, which the dialog's result is not
        // asked for, survives the change.
        FontValue font = now;
        font.name = chosen.family();
        font.size = chosen.pointSizeF();
        font.bold = chosen.bold();
        font.italic = chosen.italic();
        make(design_.setField({r}, field, FieldValue::ofFont(font)));
    }
}

} // namespace studio

namespace studio {

void DesignView::showTabOrder(bool on) {
    tabOrdering_ = on;
    // Cleared on entering and on leaving, so each round counts its clicks from the start. Orders
    // already set by earlier clicks are in the source and stay.
    tabClicked_.clear();
    say(on ? QStringLiteral("按 Tab 键的次序：依次单击控件，把它们排在最前面；再按 Ctrl+Shift+T 结束") : QString(), false);
    canvas_->update();
}

} // namespace studio

namespace studio {

namespace {
// fillMenu() and menuOf() address these columns by number, 0 to 5, so a changed order here has to
// be followed in both.
const QStringList& menuColumns() {
    static const QStringList columns = {QStringLiteral("标题"), QStringLiteral("名字"), QStringLiteral("级别"),
                                        QStringLiteral("勾选"), QStringLiteral("可用"), QStringLiteral("可见")};
    return columns;
}

QTableWidgetItem* tick(bool on) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}
} // namespace

void DesignView::fillMenu(QTableWidget& table, const QList<MenuEntry>& entries) {
    table.setColumnCount(int(menuColumns().size()));
    table.setHorizontalHeaderLabels(menuColumns());
    table.setRowCount(0);
    for (const MenuEntry& e : entries) {
        const int r = table.rowCount();
        table.insertRow(r);
        table.setItem(r, 0, new QTableWidgetItem(e.caption));
        table.setItem(r, 1, new QTableWidgetItem(e.name));
        table.setItem(r, 2, new QTableWidgetItem(QString::number(e.level)));
        table.setItem(r, 3, tick(e.checked));
        table.setItem(r, 4, tick(e.enabled));
        table.setItem(r, 5, tick(e.visible));
        // The entry's original row and index travel unseen with the caption cell. After items are
        // moved or renamed, menuOf() can still tell which existing row each line stands for.
        table.item(r, 0)->setData(Qt::UserRole, e.row);
        table.item(r, 0)->setData(Qt::UserRole + 1, e.index);
    }
}

// Reads the table back into entries, and is also the first half of adding and shifting: read,
// change the list, fill again. A missing cell gets a default: row and index -1, level 1, not
// checked, but enabled and visible.
QList<MenuEntry> DesignView::menuOf(const QTableWidget& table, const QList<MenuEntry>&) {
    QList<MenuEntry> out;
    for (int r = 0; r < table.rowCount(); ++r) {
        MenuEntry e;
        const QVariant row = table.item(r, 0) ? table.item(r, 0)->data(Qt::UserRole) : QVariant();
        e.row = row.isValid() ? row.toInt() : -1;
        const QVariant index = table.item(r, 0) ? table.item(r, 0)->data(Qt::UserRole + 1) : QVariant();
        e.index = index.isValid() ? index.toInt() : -1;
        e.caption = table.item(r, 0) ? table.item(r, 0)->text() : QString();
        e.name = table.item(r, 1) ? table.item(r, 1)->text().trimmed() : QString();
        // Text that is not a whole number becomes level 0, a title on the menu bar.
        e.level = table.item(r, 2) ? table.item(r, 2)->text().toInt() : 1;
        e.checked = table.item(r, 3) && table.item(r, 3)->checkState() == Qt::Checked;
        e.enabled = !table.item(r, 4) || table.item(r, 4)->checkState() == Qt::Checked;
        e.visible = !table.item(r, 5) || table.item(r, 5)->checkState() == Qt::Checked;
        out.append(e);
    }
    return out;
}

void DesignView::editMenu() {
    if (design_.readOnly()) {
        say(QStringLiteral("只能看：%1").arg(design_.readOnlyReason()), true);
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("菜单编辑器"));
    auto* table = new QTableWidget(&dialog);
    table->setAccessibleName(QStringLiteral("菜单项"));
    const QList<MenuEntry> was = design_.menu();
    fillMenu(*table, was);
    auto* addItem = new QPushButton(QStringLiteral("加一项"), &dialog);
    auto* removeItem = new QPushButton(QStringLiteral("删掉这项"), &dialog);
    auto* up = new QPushButton(QStringLiteral("上移"), &dialog);
    auto* down = new QPushButton(QStringLiteral("下移"), &dialog);
    connect(addItem, &QPushButton::clicked, &dialog, [table] {
        QList<MenuEntry> now = menuOf(*table, {});
        MenuEntry e;
        // The very first entry has to be a title on the bar; later ones start as items below one.
        e.level = now.isEmpty() ? 0 : 1;
        e.caption = QStringLiteral("新菜单项");
        QStringList taken;
        for (const MenuEntry& m : now)
            taken.append(m.name);
        // Counts up to the first free name: with mnuItem1 and mnuItem2 taken, the new one is
        // mnuItem3. Only names in this table are compared.
        for (int n = 1;; ++n)
            if (!taken.contains(QStringLiteral("mnuItem%1").arg(n))) {
                e.name = QStringLiteral("mnuItem%1").arg(n);
                break;
            }
        now.append(e);
        fillMenu(*table, now);
        table->setCurrentCell(int(now.size()) - 1, 0);
    });
    connect(removeItem, &QPushButton::clicked, &dialog, [table] {
        if (table->currentRow() >= 0)
            table->removeRow(table->currentRow());
    });
    auto shift = [table](int by) {
        QList<MenuEntry> now = menuOf(*table, {});
        const int r = table->currentRow();
        // Nothing happens without a current row or when the move would leave the table, as for row
        // 0 moved up. Just the one line changes places; items below a title do not go with it.
        if (r < 0 || r + by < 0 || r + by >= now.size())
            return;
        now.swapItemsAt(r, r + by);
        fillMenu(*table, now);
        table->setCurrentCell(r + by, 0);
    };
    connect(up, &QPushButton::clicked, &dialog, [shift] { shift(-1); });
    connect(down, &QPushButton::clicked, &dialog, [shift] { shift(1); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // The lambda holds the locals by reference, which works because exec() below does not return
    // before the dialog closes. The change is checked first, so an error is shown over the dialog
    // with the learner's entries still in it.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const DesignChange change = design_.setMenu(menuOf(*table, was));
        if (!change.ok()) {
            QMessageBox::warning(&dialog, QStringLiteral("菜单编辑器"), change.error);
            return;  // stays open to be put right
        }
        make(change);
        dialog.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {addItem, removeItem, up, down})
        side->addWidget(b);
    side->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(table, 1);
    row->addLayout(side);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("级别 0 是菜单栏上的标题，1 是它下面的项；标题写 - 是一条分隔线"), &dialog));
    layout->addLayout(row, 1);
    layout->addWidget(buttons);
    dialog.resize(620, 360);
    dialog.exec();
}

} // namespace studio
