// The drawing from YCbCr planes beside the drawing from RGB pictures made by
// libswscale, on clips decoded by FFmpeg: canvases as close as the eye can
// tell (PSNR), and flat colours as the ffmpeg tool converts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include "common/pictures/bitmap_types.h"
#include "intake/pictures/picture_converter.h"
#include "intake/reading/ffmpeg_owners.h"
#include "scaler/bgr_drawing/area_stretch.h"
#include "scaler/planar_drawing/planar_area_stretch.h"
#include "support/file_contents.h"
#include "support/process_runner.h"
#include "support/psnr.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::RunShell;
using testing::TemporaryFolder;

// Every decoded picture of the video stream of `path`, decoded on the
// calling thread alone.
std::vector<FrameOwner> DecodePictures(const std::string& path) {
  std::vector<FrameOwner> pictures;
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return pictures;
  }
  FormatContextOwner input(opened);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) {
    ADD_FAILURE() << "no stream information in " << path;
    return pictures;
  }
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (stream < 0 || codec == nullptr) {
    ADD_FAILURE() << "no video stream in " << path;
    return pictures;
  }
  CodecContextOwner decoder(avcodec_alloc_context3(codec));
  PacketOwner packet(av_packet_alloc());
  FrameOwner frame(av_frame_alloc());
  if (!decoder || !packet || !frame ||
      avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar) < 0) {
    ADD_FAILURE() << "cannot set up the decoder";
    return pictures;
  }
  decoder->thread_count = 1;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    ADD_FAILURE() << "cannot open the decoder";
    return pictures;
  }
  const auto receive = [&]() {
    for (;;) {
      const int result = avcodec_receive_frame(decoder.get(), frame.get());
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      if (result < 0) return false;
      pictures.emplace_back(av_frame_clone(frame.get()));
      av_frame_unref(frame.get());
      if (!pictures.back()) return false;
    }
  };
  for (;;) {
    const int read = av_read_frame(input.get(), packet.get());
    if (read == AVERROR_EOF) break;
    if (read < 0) {
      ADD_FAILURE() << "cannot read " << path;
      return pictures;
    }
    const bool ours = packet->stream_index == stream;
    const int sent = ours ? avcodec_send_packet(decoder.get(), packet.get()) : 0;
    av_packet_unref(packet.get());
    if (sent < 0 || !receive()) {
      ADD_FAILURE() << "cannot decode " << path;
      return pictures;
    }
  }
  if (avcodec_send_packet(decoder.get(), nullptr) < 0 || !receive())
    ADD_FAILURE() << "cannot drain the decoder";
  return pictures;
}

// The view of a decoded 8-bit YCbCr frame, with the colour matrix that
// libswscale takes for it (BT.601 unless the frame says BT.709).
bool ViewOf(const AVFrame& frame, PlanarPicture& picture) {
  switch (frame.format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
      picture.format.storage.layout = ChromaLayout::yuv420;
      break;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
      picture.format.storage.layout = ChromaLayout::yuv422;
      break;
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
      picture.format.storage.layout = ChromaLayout::yuv444;
      break;
    case AV_PIX_FMT_NV12:
      picture.format.storage.layout = ChromaLayout::nv12;
      break;
    default:
      return false;
  }
  picture.SetPlanes(frame.data, frame.linesize);
  picture.width = frame.width;
  picture.height = frame.height;
  picture.format.colours.matrix =
      frame.colorspace == AVCOL_SPC_BT709 ? ColourMatrix::bt709 : ColourMatrix::bt601;
  const bool jpegFormat = frame.format == AV_PIX_FMT_YUVJ420P ||
                          frame.format == AV_PIX_FMT_YUVJ422P ||
                          frame.format == AV_PIX_FMT_YUVJ444P;
  picture.format.colours.range = frame.color_range == AVCOL_RANGE_JPEG || jpegFormat
                                     ? ColourRange::full
                                     : ColourRange::limited;
  return true;
}

using CanvasBytes = std::vector<uint8_t>;

// The canvas drawn from the planes.
CanvasBytes PlanarCanvas(const PlanarPicture& picture, int32_t width, int32_t height) {
  CanvasBytes pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  PlanarAreaStretch stretch;
  stretch.Prepare(picture, width, height, 1);
  stretch.DrawRows(picture, CanvasPixels{pixels.data(), width, height}, 0, height, 0);
  return pixels;
}

// The canvas drawn as the converter draws it today: the frame turned into a
// 24-bit bottom-up picture at its own size by the intake's converter, then
// smoothed.
CanvasBytes RgbCanvas(const AVFrame& frame, int32_t width, int32_t height) {
  PictureDelivery delivery;
  delivery.format = AV_PIX_FMT_BGR24;
  delivery.width = frame.width;
  delivery.height = frame.height;
  delivery.bottomUp = true;
  delivery.rowAlignment = 4;
  const int32_t stride = DibRowStride(frame.width, 24);
  delivery.bytes = static_cast<size_t>(stride) * static_cast<size_t>(frame.height);
  std::vector<uint8_t> bits(delivery.bytes + 64);
  PictureConverter converter(delivery);
  CanvasBytes pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  if (!converter.Convert(frame, bits.data())) {
    ADD_FAILURE() << "libswscale cannot convert the frame";
    return pixels;
  }
  SourcePicture source;
  source.bits = bits.data();
  source.width = frame.width;
  source.height = frame.height;
  source.stride = stride;
  AreaStretch stretch;
  stretch.Prepare(source.width, source.height, width, height, 1);
  stretch.DrawRows(source, CanvasPixels{pixels.data(), width, height}, 0, height, 0);
  return pixels;
}

std::string MatrixName(ColourMatrix matrix) {
  return matrix == ColourMatrix::bt709 ? "bt709" : "bt601";
}
std::string RangeName(ColourRange range) { return range == ColourRange::full ? "full" : "limited"; }

class PlanarQualityTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_ERROR); }

  TemporaryFolder folder_;
};

struct Clip {
  const char* name;
  std::string source;   // lavfi graph
  std::string filters;  // to the coded picture
  std::string tags;     // colour tags for the encoder
  ColourMatrix matrix;  // as the decoded frames must say
  ColourRange range;
};

// Three pictures of each clip at canvas sizes that halve, shrink by
// fractions and enlarge: every canvas within 40 dB of the RGB path's.
TEST_F(PlanarQualityTest, CanvasesMatchTheRgbPathOnDecodedClips) {
  const Clip clips[] = {
      {"testsrc2", "testsrc2=s=640x480:r=10", "format=yuv420p", "", ColourMatrix::bt601,
       ColourRange::limited},
      {"smptebars", "smptebars=s=640x480:r=10",
       "scale=out_color_matrix=bt709:out_range=limited,format=yuv420p",
       "-colorspace bt709 -color_primaries bt709 -color_trc bt709", ColourMatrix::bt709,
       ColourRange::limited},
      {"mandelbrot", "mandelbrot=s=640x480:r=10",
       "gblur=sigma=1.5,scale=out_range=full,format=yuv420p", "-color_range pc",
       ColourMatrix::bt601, ColourRange::full},
      {"life",
       "life=s=640x480:r=10:seed=7:mold=10:ratio=0.5:life_color=#00ff00:death_color=#aa0044",
       "gblur=sigma=2,scale=out_color_matrix=bt709:out_range=full,format=yuv420p",
       "-colorspace bt709 -color_range pc", ColourMatrix::bt709, ColourRange::full},
  };
  const std::pair<int32_t, int32_t> canvases[] = {{320, 240}, {176, 144}, {800, 600}, {1280, 720}};
  for (const Clip& clip : clips) {
    SCOPED_TRACE(clip.name);
    const std::string path = folder_.File(std::string(clip.name) + ".mp4");
    ASSERT_TRUE(RunShell("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i '" +
                         clip.source + "' -frames:v 3 -vf '" + clip.filters + "' " + clip.tags +
                         " -c:v libx264 -preset ultrafast -qp 12 '" + path + "'"));
    const std::vector<FrameOwner> pictures = DecodePictures(path);
    ASSERT_EQ(pictures.size(), 3u);
    double worst = INFINITY;
    for (const FrameOwner& frame : pictures) {
      PlanarPicture picture;
      ASSERT_TRUE(ViewOf(*frame, picture))
          << av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
      ASSERT_EQ(picture.format.colours.matrix, clip.matrix);
      ASSERT_EQ(picture.format.colours.range, clip.range);
      for (const auto& [width, height] : canvases) {
        const double psnr =
            testing::Psnr(PlanarCanvas(picture, width, height), RgbCanvas(*frame, width, height));
        EXPECT_GE(psnr, 40.0) << width << "x" << height;
        worst = std::min(worst, psnr);
      }
    }
    std::printf("%s (%s, %s): worst PSNR %.2f dB\n", clip.name, MatrixName(clip.matrix).c_str(),
                RangeName(clip.range).c_str(), worst);
  }
}

// Flat patches, each a whole number of chroma samples wide, coded by the
// ffmpeg tool with each matrix and range and converted back by it to 24-bit
// pixels with its exact rounding: every canvas pixel inside a patch, drawn
// at the picture's size and at half of it, within 2 levels of the tool's.
// The tool's default conversion (the fast one libswscale takes without
// accurate rounding, as the RGB path does) is itself up to 2.6 levels off
// the exact value on some of these colours; the worst difference from it is
// shown beside.
TEST_F(PlanarQualityTest, FlatColoursMatchTheFfmpegToolsConversion) {
  const char* colours[] = {"red",      "0x00FF00", "blue",     "white",   "black",  "0x808080",
                           "0xFF8000", "0xE0B090", "cyan",     "magenta", "yellow", "0x204060",
                           "0x10F0A0", "0xC02040", "0x7F7F00", "0x3050D0"};
  constexpr int32_t patch = 16;
  const int32_t count = static_cast<int32_t>(sizeof(colours) / sizeof(colours[0]));
  const int32_t width = patch * count, height = patch;
  std::string sources, labels;
  for (int32_t i = 0; i < count; ++i) {
    sources += "color=c=" + std::string(colours[i]) + ":s=16x16:d=1[p" + std::to_string(i) + "];";
    labels += "[p" + std::to_string(i) + "]";
  }
  for (const ColourMatrix matrix : {ColourMatrix::bt601, ColourMatrix::bt709}) {
    for (const ColourRange range : {ColourRange::limited, ColourRange::full}) {
      const std::string name = MatrixName(matrix) + "_" + RangeName(range);
      SCOPED_TRACE(name);
      const std::string coded = folder_.File(name + ".yuv");
      ASSERT_TRUE(RunShell("ffmpeg -nostdin -hide_banner -loglevel error -y -filter_complex '" +
                           sources + labels + "hstack=inputs=" + std::to_string(count) +
                           ",format=rgb24,scale=out_color_matrix=" + MatrixName(matrix) +
                           ":out_range=" + RangeName(range) +
                           ",format=yuv420p' -frames:v 1 -f rawvideo '" + coded + "'"));
      // The tool's conversion back with `flags` (none: its default).
      const auto toolsPixels = [&](const std::string& flags) {
        const std::string decoded = folder_.File(name + flags + ".bgr");
        EXPECT_TRUE(
            RunShell("ffmpeg -nostdin -hide_banner -loglevel error -y -f rawvideo "
                     "-pix_fmt yuv420p -s " +
                     std::to_string(width) + "x" + std::to_string(height) + " -i '" + coded +
                     "' -vf 'scale=in_color_matrix=" + MatrixName(matrix) +
                     ":in_range=" + RangeName(range) + (flags.empty() ? "" : ":flags=" + flags) +
                     ",format=bgr24' -f rawvideo '" + decoded + "'"));
        return testing::ReadFileBytes(decoded);
      };
      const std::vector<uint8_t> planes = testing::ReadFileBytes(coded);
      const std::vector<uint8_t> exact = toolsPixels("accurate_rnd+full_chroma_int");
      const std::vector<uint8_t> fast = toolsPixels("");
      const size_t lumaBytes = static_cast<size_t>(width) * height;
      ASSERT_EQ(planes.size(), lumaBytes * 3 / 2);
      ASSERT_EQ(exact.size(), lumaBytes * 3);
      ASSERT_EQ(fast.size(), lumaBytes * 3);
      PlanarPicture picture;
      picture.luma = planes.data();
      picture.lumaStride = width;
      picture.cb = planes.data() + lumaBytes;
      picture.cbStride = width / 2;
      picture.cr = picture.cb + lumaBytes / 4;
      picture.crStride = width / 2;
      picture.width = width;
      picture.height = height;
      picture.format.colours.matrix = matrix;
      picture.format.colours.range = range;
      int worst = 0, worstFromFast = 0;
      for (const int32_t scale : {1, 2}) {
        const int32_t canvasWidth = width / scale, canvasHeight = height / scale;
        const CanvasBytes canvas = PlanarCanvas(picture, canvasWidth, canvasHeight);
        // Four picture pixels in from each edge of a patch, where the tool's
        // chroma filters reach no other patch.
        const int32_t margin = 4 / scale;
        for (int32_t Y = margin; Y < canvasHeight - margin; ++Y) {
          for (int32_t X = 0; X < canvasWidth; ++X) {
            const int32_t inPatch = X % (patch / scale);
            if (inPatch < margin || inPatch >= patch / scale - margin) continue;
            const uint8_t* ours =
                canvas.data() + (static_cast<size_t>(canvasHeight - 1 - Y) * canvasWidth + X) * 3;
            const size_t theirs = (static_cast<size_t>(Y * scale) * width + X * scale) * 3;
            for (int c = 0; c < 3; ++c) {
              const int difference = std::abs(ours[c] - exact[theirs + c]);
              worst = std::max(worst, difference);
              worstFromFast = std::max(worstFromFast, std::abs(ours[c] - fast[theirs + c]));
              ASSERT_LE(difference, 2)
                  << colours[X / (patch / scale)] << " at " << X << "," << Y << " channel " << c
                  << ": " << +ours[c] << " against " << +exact[theirs + c];
            }
          }
        }
      }
      std::printf("flat colours, %s: worst difference %d (%d from the tool's default)\n",
                  name.c_str(), worst, worstFromFast);
    }
  }
}

}  // namespace
}  // namespace tallowick
