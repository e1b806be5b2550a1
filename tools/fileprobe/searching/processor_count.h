#pragma once
// How many processors this process may run on, for the default number of jobs.

namespace vorlin::fileprobe {

// The processors of the process's affinity mask (taskset, cgroup cpusets), at least 1.
unsigned processorCount();

}  // namespace vorlin::fileprobe
