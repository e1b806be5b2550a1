#pragma once
// Change events of watched folders, as the kernel reports them: which entry of which folder was
// written, made, moved in or out, and when a watched folder itself moved or went away. The host's
// implementation is inotify (platform/host/files/inotify_folder_watch.h), which needs no
// privileges.
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace vorlin {

// Names one watched folder for as long as it is watched; it stays the same when the folder is
// renamed or moved.
using WatchId = int;

enum class FolderChange : std::uint8_t {
    ClosedAfterWrite,  // a file opened for writing was closed
    Created,           // an entry was made: a file, a folder, a link or a second hard link
    MovedIn,           // an entry was renamed into the folder
    MovedOut,          // an entry was renamed out of the folder
    Deleted,           // an entry was removed
    FolderMoved,       // the watched folder itself was renamed or moved
    FolderGone,        // its watch ended: the folder was removed, unmounted or unwatched
    Overflow,          // events were lost because the kernel's queue was full (watch is -1)
};

struct FolderEvent {
    FolderChange change = FolderChange::Overflow;
    WatchId watch = -1;
    bool isFolder = false;     // the entry named is a folder
    std::uint32_t cookie = 0;  // the same for a MovedOut and the MovedIn of one rename
    std::string name;          // the entry in the folder; empty for the folder's own events
};

struct WatchAdded {
    WatchId id = -1;
    std::error_code error;  // std::errc::no_space_on_device: the limit on watches is reached
};

class FolderWatch {
  public:
    virtual ~FolderWatch() = default;
    // Readable (for poll) while events wait to be taken.
    virtual int descriptor() const = 0;
    // Starts watching the folder at the absolute host path `folder`; a link is not followed.
    // The same folder added twice has one id.
    virtual WatchAdded add(const std::string& folder) = 0;
    virtual void remove(WatchId id) = 0;
    // Appends the events that wait, in the order they happened, without blocking.
    virtual std::error_code take(std::vector<FolderEvent>& events) = 0;
};

}  // namespace vorlin
