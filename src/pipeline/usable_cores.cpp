/*
 * Counts the processors in the calling thread's affinity mask, falling back to 1 when the mask
 * cannot be read.
 */
#include "pipeline/usable_cores.h"

#include <sched.h>

namespace tallowick {

unsigned UsableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  const int count = CPU_COUNT(&cores);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace tallowick
