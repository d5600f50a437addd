// 计算器 held by the studio: its keys wait, in order, one per step.
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "listener.h"

using forms::Label;
using forms::testing::Driver;

// Three number keys are clicked while the program is held, and each step then lets one of them
// run, so the readout grows from 1 to 12 to 123.
TEST(HeldCalculator, KeysPressedWhileHeldComeInOrderOnePerStepAndTheReadoutFollows) {
    Listener listener(QStringLiteral("calculator"));
    Driver d;
    ASSERT_TRUE(d.Watch(listener.name()));
    d.Open(forms::CreateMainForm());
    auto shown = [&] { return std::string(d.Get<Label>("Readout").Caption); };
    const std::string start = shown();
    ASSERT_TRUE(listener.pause());
    ASSERT_TRUE(d.Click("Number", 1));
    ASSERT_TRUE(d.Click("Number", 2));
    ASSERT_TRUE(d.Click("Number", 3));
    d.Wait(300);
    EXPECT_EQ(shown(), start) << "nothing runs while held";
    const char* readouts[] = {"1", "12", "123"};
    for (const char* r : readouts) {
        ASSERT_TRUE(listener.send("step\n"));
        QElapsedTimer t;
        t.start();
        while (shown().find(r) == std::string::npos && t.elapsed() < 10000) d.Wait(10);
        // A further wait gives a second key time to run by mistake: after the first step that
        // would read 12 instead of 1.
        d.Wait(200);
        EXPECT_NE(shown().find(r), std::string::npos) << shown();
        EXPECT_EQ(shown().find(std::string(r) + "2"), std::string::npos) << "one key per step: " << shown();
    }
    int clicks = 0;
    // Field 5 of a B line names the handler, and each match adds one.
    for (auto& f : listener.all({"B"})) clicks += f[5] == "Number_Click";
    EXPECT_EQ(clicks, 3);
}
