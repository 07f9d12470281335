// The run's two outputs, the movie and the thumbnail, from their temporaries
// to their final names, and what becomes of them when the run fails or is
// interrupted: the final names keep the old files until both new ones are
// complete, and every temporary goes with a failure.
#pragma once

#include <time.h>

#include <optional>
#include <string>

#include "common/files/file_identity.h"
#include "common/files/replaceable_output.h"
#include "common/status.h"
#include "common/threads/mutex.h"
#include "driver/outputs/card_number_claim.h"

namespace tallowick {

enum class InterruptionOutcome {
  // Nothing of the run is left (no temporary, no claim of a card's number,
  // no folder it made and left empty): the process is to end now.
  OutputsRemoved,
  // The run's turn is ending (its complete outputs being put in place, or
  // its end recorded): the main thread ends the process at `EndTurn`.
  Kept,
};

// What becomes of files already under the outputs' final names.
enum class ExistingFiles {
  Replaced,  // by the complete outputs (unless they may not be, as the input)
  Kept,      // always: an output whose name is taken is not put in place
};

// One run's outputs at a time; after `End` and `EndTurn`, `Restart` readies
// the object for the next run of the process. A signal is taken at any
// moment from the first run's start to the process's end: while a run
// writes (and before the first, and between two runs, and after the last)
// at once, with every temporary removed; while a run's turn ends, kept for
// the main thread.
class RunOutputs {
 public:
  // Main thread, before the movie: the final names, the input that neither
  // may replace (null when it cannot be identified), and what becomes of
  // files already under them. Where files are replaced, a name that is a
  // link to a regular file is written through: the file it leads to is
  // replaced and the link kept. The outputs keep the time they are written
  // at unless `SetModificationTime` says otherwise.
  void SetPaths(const std::string& moviePath, const std::string& thumbnailPath,
                const FileIdentity* input, ExistingFiles existing = ExistingFiles::Replaced);
  // What `CheckFinalNames` finds.
  struct NameCheck {
    enum class Verdict {
      Fine,              // both names may take their outputs
      Refused,           // the run cannot write its outputs
      ThumbnailLeftOut,  // the movie is made without its thumbnail
    };
    Verdict verdict = Verdict::Fine;
    // Why not, and which name is at fault; ok when both are fine.
    Status status;
  };
  // Main thread, after `SetPaths` and before any work: whether the final
  // names can take the outputs. The movie's must be one `CreateMovie` would
  // take; the thumbnail's must be a name at all (not too long for its
  // folder, nor one that cannot be looked at) and no device, pipe or
  // socket. A thumbnail's name that a folder, the input or the movie has
  // leaves the thumbnail out.
  NameCheck CheckFinalNames() const;
  // Main thread, after `SetPaths`: the modification time both outputs get
  // as they are put in place.
  void SetModificationTime(const timespec& time);
  // Main thread: checks both final names, removes the temporaries that
  // earlier runs left for them, and creates the movie's temporary. Not ok
  // when the movie cannot be written: why. A thumbnail that may not replace
  // what its final name holds (or would take the movie's name) is left out.
  Status CreateMovie();
  // The movie's temporary, open for writing from `CreateMovie`. The file
  // itself is written without the lock, by the thread that writes the movie.
  OutputFile& movieFile() NO_THREAD_SAFETY_ANALYSIS { return movie_.file(); }
  // Any thread, once: creates the thumbnail's temporary; null when the
  // thumbnail is left out, cannot be created (why in `status`, otherwise
  // left ok), or the run is no longer writing.
  OutputFile* CreateThumbnail(Status* status);
  // Removes the thumbnail's temporary: it was not written completely.
  void DiscardThumbnail();
  // Main thread, with both outputs complete: closes them and renames the
  // movie, then the thumbnail, over their final names, each checked again.
  // Not ok when the movie could not be put in place (it was refused, or
  // failed a write): why; it then stays a temporary for `Discard`. A
  // thumbnail that cannot be put in place is removed
  // (`thumbnailCommitStatus`).
  Status Commit();
  // Main thread: closes and removes every temporary.
  void Discard();
  // Main thread, before the names of an input's outputs on a camera's card
  // are chosen (which may make a folder and claims a number): a signal is
  // kept until `HoldCardNumber`.
  void KeepSignals();
  // Main thread, after `KeepSignals`, once the names are chosen: the claim
  // of the number the outputs take, and the DCF folder made for them (empty
  // when none was). Both go with the run's temporaries when the run is
  // interrupted. Gives 0, or the signal that came meanwhile: both are gone
  // then, and the process is to end with it now.
  int HoldCardNumber(CardNumberClaim claim, const std::string& madeFolder);
  // Main thread, once the run onto a card has ended: lets its claim go, and
  // removes the folder made for it unless the run put its outputs in place
  // (`committed`) or something else went into it.
  void ReleaseCardNumber(bool committed);
  // Main thread, after `KeepSignals`, before the first run: the folder made
  // for the outputs of every input (empty when none was made). It goes with
  // the temporaries when the process is interrupted, and at
  // `ReleaseOutputFolder`, whenever nothing went into it. Gives 0, or the
  // signal that came meanwhile: the folder is gone then, and the process is
  // to end with it now.
  int HoldOutputFolder(const std::string& folder);
  // Main thread, after the last input: removes the folder made for the
  // outputs when nothing went into it.
  void ReleaseOutputFolder();
  // Main thread, after `Commit` put the movie in place: why the thumbnail
  // could not be, when it could not; ok otherwise.
  Status thumbnailCommitStatus() const;
  // Any thread, as the process ends: removes every temporary's name and
  // creates no further one. The files stay open.
  void RemoveTemporaries();
  // The interruption thread, with a signal: while the run writes (or no
  // run is under way), removes every temporary's name as
  // `RemoveTemporaries` does, the card's claim and the folder made empty
  // with them, and nothing more is written; while the run's turn ends (from
  // `Commit` or `End` to `EndTurn`), keeps the signal.
  InterruptionOutcome TakeInterruption(int signal);
  // Main thread, once the run has ended with `status` (which it gives
  // back): its turn ends; a signal that comes now is kept until `EndTurn`.
  int End(int status);
  // Main thread, once the end of the run's turn is told and recorded (the
  // lines after its messages, the batch's record): 0, or the signal that
  // was kept, with which the process is to end now.
  int EndTurn();
  // Main thread, after `EndTurn` and before the next run's `SetPaths`: the
  // next run may write (unless an interruption ended it all meanwhile).
  void Restart();

 private:
  enum class Phase {
    Writing,    // a run writes, or none is under way yet
    Finishing,  // the run's turn ends: a signal is kept
    Idle,       // between two runs, or after the last
    Closed,     // interrupted, or the process is ending: nothing is written
  };

  // Removes every temporary's name, the card's claim and the folder made
  // empty; nothing more is written.
  void RemoveTemporaryNames() REQUIRES(lock_);
  // After `KeepSignals`, with what was made held: a signal kept meanwhile
  // takes it all away and is given back, for the process to end with;
  // otherwise the run writes again and 0 is given.
  int EndKeepingSignals() REQUIRES(lock_);
  // On whichever thread comes to a step of the outputs once an interruption
  // has been taken: waits, for good, for the interruption thread to end the
  // process, so that the process says and does nothing more meanwhile (no
  // failure of its own, no end with its own status).
  void HaltWhenInterrupted() const REQUIRES(lock_);
  // How the outputs are put in place.
  CommitOptions Options() const REQUIRES(lock_);
  // Whether `path` may take an output, and why not.
  ReplaceVerdict JudgeFinalName(const std::string& path, int* error) const REQUIRES(lock_);

  // The outputs' files themselves are written without it, by the thread
  // that writes each.
  mutable Mutex lock_;
  Phase phase_ GUARDED_BY(lock_) = Phase::Writing;
  int keptSignal_ GUARDED_BY(lock_) = 0;
  bool interrupted_ GUARDED_BY(lock_) = false;
  std::string moviePath_ GUARDED_BY(lock_);
  std::string thumbnailPath_ GUARDED_BY(lock_);
  ProtectedFiles protectedFiles_ GUARDED_BY(lock_);
  ExistingFiles existing_ GUARDED_BY(lock_) = ExistingFiles::Replaced;
  std::optional<timespec> modificationTime_ GUARDED_BY(lock_);
  bool thumbnailAllowed_ GUARDED_BY(lock_) = false;
  ReplaceableOutput movie_ GUARDED_BY(lock_);
  ReplaceableOutput thumbnail_ GUARDED_BY(lock_);
  CardNumberClaim cardNumber_ GUARDED_BY(lock_);
  std::string madeFolder_ GUARDED_BY(lock_);
  std::string outputFolder_ GUARDED_BY(lock_);
  Status thumbnailCommitStatus_ GUARDED_BY(lock_);
};

}  // namespace tallowick
