// The reorder buffer under fileprobe -j: results come back in submission order, on the submitting
// thread, with no more than the limit outstanding, however the workers' finishing order falls.
#include "tools/fileprobe/searching/ordered_work.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vorlin::fileprobe {
namespace {

// Item i is delivered as the number i; every third is known at once, the rest are worked on,
// earlier ones for longer so that later ones tend to finish first.
struct Workload {
    std::size_t workers;
    std::size_t limit;
    int items;
};

TEST(OrderedWork, DeliversInSubmissionOrderOnTheSubmittingThreadWithinTheLimit) {
    const Workload workloads[] = {
        {1, 1, 20}, {1, 4, 20}, {2, 4, 60}, {3, 2, 40}, {4, 8, 100}, {8, 16, 200}, {8, 1, 30},
    };
    for (const Workload& w : workloads) {
        SCOPED_TRACE(testing::Message() << w.workers << " workers, limit " << w.limit);
        const std::thread::id submitter = std::this_thread::get_id();
        std::vector<int> delivered;
        std::atomic<int> submitted{0};
        std::atomic<int> running{0};
        int mostOutstanding = 0;
        int mostRunning = 0;
        std::atomic<bool> onOtherThread{false};
        std::atomic<bool> workerOutOfRange{false};
        std::mutex runningMutex;
        {
            OrderedWork<int> work(w.workers, w.limit, [&](int&& item) {
                if (std::this_thread::get_id() != submitter) {
                    onOtherThread = true;
                }
                delivered.push_back(item);
            });
            for (int i = 0; i < w.items; ++i) {
                // Counted before the call: a submit may deliver, never beyond the limit.
                mostOutstanding = std::max(mostOutstanding,
                                           submitted.load() - static_cast<int>(delivered.size()));
                ++submitted;
                if (i % 3 == 0) {
                    work.submitReady(i);
                    continue;
                }
                work.submit([&, i](std::size_t worker) {
                    if (worker >= w.workers) {
                        workerOutOfRange = true;
                    }
                    {
                        std::lock_guard lock(runningMutex);
                        mostRunning = std::max(mostRunning, ++running);
                    }
                    std::this_thread::sleep_for(
                        std::chrono::microseconds(50 * ((w.items - i) % 7)));
                    --running;
                    return i;
                });
            }
            work.finish();
            EXPECT_EQ(static_cast<int>(delivered.size()), w.items);
        }
        std::vector<int> expected(w.items);
        for (int i = 0; i < w.items; ++i) {
            expected[i] = i;
        }
        EXPECT_EQ(delivered, expected);
        EXPECT_LE(mostOutstanding, static_cast<int>(w.limit));
        EXPECT_LE(mostRunning, static_cast<int>(w.workers));
        EXPECT_FALSE(onOtherThread);
        EXPECT_FALSE(workerOutOfRange);
    }
}

TEST(OrderedWork, ATaskThatThrowsFailsInItsTurnAfterTheResultsBeforeIt) {
    std::vector<int> delivered;
    OrderedWork<int> work(3, 6, [&](int&& item) { delivered.push_back(item); });
    bool thrown = false;
    try {
        for (int i = 0; i < 6; ++i) {
            work.submit([i](std::size_t) -> int {
                if (i == 3) {
                    throw std::runtime_error("task 3");
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 20 : 0));
                return i;
            });
        }
        work.finish();
    } catch (const std::runtime_error& error) {
        thrown = true;
        EXPECT_STREQ(error.what(), "task 3");
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2}));
}

TEST(OrderedWork, DestroyedWithoutFinishingDropsTheRestAndEnds) {
    std::atomic<int> started{0};
    std::vector<int> delivered;
    {
        OrderedWork<int> work(2, 64, [&](int&& item) { delivered.push_back(item); });
        for (int i = 0; i < 40; ++i) {
            work.submit([&, i](std::size_t) {
                ++started;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return i;
            });
        }
    }
    EXPECT_LT(started.load(), 40);  // the queued rest never ran
    for (std::size_t i = 0; i < delivered.size(); ++i) {
        EXPECT_EQ(delivered[i], static_cast<int>(i));
    }
}

// A long task at the front: with room for waiting results the other worker goes on with the
// tasks behind it, while no more than the given number of tasks are queued or running.
TEST(OrderedWork, ALongFirstTaskDoesNotHoldUpTheOtherWorkers) {
    constexpr int kOthers = 20;
    constexpr std::size_t kInFlight = 4;
    std::mutex mutex;
    std::condition_variable othersDone;
    int finishedOthers = 0;
    bool othersRanMeanwhile = false;
    std::atomic<int> unfinished{0};
    std::atomic<int> mostUnfinished{0};
    std::vector<int> delivered;
    OrderedWork<int> work(2, 64, kInFlight, [&](int&& item) { delivered.push_back(item); });
    auto track = [&] {
        const int now = ++unfinished;
        int seen = mostUnfinished.load();
        while (now > seen && !mostUnfinished.compare_exchange_weak(seen, now)) {
        }
    };
    track();
    work.submit([&](std::size_t) {
        std::unique_lock lock(mutex);
        othersRanMeanwhile = othersDone.wait_for(lock, std::chrono::seconds(10),
                                                 [&] { return finishedOthers == kOthers; });
        --unfinished;
        return 0;
    });
    for (int i = 1; i <= kOthers; ++i) {
        track();
        work.submit([&, i](std::size_t) {
            {
                std::lock_guard lock(mutex);
                ++finishedOthers;
            }
            othersDone.notify_all();
            --unfinished;
            return i;
        });
    }
    work.finish();
    EXPECT_TRUE(othersRanMeanwhile);
    // Counted when submitted, so one more than the bound can be seen at a submit's entry.
    EXPECT_LE(mostUnfinished.load(), static_cast<int>(kInFlight) + 1);
    std::vector<int> expected(kOthers + 1);
    for (int i = 0; i <= kOthers; ++i) {
        expected[i] = i;
    }
    EXPECT_EQ(delivered, expected);
}

TEST(OrderedWork, NoWorkersOrNoLimitStillRuns) {
    std::vector<std::string> delivered;
    OrderedWork<std::string> work(0, 0, [&](std::string&& item) { delivered.push_back(item); });
    work.submit([](std::size_t worker) { return "task on " + std::to_string(worker); });
    work.submitReady("ready");
    work.finish();
    EXPECT_EQ(delivered, (std::vector<std::string>{"task on 0", "ready"}));
}

}  // namespace
}  // namespace vorlin::fileprobe
