// Every program after a seeded storm, watched by the real monitor and the
// real inspector in one process: each control in the tree (the form, every
// menu item and array element) shows every property as the driver reads it
// now, and an element the program unloads leaves the tree.
#include "monitor/event_monitor.h"
#include "inspector/inspector.h"
#include "programs/learner_store.h"
#include "session/session.h"
#include "session/report.h"
#include "storm.h"

#include <forms/services.h>
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <set>

using forms::testing::Driver;
using forms::testing::PropertyInfo;

namespace {

constexpr std::size_t kEvents = 300;
constexpr std::uint64_t kSeed = 20261221;
constexpr int kWaitMs = 5000;

studio::ValueType valueTypeOf(forms::testing::PropertyType t) {
    using T = forms::testing::PropertyType;
    using V = studio::ValueType;
    switch (t) {
    case T::Number: return V::Number;
    case T::Boolean: return V::Boolean;
    case T::Colour: return V::Colour;
    case T::Position: return V::Position;
    case T::Twips: return V::Twips;
    case T::Text: return V::Text;
    case T::Picture: return V::Picture;
    }
    return V::Number;
}

// What the inspector must show for the driver's value: the same text the
// protocol carries (tabs and line ends made blanks, control characters made
// visible), shown by valueText. The pixels a place lands on are not in the
// driver's value, so they are taken from the text shown; the number beside
// them, the unit and everything else must match exactly.
QString expectedText(const PropertyInfo& info, const QString& shown) {
    studio::Report r;
    r.kind = studio::Report::Property;
    r.type = valueTypeOf(info.type);
    std::string text = info.text;
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    r.value = studio::visibleText(QString::fromStdString(text));
    if (r.type == studio::ValueType::Position || r.type == studio::ValueType::Twips) {
        static const QRegularExpression px(QStringLiteral(" · (-?\\d+) px$"));
        const auto m = px.match(shown);
        if (!m.hasMatch())
            return QStringLiteral("<a place with its pixels>");
        r.pixels = m.captured(1).toInt();
        r.hasPixels = true;
    }
    return studio::valueText(r);
}

struct Control {
    QString name;
    int index = -1;
    std::string shown() const {
        return (index >= 0 ? QStringLiteral("%1(%2)").arg(name).arg(index) : name).toStdString();
    }
};

// The controls the tree shows, form first, in the tree's order.
std::vector<Control> controlsShown(const studio::Inspector& inspector) {
    std::vector<Control> all;
    std::vector<QTreeWidgetItem*> pending;
    QTreeWidgetItem* root = inspector.controls()->invisibleRootItem();
    for (int i = root->childCount() - 1; i >= 0; --i)
        pending.push_back(root->child(i));
    while (!pending.empty()) {
        QTreeWidgetItem* item = pending.back();
        pending.pop_back();
        if (item->data(0, studio::Inspector::ControlRole).isValid())
            all.push_back({item->data(0, studio::Inspector::ControlRole).toString(),
                           item->data(0, studio::Inspector::IndexRole).toInt()});
        for (int i = item->childCount() - 1; i >= 0; --i)
            pending.push_back(item->child(i));
    }
    return all;
}

// A program started under the monitor's eye, started again after it ends, as the storm does.
class Watched {
public:
    explicit Watched(const storm::Program& p) : p_(p), session_(store_, run_.path()), monitor_(&session_), inspector_(&session_, store_) {
        monitor_.resize(600, 400);
        inspector_.resize(600, 400);
        monitor_.show();
        inspector_.show();
        session_.expectProcess(QCoreApplication::applicationPid(), QStringLiteral("test"));
    }
    ~Watched() {
        if (d_)
            d_->Unwatch();
    }

    bool start() {
        d_.reset(); // the old driver goes first: it unhooks the message boxes
        d_ = std::make_unique<Driver>();
        d_->SetClock(storm::SteppingClock());
        if (!d_->Watch(session_.serverName().toStdString()))
            return false;
        d_->Open(p_.create());
        ++starts_;
        return true;
    }

    // The seeded storm, replayed on a driver kept open after it, the program
    // started again where it ends; false when it cannot be watched.
    bool storm() {
        if (!start())
            return false;
        const auto events = storm::EventsOf(p_);
        for (const storm::Step& s : storm::Draw(p_, kSeed, kEvents, false)) {
            if (d_->Ended() && !start())
                return false;
            const storm::Event& e = events.at(s.event);
            if (!storm::PressesLengthy(p_, e, *d_))  // the short storm leaves those out
                e.run(*d_, s.param);
        }
        return !d_->Ended() || start();
    }
    // The form's name, once the tree has the form.
    QString formShown() {
        QString name;
        (void)QTest::qWaitFor(
            [&] {
                settle();
                QTreeWidget* tree = inspector_.controls();
                if (tree->topLevelItemCount() > 0)
                    name = tree->topLevelItem(0)->data(0, studio::Inspector::ControlRole).toString();
                return !name.isEmpty();
            },
            kWaitMs);
        return name;
    }

    Driver& d() { return *d_; }
    studio::Inspector& inspector() { return inspector_; }
    int starts() const { return starts_; }

    void settle() {
        monitor_.flushNow();
        inspector_.flushNow();
    }
    QString shown(const QString& property) {
        const QTreeWidgetItem* item = inspector_.propertyItem(property);
        return item ? item->text(studio::Inspector::PropertyValue) : QString();
    }
    // Chooses the control and waits until every property the driver lists is shown.
    bool inspectAll(const Control& c, const std::vector<PropertyInfo>& props) {
        if (!inspector_.inspect(c.name, c.index))
            return false;
        return QTest::qWaitFor(
            [&] {
                settle();
                return std::all_of(props.begin(), props.end(), [&](const PropertyInfo& p) {
                    return inspector_.propertyItem(QString::fromStdString(p.name)) != nullptr;
                });
            },
            kWaitMs);
    }
    // Every property shown equals the driver's, and no other is shown.
    void expectSame(const Control& c, const std::vector<PropertyInfo>& props) {
        EXPECT_EQ(inspector_.properties()->topLevelItemCount(), int(props.size())) << c.shown();
        for (const PropertyInfo& info : props) {
            const QString shownText = shown(QString::fromStdString(info.name));
            EXPECT_EQ(shownText.toStdString(), expectedText(info, shownText).toStdString())
                << p_.folder << ": " << c.shown() << "." << info.name << " (driver reads \"" << info.text << "\")";
        }
    }

private:
    const storm::Program& p_;
    QTemporaryDir run_;
    const studio::LearnerStore store_;
    studio::Session session_;
    studio::EventMonitor monitor_;
    studio::Inspector inspector_;
    std::unique_ptr<Driver> d_;
    int starts_ = 0;
};

class InspectedStorm : public ::testing::TestWithParam<std::string> {};

TEST_P(InspectedStorm, EveryControlShowsWhatTheDriverReads) {
    const storm::Program* p = storm::ProgramNamed(GetParam());
    ASSERT_NE(p, nullptr);
    Watched w(*p);
    ASSERT_TRUE(w.storm());
    ASSERT_TRUE(w.d().Errors().empty()) << w.d().Errors().back();

    // The form first: its properties come after every report sent before
    // them, so once they show, the tree is the program's as it is now.
    const QString formName = w.formShown();
    ASSERT_FALSE(formName.isEmpty()) << p->folder << ": the form never came to the tree";
    const Control form{formName, -1};
    const auto formProps = w.d().Properties(formName.toStdString());
    ASSERT_TRUE(w.inspectAll(form, formProps)) << p->folder << ": the form's properties never all showed";

    const auto shown = controlsShown(w.inspector());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().name, formName);
    for (const Control& c : shown) {
        std::vector<PropertyInfo> props;
        try {
            props = w.d().Properties(c.name.toStdString(), std::int16_t(c.index));
        } catch (const std::exception& x) {
            ADD_FAILURE() << p->folder << ": the tree shows " << c.shown() << ", which the program lacks: " << x.what();
            continue;
        }
        ASSERT_TRUE(w.inspectAll(c, props)) << p->folder << ": " << c.shown() << "'s properties never all showed";
        w.expectSame(c, props);
    }
    std::printf("%s: %zu controls inspected after %zu events, %d start(s)\n", p->folder.c_str(), shown.size(),
                kEvents, w.starts());
}

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& p : storm::Programs())
        names.push_back(p.folder);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Programs, InspectedStorm, ::testing::ValuesIn(Names()),
                         [](const auto& info) { return info.param; });

// Lumidrome's shape demonstration loads twenty clones of shpClone(0) when it
// starts and unloads them when it stops: they come to the tree and leave it,
// the one inspected too.
TEST(InspectedStormLumidrome, UnloadedClonesLeaveTheTree) {
    const storm::Program* p = storm::ProgramNamed("screen_demo");
    ASSERT_NE(p, nullptr);
    Watched w(*p);
    ASSERT_TRUE(w.storm());
    ASSERT_TRUE(w.d().Errors().empty()) << w.d().Errors().back();
    Driver& d = w.d();
    const QString clone = QStringLiteral("shpClone");
    constexpr int kClones = 20;
    auto running = [&] { return d.ReadProperty("cmdStartStop", forms::kNoIndex, "Caption").text == "停止演示"; };
    auto inTree = [&](int i) { return w.inspector().itemOf(clone, i) != nullptr; };
    auto loaded = [&](int i) {
        try {
            (void)d.Properties("shpClone", std::int16_t(i));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };

    if (running()) {
        ASSERT_TRUE(d.Click("cmdStartStop"));
    }
    ASSERT_FALSE(running());
    ASSERT_TRUE(d.ChooseMenu("mnuShapeDemo"));
    ASSERT_TRUE(d.Click("cmdStartStop"));
    ASSERT_TRUE(running());
    for (int i = 0; i <= kClones; ++i)
        ASSERT_TRUE(loaded(i)) << "shpClone(" << i << ") is not loaded while the demonstration runs";
    // The tree may still show the clones of a demonstration the storm ran,
    // their unloading not yet taken: the form's properties come after every
    // report sent before them, so once they show, the tree is as it is now.
    const QString formName = w.formShown();
    ASSERT_FALSE(formName.isEmpty());
    ASSERT_TRUE(w.inspectAll({formName, -1}, d.Properties(formName.toStdString())));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            w.settle();
            for (int i = 0; i <= kClones; ++i)
                if (!inTree(i))
                    return false;
            return true;
        },
        kWaitMs))
        << "the loaded clones never all came to the tree";
    const Control inspected{clone, 7};
    const auto props = d.Properties("shpClone", 7);
    ASSERT_TRUE(w.inspectAll(inspected, props));
    w.expectSame(inspected, props);

    ASSERT_TRUE(d.Click("cmdStartStop"));
    ASSERT_FALSE(running());
    for (int i = 1; i <= kClones; ++i)
        ASSERT_FALSE(loaded(i)) << "shpClone(" << i << ") is still loaded after the demonstration stopped";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            w.settle();
            for (int i = 1; i <= kClones; ++i)
                if (inTree(i))
                    return false;
            return true;
        },
        kWaitMs))
        << "an unloaded clone stays in the tree";
    EXPECT_TRUE(inTree(0)) << "shpClone(0), never unloaded, left the tree";
    EXPECT_EQ(w.inspector().propertyItem(QStringLiteral("Left")), nullptr)
        << "the unloaded clone's properties are still shown";
    for (const Control& c : controlsShown(w.inspector()))
        EXPECT_FALSE(c.name == clone && c.index > 0) << "the tree still shows " << c.shown();
}

} // namespace
