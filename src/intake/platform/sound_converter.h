// Converts decoded sound to the packed format, channel count and rate that
// a sound branch delivers, following changes of the decoded format.
#pragma once

#include <cstdint>
#include <vector>

#include "intake/platform/delivery_format.h"
#include "intake/platform/ffmpeg_owners.h"

namespace tallowick {

class SoundConverter {
 public:
  explicit SoundConverter(const SoundDelivery& delivery) : delivery_(delivery) {}
  ~SoundConverter();
  SoundConverter(const SoundConverter&) = delete;
  SoundConverter& operator=(const SoundConverter&) = delete;

  // Appends the converted sound of `frame` to `output`. False when the frame
  // cannot be converted; it is then left out.
  bool Convert(const AVFrame& frame, std::vector<uint8_t>& output);
  // Appends what the resampler still holds at the end of the stream.
  void Flush(std::vector<uint8_t>& output);

 private:
  bool Configure(const AVFrame& frame, std::vector<uint8_t>& output);
  bool Run(const uint8_t* const* input, int inputSamples, std::vector<uint8_t>& output);

  SoundDelivery delivery_;
  ResamplerOwner resampler_;
  AVChannelLayout inputLayout_{};
  int inputRate_ = 0;
  int inputFormat_ = AV_SAMPLE_FMT_NONE;
};

}  // namespace tallowick
