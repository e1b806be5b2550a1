#pragma once
// A private session bus (dbus-daemon --session) with a small notification server on it that
// records every notice, for the tests of --notify. The server runs on a thread of its own.
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sd_bus;

namespace vorlin::fileprobe::testing {

struct RecordedNotice {
    std::uint32_t id = 0;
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

class RecordingNotificationServer {
  public:
    explicit RecordingNotificationServer(const std::string& address);
    ~RecordingNotificationServer();
    bool started() const { return started_; }

    // Waits, with a bound, until `count` notices came; returns those that came.
    std::vector<RecordedNotice> waitForNotices(std::size_t count);
    // As a user's click on an action of a notice does.
    void invokeAction(std::uint32_t id, const std::string& key);

    // Keeps a notice that came (on the server's thread, which holds the lock) and gives its id.
    std::uint32_t record(RecordedNotice notice);

  private:
    void serve();

    sd_bus* bus_ = nullptr;
    bool started_ = false;
    int stop_ = -1;
    std::mutex mutex_;  // the bus and the notices
    std::condition_variable noticed_;
    std::vector<RecordedNotice> notices_;
    std::thread thread_;
};

}  // namespace vorlin::fileprobe::testing
