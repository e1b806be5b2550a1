#pragma once
// Message boxes, random numbers and the event pump on the host, through Qt.
#include <QString>

#include <chrono>
#include <cstdint>
#include <random>

#include "platform/ui_services.h"

namespace vorlin {

// Program texts for display: UTF-8 when the bytes are valid UTF-8, else Latin-1. A carriage
// return alone (or CR LF) breaks the line.
QString displayText(std::string_view bytes);

class QtMessageBoxes : public MessageBoxes {
  public:
    // Owned by the active window, if any, so that the box stays on top of it.
    MessageAnswer show(std::string_view text, MessageButtons buttons, MessageIcon icon,
                       std::string_view title) override;
};

class QtRandom : public RandomSource {
  public:
    void seed(double value) override;
    float next() override;

  private:
    std::mt19937 generator_;
};

class QtEventPump : public EventPump {
  public:
    // A hot loop (the search calls this once per 32 KiB read window) would spend most of its
    // time looking for events that are not there; calls that come sooner than `minimumInterval`
    // after the last one that ran return at once. Zero runs every call.
    explicit QtEventPump(std::chrono::microseconds minimumInterval = {});
    void processPendingEvents() override;
    void processPendingEventsShowing(const std::function<void()>& showUpdates) override;

  private:
    // Whether this call runs the pending events; notes the time of a call that does.
    bool passDue();

    std::chrono::microseconds minimumInterval_;
    std::chrono::steady_clock::time_point lastRun_{};
    bool hasRun_ = false;
};

}  // namespace vorlin
