#include "platform/host/qt/qt_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

#include "platform/host/files/path_mapping.h"
#include "platform/host/processes/detached_program.h"

namespace vorlin {
namespace {

constexpr const char* kLockFileName = "vorlin.lock";
constexpr std::string_view kFileProbeName = "fileprobe.exe";
constexpr std::string_view kFileProbeHostName = "fileprobe";
constexpr std::string_view kHelpViewerName = "winhelp.exe";
constexpr std::string_view kHelpViewerHostName = "winhelp";

QString fromHostBytes(std::string_view bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string toHostBytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

std::string withSlashes(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c == '\\') {
            c = '/';
        }
    }
    return result;
}

// A host path written with backslashes, the program folder itself kept as it is (its host
// names may hold backslashes of their own).
std::string toHostPath(std::string_view text, std::string_view programFolder) {
    if (!programFolder.empty() && text.substr(0, programFolder.size()) == programFolder &&
        (text.size() == programFolder.size() || text[programFolder.size()] == '\\')) {
        return std::string(programFolder) + withSlashes(text.substr(programFolder.size()));
    }
    return withSlashes(text);
}

QString defaultLockFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

}  // namespace

std::string hostProgramFor(std::string_view program, std::string_view programFolder) {
    const std::size_t separator = program.find_last_of("\\/");
    const std::string_view name =
        separator == std::string_view::npos ? program : program.substr(separator + 1);
    if (host::equalIgnoringAsciiCase(name, kFileProbeName)) {
        const std::string folder = separator == std::string_view::npos
                                       ? std::string(programFolder)
                                       : toHostPath(program.substr(0, separator), programFolder);
        return folder + '/' + std::string(kFileProbeHostName);
    }
    if (host::equalIgnoringAsciiCase(name, kHelpViewerName)) {
        return std::string(programFolder) + '/' + std::string(kHelpViewerHostName);
    }
    if (!program.empty() && program.front() == '/') {
        return toHostPath(program, programFolder);
    }
    return std::string(program);
}

std::string hostArgumentFor(std::string_view argument, std::string_view programFolder) {
    if (!argument.empty() && argument.front() == '/' &&
        argument.find('\\') != std::string_view::npos) {
        return toHostPath(argument, programFolder);
    }
    return std::string(argument);
}

QtProcess::QtProcess(QtProcessFolders folders) : folders_(std::move(folders)) {}

QtProcess::~QtProcess() = default;

bool QtProcess::claimSingleInstance() {
    if (lock_) {
        return true;
    }
    const QString folder = folders_.lock ? fromHostBytes(*folders_.lock) : defaultLockFolder();
    auto lock = std::make_unique<QLockFile>(folder + '/' + kLockFileName);
    // The lock is held for the program's whole life, so its age says nothing: only a lock whose
    // process is gone (a crash) is stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        lock_ = std::move(lock);
        return true;
    }
    // Only a lock held by someone else means another copy runs; a folder we cannot write to must
    // not keep the program from starting.
    return lock->error() != QLockFile::LockFailedError;
}

std::string QtProcess::programFolder() {
    std::string folder =
        folders_.program ? *folders_.program : toHostBytes(QCoreApplication::applicationDirPath());
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::string QtProcess::userName() {
    // Wine names the profile after the account, falling back on $USER like it.
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_name) {
        return account->pw_name;
    }
    const char* user = std::getenv("USER");
    return user ? user : "";
}

bool QtProcess::launch(std::string_view program, const std::vector<std::string>& arguments,
                       WindowStyle /*style*/) {
    const std::string folder = programFolder();
    std::string executable = hostProgramFor(program, folder);
    if (executable.find('/') == std::string::npos) {
        executable = toHostBytes(QStandardPaths::findExecutable(fromHostBytes(executable)));
    }
    const QFileInfo info(fromHostBytes(executable));
    if (executable.empty() || !info.isFile() || !info.isExecutable()) {
        return false;
    }
    std::vector<std::string> command{executable};
    for (const std::string& argument : arguments) {
        command.push_back(hostArgumentFor(argument, folder));
    }
    return host::startDetached(command);
}

void QtProcess::endNow(int exitCode) {
    // No destructor, exit handler or Qt clean-up may run; the kernel closes every file.
    std::_Exit(exitCode);
}

}  // namespace vorlin
