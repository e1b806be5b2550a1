#pragma once
// The small services the windows use besides files, clock and processes: message boxes, the
// system's opener, random numbers and the pending-event pump. Tests answer them ahead of time.
#include <functional>
#include <string>
#include <string_view>

namespace vorlin {

enum class MessageIcon { None, Critical, Question, Exclamation, Information };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // Modal. Texts are program texts in the ANSI code page; a carriage return breaks a line.
    // A Yes/No box has Yes as its default button.
    virtual MessageAnswer show(std::string_view text, MessageButtons buttons, MessageIcon icon,
                               std::string_view title) = 0;
};

class Opener {
  public:
    virtual ~Opener() = default;
    // Hands one text (a web address, a mailto address) to the system's opener; failures are
    // ignored. The text is one argument, never part of a command line.
    virtual void open(std::string_view text) = 0;
};

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual void seed(double value) = 0;
    virtual float next() = 0;  // uniform in [0, 1)
};

class EventPump {
  public:
    virtual ~EventPump() = default;
    // Runs the handlers of the events that are pending now, then returns.
    virtual void processPendingEvents() = 0;
    // The same, first running `showUpdates`, which brings the display up to date; a pump that
    // leaves a call out (QtEventPump) leaves both out, since no one could see the updates.
    virtual void processPendingEventsShowing(const std::function<void()>& showUpdates) {
        showUpdates();
        processPendingEvents();
    }
};

}  // namespace vorlin
