// What a command line of several inputs has come to so far: which inputs
// were converted and which failed, for the line that ends the run and for
// the line an interruption prints.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/threads/mutex.h"

namespace tallowick {

class BatchRecord {
 public:
  // Main thread, before the first input: the inputs, in the order they are
  // converted.
  void Begin(std::vector<std::string> inputs);
  // Main thread: input `index` has ended, converted or not.
  void Finish(size_t index, bool converted);

  // The line that ends a run of several inputs, such as "2 of 3 inputs
  // converted; failed: b.mkv".
  std::string Summary() const;
  // Main thread, after the last input: whether every input was converted.
  bool AllConverted() const;
  // Any thread: the line for an interruption, at any moment. "Interrupted;
  // nothing was written." unless inputs were converted: then which ones
  // were, and which were not written (the one under way, those not started
  // yet and any that failed), unless every input was converted.
  std::string InterruptionLine() const;

 private:
  enum class Outcome { Waiting, Converted, Failed };

  mutable Mutex lock_;
  std::vector<std::string> inputs_ GUARDED_BY(lock_);
  std::vector<Outcome> outcomes_ GUARDED_BY(lock_);
};

}  // namespace tallowick
