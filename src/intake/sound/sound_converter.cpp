/*
 * Turns decoded frames into delivery sound through one libswresample resampler, rebuilt whenever
 * the frames change rate, sample format or channel layout. Convert has Configure match the
 * resampler to the frame, then lets Run append the result to the caller's buffer. Flush drives the
 * same Run without input to draw out the tail, both at the end of the stream and inside Configure
 * before a rebuild.
 */
#include "intake/sound/sound_converter.h"

namespace tallowick {

SoundConverter::~SoundConverter() { av_channel_layout_uninit(&inputLayout_); }

bool SoundConverter::Convert(const AVFrame& frame, std::vector<uint8_t>& output,
                             ConvertedStart& start) {
  // Comes before the offset is taken, since a change of format appends the old resampler's tail to
  // `output`, and that sound is not this frame's.
  const bool configured = Configure(frame, output);
  start.offset = output.size();
  start.lead = 0;
  if (!configured) return false;
  // Asked before the frame goes in, so it counts only older sound: 480 samples held at 48000 Hz
  // give 100000 units, or 10 ms.
  const int64_t delay = swr_get_delay(resampler_.get(), 10000000);
  if (delay > 0) start.lead = delay;
  return Run(frame.extended_data, frame.nb_samples, output);
}

void SoundConverter::Flush(std::vector<uint8_t>& output) {
  if (resampler_) Run(nullptr, 0, output);
}

bool SoundConverter::Configure(const AVFrame& frame, std::vector<uint8_t>& output) {
  AVChannelLayout layout{};
  if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
  } else if (av_channel_layout_copy(&layout, &frame.ch_layout) < 0) {
    return false;
  }
  // An empty resampler_ never matches, so after a failed setup the next frame tries again.
  if (resampler_ && frame.sample_rate == inputRate_ && frame.format == inputFormat_ &&
      av_channel_layout_compare(&layout, &inputLayout_) == 0) {
    av_channel_layout_uninit(&layout);
    return true;
  }
  // The decoded format has changed: what the old resampler holds goes first.
  Flush(output);
  resampler_.reset();
  av_channel_layout_uninit(&inputLayout_);
  // A plain copy that takes over what `layout` owns, so `layout` is not released here; the next
  // change or the destructor does that.
  inputLayout_ = layout;
  inputRate_ = frame.sample_rate;
  inputFormat_ = frame.format;
  if (layout.nb_channels <= 0 || frame.sample_rate <= 0) return false;

  AVChannelLayout outputLayout{};
  av_channel_layout_default(&outputLayout, delivery_.channels);
  const AVSampleFormat resampledFormat = EightBits() ? AV_SAMPLE_FMT_S16 : delivery_.format;
  SwrContext* resampler = nullptr;
  int status =
      swr_alloc_set_opts2(&resampler, &outputLayout, resampledFormat, delivery_.rate, &inputLayout_,
                          static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
  av_channel_layout_uninit(&outputLayout);
  resampler_.reset(resampler);
  if (status < 0 || swr_init(resampler) < 0) {
    resampler_.reset();
    return false;
  }
  return true;
}

bool SoundConverter::Run(const uint8_t* const* input, int inputSamples,
                         std::vector<uint8_t>& output) {
  // An upper bound, so `output` is grown to it and cut back afterwards: at 4 bytes a block, room
  // for 1000 with 960 made keeps 3840 of 4000 bytes. A failed conversion cuts back to the old
  // size.
  int room = swr_get_out_samples(resampler_.get(), inputSamples);
  if (room < 0) return false;
  if (room == 0) return true;
  size_t start = output.size();
  output.resize(start + static_cast<size_t>(room) * delivery_.blockAlign);
  uint8_t* out = output.data() + start;
  // 8-bit sound comes from the resampler in 16 bits, then through the
  // dither.
  uint8_t* resampled = out;
  if (EightBits()) {
    const size_t values = static_cast<size_t>(room) * delivery_.channels;
    if (resampled_.size() < values) resampled_.resize(values);
    resampled = reinterpret_cast<uint8_t*>(resampled_.data());
  }
  int made = swr_convert(resampler_.get(), &resampled, room, const_cast<const uint8_t**>(input),
                         inputSamples);
  if (EightBits() && made > 0)
    dither_.ToEightBits(resampled_.data(), static_cast<size_t>(made) * delivery_.channels, out);
  output.resize(start + static_cast<size_t>(made > 0 ? made : 0) * delivery_.blockAlign);
  return made >= 0;
}

}  // namespace tallowick
