#include "tools/fileprobe/walking/path_list_input.h"

namespace vorlin::fileprobe {

bool readPathList(std::istream& input, bool nullSeparated, std::vector<std::string>& paths) {
    const char separator = nullSeparated ? '\0' : '\n';
    for (std::string name; std::getline(input, name, separator);) {
        if (!name.empty()) {
            paths.push_back(std::move(name));
        }
    }
    return input.eof() && !input.bad();
}

}  // namespace vorlin::fileprobe
