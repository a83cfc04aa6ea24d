#pragma once
// Figures the benchmarks take of their samples.

#include <algorithm>
#include <ctime>
#include <vector>

namespace benchfigures {

// The sample at `share` (0.5: the median) of the sorted values, the nearest rank; 0 without any.
inline double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size() - 1) + 0.5))];
}

// CPU time of the calling thread: on a loaded machine the wall time says more about the other
// processes than about the work.
inline double threadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace benchfigures
