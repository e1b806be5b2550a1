/*
 * Loads libsystemd's sd-bus functions once through dlopen, opens the user's session bus, and
 * subscribes to the notification service's ActionInvoked and NotificationClosed signals. Every
 * outgoing request goes through call(), which builds a method call and sends it asynchronously. A
 * Waiting record stays in waiting_ until Callbacks::replied hands the reply to the caller's
 * closure. A Notify reply files the notice's handlers in shown_ under the server's id, where the
 * signal callbacks look them up. The owner polls descriptor(), events() and timeoutMs() and then
 * calls process(), which runs every callback on its thread; problems collect in problem_ until
 * takeProblem().
 */
#include "platform/host/desktop/session_bus_notifications.h"

#include <dlfcn.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <cstring>
#include <system_error>

namespace vorlin {
namespace {

constexpr const char* kLibrary = "libsystemd.so.0";
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kObject = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerObject = "/org/freedesktop/FileManager1";
constexpr const char* kFileManagerInterface = "org.freedesktop.FileManager1";
// How long the server may take to answer one notice.
constexpr std::uint64_t kReplyTimeoutUs = 25'000'000;
// Notices whose actions are remembered; older ones' buttons no longer do anything.
constexpr std::size_t kRememberedNotices = 256;

// sd-bus reports failures as negated errno values. Negating back gives the errno, and the generic
// category supplies its text; -ENOENT, for example, yields ENOENT's message.
std::string errorText(int negativeErrno) {
    return std::generic_category().message(-negativeErrno);
}

}  // namespace

// The functions of libsystemd that are used, looked up once.
struct SessionBusNotifications::Library {
    decltype(&::sd_bus_open_user) openUser = nullptr;
    decltype(&::sd_bus_flush_close_unref) flushCloseUnref = nullptr;
    decltype(&::sd_bus_get_fd) getFd = nullptr;
    decltype(&::sd_bus_get_events) getEvents = nullptr;
    decltype(&::sd_bus_get_timeout) getTimeout = nullptr;
    decltype(&::sd_bus_process) process = nullptr;
    decltype(&::sd_bus_message_new_method_call) newMethodCall = nullptr;
    decltype(&::sd_bus_message_append) append = nullptr;
    decltype(&::sd_bus_message_append_strv) appendStrv = nullptr;
    decltype(&::sd_bus_message_open_container) openContainer = nullptr;
    decltype(&::sd_bus_message_close_container) closeContainer = nullptr;
    decltype(&::sd_bus_call_async) callAsync = nullptr;
    decltype(&::sd_bus_message_unref) messageUnref = nullptr;
    decltype(&::sd_bus_message_get_error) messageError = nullptr;
    decltype(&::sd_bus_message_read) read = nullptr;
    decltype(&::sd_bus_match_signal) matchSignal = nullptr;

    // Null, with `problem` set, when the library or one of its functions is missing.
    static const Library* load(std::string& problem) {
        // Function-local statics make the load happen once per process. A failed load is
        // remembered too, so later connects report the same problem without calling dlopen again.
        static const Library* loaded = nullptr;
        static std::string loadProblem;
        static bool tried = false;
        if (!tried) {
            tried = true;
            void* handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                const char* why = ::dlerror();
                loadProblem = std::string(kLibrary) + " cannot be loaded" +
                              (why != nullptr ? std::string(" (") + why + ")" : "");
            } else {
                // Static, so the returned pointer stays valid for the rest of the process. It is
                // published through `loaded` only when every lookup succeeded.
                static Library library;
                bool complete = true;
                // Casts each dlsym result to the exact pointer type of its field. It clears
                // `complete` on a missing name but still looks up the remaining ones.
                const auto find = [&](auto& function, const char* name) {
                    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                        ::dlsym(handle, name));
                    complete = complete && function != nullptr;
                };
                find(library.openUser, "sd_bus_open_user");
                find(library.flushCloseUnref, "sd_bus_flush_close_unref");
                find(library.getFd, "sd_bus_get_fd");
                find(library.getEvents, "sd_bus_get_events");
                find(library.getTimeout, "sd_bus_get_timeout");
                find(library.process, "sd_bus_process");
                find(library.newMethodCall, "sd_bus_message_new_method_call");
                find(library.append, "sd_bus_message_append");
                find(library.appendStrv, "sd_bus_message_append_strv");
                find(library.openContainer, "sd_bus_message_open_container");
                find(library.closeContainer, "sd_bus_message_close_container");
                find(library.callAsync, "sd_bus_call_async");
                find(library.messageUnref, "sd_bus_message_unref");
                find(library.messageError, "sd_bus_message_get_error");
                find(library.read, "sd_bus_message_read");
                find(library.matchSignal, "sd_bus_match_signal");
                if (complete) {
                    loaded = &library;
                } else {
                    loadProblem = std::string(kLibrary) + " lacks the functions of sd-bus";
                }
            }
        }
        // Copied on every call; after a successful load the remembered text is empty.
        problem = loadProblem;
        return loaded;
    }
};

// A call sent whose answer has not come yet.
struct SessionBusNotifications::Waiting {
    SessionBusNotifications* owner;
    std::function<void(void* reply)> answered;
};

struct SessionBusNotifications::Callbacks {
    // The closure is moved out before the Waiting record is erased, because erasing destroys the
    // object `waiting` points to. The closure then runs with the record gone, so it may itself
    // call call(), which adds to waiting_.
    static int replied(sd_bus_message* reply, void* userData, sd_bus_error* /*error*/) {
        auto* waiting = static_cast<Waiting*>(userData);
        SessionBusNotifications& self = *waiting->owner;
        const std::function<void(void*)> answered = std::move(waiting->answered);
        self.waiting_.remove_if([&](const auto& held) { return held.get() == waiting; });
        if (answered) {
            answered(reply);
        }
        return 0;
    }

    // Empty when the reply carries no error. Otherwise it gives the error's message, or the
    // error's name when there is no message.
    static std::string errorOf(const Library& library, sd_bus_message* reply) {
        const sd_bus_error* error = library.messageError(reply);
        if (error == nullptr) {
            return {};
        }
        return error->message != nullptr ? error->message : error->name;
    }

    // Reads the notice id and the action key. Ids not in shown_ are ignored: notices of other
    // programs, or ones trimmed beyond the remembered limit. The handler is copied first, so it
    // stays alive even if it closes its own notice and erases that entry.
    static int actionInvoked(sd_bus_message* signal, void* userData, sd_bus_error* /*error*/) {
        auto& self = *static_cast<SessionBusNotifications*>(userData);
        std::uint32_t id = 0;
        const char* key = nullptr;
        if (self.library_.read(signal, "us", &id, &key) >= 0 && key != nullptr) {
            if (const auto found = self.shown_.find(id);
                found != self.shown_.end() && found->second.action) {
                const auto handler = found->second.action;
                handler(key);
            }
        }
        return 0;
    }

    // The closed handler is moved out and its entry erased before the handler runs. A handler that
    // sends a new notice therefore meets no stale entry for this id.
    static int notificationClosed(sd_bus_message* signal, void* userData, sd_bus_error* /*error*/) {
        auto& self = *static_cast<SessionBusNotifications*>(userData);
        std::uint32_t id = 0;
        std::uint32_t reason = 0;
        if (self.library_.read(signal, "uu", &id, &reason) >= 0) {
            // Its actions can no longer be chosen.
            if (const auto found = self.shown_.find(id); found != self.shown_.end()) {
                const auto closed = std::move(found->second.closed);
                self.shown_.erase(found);
                if (closed) {
                    closed();
                }
            }
        }
        return 0;
    }
};

std::unique_ptr<SessionBusNotifications> SessionBusNotifications::connect(std::string& problem) {
    const Library* library = Library::load(problem);
    if (library == nullptr) {
        return nullptr;
    }
    sd_bus* bus = nullptr;
    if (const int result = library->openUser(&bus); result < 0) {
        problem = "no session bus (" + errorText(result) + ")";
        return nullptr;
    }
    // The object exists before the matches are added because its address is their user data, which
    // the signal callbacks cast back. If a match fails, the unique_ptr's destructor closes the
    // bus.
    std::unique_ptr<SessionBusNotifications> notifications(
        new SessionBusNotifications(*library, bus));
    // The user's choice of an action, and the end of a notice, come as signals.
    for (const auto& [member, handler] :
         {std::pair{"ActionInvoked", &Callbacks::actionInvoked},
          std::pair{"NotificationClosed", &Callbacks::notificationClosed}}) {
        // The null slot argument ties each match to the bus connection's lifetime, so no slot
        // object has to be kept.
        const int result = library->matchSignal(bus, nullptr, kService, kObject, kInterface, member,
                                                handler, notifications.get());
        if (result < 0) {
            problem = "the session bus refused to pass on notification signals (" +
                      errorText(result) + ")";
            return nullptr;
        }
    }
    problem.clear();
    return notifications;
}

SessionBusNotifications::SessionBusNotifications(const Library& library, void* bus)
    : library_(library), bus_(bus) {}

SessionBusNotifications::~SessionBusNotifications() {
    if (bus_ != nullptr) {
        // Flushes queued outgoing messages before closing, so a request sent just before
        // destruction, such as a final close(), can still go out.
        library_.flushCloseUnref(static_cast<sd_bus*>(bus_));
    }
}

// Keeps only the first problem until takeProblem() clears it; later ones are dropped.
void SessionBusNotifications::noteProblem(std::string problem) {
    if (!problem_) {
        problem_ = std::move(problem);
    }
}

std::optional<std::string> SessionBusNotifications::takeProblem() {
    return std::exchange(problem_, std::nullopt);
}

// Runs when sd_bus_process fails. Clearing waiting_ destroys the pending closures without running
// them, and clearing shown_ drops every notice's handlers, so no handler fires after the loss.
// With bus_ null, later calls return at once and descriptor() gives -1.
void SessionBusNotifications::lose(int error) {
    noteProblem("the session bus connection was lost (" + errorText(error) + ")");
    library_.flushCloseUnref(static_cast<sd_bus*>(bus_));
    bus_ = nullptr;
    shown_.clear();
    waiting_.clear();
}

// If building or sending fails, the failure is recorded as a problem and `answered` is discarded
// without running. The local message reference is released on every path.
void SessionBusNotifications::call(const char* service, const char* object, const char* interface,
                                   const char* member,
                                   const std::function<int(void* message)>& build,
                                   std::function<void(void* reply)> answered) {
    if (bus_ == nullptr) {
        return;
    }
    auto* bus = static_cast<sd_bus*>(bus_);
    sd_bus_message* message = nullptr;
    int result = library_.newMethodCall(bus, &message, service, object, interface, member);
    if (result >= 0) {
        result = build(message);
    }
    if (result >= 0) {
        // The record's address becomes sd-bus's user data, so it must not move. A list of
        // unique_ptr keeps it in place. It goes into waiting_ only after callAsync accepts it;
        // otherwise it is freed when this scope ends.
        auto waiting = std::make_unique<Waiting>(Waiting{this, std::move(answered)});
        result = library_.callAsync(bus, nullptr, message, &Callbacks::replied, waiting.get(),
                                    kReplyTimeoutUs);
        if (result >= 0) {
            waiting_.push_back(std::move(waiting));
        }
    }
    if (message != nullptr) {
        library_.messageUnref(message);
    }
    if (result < 0) {
        noteProblem(std::string("a call to ") + service + " could not be sent (" +
                    errorText(result) + ")");
    }
}

void SessionBusNotifications::notify(const DesktopNotice& notice, NoticeHandlers handlers) {
    // Appends the Notify arguments in the interface's order. Each step runs only while every
    // earlier step succeeded, and the first negative result is returned to call().
    const auto build = [&](void* untyped) {
        auto* message = static_cast<sd_bus_message*>(untyped);
        // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
        int result = library_.append(message, "susss", notice.appName.c_str(), notice.replaces, "",
                                     notice.summary.c_str(), notice.body.c_str());
        // Keys and labels alternate in one array, so {("open", "Open")} becomes "open", "Open". It
        // ends with the null terminator that appendStrv requires.
        std::vector<const char*> actions;
        for (const auto& [key, label] : notice.actions) {
            actions.push_back(key.c_str());
            actions.push_back(label.c_str());
        }
        actions.push_back(nullptr);
        if (result >= 0) {
            result = library_.appendStrv(message, const_cast<char**>(actions.data()));
        }
        if (result >= 0) {
            // The hints dictionary is always sent; it holds an entry only for a critical notice.
            result = library_.openContainer(message, 'a', "{sv}");
        }
        if (result >= 0 && notice.critical) {
            // urgency: 2 is critical
            result = library_.append(message, "{sv}", "urgency", "y", std::uint8_t{2});
        }
        if (result >= 0) {
            result = library_.closeContainer(message);
        }
        if (result >= 0) {
            // An expire timeout of -1 leaves the notice's display time to the server.
            result = library_.append(message, "i", std::int32_t{-1});
        }
        return result;
    };
    call(kService, kObject, kInterface, "Notify", build,
         [this, handlers = std::move(handlers)](void* untyped) mutable {
             auto* reply = static_cast<sd_bus_message*>(untyped);
             if (const std::string error = Callbacks::errorOf(library_, reply); !error.empty()) {
                 noteProblem("the notification server refused a notice (" + error + ")");
                 return;
             }
             std::uint32_t id = 0;
             if (library_.read(reply, "u", &id) < 0) {
                 return;
             }
             // Copied before the handlers move into the map.
             const auto shown = handlers.shown;
             // Erased first because emplace leaves an existing entry untouched, and a replacing
             // notice gets back the id of the one it replaces.
             shown_.erase(id);
             shown_.emplace(id, std::move(handlers));
             // The map is ordered by id, so trimming removes the smallest ids; 257 entries lose
             // the lowest one.
             while (shown_.size() > kRememberedNotices) {
                 shown_.erase(shown_.begin());
             }
             if (shown) {
                 shown(id);
             }
         });
}

// The handlers are dropped at once, so a NotificationClosed signal that arrives later finds no
// entry and runs no closed handler. `id` is captured by reference, which works because build runs
// inside call() before it returns. No answer handler is given.
void SessionBusNotifications::close(std::uint32_t id) {
    shown_.erase(id);
    call(
        kService, kObject, kInterface, "CloseNotification",
        [&](void* message) {
            return library_.append(static_cast<sd_bus_message*>(message), "u", id);
        },
        nullptr);
}

void SessionBusNotifications::showItems(const std::vector<std::string>& uris,
                                        std::function<void()> unanswered) {
    // The pointers point into `uris`, which outlives the build step because call() runs it before
    // returning.
    std::vector<const char*> strings;
    for (const std::string& uri : uris) {
        strings.push_back(uri.c_str());
    }
    strings.push_back(nullptr);
    call(
        kFileManagerService, kFileManagerObject, kFileManagerInterface, "ShowItems",
        [&](void* untyped) {
            auto* message = static_cast<sd_bus_message*>(untyped);
            int result = library_.appendStrv(message, const_cast<char**>(strings.data()));
            if (result >= 0) {
                result = library_.append(message, "s", "");  // no start-up notification id
            }
            return result;
        },
        [this, unanswered = std::move(unanswered)](void* reply) {
            if (!Callbacks::errorOf(library_, static_cast<sd_bus_message*>(reply)).empty() &&
                unanswered) {
                unanswered();
            }
        });
}

int SessionBusNotifications::descriptor() const {
    return bus_ == nullptr ? -1 : library_.getFd(static_cast<sd_bus*>(bus_));
}

short SessionBusNotifications::events() const {
    if (bus_ == nullptr) {
        return 0;
    }
    const int events = library_.getEvents(static_cast<sd_bus*>(bus_));
    // A negative result from sd-bus becomes 0, so poll waits for no events on the bus.
    return events < 0 ? short{0} : static_cast<short>(events);
}

// sd-bus gives an absolute CLOCK_MONOTONIC deadline in microseconds, with UINT64_MAX meaning none.
// The time left is turned into poll's milliseconds: 1500 µs gives (1500 + 999) / 1000 = 2 ms. The
// wait is capped at 60,000 ms.
int SessionBusNotifications::timeoutMs() const {
    std::uint64_t until = 0;
    if (bus_ == nullptr || library_.getTimeout(static_cast<sd_bus*>(bus_), &until) < 0 ||
        until == UINT64_MAX) {
        return -1;
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowUs = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 +
                                static_cast<std::uint64_t>(now.tv_nsec) / 1000;
    if (until <= nowUs) {
        return 0;
    }
    // Rounded up, so that the wait never ends just before the time.
    const std::uint64_t ms = (until - nowUs + 999) / 1000;
    return ms > 60'000 ? 60'000 : static_cast<int>(ms);
}

// sd_bus_process handles one item per call and returns a positive value while more may be pending,
// so the loop repeats until it returns 0. A negative result means the connection failed.
void SessionBusNotifications::process() {
    while (bus_ != nullptr) {
        const int result = library_.process(static_cast<sd_bus*>(bus_), nullptr);
        if (result < 0) {
            lose(result);
            return;
        }
        if (result == 0) {
            return;
        }
    }
}

}  // namespace vorlin
