// Standard output that a reader closes (`tallowick clip.mp4 | head -2`):
// SIGPIPE, blocked in every thread so that the interruption thread takes it
// (interruption_watch.h), would stay pending on the thread that wrote, which
// only sees the write fail with EPIPE. Standard output is written through a
// stream that turns that failure into a SIGPIPE for the whole process, so
// that the run ends as it does on any other interruption.
#pragma once

namespace tallowick {

// Main thread, before any other thread is started and after the status
// line has taken the terminal: replaces `stdout`, unless it is a terminal,
// with a line-buffered stream to the same descriptor that raises SIGPIPE
// for the process when a write fails with EPIPE. Leaves `stdout` as it is
// when no stream can be made.
void RaiseSigpipeWhenOutputCloses();

}  // namespace tallowick
