#pragma once
// The regular files of a file system inside an image, read with The Sleuth Kit directly: the
// independent reference the image tests compare against.
#include <map>
#include <optional>
#include <string>

namespace vorlin::testing {

using Files = std::map<std::string, std::string>;  // path (backslashes, from the root) -> bytes

// The allocated regular files of the file system at `offset` (metadata files such as $MFT left
// out, an NTFS file's unnamed stream), or nullopt when no file system opens there. A failure to
// open the image itself fails the calling test.
std::optional<Files> readWithSleuthKit(const std::string& image, unsigned long long offset);

// One line per file that is missing, unexpected or holds other bytes; empty when they agree.
std::string differences(const Files& actual, const Files& expected);

}  // namespace vorlin::testing
