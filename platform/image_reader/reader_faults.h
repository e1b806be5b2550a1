#pragma once
// Faults on request, for the tests of a parent that must outlive its reader: only the test
// build of the reader (VORLIN_READER_FAULTS defined) takes these options; the product's reader
// knows none of them and treats such an argument as the image path.
//
//   --crash-on=KIND   abort() when a request of that kind arrives (list, open, read)
//   --hang-on=KIND    stop answering (sleep for good) at such a request
//   --garble-on=KIND  answer such a request with bytes that are not a reply
#include <string>
#include <string_view>

namespace vorlin::image {

class ReaderFaults {
  public:
    // True when `argument` is a fault option (always false in the product's reader).
    bool take(std::string_view argument);
    // Acts out the fault chosen for this request's kind, if any.
    void beforeRequest(std::string_view request);

  private:
    std::string crashOn_;
    std::string hangOn_;
    std::string garbleOn_;
};

}  // namespace vorlin::image
