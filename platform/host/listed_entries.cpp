/*
 * Keeps, per image folder, a map from each listed name to its address, with caps on the total
 * number of entries and of folders. Least-recently-used folders are evicted by a counter that each
 * use increments. Every public call holds mutex_. remember replaces a folder's map whole; find
 * splits a path at its last backslash and looks up the name in that folder's map.
 */
#include "platform/host/listed_entries.h"

#include <algorithm>

namespace vorlin::host {

void ListedEntries::remember(const std::string& folder,
                             const std::vector<image::ListedEntry>& entries) {
    std::lock_guard lock(mutex_);
    // The old listing's count is taken off first, so entries_ stays the sum of every folder's map
    // size.
    if (auto known = folders_.find(folder); known != folders_.end()) {
        entries_ -= known->second.byName.size();
        folders_.erase(known);
    }
    // The old listing is already gone, so this folder's paths fall back to opening by path.
    if (entries.size() > kMaxRememberedEntries) {
        return;
    }
    // With 299000 entries held and 5000 arriving, folders are evicted until at most 295000 remain.
    while (!folders_.empty() && (entries_ + entries.size() > kMaxRememberedEntries ||
                                 folders_.size() >= kMaxRememberedFolders)) {
        forgetLeastUsed();
    }
    Folder& remembered = folders_[folder];
    remembered.lastUse = ++clock_;
    remembered.byName.reserve(entries.size());
    for (const image::ListedEntry& entry : entries) {
        // A name listed twice names no one entry: neither is remembered under it.
        const auto [at, added] = remembered.byName.emplace(entry.name, entry.address);
        if (!added) {
            at->second = kNoAddress;
        }
    }
    entries_ += remembered.byName.size();
}

std::optional<std::uint64_t> ListedEntries::find(std::string_view path) {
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
    // Use is recorded even when the name is not found.
    known->second.lastUse = ++clock_;
    const auto entry = known->second.byName.find(name);
    if (entry == known->second.byName.end() || entry->second == kNoAddress) {
        return std::nullopt;
    }
    return entry->second;
}

void ListedEntries::forgetLeastUsed() {
    // Only called with folders_ non-empty; a linear scan over all folders.
    const auto oldest = std::min_element(
        folders_.begin(), folders_.end(),
        [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    entries_ -= oldest->second.byName.size();
    folders_.erase(oldest);
}

}  // namespace vorlin::host
