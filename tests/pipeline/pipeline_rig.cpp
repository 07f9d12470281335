/*
 * Feeds an interleaver from two threads, one for pictures and one for sound, and lets a real movie
 * writer lay down the result with tiny stamps as frames. The constructor opens the movie and sizes
 * the ring and canvas, `Run` pushes both streams to their ends, and `Finish` completes the movie
 * and closes it. Expected bytes can be worked out from the grey stamps and the sound ramp.
 */
#include "pipeline_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/chunk_parameters.h"
#include "support/finish_within.h"

namespace tallowick::testing {

namespace {
constexpr char stampMark[4] = {'G', 'R', 'E', 'Y'};
}

bool GreyStampEncoder::EncodeFrame(const FrameImage& image, int, RowReadiness* rowsReady,
                                   EncodedStream& stream) {
  // The first pixel in memory lies in the bottom row, the last one drawn.
  if (rowsReady != nullptr)
    rowsReady->WaitForRows(static_cast<uint32_t>(image.description->header.biHeight));
  // The count goes up on failing calls too: with `failFrom` 20, calls 0 to 19 succeed, the next
  // one fails, and `calls()` then gives 21.
  if (frames_++ >= failFrom || image.pixels[0] == failGrey) return false;
  uint8_t stamp[5];
  std::memcpy(stamp, stampMark, 4);
  stamp[4] = image.pixels[0];
  return stream.Assign(stamp, sizeof stamp);
}

std::unique_ptr<FrameEncoder> GreyStampEncoderMaker::MakeEncoder() {
  auto encoder = std::make_unique<GreyStampEncoder>();
  // Copied when the encoder is made, so a later change to the maker does not reach it.
  encoder->failGrey = failGrey;
  return encoder;
}

int StampedGrey(const std::vector<uint8_t>& picture) {
  // A stamp is 5 bytes, accepted only when padded with zeros to 16.
  if (picture.size() != 16 || std::memcmp(picture.data(), stampMark, 4) != 0) return -1;
  if (std::any_of(picture.begin() + 5, picture.end(), [](uint8_t byte) { return byte != 0; }))
    return -1;
  return picture[4];
}

// The ramp wraps at 251, so byte 1000 is 247, not 0: sound shifted by a whole block of 1000 still
// differs.
uint8_t SoundByte(uint32_t i) { return static_cast<uint8_t>(i % 251); }

PipelineRig::PipelineRig(int32_t fps, int32_t width, int32_t height, uint32_t thumbnailTime)
    : settings{width, height, fps, 75, thumbnailTime},
      interleaver(settings, ring, scaler, writer, [this](const FrameImage& image) {
        // Recorded whatever the outcome, which is read at the call, so a test may set it after
        // construction.
        thumbnailGreys.push_back(image.pixels[0]);
        return thumbnailOutcome;
      }) {
  interleaver.ReportEventsTo(report);
  moviePath = folder_.File("MOVIE.MOV");
  EXPECT_TRUE(file.Create(moviePath));
  const ChunkParameters parameters = ChunkParametersFor(fps);
  writer.BeginMovie(file, parameters, encoder);
  // The ring and the writer take their sizes from the same chunk parameters.
  ring.Make(parameters.audioChunkBytes);
  EXPECT_TRUE(scaler.CreateCanvas(width, height, true, true));
}

void PipelineRig::Run(const std::vector<TimedPicture>& pictures, uint32_t soundBytes,
                      uint32_t soundBlock, int32_t pictureWidth, int32_t pictureHeight,
                      bool endPicturesAfterSound) {
  std::vector<TimedSound> blocks;
  // The last block is cut short: 2500 bytes in blocks of 1000 end with [2000, 2500). `soundBlock`
  // must not be 0, or the loop would not advance.
  for (uint32_t at = 0; at < soundBytes; at += soundBlock)
    blocks.push_back({NoTimeStamp, at, std::min(at + soundBlock, soundBytes)});
  Run(pictures, blocks, pictureWidth, pictureHeight, endPicturesAfterSound);
}

void PipelineRig::Run(const std::vector<TimedPicture>& pictures,
                      const std::vector<TimedSound>& blocks, int32_t pictureWidth,
                      int32_t pictureHeight, bool endPicturesAfterSound) {
  std::vector<TestPicture> made;
  for (const TimedPicture& picture : pictures)
    made.push_back(MakeGreyPicture(picture.width > 0 ? picture.width : pictureWidth,
                                   picture.height > 0 ? picture.height : pictureHeight,
                                   picture.grey));
  uint32_t soundBytes = 0;
  // The largest end, not the last one, since blocks may come in any order.
  for (const TimedSound& block : blocks) soundBytes = std::max(soundBytes, block.to);
  std::vector<uint8_t> sound(soundBytes);
  for (uint32_t i = 0; i < soundBytes; ++i) sound[i] = SoundByte(i);

  std::atomic<bool> soundDone{false};
  FinishWithin(std::chrono::seconds(60), "the pipeline run", [&] {
    std::thread soundThread([&] {
      for (const TimedSound& block : blocks) {
        interleaver.PushAudioData(block.startTime, sound.data() + block.from,
                                  static_cast<int32_t>(block.to - block.from));
      }
      // An empty push ends the sound; `soundDone` is set only once that call has returned.
      interleaver.PushAudioData(NoTimeStamp, nullptr, 0);
      soundDone = true;
    });
    std::thread pictureThread([&] {
      for (size_t i = 0; i < pictures.size(); ++i) {
        interleaver.PushVideoSample(
            made[i].format, pictures[i].startTime, pictures[i].duration,
            PicturePixels{SharedBits(made[i].bits), static_cast<int32_t>(made[i].bits.size()), {}});
      }
      while (endPicturesAfterSound && !soundDone) std::this_thread::yield();
      // An empty sample ends the pictures.
      interleaver.PushVideoSample(VideoInfoHeader{}, 0, 0, PicturePixels{});
    });
    soundThread.join();
    pictureThread.join();
  });
}

void PipelineRig::EncodeAhead(unsigned threads, size_t framesAhead) {
  interleaver.EncodeAhead(encoders, threads, framesAhead);
}

void PipelineRig::Finish() {
  // The file must still be open here, as finishing writes to the movie.
  interleaver.FinishMovie();
  EXPECT_TRUE(file.Close());
}

}  // namespace tallowick::testing
