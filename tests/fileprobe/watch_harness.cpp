#include "tests/fileprobe/watch_harness.h"

#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "tests/fileprobe/program_run.h"
#include "tools/fileprobe/probe_command.h"

namespace vorlin::fileprobe::testing {
namespace {

// Far longer than any event takes to come through; only a lost one reaches it.
constexpr auto kEventBound = std::chrono::seconds(20);

}  // namespace

const std::string kWatchDatabase =
    "01-01-2026\r\nKeyHarvest Pro\r\nSilentLedger\r\nTapwraith Logger\r\n";

bool WatchedText::waitFor(const std::function<bool(const std::string&)>& wanted) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kEventBound, [&] { return wanted(text_); });
}

bool WatchedText::waitForLine(const std::string& line) {
    return waitFor([&](const std::string& text) {
        return text.starts_with(line + "\n") || text.find("\n" + line + "\n") != std::string::npos;
    });
}

bool WatchedText::waitForPart(const std::string& part) {
    return waitFor([&](const std::string& text) { return text.find(part) != std::string::npos; });
}

std::string WatchedText::text() {
    const std::lock_guard lock(mutex_);
    return text_;
}

int WatchedText::overflow(int c) {
    if (c != traits_type::eof()) {
        const char byte = static_cast<char>(c);
        xsputn(&byte, 1);
    }
    return c;
}

std::streamsize WatchedText::xsputn(const char* bytes, std::streamsize count) {
    {
        const std::lock_guard lock(mutex_);
        text_.append(bytes, static_cast<std::size_t>(count));
    }
    changed_.notify_all();
    return count;
}

int InjectingInotify::addWatch(int descriptor, const char* path, std::uint32_t mask) {
    const std::string folder(path);
    if (!refusedName.empty() && folder.ends_with("/" + refusedName)) {
        errno = ENOSPC;
        return -1;
    }
    const int watch = InotifyCalls::addWatch(descriptor, path, mask);
    {
        const std::lock_guard lock(mutex_);
        ++watches_;
    }
    added_.notify_all();
    return watch;
}

bool InjectingInotify::waitForWatches(int count) {
    std::unique_lock lock(mutex_);
    return added_.wait_for(lock, kEventBound, [&] { return watches_ >= count; });
}

ssize_t InjectingInotify::read(int descriptor, void* buffer, std::size_t size) {
    const ssize_t got = InotifyCalls::read(descriptor, buffer, size);
    if (got > 0 && loseNextRead.exchange(false)) {
        inotify_event overflow{};
        overflow.wd = -1;
        overflow.mask = IN_Q_OVERFLOW;
        std::memcpy(buffer, &overflow, sizeof overflow);
        return sizeof overflow;
    }
    return got;
}

WatchHarness::WatchHarness() { folder.write("Vorlin.dat", kWatchDatabase); }

WatchHarness::~WatchHarness() {
    if (thread_.joinable()) {
        stop();
    }
}

bool WatchHarness::start(std::vector<std::string> arguments, bool waitForWatching) {
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    arguments.insert(arguments.begin(), {"--database", path("Vorlin.dat"), "--watch"});
    thread_ = std::thread([this, arguments] {
        CommandEnvironment env{files_, std::nullopt, outStream_, errStream_};
        env.openFolderWatch = [this](std::error_code& error) -> std::unique_ptr<FolderWatch> {
            return InotifyFolderWatch::open(error, inotify);
        };
        env.watchStop = stop_;
        status_ = runCommand(arguments, env);
    });
    return !waitForWatching || err.waitForPart("fileprobe: watching ");
}

int WatchHarness::stop() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = ::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(stop_);
    return status_;
}

std::vector<std::string> WatchHarness::outLines() { return linesOf(out.text()); }

}  // namespace vorlin::fileprobe::testing
