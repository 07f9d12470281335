// A movie made in the test's own process, wired as a conversion run wires
// its decoding graph, interleaver, frame scaler and movie writer, with
// choices a run does not offer: pictures only as 24-bit RGB, or every
// picture decoded.
#pragma once

#include <cstdint>
#include <string>

#include "pipeline/interleaver.h"

namespace tallowick {

struct WiredMovieChoices {
  int32_t width = 320;
  int32_t height = 240;
  // The pictures stretched over the movie's size (/a: false).
  bool adjustSize = true;
  int32_t fps = 30;
  // The movie's thumbnail time; the thumbnail itself is not written.
  uint32_t thumbnailTime = noThumbnailTime;
  // The pictures in 24-bit RGB, never in the decoder's planes.
  bool rgbPicturesOnly = false;
  // The stamps bounded by the lengths the file declares, as a run bounds them.
  bool boundTimeStamps = false;
  // The pictures that make no frame left out of decoding.
  bool leaveOutUnshownPictures = false;
};

// The movie of `input` into the file at `path`, at quality 75, smoothed,
// every picture decoded whole (the graph is not told the canvas). True when
// it was written whole.
bool MakeWiredMovie(const std::string& input, const std::string& path,
                    const WiredMovieChoices& choices);

}  // namespace tallowick
