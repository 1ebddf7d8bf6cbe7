// counting_platform.h - the counts kept by the benchmarks' platform layer.
#ifndef ZELDB_BENCH_COUNTING_PLATFORM_H
#define ZELDB_BENCH_COUNTING_PLATFORM_H

#include <cstdint>

#include "platform/platform.h"

namespace zel {

uint64_t BenchAllocations(); /* PlatformAlloc calls so far */
uint64_t BenchFrees();       /* PlatformFree calls on a block so far */

} // namespace zel

#endif
