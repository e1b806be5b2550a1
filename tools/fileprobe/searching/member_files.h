#pragma once
// The file system a job searches an archive's members through: every open opens the member the
// archive reader is streaming now, so the engine's one file search (FileSearcher) reads members
// as it reads files. Nothing else is reachable through it.
#include <memory>

#include "archive_reader/client/archive_reader_client.h"
#include "platform/file_system.h"

namespace vorlin::fileprobe {

class MemberFiles : public FileSystem {
  public:
    void setMember(archive::MemberStream* stream) { member_ = stream; }

    OpenResult openRead(std::string_view) override;

    DirListing list(std::string_view) override { return {{}, refused(), {}, {}}; }
    std::optional<std::string> folderLocation(std::string_view) override { return std::nullopt; }
    AppendResult openAppend(std::string_view) override { return {nullptr, refused()}; }
    std::error_code remove(std::string_view) override { return refused(); }
    std::vector<Drive> drives() override { return {}; }
    std::optional<char> currentDrive() override { return std::nullopt; }
    std::optional<std::string> hostPath(std::string_view) override { return std::nullopt; }

  private:
    static std::error_code refused() { return std::make_error_code(std::errc::not_supported); }

    archive::MemberStream* member_ = nullptr;
};

}  // namespace vorlin::fileprobe
