#include "engine/explain.h"

#include "engine/read_windows.h"
#include "engine/texts.h"
#include "engine/window_search.h"

namespace vorlin {
namespace {

// Any explanation set by a hit is at least the prefix and the full stop long.
constexpr std::size_t kShortestExplanation = 31;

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
class LastHit : public WindowVisitor {
  public:
    explicit LastHit(WindowScanner& scanner) : scanner_(scanner) {}

    std::error_code window(std::span<const char> bytes, std::uint64_t) override {
        const ScanResult& scanned = scanner_.scan(bytes, MatchMode::AllForms);
        if (!scanned.hits.empty()) {
            last_ = scanned.hits.back();
        }
        return scanned.error;
    }
    std::optional<std::string_view> text() const {
        if (!last_) {
            return std::nullopt;
        }
        return scanner_.matcher().text(*last_);
    }

  private:
    WindowScanner& scanner_;
    std::optional<PatternHit> last_;
};

}  // namespace

std::string explainFile(FileSystem& files, WindowScanner& scanner, std::string_view path,
                        std::size_t windowSize) {
    LastHit lastHit(scanner);
    WindowReader(files, windowSize).read(path, UnopenedFile::EmptyWindow, lastHit);
    return explanationForLastHit(lastHit.text());
}

std::string explanationForLastHit(std::optional<std::string_view> lastHitText) {
    std::string explanation;
    if (lastHitText) {
        explanation = std::string(texts::kExplainedPrefix);
        explanation += *lastHitText;
        explanation += '.';
    }
    if (explanation.size() < kShortestExplanation) {
        explanation = texts::kUnknownProgram;
    }
    return explanation;
}

std::string eraseQuestion(std::string_view explanation) {
    std::string question(explanation);
    question += '\r';
    question += texts::kUninstallAdvice;
    question += '\r';
    question += texts::kEraseQuestion;
    return question;
}

}  // namespace vorlin
