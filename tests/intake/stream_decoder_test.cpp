// The decoder's receiving loop over stand-in sources of frames: it goes on
// past damaged frames, gives up on a decoder that only ever fails, and stops
// when told to.
#include "intake/decoding/stream_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace tallowick {
namespace {

constexpr int kFrame = 0;
constexpr int kDamaged = AVERROR_INVALIDDATA;

// Gives the results in turn, then asks for input.
class ScriptedDecoder {
 public:
  explicit ScriptedDecoder(std::vector<int> results) : results_(std::move(results)) {}

  int Receive(AVFrame* frame) {
    ++calls;
    if (next_ == results_.size()) return AVERROR(EAGAIN);
    const int result = results_[next_++];
    if (result == kFrame) frame->pts = static_cast<int64_t>(next_);
    return result;
  }

  int calls = 0;

 private:
  std::vector<int> results_;
  size_t next_ = 0;
};

struct Received {
  bool finished;
  std::vector<int64_t> frames;  // the script position of each frame handed on
};

Received ReceiveAll(ScriptedDecoder& decoder, size_t stopAfter = SIZE_MAX) {
  FrameOwner frame(av_frame_alloc());
  Received received{};
  received.finished = StreamDecoder::ReceiveFrames(
      [&](AVFrame* into) { return decoder.Receive(into); }, frame.get(),
      [&](AVFrame& handed) {
        received.frames.push_back(handed.pts);
        return received.frames.size() < stopAfter;
      });
  return received;
}

TEST(StreamDecoderReceiving, HandsOnTheFramesBetweenDamagedOnes) {
  std::vector<int> script = {kFrame, kDamaged, kFrame};
  // Fewer failures in a row than the limit, twice over: the count starts
  // again after every good frame.
  for (int twice = 0; twice < 2; ++twice) {
    script.insert(script.end(), StreamDecoder::mostFailuresInARow - 1, kDamaged);
    script.push_back(kFrame);
  }
  ScriptedDecoder decoder(script);
  const Received received = ReceiveAll(decoder);
  EXPECT_TRUE(received.finished);
  EXPECT_EQ(received.frames, (std::vector<int64_t>{1, 3, 3 + StreamDecoder::mostFailuresInARow,
                                                   3 + 2 * StreamDecoder::mostFailuresInARow}));
  EXPECT_EQ(decoder.calls, static_cast<int>(script.size()) + 1);
}

TEST(StreamDecoderReceiving, GivesUpOnADecoderThatOnlyFails) {
  ScriptedDecoder decoder(std::vector<int>(1000, kDamaged));
  const Received received = ReceiveAll(decoder);
  EXPECT_TRUE(received.finished);
  EXPECT_TRUE(received.frames.empty());
  EXPECT_EQ(decoder.calls, StreamDecoder::mostFailuresInARow);
}

TEST(StreamDecoderReceiving, StopsWhenTheReceiverSaysSo) {
  ScriptedDecoder decoder({kFrame, kFrame, kFrame});
  const Received received = ReceiveAll(decoder, 2);
  EXPECT_FALSE(received.finished);
  EXPECT_EQ(received.frames, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(decoder.calls, 2);
}

}  // namespace
}  // namespace tallowick
