/*
 * Fixed texts the watch writes to standard error, each after the program's name and ": ", most
 * after a quoted folder name and ": ". kEventsUnreadable and kCannotWatch end in a space, so that
 * a system error message can follow.
 */
#pragma once
// What the watch says on standard error, after "fileprobe: ".
#include <string_view>

namespace vorlin::fileprobe {

inline constexpr std::string_view kWatchingNote = "watching ";
inline constexpr std::string_view kNotWatched = "not watched";
inline constexpr std::string_view kNotAFolder = "not a folder";
inline constexpr std::string_view kNoLongerWatched =
    "no longer watched (it was removed or moved away); it is watched again when it comes back";
inline constexpr std::string_view kWatchedAgain = "back, and watched again";
inline constexpr std::string_view kQueueOverflowed =
    "the kernel's event queue overflowed; searching the watched folders again";
// "N" stands for whatever number the user chooses.
inline constexpr std::string_view kWatchLimitReached =
    "cannot be watched: the limit on inotify watches is reached. Raise it with "
    "'sysctl fs.inotify.max_user_watches=N' (folders not watched are counted in the summary)";
// Begins with a space: it is appended to another message.
inline constexpr std::string_view kInstanceLimitHint =
    " (raise the limit with 'sysctl fs.inotify.max_user_instances=N')";
inline constexpr std::string_view kCannotWatch = "cannot watch folders: ";
inline constexpr std::string_view kNothingToWatch = "no folder to watch";
inline constexpr std::string_view kNothingLeftToWatch = "no folder left to watch";
inline constexpr std::string_view kEventsUnreadable = "cannot read the folders' events: ";

}  // namespace vorlin::fileprobe
