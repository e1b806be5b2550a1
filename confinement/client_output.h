// What a confined helper writes to its client: its replies go to standard output, a socket or
// pipe the client holds, written whole however the kernel splits them.
#pragma once

#include <string_view>

namespace vorlin::confinement {

// False when the client has gone (or the write failed otherwise); nothing more can be said then.
bool writeToClient(std::string_view bytes);

}  // namespace vorlin::confinement
