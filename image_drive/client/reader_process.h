#pragma once
// Starting and ending one image reader process (ImageReaderClient's process, without its
// protocol).
//
// The reader starts with nothing of ours but what it needs: standard input and output on one end
// of a socket pair, standard error on a pipe that we read (its reasons are relayed to our
// standard error, never written into a caller's log or terminal by the reader itself), every other
// descriptor closed, signals at their defaults and unblocked. It ends by itself when the socket's
// other end closes, even when this process is killed (the reader watches the socket, see
// confinement.h), so no reader outlives the program that started it.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vorlin::host {

struct ReaderProcess {
    pid_t pid = -1;
    int socket = -1;  // our end: requests out, replies in
    int errors = -1;  // the read end of the reader's standard error
};

// How a reader ended.
enum class ReaderEnding {
    exited,          // by itself, or on our signal when it would not
    refused_action,  // killed by its confinement for a system call it may not make (SIGSYS)
    crashed,         // any other signal of its own
};

// Starts `arguments[0]` with `arguments`. 0 on success, otherwise the errno of the failure.
int startReaderProcess(const std::vector<std::string>& arguments, ReaderProcess& process);

// Copies what the reader has written on its standard error so far to ours.
void relayReaderReasons(ReaderProcess& process);

// Closes our end of the socket and kills the reader, reaps it and relays its last words. A
// reader that has closed its own end first (it died, or is dying) is given up to `grace` to end
// by itself instead, so that a death by its confinement is told from our kill.
ReaderEnding endReaderProcess(ReaderProcess& process, std::chrono::milliseconds grace);

}  // namespace vorlin::host
