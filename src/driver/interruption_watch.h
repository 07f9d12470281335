// Interruption by SIGINT, SIGTERM, SIGHUP or SIGPIPE, taken on a thread of
// its own instead of in a signal handler: the signals are blocked in every
// other thread, and one thread waits for them for the rest of the process.
// (A SIGPIPE that a write raises on its own thread stays pending there; the
// write fails with EPIPE instead, see closed_output.h.)
#pragma once

namespace tallowick {

// Called on the watching thread with the first of the signals. By then the
// signals are no longer blocked on that thread, so a further one ends the
// process by its default action, even while the call is still running.
using InterruptionHandler = void (*)(int signal);

// Blocks the signals in the calling thread, and so in every thread started
// from it later, and starts the watching thread. Call it before any other
// thread exists. A signal that the process was started ignoring (as by
// nohup) stays ignored. False when the thread cannot be started: the signals
// then keep their default action.
bool StartInterruptionWatch(InterruptionHandler handler);

}  // namespace tallowick
