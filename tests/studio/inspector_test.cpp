// The studio's inspector: the running program's form and the values of the
// control chosen in it, and holding the program between two events.
#include "programs/catalogue.h"
#include "monitor/event_monitor.h"
#include "inspector/inspector.h"
#include "studio_window.h"
#include "session/session.h"
#include "studio_support.h"
#include "session/monitor_server.h"
#include "session/report.h"
#include "editor/source_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLocalSocket>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

namespace {

using studio::Inspector;
using studio::Report;
using studio::ValueType;

// A program's side of the channel, played by the test process: what it
// writes is what a program reports, and it reads the studio's commands.
struct Program {
    std::unique_ptr<QLocalSocket> socket;
    QByteArray buffer;
    QList<QByteArray> got;

    // The studio reads on this same thread: the event loop runs while it goes.
    void send(const QByteArray& lines) {
        socket->write(lines);
        ASSERT_TRUE(QTest::qWaitFor([&] { return socket->bytesToWrite() == 0; }, 30000));
    }
    void read() {
        buffer += socket->readAll();
        for (qsizetype end; (end = buffer.indexOf('\n')) >= 0; buffer.remove(0, end + 1))
            got.append(buffer.left(end));
    }
    // Waits for the studio to send the command; true once it has.
    bool awaits(const QByteArray& line) {
        return QTest::qWaitFor([&] {
            read();
            return got.contains(line);
        }, 5000);
    }
    // What came, after a moment for anything that was going to.
    QList<QByteArray> settled() {
        QTest::qWait(100);
        read();
        return got;
    }
};

const QByteArray kForm =
    "F\tForm1\t\tForm\n"
    "F\tLabel1\t\tLabel\n"
    "F\tNumber\t0\tCommandButton\n"
    "F\tNumber\t1\tCommandButton\n"
    "F\tNumber\t2\tCommandButton\n"
    "F\tTimer1\t\tTimer\n"
    "F\tmnuFile\t\tMenu\n"
    "F\tmnuExit\t\tMenu\n";

class InspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        studio_support::useOwnFolders(env, tmp.path());
        for (const char* name : {"Hello", "Wingle"})
            standIn(QString::fromUtf8(name), QStringLiteral("exit 0"));
        window = std::make_unique<studio::StudioWindow>(tmp.path());
        // Wide enough for the events beside the source (studio_fit_test tries the narrow screens).
        window->resize(window->besideWidth(), 760);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Placed by the window under the events.
        inspector = window->inspector();
        ASSERT_NE(inspector, nullptr);
    }
    void TearDown() override { window.reset(); }

    void standIn(const QString& name, const QString& script) { studio_support::writeStandIn(tmp.path(), name, script); }

    // A program that has told its form (kForm unless another is given),
    // chosen in the list first, as a learner chooses what to start.
    std::unique_ptr<Program> connectAs(const QByteArray& name, const QByteArray& form = kForm) {
        const auto rows = window->programList()->findItems(QString::fromLatin1(name), Qt::MatchExactly, 0);
        if (!rows.isEmpty())
            window->programList()->setCurrentItem(rows.first());
        window->session()->expectProcess(QCoreApplication::applicationPid(), QString::fromLatin1(name),
                                           builtInKey(name.toStdString()));
        auto p = std::make_unique<Program>();
        p->socket = std::make_unique<QLocalSocket>();
        p->socket->connectToServer(window->session()->serverName());
        EXPECT_TRUE(p->socket->waitForConnected(5000));
        p->send(studio_support::greeting(QCoreApplication::applicationPid(), name) + form);
        const QByteArray first = form.split('\t').value(1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return inspector->itemOf(QString::fromLatin1(first)); }, 5000));
        return p;
    }

    static studio::ProgramKey builtInKey(std::string_view name) {
        const auto it = std::find_if(studio::catalogue.begin(), studio::catalogue.end(),
                                     [&](const studio::CatalogueEntry& e) { return e.executable == name; });
        return it == studio::catalogue.end() ? studio::ProgramKey()
                                               : studio::ProgramKey::builtIn(int(it - studio::catalogue.begin()));
    }

    // The names under an item, in order.
    static QStringList children(const QTreeWidgetItem* item) {
        QStringList names;
        for (int i = 0; item && i < item->childCount(); ++i)
            names.append(item->child(i)->text(0));
        return names;
    }
    // A top-level row of the tree by its text.
    QTreeWidgetItem* childNamed(const QTreeWidgetItem* parent, const QString& text) const {
        for (int i = 0; parent && i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == text)
                return parent->child(i);
        return nullptr;
    }
    void click(QTreeWidgetItem* item) {
        QTreeWidget* tree = inspector->controls();
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }
    // The value shown for a property, once it is shown.
    QString shown(const QString& property, const QString& expected = QString()) {
        (void)QTest::qWaitFor([&] {
            const QTreeWidgetItem* item = inspector->propertyItem(property);
            return item && (expected.isEmpty() || item->text(1) == expected);
        }, 5000);
        const QTreeWidgetItem* item = inspector->propertyItem(property);
        return item ? item->text(1) : QString();
    }
    void chooseProgram(const QString& name) {
        const auto found = window->programList()->findItems(name, Qt::MatchExactly, 0);
        ASSERT_FALSE(found.isEmpty());
        window->programList()->setCurrentItem(found.first());
    }
    int eventRows() const {
        int n = 0;
        QAbstractItemModel* m = window->monitor()->model();
        for (int i = 0; i < m->rowCount(); ++i)
            if (!m->index(i, 3).data().toString().isEmpty())
                ++n;
        return n;
    }

    QTemporaryDir tmp;
    studio_support::Environment env;
    std::unique_ptr<studio::StudioWindow> window;
    Inspector* inspector = nullptr;
};

TEST(InspectorValues, EachTypeShowsAsALearnerReadsIt) {
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {
        {"P\tpic\t\tLeft\tPosition\t1200\t80", "1200 twips · 80 px"},
        {"P\tpic\t\tLeft\tPosition\t-45\t-3", "-45 twips · -3 px"},
        {"P\tForm1\t\tHeight\tTwips\t3600\t240", "3600 twips · 240 px"},
        {"P\tpic\t\tLeft\tPosition\t50\t150", "50 · 150 px"}, // in a scale of the program's own
        {"P\tpic\t\tVisible\tBoolean\tFalse\t", "False"},
        {"P\tpic\t\tBackColor\tColour\t0x000000FF\t", "0x000000FF"},
        {"P\timg\t\tPicture\tPicture\t\t", "（无）"},
        {"P\tlbl\t\tCaption\tText\t12:00\t", "12:00"},
        {"P\ttmr\t\tInterval\tNumber\t50\t", "50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto r = studio::parseReport(c.line);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(studio::valueText(*r), QString::fromUtf8(c.shown));
    }
}

TEST_F(InspectorTest, TheTreeShowsTheFormItsArraysAndItsMenu) {
    auto program = connectAs("Hello");
    QTreeWidget* tree = inspector->controls();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* form = tree->topLevelItem(0);
    EXPECT_EQ(form->text(0), QStringLiteral("Form1"));
    EXPECT_EQ(form->text(1), QStringLiteral("Form"));
    EXPECT_EQ(children(form), (QStringList{"Label1", "Number", "Timer1", "菜单"}));
    QTreeWidgetItem* number = childNamed(form, QStringLiteral("Number"));
    EXPECT_EQ(children(number), (QStringList{"Number(0)", "Number(1)", "Number(2)"}));
    EXPECT_EQ(number->text(1), QStringLiteral("CommandButton"));
    EXPECT_EQ(children(childNamed(form, QStringLiteral("菜单"))), (QStringList{"mnuFile", "mnuExit"}));
    EXPECT_EQ(inspector->itemOf(QStringLiteral("Number"), 1), number->child(1));
    EXPECT_EQ(inspector->program(), QStringLiteral("Hello"));

    // Loaded elements take their place by index; unloaded ones go, and an
    // array left with none goes too.
    program->send("L\tNumber\t5\tCommandButton\nL\tNumber\t3\tCommandButton\nU\tNumber\t1\n"
                  "F\tshpDot\t0\tShape\nU\tshpDot\t0\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return children(number).size() == 4 && !inspector->itemOf("shpDot", 0); }, 5000));
    EXPECT_EQ(children(number), (QStringList{"Number(0)", "Number(2)", "Number(3)", "Number(5)"}));
    EXPECT_EQ(inspector->itemOf(QStringLiteral("Number"), 1), nullptr);
    EXPECT_EQ(childNamed(form, QStringLiteral("shpDot")), nullptr);
    // Unloading what is not there, or loading it twice, changes nothing
    // (seen once the control sent after them is there).
    program->send("U\tNumber\t9\nL\tNumber\t3\tCommandButton\nF\tLabel2\t\tLabel\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->itemOf(QStringLiteral("Label2")) != nullptr; }, 5000));
    EXPECT_EQ(children(number), (QStringList{"Number(0)", "Number(2)", "Number(3)", "Number(5)"}));
}

TEST_F(InspectorTest, ChoosingAControlSendsInspectForIt) {
    auto program = connectAs("Hello");
    const struct {
        const char* name;
        int index;
        QByteArray command;
    } cases[] = {
        {"Number", 2, "inspect\tNumber\t2"},
        {"Form1", -1, "inspect\tForm1\t"},
        {"mnuExit", -1, "inspect\tmnuExit\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.constData());
        click(inspector->itemOf(QString::fromLatin1(c.name), c.index));
        EXPECT_TRUE(program->awaits(c.command));
    }
    // An array's name and the menu are not controls: choosing them sends nothing.
    const int before = int(program->settled().size());
    QTreeWidgetItem* form = inspector->itemOf(QStringLiteral("Form1"));
    click(childNamed(form, QStringLiteral("Number")));
    click(childNamed(form, QStringLiteral("菜单")));
    EXPECT_EQ(program->settled().size(), before);
}

// An element the program unloads while it is chosen leaves nothing chosen:
// the tree does not move the choice to a neighbour, nor inspect one, until
// the learner chooses again.
TEST_F(InspectorTest, AnUnloadedChoiceLeavesNothingInspected) {
    const struct {
        const char* what;
        QByteArray load;        // sent before the choice
        const char* chosen;     // the item clicked: an element, or an array's name
        int index;
        QByteArray unload;
        bool wasInspected;
    } cases[] = {
        {"an element between two others", "", "Number", 1, "U\tNumber\t1\n", true},
        {"the last element of its array", "L\tshpDot\t0\tShape\n", "shpDot", 0, "U\tshpDot\t0\n", true},
        {"an array's name, its last element going", "L\tshpDot\t0\tShape\n", "shpDot", -1, "U\tshpDot\t0\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto program = connectAs("Hello");
        if (!c.load.isEmpty()) {
            program->send(c.load);
            ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->itemOf(QStringLiteral("shpDot"), 0); }, 5000));
        }
        const QString name = QString::fromLatin1(c.chosen);
        QTreeWidgetItem* item = c.index >= 0 ? inspector->itemOf(name, c.index)
                                             : childNamed(inspector->itemOf(QStringLiteral("Form1")), name);
        ASSERT_NE(item, nullptr);
        click(item);
        ASSERT_EQ(inspector->controls()->currentItem(), item);
        if (c.wasInspected) {
            const QByteArray inspect = "inspect\t" + QByteArray(c.chosen) + "\t" + QByteArray::number(c.index);
            ASSERT_TRUE(program->awaits(inspect));
            program->send("P\t" + QByteArray(c.chosen) + "\t" + QByteArray::number(c.index) +
                          "\tCaption\tText\tHi\t\n");
            ASSERT_EQ(shown(QStringLiteral("Caption")), QStringLiteral("Hi"));
        }
        const qsizetype before = program->settled().size();

        program->send(c.unload);
        const int element = c.index >= 0 ? c.index : 0;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !inspector->itemOf(name, element); }, 5000));
        if (c.wasInspected) {
            EXPECT_TRUE(program->awaits("inspect")) << "the program still sends the unloaded control's values";
        }
        const QList<QByteArray> after = program->settled().mid(before);
        EXPECT_EQ(after, c.wasInspected ? QList<QByteArray>{"inspect"} : QList<QByteArray>{})
            << "nothing else is inspected";
        EXPECT_EQ(inspector->controls()->currentItem(), nullptr);
        EXPECT_EQ(inspector->properties()->topLevelItemCount(), 0);
        const QString itemText = QStringLiteral("%1(%2)").arg(name).arg(c.index);
        EXPECT_EQ(inspector->note()->text().contains(QStringLiteral("%1 已卸载").arg(itemText)), c.wasInspected)
            << inspector->note()->text().toStdString();

        // Chosen again, a control is inspected as ever, and the note says no more of it.
        click(inspector->itemOf(QStringLiteral("Number"), 2));
        EXPECT_TRUE(program->awaits("inspect\tNumber\t2"));
        EXPECT_EQ(inspector->note()->text(), QStringLiteral("Hello 的窗体"));
        program.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->connection() == 0; }, 5000));
    }
}

TEST_F(InspectorTest, ValuesShowWithTheirSwatchPixelsAndPictures) {
    auto program = connectAs("Wingle", "F\tForm1\t\tForm\nF\timgFly\t\tImage\n");
    ASSERT_TRUE(inspector->inspect(QStringLiteral("imgFly")));
    ASSERT_TRUE(program->awaits("inspect\timgFly\t"));
    program->send("P\timgFly\t\tLeft\tPosition\t1200\t80\n"
                  "P\timgFly\t\tVisible\tBoolean\tTrue\n"
                  "P\timgFly\t\tVisible\tBoolean\tTrue\t\n"
                  "P\timgFly\t\tBackColor\tColour\t0x00FF8000\t\n"
                  "P\timgFly\t\tPicture\tPicture\tbutterfly0.bmp\t\n"
                  "P\tForm1\t\tCaption\tText\tnot the control inspected\t\n");
    EXPECT_EQ(shown(QStringLiteral("Left")), QStringLiteral("1200 twips · 80 px"));
    EXPECT_EQ(shown(QStringLiteral("Visible")), QStringLiteral("True"));
    EXPECT_EQ(shown(QStringLiteral("BackColor")), QStringLiteral("0x00FF8000"));
    EXPECT_EQ(shown(QStringLiteral("Picture")), QStringLiteral("butterfly0.bmp"));
    EXPECT_EQ(inspector->propertyItem(QStringLiteral("Caption")), nullptr);
    EXPECT_EQ(inspector->properties()->topLevelItemCount(), 4);

    // 0x00BBGGRR: blue 0xFF, green 0x80, red 0.
    const QSize size = inspector->properties()->iconSize();
    const QImage swatch = inspector->propertyItem("BackColor")->icon(1).pixmap(size).toImage();
    EXPECT_EQ(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2), QColor(0, 0x80, 0xFF));
    // The picture as the program has it, from the studio's own copy.
    EXPECT_EQ(window->sourcePane()->store().findPicture(builtInKey("Wingle"), QStringLiteral("butterfly0.bmp")),
              QStringLiteral(":/programs/butterfly/butterfly0.bmp"));
    const QImage icon = inspector->propertyItem("Picture")->icon(1).pixmap(size).toImage();
    ASSERT_FALSE(icon.isNull());
    const QImage picture = QImageReader(QStringLiteral(":/programs/butterfly/butterfly0.bmp")).read();
    ASSERT_FALSE(picture.isNull());
    const QImage small = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32).pixelColor(small.width() / 2, small.height() / 2),
              small.pixelColor(small.width() / 2, small.height() / 2));
    EXPECT_TRUE(inspector->propertyItem("Left")->icon(1).isNull());
    EXPECT_TRUE(window->sourcePane()->store().findPicture(builtInKey("Wingle"), QStringLiteral("../butterfly0.bmp")).isEmpty());
    EXPECT_TRUE(window->sourcePane()->store().findPicture(builtInKey("Wingle"), QStringLiteral("none.bmp")).isEmpty());

    // Another control chosen: its values only.
    ASSERT_TRUE(inspector->inspect(QStringLiteral("Form1")));
    ASSERT_TRUE(program->awaits("inspect\tForm1\t"));
    EXPECT_EQ(inspector->properties()->topLevelItemCount(), 0);
    program->send("P\timgFly\t\tLeft\tPosition\t1500\t100\nP\tForm1\t\tCaption\tText\tWingle\t\n");
    EXPECT_EQ(shown(QStringLiteral("Caption")), QStringLiteral("Wingle"));
    EXPECT_EQ(inspector->propertyItem(QStringLiteral("Left")), nullptr);
}

TEST_F(InspectorTest, AChangedValueIsMarkedForAMoment) {
    auto program = connectAs("Hello");
    ASSERT_TRUE(inspector->inspect(QStringLiteral("Label1")));
    program->send("P\tLabel1\t\tLeft\tPosition\t1200\t80\nP\tLabel1\t\tCaption\tText\tA\t\n");
    ASSERT_EQ(shown(QStringLiteral("Caption")), QStringLiteral("A"));
    QTreeWidgetItem* left = inspector->propertyItem(QStringLiteral("Left"));
    QTreeWidgetItem* caption = inspector->propertyItem(QStringLiteral("Caption"));
    // The values a control has when chosen are not changes.
    EXPECT_EQ(left->background(1).style(), Qt::NoBrush);

    program->send("P\tLabel1\t\tLeft\tPosition\t1500\t100\n");
    ASSERT_EQ(shown(QStringLiteral("Left"), QStringLiteral("1500 twips · 100 px")), QStringLiteral("1500 twips · 100 px"));
    EXPECT_EQ(inspector->propertyItem(QStringLiteral("Left")), left) << "updated where it stands";
    EXPECT_NE(left->background(1).style(), Qt::NoBrush);
    EXPECT_GT(left->background(1).color().alpha(), 0);
    EXPECT_EQ(caption->background(1).style(), Qt::NoBrush);
    // It fades, and within about a second the mark is gone.
    const int first = left->background(1).color().alpha();
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->background(1).style() == Qt::NoBrush; }, 3000));
    EXPECT_GT(first, 0);
    // The same value again is no change.
    const qint64 shows = inspector->shows();
    program->send("P\tLabel1\t\tLeft\tPosition\t1500\t100\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->shows() > shows; }, 5000));
    EXPECT_EQ(left->background(1).style(), Qt::NoBrush);
}

TEST_F(InspectorTest, AFloodOfValuesIsShownAFewTimesASecond) {
    auto program = connectAs("Hello");
    ASSERT_TRUE(inspector->inspect(QStringLiteral("Label1")));
    ASSERT_TRUE(program->awaits("inspect\tLabel1\t"));
    const qint64 before = inspector->shows();
    // Thousands a second, for about a second.
    constexpr int kBatches = 10, kEach = 2000;
    for (int b = 0; b < kBatches; ++b) {
        QByteArray batch;
        for (int i = 0; i < kEach; ++i) {
            const int v = b * kEach + i;
            batch += "P\tLabel1\t\tLeft\tPosition\t" + QByteArray::number(v * 15) + "\t" + QByteArray::number(v) +
                     "\nP\tLabel1\t\tCaption\tText\tn" + QByteArray::number(v) + "\t\n";
        }
        program->send(batch);
        QTest::qWait(100);
    }
    program->send("E\t5.0\tLabel1\t\tClick\tLabel1_Click\t5\n");
    const int last = kBatches * kEach - 1;
    EXPECT_EQ(shown(QStringLiteral("Caption"), QStringLiteral("n%1").arg(last)), QStringLiteral("n%1").arg(last));
    EXPECT_EQ(shown(QStringLiteral("Left")), QStringLiteral("%1 twips · %2 px").arg(last * 15).arg(last));
    EXPECT_EQ(inspector->properties()->topLevelItemCount(), 2);
    // Forty thousand values, shown a few times a second, and the events still come.
    const qint64 shows = inspector->shows() - before;
    EXPECT_GE(shows, 1);
    // A show at most every 150 ms: forty is six seconds of taking them in, which a
    // loaded machine can need; one show a value would be twenty thousand.
    EXPECT_LE(shows, 400) << "each value shown as it came";
    EXPECT_TRUE(QTest::qWaitFor([&] { return eventRows() == 1; }, 5000));
    EXPECT_EQ(window->monitor()->dropped(), 0);
}

TEST_F(InspectorTest, TheButtonsHoldStepAndContinueAsTheProgramSays) {
    chooseProgram(QStringLiteral("Wingle"));
    auto program = connectAs("Wingle");
    QPushButton* pause = inspector->pauseButton();
    QPushButton* step = inspector->stepButton();
    QPushButton* go = inspector->continueButton();
    studio::SourcePane* source = window->sourcePane();
    const auto enabled = [&] { return std::tuple(pause->isEnabled(), step->isEnabled(), go->isEnabled()); };
    EXPECT_EQ(enabled(), std::tuple(true, false, false));

    QTest::mouseClick(pause, Qt::LeftButton);
    ASSERT_TRUE(program->awaits("pause"));
    // The buttons follow what the program says, not the click.
    EXPECT_EQ(enabled(), std::tuple(true, false, false));
    program->send("S\tpaused\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return enabled() == std::tuple(false, true, true); }, 5000));
    EXPECT_TRUE(inspector->held());

    // The event let through shows in the monitor, and its handler stays lit.
    QTest::mouseClick(step, Qt::LeftButton);
    ASSERT_TRUE(program->awaits("step"));
    program->send("B\t10.0\tTimer1\t\tTimer\tTimer1_Timer\nE\t10.0\tTimer1\t\tTimer\tTimer1_Timer\t40\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return source->heldGlow() == QStringLiteral("Timer1_Timer"); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return eventRows() == 1; }, 5000));
    QTest::qWait(1200);
    EXPECT_EQ(source->glowOf(QStringLiteral("Timer1_Timer")), 1.0) << "lit while held";

    QTest::mouseClick(go, Qt::LeftButton);
    ASSERT_TRUE(program->awaits("continue"));
    program->send("S\trunning\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return enabled() == std::tuple(true, false, false); }, 5000));
    EXPECT_TRUE(source->heldGlow().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return source->glowOf(QStringLiteral("Timer1_Timer")) == 0.0; }, 3000));
    // Running, the events light their handlers only for a moment, as before.
    const qint64 taken = window->monitor()->model()->taken();
    program->send("E\t20.0\tTimer1\t\tTimer\tTimer1_Timer\t40\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->monitor()->model()->taken() > taken; }, 5000));
    window->monitor()->flushNow();
    EXPECT_GT(source->glowOf(QStringLiteral("Timer1_Timer")), 0.0);
    EXPECT_TRUE(source->heldGlow().isEmpty());
}

TEST_F(InspectorTest, TheNewestProgramIsFollowedAndAHeldOneLeftRunsOn) {
    auto first = connectAs("Hello");
    first->send("S\tpaused\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->held(); }, 5000));
    auto second = connectAs("Wingle", "F\tfrmFly\t\tForm\nF\timgFly\t\tImage\n");
    EXPECT_EQ(inspector->program(), QStringLiteral("Wingle"));
    EXPECT_TRUE(first->awaits("continue")) << "a held program left behind runs on";
    EXPECT_FALSE(inspector->held());
    EXPECT_EQ(inspector->itemOf(QStringLiteral("Form1")), nullptr);
    // The older one's lines change nothing now (seen once its event after them shows).
    first->send("F\tForm1\t\tForm\nL\tNumber\t7\tCommandButton\nS\tpaused\n"
                "E\t30.0\tCommand1\t\tClick\tCommand1_Click\t5\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventRows() == 1; }, 5000));
    EXPECT_EQ(inspector->itemOf(QStringLiteral("Number"), 7), nullptr);
    EXPECT_FALSE(inspector->held());
    EXPECT_EQ(inspector->controls()->topLevelItem(0)->text(0), QStringLiteral("frmFly"));
}

TEST_F(InspectorTest, MalformedLinesAreCountedAndChangeNothing) {
    auto program = connectAs("Hello");
    ASSERT_TRUE(inspector->inspect(QStringLiteral("Label1")));
    program->send("P\tLabel1\t\tCaption\tText\tA\t\n");
    ASSERT_EQ(shown(QStringLiteral("Caption")), QStringLiteral("A"));
    const QByteArray bad[] = {
        "F\tForm2\t\tWindow",
        "F\tNumber\t99999\tCommandButton",
        "L\tNumber\t\tCommandButton",
        "L\tNumber\tx\tCommandButton",
        "U\tNumber\t",
        "U\tNumber\t0\t",
        "P\tLabel1\t\tCaption\tString\tB\t",
        "P\tLabel1\t\tLeft\tPosition\t1500\t",
        "P\tLabel1\t\tVisible\tBoolean\tyes\t",
        "P\tLabel1\t\tCaption\tText\tB",
        "S\thalted",
        "S\tpaused\textra",
        "L\tNumber\t4\tCommandButton\t" + QByteArray(2000, 'x'), // oversized
    };
    QByteArray all;
    for (const QByteArray& line : bad)
        all += line + "\n";
    program->send(all + "E\t3.0\tLabel1\t\tClick\tLabel1_Click\t5\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventRows() == 1; }, 5000));
    inspector->flushNow();
    EXPECT_EQ(window->monitor()->dropped(), qint64(std::size(bad)));
    EXPECT_EQ(children(inspector->itemOf(QStringLiteral("Form1"))), (QStringList{"Label1", "Number", "Timer1", "菜单"}));
    EXPECT_EQ(children(childNamed(inspector->itemOf(QStringLiteral("Form1")), QStringLiteral("Number"))).size(), 3);
    EXPECT_EQ(inspector->properties()->topLevelItemCount(), 1);
    EXPECT_EQ(inspector->propertyItem(QStringLiteral("Caption"))->text(1), QStringLiteral("A"));
    EXPECT_FALSE(inspector->held());
}

// The server never waits on a program: a command the socket will not take
// is dropped whole, and what did go arrives as whole lines.
TEST_F(InspectorTest, CommandsToAProgramThatDoesNotReadAreDropped) {
    auto program = connectAs("Hello");
    studio::MonitorServer* server = window->session()->server();
    const quint64 connection = inspector->connection();
    ASSERT_NE(connection, 0u);
    const QByteArray command = "inspect\tNumber\t2";
    // Nothing runs the test's event loop here: the program reads nothing.
    int sent = 0;
    while (sent < 1'000'000 && server->send(connection, command))
        ++sent;
    ASSERT_LT(sent, 1'000'000) << "the socket never filled";
    EXPECT_FALSE(server->send(connection, command));
    EXPECT_FALSE(server->send(connection, QByteArray(300, 'a'))) << "longer than a command";
    EXPECT_FALSE(server->send(connection, "pause\ncontinue"));
    EXPECT_FALSE(server->send(connection + 1000, "pause"));
    // Drained, the program finds every command that went, whole.
    (void)QTest::qWaitFor([&] {
        program->read();
        return program->got.size() >= sent;
    }, 10000);
    program->read();
    ASSERT_EQ(program->got.size(), sent);
    EXPECT_EQ(program->got.count(command), sent);
    EXPECT_TRUE(command.startsWith(program->buffer)) << "at most the start of one more";
    // Then the next command goes, after the end of any one cut short.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->send(connection, "pause"); }, 5000));
    EXPECT_TRUE(program->awaits("pause"));
}

// A stand-in program started from the studio: it tells its form, waits
// for the studio to inspect a control, reports its value, and ends.
TEST_F(InspectorTest, AStartedProgramIsInspectedAndTheInspectorClearsWhenItEnds) {
    const QString record = QDir(tmp.path()).filePath(QStringLiteral("received"));
    standIn(QStringLiteral("Wingle"),
            QStringLiteral("exec '%1' greet Wingle record '%2' "
                           "lines 'F\\tForm1\\t\\tForm\\nF\\tTimer1\\t\\tTimer\\nF\\timgFly\\t0\\tImage' "
                           "await 'inspect\\tTimer1\\t' lines 'P\\tTimer1\\t\\tInterval\\tNumber\\t50\\t' "
                           "await pause sleep 300 exit 0")
                .arg(QStringLiteral(FORMS_MONITOR_CLIENT), record));
    const auto found = window->programList()->findItems(QStringLiteral("Wingle"), Qt::MatchExactly, 0);
    ASSERT_FALSE(found.isEmpty());
    window->programList()->setCurrentItem(found.first());
    ASSERT_TRUE(window->programList()->start(found.first()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->itemOf(QStringLiteral("Timer1")) != nullptr; }, 10000));
    EXPECT_EQ(inspector->program(), QStringLiteral("Wingle"));
    EXPECT_NE(inspector->itemOf(QStringLiteral("imgFly"), 0), nullptr);
    click(inspector->itemOf(QStringLiteral("Timer1")));
    EXPECT_EQ(shown(QStringLiteral("Interval")), QStringLiteral("50"));
    QTest::mouseClick(inspector->pauseButton(), Qt::LeftButton);

    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->connection() == 0; }, 10000));
    EXPECT_EQ(inspector->controls()->topLevelItemCount(), 0);
    EXPECT_EQ(inspector->properties()->topLevelItemCount(), 0);
    EXPECT_TRUE(inspector->program().isEmpty());
    EXPECT_TRUE(inspector->note()->text().contains(QStringLiteral("已结束")));
    EXPECT_FALSE(inspector->pauseButton()->isEnabled());
    QFile got(record);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), QByteArray("inspect\tTimer1\t\npause\n"));
}

} // namespace
