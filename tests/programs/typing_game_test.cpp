// 打字练习: the letter shown is counted right when it is typed, in either
// case, and wrong otherwise; keys are the game's while it runs and reach
// nothing else; thirty ticks end it.
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <string>

using namespace forms;
using forms::testing::Driver;

namespace {

std::string caption(const Driver& d, const char* label) { return d.Get<Label>(label).Caption; }

TEST(TypingGame, OpensWaitingForStart) {
    Driver d;
    d.Open(CreateMainForm());
    EXPECT_EQ(std::string(d.form().Caption), "打字练习");
    EXPECT_TRUE(bool(d.form().KeyPreview));
    EXPECT_EQ(caption(d, "lblLetter"), "?");
    EXPECT_EQ(caption(d, "lblTime"), "时间：30 秒");
    d.Type("abc");
    EXPECT_EQ(caption(d, "lblScore"), "对：0  错：0") << "no game, no score";
}

TEST(TypingGame, TheLetterShownCountsRightInEitherCaseAndAnyOtherKeyWrong) {
    Driver d;
    d.Open(CreateMainForm());
    ASSERT_TRUE(d.Click("cmdStart"));
    EXPECT_FALSE(bool(d.Get<CommandButton>("cmdStart").Enabled));
    for (int i = 0; i < 5; ++i) {
        const std::string letter = caption(d, "lblLetter");
        ASSERT_EQ(letter.size(), 1u);
        ASSERT_GE(letter[0], 'A');
        ASSERT_LE(letter[0], 'Z');
        d.Type(i % 2 ? letter : std::string(1, char(letter[0] - 'A' + 'a')));
    }
    EXPECT_EQ(caption(d, "lblScore"), "对：5  错：0");
    const std::string shown = caption(d, "lblLetter");
    d.Type(shown == "Q" ? "1" : "q");
    d.PressKey("Space");
    EXPECT_EQ(caption(d, "lblScore"), "对：5  错：2");
    EXPECT_EQ(caption(d, "lblLetter"), shown) << "a wrong key keeps the letter";
}

TEST(TypingGame, ThirtyTicksEndTheGameAndTheButtonComesBack) {
    Driver d;
    d.Open(CreateMainForm());
    ASSERT_TRUE(d.Click("cmdStart"));
    d.Type(caption(d, "lblLetter"));
    d.Tick("tmrClock", 29);
    EXPECT_EQ(caption(d, "lblTime"), "时间：1 秒");
    d.Tick("tmrClock");
    EXPECT_EQ(caption(d, "lblTime"), "时间：0 秒");
    EXPECT_EQ(caption(d, "lblMessage"), "时间到！打对了 1 个字母。");
    EXPECT_TRUE(bool(d.Get<CommandButton>("cmdStart").Enabled));
    EXPECT_EQ(d.FocusedControl(), "cmdStart");
    d.Type("abc");
    EXPECT_EQ(caption(d, "lblScore"), "对：1  错：0") << "after the end keys count no more";
    // Space presses the button again, now that the game does not take it.
    d.PressKey("Space");
    EXPECT_EQ(caption(d, "lblTime"), "时间：30 秒");
    EXPECT_EQ(caption(d, "lblScore"), "对：0  错：0");
}

}  // namespace
