#pragma once
// A watch (fileprobe --watch) run in this process on a thread of its own, over a temporary
// folder, with real inotify behind a seam that can lose events or refuse watches. Tests act on
// the folder and wait, with a bound, for the lines the watch writes.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/drives/host_file_system.h"
#include "platform/host/files/inotify_folder_watch.h"
#include "tests/support/temp_folder.h"

namespace vorlin::fileprobe::testing {

// Text that one thread writes and another waits on.
class WatchedText : public std::streambuf {
  public:
    // True when `wanted` holds for the text within the bound.
    bool waitFor(const std::function<bool(const std::string&)>& wanted);
    bool waitForLine(const std::string& line);
    bool waitForPart(const std::string& part);
    std::string text();

  protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
};

// In front of the kernel's inotify: may lose the events of one read (reporting a full queue, as
// the kernel does) and refuse to watch folders of one name (as at the limit on watches).
class InjectingInotify : public InotifyCalls {
  public:
    int addWatch(int descriptor, const char* path, std::uint32_t mask) override;
    ssize_t read(int descriptor, void* buffer, std::size_t size) override;

    std::atomic<bool> loseNextRead{false};
    std::string refusedName;  // set before the watch starts
};

// The database of the watch tests: three programs.
extern const std::string kWatchDatabase;

class WatchHarness {
  public:
    WatchHarness();
    ~WatchHarness();

    // Starts `fileprobe --database DB --watch ARGUMENTS` in the folder; false when it did not
    // say it watches (unless `quiet`).
    bool start(std::vector<std::string> arguments, bool waitForWatching = true);
    // Ends the watch as SIGTERM would and returns its exit status.
    int stop();

    std::string path(const std::string& relative) const { return folder / relative; }
    std::vector<std::string> outLines();

    vorlin::testing::TempFolder folder{"vorlin-watch"};
    InjectingInotify inotify;
    WatchedText out;
    WatchedText err;

  private:
    HostFileSystem files_{std::nullopt};
    std::ostream outStream_{&out};
    std::ostream errStream_{&err};
    int stop_ = -1;
    std::thread thread_;
    std::atomic<int> status_{-1};
};

}  // namespace vorlin::fileprobe::testing

namespace vorlin::fileprobe::testing {

// A program started in the background whose standard output and error are read as it writes
// them, for the tests of the watch's executable: signals, the session bus, the environment.
class RunningProgram {
  public:
    RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& workingFolder, const std::vector<std::string>& unset,
                   const std::vector<std::string>& assigned);
    ~RunningProgram();  // kills it when it still runs

    int pid() const { return pid_; }
    void signal(int number);
    // Its exit status once it ended, within the bound; -1 when it did not end or exit normally.
    int wait();

    WatchedText out;
    WatchedText err;

  private:
    int pid_ = -1;
    bool reaped_ = false;
    std::thread reader_;
};

// Waits, with the bound, until a file named `name` in `folder` is closed after writing.
bool waitForWrittenFile(const std::string& folder, const std::string& name);

}  // namespace vorlin::fileprobe::testing
