// One line of text at the foot of the terminal, on standard error, redrawn
// in place and erased again, among the program's own lines: every line the
// program writes to standard error, or to standard output when it goes to
// the same terminal, erases the status line first, so that no line is ever
// written behind it.
//
// A drawing is "\r", the text (narrower than the terminal), an erase to the
// end of the screen and "\r" again, so that the cursor waits at the start of
// the line. A terminal that rewraps its lines when it is made narrower keeps
// the cursor at the start of the line it rewraps, and the next drawing, or
// an erasure ("\r" and the erase to the end of the screen), then reaches all
// of the old line's rows.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "common/threads/mutex.h"

namespace tallowick {

class StatusLine {
 public:
  // When standard error is a terminal: the process's status line, which
  // from now on writes standard error (and standard output, when it is the
  // same terminal) itself; null when standard error is no terminal. Call it
  // once, on the main thread, before any other thread writes either stream.
  // The line is never destroyed: any thread may still write when the
  // process ends.
  static StatusLine* TakeTerminal();

  // Any thread: shows `text` (one line of single-width characters, cut to
  // `Room`) in place of what the line showed, drawn again when the terminal's
  // width has changed; an empty text erases the line. Nothing once closed.
  void Show(const std::string& text);
  // Any thread: how many characters the line takes at the terminal's width
  // now, one less than it is wide; std::string::npos when the terminal does
  // not say how wide it is.
  size_t Room() const;
  // Any thread: erases the line, when it shows anything.
  void Erase();
  // Any thread: erases the line for good; `Show` draws nothing after it.
  void Close();

  // Writes `size` bytes to `descriptor`, erasing the line first; the count
  // written, or -1 with errno.
  ssize_t WriteAround(int descriptor, const char* data, size_t size);

 private:
  StatusLine() = default;

  void EraseShown() REQUIRES(lock_);

  // Also orders every write to the terminal.
  Mutex lock_;
  std::string shown_ GUARDED_BY(lock_);     // the text on the terminal; empty when erased
  size_t shownRoom_ GUARDED_BY(lock_) = 0;  // `Room` when it was drawn
  bool closed_ GUARDED_BY(lock_) = false;
};

}  // namespace tallowick
