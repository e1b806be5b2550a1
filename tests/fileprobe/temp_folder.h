#pragma once
// A fresh folder under /tmp, removed with everything in it at the end of the test.
#include <string>

namespace vorlin::fileprobe::testing {

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + '/' + relative; }

    // Each creates the named entry (and the folders above it) or fails the test.
    void write(const std::string& relative, const std::string& bytes) const;
    void folder(const std::string& relative) const;
    void fifo(const std::string& relative) const;
    void socket(const std::string& relative) const;
    void link(const std::string& relative, const std::string& target) const;

  private:
    std::string path_;
};

}  // namespace vorlin::fileprobe::testing
