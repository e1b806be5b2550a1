// A stand-in for vorlin-image-reader that plays back a file as its whole output: the bytes
// written to standard output at once, the output then ended (so the client meets its end at
// once instead of waiting out its time limit), and standard input drained until the client is
// done.
//   replay_reader -- FILE [PARTITION]
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    int at = 1;
    while (at < argc && std::string_view(argv[at]) != "--") {
        ++at;
    }
    if (at + 1 >= argc) {
        return 2;
    }
    std::ifstream in(argv[at + 1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (written <= 0) {
            return 1;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    ::shutdown(STDOUT_FILENO, SHUT_WR);  // standard output is the client's socket
    char buffer[4096];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    // At once, as the real reader ends when its client does: the client waits for a reader that
    // closed its output, and the leak check at a normal exit would only slow the fuzzer down.
    ::_exit(0);
}
