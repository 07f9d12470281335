// Frames on their way into the movie: encoded on several threads ahead of
// the movie writer, a few at a time, and written strictly in the order they
// were made, with the chunks' sound and ends where they were made, so that
// the movie is the very one that encoding and writing each frame in turn
// gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "common/byte_buffer.h"
#include "common/encoded_stream.h"
#include "common/pictures/bitmap_types.h"
#include "common/pictures/frame_image.h"
#include "common/threads/mutex.h"
#include "common/threads/thread.h"
#include "movie/frame_encoder.h"
#include "movie/movie_writer.h"

namespace tallowick {

// Until `EncodeAhead`, and whenever no encoding thread is left, every call
// goes straight to the movie writer: each frame is encoded and written as it
// is made, on the thread that makes it. With encoding threads, a frame's
// image is copied and handed to them, and the frames made so far are written
// whenever the calls come by; `framesAhead` bounds the frames made but not
// yet written (a repeat counts as one), and with them the images held. Every
// call but `EncodeAhead` comes from one thread at a time (the one that makes
// the frames); the movie writer is only ever called from there.
class EncodingQueue {
 public:
  explicit EncodingQueue(MovieWriter& writer) : writer_(writer) {}
  ~EncodingQueue() { Stop(); }
  EncodingQueue(const EncodingQueue&) = delete;
  EncodingQueue& operator=(const EncodingQueue&) = delete;

  // Before the first frame: up to `threads` encoding threads, each with an
  // encoder of `encoders` (which must outlive the queue), and at most
  // `framesAhead` frames not yet written (at least one more than the
  // threads). The threads start with the first frame, after those of the
  // stages that cannot do without theirs (which a limit on threads would
  // otherwise leave without); threads that the system does not let start
  // are left out. The bytes are the same with any number of them, none
  // included.
  void EncodeAhead(FrameEncoderMaker& encoders, unsigned threads, size_t framesAhead);

  // Frames made so far, those not yet written included.
  uint32_t frameCount() const { return writer_.frameCount() + unwrittenFrames_; }
  // Whether one more whole chunk fits, as `MovieWriter::HasRoomForChunk`
  // answers once every frame made is written. Asks first with the frames not
  // yet written at their worst case; only when that leaves no room are they
  // written, and the writer asked again.
  bool HasRoomForChunk(int32_t width, int32_t height);
  // `MovieWriter::StartChunk`; the sound is copied when frames are still on
  // their way.
  void StartChunk(const ByteBuffer& sound);
  // One frame of `image`, as `MovieWriter::AppendFrame`. With encoding
  // threads the image is copied (its rows waited for through `rowsReady`)
  // and may go once this returns. May throw std::bad_alloc.
  void AppendFrame(const FrameImage& image, int quality, RowReadiness* rowsReady = nullptr);
  // Whether `EncodeAhead` gave the queue encoding threads (even if none of
  // them could start): only then does it take jobs.
  bool takesJobs() const { return !slots_.empty(); }
  // Threads that may run a job: the encoding threads, numbered from 0, and
  // the one that makes the frames, numbered last.
  unsigned workers() const { return workers_; }
  // The most frames made but not yet written.
  size_t framesAhead() const { return mostUnwritten_; }
  // One frame made by `job` on one of the workers, only while `takesJobs()`
  // (without a live thread, on this one, at once). May throw
  // std::bad_alloc.
  void AppendJob(std::unique_ptr<FrameJob> job);
  // The frame before once more, byte for byte, as
  // `MovieWriter::RepeatLastFrame` (which keeps the stream of the frame it
  // wrote last), once the frames before it are written; false, with nothing
  // made, when there is no frame before or the movie has failed with every
  // frame written: the caller then appends the frame as usual.
  bool RepeatLastFrame();
  // `MovieWriter::EndChunk`, after the frames made before it.
  void EndChunk();
  // Writes every frame made, waiting for those still being encoded.
  void Flush();
  // True once the movie has failed, or a frame could not be encoded for
  // want of memory or a thread (noted as a resource shortage); nothing more
  // goes into the movie then. Knows of the frames written so far.
  bool Failed() const { return writer_.WriteFailed() || encodingFailed_; }
  // Stops and joins the encoding threads; every encoder made goes. Frames
  // not yet written stay so until a call that writes comes, which encodes
  // them on its own thread; so is every frame made from then on.
  void Stop();

 private:
  // A frame's image and stream while it is on its way: touched only by the
  // thread that its state (`SlotState`, under the lock) hands it to.
  struct Slot {
    enum class State { free, waiting, encoding, encoded };

    FrameImage Image() const {
      return FrameImage{hasDescription ? &description : nullptr,
                        hasPixels ? pixels.data() : nullptr};
    }

    size_t index = 0;  // its place in `slots_`
    CanvasHeaderBlock description{};
    bool hasDescription = false;
    bool hasPixels = false;
    EncodedStream pixels;
    int quality = 0;
    // The job that makes the frame; none for an image copied into the slot.
    std::unique_ptr<FrameJob> job;
    EncodedStream stream;
    bool encoded = false;
    bool shortage = false;  // the encoding threw; the shortage is noted
  };

  // One step of the movie not yet written, in the order made.
  struct Step {
    enum class Kind { startChunk, frame, repeat, endChunk };
    explicit Step(Kind stepKind, Slot* frameSlot = nullptr) : kind(stepKind), slot(frameSlot) {}

    Kind kind;
    Slot* slot;        // a frame's
    ByteBuffer sound;  // a chunk start's
  };

  // Where each slot is on its way, by the slot's place in `slots_`.
  struct SlotState {
    Slot::State state = Slot::State::free;
    uint64_t madeAt = 0;  // the order frames were made in
  };

  // The thread that makes the frames, at a frame: starts the threads of
  // `EncodeAhead` that have not been started yet.
  void StartThreads() EXCLUDES(lock_);
  // Whether frames go to the encoding threads.
  bool Threaded() EXCLUDES(lock_);
  // The slot goes to the encoding threads as the next frame.
  void Queue(Slot& slot) EXCLUDES(lock_);
  // Encodes the slot's frame on worker `worker` with `encoder`; under the
  // lock again, marks it encoded. False when it threw, the shortage noted.
  bool EncodeSlot(Slot& slot, FrameEncoder* encoder, unsigned worker) REQUIRES(lock_);
  // Writes the steps made so far, in order, as far as their frames are
  // encoded; with `wait`, all of them, waiting for the frames.
  void WriteSteps(bool wait);
  // Writes the first step; false, with nothing written, when there is none
  // or (without `wait`) its frame is still being encoded.
  bool WriteNextStep(bool wait);
  // Whether every step made is written once the encoded ones are: true as
  // well when no thread is left, after writing them all.
  bool AllWritten();
  // Writes steps until fewer than `mostUnwritten_` frames are unwritten.
  void MakeRoomForFrame();
  // Waits until the slot is encoded; encodes it here when no thread has
  // taken it yet. False, without waiting, when it is not encoded and `wait`
  // is false.
  bool AwaitEncoding(Slot& slot, bool wait) EXCLUDES(lock_);
  // Writes the encoded frame of `slot` and frees the slot.
  void WriteFrame(Slot& slot) EXCLUDES(lock_);
  Slot& FreeSlot() EXCLUDES(lock_);
  // The state of `slot`.
  SlotState& StateOf(const Slot& slot) REQUIRES(lock_);
  // The waiting slot made first; null when none waits.
  Slot* FirstWaiting() REQUIRES(lock_);
  // Encoding thread `worker`'s work: frames, oldest first, until the
  // threads stop.
  void Serve(unsigned worker) EXCLUDES(lock_);

  MovieWriter& writer_;
  FrameEncoderMaker* encoders_ = nullptr;
  size_t mostUnwritten_ = 0;
  unsigned workers_ = 0;
  std::vector<std::unique_ptr<Slot>> slots_;
  // The thread that makes frames alone.
  std::deque<Step> steps_;
  uint32_t unwrittenFrames_ = 0;  // frames and repeats among `steps_`
  uint32_t unwrittenChunkStarts_ = 0;
  uint32_t unwrittenChunkEnds_ = 0;
  uint64_t framesMade_ = 0;  // the order of the next frame
  bool encodingFailed_ = false;
  // Encodes here a frame that no thread has taken when it is to be written;
  // made when first needed.
  std::unique_ptr<FrameEncoder> ownEncoder_;

  unsigned threadsToStart_ = 0;
  std::vector<Thread> threads_;
  Mutex lock_;
  CondVar frameWaiting_;
  CondVar frameEncoded_;
  // One for each of `slots_`, in its order.
  std::vector<SlotState> slotStates_ GUARDED_BY(lock_);
  unsigned liveThreads_ GUARDED_BY(lock_) = 0;
  unsigned idleThreads_ GUARDED_BY(lock_) = 0;  // those waiting for a frame
  bool stopping_ GUARDED_BY(lock_) = false;
};

}  // namespace tallowick
