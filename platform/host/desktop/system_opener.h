#pragma once
// The desktop's opener: `xdg-open` with the text as its one argument, byte for byte. Nothing is
// decoded, re-encoded or checked on the way, so a link with blanks at its ends, spaces, "|",
// braces or bytes that are not UTF-8 arrives as written; whatever the opener makes of it, and
// any failure to start it, is ignored.
#include <string>

#include "platform/ui_services.h"

namespace vorlin {

class SystemOpener : public Opener {
  public:
    // `program` is looked up on PATH.
    explicit SystemOpener(std::string program = "xdg-open");
    // Returns at once: the opener runs detached, and no zombie is left behind.
    void open(std::string_view text) override;

  private:
    std::string program_;
};

}  // namespace vorlin
