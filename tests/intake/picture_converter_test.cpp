// The picture converter against FFmpeg's scaler writing into rows with
// plenty of room: every delivered row holds exactly the pixels of its row
// of the picture, whatever the width and the row order.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "intake/pictures/picture_converter.h"
#include "intake/reading/ffmpeg_owners.h"

namespace tallowick {
namespace {

// The seed comes from the size alone, so cases of one size and format convert the same noise and
// differ only in row order or rotation. The caller owns the frame.
FrameOwner NoisePicture(int width, int height, AVPixelFormat format) {
  FrameOwner frame(av_frame_alloc());
  frame->width = width;
  frame->height = height;
  frame->format = format;
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  std::mt19937 noise(static_cast<unsigned>(width * 7919 + height));
  // Fills whole buffers, the padding after each row included, so pixels read from beyond the width
  // would be noise as well. The loop ends at the first plane without a buffer: NV12 has two, 4:2:0
  // three.
  for (int plane = 0; plane < 4 && frame->buf[plane] != nullptr; ++plane) {
    for (size_t i = 0; i < frame->buf[plane]->size; ++i) {
      frame->buf[plane]->data[i] = static_cast<uint8_t>(noise());
    }
  }
  return frame;
}

// The picture in 24-bit blue-green-red, top row first, rows far apart.
std::vector<uint8_t> ReferenceRows(const AVFrame& frame, int stride) {
  ScalerOwner scaler(sws_getContext(
      frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
      frame.height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr));
  EXPECT_NE(scaler, nullptr);
  // Uses the frame's own colour matrix with limited-range input. Brightness 0 and 1 << 16, which
  // is 1.0 in 16.16 fixed point, for contrast and saturation leave the values unadjusted.
  sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(frame.colorspace), 0,
                           sws_getCoefficients(SWS_CS_DEFAULT), 0, 0, 1 << 16, 1 << 16);
  // One row more than the picture has, so that a write running past the end of the last row still
  // lands inside the buffer.
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * (frame.height + 1));
  uint8_t* planes[4] = {rows.data()};
  int linesizes[4] = {stride};
  EXPECT_EQ(sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, linesizes),
            frame.height);
  return rows;
}

struct ConversionCase {
  const char* what;
  int width;
  int height;
  AVPixelFormat format;
  bool bottomUp;
  int rotation;
};

TEST(PictureConverter, EveryRowHoldsItsOwnPixelsWhateverTheWidth) {
  const ConversionCase cases[] = {
      {"4:2:0, a whole number of 16-pixel blocks", 320, 240, AV_PIX_FMT_YUV420P, true, 0},
      {"4:2:0, 426 wide, bottom-up", 426, 240, AV_PIX_FMT_YUV420P, true, 0},
      {"4:2:0, 426 wide, top-down", 426, 240, AV_PIX_FMT_YUV420P, false, 0},
      {"4:2:0, 854 wide, three pad bytes a row", 854, 130, AV_PIX_FMT_YUV420P, true, 0},
      {"NV12, 102 wide", 102, 200, AV_PIX_FMT_NV12, true, 0},
      {"4:2:0, 426 wide, upside down", 426, 240, AV_PIX_FMT_YUV420P, true, 180},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.what);
    FrameOwner frame = NoisePicture(c.width, c.height, c.format);
    PictureDelivery delivery;
    delivery.format = AV_PIX_FMT_BGR24;
    delivery.width = c.width;
    delivery.height = c.height;
    delivery.bottomUp = c.bottomUp;
    delivery.rowAlignment = 4;
    delivery.rotation = c.rotation;
    delivery.bytes =
        static_cast<size_t>(av_image_get_buffer_size(AV_PIX_FMT_BGR24, c.width, c.height, 4));
    // A row the converter leaves unwritten keeps 0xEE and so is counted as wrong against the
    // noise.
    std::vector<uint8_t> delivered(delivery.bytes + 64, 0xEE);
    PictureConverter converter(delivery);
    ASSERT_TRUE(converter.Convert(*frame, delivered.data()));

    // At least 64 spare bytes follow each row: 426 pixels take 1278 bytes, rounded up to 1280, and
    // the stride is 1344.
    const int referenceStride = FFALIGN(c.width * 3, 64) + 64;
    const std::vector<uint8_t> reference = ReferenceRows(*frame, referenceStride);
    // Must match the row alignment of 4 asked for above: 1278 bytes become 1280. Bottom-up, visual
    // row 0 of 240 then starts at byte 239 * 1280.
    const int stride = FFALIGN(c.width * 3, 4);
    int wrongRows = 0;
    for (int y = 0; y < c.height; ++y) {
      // Visual row y of the delivered picture, and the picture row it shows.
      const uint8_t* row =
          delivered.data() + static_cast<size_t>(c.bottomUp ? c.height - 1 - y : y) * stride;
      // Half a turn reverses both rows and columns: at 426x240 the top left pixel shown is row
      // 239, column 425 of the picture.
      const int shown = c.rotation == 180 ? c.height - 1 - y : y;
      const uint8_t* expected = reference.data() + static_cast<size_t>(shown) * referenceStride;
      bool same = true;
      for (int x = 0; x < c.width && same; ++x) {
        const int from = c.rotation == 180 ? c.width - 1 - x : x;
        // Only the three bytes of each pixel are compared; the padding at the row's end may hold
        // anything.
        same = std::memcmp(row + 3 * x, expected + 3 * from, 3) == 0;
      }
      if (!same) ++wrongRows;
    }
    EXPECT_EQ(wrongRows, 0);
  }
}

}  // namespace
}  // namespace tallowick
