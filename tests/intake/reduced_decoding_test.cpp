// Pictures decoded no larger than their canvas needs: which streams the
// decoder makes smaller or filters less for which canvas, and what the graph
// then hands on for real files.
#include "intake/decoding/reduced_decoding.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "intake/decode_graph.h"
#include "recording_sinks.h"
#include "support/display_rotation.h"
#include "support/process_runner.h"
#include "support/temporary_folder.h"
#include "test_media.h"

namespace tallowick {
namespace {

using testing::RecordingPictureSink;
using testing::RecordingSoundSink;

struct ReducedStreamCase {
  const char* what;
  AVCodecID codec;
  int width;
  int height;
  int profile = FF_PROFILE_MJPEG_HUFFMAN_BASELINE_DCT;
  int bits = 8;
  AVFieldOrder fields = AV_FIELD_PROGRESSIVE;
  int rotation = 0;
};

struct RuleCase {
  ReducedStreamCase stream;
  PictureCanvas canvas;
  ReducedDecoding expected;
};

ReducedDecoding RuleFor(const ReducedStreamCase& stream, const PictureCanvas& canvas) {
  CodecParametersOwner parameters(avcodec_parameters_alloc());
  parameters->codec_type = AVMEDIA_TYPE_VIDEO;
  parameters->codec_id = stream.codec;
  parameters->width = stream.width;
  parameters->height = stream.height;
  parameters->profile = stream.profile;
  parameters->bits_per_raw_sample = stream.bits;
  parameters->field_order = stream.fields;
  return ReducedDecodingFor(*parameters, stream.rotation, canvas);
}

// The JPEG decoder makes the smallest picture (a quarter or an eighth) that
// still covers the canvas in both directions, its sides rounded up; H.264
// and HEVC filter only their referenced pictures once the canvas is three
// times smaller in each direction. Neither when the picture is drawn at its
// own size, nor where the decoder cannot.
TEST(ReducedDecodingRule, TheSmallestPictureThatStillCoversTheCanvas) {
  const PictureCanvas qvga{320, 240, true};
  const PictureCanvas unscaled{320, 240, false};
  const AVCodecID jpeg = AV_CODEC_ID_MJPEG;
  const AVCodecID h264 = AV_CODEC_ID_H264;
  const RuleCase cases[] = {
      // A half would still cover it, but spares nothing; a quarter is short.
      {{"720p Motion-JPEG", jpeg, 1280, 720}, qvga, {0, false}},
      {{"1080p Motion-JPEG", jpeg, 1920, 1080}, qvga, {2, false}},
      {{"2160p Motion-JPEG", jpeg, 3840, 2160}, qvga, {3, false}},
      {{"a quarter exactly the canvas", jpeg, 1280, 960}, qvga, {2, false}},
      {{"a quarter a column short", jpeg, 1276, 960}, qvga, {0, false}},
      {{"odd sides rounded up to the canvas", jpeg, 1277, 957}, qvga, {2, false}},
      {{"a quarter a row short", jpeg, 1280, 956}, qvga, {0, false}},
      {{"an eighth exactly the canvas", jpeg, 2560, 1920}, qvga, {3, false}},
      {{"drawn at its own size", jpeg, 3840, 2160}, unscaled, {0, false}},
      {{"a larger canvas", jpeg, 1920, 1080}, PictureCanvas{640, 480, true}, {0, false}},
      {{"no canvas known", jpeg, 3840, 2160}, PictureCanvas{}, {0, false}},
      {{"upright, shown turned", jpeg, 1080, 1920, FF_PROFILE_MJPEG_HUFFMAN_BASELINE_DCT, 8,
        AV_FIELD_PROGRESSIVE, 90},
       qvga,
       {2, false}},
      {{"upright, not turned", jpeg, 1080, 1920}, qvga, {0, false}},
      {{"progressive JPEG", jpeg, 1920, 1080, FF_PROFILE_MJPEG_HUFFMAN_PROGRESSIVE_DCT},
       qvga,
       {2, false}},
      {{"lossless JPEG", jpeg, 1920, 1080, FF_PROFILE_MJPEG_HUFFMAN_LOSSLESS}, qvga, {0, false}},
      {{"12-bit JPEG", jpeg, 1920, 1080, FF_PROFILE_MJPEG_HUFFMAN_EXTENDED_SEQUENTIAL_DCT, 12},
       qvga,
       {0, false}},
      {{"interlaced Motion-JPEG: a field's rows", jpeg, 1920, 1080,
        FF_PROFILE_MJPEG_HUFFMAN_BASELINE_DCT, 8, AV_FIELD_TT},
       qvga,
       {0, false}},
      {{"interlaced 2160p Motion-JPEG", jpeg, 3840, 2160, FF_PROFILE_MJPEG_HUFFMAN_BASELINE_DCT, 8,
        AV_FIELD_BB},
       qvga,
       {2, false}},
      {{"1080p H.264", h264, 1920, 1080, FF_PROFILE_UNKNOWN}, qvga, {0, true}},
      {{"H.264 three times the canvas", h264, 960, 720, FF_PROFILE_UNKNOWN}, qvga, {0, true}},
      {{"H.264 a little narrower", h264, 952, 720, FF_PROFILE_UNKNOWN}, qvga, {0, false}},
      {{"H.264 a little lower", h264, 960, 712, FF_PROFILE_UNKNOWN}, qvga, {0, false}},
      {{"H.264 drawn at its own size", h264, 1920, 1080, FF_PROFILE_UNKNOWN}, unscaled, {0, false}},
      {{"interlaced 1080 H.264: fields of 540 rows", h264, 1920, 1080, FF_PROFILE_UNKNOWN, 8,
        AV_FIELD_TT},
       qvga,
       {0, false}},
      {{"H.264 upright, shown turned", h264, 720, 1280, FF_PROFILE_UNKNOWN, 8, AV_FIELD_PROGRESSIVE,
        270},
       qvga,
       {0, true}},
      {{"H.264 upright, not turned", h264, 720, 1280, FF_PROFILE_UNKNOWN}, qvga, {0, false}},
      {{"2160p HEVC", AV_CODEC_ID_HEVC, 3840, 2160, FF_PROFILE_UNKNOWN, 10}, qvga, {0, true}},
      // MPEG-4 decodes reduced too, but its pictures refer to one another:
      // what one leaves out the next inherits.
      {{"1080p MPEG-4", AV_CODEC_ID_MPEG4, 1920, 1080, FF_PROFILE_UNKNOWN}, qvga, {0, false}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.stream.what);
    const ReducedDecoding reduced = RuleFor(c.stream, c.canvas);
    EXPECT_EQ(reduced.lowres, c.expected.lowres);
    EXPECT_EQ(reduced.referencesFilteredOnly, c.expected.referencesFilteredOnly);
    if (reduced.lowres > 0) {
      // Never below the canvas, as shown.
      const bool turned = c.stream.rotation == 90 || c.stream.rotation == 270;
      const int across = ReducedSide(turned ? c.stream.height : c.stream.width, reduced.lowres);
      const int down = ReducedSide(turned ? c.stream.width : c.stream.height, reduced.lowres);
      EXPECT_GE(across, c.canvas.width);
      EXPECT_GE(down, c.canvas.height);
    }
  }
}

// The first picture of the file at `path` as the ffmpeg tool decodes it at
// 1/2^lowres, stored (not turned), in `format`.
std::vector<uint8_t> ToolsPicture(const std::string& path, int lowres, const std::string& format) {
  const std::string picture =
      testing::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-noautorotate", "-lowres",
                           std::to_string(lowres), "-i", path, "-frames:v", "1", "-f", "rawvideo",
                           "-pix_fmt", format, "-"})
          .standardOutput;
  return {picture.begin(), picture.end()};
}

struct ReducedDeliveryCase {
  const char* what;
  std::string size;  // stored, as the ffmpeg tool takes it
  PictureCanvas canvas;
  int rotation;
  int lowres;  // expected
  // The pictures as handed on, as shown.
  int32_t width;
  int32_t height;
  std::string filters = "";
  PixelAspect pixelAspect = {};
};

// What the graph hands on for Motion-JPEG files drawn on a small canvas: the
// decoder's reduced pictures themselves (as the ffmpeg tool decodes them at
// that size), of their size in the format block and in the planes, never
// smaller than the canvas, the pixels' shape and the turn as they were; the
// same size in 24-bit RGB.
TEST(ReducedDecodingDelivery, MotionJpegComesAsSmallAsTheCanvasAllows) {
  const PictureCanvas canvas{64, 48, true};
  const ReducedDeliveryCase cases[] = {
      {"an eighth", "512x384", canvas, 0, 3, 64, 48},
      {"a quarter", "256x192", canvas, 0, 2, 64, 48},
      {"odd sides, rounded up", "254x190", canvas, 0, 2, 64, 48, "format=yuv444p,crop=253:189,"},
      {"a column short of a quarter", "252x192", canvas, 0, 0, 252, 192},
      {"drawn at its own size", "512x384", PictureCanvas{64, 48, false}, 0, 0, 512, 384},
      {"anamorphic pixels", "480x200", canvas, 0, 2, 120, 50, "setsar=4/3,", PixelAspect{4, 3}},
      {"stored upright, shown turned", "200x264", canvas, 90, 2, 66, 50},
  };
  for (const ReducedDeliveryCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TemporaryFolder folder;
    const std::string path = testing::MakeFileWithFfmpeg(
        folder, "clip.mov",
        "-f lavfi -i testsrc2=s=" + c.size + ":r=25:d=0.2 -vf " + c.filters +
            "noise=alls=20:allf=t,format=yuvj422p -c:v mjpeg -q:v 3");
    ASSERT_FALSE(path.empty());
    if (c.rotation != 0) {
      ASSERT_TRUE(testing::WriteDisplayRotation(path, c.rotation));
    }
    for (const bool rgbOnly : {false, true}) {
      SCOPED_TRACE(rgbOnly ? "24-bit RGB" : "planes");
      RecordingPictureSink pictures;
      RecordingSoundSink sound;
      DecodeGraph graph;
      graph.AttachSinks(pictures, sound);
      graph.rgbPicturesOnly = rgbOnly;
      graph.pictureCanvas = c.canvas;
      ASSERT_TRUE(graph.Create().ok() && graph.Open(path, MEDIASUBTYPE_RGB24).ok());
      EXPECT_EQ(graph.pixelAspect, c.pixelAspect);
      graph.RunToCompletion();
      graph.Teardown();
      ASSERT_EQ(pictures.startTimes.size(), 5u);
      EXPECT_GE(c.width, c.canvas.width);
      EXPECT_GE(c.height, c.canvas.height);
      ASSERT_EQ(pictures.firstPlanar, !rgbOnly);
      // The format block has the planes as stored, 24-bit pictures turned.
      const bool turned = c.rotation == 90 || c.rotation == 270;
      const std::pair<int32_t, int32_t> size =
          turned && !rgbOnly ? std::pair{c.height, c.width} : std::pair{c.width, c.height};
      EXPECT_EQ(pictures.sizes, (std::set<std::pair<int32_t, int32_t>>{size}));
      if (rgbOnly) {
        EXPECT_EQ(pictures.lengths.front(), DibRowStride(c.width, 24) * c.height);
        continue;
      }
      const PlanarPicture& planes = pictures.firstPlanes;
      EXPECT_EQ(planes.format.clockwiseTurn, c.rotation);
      EXPECT_EQ(planes.shownWidth(), c.width);
      EXPECT_EQ(planes.shownHeight(), c.height);
      EXPECT_EQ(pictures.firstPicture, ToolsPicture(path, c.lowres, "yuvj422p"));
    }
  }
}

}  // namespace
}  // namespace tallowick
