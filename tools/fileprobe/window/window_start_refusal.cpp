// The message shared by fileprobe and its window program when no display can be reached.
#include <iostream>

#include "tools/fileprobe/command_line/command_line.h"
#include "tools/fileprobe/command_line/program_texts.h"
#include "tools/fileprobe/window/window_start.h"

namespace vorlin::fileprobe {

int refuseWindowWithoutDisplay() {
    std::cerr << kProgramName
              << ": no display: the window cannot be shown; give files or folders to search "
                 "them here\n"
              << synopsisText() << tryHelpText();
    return kExitError;
}

}  // namespace vorlin::fileprobe
