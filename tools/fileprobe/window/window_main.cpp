// fileprobe-window: the window's own program, which fileprobe becomes when the window is wanted.
// It takes fileprobe's command line and answers it as fileprobe does, showing the window itself.
#include "tools/fileprobe/probe_command.h"
#include "tools/fileprobe/window/window_start.h"

int main(int argc, char** argv) {
    return vorlin::fileprobe::runFileprobe(argc, argv, vorlin::fileprobe::startWindowHere);
}
