// vorlin-archive-reader: reads archives for fileprobe, confined, one outer file at a time.
//
//   vorlin-archive-reader MAX-SCANSIZE MAX-FILESIZE MAX-FILES MAX-RECURSION CPU-SECONDS
//
// Its standard input and output are one socket. Each request is one byte with the outer file's
// descriptor attached; the answer is the file's members as records (archive_protocol.h), ending
// with a 'Z' record. It ends when its input ends, or at once when its client's end of the socket
// closes.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "archive_reader/helper/archive_walk.h"
#include "archive_reader/helper/helper_confinement.h"
#include "confinement/client_output.h"

namespace {

using namespace vorlin::archive;

// The next request's descriptor; -1 when the input has ended or the request is malformed.
int receiveDescriptor() {
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = 0;
    while ((got = ::recvmsg(STDIN_FILENO, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (got != 1 || byte != kRequest || header == nullptr || header->cmsg_level != SOL_SOCKET ||
        header->cmsg_type != SCM_RIGHTS || header->cmsg_len != CMSG_LEN(sizeof(int))) {
        return -1;
    }
    int descriptor = -1;
    std::memcpy(&descriptor, CMSG_DATA(header), sizeof descriptor);
    return descriptor;
}

}  // namespace

#ifdef VORLIN_LENIENT_CONFINEMENT
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
#endif

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    const std::optional<Limits> limits = limitsFromArguments(arguments);
    if (!limits) {
        std::fputs(
            "usage: vorlin-archive-reader MAX-SCANSIZE MAX-FILESIZE MAX-FILES "
            "MAX-RECURSION CPU-SECONDS\n",
            stderr);
        return 2;
    }
    if (!vorlin::confinement::dieWithClient(STDIN_FILENO)) {
        std::fputs("vorlin-archive-reader: the client cannot be watched\n", stderr);
        return 1;
    }
    prepareArchiveLibrary();
    const vorlin::confinement::Rules rules = helperConfinement(*limits);
    std::string error = vorlin::confinement::confineForOpening(rules, std::string());
    if (error.empty()) {
        error = vorlin::confinement::confine(rules);
    }
    if (!error.empty()) {
        // Unconfined, nothing is read: the client names every archive as not searched.
        std::fprintf(stderr, "vorlin-archive-reader: could not be confined: %s\n", error.c_str());
        return 1;
    }
    for (;;) {
        const int descriptor = receiveDescriptor();
        if (descriptor < 0) {
            return 0;
        }
        vorlin::confinement::grantCpuSeconds(rules.limits.cpuSeconds);
        const bool isArchive = walkArchive(descriptor, *limits, vorlin::confinement::writeToClient);
        ::close(descriptor);
        if (!vorlin::confinement::writeToClient(
                record('Z', std::string(1, isArchive ? '\1' : '\0')))) {
            return 1;
        }
    }
}
