#include "engine/explain.h"

#include <algorithm>
#include <vector>

#include "engine/limits.h"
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

std::string explainFile(FileSystem& files, WindowScanner& scanner, std::string_view path) {
    std::string explanation;
    const auto explainWindow = [&](std::span<const char> window) {
        const std::vector<PatternHit>& hits = scanner.scan(window, MatchMode::AllForms);
        if (!hits.empty()) {
            explanation = std::string(texts::kExplainedPrefix);
            explanation += scanner.matcher().text(hits.back());
            explanation += '.';
        }
    };
    OpenResult opened = files.openRead(path);
    if (!opened.file) {
        // A file that cannot be opened is one empty window: only an empty signature is there.
        explainWindow({});
    } else {
        std::vector<char> window(kReadWindowSize);
        for (std::uint64_t position = 1;; position += kReadWindowSize) {
            const ReadResult read = opened.file->read(position, window);
            explainWindow(std::span<const char>(window.data(), read.bytes));
            if (read.bytes < window.size() || read.error) {
                break;
            }
        }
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
