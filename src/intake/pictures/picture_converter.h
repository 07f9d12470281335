// Converts decoded pictures to the layout that a picture branch delivers:
// another pixel format, rows bottom-up and padded, the picture turned.
#pragma once

#include <cstdint>
#include <vector>

#include "common/pictures/ycbcr_picture.h"
#include "intake/decoding/reduced_decoding.h"
#include "intake/reading/ffmpeg_owners.h"

namespace tallowick {

// The layout of the pictures a picture branch delivers: converted pictures
// in buffers of their own, or the decoder's own YCbCr planes.
struct PictureDelivery {
  AVPixelFormat format = AV_PIX_FMT_NONE;
  // The picture as delivered: after any turn for converted pictures, as
  // stored for planes; the size the decoder makes them at with `decoding`.
  int width = 0;
  int height = 0;
  // What the decoder spares: pictures made smaller than the stream's, the
  // in-loop filter of unreferenced pictures (reduced_decoding.h).
  ReducedDecoding decoding;
  // Rows stored from the bottom up, as device-independent bitmaps are.
  bool bottomUp = false;
  // Each row starts on a multiple of this many bytes.
  int rowAlignment = 1;
  // Clockwise turn that shows the decoded picture upright: 0, 90, 180 or
  // 270. Applied by the converter (packed 24-bit rows only; the turn of
  // planes is in their format).
  int rotation = 0;
  // The bytes of a picture (of planes without row padding).
  size_t bytes = 0;
  // The decoder's own frames are held, not converted: YCbCr planes of
  // `format` in `planesFormat`, its content peak the brightest light as the
  // file says it (frames that come otherwise are brought to that, see
  // decoder_planes.h).
  bool planes = false;
  YCbCrFormat planesFormat;
};

// A scaler of FFmpeg's from frames of `source`'s size and format to
// `width` x `height` pixels in `format`, with `flags` and, for large
// pictures, slice threads so that converting one keeps pace with decoding
// the next (as many as the system lets start); null when FFmpeg cannot make
// it.
ScalerOwner MakeScaler(const AVFrame& source, int width, int height, AVPixelFormat format,
                       int flags);

class PictureConverter {
 public:
  explicit PictureConverter(const PictureDelivery& delivery)
      : delivery_(delivery), target_(av_frame_alloc()) {}

  // Bytes after a delivered picture that the conversion may overwrite.
  static constexpr size_t slackBytes = 64;

  // Writes `frame` into `destination`, `delivery.bytes` long and followed
  // by `slackBytes` that the conversion may overwrite. A frame of another
  // size than the stream's is scaled to it. False when FFmpeg cannot
  // convert it.
  bool Convert(const AVFrame& frame, uint8_t* destination);

 private:
  bool PrepareScaler(const AVFrame& frame, int width, int height);
  bool Scale(const AVFrame& frame, uint8_t* destination, int width, int height, int rowAlignment,
             bool flip);
  bool ScaleInto(const AVFrame& frame, uint8_t* const planes[4], const int linesizes[4],
                 size_t bytes, int width, int height, bool flip);
  void MirrorRows(uint8_t* picture, int stride) const;
  void TurnQuarter(const uint8_t* upright, uint8_t* destination) const;

  PictureDelivery delivery_;
  ScalerOwner scaler_;
  int scalerWidth_ = 0;
  int scalerHeight_ = 0;
  int scalerFormat_ = -1;
  int scalerColourSpace_ = -1;
  int scalerRange_ = -1;
  // The scaler's view of the buffer being written.
  FrameOwner target_;
  // The picture before a quarter turn, top-down.
  std::vector<uint8_t> upright_;
  // Rows with room for the scaler's whole blocks.
  std::vector<uint8_t> roomy_;
};

}  // namespace tallowick
