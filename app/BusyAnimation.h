#pragma once
// The two busy animations: the magnifying glass circling the computer in the main window and the
// lit segment running along the splash window's bar. Both step the shared FrameCounter; each
// window's Timer1 runs one step per tick.
namespace vorlin {

class MainWindow;
class SplashWindow;

// The step both busy animations are at: one counter for the two windows, held by the application
// and set back to 0 by whoever starts an animation.
struct BusyFrame {
    // 0 to 3 between steps.
    int FrameCounter = 0;
};

class BusyAnimation {
  public:
    explicit BusyAnimation(BusyFrame& frame);

    // One step: FrameCounter moves on (3 wraps to 0), then the frame of that row is shown and the
    // frame before it hidden. Nothing else is touched, so a frame left over from an earlier run
    // stays until the row that hides it comes round.
    void stepMain(MainWindow& mainWindow);
    void stepSplash(SplashWindow& splashWindow);

  private:
    int advance();

    BusyFrame& frame_;
};

}  // namespace vorlin
