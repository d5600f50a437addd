// Hello: the greeting, the focus and the end.
#include <forms/testing.h>
#include <gtest/gtest.h>

using forms::testing::Driver;

// Opens the greeting form anew in each test and drives it with clicks, keys or the close box, then
// asks the Driver whether the program has ended. The button and the close box must end it, while
// clicks elsewhere and Esc must not.
TEST(Hello, OpensWithItsGreetingAndTheButtonFocused) {
    Driver d;
    d.Open(forms::CreateMainForm());
    EXPECT_EQ(std::string(d.form().Caption), "欢迎");
    EXPECT_EQ(std::string(d.Get<forms::Label>("Label1").Caption), "你好，欢迎学习程序设计！");
    EXPECT_EQ(d.ClientRect().width, 312);
    EXPECT_EQ(d.ClientRect().height, 213);
    EXPECT_EQ(d.Place("Command1"), (forms::testing::PixelRect{192, 144, 105, 41}));
    EXPECT_EQ(d.FocusedControl(), "Command1");
}

TEST(Hello, TheButtonEndsTheProgram) {
    Driver d;
    d.Open(forms::CreateMainForm());
    EXPECT_TRUE(d.Click("Command1"));
    EXPECT_TRUE(d.Ended());
    EXPECT_FALSE(d.WindowVisible());
}

TEST(Hello, ClickingTheGreetingOrTheEmptyWindowDoesNothing) {
    Driver d;
    d.Open(forms::CreateMainForm());
    d.ClickForm(40, 50);   // on the greeting
    d.ClickForm(20, 190);  // empty client area
    d.PressKey("Esc");     // no Cancel button
    // A single check after all three inputs is enough, because an end caused by an earlier one
    // would still show here.
    EXPECT_FALSE(d.Ended());
    EXPECT_TRUE(d.WindowVisible());
}

TEST(Hello, SpaceOnTheFocusedButtonEndsTheProgram) {
    Driver d;
    d.Open(forms::CreateMainForm());
    // No Tab comes first: the key reaches Command1 because it holds the focus on opening.
    d.PressKey("Space");
    EXPECT_TRUE(d.Ended());
}

TEST(Hello, TheCloseBoxEndsTheProgramWithoutAsking) {
    Driver d;
    d.Open(forms::CreateMainForm());
    d.CloseWindow();
    EXPECT_TRUE(d.Ended());
    EXPECT_TRUE(d.Messages().empty());
}
