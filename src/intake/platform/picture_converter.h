// Converts decoded pictures to the layout that a picture branch delivers:
// another pixel format, rows bottom-up and padded, the picture turned.
#pragma once

#include <cstdint>
#include <vector>

#include "intake/platform/delivery_format.h"
#include "intake/platform/ffmpeg_owners.h"

namespace tallowick {

class PictureConverter {
 public:
  explicit PictureConverter(const PictureDelivery& delivery)
      : delivery_(delivery), target_(av_frame_alloc()) {}

  // Writes `frame` into `destination`, `delivery.bytes` long and followed
  // by 64 bytes that the scaler may overwrite. A frame of
  // another size than the stream's is scaled to it. False when FFmpeg
  // cannot convert it.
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
