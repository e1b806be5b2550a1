#pragma once
// How an archive's member is named in every output: the outer file's path, then each name inside,
// outermost first, each after one separator, as in "pack.zip>setup.exe>data1.cab>keylog.exe".
// Each part is quoted by the line output's rule (line_escaping.h), and a part that holds the
// separator itself is quoted even when it would otherwise print as it stands, so two different
// members never print the same.
#include <string>
#include <string_view>
#include <vector>

namespace vorlin::fileprobe {

inline constexpr char kMemberSeparator = '>';

// `names` as MemberResult holds them; a last empty name (the rest of an archive) is left out.
std::string memberPath(std::string_view outerPath, const std::vector<std::string>& names);

// True when `names` stands for the rest of an archive rather than one member.
inline bool namesRestOfArchive(const std::vector<std::string>& names) {
    return !names.empty() && names.back().empty();
}

}  // namespace vorlin::fileprobe
