// The frame pipeline wired as a run wires it, over a real movie writer in a
// temporary folder, with a stand-in frame encoder that writes a small stamp
// naming the grey of each picture instead of a JPEG stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/files/output_file.h"
#include "driver/console/console_report.h"
#include "movie/frame_encoder.h"
#include "movie/movie_writer.h"
#include "pipeline/audio_ring.h"
#include "pipeline/interleaver.h"
#include "scaler/frame_scaler.h"
#include "support/temporary_folder.h"
#include "support/test_picture.h"

namespace tallowick::testing {

// Makes "GREY" and the grey of the image's first pixel; fails from frame
// `failFrom` on, and for every image of grey `failGrey`.
class GreyStampEncoder : public FrameEncoder {
 public:
  bool EncodeFrame(const FrameImage& image, int quality, RowReadiness* rowsReady,
                   EncodedStream& stream) override;

  uint32_t failFrom = UINT32_MAX;
  int failGrey = -1;
  uint32_t calls() const { return frames_; }

 private:
  uint32_t frames_ = 0;
};

// Makes grey stamp encoders for the encoding threads, all failing for the
// images of grey `failGrey`.
class GreyStampEncoderMaker : public FrameEncoderMaker {
 public:
  std::unique_ptr<FrameEncoder> MakeEncoder() override;

  int failGrey = -1;
};

// The grey a stamp names; -1 when the bytes are no stamp.
int StampedGrey(const std::vector<uint8_t>& picture);

// Byte i of the test sound: a rising ramp, so sound out of place shows.
uint8_t SoundByte(uint32_t i);

struct TimedPicture {
  int64_t startTime;
  uint8_t grey;
  int64_t duration = 0;  // not known
  // Of the picture; 0: the size the run gives all its pictures.
  int32_t width = 0;
  int32_t height = 0;
};

// Bytes [from, to) of the test sound as one block starting at `startTime`
// (100-ns units, or `NoTimeStamp`).
struct TimedSound {
  int64_t startTime;
  uint32_t from;
  uint32_t to;
};

// No thumbnail, neither at a frame nor at the end.
inline constexpr uint32_t noThumbnail = noThumbnailTime;

class PipelineRig {
 public:
  // Output `width` x `height` at `fps`, smoothing and size adjustment on.
  PipelineRig(int32_t fps, int32_t width = 32, int32_t height = 16,
              uint32_t thumbnailTime = noThumbnail);

  // Pushes the pictures (of `pictureWidth` x `pictureHeight`, each one grey)
  // from one thread and `soundBytes` bytes of sound in blocks of
  // `soundBlock` from another, each stream then ended; returns when both
  // threads are done. With `endPicturesAfterSound` the picture stream is
  // ended only once all the sound has been taken, which never happens if the
  // sound side is left waiting for room.
  void Run(const std::vector<TimedPicture>& pictures, uint32_t soundBytes, uint32_t soundBlock,
           int32_t pictureWidth, int32_t pictureHeight, bool endPicturesAfterSound = false);
  // The same with the sound in the blocks given, in their order.
  void Run(const std::vector<TimedPicture>& pictures, const std::vector<TimedSound>& sound,
           int32_t pictureWidth, int32_t pictureHeight, bool endPicturesAfterSound = false);
  // What a run does after decoding (`Interleaver::FinishMovie`), then the
  // movie closed.
  void Finish();
  // Frames are encoded on `threads` threads, `framesAhead` of them at most
  // ahead of the writer, with encoders of `encoders`.
  void EncodeAhead(unsigned threads, size_t framesAhead);

  // Smoothing and size adjustment on.
  const InterleaverSettings settings;
  AudioRing ring;
  FrameScaler scaler;
  OutputFile file;
  GreyStampEncoder encoder;
  GreyStampEncoderMaker encoders;
  MovieWriter writer;
  std::vector<int> thumbnailGreys;  // the grey of every image given to the thumbnail
  ThumbnailOutcome thumbnailOutcome = ThumbnailOutcome::saved;  // what the thumbnail comes to
  ConsoleReport report;  // the interleaver's events, printed as a run prints them
  Interleaver interleaver;
  std::string moviePath;

 private:
  TemporaryFolder folder_;
};

}  // namespace tallowick::testing
