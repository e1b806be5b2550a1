#pragma once
// `fileprobe -`: standard input searched as a file named "stdin", as `clamscan -` does. The run's
// file system is wrapped so that the one path text "stdin" (never a host path's text, which is
// absolute) opens standard input; every other path goes to the host's file system. Standard input
// is read once, window after window, so a pipe is searched as it comes, without a copy.
#include <string_view>

#include "platform/file_system.h"

namespace vorlin::fileprobe {

inline constexpr std::string_view kStandardInputName = "stdin";

class StandardInputFiles : public FileSystem {
  public:
    StandardInputFiles(FileSystem& files, int descriptor)
        : files_(files), descriptor_(descriptor) {}

    // "stdin" opens the descriptor (once: a second open finds it at its end).
    OpenResult openRead(std::string_view path) override;

    DirListing list(std::string_view folder) override { return files_.list(folder); }
    std::optional<std::string> folderLocation(std::string_view folder) override {
        return files_.folderLocation(folder);
    }
    AppendResult openAppend(std::string_view path) override { return files_.openAppend(path); }
    std::error_code remove(std::string_view path) override { return files_.remove(path); }
    std::vector<Drive> drives() override { return files_.drives(); }
    std::optional<char> currentDrive() override { return files_.currentDrive(); }
    std::optional<std::string> hostPath(std::string_view path) override {
        return files_.hostPath(path);
    }

  private:
    FileSystem& files_;
    const int descriptor_;
};

}  // namespace vorlin::fileprobe
