#pragma once
// The bytes of one compiled-database cache entry: a header that repeats what the entry was made
// for (its key and the matcher library that compiled it) and a checksum of the payload, then the
// serialized database. An entry is only used when all of them agree, so a truncated, damaged,
// foreign or stale file is rebuilt, never trusted.
#include <optional>
#include <string>
#include <string_view>

namespace vorlin {

std::string packDatabaseEntry(std::string_view key, std::string_view library,
                              std::string_view payload);

// The payload of an entry made for `key` by `library`; nullopt when the entry is not one.
std::optional<std::string_view> unpackDatabaseEntry(std::string_view entry, std::string_view key,
                                                    std::string_view library);

}  // namespace vorlin
