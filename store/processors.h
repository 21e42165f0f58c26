// How many processors this process may run on: the worker threads of the
// commands that read the whole file follow it.
#pragma once

namespace store {

// 1 or more: the processors of the affinity mask the process runs under.
unsigned UsableProcessors();

}  // namespace store
