// Lumidrome held by the studio while its 1 ms timer bounces the ball.
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "listener.h"

using forms::testing::Driver;

TEST(HeldLumidrome, ItsOneMillisecondTimerTicksNoMoreWhileHeldThenOncePerStep) {
    Listener listener(QStringLiteral("lumidrome"));
    Driver d;
    ASSERT_TRUE(d.Watch(listener.name()));
    d.Open(forms::CreateMainForm());
    ASSERT_TRUE(d.ChooseMenu("mnuCtlMoveDemo"));
    ASSERT_TRUE(d.Click("cmdStartStop"));
    d.UseRealTimers(true);
    d.Wait(200);
    // More than 20 starts show that the timer is really running, so the silence after the hold
    // means something.
    ASSERT_TRUE(listener.waitFor([&] { return listener.started("Timer1_Timer") > 20; }));
    ASSERT_TRUE(listener.send("inspect\tpicBall\t\n"));
    ASSERT_TRUE(listener.pause());
    d.Wait(100);  // what was sent before the hold is in
    // The count at the hold is the base for what follows: three steps must bring it to held + 1,
    // held + 2 and held + 3.
    const int held = listener.started("Timer1_Timer");
    d.Wait(1000);
    EXPECT_EQ(listener.started("Timer1_Timer"), held) << "no Timer event while held";
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(listener.send("step\n"));
        ASSERT_TRUE(listener.waitFor([&] { return listener.started("Timer1_Timer") >= held + i; }));
        // The wait above ends as soon as the expected tick is reported; this one leaves 300 ms,
        // many timer intervals, in which a second tick would show.
        d.Wait(300);
        EXPECT_EQ(listener.started("Timer1_Timer"), held + i) << "one per step";
    }
    ASSERT_TRUE(listener.resume());
    ASSERT_TRUE(listener.waitFor([&] { return listener.started("Timer1_Timer") > held + 50; }));
    d.UseRealTimers(false);
}
