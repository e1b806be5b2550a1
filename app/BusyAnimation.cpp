#include "app/BusyAnimation.h"

#include <QLabel>
#include <QWidget>
#include <array>

#include "app/MainWindow.h"
#include "app/SplashWindow.h"

namespace vorlin {
namespace {

constexpr int kFrames = 4;

// For each value of FrameCounter after a step: the number of the control to show, then the
// number of the control to hide (Picture1..Picture4, Shape1..Shape4).
struct Row {
    int shown;
    int hidden;
};
constexpr std::array<Row, kFrames> kMainRows = {{{2, 1}, {3, 2}, {4, 3}, {1, 4}}};
constexpr std::array<Row, kFrames> kSplashRows = {{{1, 4}, {2, 1}, {3, 2}, {4, 3}}};

void apply(const Row& row, const std::array<QWidget*, kFrames>& controls) {
    controls[row.shown - 1]->show();
    controls[row.hidden - 1]->hide();
}

}  // namespace

BusyAnimation::BusyAnimation(BusyFrame& frame) : frame_(frame) {}

int BusyAnimation::advance() {
    ++frame_.FrameCounter;
    if (frame_.FrameCounter >= kFrames || frame_.FrameCounter < 0) {
        frame_.FrameCounter = 0;
    }
    return frame_.FrameCounter;
}

void BusyAnimation::stepMain(MainWindow& mainWindow) {
    apply(kMainRows[advance()],
          {mainWindow.Picture1, mainWindow.Picture2, mainWindow.Picture3, mainWindow.Picture4});
}

void BusyAnimation::stepSplash(SplashWindow& splashWindow) {
    apply(kSplashRows[advance()],
          {splashWindow.Shape1, splashWindow.Shape2, splashWindow.Shape3, splashWindow.Shape4});
}

}  // namespace vorlin
