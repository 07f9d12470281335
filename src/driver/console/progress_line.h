// How far a conversion has come, on the status line while the input is
// decoded: the position reached and the input's length, the per cent done,
// the time taken and an estimate of the time left, redrawn at most ten
// times a second by a thread of its own, each time to the terminal's width.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "common/threads/mutex.h"
#include "common/threads/thread.h"
#include "driver/console/status_line.h"

namespace tallowick {

// The progress text: `position` and `length` in 100-ns units (`length` 0
// when unknown), `elapsed` since the decoding began. Such as
// "0:25 / 3:00 (13%), 0:04 taken, about 0:27 left". At most `room`
// characters: what matters least goes first (the time taken, then the
// position and length, then the per cent), the time left stays as long as
// anything fits; empty when nothing does.
std::string ProgressText(int64_t position, int64_t length, std::chrono::milliseconds elapsed,
                         size_t room = std::string::npos);

class ProgressLine {
 public:
  // Starts drawing on `line` at once, or draws nothing when its thread
  // cannot be started. `framesMade` gives the movie's frames so far from
  // any thread; at `fps` frames a second they give the position.
  ProgressLine(StatusLine& line, int64_t length, int32_t fps, std::function<uint32_t()> framesMade);
  // Stops the drawing and erases the line.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

 private:
  // The drawing thread.
  void DrawUntilStopped() EXCLUDES(lock_);
  void Draw();

  StatusLine& line_;
  const int64_t length_;
  const int32_t fps_;
  const std::function<uint32_t()> framesMade_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

  Mutex lock_;
  CondVar wake_;  // on `stopping_`
  bool stopping_ GUARDED_BY(lock_) = false;
  Thread thread_;  // last: it starts once the members above are made
};

}  // namespace tallowick
