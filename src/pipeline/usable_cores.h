// How many processors the process may run on: those of its affinity mask,
// which a pinning such as `taskset` narrows.
#pragma once

namespace tallowick {

unsigned UsableCores();

}  // namespace tallowick
