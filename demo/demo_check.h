#pragma once
// Checks that the demo drive still shows what it claims against a signature database: every
// sample's signature is in the database, each sample is found exactly the way its kind says,
// and the clean files hold no signature and no generic word. Keeps data/Vorlin.dat and the
// demo drive from drifting apart.

#include "demo/demo_drive.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorlin::demo {

// The signatures of a Vorlin.dat text: every line after the first. A line ends at a carriage
// return; a line feed right after it belongs to the line end.
std::vector<std::string> signaturesOf(std::string_view databaseText);

// Empty when `files` agree with `signatures`; otherwise one line per problem.
std::string checkDemoFiles(const std::vector<DemoFile>& files,
                           const std::vector<std::string>& signatures);

}  // namespace vorlin::demo
