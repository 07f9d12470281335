// Decodes a stream whose pictures each stand alone (FFmpeg's intra-only
// streams) and whose decoder has no threads of its own on several decoders
// at once: each packet goes to one of them, on a thread of its own, and
// the frames are handed on strictly in the packets' order, on the calling
// thread, as one decoder would hand them on.
//
// A decoder still carries something from one picture to the next even
// where no picture refers to another; each packet is decoded exactly as
// the one decoder would decode it. Only FFmpeg's JPEG decoder qualifies so
// far, whose carried tables are followed (carried_jpeg_tables.h): a packet
// gets, before its own segments, the tables the one decoder would hold and
// its decoder lacks; from a packet that cannot be followed on, every packet
// goes to the decoder that took the packet before it. The best-effort time
// stamps, which FFmpeg guesses from the stamps each decoder has seen, are
// guessed again in the packets' order.
//
// The decoders hold at most a few decoded pictures ahead of the one handed
// on, each with its packet, and each keeps the last picture it made: as
// many decoders as those pictures leave room for in about 32 MiB
// (thread_budget.h: IndependentDecodingOf). A
// decoder thread that cannot be started leaves the work to fewer; with none,
// the packets are decoded on the calling thread as one decoder does.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "common/threads/hand_over_queue.h"
#include "intake/decoding/carried_jpeg_tables.h"
#include "intake/decoding/reduced_decoding.h"
#include "intake/decoding/stream_decoder.h"
#include "intake/reading/ffmpeg_owners.h"

namespace tallowick {

class ParallelIntraDecoder {
 public:
  // Whether a stream of `parameters` is decoded so: its pictures stand
  // alone, its decoder has no threads of its own, and what the decoder
  // carries between pictures can be followed.
  static bool Suits(const AVCodecParameters& parameters);

  ParallelIntraDecoder() = default;
  // Stops and joins the decoder threads; whatever they hold is freed.
  ~ParallelIntraDecoder();
  ParallelIntraDecoder(const ParallelIntraDecoder&) = delete;
  ParallelIntraDecoder& operator=(const ParallelIntraDecoder&) = delete;

  // Opens up to `decoders` decoders alike (at least one; fewer where their
  // pictures would take too much memory), each sparing the work `reduced`
  // names, and starts their threads. 0, or FFmpeg's error
  // code as StreamDecoder::Open gives it.
  int Open(const AVCodecParameters& parameters, AVRational packetTimeBase, int decoders,
           const ReducedDecoding& reduced = {});
  // Takes `packet` (its reference moves here; the packet is left blank),
  // and hands each frame that is ready in order to `onFrame`, which returns
  // false to stop. `leaveOutUnreferenced` as StreamDecoder::Decode. False
  // when `onFrame` stopped it or a decoder ran out of memory.
  bool Decode(AVPacket& packet, const std::function<bool(AVFrame&)>& onFrame,
              bool leaveOutUnreferenced = false);
  // The end of the stream: hands on the frames of all the packets taken,
  // then what the decoders still hold. False as `Decode`.
  bool Finish(const std::function<bool(AVFrame&)>& onFrame);

 private:
  // One packet on its way through a decoder thread. The fields up to
  // `decoded` are set before the job is given to the thread; `frames` and
  // `decoded` are the thread's until it marks the job done, and the calling
  // thread's after.
  struct Job {
    // Null: the end of the stream.
    PacketOwner packet;
    // The tables the one decoder holds before and after the packet; null
    // when the packet goes to its decoder as it is.
    std::shared_ptr<const JpegTables> before;
    std::shared_ptr<const JpegTables> after;
    // The tables the packet defines itself.
    JpegTableSlots own;
    bool leaveOut = false;
    std::vector<FrameOwner> frames;
    // False when the decoder ran out of memory.
    bool decoded = false;

    Mutex lock;
    CondVar finished;
    bool done GUARDED_BY(lock) = false;
  };

  struct Worker {
    StreamDecoder decoder;
    HandOverQueue<std::shared_ptr<Job>> jobs;
    std::thread thread;
    // The worker thread's own: the tables its decoder holds after the
    // packets it has decoded; null once they are not known.
    std::shared_ptr<const JpegTables> tables;
    // The calling thread's own: its jobs not yet handed on.
    size_t unfinished = 0;
  };

  // A decoder thread: decodes its jobs in turn until its queue closes.
  void Serve(Worker& worker);
  void DecodeJob(Worker& worker, Job& job);
  // Gives `job` to worker `index`, first handing on the oldest jobs while
  // as many pictures as may be held are on their way.
  bool Give(std::shared_ptr<Job> job, size_t index, const std::function<bool(AVFrame&)>& onFrame);
  // Hands on the frames of the oldest job, once it is done; false when its
  // decoder failed or `onFrame` stopped.
  bool HandOnOldest(const std::function<bool(AVFrame&)>& onFrame);
  // Hands on the frames of the oldest jobs as long as they are done,
  // waiting for none; false as `HandOnOldest`.
  bool HandOnFinished(const std::function<bool(AVFrame&)>& onFrame);
  // The worker for the next followed packet: the one with the fewest jobs
  // on their way, the next after the last one used among equals.
  size_t LeastBusyWorker() const;
  void StopThreads();

  // As FFmpeg guesses the best-effort stamp of a frame from the stamps of
  // those before it.
  struct StampGuess {
    int64_t faultyPresentations = 0;
    int64_t faultyDecodings = 0;
    int64_t lastPresentation = INT64_MIN;
    int64_t lastDecoding = INT64_MIN;
    int64_t Guess(int64_t presentation, int64_t decoding);
  };

  std::vector<std::unique_ptr<Worker>> workers_;
  // How many of `workers_` have a thread; 0: the packets are decoded on the
  // calling thread by the first.
  size_t threads_ = 0;
  std::atomic<bool> closing_{false};
  // The calling thread's own from here on.
  std::unique_ptr<CarriedJpegTables> carried_;
  std::deque<std::pair<std::shared_ptr<Job>, size_t>> inOrder_;
  size_t mostAhead_ = 1;
  size_t lastWorker_ = 0;
  bool anyGiven_ = false;
  // A packet could not be followed: every later one goes to `lastWorker_`.
  bool pinned_ = false;
  StampGuess stamps_;
};

}  // namespace tallowick
