#pragma once
// Stand-ins for the platform services, answered ahead of time by the tests.
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/ui_services.h"
#include "tests/support/fault_injecting_file_system.h"

namespace vorlin::testing {

// A clock that moves only when told. The local time and the monotonic time are independent:
// set the one the code under test reads.
class FakeClock : public Clock {
  public:
    // Starts at 2001-06-15 12:00:00 local time.
    FakeClock();

    void setLocalNow(const LocalDateTime& now) { localNow_ = now; }
    // Overrides the reading that is otherwise derived from the local time of day.
    void setSecondsSinceMidnight(double seconds) { secondsSinceMidnight_ = seconds; }
    void advance(std::chrono::steady_clock::duration step) { monotonic_ += step; }
    // Each monotonicNow() call moves the clock on by `step` after reading it, so that a loop
    // that waits for a deadline ends after a known number of passes.
    void setAutoAdvance(std::chrono::steady_clock::duration step) { autoAdvance_ = step; }

    LocalDateTime localNow() override { return localNow_; }
    double secondsSinceMidnight() override;
    std::chrono::steady_clock::time_point monotonicNow() override;

    int monotonicReadings() const { return monotonicReadings_; }

  private:
    LocalDateTime localNow_;
    std::optional<double> secondsSinceMidnight_;
    std::chrono::steady_clock::time_point monotonic_{};
    std::chrono::steady_clock::duration autoAdvance_{};
    int monotonicReadings_ = 0;
};

struct ShownMessage {
    std::string text;
    MessageButtons buttons;
    MessageIcon icon;
    std::string title;
};

// Records every box; answers from a queue, then Ok for an OK box and Yes for a Yes/No box.
class ScriptedMessageBoxes : public MessageBoxes {
  public:
    void queueAnswer(MessageAnswer answer) { answers_.push_back(answer); }
    // Runs while the box is "up", before it answers: what a modal box lets other handlers do.
    void setOnShow(std::function<void(const ShownMessage&)> hook) { onShow_ = std::move(hook); }

    MessageAnswer show(std::string_view text, MessageButtons buttons, MessageIcon icon,
                       std::string_view title) override;

    const std::vector<ShownMessage>& shown() const { return shown_; }

  private:
    std::deque<MessageAnswer> answers_;
    std::vector<ShownMessage> shown_;
    std::function<void(const ShownMessage&)> onShow_;
};

class RecordingOpener : public Opener {
  public:
    void open(std::string_view text) override { opened_.emplace_back(text); }
    const std::vector<std::string>& opened() const { return opened_; }

  private:
    std::vector<std::string> opened_;
};

struct Launch {
    std::string program;
    std::vector<std::string> arguments;
    WindowStyle style;
};

// endNow() only records the call and returns (a test cannot end its own process); tests check
// that nothing further happened, or set a hook that throws to cut the caller short.
class FakeProcess : public Process {
  public:
    explicit FakeProcess(std::string programFolder = "/opt/vorlin");

    void setSingleInstance(bool claimed) { singleInstance_ = claimed; }
    void setLaunchResult(bool started) { launchResult_ = started; }
    void setOnEndNow(std::function<void(int)> hook) { onEndNow_ = std::move(hook); }

    bool claimSingleInstance() override;
    std::string programFolder() override { return programFolder_; }
    std::string userName() override { return userName_; }
    void setUserName(std::string name) { userName_ = std::move(name); }
    bool launch(std::string_view program, const std::vector<std::string>& arguments,
                WindowStyle style) override;
    void endNow(int exitCode = 0) override;

    int singleInstanceClaims() const { return singleInstanceClaims_; }
    const std::vector<Launch>& launches() const { return launches_; }
    const std::vector<int>& endNowCalls() const { return endNowCalls_; }

  private:
    std::string programFolder_;
    std::string userName_ = "tester";
    bool singleInstance_ = true;
    bool launchResult_ = true;
    int singleInstanceClaims_ = 0;
    std::vector<Launch> launches_;
    std::vector<int> endNowCalls_;
    std::function<void(int)> onEndNow_;
};

// Hands out queued values, then the fallback value (0 unless set). Records every seed.
class ScriptedRandom : public RandomSource {
  public:
    void queueValues(std::initializer_list<float> values);
    void setFallback(float value) { fallback_ = value; }

    void seed(double value) override { seeds_.push_back(value); }
    float next() override;

    const std::vector<double>& seeds() const { return seeds_; }
    int draws() const { return draws_; }

  private:
    std::deque<float> values_;
    float fallback_ = 0.0f;
    std::vector<double> seeds_;
    int draws_ = 0;
};

// Counts the event-processing points; a hook lets a test act at them, as a user's click would.
class CountingEventPump : public EventPump {
  public:
    void setHook(std::function<void()> hook) { hook_ = std::move(hook); }
    // Runs only every n-th call (counting from the first), as a pump that leaves passes out
    // does; the calls left out run neither the display updates nor the hook.
    void setRunEvery(int n) { runEvery_ = n; }
    void processPendingEvents() override;
    void processPendingEventsShowing(const std::function<void()>& showUpdates) override;
    int calls() const { return calls_; }

  private:
    bool passRuns();

    int calls_ = 0;
    int runEvery_ = 1;
    std::function<void()> hook_;
};

// Every platform service as a fake, over a drive the test chooses: what a window or controller
// under test is handed in place of the host's services. Faults are planted through `files`,
// which passes everything else on to the drive.
class FakePlatform {
  public:
    explicit FakePlatform(FileSystem& drive, std::string programFolder = "/opt/vorlin");
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    FaultInjectingFileSystem files;
    FakeClock clock;
    FakeProcess process;
    ScriptedMessageBoxes messages;
    RecordingOpener opener;
    ScriptedRandom random;
    CountingEventPump events;
    // Refers to the fakes above.
    Platform platform;
};

}  // namespace vorlin::testing
