// What a run could not get from the system: memory, or a thread. Any thread
// of the run notes it where it fails; the run looks at the note once its
// decoding is over and fails with the reason, instead of finishing a movie
// that lacks what could not be decoded. Every thread body of the program
// runs under `RunNotingShortage`, so that nothing the standard library
// throws leaves a thread.
#pragma once

#include <functional>

#include "common/status.h"
#include "common/threads/thread.h"

namespace tallowick {

enum class ResourceShortage {
  none,
  memory,  // an allocation failed
  thread,  // a thread could not be started
  other,   // the standard library failed in another way
};

// Any thread: notes `shortage`; the first one noted since the last
// `ClearResourceShortage` stays.
void NoteResourceShortage(ResourceShortage shortage);
// Any thread: the first shortage noted, or `none`.
ResourceShortage NotedResourceShortage();
// Any thread: the first shortage noted as the run's failure (concerning the
// input, the file the run was converting); ok when none was noted.
Status NotedShortage();
// Main thread, before a run starts its threads: nothing noted.
void ClearResourceShortage();

// Runs `body`; a std::bad_alloc, std::system_error or other std::exception
// it throws is noted as a shortage and goes no further. True when `body`
// ran to its end.
bool RunNotingShortage(const std::function<void()>& body);

// Starts `thread` on `body`, run under `RunNotingShortage`, with a stack of
// `stack`. False, with the shortage noted and `thread` left as it was, when
// no thread could be started.
bool StartNotingShortage(Thread& thread, ThreadStack stack, std::function<void()> body);

}  // namespace tallowick
