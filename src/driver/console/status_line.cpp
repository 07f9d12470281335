#include "driver/console/status_line.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tallowick {
namespace {

constexpr int outputDescriptor = 1;
constexpr int errorDescriptor = 2;
// Back to the start of the line, and erase to the end of the screen: the
// line and whatever rows a rewrapping terminal made of it.
constexpr char eraseLine[] = "\r\x1b[J";

// Writes all `size` bytes; the count, or -1 with errno.
ssize_t WriteWhole(int descriptor, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t written = write(descriptor, data + done, size - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<size_t>(written);
  }
  return static_cast<ssize_t>(done);
}

struct StreamCookie {
  StatusLine* line;
  int descriptor;
};

ssize_t WriteThroughLine(void* cookie, const char* data, size_t size) {
  StreamCookie& stream = *static_cast<StreamCookie*>(cookie);
  return stream.line->WriteAround(stream.descriptor, data, size);
}

// A stream that writes through the status line to the descriptor of
// `cookie`, which outlives it; null when it cannot be made.
FILE* StreamThrough(StreamCookie& cookie) {
  cookie_io_functions_t functions{};
  functions.write = WriteThroughLine;
  return fopencookie(&cookie, "w", functions);
}

bool SameTerminal(int first, int second) {
  struct stat firstStatus {};
  struct stat secondStatus {};
  return isatty(first) && isatty(second) && fstat(first, &firstStatus) == 0 &&
         fstat(second, &secondStatus) == 0 && firstStatus.st_rdev == secondStatus.st_rdev;
}

}  // namespace

StatusLine* StatusLine::TakeTerminal() {
  if (!isatty(errorDescriptor)) return nullptr;
  static StatusLine* line = new StatusLine;
  // Never destroyed: the streams may be written up to the very end.
  static StreamCookie errorCookie{line, errorDescriptor};
  static StreamCookie outputCookie{line, outputDescriptor};
  // The C library lets its standard streams be replaced.
  if (FILE* error = StreamThrough(errorCookie)) {
    std::fflush(stderr);
    setvbuf(error, nullptr, _IONBF, 0);
    stderr = error;
  }
  if (SameTerminal(outputDescriptor, errorDescriptor)) {
    if (FILE* output = StreamThrough(outputCookie)) {
      std::fflush(stdout);
      setvbuf(output, nullptr, _IOLBF, BUFSIZ);
      stdout = output;
    }
  }
  return line;
}

size_t StatusLine::Room() const {
  winsize size{};
  if (ioctl(errorDescriptor, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return std::string::npos;
  }
  return size.ws_col - 1u;
}

void StatusLine::Show(const std::string& text) {
  MutexLock hold(lock_);
  if (closed_) return;
  // A line as wide as the terminal would wrap, and "\r" would no longer
  // reach its start.
  const size_t room = Room();
  const std::string fitted = text.substr(0, room);
  if (fitted == shown_ && room == shownRoom_) return;
  shownRoom_ = room;
  if (fitted.empty()) {
    EraseShown();
    return;
  }
  const std::string drawing = "\r" + fitted + "\x1b[J\r";
  WriteWhole(errorDescriptor, drawing.data(), drawing.size());
  shown_ = fitted;
}

void StatusLine::Erase() {
  MutexLock hold(lock_);
  EraseShown();
}

void StatusLine::Close() {
  MutexLock hold(lock_);
  EraseShown();
  closed_ = true;
}

ssize_t StatusLine::WriteAround(int descriptor, const char* data, size_t size) {
  MutexLock hold(lock_);
  EraseShown();
  return WriteWhole(descriptor, data, size);
}

void StatusLine::EraseShown() {
  if (shown_.empty()) return;
  WriteWhole(errorDescriptor, eraseLine, sizeof eraseLine - 1);
  shown_.clear();
}

}  // namespace tallowick
