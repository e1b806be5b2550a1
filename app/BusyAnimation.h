#pragma once
// The two busy animations: the magnifying glass circling the computer in the main window and the
// lit segment running along the splash window's bar. Both step the shared FrameCounter; each
// window's Timer1 runs one step per tick.
namespace vorlin {

class MainWindow;
class SplashWindow;
struct AppState;

class BusyAnimation {
  public:
    explicit BusyAnimation(AppState& state);

    // One step: FrameCounter moves on (3 wraps to 0), then the frame of that row is shown and the
    // frame before it hidden. Nothing else is touched, so a frame left over from an earlier run
    // stays until the row that hides it comes round.
    void stepMain(MainWindow& mainWindow);
    void stepSplash(SplashWindow& splashWindow);

  private:
    int advance();

    AppState& state_;
};

}  // namespace vorlin
