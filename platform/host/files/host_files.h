#pragma once
// Open files on the host, by host path. Only regular files are opened: a FIFO, socket or device
// is refused before it is opened (opening some devices has effects) and checked again on the open
// descriptor, which is opened non-blocking so that a FIFO swapped in meanwhile cannot hang us.
#include <string>

#include "platform/file_system.h"

namespace vorlin::host {

OpenResult openHostFileForRead(const std::string& hostPath);

// Creates the file (mode 0644 before the umask) when it is missing; never truncates it.
AppendResult openHostFileForAppend(const std::string& hostPath);

}  // namespace vorlin::host
