// fileprobe's side of the window: the command line goes, unchanged, to the window program in
// fileprobe's own folder, which replaces this process. fileprobe itself never loads Qt, so a
// search from a script does not pay for mapping Qt's libraries at every start.
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/host/desktop/display_access.h"
#include "platform/host/processes/process_replacement.h"
#include "tools/fileprobe/command_line/program_texts.h"
#include "tools/fileprobe/walking/host_paths.h"
#include "tools/fileprobe/window/window_start.h"
#include "tools/fileprobe/window/window_texts.h"

namespace vorlin::fileprobe {

int handOverToWindowProgram(int argc, char** argv, FileSystem&, const std::vector<std::string>&,
                            DatabaseCache*) {
    // Checked here too, so that a session without a display gets the usage at once.
    if (!host::displayConfigured()) {
        return refuseWindowWithoutDisplay();
    }
    // The program folder only, never PATH: the window must be the one installed with fileprobe.
    const std::optional<std::string> folder = executableFolder();
    if (!folder) {
        std::cerr << kProgramName
                  << ": the program folder cannot be found, so the window cannot be shown\n";
        return kExitError;
    }
    const std::string program =
        (*folder == "/" ? std::string() : *folder) + "/" + std::string(kWindowProgramName);
    const std::error_code error =
        host::replaceProcessWith(program, std::vector<std::string>(argv, argv + argc));
    std::cerr << kProgramName << ": the window program " << program
              << " cannot be started: " << error.message() << "\n";
    return kExitError;
}

}  // namespace vorlin::fileprobe
