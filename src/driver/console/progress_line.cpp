/*
 * Turns the number of frames made into a line of progress text and redraws it from a thread of its
 * own until the object is destroyed. On that thread, each round reads the frame count, works out
 * the position and the time taken, lets ProgressText choose the fullest wording that fits, and
 * hands it to the status line. The drawing thread holds the lock except while it waits, so the
 * destructor can set the stop flag only between drawings. It then joins the thread before it
 * erases the line, since a later drawing would put the line back.
 */
#include "driver/console/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

namespace tallowick {
namespace {

constexpr std::chrono::milliseconds drawingInterval{100};
constexpr int64_t unitsPerSecond = 10000000;
// No estimate of the time left before this much has been converted.
constexpr std::chrono::milliseconds shortestForEstimate{500};

// "m:ss", or "h:mm:ss" from an hour on.
std::string ClockText(int64_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    // 3725 seconds give "1:02:05"; below an hour, 65 seconds give "1:05".
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}

}  // namespace

std::string ProgressText(int64_t position, int64_t length, std::chrono::milliseconds elapsed,
                         size_t room) {
  position = std::max<int64_t>(position, 0);
  const std::string reachedText = ClockText(position / unitsPerSecond);
  const std::string taken = ClockText(elapsed.count() / 1000) + " taken";
  // Every form of the text, the fullest first.
  std::vector<std::string> forms;
  if (length <= 0) {
    forms = {reachedText + ", " + taken, reachedText};
  } else {
    // Only the share and the estimate use the capped value: a position past the length still shows
    // its own time, but never more than 100%.
    const int64_t reached = std::min(position, length);
    // Rounded down, so that 299 of 300 seconds still read 99%.
    const int64_t perCent = static_cast<int64_t>(static_cast<double>(reached) * 100 / length);
    const std::string share = std::to_string(perCent) + "%";
    const std::string where =
        reachedText + " / " + ClockText(length / unitsPerSecond) + " (" + share + ")";
    if (reached > 0 && elapsed >= shortestForEstimate) {
      // Assumes the rest goes at the average pace so far: 25 of 180 seconds reached in 4000 ms
      // leave 4000 * 155 / 25 / 1000 = 24.8 seconds, shown as "0:25". The check for `reached`
      // above keeps the divisor from being 0.
      const double seconds = static_cast<double>(elapsed.count()) *
                             static_cast<double>(length - reached) / static_cast<double>(reached) /
                             1000;
      const std::string left = ClockText(static_cast<int64_t>(seconds + 0.5)) + " left";
      forms = {where + ", " + taken + ", about " + left, where + ", about " + left,
               share + ", about " + left, "about " + left, left};
    } else {
      forms = {where + ", " + taken, where, share};
    }
  }
  for (const std::string& form : forms) {
    if (form.size() <= room) return form;
  }
  return {};
}

ProgressLine::ProgressLine(StatusLine& line, int64_t length, int32_t fps,
                           std::function<uint32_t()> framesMade)
    : line_(line), length_(length), fps_(fps), framesMade_(std::move(framesMade)) {
  // Without its thread the conversion goes on without a progress line.
  try {
    thread_ = Thread(ThreadStack::Own, [this] { DrawUntilStopped(); });
  } catch (const std::exception&) {
  }
}

void ProgressLine::DrawUntilStopped() {
  // A line that cannot be drawn (no memory for its text) is left out.
  try {
    MutexLock hold(lock_);
    while (!stopping_) {
      Draw();
      // Counted from the end of the drawing, so a slow terminal lengthens the interval. A wake-up
      // without `stopping_` set waits again for the same moment.
      const auto next = std::chrono::steady_clock::now() + drawingInterval;
      while (!stopping_ && wake_.WaitUntil(lock_, next)) {
      }
    }
  } catch (const std::exception&) {
  }
}

ProgressLine::~ProgressLine() {
  {
    MutexLock hold(lock_);
    stopping_ = true;
  }
  wake_.NotifyAll();
  // Not joinable when the constructor could not start the thread.
  if (thread_.joinable()) thread_.join();
  line_.Erase();
}

void ProgressLine::Draw() {
  // 750 frames at 30 a second give 250000000 units, which is 25 seconds; `fps_` must not be 0.
  const int64_t position = int64_t{framesMade_()} * unitsPerSecond / fps_;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start_);
  line_.Show(ProgressText(position, length_, elapsed, line_.Room()));
}

}  // namespace tallowick
