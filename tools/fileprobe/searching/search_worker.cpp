#include "tools/fileprobe/searching/search_worker.h"

#include <string>
#include <unordered_map>

#include "tools/fileprobe/searching/read_problem.h"

namespace vorlin::fileprobe {
namespace {

std::vector<std::uint32_t> firstIndexOfEachText(const std::vector<std::string>& signatures) {
    std::unordered_map<std::string_view, std::uint32_t> first;
    std::vector<std::uint32_t> result(signatures.size());
    for (std::uint32_t i = 0; i < signatures.size(); ++i) {
        result[i] = first.try_emplace(signatures[i], i).first->second;
    }
    return result;
}

}  // namespace

SearchWorker::SearchWorker(FileSystem& files, const Matcher& matcher, MatchMode mode)
    : matcher_(matcher),
      scanner_(matcher),
      searcher_(files, scanner_),
      mode_(mode),
      firstIndex_(firstIndexOfEachText(matcher.signatures())),
      formSeen_(matcher.signatures().size()) {}

SearchedFile SearchWorker::search(std::string_view shownPath, std::string_view pathText) {
    SearchedFile searched{{std::string(shownPath), FileStatus::Searched, {}, {}}, 0};
    FileResult& result = searched.result;
    current_ = &result;
    const WindowReadResult read = searcher_.search(pathText, mode_, UnopenedFile::NoWindow, *this);
    current_ = nullptr;
    forgetSeen();
    searched.bytesRead = read.bytesRead;
    if (read.error) {
        result.status = FileStatus::Unreadable;
        result.reason = readProblemText(read.error);
    }
    return searched;
}

void SearchWorker::hit(const PatternHit& hit, std::uint64_t) {
    FileResult& result = *current_;
    if (hit.kind == HitKind::Generic) {
        if (!wordSeen_[hit.index]) {
            wordSeen_[hit.index] = true;
            result.findings.push_back(
                {HitKind::Generic, std::string(texts::kGenericWords[hit.index])});
        }
        return;
    }
    const std::uint32_t program = firstIndex_[hit.index];
    const std::uint8_t form = hit.kind == HitKind::Wide ? 1 : 2;
    if ((formSeen_[program] & form) == 0) {
        if (formSeen_[program] == 0) {
            seenPrograms_.push_back(program);
        }
        formSeen_[program] |= form;
        result.findings.push_back({hit.kind, matcher_.signatures()[program]});
    }
}

void SearchWorker::forgetSeen() {
    for (const std::uint32_t program : seenPrograms_) {
        formSeen_[program] = 0;
    }
    seenPrograms_.clear();
    wordSeen_.fill(false);
}

}  // namespace vorlin::fileprobe
