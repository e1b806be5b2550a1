// fileprobe: with arguments a command-line scanner for scripts; without arguments (or with
// --window) the "Scan Single File" window, as the program and the file manager launch it, which
// fileprobe hands over to its window program so that it never loads Qt itself.
#include "tools/fileprobe/probe_command.h"
#include "tools/fileprobe/window/window_start.h"

int main(int argc, char** argv) {
    using namespace vorlin::fileprobe;
#ifdef FILEPROBE_WINDOW_PROGRAM
    return runFileprobe(argc, argv, handOverToWindowProgram);
#else
    // A build without the windows (the ThreadSanitizer build) has no window program.
    return runFileprobe(argc, argv, refuseWindowInThisBuild);
#endif
}
