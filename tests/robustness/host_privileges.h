#pragma once
// Host conditions the robustness tests set up and undo: a small tmpfs mounted over a folder, and
// running as an ordinary user for a while. Both need root; without it they report why and the
// test skips or uses the conditions the host already has.
#include <string>

namespace vorlin::testing {

bool runningAsRoot();

// Mounts a tmpfs of `size` (mount's size option, e.g. "64k") over `folder` and unmounts it on
// destruction, detaching it if it is still in use.
class ScopedTmpfs {
  public:
    ScopedTmpfs(std::string folder, std::string size);
    ~ScopedTmpfs();
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    // Why the mount failed, for the skip message.
    const std::string& problem() const { return problem_; }
    // Remounts it read-only, keeping its contents; false with problem() set when refused.
    bool makeReadOnly();

  private:
    std::string folder_;
    std::string size_;
    bool mounted_ = false;
    std::string problem_;
};

// While it lives, file permissions apply: as root the effective user and group become "nobody"
// (root's real and saved ids stay, so they come back on destruction); as any other user nothing
// changes.
class ScopedUnprivileged {
  public:
    ScopedUnprivileged();
    ~ScopedUnprivileged();
    ScopedUnprivileged(const ScopedUnprivileged&) = delete;
    ScopedUnprivileged& operator=(const ScopedUnprivileged&) = delete;

    // False when permissions could not be made to apply; problem() says why.
    bool active() const { return active_; }
    const std::string& problem() const { return problem_; }

  private:
    bool active_ = false;
    bool switched_ = false;
    std::string problem_;
};

}  // namespace vorlin::testing
