/*
 * Takes a movie and its thumbnail from temporaries to final names while another thread may deliver
 * a signal. What a signal does depends on phase_: in Finishing it is stored in keptSignal_ for the
 * main thread, in the other phases the temporary names, the claim and the empty folders go at once
 * and the phase becomes Closed. A run passes through SetPaths, CreateMovie, Commit, End and
 * EndTurn, and Restart opens the next. KeepSignals and the Hold methods enclose the making of
 * folders and claims in the same way. All of this state is guarded by lock_.
 */
#include "driver/outputs/run_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace tallowick {

namespace {

// Why an output's final name cannot take it (`verdict` is not `Allowed`;
// `error` is the system's error number for `NotReachable`).
Status RefusalOf(ReplaceVerdict verdict, int error, FailedFile file) {
  switch (verdict) {
    case ReplaceVerdict::Allowed:
      break;
    case ReplaceVerdict::Protected:
      return Status{Failure::outputIsInput, file};
    case ReplaceVerdict::Folder:
      return Status{Failure::outputIsFolder, file};
    case ReplaceVerdict::NotRegularFile:
      return Status{Failure::outputNotRegular, file};
    case ReplaceVerdict::TooLong:
      return Status{Failure::outputNameTooLong, file};
    case ReplaceVerdict::NotReachable:
      return Status{Failure::outputNotReachable, file, error};
    case ReplaceVerdict::Taken:
      return Status{Failure::outputTaken, file};
  }
  // Reached for Allowed: Commit judges a refused movie's name a second time, and what stood in the
  // way may be gone by then.
  return Status{Failure::outputNotReplaced, file};
}

}  // namespace

void RunOutputs::SetPaths(const std::string& moviePath, const std::string& thumbnailPath,
                          const FileIdentity* input, ExistingFiles existing) {
  MutexLock hold(lock_);
  HaltWhenInterrupted();
  const bool replaced = existing == ExistingFiles::Replaced;
  // Links are resolved once, here, so that the checks, the temporaries and the commit all work on
  // the same target. With Kept the name stays as given, because a link under it already counts as
  // taken.
  moviePath_ = replaced ? WrittenThroughLinks(moviePath) : moviePath;
  thumbnailPath_ = replaced ? WrittenThroughLinks(thumbnailPath) : thumbnailPath;
  protectedFiles_.clear();
  if (input != nullptr) protectedFiles_.push_back(*input);
  existing_ = existing;
  modificationTime_.reset();
}

RunOutputs::NameCheck RunOutputs::CheckFinalNames() const {
  MutexLock hold(lock_);
  HaltWhenInterrupted();
  NameCheck check;
  int error = 0;
  const ReplaceVerdict movie = JudgeFinalName(moviePath_, &error);
  if (movie != ReplaceVerdict::Allowed) {
    check.verdict = NameCheck::Verdict::Refused;
    check.status = RefusalOf(movie, error, FailedFile::movie);
    return check;
  }
  const ReplaceVerdict thumbnail = JudgeFinalName(thumbnailPath_, &error);
  switch (thumbnail) {
    case ReplaceVerdict::Allowed:
      // An output path "clip.JPG" leads here: the thumbnail's name derived from it is "clip.JPG"
      // as well.
      if (NameTheSameEntry(thumbnailPath_, moviePath_)) {
        check.verdict = NameCheck::Verdict::ThumbnailLeftOut;
        check.status = Status{Failure::outputIsMovie, FailedFile::thumbnail};
      }
      return check;
    case ReplaceVerdict::Protected:
    case ReplaceVerdict::Folder:
    case ReplaceVerdict::Taken:
      check.verdict = NameCheck::Verdict::ThumbnailLeftOut;
      break;
    case ReplaceVerdict::NotRegularFile:
    case ReplaceVerdict::TooLong:
    case ReplaceVerdict::NotReachable:
      check.verdict = NameCheck::Verdict::Refused;
      break;
  }
  check.status = RefusalOf(thumbnail, error, FailedFile::thumbnail);
  return check;
}

void RunOutputs::SetModificationTime(const timespec& time) {
  MutexLock hold(lock_);
  HaltWhenInterrupted();
  modificationTime_ = time;
}

Status RunOutputs::CreateMovie() {
  MutexLock hold(lock_);
  HaltWhenInterrupted();
  // Nothing to say: the run is no longer writing.
  if (phase_ != Phase::Writing) return Status{Failure::outputNotCreated, FailedFile::movie};
  int error = 0;
  const ReplaceVerdict verdict = JudgeFinalName(moviePath_, &error);
  if (verdict != ReplaceVerdict::Allowed) return RefusalOf(verdict, error, FailedFile::movie);
  // Decided here and remembered, because CreateThumbnail may run on another thread. The reason is
  // dropped: a thumbnail left out does not fail the movie.
  thumbnailAllowed_ = JudgeFinalName(thumbnailPath_, nullptr) == ReplaceVerdict::Allowed &&
                      !NameTheSameEntry(thumbnailPath_, moviePath_);
  // Comes after the movie's verdict, so a refused name returns before this method removes or
  // creates anything.
  RemoveStaleTemporaries(moviePath_);
  RemoveStaleTemporaries(thumbnailPath_);
  if (movie_.Create(moviePath_)) return Status{};
  return Status{Failure::outputNotCreated, FailedFile::movie, movie_.lastError()};
}

OutputFile* RunOutputs::CreateThumbnail(Status* status) {
  MutexLock hold(lock_);
  HaltWhenInterrupted();
  // A second call while the thumbnail is pending also gives null, with `status` untouched.
  if (phase_ != Phase::Writing || !thumbnailAllowed_ || thumbnail_.IsPending()) return nullptr;
  if (!thumbnail_.Create(thumbnailPath_)) {
    *status = Status{Failure::outputNotCreated, FailedFile::thumbnail, thumbnail_.lastError()};
    return nullptr;
  }
  return &thumbnail_.file();
}

void RunOutputs::DiscardThumbnail() {
  MutexLock hold(lock_);
  HaltWhenInterrupted();
  thumbnail_.Discard();
}

Status RunOutputs::Commit() {
  // Under the lock throughout: an interruption meanwhile waits and finds the
  // outputs being put in place.
  MutexLock hold(lock_);
  HaltWhenInterrupted();
  // Nothing to say: the run is no longer writing.
  if (phase_ != Phase::Writing) return Status{Failure::outputNotWritten, FailedFile::movie};
  // Set before the first rename, so that a signal cannot remove the thumbnail's temporary once the
  // movie is in place. The phase stays Finishing on the failing returns too, so a second Commit is
  // turned away.
  phase_ = Phase::Finishing;
  thumbnailCommitStatus_ = Status{};
  switch (movie_.Commit(protectedFiles_, Options())) {
    case CommitResult::Committed:
      break;
    case CommitResult::Refused: {
      // The commit tells only that it was refused, so the name is judged again to find the reason.
      int error = 0;
      return RefusalOf(JudgeFinalName(moviePath_, &error), error, FailedFile::movie);
    }
    case CommitResult::Failed:
      return Status{Failure::outputNotWritten, FailedFile::movie, movie_.lastError()};
  }
  if (!thumbnail_.IsPending()) return Status{};
  ProtectedFiles thumbnailMustNotReplace = protectedFiles_;
  // The movie now has its final name; protecting its identity keeps the thumbnail from replacing
  // it even where two different spellings lead to one file.
  thumbnailMustNotReplace.push_back(movie_.identity());
  switch (thumbnail_.Commit(thumbnailMustNotReplace, Options())) {
    case CommitResult::Committed:
      break;
    case CommitResult::Refused: {
      int error = 0;
      const ReplaceVerdict verdict = JudgeFinalName(thumbnailPath_, &error);
      // JudgeFinalName knows nothing of the movie's identity added above, so when it finds no
      // objection, the movie is taken to be what the thumbnail would have replaced.
      thumbnailCommitStatus_ = verdict == ReplaceVerdict::Allowed
                                   ? Status{Failure::outputIsMovie, FailedFile::thumbnail}
                                   : RefusalOf(verdict, error, FailedFile::thumbnail);
      thumbnail_.Discard();
      break;
    }
    case CommitResult::Failed:
      thumbnailCommitStatus_ =
          Status{Failure::outputNotWritten, FailedFile::thumbnail, thumbnail_.lastError()};
      thumbnail_.Discard();
      break;
  }
  return Status{};
}

void RunOutputs::Discard() {
  MutexLock hold(lock_);
  HaltWhenInterrupted();
  movie_.Discard();
  thumbnail_.Discard();
}

void RunOutputs::KeepSignals() {
  MutexLock hold(lock_);
  HaltWhenInterrupted();
  // Only Writing changes, so a Closed object is not opened again.
  if (phase_ == Phase::Writing) phase_ = Phase::Finishing;
}

int RunOutputs::HoldCardNumber(CardNumberClaim claim, const std::string& madeFolder) {
  MutexLock hold(lock_);
  // Stored before EndKeepingSignals runs, which can take away only what the members already hold.
  cardNumber_ = std::move(claim);
  madeFolder_ = madeFolder;
  return EndKeepingSignals();
}

int RunOutputs::HoldOutputFolder(const std::string& folder) {
  MutexLock hold(lock_);
  outputFolder_ = folder;
  return EndKeepingSignals();
}

int RunOutputs::EndKeepingSignals() {
  // A kept signal leaves the phase at Closed; without one, Finishing goes back to Writing and
  // signals act at once again.
  if (keptSignal_ != 0) {
    RemoveTemporaryNames();
    return keptSignal_;
  }
  if (phase_ == Phase::Finishing) phase_ = Phase::Writing;
  return 0;
}

void RunOutputs::ReleaseOutputFolder() {
  MutexLock hold(lock_);
  HaltWhenInterrupted();
  // A folder that holds anything stays.
  if (!outputFolder_.empty()) rmdir(outputFolder_.c_str());
  outputFolder_.clear();
}

void RunOutputs::ReleaseCardNumber(bool committed) {
  MutexLock hold(lock_);
  HaltWhenInterrupted();
  // The claim's file goes first: left in the folder made for the outputs, it would make the rmdir
  // fail.
  cardNumber_.Release();
  // A folder that holds anything stays.
  if (!committed && !madeFolder_.empty()) rmdir(madeFolder_.c_str());
  madeFolder_.clear();
}

Status RunOutputs::thumbnailCommitStatus() const {
  MutexLock hold(lock_);
  return thumbnailCommitStatus_;
}

void RunOutputs::RemoveTemporaries() {
  MutexLock hold(lock_);
  RemoveTemporaryNames();
}

InterruptionOutcome RunOutputs::TakeInterruption(int signal) {
  MutexLock hold(lock_);
  if (phase_ == Phase::Finishing) {
    // A later signal overwrites an earlier one, so the main thread gets the last that came.
    keptSignal_ = signal;
    return InterruptionOutcome::Kept;
  }
  RemoveTemporaryNames();
  // Set here alone and not by RemoveTemporaries: after that call the main thread can still go
  // through its steps, while after an interruption it stops at the next one.
  interrupted_ = true;
  return InterruptionOutcome::OutputsRemoved;
}

int RunOutputs::End(int status) {
  MutexLock hold(lock_);
  HaltWhenInterrupted();
  if (phase_ == Phase::Writing) phase_ = Phase::Finishing;
  return status;
}

int RunOutputs::EndTurn() {
  MutexLock hold(lock_);
  HaltWhenInterrupted();
  // The phase stays Finishing here, so further signals are kept as well while the process ends
  // with this one.
  if (keptSignal_ != 0) return keptSignal_;
  if (phase_ != Phase::Closed) phase_ = Phase::Idle;
  return 0;
}

void RunOutputs::Restart() {
  MutexLock hold(lock_);
  HaltWhenInterrupted();
  // Closed is final. The claim and the made folders are not reset below, as their own Release
  // methods clear them.
  if (phase_ == Phase::Closed) return;
  phase_ = Phase::Writing;
  moviePath_.clear();
  thumbnailPath_.clear();
  protectedFiles_.clear();
  existing_ = ExistingFiles::Replaced;
  modificationTime_.reset();
  thumbnailAllowed_ = false;
  thumbnailCommitStatus_ = Status{};
}

CommitOptions RunOutputs::Options() const {
  CommitOptions options;
  // Points into the member, so the options hold good only while the lock is held and the time is
  // not reset; Commit uses them within that span.
  options.modificationTime = modificationTime_ ? &*modificationTime_ : nullptr;
  options.keepExisting = existing_ == ExistingFiles::Kept;
  return options;
}

ReplaceVerdict RunOutputs::JudgeFinalName(const std::string& path, int* error) const {
  if (existing_ == ExistingFiles::Replaced) {
    return ReplaceableOutput::Judge(path, protectedFiles_, error);
  }
  const long longest = LongestNameIn(path);
  // Only the last component is measured: "card/MVI_0014.MOV" has 17 bytes, less the 5 up to the
  // slash, which leaves 12. A limit of zero or less skips the check.
  if (longest > 0 && path.size() - (path.rfind('/') + 1) > static_cast<size_t>(longest)) {
    return ReplaceVerdict::TooLong;
  }
  struct stat status {};
  // A link that leads nowhere counts as taken too, since lstat looks at the link itself.
  if (lstat(path.c_str(), &status) == 0) return ReplaceVerdict::Taken;
  if (errno == ENOENT) return ReplaceVerdict::Allowed;
  if (error != nullptr) *error = errno;
  return ReplaceVerdict::NotReachable;
}

// pause returns after a handled signal, hence the loop. The caller keeps lock_ through the wait,
// so other threads that come to a step stop at the lock.
void RunOutputs::HaltWhenInterrupted() const {
  // The interruption thread ends the process; nothing is to come between
  // its line and that end.
  while (interrupted_) pause();
}

void RunOutputs::RemoveTemporaryNames() {
  // Names and claim go before the folders, since rmdir removes only empty ones. Clearing the
  // folder names makes a repeated call harmless to a folder made later under the same name.
  movie_.RemoveName();
  thumbnail_.RemoveName();
  cardNumber_.Release();
  if (!madeFolder_.empty()) rmdir(madeFolder_.c_str());
  madeFolder_.clear();
  if (!outputFolder_.empty()) rmdir(outputFolder_.c_str());
  outputFolder_.clear();
  phase_ = Phase::Closed;
}

}  // namespace tallowick
