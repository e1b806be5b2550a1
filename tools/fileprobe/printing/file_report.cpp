/*
 * Builds the window's report on one file. A FileSearcher reads it in Super-Detective mode, and
 * ReportRows turns each hit into a row while remembering the last non-generic hit. The read's
 * outcome then shapes the report: an unopened file keeps no rows, no rows picks one of two
 * nothing-found texts, and otherwise the last signature's explanation is escaped for the terminal.
 * sizeText formats the size with thousands separators.
 */
#include "tools/fileprobe/printing/file_report.h"

#include <optional>

#include "engine/explain.h"
#include "engine/file_searcher.h"
#include "tools/fileprobe/printing/line_escaping.h"
#include "tools/fileprobe/printing/output_words.h"
#include "tools/fileprobe/printing/result_sink.h"
#include "tools/fileprobe/searching/read_problem.h"

namespace vorlin::fileprobe {

namespace {

// Every hit as a row of the report; the last signature hit names the program, as the explain
// command (which looks for no generic word) would.
class ReportRows : public HitSink {
  public:
    ReportRows(const Matcher& matcher, std::vector<ReportRow>& rows)
        : matcher_(matcher), rows_(rows) {}

    void hit(const PatternHit& hit, std::uint64_t windowNumber) override {
        // Generic words never replace the remembered hit, so a signature followed by generic words
        // still names the program.
        if (hit.kind != HitKind::Generic) {
            last_ = hit;
        }
        rows_.push_back(
            {quoteName(matcher_.text(hit)), windowNumber, std::string(formText(hit.kind))});
    }
    std::optional<std::string_view> lastText() const {
        return last_ ? std::optional<std::string_view>(matcher_.text(*last_)) : std::nullopt;
    }

  private:
    const Matcher& matcher_;
    std::vector<ReportRow>& rows_;
    std::optional<PatternHit> last_;
};

}  // namespace

FileReport reportOnFile(FileSystem& files, const Matcher& matcher, std::string_view pathText,
                        std::size_t windowSize) {
    FileReport report;
    WindowScanner scanner(matcher);
    ReportRows rows(matcher, report.rows);
    const WindowReadResult read =
        FileSearcher(files, scanner, windowSize)
            .search(pathText, MatchMode::SuperDetective, UnopenedFile::NoWindow, rows);
    if (read.error) {
        report.problem = readProblemText(read.error);
    }
    if (!read.opened) {
        // Keeps the header's rule that an unopened file has no rows; problem may still hold the
        // open error.
        report.rows.clear();
        return report;
    }
    report.readable = true;
    report.size = read.size;
    if (report.rows.empty()) {
        // With no rows, a set problem means a read error cut the search short, so the second text
        // is chosen.
        report.explanation = report.problem.empty() ? kNothingFound : kNothingFoundInPart;
    } else {
        report.explanation = terminalSafe(explanationForLastHit(rows.lastText()));
    }
    return report;
}

std::string sizeText(std::uint64_t bytes) {
    const std::string digits = std::to_string(bytes);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose count of remaining digits is a multiple of three:
        // for 1234567 that is before the 2 and the 5, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    // Only exactly 1 takes the singular, so 0 gives "0 bytes".
    return grouped + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace vorlin::fileprobe
