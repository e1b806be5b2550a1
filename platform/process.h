#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vorlin {

// Window styles of a launched program, as the Windows launcher numbers them.
enum class WindowStyle { Hidden = 0, NormalFocus = 1 };

class Process {
  public:
    virtual ~Process() = default;
    // Claims the single-instance lock; false when another copy of the program holds it.
    virtual bool claimSingleInstance() = 0;
    // The folder of the running executable, as a host path without a trailing separator.
    virtual std::string programFolder() = 0;
    // The user name that Wine gives the profile folder ("c:\users\<name>"): the account's name.
    virtual std::string userName() = 0;
    // Starts `program` with an argument list, without waiting. "...\fileprobe.exe" and
    // "winhelp.exe" name the stand-ins built with this program. False when it could not start.
    virtual bool launch(std::string_view program, const std::vector<std::string>& arguments,
                        WindowStyle style) = 0;
    // Ends the program at once: no further handler runs, every open file is closed.
    virtual void endNow(int exitCode = 0) = 0;
};

}  // namespace vorlin
