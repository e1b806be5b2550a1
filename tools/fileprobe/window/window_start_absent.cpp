// The window's stand-in in a build without the windows (the ThreadSanitizer build): the
// command-line scanner works in full, the window is refused with a message.
#include <iostream>

#include "tools/fileprobe/command_line/command_line.h"
#include "tools/fileprobe/command_line/program_texts.h"
#include "tools/fileprobe/window/window_start.h"

namespace vorlin::fileprobe {

int refuseWindowInThisBuild(int, char**, FileSystem&, const std::vector<std::string>&,
                            DatabaseCache*) {
    std::cerr << kProgramName
              << ": this build has no window; give files or folders to search them here\n"
              << synopsisText() << tryHelpText();
    return kExitError;
}

}  // namespace vorlin::fileprobe
