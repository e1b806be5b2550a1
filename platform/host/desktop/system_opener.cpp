#include "platform/host/desktop/system_opener.h"

#include "platform/host/processes/detached_program.h"

namespace vorlin {

SystemOpener::SystemOpener(std::string program) : program_(std::move(program)) {}

void SystemOpener::open(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return;  // no argument can carry it; the opener would see another text
    }
    host::startDetached({program_, std::string(text)});
}

}  // namespace vorlin
