// The renderer at the end of the sound branch: takes 8000 Hz, 8-bit, mono
// PCM only and hands every block, with its start time, to the SoundSink on
// the streaming thread that delivered it.
#pragma once

#include "common/sample_sinks.h"
#include "intake/graph/base_renderer.h"

namespace tallowick {

// {237F559B-5B34-4264-B488-6471FE820036}
inline constexpr Guid CLSID_AudioCaptureRenderer = {
    0x237F559B, 0x5B34, 0x4264, {0xB4, 0x88, 0x64, 0x71, 0xFE, 0x82, 0x00, 0x36}};

class AudioCaptureRenderer final : public BaseRenderer {
 public:
  explicit AudioCaptureRenderer(SoundSink& sound);

  // Marks the sound stream ended in every state, then the base behaviour.
  HRESULT EndOfStream() override;
  HRESULT DoRenderSample(MediaSample& sample) override;
  // E_INVALIDARG for another format type than FORMAT_WaveFormatEx; E_FAIL
  // for another major type than audio, another subtype than PCM, or a wave
  // format other than PCM, one channel, 8000 Hz, 8 bits.
  HRESULT CheckMediaType(const MediaType& type) override;
  // `blockBytes`, when it is set.
  HRESULT GetAllocatorRequirements(uint32_t* bufferBytes) override;

  // The size of the blocks to be handed on, so that they end where the
  // sink's units of sound end; 0 for any size.
  uint32_t blockBytes = 0;

 private:
  SoundSink& sound_;
};

}  // namespace tallowick
