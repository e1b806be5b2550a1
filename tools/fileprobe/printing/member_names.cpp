#include "tools/fileprobe/printing/member_names.h"

#include "tools/fileprobe/printing/line_escaping.h"

namespace vorlin::fileprobe {
namespace {

std::string quotePart(std::string_view name) {
    std::string quoted = quoteName(name);
    // A name printed as it stands holds no single quote, so quoting it whole is unambiguous.
    if (quoted == name && (name.find(kMemberSeparator) != std::string_view::npos || name.empty())) {
        return "'" + quoted + "'";
    }
    return quoted;
}

}  // namespace

std::string memberPath(std::string_view outerPath, const std::vector<std::string>& names) {
    std::string shown = quotePart(outerPath);
    const std::size_t parts = namesRestOfArchive(names) ? names.size() - 1 : names.size();
    for (std::size_t i = 0; i < parts; ++i) {
        shown += kMemberSeparator;
        shown += quotePart(names[i]);
    }
    return shown;
}

}  // namespace vorlin::fileprobe
