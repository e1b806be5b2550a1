#pragma once
// The watch's searches, on threads of their own so that the watch goes on taking the kernel's
// events while files are read. Results wait here until the watch's thread takes them; a
// descriptor becomes readable when one is ready, so the watch sleeps in poll() and nowhere else.
// Large files wait in a queue of their own, searched by one thread of their own, so that a large
// (or large and sparse) file never holds up the small files that land behind it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/matcher.h"
#include "platform/file_system.h"
#include "tools/fileprobe/searching/search_worker.h"

namespace vorlin::fileprobe {

struct FinishedSearch {
    std::uint64_t ticket = 0;  // as submitted
    SearchedFile searched;
};

class SearchJobs {
  public:
    SearchJobs(FileSystem& files, const Matcher& matcher, MatchMode mode, unsigned jobs);
    // Waits for the searches that run, drops those not begun.
    ~SearchJobs();
    SearchJobs(const SearchJobs&) = delete;
    SearchJobs& operator=(const SearchJobs&) = delete;

    int descriptor() const { return ready_; }
    // The jobs for small files, without the large files' own.
    unsigned jobs() const { return static_cast<unsigned>(searches_.size() - 1); }
    // `large`: the file goes to the large files' queue.
    void submit(std::uint64_t ticket, std::string shownPath, std::string pathText,
                bool large = false);
    // The searches finished since the last call, in the order they finished.
    std::vector<FinishedSearch> takeFinished();

  private:
    struct Work {
        std::uint64_t ticket;
        std::string shownPath;
        std::string pathText;
    };
    void work(std::size_t job, bool large);

    std::vector<std::unique_ptr<SearchWorker>> searches_;  // one per job, then the large files'
    const int ready_;                                      // an eventfd
    std::mutex mutex_;
    std::condition_variable wanted_;
    std::condition_variable largeWanted_;
    std::deque<Work> queue_;
    std::deque<Work> largeQueue_;
    std::vector<FinishedSearch> finished_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;  // last: they use everything above
};

}  // namespace vorlin::fileprobe
