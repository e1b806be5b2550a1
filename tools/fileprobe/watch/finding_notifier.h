#pragma once
// --notify: a desktop notification for each file with a finding, with an action "Show" that opens
// the fileprobe window on that file. Without a session bus (or without libsystemd) the watch goes
// on and says once that notifications are off.
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/host/session_bus_notifications.h"
#include "tools/fileprobe/watch/watch_run.h"

namespace vorlin::fileprobe {

inline constexpr std::string_view kNoticeSummary = "Vorlin found a spy program";
inline constexpr std::string_view kNoticeAppName = "Vorlin";
inline constexpr std::string_view kShowActionKey = "show";
inline constexpr std::string_view kShowActionLabel = "Show";
inline constexpr std::string_view kNotificationsOff = "desktop notifications are off: ";
inline constexpr std::string_view kNotificationProblem = "desktop notification: ";

// The notice's body: the path, then a line per finding as the line output words it, each made
// one line (quoteName) and escaped for the notification markup (&, <, >).
std::string noticeBody(const FileResult& result);

// Escapes &, < and > for the notification markup.
std::string escapeForMarkup(std::string_view text);

class FindingNotifier : public WatchCompanion {
  public:
    // `programFolder` holds the fileprobe that "Show" starts; without it there is no action.
    FindingNotifier(std::ostream& err, std::optional<std::string> programFolder);

    void fileReported(const FileResult& result, const std::string& hostPath) override;
    int descriptor() const override;
    short events() const override;
    int timeoutMs() const override;
    void process() override;

  private:
    void sayProblems();

    std::ostream& err_;
    const std::optional<std::string> programFolder_;
    std::unique_ptr<SessionBusNotifications> bus_;
    bool offSaid_ = false;
};

}  // namespace vorlin::fileprobe
