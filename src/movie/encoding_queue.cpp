#include "movie/encoding_queue.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "common/threads/resource_shortage.h"

namespace tallowick {

namespace {

// The rows of an image, counted from its description.
uint32_t RowsOf(const CanvasHeaderBlock& description) {
  const int64_t height = description.header.biHeight;
  return static_cast<uint32_t>(height < 0 ? -height : height);
}

}  // namespace

void EncodingQueue::EncodeAhead(FrameEncoderMaker& encoders, unsigned threads, size_t framesAhead) {
  Flush();
  Stop();
  if (threads == 0) return;
  encoders_ = &encoders;
  workers_ = threads + 1;
  mostUnwritten_ = std::max(framesAhead, size_t{threads} + 1);
  slots_.clear();
  for (size_t slot = 0; slot < mostUnwritten_; ++slot) {
    slots_.push_back(std::make_unique<Slot>());
    slots_.back()->index = slot;
  }
  {
    MutexLock hold(lock_);
    slotStates_.assign(slots_.size(), SlotState{});
  }
  threadsToStart_ = threads;
}

void EncodingQueue::StartThreads() {
  const unsigned threads = std::exchange(threadsToStart_, 0);
  for (unsigned thread = 0; thread < threads; ++thread) {
    {
      MutexLock hold(lock_);
      ++liveThreads_;
    }
    try {
      threads_.emplace_back(ThreadStack::Own, [this, thread] {
        RunNotingShortage([this, thread] { Serve(thread); });
        MutexLock hold(lock_);
        --liveThreads_;
      });
    } catch (const std::exception&) {
      // Fewer threads encode the same bytes.
      MutexLock hold(lock_);
      --liveThreads_;
      break;
    }
  }
}

bool EncodingQueue::Threaded() {
  MutexLock hold(lock_);
  return liveThreads_ > 0;
}

bool EncodingQueue::HasRoomForChunk(int32_t width, int32_t height) {
  WriteSteps(false);
  if (steps_.empty()) return writer_.HasRoomForChunk(width, height);
  if (encodingFailed_) return false;
  const StepsAhead ahead{unwrittenFrames_, unwrittenChunkStarts_, unwrittenChunkEnds_};
  if (writer_.HasRoomForChunk(width, height, ahead)) return true;
  // Near the end of the room: the exact answer, from what is written.
  Flush();
  return !encodingFailed_ && writer_.HasRoomForChunk(width, height);
}

bool EncodingQueue::AllWritten() {
  WriteSteps(false);
  if (steps_.empty()) return true;
  if (Threaded()) return false;
  Flush();
  return true;
}

void EncodingQueue::StartChunk(const ByteBuffer& sound) {
  if (AllWritten()) {
    writer_.StartChunk(sound);
    return;
  }
  Step step(Step::Kind::startChunk);
  step.sound.Reset(sound.size());
  if (sound.size() != 0) std::memcpy(step.sound.data(), sound.data(), sound.size());
  steps_.push_back(std::move(step));
  ++unwrittenChunkStarts_;
}

void EncodingQueue::AppendFrame(const FrameImage& image, int quality, RowReadiness* rowsReady) {
  StartThreads();
  if (!Threaded()) {
    Flush();
    writer_.AppendFrame(image, quality, rowsReady);
    return;
  }
  WriteSteps(false);
  MakeRoomForFrame();
  Slot& slot = FreeSlot();
  slot.hasDescription = image.description != nullptr;
  slot.hasPixels = image.pixels != nullptr;
  size_t bytes = 0;
  if (slot.hasDescription) {
    slot.description = *image.description;
    if (rowsReady != nullptr) rowsReady->WaitForRows(RowsOf(slot.description));
    if (slot.hasPixels) bytes = DibImageBytes(slot.description.header);
  }
  if (!slot.pixels.Assign(image.pixels, bytes)) throw std::bad_alloc();
  slot.quality = quality;
  // The step first: should that fail for want of memory, the slot is still
  // free and nothing waits.
  steps_.emplace_back(Step::Kind::frame, &slot);
  ++unwrittenFrames_;
  Queue(slot);
}

void EncodingQueue::AppendJob(std::unique_ptr<FrameJob> job) {
  StartThreads();
  WriteSteps(false);
  MakeRoomForFrame();
  Slot& slot = FreeSlot();
  steps_.emplace_back(Step::Kind::frame, &slot);
  slot.job = std::move(job);
  ++unwrittenFrames_;
  Queue(slot);
  // Without a thread the frame is made here, now.
  if (!Threaded()) Flush();
}

void EncodingQueue::Queue(Slot& slot) {
  bool wake = false;
  {
    MutexLock hold(lock_);
    StateOf(slot) = {Slot::State::waiting, framesMade_++};
    wake = idleThreads_ > 0;
  }
  // One thread for one frame; a wake-up that goes astray only leaves the
  // frame to the next thread that looks, or to the writer.
  if (wake) frameWaiting_.NotifyOne();
}

bool EncodingQueue::RepeatLastFrame() {
  if (frameCount() == 0) return false;
  if (AllWritten()) return writer_.RepeatLastFrame();
  // The frame before is on its way: the writer repeats it once it is
  // written.
  MakeRoomForFrame();
  steps_.emplace_back(Step::Kind::repeat);
  ++unwrittenFrames_;
  return true;
}

void EncodingQueue::EndChunk() {
  if (AllWritten()) {
    writer_.EndChunk();
    return;
  }
  steps_.emplace_back(Step::Kind::endChunk);
  ++unwrittenChunkEnds_;
}

void EncodingQueue::Flush() {
  while (WriteNextStep(true)) {
  }
}

void EncodingQueue::WriteSteps(bool wait) {
  while (WriteNextStep(wait)) {
  }
}

void EncodingQueue::MakeRoomForFrame() {
  while (unwrittenFrames_ >= mostUnwritten_ && WriteNextStep(true)) {
  }
}

bool EncodingQueue::WriteNextStep(bool wait) {
  if (steps_.empty()) return false;
  Step& step = steps_.front();
  switch (step.kind) {
    case Step::Kind::startChunk:
      if (!Failed()) writer_.StartChunk(step.sound);
      --unwrittenChunkStarts_;
      break;
    case Step::Kind::frame:
      if (!AwaitEncoding(*step.slot, wait)) return false;
      WriteFrame(*step.slot);
      --unwrittenFrames_;
      break;
    case Step::Kind::repeat:
      if (!Failed()) writer_.RepeatLastFrame();
      --unwrittenFrames_;
      break;
    case Step::Kind::endChunk:
      if (!Failed()) writer_.EndChunk();
      --unwrittenChunkEnds_;
      break;
  }
  steps_.pop_front();
  return true;
}

bool EncodingQueue::AwaitEncoding(Slot& slot, bool wait) {
  MutexLock hold(lock_);
  for (;;) {
    if (StateOf(slot).state == Slot::State::encoded) return true;
    if (!wait) return false;
    // A frame that no thread has taken yet is encoded here rather than
    // waited for: the writer never sleeps on a frame that no one encodes.
    if (StateOf(slot).state == Slot::State::waiting) break;
    frameEncoded_.Wait(lock_);
  }
  StateOf(slot).state = Slot::State::encoding;
  hold.Unlock();
  bool made = true;
  if (!ownEncoder_) made = RunNotingShortage([this] { ownEncoder_ = encoders_->MakeEncoder(); });
  hold.Lock();
  if (!made) {
    slot.job.reset();
    slot.encoded = false;
    slot.shortage = true;
    StateOf(slot).state = Slot::State::encoded;
    return true;
  }
  EncodeSlot(slot, ownEncoder_.get(), workers_ - 1);
  return true;
}

bool EncodingQueue::EncodeSlot(Slot& slot, FrameEncoder* encoder, unsigned worker) {
  lock_.Unlock();
  bool encoded = false;
  const bool ran = RunNotingShortage([&slot, encoder, worker, &encoded] {
    if (encoder == nullptr) return;
    encoded = slot.job ? slot.job->Encode(*encoder, worker, slot.stream)
                       : encoder->EncodeFrame(slot.Image(), slot.quality, nullptr, slot.stream);
  });
  // What the job holds goes as soon as the frame is made.
  slot.job.reset();
  lock_.Lock();
  slot.encoded = encoded;
  slot.shortage = !ran;
  StateOf(slot).state = Slot::State::encoded;
  return ran;
}

void EncodingQueue::WriteFrame(Slot& slot) {
  if (slot.shortage) encodingFailed_ = true;
  // The writer keeps the stream for repeats; the slot takes the block of
  // the stream before.
  if (!Failed()) writer_.AppendEncodedFrame(slot.encoded, slot.stream);
  MutexLock hold(lock_);
  StateOf(slot).state = Slot::State::free;
}

EncodingQueue::Slot& EncodingQueue::FreeSlot() {
  for (;;) {
    {
      MutexLock hold(lock_);
      for (const std::unique_ptr<Slot>& slot : slots_) {
        if (StateOf(*slot).state == Slot::State::free) return *slot;
      }
    }
    // Every slot is on its way (which the bound on the frames not yet
    // written leaves no room for): all of them written, all free.
    Flush();
  }
}

EncodingQueue::SlotState& EncodingQueue::StateOf(const Slot& slot) {
  return slotStates_[slot.index];
}

EncodingQueue::Slot* EncodingQueue::FirstWaiting() {
  Slot* first = nullptr;
  for (const std::unique_ptr<Slot>& slot : slots_) {
    if (StateOf(*slot).state == Slot::State::waiting &&
        (first == nullptr || StateOf(*slot).madeAt < StateOf(*first).madeAt))
      first = slot.get();
  }
  return first;
}

void EncodingQueue::Serve(unsigned worker) {
  const std::unique_ptr<FrameEncoder> encoder = encoders_->MakeEncoder();
  if (!encoder) return;
  MutexLock hold(lock_);
  for (;;) {
    Slot* slot = nullptr;
    ++idleThreads_;
    while (!stopping_ && (slot = FirstWaiting()) == nullptr) frameWaiting_.Wait(lock_);
    --idleThreads_;
    if (stopping_) return;
    StateOf(*slot).state = Slot::State::encoding;
    const bool ran = EncodeSlot(*slot, encoder.get(), worker);
    frameEncoded_.NotifyAll();
    // An encoder that threw may not be fit for another picture.
    if (!ran) return;
  }
}

void EncodingQueue::Stop() {
  {
    MutexLock hold(lock_);
    stopping_ = true;
  }
  frameWaiting_.NotifyAll();
  for (Thread& thread : threads_) thread.join();
  threads_.clear();
  threadsToStart_ = 0;
  ownEncoder_.reset();
  MutexLock hold(lock_);
  stopping_ = false;
}

}  // namespace tallowick
