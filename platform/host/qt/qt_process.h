#pragma once
// Process facilities on the host, through Qt.
//
// Launching: the program launches Windows names, which map to programs built alongside it:
// - "<folder>\fileprobe.exe" (any letter case) starts "<folder>/fileprobe", where <folder> is
//   a host path (the program folder); without a folder, the program folder is used.
// - "winhelp.exe" (any folder, any case) starts "<program folder>/winhelp".
// - Any other host path starts that file; any other bare name is looked up on PATH.
// Arguments that are host paths written with backslashes ("/opt/vorlin\Vorlin.hlp") become host
// paths with slashes. Each argument stays one argument: no shell ever sees them. The window
// style has no portable meaning for another program's windows and is not passed on.
#include <QLockFile>

#include <memory>
#include <optional>
#include <string>

#include "platform/process.h"

namespace vorlin {

struct QtProcessFolders {
    // The folder of the executable; default QCoreApplication::applicationDirPath().
    std::optional<std::string> program;
    // Where the single-instance lock lives; default the user's runtime folder, else temp.
    std::optional<std::string> lock;
};

class QtProcess : public Process {
  public:
    explicit QtProcess(QtProcessFolders folders = {});
    ~QtProcess() override;

    bool claimSingleInstance() override;
    std::string programFolder() override;
    std::string userName() override;
    bool launch(std::string_view program, const std::vector<std::string>& arguments,
                WindowStyle style) override;
    [[noreturn]] void endNow(int exitCode = 0) override;

  private:
    QtProcessFolders folders_;
    std::unique_ptr<QLockFile> lock_;
};

// The host executable that a launched Windows name stands for (see above).
std::string hostProgramFor(std::string_view program, std::string_view programFolder);
// An argument as the launched program receives it (see above).
std::string hostArgumentFor(std::string_view argument, std::string_view programFolder);

}  // namespace vorlin
