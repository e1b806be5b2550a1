/*
 * Remembers, for each folder path, a map from each listed name to the entry's address, size and
 * places. Each folder carries a cost that is counted against kMaxRememberedEntries, and a use
 * stamp taken from a shared clock. remember() replaces a folder's listing and first evicts the
 * least-used folders until the new one fits. find() splits a path at its last backslash, looks up
 * the folder and then the name, and refreshes the folder's stamp. forgetPlaces() clears places but
 * keeps addresses. All three take the one mutex, and forgetLeastUsed() relies on it already being
 * held.
 */
#include "image_drive/client/listed_entries.h"

#include <algorithm>

namespace vorlin::host {

void ListedEntries::remember(const std::string& folder,
                             const std::vector<image::ListedEntry>& entries) {
    std::lock_guard lock(mutex_);
    if (auto known = folders_.find(folder); known != folders_.end()) {
        entries_ -= known->second.cost;
        folders_.erase(known);
    }
    // A folder costs one per entry plus one per listed run, so three entries holding 2, 0 and 1
    // runs cost 6.
    std::size_t cost = entries.size();
    for (const image::ListedEntry& entry : entries) {
        cost += entry.runs.size();
    }
    // A listing too large to fit even alone is not kept, and its old copy is already erased, so
    // lookups in that folder return nothing and its files are opened by path.
    if (cost > kMaxRememberedEntries) {
        return;
    }
    while (!folders_.empty() &&
           (entries_ + cost > kMaxRememberedEntries || folders_.size() >= kMaxRememberedFolders)) {
        forgetLeastUsed();
    }
    Folder& remembered = folders_[folder];
    remembered.lastUse = ++clock_;
    remembered.byName.reserve(entries.size());
    for (const image::ListedEntry& entry : entries) {
        // A name listed twice names no one entry: neither is remembered under it.
        const auto [at, added] = remembered.byName.emplace(
            entry.name, Remembered{entry.address, entry.size, entry.placed, entry.runs});
        // A duplicated name is overwritten with kNoAddress rather than erased, so a third copy
        // also finds the name taken and find() keeps refusing it.
        if (!added) {
            at->second = Remembered{};
            at->second.address = kNoAddress;
        }
    }
    remembered.cost = cost;
    entries_ += cost;
}

std::optional<ListedEntries::Found> ListedEntries::find(std::string_view path) {
    const std::size_t slash = path.rfind('\\');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string folder(slash == 0 ? std::string_view("\\") : path.substr(0, slash));
    const std::string name(path.substr(slash + 1));
    std::lock_guard lock(mutex_);
    const auto known = folders_.find(folder);
    if (known == folders_.end()) {
        return std::nullopt;
    }
    // The stamp is refreshed even when the name is not found, since the folder was still used.
    known->second.lastUse = ++clock_;
    const auto entry = known->second.byName.find(name);
    if (entry == known->second.byName.end() || entry->second.address == kNoAddress) {
        return std::nullopt;
    }
    const Remembered& remembered = entry->second;
    return Found{remembered.address, remembered.size, remembered.placed, remembered.runs};
}

void ListedEntries::forgetPlaces() {
    std::lock_guard lock(mutex_);
    for (auto& [name, folder] : folders_) {
        for (auto& [entryName, entry] : folder.byName) {
            entry.placed = false;
            entry.runs.clear();
        }
    }
}

// Linear scan, bounded by kMaxRememberedFolders. The caller holds the mutex and ensures folders_
// is not empty.
void ListedEntries::forgetLeastUsed() {
    const auto oldest = std::min_element(
        folders_.begin(), folders_.end(),
        [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    entries_ -= oldest->second.cost;
    folders_.erase(oldest);
}

}  // namespace vorlin::host
