/*
 * Searches one file per call with its own scanner and seen-marks, acting as the visitor of its
 * searchers and of the archive reader. hit folds each finding into whichever list current_ points
 * to, and windowRead feeds the first two windows to an archive sniffer. When archive settings
 * exist and the sniffer sees an archive, searchInside streams the host file's members through an
 * ArchiveReaderClient, which calls member or notSearched for each. Members are read through
 * MemberFiles by a second searcher that shares the scanner. Seen-marks are cleared after the file
 * and after each member.
 */
#include "tools/fileprobe/searching/search_worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <unordered_map>

#include "tools/fileprobe/searching/read_problem.h"

namespace vorlin::fileprobe {
namespace {

// Maps each signature to the first index holding the same text, so {"a","b","a"} gives {0,1,0}.
std::vector<std::uint32_t> firstIndexOfEachText(const std::vector<std::string>& signatures) {
    std::unordered_map<std::string_view, std::uint32_t> first;
    std::vector<std::uint32_t> result(signatures.size());
    for (std::uint32_t i = 0; i < signatures.size(); ++i) {
        result[i] = first.try_emplace(signatures[i], i).first->second;
    }
    return result;
}

}  // namespace

SearchWorker::SearchWorker(FileSystem& files, const Matcher& matcher, MatchMode mode,
                           std::optional<ArchiveSettings> archives)
    : matcher_(matcher),
      scanner_(matcher),
      searcher_(files, scanner_),
      mode_(mode),
      firstIndex_(firstIndexOfEachText(matcher.signatures())),
      formSeen_(matcher.signatures().size()),
      files_(files),
      archives_(std::move(archives)),
      memberSearcher_(memberFiles_, scanner_) {}

SearchedFile SearchWorker::search(std::string_view shownPath, std::string_view pathText) {
    SearchedFile searched{{std::string(shownPath), FileStatus::Searched, {}, {}}, 0};
    FileResult& result = searched.result;
    current_ = &result.findings;
    sniffer_.reset();
    // Sniffing is on only while the outer file is read, because member searches also call
    // windowRead and must not feed the sniffer.
    sniffing_ = archives_.has_value();
    const WindowReadResult read = searcher_.search(pathText, mode_, UnopenedFile::NoWindow, *this);
    sniffing_ = false;
    current_ = nullptr;
    forgetSeen();
    searched.bytesRead = read.bytesRead;
    if (read.error) {
        result.status = FileStatus::Unreadable;
        result.reason = readProblemText(read.error);
    } else if (archives_ && sniffer_.looksLikeArchive()) {
        searchInside(pathText, searched);
    }
    return searched;
}

void SearchWorker::windowRead(std::span<const char> bytes, std::uint64_t windowNumber) {
    // The sniffer looks no further than the second window.
    if (sniffing_ && windowNumber <= 2) {
        // Window n starts at (n-1) × kReadWindowSize, so window 2 is fed at offset 32,767.
        sniffer_.feed(bytes, (windowNumber - 1) * kReadWindowSize);
    }
}

void SearchWorker::searchInside(std::string_view pathText, SearchedFile& searched) {
    // Only host files: a file inside a disk image, or standard input, has no host path.
    const std::optional<std::string> hostPath = files_.hostPath(pathText);
    if (!hostPath) {
        return;
    }
    const int descriptor = ::open(hostPath->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        // An archive that cannot be opened is reported as one unreadable entry with an empty name,
        // worded from errno.
        searched.result.inside.push_back({{std::string()},
                                          FileStatus::Unreadable,
                                          {},
                                          readProblemText({errno, std::generic_category()})});
        return;
    }
    // The reader client is made on first need and kept for the later files of this worker.
    if (!reader_) {
        reader_ = std::make_unique<archive::ArchiveReaderClient>(archives_->helperProgram,
                                                                 archives_->limits);
    }
    // Lets member and notSearched add to this file's result while read runs; the pointer is null
    // at any other time.
    outer_ = &searched;
    reader_->read(descriptor, *this);
    outer_ = nullptr;
    ::close(descriptor);
}

void SearchWorker::member(const archive::NameChain& names, archive::MemberStream& stream) {
    MemberResult result{names, FileStatus::Searched, {}, {}};
    current_ = &result.findings;
    // The member is set only for this search, so opens through MemberFiles fail once it is unset.
    memberFiles_.setMember(&stream);
    const WindowReadResult read =
        memberSearcher_.search(names.back(), mode_, UnopenedFile::NoWindow, *this);
    memberFiles_.setMember(nullptr);
    current_ = nullptr;
    forgetSeen();
    stream.drain();
    // Member bytes are added to the outer file's count, so bytes read inside archives reach the
    // totals.
    outer_->bytesRead += read.bytesRead;
    // An ending reason from the stream takes precedence over a read error as the member's reason.
    if (stream.ending() != archive::Reason::kNone) {
        result.status = FileStatus::Unreadable;
        result.reason = std::string(archive::reasonText(stream.ending()));
    } else if (read.error) {
        result.status = FileStatus::Unreadable;
        result.reason = readProblemText(read.error);
    }
    outer_->result.inside.push_back(std::move(result));
}

void SearchWorker::notSearched(const archive::NameChain& names, archive::Reason reason) {
    outer_->result.inside.push_back(
        {names, FileStatus::Unreadable, {}, std::string(archive::reasonText(reason))});
}

// The window number goes unused, since findings are only deduplicated per file or per member.
void SearchWorker::hit(const PatternHit& hit, std::uint64_t) {
    std::vector<FoundItem>& findings = *current_;
    if (hit.kind == HitKind::Generic) {
        if (!wordSeen_[hit.index]) {
            wordSeen_[hit.index] = true;
            findings.push_back({HitKind::Generic, std::string(texts::kGenericWords[hit.index])});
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
        findings.push_back({hit.kind, matcher_.signatures()[program]});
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
