// A whole file decoded through the graph into recording sinks, for the tests
// that look at what the streaming threads delivered.
#pragma once

#include <cstdint>
#include <string>

#include "intake/decode_graph.h"
#include "intake/recording_sinks.h"

namespace tallowick::testing {

// What `Open` found in the file.
struct Opened {
  bool opened = false;
  bool hasAudio = false;
  bool frameFormat = false;
  int64_t frameDuration = 0;
  PixelAspect pixelAspect;
};

// Decodes the file at `path` into the two sinks, in the decoder's own
// planes or, with `rgbOnly`, in 24-bit RGB, the sound in blocks of
// `soundBlockBytes` (0: the renderer's own size), leaving out the pictures
// that make no frame by `rule` where that changes no frame (with no rule,
// none); gives what `Open` found, `opened` false when the graph could not be
// made or the file not opened.
inline Opened DecodeFile(const std::string& path, bool rgbOnly, PictureSink& pictures,
                         RecordingSoundSink& sound, uint32_t soundBlockBytes = 0,
                         const FrameRule& rule = {}) {
  Opened result;
  DecodeGraph graph;
  graph.AttachSinks(pictures, sound, soundBlockBytes);
  graph.rgbPicturesOnly = rgbOnly;
  if (!graph.Create().ok() || !graph.Open(path, MEDIASUBTYPE_RGB24).ok()) return result;
  result = {true, graph.hasAudio, graph.frameFormat, graph.frameDuration, graph.pixelAspect};
  graph.LeaveOutUnshownPictures(rule);
  graph.RunToCompletion();
  graph.Teardown();
  return result;
}

}  // namespace tallowick::testing
