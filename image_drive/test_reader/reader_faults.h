#pragma once
// Faults on request, for the tests of a parent that must outlive its reader and of the reader's
// confinement: only the test build of the reader (faulty_main.cpp) takes these options; the
// product's reader holds none of this code and treats such an argument as the image path. The
// test build also takes them, separated by spaces, from VORLIN_READER_FAULTS in its environment,
// for a reader that a program under test starts.
//
//   --crash-on=KIND    abort() when a request of that kind arrives (list, open, read)
//   --hang-on=KIND     stop answering (wait for good) at such a request
//   --spin-on=KIND     stop answering and keep the processor busy at such a request
//   --garble-on=KIND   answer such a request with bytes that are not a reply
//   --attempt=ACTION   at the first request, after the confinement, try what it forbids:
//                      open:PATH (read a file), create:PATH (make one), socket, execve, fork
//   --cpu-seconds=N    processor seconds per request instead of the product's
//   --no-landlock      confine without Landlock, as on a kernel that has none
#include <string>
#include <string_view>

#include "image_drive/reader/reader_confinement.h"
#include "image_drive/reader/request_loop.h"

namespace vorlin::image {

class ReaderFaults {
  public:
    // True when `argument` is a fault option.
    bool take(std::string_view argument);
    // Takes the options in VORLIN_READER_FAULTS.
    void takeFromEnvironment();
    // The confinement, as the options change it.
    confinement::Rules confinement() const { return confinement_; }
    // Acts out the fault chosen for this request's kind, if any.
    void beforeRequest(std::string_view request);
    // The request loop's observer that calls beforeRequest.
    RequestObserver observer();

  private:
    void attempt();

    std::string crashOn_;
    std::string hangOn_;
    std::string spinOn_;
    std::string garbleOn_;
    std::string attempt_;
    bool attempted_ = false;
    confinement::Rules confinement_ = readerConfinement();
};

}  // namespace vorlin::image
