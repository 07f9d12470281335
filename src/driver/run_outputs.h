// The run's two outputs, the movie and the thumbnail, from their temporaries
// to their final names, and what becomes of them when the run fails or is
// interrupted: the final names keep the old files until both new ones are
// complete, and every temporary goes with a failure.
#pragma once

#include <time.h>

#include <optional>
#include <string>

#include "common/file_identity.h"
#include "common/mutex.h"
#include "common/replaceable_output.h"

namespace tallowick {

enum class InterruptionOutcome {
  OutputsRemoved,  // nothing of the run is left: the process is to end now
  Deferred,        // the complete outputs are being put in place
  AfterRun,        // the run has ended already
};

// What becomes of files already under the outputs' final names.
enum class ExistingFiles {
  Replaced,  // by the complete outputs (unless they may not be, as the input)
  Kept,      // always: an output whose name is taken is not put in place
};

// One run's outputs at a time; after `End`, `Restart` readies the object for
// the next run of the process.
class RunOutputs {
 public:
  // Main thread, before the movie: the final names, the input that neither
  // may replace (null when it cannot be identified), and what becomes of
  // files already under them. The outputs keep the time they are written
  // at unless `SetModificationTime` says otherwise.
  void SetPaths(const std::string& moviePath, const std::string& thumbnailPath,
                const FileIdentity* input, ExistingFiles existing = ExistingFiles::Replaced);
  // Main thread, after `SetPaths`: the modification time both outputs get
  // as they are put in place.
  void SetModificationTime(const timespec& time);
  // Main thread: checks both final names, removes the temporaries that
  // earlier runs left for them, and creates the movie's temporary. False when
  // the movie cannot be written. A thumbnail that may not replace what its
  // final name holds (or would take the movie's name) is left out.
  bool CreateMovie();
  // The movie's temporary, open for writing from `CreateMovie`. The file
  // itself is written without the lock, by the thread that writes the movie.
  OutputFile& movieFile() NO_THREAD_SAFETY_ANALYSIS { return movie_.file(); }
  // Any thread, once: creates the thumbnail's temporary; null when the
  // thumbnail is left out, cannot be created, or the run is no longer
  // writing.
  OutputFile* CreateThumbnail();
  // Removes the thumbnail's temporary: it was not written completely.
  void DiscardThumbnail();
  // Main thread, with both outputs complete: closes them and renames the
  // movie, then the thumbnail, over their final names, each checked again.
  // `Refused` or `Failed` concern the movie, which then stays a temporary
  // for `Discard`; a thumbnail that cannot be put in place is removed.
  CommitResult Commit();
  // Main thread: closes and removes every temporary.
  void Discard();
  // Main thread, after `CreateMovie` or `Commit` failed for the movie: why,
  // in a few words for the user (such as "is a folder" or "cannot be
  // created (Permission denied)"); empty when there was nothing to say.
  std::string movieFailureCause() const;
  // Any thread, as the process ends on its way (the JPEG library's error
  // exit): when a run is still writing and one of its outputs failed a
  // write, prints the line that names it and the system's reason on
  // standard error.
  void ReportFailedWriteAtExit();
  // Any thread, as the process ends: removes every temporary's name and
  // creates no further one. The files stay open.
  void RemoveTemporaries();
  // The interruption thread, with a signal: while the run writes, removes
  // every temporary's name as `RemoveTemporaries` does; while the outputs
  // are put in place, keeps the signal for `End`.
  InterruptionOutcome TakeInterruption(int signal);
  // Main thread, once the run has ended with `status`: the status to end
  // with, 128 + the signal when one was kept while a complete run put its
  // outputs in place.
  int End(int status);
  // Main thread, after `End` and before the next run's `SetPaths`: the next
  // run may write. Gives 0, or the signal that came while the run before
  // put its outputs in place and failed (`End` gives 128 + the signal after
  // a complete run): the process is to end with it instead, and nothing
  // changes.
  int Restart();

 private:
  enum class Phase { Writing, Committing, Ended };

  void RemoveTemporaryNames() REQUIRES(lock_);
  // How the outputs are put in place.
  CommitOptions Options() const REQUIRES(lock_);
  // Whether `path` may take an output, and why not.
  ReplaceVerdict JudgeFinalName(const std::string& path, int* error) const REQUIRES(lock_);

  // The outputs' files themselves are written without it, by the thread
  // that writes each.
  mutable Mutex lock_;
  Phase phase_ GUARDED_BY(lock_) = Phase::Writing;
  int keptSignal_ GUARDED_BY(lock_) = 0;
  std::string moviePath_ GUARDED_BY(lock_);
  std::string thumbnailPath_ GUARDED_BY(lock_);
  ProtectedFiles protectedFiles_ GUARDED_BY(lock_);
  ExistingFiles existing_ GUARDED_BY(lock_) = ExistingFiles::Replaced;
  std::optional<timespec> modificationTime_ GUARDED_BY(lock_);
  bool thumbnailAllowed_ GUARDED_BY(lock_) = false;
  ReplaceableOutput movie_ GUARDED_BY(lock_);
  ReplaceableOutput thumbnail_ GUARDED_BY(lock_);
  std::string movieFailureCause_ GUARDED_BY(lock_);
};

}  // namespace tallowick
