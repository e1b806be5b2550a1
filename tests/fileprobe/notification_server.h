#pragma once
// A private session bus (dbus-daemon --session) with a small notification server on it that
// records every notice, for the tests of --notify. The server runs on a thread of its own.
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sd_bus;

namespace vorlin::fileprobe::testing {

struct RecordedNotice {
    std::uint32_t id = 0;
    std::uint32_t replaces = 0;
    std::string appName;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
};

class PrivateSessionBus {
  public:
    explicit PrivateSessionBus(const std::string& daemon);
    ~PrivateSessionBus();
    // "unix:path=...", or empty when the daemon did not start.
    const std::string& address() const { return address_; }

  private:
    pid_t pid_ = -1;
    std::string address_;
};

// What the server was asked, in order.
struct ServerRecord {
    std::vector<RecordedNotice> notices;               // every Notify, replacing ones included
    std::vector<std::uint32_t> closed;                 // CloseNotification's ids
    std::vector<std::vector<std::string>> shownItems;  // the file manager's ShowItems
};

class RecordingNotificationServer {
  public:
    // With `fileManager`, it also answers org.freedesktop.FileManager1's ShowItems.
    explicit RecordingNotificationServer(const std::string& address, bool fileManager = false);
    ~RecordingNotificationServer();
    bool started() const { return started_; }

    // Waits, with a bound, until `count` notices came; returns those that came.
    std::vector<RecordedNotice> waitForNotices(std::size_t count);
    // Waits, with the bound, until `wanted` holds for what was asked; returns what was asked.
    ServerRecord waitFor(const std::function<bool(const ServerRecord&)>& wanted);
    // As a user's click on an action of a notice does.
    void invokeAction(std::uint32_t id, const std::string& key);

    // Keep what came (on the server's thread, which holds the lock); record gives the id.
    std::uint32_t record(RecordedNotice notice);
    void recordClose(std::uint32_t id);
    void recordShowItems(std::vector<std::string> uris);

  private:
    void serve();

    sd_bus* bus_ = nullptr;
    bool started_ = false;
    int stop_ = -1;
    std::mutex mutex_;  // the bus and the notices
    std::condition_variable noticed_;
    ServerRecord record_;
    std::uint32_t lastId_ = 0;
    std::thread thread_;
};

}  // namespace vorlin::fileprobe::testing
