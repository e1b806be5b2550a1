#pragma once
// `fileprobe --image IMAGE [WINDOWS-PATH...]`: the files of the file system inside a disk image,
// walked as fileprobe walks a host folder (depth-first, entries in byte order of their names,
// hidden and system folders too). The image is read through the image reader process, never
// written. Paths are shown as IMAGE, as the user gave it, followed by the Windows path inside the
// image ("win98.img\WINDOWS\NOTEPAD.EXE"); the image's root alone is shown as IMAGE.
#include <memory>
#include <string>
#include <string_view>

#include "image_drive/client/image_drive.h"
#include "platform/file_system.h"
#include "tools/fileprobe/walking/argument_walk.h"

namespace vorlin::fileprobe {

struct OpenedImage {
    std::unique_ptr<FileSystem> files;  // null when the image was not found
    std::string problem;                // why not
};

// The file system inside `given` (a host path, relative or absolute, with an optional "@N"
// partition suffix). An image that is found but holds nothing usable still opens: its root then
// fails to list, with the reason.
OpenedImage openImage(std::string_view given, const host::ImageReaderSettings& reader);

// Walks `windowsPath` inside the image ("\", "\WINDOWS", "WINDOWS\SYSTEM\KERNEL32.DLL",
// "C:\WINDOWS"; "/" is taken for "\"), shown under `shownImage`.
void walkImagePath(FileSystem& image, std::string_view shownImage, std::string_view windowsPath,
                   ArgumentWalkVisitor& visitor);

}  // namespace vorlin::fileprobe
