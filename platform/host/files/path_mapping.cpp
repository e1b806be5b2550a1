#include "platform/host/files/path_mapping.h"

#include "platform/file_system.h"

namespace vorlin::host {
namespace {

// U+F05C in UTF-8: Wine's stand-in for a backslash inside a host name.
constexpr std::string_view kBackslashStandIn = "\xEF\x81\x9C";

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t hit = text.find(from); hit != std::string_view::npos;
         hit = text.find(from, start)) {
        result.append(text.substr(start, hit - start));
        result.append(to);
        // Matches never overlap: the search resumes just past the bytes already replaced.
        start = hit + from.size();
    }
    result.append(text.substr(start));
    return result;
}

}  // namespace

std::string hostNameFromText(std::string_view text) {
    return replaceAll(text, kBackslashStandIn, "\\");
}

std::string textFromHostName(std::string_view hostName) {
    return replaceAll(hostName, "\\", kBackslashStandIn);
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldAsciiLetter(a[i]) != foldAsciiLetter(b[i])) {
            return false;
        }
    }
    return true;
}

std::optional<ParsedPath> parsePathText(std::string_view text) {
    // Checked first, so no component built below can hold a NUL byte.
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    ParsedPath parsed;
    std::string_view rest;
    if (!text.empty() && text.front() == '/') {
        rest = text.substr(1);
    } else if (text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':') {
        parsed.drive = foldAsciiLetter(text[0]);
        rest = text.substr(2);
    } else {
        return std::nullopt;
    }
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !isSeparator(rest[end])) {
            ++end;
        }
        const std::string_view component = rest.substr(0, end);
        // Skips the separator too, unless this component ran to the end of the text.
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            // A ".." at the top is dropped, not kept: "c:\..\x" gives only "x".
            if (!parsed.components.empty()) {
                parsed.components.pop_back();
            }
            continue;
        }
        parsed.components.push_back({std::string(component), hostNameFromText(component)});
    }
    return parsed;
}

}  // namespace vorlin::host
