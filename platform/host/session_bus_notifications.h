#pragma once
// Desktop notifications (the org.freedesktop.Notifications service) over the session bus,
// through sd-bus. libsystemd is loaded with dlopen() when the first connection is made, never at
// start-up, so a program that does not notify loads no D-Bus library and starts as fast as
// before. Everything runs on the caller's thread: it waits on descriptor() and calls process().
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorlin {

struct DesktopNotice {
    std::string appName;
    std::string summary;
    std::string body;  // in the notification markup: &, < and > escaped by the caller
    std::vector<std::pair<std::string, std::string>> actions;  // key, label
    bool critical = false;                                     // stays until the user closes it
};

class SessionBusNotifications {
  public:
    // Called with the key of the action the user picked.
    using ActionHandler = std::function<void(const std::string& key)>;

    // Null, with `problem` saying why, when libsystemd or the session bus cannot be had.
    static std::unique_ptr<SessionBusNotifications> connect(std::string& problem);
    ~SessionBusNotifications();
    SessionBusNotifications(const SessionBusNotifications&) = delete;
    SessionBusNotifications& operator=(const SessionBusNotifications&) = delete;

    // Sends the notice without waiting for the answer.
    void notify(const DesktopNotice& notice, ActionHandler onAction);

    // For poll(): -1 once the connection is lost.
    int descriptor() const;
    short events() const;
    int timeoutMs() const;
    // Reads and writes what the bus is ready for, runs the answers and action handlers.
    void process();

    // The first problem since the last call: a notice the server refused or could not take, or
    // the connection's loss; nullopt when there was none.
    std::optional<std::string> takeProblem();
    bool connected() const { return bus_ != nullptr; }

  private:
    struct Library;
    struct Waiting;
    SessionBusNotifications(const Library& library, void* bus);
    struct Callbacks;  // sd-bus's handlers of answers and signals
    friend struct Callbacks;
    void lose(int error);
    void noteProblem(std::string problem);

    const Library& library_;
    void* bus_;  // sd_bus*
    std::list<std::unique_ptr<Waiting>> waiting_;
    std::map<std::uint32_t, ActionHandler> shown_;  // by the server's id for the notice
    std::optional<std::string> problem_;
};

}  // namespace vorlin
