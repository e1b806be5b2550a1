#pragma once
// Catches the one fatal error Qt raises while a QApplication is being built: a display that is
// configured but cannot be reached. While the guard lives, such a failure prints the guard's text
// on standard error and ends the process with status 2, instead of an abort and a core dump.
#include <string>

namespace vorlin::host {

class DisplayStartGuard {
  public:
    explicit DisplayStartGuard(std::string textOnFailure);
    ~DisplayStartGuard();
    DisplayStartGuard(const DisplayStartGuard&) = delete;
    DisplayStartGuard& operator=(const DisplayStartGuard&) = delete;
};

inline constexpr int kNoDisplayExitStatus = 2;

}  // namespace vorlin::host
