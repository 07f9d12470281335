#include "jpeg/library_warnings.h"

#include <cstdio>
#include <string>
#include <unordered_set>

#include "common/threads/mutex.h"

namespace tallowick {
namespace {

// The texts printed so far in the run. Compressors on different threads may
// raise warnings at the same time.
struct PrintedWarnings {
  Mutex lock;
  std::unordered_set<std::string> texts GUARDED_BY(lock);
};

// Never destroyed: a compressor on any thread may raise a warning for as
// long as the process runs.
PrintedWarnings& Printed() {
  static PrintedWarnings* printed = new PrintedWarnings;
  return *printed;
}

// The library calls this with a negative level for a warning (counted, and
// shown by the library's own manager once per picture) and with a level of 0
// and up for a trace message (shown when the trace level reaches it; some of
// level 0, such as the note on coarse quantisation tables, come with every
// picture at their cause).
void EmitMessage(j_common_ptr common, int level) {
  jpeg_error_mgr* errors = common->err;
  if (level < 0) {
    ++errors->num_warnings;
  } else if (errors->trace_level < level) {
    return;
  }
  char text[JMSG_LENGTH_MAX];
  errors->format_message(common, text);
  // Printed under the lock, so that no second copy of the text can slip
  // in before the first is out.
  PrintedWarnings& printed = Printed();
  MutexLock guard(printed.lock);
  if (printed.texts.insert(text).second) std::fprintf(stderr, "%s\n", text);
}

}  // namespace

void PrintEachWarningOnce(jpeg_error_mgr& errorManager) { errorManager.emit_message = EmitMessage; }

void ForgetPrintedWarnings() {
  PrintedWarnings& printed = Printed();
  MutexLock guard(printed.lock);
  printed.texts.clear();
}

}  // namespace tallowick
