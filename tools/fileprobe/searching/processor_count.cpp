/*
 * Counts the processors in this process's affinity mask. When that count is unavailable it falls
 * back to the reported hardware concurrency, and then to 1.
 */
#include "tools/fileprobe/searching/processor_count.h"

#include <sched.h>

#include <thread>

namespace vorlin::fileprobe {

unsigned processorCount() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    const unsigned reported = std::thread::hardware_concurrency();
    return reported > 0 ? reported : 1;
}

}  // namespace vorlin::fileprobe
