// Turns the input file into two streams of decoded samples: pictures (in
// the decoder's own YCbCr planes where it makes such, otherwise in
// 24-bit RGB) to a PictureSink and sound in 8000 Hz 8-bit mono PCM to a
// SoundSink, each on its own streaming thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/frame_slot.h"
#include "common/pictures/pixel_aspect.h"
#include "common/sample_sinks.h"
#include "common/status.h"
#include "intake/audio_capture_renderer.h"
#include "intake/capture_renderer.h"
#include "intake/decoding/reduced_decoding.h"
#include "intake/graph/base_filter.h"
#include "intake/graph/filter_graph.h"
#include "intake/graph/guid.h"

namespace tallowick {

class DecodeGraph {
 public:
  DecodeGraph() = default;
  ~DecodeGraph() { Teardown(); }
  DecodeGraph(const DecodeGraph&) = delete;
  DecodeGraph& operator=(const DecodeGraph&) = delete;

  // Where the renderers hand their samples, and the size of the sound
  // blocks (positive; 0 for any size), so that blocks end where the sink's
  // units of sound end; set before `Open`.
  void AttachSinks(PictureSink& pictures, SoundSink& sound, uint32_t soundBlockBytes = 0);
  // Makes the filter graph manager; fails on a created record
  // (`decodingNotReady`).
  Status Create();
  // Builds the picture branch (required) and the sound branch (when the
  // input has sound that can be decoded) from the file at `path`. Not ok
  // when it cannot: the input not opened or no media (with FFmpeg's error
  // code), no picture stream, or a step of the graph refused.
  Status Open(const std::string& path, const Guid& requestedSubtype);
  // After `Open`, before `RunToCompletion`: the pictures that make no frame
  // of a movie of `rule` are left out of decoding where that changes no
  // frame; otherwise every picture is decoded.
  void LeaveOutUnshownPictures(const FrameRule& rule);
  // Returns when decoding is over.
  void RunToCompletion();
  // Stops the renderers and releases the graph with every filter and
  // streaming thread. Safe on an empty record and more than once.
  void Teardown();

  // The record.
  bool created = false;
  // The filter graph manager, by the face each step uses; one object.
  std::shared_ptr<FilterGraph> graphBuilder;
  std::shared_ptr<FilterGraph> mediaFilter;
  std::shared_ptr<FilterGraph> mediaControl;
  std::shared_ptr<FilterGraph> mediaEvent;
  std::shared_ptr<FilterGraph> mediaSeeking;
  std::shared_ptr<BaseFilter> sourceFilter;
  // Owned by the graph once added to it.
  std::weak_ptr<CaptureRenderer> videoRenderer;
  std::weak_ptr<AudioCaptureRenderer> audioRenderer;
  bool frameFormat = false;
  int64_t frameDuration = 0;  // 100-ns units
  bool hasAudio = false;
  // Set before `Open`: pictures in 24-bit RGB only, never in YCbCr planes.
  bool rgbPicturesOnly = false;
  // Set before `Open`: what the pictures are drawn on, for decoding no more
  // of them than it shows (intake/decoding/reduced_decoding.h); with no
  // size, every picture is decoded whole.
  PictureCanvas pictureCanvas;
  // After `Open`: the shape of the pictures' pixels as shown.
  PixelAspect pixelAspect;
  // After `Open`: the pictures' size in pixels as shown, turned upright (as
  // decoded for the canvas, which may be a reduced size of the same shape).
  int32_t shownWidth = 0;
  int32_t shownHeight = 0;
  // The input's length as the file gives it, in 100-ns units, from `Open`;
  // 0 when the file does not say.
  int64_t mediaLength = 0;
  // From `Open`: where the file's header says that the picture stream and
  // the sound stream end (100-ns units from its start); 0 where it does not
  // say.
  int64_t declaredPictureLength = 0;
  int64_t declaredSoundLength = 0;
  // When the input was recorded, from its creation time tag, in
  // microseconds since 1970 UTC, from `Open`; none when the file does not
  // say.
  std::optional<int64_t> recordingTime;

 private:
  PictureSink* pictureSink_ = nullptr;
  SoundSink* soundSink_ = nullptr;
  uint32_t soundBlockBytes_ = 0;
};

}  // namespace tallowick
