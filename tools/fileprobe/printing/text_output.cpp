/*
 * Prints each file's result as lines of text: findings go to one stream, and notes and the summary
 * go to the other. file() writes one line per distinct signature text and one per generic word,
 * plus an OK line when reportClean is set. Unreadable and skipped files go through note(), which
 * flushes the findings first. finish() flushes and, unless quiet, writes the summary from Totals,
 * adding database and watch lines only when they are set. Paths and signatures pass through
 * quoteName, reasons through terminalSafe.
 */
#include "tools/fileprobe/printing/text_output.h"

#include <iomanip>
#include <unordered_set>

#include "engine/texts.h"
#include "tools/fileprobe/printing/line_escaping.h"
#include "tools/fileprobe/printing/output_words.h"

namespace vorlin::fileprobe {

// Any kind other than Wide or Plain falls through to the generic word's text.
std::string_view formText(HitKind kind) {
    switch (kind) {
        case HitKind::Wide:
            return kWideTextKind;
        case HitKind::Plain:
            return kPlainTextKind;
        case HitKind::Generic:
            break;
    }
    return kGenericWordKind;
}

TextOutput::TextOutput(std::ostream& findings, std::ostream& notes, TextOutputOptions options)
    : findings_(findings), notes_(notes), options_(options) {}

void TextOutput::file(const FileResult& result) {
    const std::string shown = quoteName(result.path);
    // One line per signature text, whichever forms of it were found.
    std::unordered_set<std::string_view> printed;
    for (const FoundItem& item : result.findings) {
        if (item.kind == HitKind::Generic) {
            findings_ << shown << ": " << kSuspiciousWord << quoteName(item.text) << '\n';
        } else if (printed.insert(item.text).second) {
            findings_ << shown << ": " << texts::kFoundPrefix << quoteName(item.text) << '\n';
        }
    }
    switch (result.status) {
        case FileStatus::Searched:
            // OK is printed only for a file that was read whole; an unreadable file with no
            // findings gets only its error note.
            if (result.findings.empty() && options_.reportClean) {
                findings_ << shown << ": " << kCleanWord << '\n';
            }
            break;
        case FileStatus::Unreadable:
            // Printed even with quiet set, since errors always go out.
            note(shown, "cannot read (" + terminalSafe(result.reason) + ")");
            break;
        case FileStatus::Skipped:
            if (!options_.quiet) {
                note(shown, "skipped (" + terminalSafe(result.reason) + ")");
            }
            break;
    }
}

void TextOutput::note(const std::string& shownPath, const std::string& what) {
    findings_.flush();  // keeps the two streams in order on a terminal
    notes_ << shownPath << ": " << what << '\n';
}

std::string databaseLines(const DatabaseInfo& database) {
    return "Database: " + quoteName(database.hostPath) +
           "\nDatabase date: " + terminalSafe(database.releaseDate) +
           "\nKnown signatures: " + std::to_string(database.signatures) + "\n";
}

void TextOutput::finish(const Totals& totals, double seconds) {
    // Flushed even when quiet, so every finding is written before the run ends.
    findings_.flush();
    if (options_.quiet) {
        return;
    }
    notes_ << "----------- SCAN SUMMARY -----------\n";
    if (totals.database) {
        notes_ << databaseLines(*totals.database);
    }
    notes_ << "Files scanned: " << totals.filesScanned << '\n'
           << "Bytes scanned: " << totals.bytesScanned << '\n'
           << "Files with findings: " << totals.filesWithFindings << '\n'
           << "Skipped: " << totals.skipped << '\n'
           << "Errors: " << totals.errors << '\n';
    if (totals.watch) {
        notes_ << "Folders watched: " << totals.watch->foldersWatched << '\n'
               << "Folders not watched: " << totals.watch->foldersNotWatched << '\n'
               << "Event queue overflows: " << totals.watch->queueOverflows << '\n';
    }
    // std::fixed and precision 3 stay set on notes_ afterwards; 1.5 seconds prints as "1.500 s".
    notes_ << "Time: " << std::fixed << std::setprecision(3) << seconds << " s\n";
    notes_.flush();
}

void TextOutput::flush() {
    findings_.flush();
    notes_.flush();
}

}  // namespace vorlin::fileprobe
