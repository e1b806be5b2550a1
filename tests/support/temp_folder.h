#pragma once
// A fresh folder under the temporary directory (TMPDIR, or /tmp when it is unset), removed with
// everything in it on destruction, and the host entries that tests place in such folders.
// Failures throw std::runtime_error, which fails the test (or ends the fuzz or benchmark run)
// that caused them.
#include <filesystem>
#include <string>
#include <string_view>

namespace vorlin::testing {

// Each creates the entry at `path`, and the folders above it.
void writeHostFile(const std::filesystem::path& path, std::string_view bytes);
// A host file's bytes; empty when it cannot be read.
std::string readHostFile(const std::filesystem::path& path);
void makeHostFifo(const std::filesystem::path& path);
void makeHostSocket(const std::filesystem::path& path);
void makeHostSymlink(const std::filesystem::path& path, const std::filesystem::path& target);

class TempFolder {
  public:
    // `name` begins the folder's name, so that a folder left by a killed run shows its owner.
    explicit TempFolder(std::string_view name = "vorlin-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + '/' + relative; }

    // Each creates the named entry (and the folders above it); `relative` separates with '/'.
    void write(const std::string& relative, const std::string& bytes) const;
    void folder(const std::string& relative) const;
    void fifo(const std::string& relative) const;
    void socket(const std::string& relative) const;
    void link(const std::string& relative, const std::string& target) const;

  private:
    std::string path_;
};

}  // namespace vorlin::testing
