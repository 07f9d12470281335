/*
 * Spreads the packets of one stream over several decoders, each on its own thread, and hands the
 * frames on in packet order on the calling thread. Decode follows the tables the stream has built
 * up, chooses a worker and queues a job both with that worker and in inOrder_. The worker thread
 * fills in the job and marks it done, and the calling thread takes jobs from the front of inOrder_
 * only. Open must succeed before Decode, and Finish comes after the last packet. With threads_ at
 * 0, the first worker's decoder is called directly.
 */
#include "intake/decoding/parallel_intra_decoder.h"

#include <algorithm>
#include <exception>
#include <utility>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "common/threads/resource_shortage.h"
#include "common/threads/thread_budget.h"

namespace tallowick {

namespace {

// The bytes of one decoded picture of a stream of `parameters` decoded at
// 1/2^`lowres` of its size: by its pixel format where the parameters name
// one, else three samples a pixel.
size_t PictureBytes(const AVCodecParameters& parameters, int lowres) {
  const int width = ReducedSide(std::max(parameters.width, 1), lowres);
  const int height = ReducedSide(std::max(parameters.height, 1), lowres);
  const int bytes =
      av_image_get_buffer_size(static_cast<AVPixelFormat>(parameters.format), width, height, 1);
  // A negative result means the format is unknown or unusable. The estimate below then gives, for
  // 1920 x 1080 at 8 bits and lowres 0, 3 * 1 * 1920 * 1080 = 6220800 bytes.
  if (bytes > 0) return static_cast<size_t>(bytes);
  const size_t sampleBytes = parameters.bits_per_raw_sample > 8 ? 2 : 1;
  return size_t{3} * sampleBytes * static_cast<size_t>(width) * static_cast<size_t>(height);
}

}  // namespace

bool ParallelIntraDecoder::Suits(const AVCodecParameters& parameters) {
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters.codec_id);
  const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
  if (descriptor == nullptr || codec == nullptr) return false;
  constexpr int kOwnThreads =
      AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_OTHER_THREADS;
  const bool standAlone = (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
  const bool ownThreads = (codec->capabilities & kOwnThreads) != 0;
  // The one decoder whose carried state is followed.
  const bool followed = parameters.codec_id == AV_CODEC_ID_MJPEG;
  return standAlone && !ownThreads && followed;
}

ParallelIntraDecoder::~ParallelIntraDecoder() {
  StopThreads();
  inOrder_.clear();
}

void ParallelIntraDecoder::StopThreads() {
  // Set before the queues close, so that a job taken from now on is marked done without being
  // decoded. All queues close before the first join, so the threads wind down together.
  closing_ = true;
  for (const std::unique_ptr<Worker>& worker : workers_) worker->jobs.Close();
  for (const std::unique_ptr<Worker>& worker : workers_) {
    if (worker->thread.joinable()) worker->thread.join();
  }
  threads_ = 0;
}

int ParallelIntraDecoder::Open(const AVCodecParameters& parameters, AVRational packetTimeBase,
                               int decoders, const ReducedDecoding& reduced) {
  const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
  // The same limit that StreamDecoder::OpenWith applies, so the budget is reckoned from the
  // picture size the decoders will really deliver.
  const int lowres =
      codec != nullptr ? std::min(reduced.lowres, static_cast<int>(codec->max_lowres)) : 0;
  const IndependentDecoding budget =
      IndependentDecodingOf(PictureBytes(parameters, lowres), decoders);
  mostAhead_ = budget.picturesAhead;
  const auto count = static_cast<size_t>(budget.decoders);
  carried_ = std::make_unique<CarriedJpegTables>(parameters.height);
  for (size_t index = 0; index < count; ++index) {
    auto worker = std::make_unique<Worker>();
    const int opened = worker->decoder.Open(parameters, packetTimeBase, false, reduced);
    if (opened < 0) return opened;
    // Every decoder starts from the same tables object, so the pointer comparison in DecodeJob
    // finds nothing to add until the stream changes its tables.
    worker->tables = carried_->tables();
    workers_.push_back(std::move(worker));
  }
  if (count < 2) return 0;
  for (const std::unique_ptr<Worker>& worker : workers_) {
    Worker* own = worker.get();
    try {
      // The thread keeps a plain pointer to its worker. It stays valid because the worker lives on
      // the heap and is destroyed only after its thread is joined or if it never got one.
      own->thread = std::thread([this, own] { RunNotingShortage([this, own] { Serve(*own); }); });
    } catch (const std::exception&) {
      // Fewer decoders decode the same pictures.
      break;
    }
    ++threads_;
  }
  // One thread alone would only add a hand-over to each picture.
  if (threads_ < 2) StopThreads();
  // Threads start from the front and stop at the first failure, so this drops exactly the workers
  // without one. LeastBusyWorker and Finish give jobs to any entry, and a job given to a worker
  // without a thread would never be done.
  workers_.resize(std::max<size_t>(threads_, 1));
  return 0;
}

void ParallelIntraDecoder::Serve(Worker& worker) {
  while (std::shared_ptr<Job> job = worker.jobs.Take()) {
    if (!closing_ && !RunNotingShortage([this, &worker, &job] { DecodeJob(worker, *job); }))
      job->decoded = false;
    // Reached whether or not decoding succeeded, since HandOnOldest waits for done without a time
    // limit. Setting it under the lock also makes the frames and decoded visible to the calling
    // thread.
    MutexLock hold(job->lock);
    job->done = true;
    job->finished.NotifyAll();
  }
}

void ParallelIntraDecoder::DecodeJob(Worker& worker, Job& job) {
  const AVPacket* sent = job.packet.get();
  PacketOwner withTables;
  // Say worker 0 decoded packet 1, and packet 2, which changed the tables, went to worker 1. If
  // packet 3 goes to worker 0, its before differs from that worker's tables, and the missing
  // segments are put in front of a copy of the packet.
  if (sent != nullptr && job.before && worker.tables && worker.tables != job.before) {
    const std::vector<uint8_t> segments =
        CarriedJpegTables::SegmentsBetween(*worker.tables, *job.before, job.own);
    if (!segments.empty()) {
      withTables = CarriedJpegTables::WithSegments(*sent, segments);
      if (!withTables) return;
      sent = withTables.get();
    }
  }
  auto keep = [&job](AVFrame& frame) {
    FrameOwner held(av_frame_alloc());
    if (!held) {
      NoteResourceShortage(ResourceShortage::memory);
      return false;
    }
    // StreamDecoder reuses one frame and unreferences it after this call, so the picture is moved
    // into a frame that the job owns.
    av_frame_move_ref(held.get(), &frame);
    job.frames.push_back(std::move(held));
    return true;
  };
  job.decoded = worker.decoder.Decode(sent, keep, job.leaveOut);
  worker.tables = job.after;
}

bool ParallelIntraDecoder::Decode(AVPacket& packet, const std::function<bool(AVFrame&)>& onFrame,
                                  bool leaveOutUnreferenced) {
  if (threads_ == 0)
    return workers_.front()->decoder.Decode(&packet, onFrame, leaveOutUnreferenced);
  auto job = std::make_shared<Job>();
  job->packet.reset(av_packet_alloc());
  if (!job->packet) {
    NoteResourceShortage(ResourceShortage::memory);
    return false;
  }
  av_packet_move_ref(job->packet.get(), &packet);
  job->leaveOut = leaveOutUnreferenced;
  // Read before Follow, which takes the packet's own tables into account; the state after it is
  // read separately below.
  const std::shared_ptr<const JpegTables> before = carried_->tables();
  const JpegPacketKind kind =
      pinned_ ? JpegPacketKind::lost
              : carried_->Follow(job->packet->data, static_cast<size_t>(job->packet->size));
  size_t index = lastWorker_;
  if (kind == JpegPacketKind::lost) {
    // The decoder of the packet before holds what the one decoder would;
    // before any packet, every decoder does.
    pinned_ = true;
  } else {
    job->before = before;
    job->after = carried_->tables();
    job->own = carried_->ownTables();
    // A packet that goes as it is needs the decoder that holds its tables.
    if (kind == JpegPacketKind::followed || !anyGiven_) index = LeastBusyWorker();
  }
  return Give(std::move(job), index, onFrame) && HandOnFinished(onFrame);
}

bool ParallelIntraDecoder::Finish(const std::function<bool(AVFrame&)>& onFrame) {
  if (threads_ == 0) return workers_.front()->decoder.Decode(nullptr, onFrame);
  // The end of the stream to every decoder, after its packets: what they
  // still hold comes after all the packets' frames, decoder by decoder.
  for (size_t index = 0; index < workers_.size(); ++index) {
    // A job without a packet makes DecodeJob send null, which drains that decoder. Give may hand
    // on older jobs meanwhile.
    if (!Give(std::make_shared<Job>(), index, onFrame)) return false;
  }
  while (!inOrder_.empty()) {
    if (!HandOnOldest(onFrame)) return false;
  }
  return true;
}

size_t ParallelIntraDecoder::LeastBusyWorker() const {
  size_t best = lastWorker_;
  size_t fewest = SIZE_MAX;
  // The search starts after the last worker used and ends with it, and only a strictly smaller
  // count wins. With three workers, lastWorker_ 1 and counts 2, 1, 1, the order is 2, 0, 1 and
  // worker 2 is chosen.
  for (size_t step = 1; step <= workers_.size(); ++step) {
    const size_t index = (lastWorker_ + step) % workers_.size();
    if (workers_[index]->unfinished < fewest) {
      fewest = workers_[index]->unfinished;
      best = index;
    }
  }
  return best;
}

bool ParallelIntraDecoder::Give(std::shared_ptr<Job> job, size_t index,
                                const std::function<bool(AVFrame&)>& onFrame) {
  // Limits the pictures held: with mostAhead_ 4, a fifth job waits until the oldest is handed on.
  // mostAhead_ must be at least 1, as HandOnOldest needs a job to take.
  while (inOrder_.size() >= mostAhead_) {
    if (!HandOnOldest(onFrame)) return false;
  }
  Worker& worker = *workers_[index];
  inOrder_.emplace_back(job, index);
  ++worker.unfinished;
  lastWorker_ = index;
  anyGiven_ = true;
  // Refused only once the threads are stopped, which happens only here.
  return worker.jobs.Put(std::move(job));
}

bool ParallelIntraDecoder::HandOnOldest(const std::function<bool(AVFrame&)>& onFrame) {
  // Copies the shared pointer, so the job outlives its removal from the queue below.
  const auto [job, index] = inOrder_.front();
  {
    MutexLock hold(job->lock);
    while (!job->done) job->finished.Wait(job->lock);
  }
  inOrder_.pop_front();
  --workers_[index]->unfinished;
  if (!job->decoded) return false;
  for (FrameOwner& frame : job->frames) {
    // Each decoder saw only its share of the packets, so its own guess is replaced by one made
    // over all frames in order.
    frame->best_effort_timestamp = stamps_.Guess(frame->pts, frame->pkt_dts);
    if (!onFrame(*frame)) return false;
    frame.reset();
  }
  return true;
}

bool ParallelIntraDecoder::HandOnFinished(const std::function<bool(AVFrame&)>& onFrame) {
  while (!inOrder_.empty()) {
    Job& oldest = *inOrder_.front().first;
    {
      // The lock is released before HandOnOldest, which takes it again.
      MutexLock hold(oldest.lock);
      if (!oldest.done) return true;
    }
    if (!HandOnOldest(onFrame)) return false;
  }
  return true;
}

// Counts how often each kind of stamp failed to rise and prefers the kind with fewer faults,
// presentation on a tie. For presentation 5, 5, 6 with decoding 0, 1, 2 the results are 5, 1, 2:
// the repeated 5 is a fault that still counts at the third frame.
int64_t ParallelIntraDecoder::StampGuess::Guess(int64_t presentation, int64_t decoding) {
  if (decoding != AV_NOPTS_VALUE) {
    faultyDecodings += decoding <= lastDecoding ? 1 : 0;
    lastDecoding = decoding;
  } else if (presentation != AV_NOPTS_VALUE) {
    // A missing stamp borrows the other one as its last value, so the next one present is compared
    // with a recent stamp.
    lastDecoding = presentation;
  }
  if (presentation != AV_NOPTS_VALUE) {
    faultyPresentations += presentation <= lastPresentation ? 1 : 0;
    lastPresentation = presentation;
  } else if (decoding != AV_NOPTS_VALUE) {
    lastPresentation = decoding;
  }
  const bool presentationFirst =
      faultyPresentations <= faultyDecodings || decoding == AV_NOPTS_VALUE;
  return presentationFirst && presentation != AV_NOPTS_VALUE ? presentation : decoding;
}

}  // namespace tallowick
