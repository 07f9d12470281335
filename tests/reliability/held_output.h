// A program stopped at a moment that a test chooses by the lines it prints:
// one of its standard streams is a pipe of one page, filled before the
// program starts so that exactly the text it writes there first still fits.
// Its write of the next line then finds no room, and the program stands at
// that line until the test lets it write on; a signal sent meanwhile comes
// at that moment, every time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/process_runner.h"

namespace tallowick::testing {

// Which of a program's streams is held.
enum class HeldStream { Output, Error };

class HeldRun {
 public:
  // Starts `arguments` (as `RunningProcess` does) in `folder`, with `held`
  // taking `before` and then no more: its next line waits. The other
  // stream is collected as the program writes it.
  HeldRun(const std::vector<std::string>& arguments, const std::string& folder, HeldStream held,
          const std::string& before);
  // Kills the program if it still runs.
  ~HeldRun();
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  // Waits until the program has written all of `before` into the held
  // stream and `shown` into the other: it then stands at its next line of
  // the held stream, or is on its way there. False when it ended, or
  // `limit` passed, first.
  bool WaitUntilHeld(std::chrono::milliseconds limit, const std::string& shown = "");
  // Sends `signal`, and waits until the program's interruption thread has
  // taken it: until the thread that waited for signals is gone, or waits in
  // another call (for the held stream's lock, or room in it). True when it
  // saw that, or the program ended, within `limit`.
  bool Interrupt(int signal, std::chrono::milliseconds limit);
  // Lets the program write on, collects the rest of both streams (the held
  // one without the text it was filled with) and waits for the program's
  // end, killing it after `limit`.
  ProcessResult Finish(std::chrono::milliseconds limit);

 private:
  // Reads what the free stream holds now, waiting up to `wait`.
  void CollectFree(std::chrono::milliseconds wait);
  // Bytes waiting in the held pipe.
  size_t HeldBytes() const;

  HeldStream held_;
  pid_t child_ = -1;
  int heldDescriptor_ = -1;
  int freeDescriptor_ = -1;
  size_t fill_ = 0;
  size_t before_ = 0;
  std::string freeText_;
};

}  // namespace tallowick::testing
