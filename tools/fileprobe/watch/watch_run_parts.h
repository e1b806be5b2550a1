#pragma once
// What the files of the watch's run (watch_run.h) share: each holds one of its jobs.
//   watch_run.cpp         the loop: one poll() over the kernel's events, the finished searches,
//                         the companion and the stop
//   watch_events.cpp      the kernel's events applied to the tree of watched folders
//   watch_listing.cpp     the walk of a folder that comes under the watch
//   watch_roots.cpp       the watched folders as the user named them: away, looked for, back
//   watch_open_files.cpp  files named while a writer still holds them
//   watch_queue.cpp       the files waiting for a search, a file's closes merged while it waits
//   watch_report.cpp      each file's result to the sinks and the companion, and the totals
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

namespace vorlin::fileprobe {

// How often the files named while open are looked at, for a close that no watch sees.
inline constexpr std::chrono::milliseconds kOpenFilesLook{250};

// `base` and `name` joined by one "/".
std::string joined(std::string base, std::string_view name);
// "a/b/c" -> "a/b" and "c"; "/c" -> "/" and "c".
std::pair<std::string_view, std::string_view> splitLast(std::string_view path);
// Whether some program holds the file open for writing: the kernel grants a read lease only
// when none does. Unknown (a file of another user, a file system without leases) counts as open,
// so that the file waits for its close as before.
bool openForWriting(const std::string& hostPath);

}  // namespace vorlin::fileprobe
