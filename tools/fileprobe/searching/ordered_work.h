#pragma once
// Runs tasks on worker threads and hands their results back on the submitting thread, in the
// order the tasks were submitted: a reorder buffer in front of output that must read exactly as
// if the tasks had run one after another.
//
// The buffer holds one slot per submitted result that has not been delivered yet, in submission
// order; a worker fills its task's slot, and the submitting thread delivers slots from the front
// as soon as the front one is filled. Two bounds keep memory fixed whatever the number of tasks:
// at most `tasksInFlight` tasks are queued or running, and at most `limit` slots are outstanding.
// Finished results are small, so `limit` may be far larger than `tasksInFlight`: then one long
// task at the front does not stop the other workers, which go on with the tasks behind it.
// Results known without work (submitReady) take a slot too, so that they keep their place among
// the others.
//
// Deliveries run only on the thread that calls submit, submitReady and finish, so the receiver
// needs no locking. A task that throws has its exception rethrown from the call that would have
// delivered its result; the remaining tasks are dropped when the object is destroyed.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vorlin::fileprobe {

template <typename Result>
class OrderedWork {
  public:
    // Runs on a worker; `worker` (0 to workers-1) lets a task use that worker's own state.
    using Task = std::function<Result(std::size_t worker)>;
    using Deliver = std::function<void(Result&&)>;

    // `workers` threads (at least one); `limit` (at least 1) is the most results submitted and
    // not yet delivered, and also the most tasks queued or running.
    OrderedWork(std::size_t workers, std::size_t limit, Deliver deliver)
        : OrderedWork(workers, limit, limit, std::move(deliver)) {}

    // As above, with at most `tasksInFlight` (at least 1, at most `limit`) tasks queued or
    // running among the `limit` results outstanding.
    OrderedWork(std::size_t workers, std::size_t limit, std::size_t tasksInFlight, Deliver deliver)
        : limit_(std::max<std::size_t>(limit, 1)),
          tasksInFlight_(std::clamp<std::size_t>(tasksInFlight, 1, limit_)),
          deliver_(std::move(deliver)) {
        workers = std::max<std::size_t>(workers, 1);
        threads_.reserve(workers);
        for (std::size_t worker = 0; worker < workers; ++worker) {
            threads_.emplace_back([this, worker] { work(worker); });
        }
    }

    ~OrderedWork() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            queue_.clear();
        }
        taskAdded_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // Queues `task`; first waits, delivering, while `limit` results are outstanding.
    void submit(Task task) {
        std::unique_lock lock(mutex_);
        makeRoom(lock);
        queue_.push_back({firstSlot_ + slots_.size(), std::move(task)});
        slots_.emplace_back();
        ++unfinished_;
        taskAdded_.notify_one();
        deliverFilled(lock);
    }

    // A result that needs no work, delivered in its turn.
    void submitReady(Result result) {
        std::unique_lock lock(mutex_);
        makeRoom(lock);
        slots_.emplace_back().result.emplace(std::move(result));
        deliverFilled(lock);
    }

    // Waits for every task and delivers every result.
    void finish() {
        std::unique_lock lock(mutex_);
        while (!slots_.empty()) {
            waitForFront(lock);
            deliverFilled(lock);
        }
    }

  private:
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr failure;
        bool filled() const { return result.has_value() || failure != nullptr; }
    };
    struct QueuedTask {
        std::uint64_t slot;
        Task task;
    };

    // Waits, delivering, until a slot and a place in flight are free. While either bound is
    // reached there is a slot, so the front one exists.
    void makeRoom(std::unique_lock<std::mutex>& lock) {
        deliverFilled(lock);
        while (slots_.size() >= limit_ || unfinished_ >= tasksInFlight_) {
            slotFilled_.wait(lock, [this] {
                return slots_.front().filled() ||
                       (slots_.size() < limit_ && unfinished_ < tasksInFlight_);
            });
            deliverFilled(lock);
        }
    }

    void waitForFront(std::unique_lock<std::mutex>& lock) {
        slotFilled_.wait(lock, [this] { return slots_.front().filled(); });
    }

    // Delivers the filled slots at the front, unlocked while the receiver runs.
    void deliverFilled(std::unique_lock<std::mutex>& lock) {
        while (!slots_.empty() && slots_.front().filled()) {
            Slot slot = std::move(slots_.front());
            slots_.pop_front();
            ++firstSlot_;
            lock.unlock();
            if (slot.failure) {
                std::rethrow_exception(slot.failure);
            }
            deliver_(std::move(*slot.result));
            lock.lock();
        }
    }

    void work(std::size_t worker) {
        std::unique_lock lock(mutex_);
        for (;;) {
            taskAdded_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) {
                return;
            }
            QueuedTask queued = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            Slot done;
            try {
                done.result.emplace(queued.task(worker));
            } catch (...) {
                done.failure = std::current_exception();
            }
            lock.lock();
            // The slot is still there: it is delivered only once filled.
            Slot& slot = slots_[queued.slot - firstSlot_];
            slot = std::move(done);
            --unfinished_;
            // The submitter waits for the front slot or for a place in flight.
            slotFilled_.notify_one();
        }
    }

    const std::size_t limit_;
    const std::size_t tasksInFlight_;
    const Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable taskAdded_;
    std::condition_variable slotFilled_;
    std::deque<QueuedTask> queue_;
    std::deque<Slot> slots_;
    std::uint64_t firstSlot_ = 0;  // the number of the slot at the front of slots_
    std::size_t unfinished_ = 0;   // tasks queued or running
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vorlin::fileprobe
