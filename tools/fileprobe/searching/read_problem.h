#pragma once
// Why a file could not be read, in words for the user.
#include <string>
#include <system_error>

namespace vorlin::fileprobe {

std::string readProblemText(std::error_code error);

}  // namespace vorlin::fileprobe
