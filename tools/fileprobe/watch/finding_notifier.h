#pragma once
// --notify: desktop notifications of the files with findings. Findings that come together in one
// watched folder (a folder of samples moved in, a download unpacked) are one notification that
// counts them and names the first few, updated in place while the burst goes on. A notified file
// that is renamed keeps its notification, updated to the new name; one that is removed or moved
// away leaves it, and a notification left with no file is closed. Its actions: "Show" opens the
// fileprobe window on the files, "Open folder" shows them in the desktop's file manager (else the
// opener opens their folder). Without a session bus (or without libsystemd) the watch goes on and
// says once that notifications are off.
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/desktop/session_bus_notifications.h"
#include "platform/ui_services.h"
#include "tools/fileprobe/watch/watch_run.h"

namespace vorlin::fileprobe {

inline constexpr std::string_view kNoticeSummary = "Vorlin found a spy program";
inline constexpr std::string_view kNoticeSummaryMany = "Vorlin found spy programs";
inline constexpr std::string_view kNoticeGoneSummary = "Vorlin: the file was moved or removed";
inline constexpr std::string_view kNoticeAppName = "Vorlin";
inline constexpr std::string_view kShowActionKey = "show";
inline constexpr std::string_view kShowActionLabel = "Show";
inline constexpr std::string_view kOpenFolderActionKey = "open-folder";
inline constexpr std::string_view kOpenFolderActionLabel = "Open folder";
inline constexpr std::string_view kFilesWithFindingsIn = " files with findings in ";
inline constexpr std::string_view kAndMore = "and ";
inline constexpr std::string_view kMoreFiles = " more";
inline constexpr std::string_view kNotificationsOff = "desktop notifications are off: ";
inline constexpr std::string_view kNotificationProblem = "desktop notification: ";

// Findings this close to the last one in the same watched folder join its notification.
inline constexpr std::chrono::milliseconds kBurstGap{1000};
// Files a notification names; the others are counted.
inline constexpr std::size_t kListedFiles = 3;
// Files a notification keeps track of (for renames and removals), and notifications kept.
inline constexpr std::size_t kTrackedFiles = 256;
inline constexpr std::size_t kTrackedNotices = 64;

// One file's lines: the path, then a line per finding as the line output words it, each made one
// line (quoteName) and escaped for the notification markup (&, <, >).
std::string noticeBody(const FileResult& result);

// Escapes &, < and > for the notification markup.
std::string escapeForMarkup(std::string_view text);

class FindingNotifier : public WatchCompanion {
  public:
    // `programFolder` holds the fileprobe that "Show" starts; without it there is no "Show".
    FindingNotifier(std::ostream& err, std::optional<std::string> programFolder, Opener& opener);

    void fileReported(const FileResult& result, const std::string& hostPath,
                      const std::string& watchedFolder) override;
    void fileMoved(const std::string& fromHostPath, const std::string& toHostPath,
                   const std::string& toShownPath) override;
    void fileGone(const std::string& hostPath) override;
    int descriptor() const override;
    short events() const override;
    int timeoutMs() const override;
    void process() override;

  private:
    struct NoticedFile {
        std::string hostPath;
        FileResult result;
    };
    // One notification, from the first finding of a burst on.
    struct Notice {
        std::uint64_t serial = 0;  // ours, stable while the server's id is not yet known
        std::uint32_t id = 0;      // the server's, once it answered
        bool sending = false;      // sent, and its id not yet come
        bool changed = false;      // changed while it was sent: sent again once the id comes
        bool closeWhenShown = false;
        bool gone = false;  // says that its files were moved or removed
        std::string watchedFolder;
        std::chrono::steady_clock::time_point last;  // its latest finding
        std::vector<NoticedFile> files;              // the first kTrackedFiles, in order
        std::uint64_t count = 0;                     // files with findings, tracked or not
    };

    Notice* noticeOf(const std::string& hostPath, NoticedFile** file = nullptr);
    Notice* noticeBySerial(std::uint64_t serial);
    Notice& noticeFor(const std::string& watchedFolder);
    void send(Notice& notice);
    void shown(std::uint64_t serial, std::uint32_t id);
    void act(std::uint64_t serial, const std::string& key);
    void forget(const std::string& hostPath);
    std::string bodyOf(const Notice& notice) const;
    void sayProblems();

    std::ostream& err_;
    const std::optional<std::string> programFolder_;
    Opener& opener_;
    std::unique_ptr<SessionBusNotifications> bus_;
    bool offSaid_ = false;
    std::list<Notice> notices_;  // oldest first
    std::uint64_t nextSerial_ = 1;
};

}  // namespace vorlin::fileprobe
