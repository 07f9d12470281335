// The streaming of one branch of the graph while it runs: reading its stream
// of the input file, decoding, converting to the agreed type and delivering
// the samples to the input pin at the end of the branch, then its end of
// stream.
#pragma once

namespace tallowick {

class StreamWorker {
 public:
  virtual ~StreamWorker() = default;
  // Starts the streaming threads.
  virtual void Start() = 0;
  // Stops the streaming threads early, if they still run, and joins them.
  // The end of stream is delivered in any case.
  virtual void Stop() = 0;
};

}  // namespace tallowick
