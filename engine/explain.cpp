/*
 * Names the spy program a file belongs to by running a full search over it with a sink that keeps
 * only the last hit, then turning that hit's text into a sentence, or into the unknown-program
 * text when there was none. The erase question and the two registry-path tests are built here too.
 */
#include "engine/explain.h"

#include "engine/file_searcher.h"
#include "engine/texts.h"
#include "engine/window_search.h"

namespace vorlin {
namespace {

// Any explanation set by a hit is at least the prefix and the full stop long.
constexpr std::size_t kShortestExplanation = 31;

// The path is handed to WindowContains as a byte span over its own characters, so a path is tested
// the same way a read window is.
bool containsFolded(std::string_view text, std::string_view fragment) {
    return WindowContains(std::span<const char>(text.data(), text.size()), fragment);
}

}  // namespace

bool namesRegistryFile(std::string_view path) {
    return containsFolded(path, "user.dat") || containsFolded(path, "system.dat");
}

bool isRegistryPath(std::string_view path) {
    return path == texts::kSystemRegistry || path == texts::kUserRegistry;
}

namespace {

// Keeps the last hit of the last window that had one.
class LastHit : public HitSink {
  public:
    // Each hit overwrites the one before, so once the search ends only the last hit in reading
    // order is left; the window number is not needed.
    void hit(const PatternHit& hit, std::uint64_t) override { last_ = hit; }
    const std::optional<PatternHit>& last() const { return last_; }

  private:
    std::optional<PatternHit> last_;
};

}  // namespace

std::string explainFile(FileSystem& files, WindowScanner& scanner, std::string_view path,
                        std::size_t windowSize) {
    LastHit lastHit;
    FileSearcher(files, scanner, windowSize)
        .search(path, MatchMode::AllForms, UnopenedFile::EmptyWindow, lastHit);
    if (!lastHit.last()) {
        return explanationForLastHit(std::nullopt);
    }
    return explanationForLastHit(scanner.matcher().text(*lastHit.last()));
}

std::string explanationForLastHit(std::optional<std::string_view> lastHitText) {
    std::string explanation;
    if (lastHitText) {
        explanation = std::string(texts::kExplainedPrefix);
        explanation += *lastHitText;
        explanation += '.';
    }
    // With no hit the string stays empty; 0 is below 31, so the unknown-program text is returned
    // instead.
    if (explanation.size() < kShortestExplanation) {
        explanation = texts::kUnknownProgram;
    }
    return explanation;
}

std::string eraseQuestion(std::string_view explanation) {
    std::string question(explanation);
    // Carriage returns separate the explanation, the advice and the question.
    question += '\r';
    question += texts::kUninstallAdvice;
    question += '\r';
    question += texts::kEraseQuestion;
    return question;
}

}  // namespace vorlin
