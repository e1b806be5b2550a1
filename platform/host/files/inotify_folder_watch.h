#pragma once
// FolderWatch over inotify. Every call into the kernel goes through InotifyCalls, so that tests
// can stand in for what they cannot bring about on a shared machine (a full event queue, the limit
// on watches) without changing the kernel's machine-wide settings.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/folder_watch.h"

namespace vorlin {

class InotifyCalls {
  public:
    virtual ~InotifyCalls() = default;
    // Each is the system call of that name, with its result and errno.
    virtual int init();  // inotify_init1, non-blocking and close-on-exec
    virtual int addWatch(int descriptor, const char* path, std::uint32_t mask);
    virtual int removeWatch(int descriptor, int watch);
    virtual ssize_t read(int descriptor, void* buffer, std::size_t size);
};

// The kernel's own calls.
InotifyCalls& kernelInotify();

class InotifyFolderWatch : public FolderWatch {
  public:
    // Null with `error` set when no inotify instance can be had (EMFILE: the per-user limit on
    // instances, fs.inotify.max_user_instances).
    static std::unique_ptr<InotifyFolderWatch> open(std::error_code& error,
                                                    InotifyCalls& calls = kernelInotify());
    ~InotifyFolderWatch() override;

    int descriptor() const override { return descriptor_; }
    WatchAdded add(const std::string& folder) override;
    void remove(WatchId id) override;
    std::error_code take(std::vector<FolderEvent>& events) override;

  private:
    InotifyFolderWatch(InotifyCalls& calls, int descriptor);

    InotifyCalls& calls_;
    const int descriptor_;
    std::vector<char> buffer_;
};

}  // namespace vorlin
