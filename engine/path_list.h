#pragma once
// An ordered list of path texts, stored back to back in one buffer with an offset table, so a
// scan list of a million paths costs little more than the paths' own bytes. Holds as many
// entries as memory allows.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlin {

class PathList {
  public:
    void push_back(std::string_view path);
    void append(const PathList& other);
    void clear();
    // Removes every entry for which `drop` is true; the others keep their order.
    void removeIf(const std::function<bool(std::string_view)>& drop);

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](std::size_t index) const;

  private:
    std::string bytes_;
    std::vector<std::uint64_t> ends_;  // end offset of each entry in bytes_
};

}  // namespace vorlin
