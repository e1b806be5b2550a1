/*
 * Builds one clause for each non-zero count, files first, joins them with ", and ", then
 * capitalises a leading 't' and adds a full stop.
 */
#include "app/UnsearchedNote.h"

namespace vorlin {
namespace {

struct Noun {
    std::string_view one, many, failure;
};

constexpr Noun kFiles{"file", "files", "could not be searched"};
constexpr Noun kFolders{"folder", "folders", "could not be listed"};

// "the file c:\a.exe could not be searched" or "3 files could not be searched, such as c:\a.exe"
std::string clause(const Unsearched& what, const Noun& noun) {
    if (what.count == 1) {
        return "the " + std::string(noun.one) + " " + what.example + " " +
               std::string(noun.failure);
    }
    return std::to_string(what.count) + " " + std::string(noun.many) + " " +
           std::string(noun.failure) + ", such as " + what.example;
}

}  // namespace

std::string unsearchedNote(const Unsearched& files, const Unsearched& folders) {
    std::string note;
    if (files.count > 0) {
        note = clause(files, kFiles);
    }
    // With 2 files (example c:\a.exe) and 1 folder (c:\b), the note reads "2 files could not be
    // searched, such as c:\a.exe, and the folder c:\b could not be listed."
    if (folders.count > 0) {
        note += note.empty() ? "" : ", and ";
        note += clause(folders, kFolders);
    }
    if (!note.empty()) {
        note[0] = note[0] == 't' ? 'T' : note[0];
        note += '.';
    }
    return note;
}

}  // namespace vorlin
