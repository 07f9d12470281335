// What a command line of several inputs has come to so far: which inputs
// were converted and which failed, for the line that ends the run and for
// the line an interruption prints.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/mutex.h"

namespace tallowick {

class BatchRecord {
 public:
  // Main thread, before the first input: the inputs, in the order they are
  // converted.
  void Begin(std::vector<std::string> inputs);
  // Main thread: input `index` is under way.
  void Start(size_t index);
  // Main thread: input `index` has ended, converted or not.
  void Finish(size_t index, bool converted);

  // The line that ends a run of several inputs, such as "2 of 3 inputs
  // converted; failed: b.mkv".
  std::string Summary() const;
  // Main thread, after the last input: whether every input was converted.
  bool AllConverted() const;
  // Any thread: the line for an interruption during the input under way.
  // "Interrupted; nothing was written." unless inputs were converted before
  // it: then which ones were, and which were not written (the one under way
  // and those after it).
  std::string InterruptionLine() const;

 private:
  enum class Outcome { Waiting, Converted, Failed };

  mutable Mutex lock_;
  std::vector<std::string> inputs_ GUARDED_BY(lock_);
  std::vector<Outcome> outcomes_ GUARDED_BY(lock_);
  size_t current_ GUARDED_BY(lock_) = 0;
};

}  // namespace tallowick
