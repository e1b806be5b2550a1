/*
 * Runs a private dbus-daemon and a small notification server on it for tests. PrivateSessionBus
 * forks the daemon, reads the bus address that the daemon prints down a pipe within kBound, and
 * kills and reaps it on destruction. RecordingNotificationServer connects to that address and
 * exports the Notifications methods, and optionally FileManager1's ShowItems. Their C handlers get
 * the server as userdata and append to record_ through record, recordClose and recordShowItems. A
 * thread in serve dispatches bus messages while holding mutex_, so the handlers run under that
 * lock and wake waitFor. Writing to the stop_ eventfd ends that thread.
 */
#include "tests/fileprobe/notification_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace vorlin::fileprobe::testing {
namespace {

// Bounds both the wait for the daemon's address and each waitFor. When time runs out, a wait
// returns what was recorded so far.
constexpr auto kBound = std::chrono::seconds(20);
constexpr const char* kObject = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// The reply lists the server's capabilities. sd_bus_send with a null bus sends on the bus the
// message belongs to, and the reply is unreffed whatever the result.
int capabilities(sd_bus_message* message, void*, sd_bus_error*) {
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(message, &reply);
    const char* names[] = {"actions", "body", "body-markup", nullptr};
    sd_bus_message_append_strv(reply, const_cast<char**>(names));
    const int result = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return result;
}

int information(sd_bus_message* message, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(message, "ssss", "recorder", "vorlin-tests", "1", "1.2");
}

// Reads app, replaces id, icon, summary and body, then the actions array. The hints and timeout
// are left unread. Strings from sd_bus_message_read are copied into the notice, while the array
// from read_strv is freed string by string and then as a whole.
int notify(sd_bus_message* message, void* server, sd_bus_error*) {
    const char* app = nullptr;
    std::uint32_t replaces = 0;
    const char* icon = nullptr;
    const char* summary = nullptr;
    const char* body = nullptr;
    char** actions = nullptr;
    if (sd_bus_message_read(message, "susss", &app, &replaces, &icon, &summary, &body) < 0 ||
        sd_bus_message_read_strv(message, &actions) < 0) {
        return -EINVAL;
    }
    // The id is 0 here and is filled in by record.
    RecordedNotice notice{0, replaces, app, summary, body, {}};
    for (char** action = actions; action != nullptr && *action != nullptr; ++action) {
        notice.actions.emplace_back(*action);
        std::free(*action);
    }
    std::free(actions);
    const std::uint32_t id = static_cast<RecordingNotificationServer*>(server)->record(notice);
    return sd_bus_reply_method_return(message, "u", id);
}

// Records only the id. No NotificationClosed signal is emitted.
int closeNotice(sd_bus_message* message, void* server, sd_bus_error*) {
    std::uint32_t id = 0;
    if (sd_bus_message_read(message, "u", &id) < 0) {
        return -EINVAL;
    }
    static_cast<RecordingNotificationServer*>(server)->recordClose(id);
    return sd_bus_reply_method_return(message, "");
}

// The startup id is read so the call is parsed in full, but it is not kept.
int showItems(sd_bus_message* message, void* server, sd_bus_error*) {
    char** uris = nullptr;
    const char* startup = nullptr;
    if (sd_bus_message_read_strv(message, &uris) < 0 ||
        sd_bus_message_read(message, "s", &startup) < 0) {
        return -EINVAL;
    }
    std::vector<std::string> shown;
    for (char** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
        shown.emplace_back(*uri);
        std::free(*uri);
    }
    std::free(uris);
    static_cast<RecordingNotificationServer*>(server)->recordShowItems(std::move(shown));
    return sd_bus_reply_method_return(message, "");
}

}  // namespace

// If pipe2 fails, pid_ stays -1 and the address stays empty. In the child, dup2 puts the pipe's
// write end on stdout, and --print-address=1 writes there. The dup2 copy survives exec, while
// O_CLOEXEC closes the original descriptors. A failed execl exits with 127, which closes the pipe
// so the parent's read sees end of file.
PrivateSessionBus::PrivateSessionBus(const std::string& daemon) {
    int addressPipe[2];
    if (::pipe2(addressPipe, O_CLOEXEC) != 0) {
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(addressPipe[1], STDOUT_FILENO);
        ::execl(daemon.c_str(), daemon.c_str(), "--session", "--nofork", "--print-address=1",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(addressPipe[1]);
    // The daemon prints its address once it listens.
    std::string line;
    pollfd ready{addressPipe[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    // Reads until a newline, until time runs out or until end of file. The remaining milliseconds
    // are worked out again on each pass, so the total wait stays within kBound.
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[512];
        const ssize_t got = ::read(addressPipe[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(addressPipe[0]);
    // Only a whole line gives an address. Anything less leaves address_ empty, which callers take
    // as "daemon not started".
    if (const std::size_t end = line.find('\n'); end != std::string::npos) {
        address_ = line.substr(0, end);
    }
}

// SIGTERM and then waitpid, so the daemon is reaped and not left as a zombie.
PrivateSessionBus::~PrivateSessionBus() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

RecordingNotificationServer::RecordingNotificationServer(const std::string& address,
                                                         bool fileManager)
    : stop_(::eventfd(0, EFD_CLOEXEC)) {
    static const sd_bus_vtable fileManagerVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("ShowItems", "ass", "", showItems, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", notify, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetCapabilities", "", "as", capabilities, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetServerInformation", "", "ssss", information, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("CloseNotification", "u", "", closeNotice, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("ActionInvoked", "us", 0),
        SD_BUS_SIGNAL("NotificationClosed", "uu", 0),
        SD_BUS_VTABLE_END};
    // Any failure here leaves started_ false and starts no thread. A bus_ that was created is
    // still released by the destructor.
    if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 ||
        sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0 ||
        sd_bus_add_object_vtable(bus_, nullptr, kObject, kInterface, vtable, this) < 0 ||
        sd_bus_request_name(bus_, kInterface, 0) < 0) {
        return;
    }
    if (fileManager &&
        (sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/FileManager1",
                                  "org.freedesktop.FileManager1", fileManagerVtable, this) < 0 ||
         sd_bus_request_name(bus_, "org.freedesktop.FileManager1", 0) < 0)) {
        return;
    }
    // started_ is set before the thread begins, so started() is stable once construction returns.
    started_ = true;
    thread_ = std::thread([this] { serve(); });
}

// The eventfd write wakes serve's poll. The thread is joined before the bus is closed, so serve
// never touches a freed bus.
RecordingNotificationServer::~RecordingNotificationServer() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = ::write(stop_, &one, sizeof one);
    if (thread_.joinable()) {
        thread_.join();
    }
    if (bus_ != nullptr) {
        sd_bus_flush_close_unref(bus_);
    }
    ::close(stop_);
}

void RecordingNotificationServer::serve() {
    for (;;) {
        // Rebuilt on each pass, because the events the bus wants change after each processing
        // round.
        pollfd waits[2] = {{stop_, POLLIN, 0}, {sd_bus_get_fd(bus_), POLLIN, 0}};
        {
            // What the bus has read already (while the name was requested, say) comes first:
            // the descriptor does not show it.
            const std::lock_guard lock(mutex_);
            // Handlers run inside sd_bus_process with mutex_ held, so record and the others take
            // no lock of their own. The loop runs until the bus reports nothing more to do.
            while (sd_bus_process(bus_, nullptr) > 0) {
            }
            waits[1].events = static_cast<short>(sd_bus_get_events(bus_));
        }
        // A poll error such as EINTR just goes round again. The timeout of -1 waits until the bus
        // or the stop descriptor is ready.
        if (::poll(waits, 2, -1) < 0) {
            continue;
        }
        if (waits[0].revents != 0) {
            return;
        }
    }
}

// With lastId_ at 2, a notice that replaces 2 keeps id 2, while one that replaces 5 or 0 gets 3.
// The replacing notice is kept as a new entry beside the old one.
std::uint32_t RecordingNotificationServer::record(RecordedNotice notice) {
    // As servers do: a notice that replaces one still known keeps its id.
    notice.id = notice.replaces != 0 && notice.replaces <= lastId_ ? notice.replaces : ++lastId_;
    record_.notices.push_back(notice);
    noticed_.notify_all();
    return notice.id;
}

void RecordingNotificationServer::recordClose(std::uint32_t id) {
    record_.closed.push_back(id);
    noticed_.notify_all();
}

void RecordingNotificationServer::recordShowItems(std::vector<std::string> uris) {
    record_.shownItems.push_back(std::move(uris));
    noticed_.notify_all();
}

// On timeout the list may hold fewer than count notices, and it can hold more when extra notices
// came.
std::vector<RecordedNotice> RecordingNotificationServer::waitForNotices(std::size_t count) {
    return waitFor([&](const ServerRecord& record) { return record.notices.size() >= count; })
        .notices;
}

// Returns a copy taken under the lock, so the caller can read it while the server goes on
// recording.
ServerRecord RecordingNotificationServer::waitFor(
    const std::function<bool(const ServerRecord&)>& wanted) {
    std::unique_lock lock(mutex_);
    noticed_.wait_for(lock, kBound, [&] { return wanted(record_); });
    return record_;
}

// Takes mutex_ because serve uses the bus under the same lock. The flush sends the signal before
// this returns.
void RecordingNotificationServer::invokeAction(std::uint32_t id, const std::string& key) {
    const std::lock_guard lock(mutex_);
    sd_bus_emit_signal(bus_, kObject, kInterface, "ActionInvoked", "us", id, key.c_str());
    sd_bus_flush(bus_);
}

}  // namespace vorlin::fileprobe::testing
