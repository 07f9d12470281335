// The streaming of one branch while the graph runs: reading its stream,
// decoding, converting to the agreed type and delivering the samples to the
// input pin at the end of the branch, then its end of stream.
#pragma once

#include <memory>

#include "intake/platform/guid.h"
#include "intake/platform/media_type.h"

namespace tallowick {

class InputPin;

class StreamWorker {
 public:
  virtual ~StreamWorker() = default;
  // Stops the streaming threads early, if they still run, and joins them.
  // The end of stream is delivered in any case.
  virtual void Stop() = 0;
};

// Starts streaming `agreed` (the type of the branch's last connection) to
// `target`. `timeFormat` says what the media times of pictures count.
// Every branch ends with an end of stream, at once when nothing can be
// streamed.
std::unique_ptr<StreamWorker> StartStreamWorker(std::shared_ptr<InputPin> target,
                                                const MediaType& agreed, const Guid& timeFormat);

}  // namespace tallowick
