// fileprobe: without arguments the "Scan Single File" window, as the program launches it; with
// arguments a command-line scanner for scripts and file managers.
#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "platform/host/host_database_cache.h"
#include "platform/host/host_file_system.h"
#include "tools/fileprobe/ProbeWindow.h"
#include "tools/fileprobe/host_paths.h"
#include "tools/fileprobe/probe_command.h"
#include "tools/fileprobe/probe_setup.h"

namespace {

constexpr const char* kClassicStyle = "Windows";

int runWindow(int argc, char** argv, vorlin::FileSystem& files, vorlin::DatabaseCache* cache) {
    using namespace vorlin::fileprobe;
    QApplication app(argc, argv);
    QApplication::setStyle(kClassicStyle);
    const std::optional<std::string> folder = executableFolder();
    ProbeSetup setup = folder ? loadProbeSetup(files, pathTextForHostPath(*folder), cache)
                              : ProbeSetup{nullptr, {}, "cannot find the program folder"};
    ProbeWindow window(files, std::move(setup));
    window.show();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    // Host paths only: the scanner reads the host's files, not the drives of a Wine prefix.
    vorlin::HostFileSystem files(std::nullopt);
    const std::unique_ptr<vorlin::DatabaseCache> cache = vorlin::makeUserDatabaseCache();
    if (argc <= 1) {
        return runWindow(argc, argv, files, cache.get());
    }
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return vorlin::fileprobe::runCommand(arguments, {files, vorlin::fileprobe::executableFolder(),
                                                     std::cout, std::cerr, cache.get()});
}
