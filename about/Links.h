#pragma once
// The program's three built-in links and the addresses they open as. The names lie under the
// reserved .test domain, and are short enough that each fits its label on the About window.
#include <string>
#include <string_view>

namespace vorlin::links {

inline constexpr std::string_view kHomePageHost = "www.vorlin.test";
inline constexpr std::string_view kSupportEmail = "help@vorlin.test";
inline constexpr std::string_view kDeveloperHost = "www.vorlinlabs.test";

inline constexpr std::string_view kWebScheme = "http://";
inline constexpr std::string_view kMailScheme = "mailto:";

inline std::string webAddress(std::string_view host) {
    return std::string(kWebScheme) + std::string(host);
}
inline std::string mailAddress(std::string_view address) {
    return std::string(kMailScheme) + std::string(address);
}

}  // namespace vorlin::links
