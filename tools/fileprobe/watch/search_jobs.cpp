/*
 * Runs the watch's file searches on threads of their own. submit() puts work in one of two queues
 * under one mutex, and each thread waits on its queue's condition variable, searches with its own
 * SearchWorker, appends the result to finished_ and adds one to the eventfd. takeFinished()
 * empties the eventfd counter and takes the finished list, so the descriptor is readable only
 * while results may be waiting.
 */
#include "tools/fileprobe/watch/search_jobs.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace vorlin::fileprobe {

SearchJobs::SearchJobs(FileSystem& files, const Matcher& matcher, MatchMode mode, unsigned jobs)
    : ready_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // The `<=` makes jobs + 1 workers: jobs for the small files' queue, then one more for the
    // large files'. With jobs 2, searches_ holds 3 workers.
    for (unsigned job = 0; job <= jobs; ++job) {
        searches_.push_back(std::make_unique<SearchWorker>(files, matcher, mode));
    }
    // Threads start only after every worker exists, so searches_ is never resized while a thread
    // indexes it.
    for (std::size_t job = 0; job < searches_.size(); ++job) {
        // Only the last index serves the large queue: with 3 workers, job 2.
        const bool large = job + 1 == searches_.size();
        threads_.emplace_back([this, job, large] { work(job, large); });
    }
}

SearchJobs::~SearchJobs() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        // Work not begun is dropped here, so each thread's wait then sees stopping_ with an empty
        // queue and returns after the search it has in hand.
        queue_.clear();
        largeQueue_.clear();
    }
    wanted_.notify_all();
    largeWanted_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    ::close(ready_);
}

void SearchJobs::submit(std::uint64_t ticket, std::string shownPath, std::string pathText,
                        bool large) {
    {
        const std::lock_guard lock(mutex_);
        (large ? largeQueue_ : queue_)
            .push_back({ticket, std::move(shownPath), std::move(pathText)});
    }
    (large ? largeWanted_ : wanted_).notify_one();
}

std::vector<FinishedSearch> SearchJobs::takeFinished() {
    std::uint64_t count = 0;
    // A read resets the eventfd counter to zero, so poll() stops reporting it; on a counter
    // already at zero the nonblocking read just fails, which changes nothing.
    [[maybe_unused]] const ssize_t got = ::read(ready_, &count, sizeof count);
    const std::lock_guard lock(mutex_);
    // Swapping under the lock hands over every result so far, in finish order, and leaves an empty
    // list for the threads.
    return std::exchange(finished_, {});
}

void SearchJobs::work(std::size_t job, bool large) {
    std::deque<Work>& queue = large ? largeQueue_ : queue_;
    std::condition_variable& wanted = large ? largeWanted_ : wanted_;
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex_);
            wanted.wait(lock, [&] { return stopping_ || !queue.empty(); });
            // The queue is tested rather than stopping_, since the destructor empties both queues
            // before it sets threads loose.
            if (queue.empty()) {
                return;
            }
            work = std::move(queue.front());
            queue.pop_front();
        }
        // The search runs outside the lock, so other threads keep taking work and submit() is not
        // held up; each thread uses only its own worker.
        SearchedFile searched = searches_[job]->search(work.shownPath, work.pathText);
        {
            const std::lock_guard lock(mutex_);
            finished_.push_back({work.ticket, std::move(searched)});
        }
        const std::uint64_t one = 1;
        // The count goes up only after the result is in finished_, so when poll() sees the
        // descriptor, takeFinished() finds it.
        [[maybe_unused]] const ssize_t put = ::write(ready_, &one, sizeof one);
    }
}

}  // namespace vorlin::fileprobe
