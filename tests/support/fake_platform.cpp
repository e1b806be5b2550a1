/*
 * Implements the scripted fakes. Each one records its calls in vectors that the tests read back,
 * then answers from a queue or a set value, and falls back to a fixed default once the queue is
 * empty. FakePlatform puts one of each into the Platform that is handed to the code under test.
 */
#include "tests/support/fake_platform.h"

namespace vorlin::testing {
namespace {

constexpr LocalDateTime kDefaultLocalNow{2001, 6, 15, 12, 0, 0};

}  // namespace

FakeClock::FakeClock() : localNow_(kDefaultLocalNow) {}

double FakeClock::secondsSinceMidnight() {
    if (secondsSinceMidnight_) {
        return *secondsSinceMidnight_;
    }
    // Derived from the local time when no override is set: 1:02:03 gives 3600 + 120 + 3 = 3723
    // seconds.
    return localNow_.hour * 3600.0 + localNow_.minute * 60.0 + localNow_.second;
}

std::chrono::steady_clock::time_point FakeClock::monotonicNow() {
    ++monotonicReadings_;
    // The reading is taken before the auto-advance, so with a one-second step the first call
    // returns the start time and the second returns one second later.
    const auto now = monotonic_;
    monotonic_ += autoAdvance_;
    return now;
}

MessageAnswer ScriptedMessageBoxes::show(std::string_view text, MessageButtons buttons,
                                         MessageIcon icon, std::string_view title) {
    shown_.push_back({std::string(text), buttons, icon, std::string(title)});
    if (onShow_) {
        // A hook that shows another box pushes onto shown_, which can reallocate and leave a
        // reference to back() dangling, so the hook gets a copy.
        const ShownMessage copy = shown_.back();  // the hook may show further boxes
        onShow_(copy);
    }
    if (!answers_.empty()) {
        const MessageAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
}

FakeProcess::FakeProcess(std::string programFolder) : programFolder_(std::move(programFolder)) {}

bool FakeProcess::claimSingleInstance() {
    ++singleInstanceClaims_;
    return singleInstance_;
}

bool FakeProcess::launch(std::string_view program, const std::vector<std::string>& arguments,
                         WindowStyle style) {
    launches_.push_back({std::string(program), arguments, style});
    return launchResult_;
}

void FakeProcess::endNow(int exitCode) {
    // The call is recorded before the hook runs, so a hook that throws still leaves it visible to
    // the test.
    endNowCalls_.push_back(exitCode);
    if (onEndNow_) {
        onEndNow_(exitCode);
    }
}

void ScriptedRandom::queueValues(std::initializer_list<float> values) {
    values_.insert(values_.end(), values.begin(), values.end());
}

float ScriptedRandom::next() {
    ++draws_;
    if (values_.empty()) {
        return fallback_;
    }
    const float value = values_.front();
    values_.pop_front();
    return value;
}

bool CountingEventPump::passRuns() {
    // With runEvery_ 3, the calls counted 0, 3 and 6 run: the first, fourth and seventh.
    return (calls_++ % runEvery_) == 0;
}

void CountingEventPump::processPendingEvents() {
    if (passRuns() && hook_) {
        hook_();
    }
}

void CountingEventPump::processPendingEventsShowing(const std::function<void()>& showUpdates) {
    if (passRuns()) {
        showUpdates();
        if (hook_) {
            hook_();
        }
    }
}

FakePlatform::FakePlatform(FileSystem& drive, std::string programFolder)
    : files(drive), process(std::move(programFolder)), platform{files,  clock,  process, messages,
                                                                opener, random, events} {}

}  // namespace vorlin::testing
