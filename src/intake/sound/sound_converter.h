// Converts decoded sound to the packed format, channel count and rate that
// a sound branch delivers, following changes of the decoded format. 8-bit
// sound is resampled and mixed to 16 bits first, and brought to 8 bits by a
// `SoundDither`, one for the whole stream.
#pragma once

#include <cstdint>
#include <vector>

#include "intake/reading/ffmpeg_owners.h"
#include "intake/sound/sound_dither.h"

namespace tallowick {

// The sound a sound branch delivers.
struct SoundDelivery {
  AVSampleFormat format = AV_SAMPLE_FMT_NONE;  // packed
  int channels = 0;
  int rate = 0;
  int blockAlign = 0;  // bytes of one sample of all channels
};

// Where the sound converted from one frame begins in the output: its
// offset, and by how much it starts before the frame's own time stamp (the
// delay of what the resampler still held, 100-ns units).
struct ConvertedStart {
  size_t offset = 0;
  int64_t lead = 0;
};

class SoundConverter {
 public:
  explicit SoundConverter(const SoundDelivery& delivery) : delivery_(delivery) {}
  ~SoundConverter();
  SoundConverter(const SoundConverter&) = delete;
  SoundConverter& operator=(const SoundConverter&) = delete;

  // Appends the converted sound of `frame` to `output`, and says in `start`
  // where it begins (what the resampler of an earlier format still held
  // comes before it). False when the frame cannot be converted; it is then
  // left out.
  bool Convert(const AVFrame& frame, std::vector<uint8_t>& output, ConvertedStart& start);
  // Appends what the resampler still holds at the end of the stream.
  void Flush(std::vector<uint8_t>& output);

 private:
  bool Configure(const AVFrame& frame, std::vector<uint8_t>& output);
  bool Run(const uint8_t* const* input, int inputSamples, std::vector<uint8_t>& output);
  bool EightBits() const { return delivery_.format == AV_SAMPLE_FMT_U8; }

  SoundDelivery delivery_;
  ResamplerOwner resampler_;
  AVChannelLayout inputLayout_{};
  int inputRate_ = 0;
  int inputFormat_ = AV_SAMPLE_FMT_NONE;
  // For 8-bit sound: what the resampler made, and the dither that takes it
  // to 8 bits.
  std::vector<int16_t> resampled_;
  SoundDither dither_;
};

}  // namespace tallowick
