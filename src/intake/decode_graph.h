// Turns the input file into two streams of decoded samples: pictures in
// 24-bit RGB to a PictureSink and sound in 8000 Hz 8-bit mono PCM to a
// SoundSink, each on its own streaming thread.
#pragma once

#include <string>

#include "common/sample_sinks.h"
#include "intake/platform/guid.h"

namespace tallowick {

class DecodeGraph {
 public:
  ~DecodeGraph() { Teardown(); }

  // Where the renderers hand their samples; set before `Open`.
  void AttachSinks(PictureSink& pictures, SoundSink& sound);
  bool Create();
  bool Open(const std::string& path, const Guid& requestedSubtype);
  // Returns when decoding is over.
  void RunToCompletion();
  // Safe on an empty record and more than once.
  void Teardown();

  // ... (defined by the implementation)
};

}  // namespace tallowick
