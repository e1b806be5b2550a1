#include "about/ManualCommand.h"

#include <string_view>

#include "engine/whole_file.h"
#include "platform/process.h"

namespace vorlin {
namespace {

constexpr std::string_view kHelpViewer = "winhelp.exe";
constexpr std::string_view kHelpFileName = "Vorlin.hlp";

}  // namespace

void runManualCommand(Process& process) {
    // The viewer shows its own message for a missing file; the program stays silent.
    process.launch(kHelpViewer, {programFile(process.programFolder(), kHelpFileName)},
                   WindowStyle::NormalFocus);
}

}  // namespace vorlin
