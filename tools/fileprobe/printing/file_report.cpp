#include "tools/fileprobe/printing/file_report.h"

#include <optional>

#include "engine/explain.h"
#include "tools/fileprobe/printing/line_escaping.h"
#include "tools/fileprobe/printing/output_words.h"
#include "tools/fileprobe/searching/file_prober.h"

namespace vorlin::fileprobe {

FileReport reportOnFile(FileSystem& files, const Matcher& matcher, std::string_view pathText,
                        std::size_t windowSize) {
    FileReport report;
    FileProber prober(files, matcher, windowSize);
    std::optional<PatternHit> lastHit;
    const ProbeResult probed =
        prober.probe(pathText, MatchMode::AllForms, [&](const Finding& finding) {
            const PatternHit hit{finding.kind, finding.index};
            lastHit = hit;
            report.rows.push_back(
                {escapeForOneLine(matcher.text(hit)), finding.windowNumber,
                 std::string(finding.kind == HitKind::Wide ? kWideTextKind : kPlainTextKind)});
        });
    if (probed.error) {
        report.problem = readProblemText(probed.error);
    }
    if (!probed.opened) {
        report.rows.clear();
        return report;
    }
    report.readable = true;
    report.size = probed.size;
    report.explanation = escapeForOneLine(explanationForLastHit(
        lastHit ? std::optional<std::string_view>(matcher.text(*lastHit)) : std::nullopt));
    return report;
}

std::string sizeText(std::uint64_t bytes) {
    const std::string digits = std::to_string(bytes);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace vorlin::fileprobe
