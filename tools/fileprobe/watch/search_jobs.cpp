#include "tools/fileprobe/watch/search_jobs.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace vorlin::fileprobe {

SearchJobs::SearchJobs(FileSystem& files, const Matcher& matcher, MatchMode mode, unsigned jobs)
    : ready_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    for (unsigned job = 0; job < jobs; ++job) {
        searches_.push_back(std::make_unique<SearchWorker>(files, matcher, mode));
    }
    for (std::size_t job = 0; job < searches_.size(); ++job) {
        threads_.emplace_back([this, job] { work(job); });
    }
}

SearchJobs::~SearchJobs() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wanted_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    ::close(ready_);
}

void SearchJobs::submit(std::uint64_t ticket, std::string shownPath, std::string pathText) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back({ticket, std::move(shownPath), std::move(pathText)});
    }
    wanted_.notify_one();
}

std::vector<FinishedSearch> SearchJobs::takeFinished() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(ready_, &count, sizeof count);
    const std::lock_guard lock(mutex_);
    return std::exchange(finished_, {});
}

void SearchJobs::work(std::size_t job) {
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex_);
            wanted_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        SearchedFile searched = searches_[job]->search(work.shownPath, work.pathText);
        {
            const std::lock_guard lock(mutex_);
            finished_.push_back({work.ticket, std::move(searched)});
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t put = ::write(ready_, &one, sizeof one);
    }
}

}  // namespace vorlin::fileprobe
