// The busy animations: one step per timer tick moves the shared FrameCounter on and shows the
// next frame of the magnifying glass (main window) or lights the next segment (splash window).
#include <QLabel>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/BusyAnimation.h"
#include "app/MainWindow.h"
#include "app/SplashWindow.h"
#include "tests/gui/form1_controls.h"

namespace vorlin {
namespace {

// The names of the visible ones among `controls`.
std::vector<std::string> visible(const std::vector<QWidget*>& controls) {
    std::vector<std::string> names;
    for (const QWidget* control : controls) {
        if (!control->isHidden()) {
            names.push_back(control->objectName().toStdString());
        }
    }
    return names;
}

using Names = std::vector<std::string>;

class AnimationTest : public ::testing::Test {
  protected:
    AnimationTest() : splash(frame, nullptr), animation(frame) {}

    std::vector<QWidget*> frames() {
        return {form.Picture1, form.Picture2, form.Picture3, form.Picture4};
    }
    std::vector<QWidget*> segments() {
        return {splash.Shape1, splash.Shape2, splash.Shape3, splash.Shape4};
    }

    BusyFrame frame;
    MainWindow mainWindow;
    testing::Form1Controls form{mainWindow};
    SplashWindow splash;
    BusyAnimation animation;
};

TEST_F(AnimationTest, MainWindowGlassCirclesFromReset) {
    ASSERT_EQ(visible(frames()), Names{"Picture2"});
    const std::vector<Names> expected = {
        {"Picture3"}, {"Picture4"}, {"Picture1"}, {"Picture2"}, {"Picture3"}};
    const std::vector<int> counters = {1, 2, 3, 0, 1};
    for (std::size_t step = 0; step < expected.size(); ++step) {
        animation.stepMain(mainWindow);
        EXPECT_EQ(visible(frames()), expected[step]) << "step " << step + 1;
        EXPECT_EQ(frame.FrameCounter, counters[step]) << "step " << step + 1;
    }
}

TEST_F(AnimationTest, SplashSegmentRunsLeftToRightFromReset) {
    ASSERT_TRUE(visible(segments()).empty());
    const std::vector<Names> expected = {
        {"Shape2"}, {"Shape3"}, {"Shape4"}, {"Shape1"}, {"Shape2"}};
    for (std::size_t step = 0; step < expected.size(); ++step) {
        animation.stepSplash(splash);
        // The first step lights Shape2 alone: Shape1 was never lit, so there is nothing to hide.
        EXPECT_EQ(visible(segments()), expected[step]) << "step " << step + 1;
    }
    for (QWidget* dark : splash.Shape5) {
        EXPECT_FALSE(dark->isHidden());
    }
}

TEST_F(AnimationTest, MainWindowFrameLeftOverFromEarlierRunStaysUntilItsRow) {
    // An earlier search stopped after two steps, with Picture4 showing; the next one resets.
    animation.stepMain(mainWindow);
    animation.stepMain(mainWindow);
    ASSERT_EQ(visible(frames()), Names{"Picture4"});
    frame.FrameCounter = 0;

    animation.stepMain(mainWindow);  // shows Picture3, hides Picture2
    EXPECT_EQ(visible(frames()), (Names{"Picture3", "Picture4"}));
    animation.stepMain(mainWindow);  // shows Picture4, hides Picture3
    EXPECT_EQ(visible(frames()), Names{"Picture4"});
    animation.stepMain(mainWindow);  // shows Picture1, hides Picture4
    EXPECT_EQ(visible(frames()), Names{"Picture1"});
}

TEST_F(AnimationTest, SplashSegmentLeftLitOnHiddenWindowStaysUntilItsRow) {
    for (int step = 0; step < 3; ++step) {
        animation.stepSplash(splash);
    }
    ASSERT_EQ(visible(segments()), Names{"Shape4"});
    frame.FrameCounter = 0;  // the window was hidden, and so deactivated

    animation.stepSplash(splash);
    EXPECT_EQ(visible(segments()), (Names{"Shape2", "Shape4"}));
    animation.stepSplash(splash);
    EXPECT_EQ(visible(segments()), (Names{"Shape3", "Shape4"}));
    animation.stepSplash(splash);
    EXPECT_EQ(visible(segments()), Names{"Shape4"});
}

TEST_F(AnimationTest, BothWindowsStepOneSharedCounter) {
    animation.stepMain(mainWindow);
    animation.stepSplash(splash);
    EXPECT_EQ(frame.FrameCounter, 2);
    EXPECT_EQ(visible(segments()), Names{"Shape3"});
}

}  // namespace
}  // namespace vorlin
