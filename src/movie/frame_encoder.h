// What the movie writer uses to turn one image into one JPEG stream, and
// what makes further encoders for frames encoded side by side.
#pragma once

#include <memory>

#include "common/encoded_stream.h"
#include "common/pictures/frame_image.h"

namespace tallowick {

class FrameEncoder {
 public:
  virtual ~FrameEncoder() = default;
  // Encodes one complete JPEG stream of `image` into `stream`, which then
  // holds it and nothing else; false when nothing could be encoded. With
  // `rowsReady` the image may still be being drawn: each row is waited for
  // before it is read, top row first. May throw std::bad_alloc when the
  // memory for the stream cannot be had.
  virtual bool EncodeFrame(const FrameImage& image, int quality, RowReadiness* rowsReady,
                           EncodedStream& stream) = 0;
};

// One frame whose image is made where the frame is encoded: on the thread
// that encodes it, with what belongs to that thread.
class FrameJob {
 public:
  virtual ~FrameJob() = default;
  // Makes the image and encodes it with `encoder` into `stream`; false when
  // nothing could be encoded. `worker` numbers the thread that calls, so that
  // the job may use what is that thread's alone: no two calls with the same
  // number run at once. May throw std::bad_alloc.
  virtual bool Encode(FrameEncoder& encoder, unsigned worker, EncodedStream& stream) = 0;
};

// Makes encoders that each encode on a thread of its own beside the others:
// the same image and quality give the same stream from every one of them.
class FrameEncoderMaker {
 public:
  virtual ~FrameEncoderMaker() = default;
  // A new encoder, owned by the caller; may be called on any thread, and
  // may throw what the standard library throws when memory is short.
  virtual std::unique_ptr<FrameEncoder> MakeEncoder() = 0;
};

}  // namespace tallowick
