// Turns the input file into two streams of decoded samples: pictures in
// 24-bit RGB to a PictureSink and sound in 8000 Hz 8-bit mono PCM to a
// SoundSink, each on its own streaming thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/sample_sinks.h"
#include "intake/audio_capture_renderer.h"
#include "intake/capture_renderer.h"
#include "intake/platform/base_filter.h"
#include "intake/platform/graph_interfaces.h"
#include "intake/platform/guid.h"

namespace tallowick {

class DecodeGraph {
 public:
  DecodeGraph() = default;
  ~DecodeGraph() { Teardown(); }
  DecodeGraph(const DecodeGraph&) = delete;
  DecodeGraph& operator=(const DecodeGraph&) = delete;

  // Where the renderers hand their samples; set before `Open`.
  void AttachSinks(PictureSink& pictures, SoundSink& sound);
  // Makes the filter graph manager; fails on a created record.
  bool Create();
  // Builds the picture branch (required) and the sound branch (when the
  // input has sound that can be decoded) from the file at `path`.
  bool Open(const std::string& path, const Guid& requestedSubtype);
  // Returns when decoding is over.
  void RunToCompletion();
  // Stops the renderers and releases the graph with every filter and
  // streaming thread. Safe on an empty record and more than once.
  void Teardown();

  // The record.
  bool created = false;
  std::shared_ptr<GraphBuilder> graphBuilder;
  std::shared_ptr<MediaFilter> mediaFilter;
  std::shared_ptr<MediaControl> mediaControl;
  std::shared_ptr<MediaEvent> mediaEvent;
  std::shared_ptr<MediaSeeking> mediaSeeking;
  std::shared_ptr<BaseFilter> sourceFilter;
  // Owned by the graph once added to it.
  std::weak_ptr<CaptureRenderer> videoRenderer;
  std::weak_ptr<AudioCaptureRenderer> audioRenderer;
  bool frameFormat = false;
  int64_t frameDuration = 0;  // 100-ns units
  bool hasAudio = false;

 private:
  PictureSink* pictureSink_ = nullptr;
  SoundSink* soundSink_ = nullptr;
};

}  // namespace tallowick
