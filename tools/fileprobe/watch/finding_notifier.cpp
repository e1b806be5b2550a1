#include "tools/fileprobe/watch/finding_notifier.h"

#include <unordered_set>

#include "engine/texts.h"
#include "platform/host/detached_program.h"
#include "tools/fileprobe/command_line/program_texts.h"
#include "tools/fileprobe/printing/line_escaping.h"
#include "tools/fileprobe/printing/output_words.h"

namespace vorlin::fileprobe {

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
        if (generic || written.insert(item.text).second) {
            body += '\n';
            body += generic ? kSuspiciousWord : texts::kFoundPrefix;
            body += escapeForMarkup(quoteName(item.text));
        }
    }
    return body;
}

FindingNotifier::FindingNotifier(std::ostream& err, std::optional<std::string> programFolder)
    : err_(err), programFolder_(std::move(programFolder)) {
    std::string problem;
    bus_ = SessionBusNotifications::connect(problem);
    if (!bus_) {
        offSaid_ = true;
        err_ << kProgramName << ": " << kNotificationsOff << problem << '\n';
        err_.flush();
    }
}

void FindingNotifier::fileReported(const FileResult& result, const std::string& hostPath) {
    if (!bus_ || result.findings.empty()) {
        return;
    }
    DesktopNotice notice{
        std::string(kNoticeAppName), std::string(kNoticeSummary), noticeBody(result), {}, true};
    SessionBusNotifications::ActionHandler onAction;
    if (programFolder_) {
        notice.actions.emplace_back(kShowActionKey, kShowActionLabel);
        onAction = [fileprobe = *programFolder_ + "/" + std::string(kProgramName),
                    hostPath](const std::string& key) {
            if (key == kShowActionKey) {
                host::startDetached({fileprobe, "--window", "--", hostPath});
            }
        };
    }
    bus_->notify(notice, std::move(onAction));
    sayProblems();
}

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
