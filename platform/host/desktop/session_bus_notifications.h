#pragma once
// Desktop notifications (the org.freedesktop.Notifications service) over the session bus,
// through sd-bus, and the file manager's ShowItems (org.freedesktop.FileManager1). libsystemd is
// loaded with dlopen() when the first connection is made, never at start-up, so a program that does
// not notify loads no D-Bus library and starts as fast as before. Everything runs on the caller's
// thread: it waits on descriptor() and calls process().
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
    std::uint32_t replaces = 0;  // the server's id of a notice this one takes the place of
};

// What becomes of one notice sent; each may be empty.
struct NoticeHandlers {
    std::function<void(std::uint32_t id)> shown;         // the server's id for it, once it answers
    std::function<void(const std::string& key)> action;  // the key of the action the user picked
    std::function<void()> closed;                        // it left the screen
};

class SessionBusNotifications {
  public:
    // Null, with `problem` saying why, when libsystemd or the session bus cannot be had.
    static std::unique_ptr<SessionBusNotifications> connect(std::string& problem);
    ~SessionBusNotifications();
    SessionBusNotifications(const SessionBusNotifications&) = delete;
    SessionBusNotifications& operator=(const SessionBusNotifications&) = delete;

    // Sends the notice without waiting for the answer. A notice that replaces another keeps the
    // handlers given last.
    void notify(const DesktopNotice& notice, NoticeHandlers handlers);
    // Takes the notice off the screen.
    void close(std::uint32_t id);
    // Asks the desktop's file manager to show these files (file:// addresses) in their folders;
    // `unanswered` runs when no file manager takes the request.
    void showItems(const std::vector<std::string>& uris, std::function<void()> unanswered);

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
    // Sends a method call built by `build`; `answered` gets the reply, also an error.
    void call(const char* service, const char* object, const char* interface, const char* member,
              const std::function<int(void* message)>& build,
              std::function<void(void* reply)> answered);

    const Library& library_;
    void* bus_;  // sd_bus*
    std::list<std::unique_ptr<Waiting>> waiting_;
    std::map<std::uint32_t, NoticeHandlers> shown_;  // by the server's id for the notice
    std::optional<std::string> problem_;
};

}  // namespace vorlin
