// The 设计 view on a real source pane: the form drawn by the design host,
// controls placed from the palette, dragged with the real mouse events and
// set in the property list, each change in the source as one undo step.
#include <QApplication>
#include <QAction>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QDeadlineTimer>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "designer/design_view.h"
#include "editor/code_editor.h"
#include "editor/source_pane.h"
#include "programs/learner_store.h"

namespace {

using namespace studio;

std::string str(const QString& s) { return s.toStdString(); }

class DesignViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        store = std::make_unique<LearnerStore>(tmp.path());
        ASSERT_TRUE(store->create(QStringLiteral("Mine")));
        pane = std::make_unique<SourcePane>(*store);
        ASSERT_TRUE(pane->showOwnProgram(QStringLiteral("Mine")));
        view = std::make_unique<DesignView>(*pane);
        view->resize(900, 600);
        view->show();
        view->onDrawn = [this] { ++drawn; };
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_TRUE(waitDrawn()) << str(view->status()->text());
    }
    void TearDown() override {
        view.reset();
        pane.reset();
    }

    // Until the drawing asked for is back (generous: the host starts once, under the sanitizers too).
    bool waitDrawn() {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && (view->drawing() || view->picture().isNull()))
            QTest::qWait(10);
        return !view->drawing() && !view->picture().isNull();
    }
    QString source() const { return pane->text()->toPlainText(); }
    QPoint onCanvas(QPoint pixel) const { return pixel + QPoint(DesignView::kCanvasMargin, DesignView::kCanvasMargin); }

    QTemporaryDir tmp;
    std::unique_ptr<LearnerStore> store;
    std::unique_ptr<SourcePane> pane;
    std::unique_ptr<DesignView> view;
    int drawn = 0;
};

TEST_F(DesignViewTest, TheFormIsDrawnByTheRuntimeWithItsControlsWhereTheTableSays) {
    const FormDesign& d = view->design();
    ASSERT_FALSE(d.readOnly()) << str(d.readOnlyReason());
    // The new program's form and its button, in pixels of the twips the rows give.
    const FormRow& form = d.table().rows.front();
    EXPECT_EQ(view->picture().width(), qRound(form.value(u"ClientWidth").number / 15));
    const ControlId button{QStringLiteral("Command1"), -1};
    const QRectF twips = d.place(d.rowOf(button));
    EXPECT_EQ(view->pixelsOf(button), QRect(qRound(twips.left() / 15), qRound(twips.top() / 15),
                                             qRound(twips.width() / 15), qRound(twips.height() / 15)));
    // The button's face is drawn there: not the form's colour at its centre.
    const QPoint centre = view->pixelsOf(button).center();
    EXPECT_NE(view->picture().pixelColor(centre + QPoint(0, view->pixelsOf(button).height() / 2 - 1)),
              view->picture().pixelColor(2, 2));
}

TEST_F(DesignViewTest, APaletteDoubleClickPlacesAControlAndUndoTakesItBackWhole) {
    const QString before = source();
    QListWidget* palette = view->palette();
    QListWidgetItem* label = nullptr;
    for (int i = 0; i < palette->count(); ++i)
        if (palette->item(i)->data(Qt::UserRole).toString() == u"Label")
            label = palette->item(i);
    ASSERT_NE(label, nullptr);
    // Every kind but the form and the menu, by its Chinese name.
    EXPECT_FALSE(label->text().isEmpty());
    EXPECT_NE(label->text(), QStringLiteral("Label"));
    const QRect at = palette->visualItemRect(label);
    QTest::mouseDClick(palette->viewport(), Qt::LeftButton, {}, at.center());
    ASSERT_TRUE(source().contains(QStringLiteral("row::Label{.Name = \"Label1\""))) << str(source());
    EXPECT_TRUE(source().contains(QStringLiteral("Get<Label>(\"Label1\")")));
    ASSERT_EQ(view->chosen(), (QList<ControlId>{{QStringLiteral("Label1"), -1}}));
    ASSERT_TRUE(waitDrawn());
    EXPECT_TRUE(view->pixelsOf({QStringLiteral("Label1"), -1}).isValid());
    pane->text()->undo();
    EXPECT_EQ(source(), before);
    pane->text()->redo();
    EXPECT_TRUE(source().contains(QStringLiteral("\"Label1\"")));
}

TEST_F(DesignViewTest, ADragMovesTheChosenControlOnTheGridAndTheSourceFollows) {
    const ControlId button{QStringLiteral("Command1"), -1};
    const FormDesign& d = view->design();
    const QRectF was = d.place(d.rowOf(button));
    const QRect px = view->pixelsOf(button);
    QWidget* canvas = view->canvas();
    const QPoint from = onCanvas(px.center());
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    ASSERT_EQ(view->chosen(), QList<ControlId>{button});
    // Forty pixels right and eight down: 600 and 120 twips, on the grid.
    for (int step = 1; step <= 4; ++step) {
        QMouseEvent move(QEvent::MouseMove, from + QPoint(10 * step, 2 * step), canvas->mapToGlobal(from + QPoint(10 * step, 2 * step)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(40, 8));
    const QRectF now = view->design().place(view->design().rowOf(button));
    EXPECT_EQ(now.left(), view->design().snap(was.left() + 600));
    EXPECT_EQ(now.top(), view->design().snap(was.top() + 120));
    EXPECT_EQ(now.size(), was.size());
    EXPECT_TRUE(source().contains(QStringLiteral(".Left = %1").arg(now.left())));
    // Arrow keys move by a grid step, Shift+arrows size; one undo each.
    QTest::keyClick(canvas, Qt::Key_Right);
    EXPECT_EQ(view->design().place(view->design().rowOf(button)).left(), now.left() + 120);
    QTest::keyClick(canvas, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view->design().place(view->design().rowOf(button)).height(), view->design().snap(now.height()) + 120);
    pane->text()->undo();
    pane->text()->undo();
    QApplication::processEvents();
    EXPECT_EQ(view->design().place(view->design().rowOf(button)), now);
}

TEST_F(DesignViewTest, ThePropertyListSetsAFieldAndRefusesAValueThatDoesNotFit) {
    const ControlId button{QStringLiteral("Command1"), -1};
    view->choose({button});
    QTableWidget* list = view->properties();
    auto rowOf = [&](const QString& field) {
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text() == field)
                return r;
        return -1;
    };
    const int caption = rowOf(QStringLiteral("Caption"));
    ASSERT_GE(caption, 0);
    list->item(caption, 1)->setText(QStringLiteral("开始"));
    EXPECT_TRUE(source().contains(QStringLiteral(".Caption = \"开始\""))) << str(source());
    // Twips with the pixels beside.
    const int width = rowOf(QStringLiteral("Width"));
    ASSERT_GE(width, 0);
    EXPECT_EQ(list->item(width, 2)->text().toDouble() * 15, list->item(width, 1)->text().toDouble());
    // Not a number: refused, said, the value as it stands shown again.
    const QString before = source();
    list->item(width, 1)->setText(QStringLiteral("宽"));
    EXPECT_EQ(source(), before);
    EXPECT_FALSE(view->status()->text().isEmpty());
    QTest::qWait(0);
    EXPECT_NE(list->item(rowOf(QStringLiteral("Width")), 1)->text(), QStringLiteral("宽"));
    // A rename renames the member and the handler too.
    list->item(rowOf(QStringLiteral("Name")), 1)->setText(QStringLiteral("cmdStart"));
    EXPECT_TRUE(source().contains(QStringLiteral("Get<CommandButton>(\"cmdStart\")"))) << str(source());
    EXPECT_TRUE(source().contains(QStringLiteral("cmdStart_Click")));
    EXPECT_EQ(view->chosen(), (QList<ControlId>{{QStringLiteral("cmdStart"), -1}}));
}

TEST_F(DesignViewTest, ADoubleClickOnAControlWritesItsHandlerAndShowsTheCursorInIt) {
    // The new program's button has its Click already: a new check box gets its own.
    view->placeKind(QStringLiteral("CheckBox"), {120, 120});
    ASSERT_TRUE(waitDrawn());
    const ControlId box = view->chosen().front();
    int shownAt = -1;
    view->onShowSource = [&](int position) { shownAt = position; };
    QTest::mouseDClick(view->canvas(), Qt::LeftButton, {}, onCanvas(view->pixelsOf(box).center()));
    const QString handler = box.name + QStringLiteral("_Click");
    ASSERT_TRUE(source().contains(QStringLiteral("void %1()").arg(handler))) << str(source());
    ASSERT_GE(shownAt, 0);
    EXPECT_GT(shownAt, source().indexOf(QStringLiteral("void %1()").arg(handler)));
}

// The commands on several chosen controls, by their keys: copy and paste
// (a new control, or an element of an array), align and same size, front
// and back; each one undo step.
TEST_F(DesignViewTest, TheCommandsWorkByTheirKeysOnTheChosenControls) {
    QWidget* canvas = view->canvas();
    canvas->setFocus();
    const ControlId button{QStringLiteral("Command1"), -1};
    view->choose({button});
    QTest::keyClick(canvas, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(canvas, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(source().contains(QStringLiteral("row::CommandButton{.Name = \"Command2\""))) << str(source());
    view->choose({button});
    QTest::keyClick(canvas, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(source().contains(QStringLiteral(".Name = \"Command1\", .Index = 1"))) << str(source());
    EXPECT_TRUE(source().contains(QStringLiteral("Array<CommandButton>(\"Command1\")"))) << str(source());
    // Command2 lined up with Command1(0), then the same size.
    const FormDesign& d = view->design();
    const ControlId first{QStringLiteral("Command1"), 0}, second{QStringLiteral("Command2"), -1};
    view->setField(second, QStringLiteral("Width"), 2400);
    view->choose({first, second});
    QTest::keyClick(canvas, Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(d.place(d.rowOf(second)).left(), d.place(d.rowOf(first)).left());
    QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(d.place(d.rowOf(second)).size(), d.place(d.rowOf(first)).size());
    // Sent to the back: its row first after the form's.
    view->choose({second});
    QTest::keyClick(canvas, Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(d.rowOf(second), 1);
    QTest::keyClick(canvas, Qt::Key_BracketRight, Qt::ControlModifier);
    EXPECT_EQ(d.rowOf(second), d.table().rows.size() - 1);
    // Ctrl+A chooses every control.
    QTest::keyClick(canvas, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->chosen().size(), d.table().rows.size() - 1);
    for (QAction* a : view->commands())
        EXPECT_FALSE(a->shortcut().isEmpty()) << str(a->text());
}

// The events of the chosen control, a written one ticked; activating
// another writes its handler.
TEST_F(DesignViewTest, TheEventListShowsTheWrittenHandlersAndWritesAnother) {
    view->choose({{QStringLiteral("Command1"), -1}});
    QListWidget* events = view->events();
    ASSERT_GT(events->count(), 1);
    QListWidgetItem* click = nullptr;
    QListWidgetItem* other = nullptr;
    for (int i = 0; i < events->count(); ++i)
        (events->item(i)->data(Qt::UserRole).toString() == u"Click" ? click : other) = events->item(i);
    ASSERT_NE(click, nullptr);
    EXPECT_TRUE(click->text().startsWith(QStringLiteral("✓")));
    ASSERT_NE(other, nullptr);
    const QString event = other->data(Qt::UserRole).toString();
    emit events->itemActivated(other);
    EXPECT_TRUE(source().contains(QStringLiteral("void Command1_%1(").arg(event))) << str(source());
    EXPECT_TRUE(source().contains(QStringLiteral("Handle(Command1.%1").arg(event))) << str(source());
}

// A host that dies or hangs leaves the view answering: it says so, and the
// next drawing starts a host again.
TEST_F(DesignViewTest, AHostThatDiesOrHangsIsSaidAndTheNextDrawingStartsAnother) {
    const struct {
        const char* script;
        const char* says;
    } hosts[] = {
        {"read line; exit 3", "意外结束"},
        {"read line; sleep 30", "没有回应"},
        {"exit 0", "意外结束"},
    };
    int width = 1800;
    for (const auto& h : hosts) {
        SCOPED_TRACE(h.script);
        view->setHost(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(h.script)}, 1500);
        drawn = 0;
        view->redraw();
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && drawn == 0)
            QTest::qWait(10);
        EXPECT_FALSE(view->drawing());
        EXPECT_TRUE(view->status()->text().contains(QString::fromUtf8(h.says))) << str(view->status()->text());
        // Still answering: a change is made and in the source.
        view->choose({{QStringLiteral("Command1"), -1}});
        width += 120;
        EXPECT_TRUE(view->setField({QStringLiteral("Command1"), -1}, QStringLiteral("Width"), width));
        EXPECT_TRUE(source().contains(QStringLiteral(".Width = %1").arg(width)));
    }
    // The real host again draws.
    view->setHost(QString(), {}, 10000);
    view->redraw();
    ASSERT_TRUE(waitDrawn());
    EXPECT_EQ(view->pixelsOf({QStringLiteral("Command1"), -1}).width(), width / 15);
}

// A colour chosen in the dialog is written as the rows write colours, blue
// first: 0x00BBGGRR.
TEST_F(DesignViewTest, AColourChosenInTheDialogIsWrittenBlueGreenRed) {
    view->choose({{QStringLiteral("Command1"), -1}});
    QTableWidget* list = view->properties();
    int back = -1;
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, 0)->text() == u"BackColor")
            back = r;
    ASSERT_GE(back, 0);
    bool answered = false;
    QTimer::singleShot(0, [&] {
        QDeadlineTimer deadline(10000);
        QColorDialog* dialog = nullptr;
        while (!deadline.hasExpired() && !(dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())))
            QTest::qWait(10);
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
        dialog->accept();
        answered = true;
    });
    emit list->cellDoubleClicked(back, 1);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(source().contains(QStringLiteral(".BackColor = 0x00563412"))) << str(source());
    EXPECT_EQ(DesignView::colourOf(0x00563412), QColor(0x12, 0x34, 0x56));
}

// The tab order set by clicking the controls in turn while it is shown.
TEST_F(DesignViewTest, ClickingControlsInTurnSetsTheTabOrder) {
    view->placeKind(QStringLiteral("TextBox"), {120, 120});
    ASSERT_TRUE(waitDrawn());
    const ControlId text = view->chosen().front(), button{QStringLiteral("Command1"), -1};
    const FormDesign& d = view->design();
    ASSERT_EQ(d.tabOrder().front(), d.rowOf(button));
    QWidget* canvas = view->canvas();
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(view->showingTabOrder());
    QTest::mouseClick(canvas, Qt::LeftButton, {}, onCanvas(view->pixelsOf(text).center()));
    EXPECT_EQ(d.tabOrder().front(), d.rowOf(text)) << str(source());
    QTest::mouseClick(canvas, Qt::LeftButton, {}, onCanvas(view->pixelsOf(button).center()));
    EXPECT_EQ(d.tabOrder(), (QList<int>{d.rowOf(text), d.rowOf(button)}));
    QTest::keyClick(canvas, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(view->showingTabOrder());
    // Clicks choose again, and the placing and the two orderings are three undo steps.
    pane->text()->undo();
    pane->text()->undo();
    QApplication::processEvents();
    EXPECT_EQ(view->design().tabOrder().front(), view->design().rowOf(button));
}

// A timer draws nothing: it has a sign under the form that chooses it, and
// the chosen controls are read out by name and kind.
TEST_F(DesignViewTest, ATimerHasASignThatChoosesItAndTheChosenAreReadOut) {
    view->placeKind(QStringLiteral("Timer"), {0, 0});
    ASSERT_TRUE(waitDrawn());
    const ControlId timer = view->chosen().front();
    EXPECT_FALSE(view->drawn(timer));
    const QRect sign = view->pixelsOf(timer);
    EXPECT_TRUE(QRect(QPoint(0, 0), view->picture().size()).contains(sign));
    view->choose({});
    QTest::mouseClick(view->canvas(), Qt::LeftButton, {}, onCanvas(sign.center()));
    EXPECT_EQ(view->chosen(), QList<ControlId>{timer});
    EXPECT_TRUE(view->canvas()->accessibleDescription().contains(timer.name)) << str(view->canvas()->accessibleDescription());
    view->choose({{QStringLiteral("Command1"), -1}});
    EXPECT_TRUE(view->canvas()->accessibleDescription().contains(QStringLiteral("Command1（"))) << str(view->canvas()->accessibleDescription());
}

// The menu editor: items added as a list, 确定 writes them as one change.
TEST_F(DesignViewTest, TheMenuEditorWritesTheMenuAsOneChange) {
    const QString before = source();
    bool answered = false;
    QTimer::singleShot(0, [&] {
        QDeadlineTimer deadline(10000);
        QDialog* dialog = nullptr;
        while (!deadline.hasExpired() && !(dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())))
            QTest::qWait(10);
        ASSERT_NE(dialog, nullptr);
        auto* table = dialog->findChild<QTableWidget*>();
        ASSERT_NE(table, nullptr);
        DesignView::fillMenu(*table, {{-1, QStringLiteral("mnuFile"), -1, QStringLiteral("文件(&F)"), 0},
                                      {-1, QStringLiteral("mnuExit"), -1, QStringLiteral("退出(&X)"), 1}});
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        answered = true;
    });
    QTest::keyClick(view->canvas(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(source().contains(QStringLiteral("row::Menu{.Name = \"mnuExit\", .Caption = \"退出(&X)\", .Level = 1}"))) << str(source());
    EXPECT_EQ(view->design().menu().size(), 2);
    pane->text()->undo();
    EXPECT_EQ(source(), before);
}

} // namespace
