/*
 * Turns files reported with findings during a watch into desktop notifications on the session bus,
 * grouping findings that arrive close together in one watched folder into one notification. Each
 * notification is a Notice in notices_, known by its own serial and, once shown, by the id the bus
 * gave it. Reports, moves and removals update a notice's file list and count, then resend it. Only
 * one send per notice is outstanding at a time; changes made meanwhile are sent when the bus
 * answers, and the callbacks find their notice again by serial. The owner waits on descriptor,
 * events and timeoutMs and then calls process; bus problems go to the error stream.
 */
#include "tools/fileprobe/watch/finding_notifier.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

#include "engine/texts.h"
#include "platform/host/processes/detached_program.h"
#include "tools/fileprobe/command_line/program_texts.h"
#include "tools/fileprobe/printing/line_escaping.h"
#include "tools/fileprobe/printing/output_words.h"

namespace vorlin::fileprobe {
namespace {

// lstat is used, so a dangling symbolic link counts as present.
bool exists(const std::string& hostPath) {
    struct stat info {};
    return ::lstat(hostPath.c_str(), &info) == 0;
}

std::string folderOf(const std::string& hostPath) {
    const std::size_t slash = hostPath.rfind('/');
    // "/a/b" gives "/a", "/b" gives "/", and a path with no slash also gives "/".
    return slash == 0 || slash == std::string::npos ? "/" : hostPath.substr(0, slash);
}

// A file:// address: every byte but the unreserved ones and "/" percent-encoded.
std::string fileUri(std::string_view hostPath) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : hostPath) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || c == '/' || c == '-' || c == '.' || c == '_' ||
            c == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xF];
        }
    }
    return uri;
}

}  // namespace

// Only &, < and > are replaced; quotes pass unchanged.
std::string escapeForMarkup(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string noticeBody(const FileResult& result) {
    // quoteName also makes the text valid UTF-8, which the bus requires.
    std::string body = escapeForMarkup(quoteName(result.path));
    std::unordered_set<std::string_view> written;
    for (const FoundItem& item : result.findings) {
        const bool generic = item.kind == HitKind::Generic;
        // Every generic finding is listed, while any other finding's text is listed once however
        // often it recurs; the set holds views into result, which outlives the loop.
        if (generic || written.insert(item.text).second) {
            body += '\n';
            body += generic ? kSuspiciousWord : texts::kFoundPrefix;
            body += escapeForMarkup(quoteName(item.text));
        }
    }
    return body;
}

FindingNotifier::FindingNotifier(std::ostream& err, std::optional<std::string> programFolder,
                                 Opener& opener)
    : err_(err), programFolder_(std::move(programFolder)), opener_(opener) {
    std::string problem;
    // Without a connection every method below does nothing, and offSaid_ keeps sayProblems from
    // repeating the off message.
    bus_ = SessionBusNotifications::connect(problem);
    if (!bus_) {
        offSaid_ = true;
        err_ << kProgramName << ": " << kNotificationsOff << problem << '\n';
        err_.flush();
    }
}

// Only files kept in a notice's list are found. The returned pointers stay valid until that notice
// is erased or its file list changes.
FindingNotifier::Notice* FindingNotifier::noticeOf(const std::string& hostPath,
                                                   NoticedFile** file) {
    for (Notice& notice : notices_) {
        for (NoticedFile& noticed : notice.files) {
            if (noticed.hostPath == hostPath) {
                if (file != nullptr) {
                    *file = &noticed;
                }
                return &notice;
            }
        }
    }
    return nullptr;
}

FindingNotifier::Notice* FindingNotifier::noticeBySerial(std::uint64_t serial) {
    for (Notice& notice : notices_) {
        if (notice.serial == serial) {
            return &notice;
        }
    }
    return nullptr;
}

// The burst's notification while findings keep coming in the folder, else a new one.
FindingNotifier::Notice& FindingNotifier::noticeFor(const std::string& watchedFolder) {
    const auto now = std::chrono::steady_clock::now();
    // Searches newest first. A gone notice, or one quiet for kBurstGap, is not reused, so a later
    // finding in the folder starts a new notification.
    for (auto notice = notices_.rbegin(); notice != notices_.rend(); ++notice) {
        if (notice->watchedFolder == watchedFolder && !notice->gone &&
            now - notice->last < kBurstGap) {
            notice->last = now;
            return *notice;
        }
    }
    Notice& fresh = notices_.emplace_back();
    // Serials only grow, so a callback for a dropped notice finds nothing rather than a newer
    // notice.
    fresh.serial = nextSerial_++;
    fresh.watchedFolder = watchedFolder;
    fresh.last = now;
    // Older notifications stay on the screen; only their renames and removals go unheard.
    while (notices_.size() > kTrackedNotices) {
        notices_.pop_front();
    }
    return fresh;
}

void FindingNotifier::fileReported(const FileResult& result, const std::string& hostPath,
                                   const std::string& watchedFolder) {
    if (!bus_) {
        return;
    }
    NoticedFile* noticed = nullptr;
    // A file already in a notice is updated in place and not counted again.
    if (Notice* notice = noticeOf(hostPath, &noticed)) {
        // Searched again (written again, or renamed into place): the same notification.
        if (result.findings.empty()) {
            forget(hostPath);
        } else if (noticed->result.findings != result.findings ||
                   noticed->result.path != result.path) {
            noticed->result = result;
            send(*notice);
        }
        return;
    }
    if (result.findings.empty()) {
        return;
    }
    Notice& notice = noticeFor(watchedFolder);
    ++notice.count;
    // Beyond kTrackedFiles a file is only counted, and noticeOf never finds it for later moves or
    // removals.
    if (notice.files.size() < kTrackedFiles) {
        notice.files.push_back({hostPath, result});
    }
    send(notice);
    // Reports a problem the bus holds right away rather than at the next process call.
    sayProblems();
}

void FindingNotifier::fileMoved(const std::string& fromHostPath, const std::string& toHostPath,
                                const std::string& toShownPath) {
    NoticedFile* noticed = nullptr;
    Notice* notice = noticeOf(fromHostPath, &noticed);
    if (notice == nullptr) {
        return;
    }
    // The destination already belongs to another notice, so that entry is forgotten first. Because
    // forget changes notices_, the source is looked up again to refresh noticed.
    if (Notice* other = noticeOf(toHostPath); other != nullptr && other != notice) {
        forget(toHostPath);  // the file it took the place of is gone
        notice = noticeOf(fromHostPath, &noticed);
    }
    noticed->hostPath = toHostPath;
    noticed->result.path = toShownPath;
    send(*notice);
}

void FindingNotifier::fileGone(const std::string& hostPath) {
    forget(hostPath);
}

void FindingNotifier::forget(const std::string& hostPath) {
    Notice* notice = noticeOf(hostPath);
    if (notice == nullptr) {
        return;
    }
    std::erase_if(notice->files,
                  [&](const NoticedFile& file) { return file.hostPath == hostPath; });
    // count also covers files beyond the tracked list, so the notice stays while it is above zero.
    --notice->count;
    if (notice->count > 0) {
        send(*notice);
        return;
    }
    // The id may not be known yet while a send is outstanding; shown closes and drops the notice
    // once it arrives.
    if (notice->sending) {
        notice->closeWhenShown = true;
        return;
    }
    // An id of 0 was never given by the bus, so there is nothing to close.
    if (bus_ && notice->id != 0) {
        bus_->close(notice->id);
    }
    const std::uint64_t serial = notice->serial;
    notices_.remove_if([&](const Notice& held) { return held.serial == serial; });
}

std::string FindingNotifier::bodyOf(const Notice& notice) const {
    // A gone notice lists only its files' shown paths, with no findings.
    if (notice.gone) {
        std::string body;
        for (const NoticedFile& file : notice.files) {
            body += (body.empty() ? "" : "\n") + escapeForMarkup(quoteName(file.result.path));
        }
        return body;
    }
    // A count of 1 with an empty list, meaning an untracked file, uses the burst form below.
    if (notice.count == 1 && !notice.files.empty()) {
        return noticeBody(notice.files.front().result);
    }
    // A burst: the count, then the first files, each on a line with what was found in it, by
    // its path inside the watched folder.
    std::string body = std::to_string(notice.count) + std::string(kFilesWithFindingsIn) +
                       escapeForMarkup(quoteName(notice.watchedFolder));
    // With folder "/w", the file "/w/sub/x.exe" is listed as "sub/x.exe"; paths outside the folder
    // keep their whole text.
    const std::string prefix = notice.watchedFolder + "/";
    std::size_t listed = 0;
    for (const NoticedFile& file : notice.files) {
        if (listed == kListedFiles) {
            break;
        }
        ++listed;
        const std::string& path = file.result.path;
        std::string line =
            quoteName(path.starts_with(prefix) ? path.substr(prefix.size()) : path) + ":";
        std::unordered_set<std::string_view> written;
        const char* separator = " ";
        for (const FoundItem& item : file.result.findings) {
            const bool generic = item.kind == HitKind::Generic;
            if (generic || written.insert(item.text).second) {
                line += separator;
                line += generic ? kSuspiciousWord : texts::kFoundPrefix;
                line += quoteName(item.text);
                separator = ", ";
            }
        }
        // The line is escaped whole after quoting, where the single-file body escapes each part.
        body += '\n' + escapeForMarkup(line);
    }
    // For example, 12 files with 5 listed add a line naming the other 7.
    if (notice.count > listed) {
        body += '\n' + std::string(kAndMore) + std::to_string(notice.count - listed) +
                std::string(kMoreFiles);
    }
    return body;
}

void FindingNotifier::send(Notice& notice) {
    if (!bus_) {
        return;
    }
    // A change made while a send is outstanding is only marked here, and shown sends the latest
    // state once the bus answers.
    if (notice.sending) {
        notice.changed = true;
        return;
    }
    DesktopNotice desktop{std::string(kNoticeAppName),
                          std::string(notice.gone        ? kNoticeGoneSummary
                                      : notice.count > 1 ? kNoticeSummaryMany
                                                         : kNoticeSummary),
                          bodyOf(notice),
                          {},
                          !notice.gone,
                          notice.id};
    // A gone notice gets no buttons, and the show button is offered only when the program's folder
    // is known, since act starts the program from there.
    if (!notice.gone) {
        if (programFolder_) {
            desktop.actions.emplace_back(kShowActionKey, kShowActionLabel);
        }
        desktop.actions.emplace_back(kOpenFolderActionKey, kOpenFolderActionLabel);
    }
    const std::uint64_t serial = notice.serial;
    notice.sending = true;
    notice.changed = false;
    // The callbacks hold the serial, not a pointer, and look the notice up again, since it may
    // have been forgotten or dropped by then.
    bus_->notify(desktop,
                 {[this, serial](std::uint32_t id) { shown(serial, id); },
                  [this, serial](const std::string& key) { act(serial, key); },
                  [this, serial] {
                      // The third callback drops the notice from tracking.
                      notices_.remove_if([&](const Notice& held) { return held.serial == serial; });
                  }});
}

void FindingNotifier::shown(std::uint64_t serial, std::uint32_t id) {
    Notice* notice = noticeBySerial(serial);
    if (notice == nullptr) {
        return;
    }
    notice->id = id;
    notice->sending = false;
    // A notice whose last file went while it was being sent is closed, now that its id is known.
    if (notice->closeWhenShown && notice->count == 0) {
        bus_->close(id);
        notices_.remove_if([&](const Notice& held) { return held.serial == serial; });
    } else if (notice->changed) {
        // Sends the state that changed while the previous send was outstanding.
        send(*notice);
    }
}

void FindingNotifier::act(std::uint64_t serial, const std::string& key) {
    Notice* notice = noticeBySerial(serial);
    if (notice == nullptr) {
        return;
    }
    std::vector<std::string> here;
    for (const NoticedFile& file : notice->files) {
        // Only files still present are passed on, at most kListedFiles of them.
        if (here.size() < kListedFiles && exists(file.hostPath)) {
            here.push_back(file.hostPath);
        }
    }
    if (here.empty()) {
        // Moved or removed behind the watch's back: say so rather than show an empty report.
        notice->gone = true;
        send(*notice);
        return;
    }
    if (key == kShowActionKey && programFolder_) {
        // The paths follow "--", so a path beginning with "-" is not taken as an option.
        std::vector<std::string> arguments = {*programFolder_ + "/" + std::string(kProgramName),
                                              "--window", "--"};
        arguments.insert(arguments.end(), here.begin(), here.end());
        host::startDetached(arguments);
    } else if (key == kOpenFolderActionKey) {
        std::vector<std::string> uris;
        for (const std::string& path : here) {
            uris.push_back(fileUri(path));
        }
        // The callback, given the first file's folder, opens that folder through opener_.
        bus_->showItems(uris, [this, folder = folderOf(here.front())] { opener_.open(folder); });
    }
}

// Without a bus, the descriptor is -1, there are no events and the timeout is -1.
int FindingNotifier::descriptor() const {
    return bus_ ? bus_->descriptor() : -1;
}

short FindingNotifier::events() const {
    return bus_ ? bus_->events() : short{0};
}

int FindingNotifier::timeoutMs() const {
    return bus_ ? bus_->timeoutMs() : -1;
}

void FindingNotifier::process() {
    if (bus_) {
        bus_->process();
        sayProblems();
    }
}

// Called only when there is a bus. A lost connection is reported once as notifications off;
// problems while connected are reported each time.
void FindingNotifier::sayProblems() {
    const std::optional<std::string> problem = bus_->takeProblem();
    if (!problem) {
        return;
    }
    if (!bus_->connected()) {
        if (!offSaid_) {
            offSaid_ = true;
            err_ << kProgramName << ": " << kNotificationsOff << *problem << '\n';
        }
    } else {
        err_ << kProgramName << ": " << kNotificationProblem << *problem << '\n';
    }
    err_.flush();
}

}  // namespace vorlin::fileprobe
