/*
 * Searches one file through a FileProber and folds its findings into a FileResult. In that result
 * each generic word and each program's wide and plain forms appear once, in order of first hit.
 * Repeated signature texts map to their first index, and the seen-marks last one search and are
 * cleared after it. A read error turns the result Unreadable but keeps what was already found.
 */
#include "tools/fileprobe/searching/file_search.h"

#include <string>
#include <unordered_map>

namespace vorlin::fileprobe {
namespace {

std::vector<std::uint32_t> firstIndexOfEachText(const std::vector<std::string>& signatures) {
    std::unordered_map<std::string_view, std::uint32_t> first;
    std::vector<std::uint32_t> result(signatures.size());
    for (std::uint32_t i = 0; i < signatures.size(); ++i) {
        // try_emplace keeps the first index seen for a text, so signatures {"a","b","a"} give
        // {0,1,0}.
        result[i] = first.try_emplace(signatures[i], i).first->second;
    }
    return result;
}

}  // namespace

FileSearch::FileSearch(FileSystem& files, const Matcher& matcher, MatchMode mode)
    : matcher_(matcher),
      prober_(files, matcher),
      mode_(mode),
      firstIndex_(firstIndexOfEachText(matcher.signatures())),
      formSeen_(matcher.signatures().size()) {}

SearchedFile FileSearch::search(std::string_view shownPath, std::string_view pathText) {
    SearchedFile searched{{std::string(shownPath), FileStatus::Searched, {}, {}}, 0};
    FileResult& result = searched.result;
    const ProbeResult probed = prober_.probe(
        pathText, mode_, [&](const Finding& finding) { noteFinding(finding, result); });
    forgetSeen();
    searched.bytesRead = probed.bytesRead;
    if (probed.error) {
        result.status = FileStatus::Unreadable;
        result.reason = readProblemText(probed.error);
    }
    return searched;
}

void FileSearch::noteFinding(const Finding& finding, FileResult& result) {
    if (finding.kind == HitKind::Generic) {
        if (!wordSeen_[finding.index]) {
            wordSeen_[finding.index] = true;
            result.findings.push_back(
                {HitKind::Generic, std::string(texts::kGenericWords[finding.index])});
        }
        return;
    }
    const std::uint32_t program = firstIndex_[finding.index];
    // Wide sets bit 1 and any other kind sets bit 2, so a program found wide and then plain ends
    // with formSeen_ 3 and two findings.
    const std::uint8_t form = finding.kind == HitKind::Wide ? 1 : 2;
    if ((formSeen_[program] & form) == 0) {
        if (formSeen_[program] == 0) {
            // seenPrograms_ lists only the programs marked in this file, so forgetSeen resets
            // those entries instead of the whole vector.
            seenPrograms_.push_back(program);
        }
        formSeen_[program] |= form;
        result.findings.push_back({finding.kind, matcher_.signatures()[program]});
    }
}

void FileSearch::forgetSeen() {
    for (const std::uint32_t program : seenPrograms_) {
        formSeen_[program] = 0;
    }
    seenPrograms_.clear();
    wordSeen_.fill(false);
}

}  // namespace vorlin::fileprobe
