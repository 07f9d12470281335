// FieldFilter: bwdif in bands of rows gives the pictures of one bwdif over
// the whole frames, byte for byte, whatever the number of bands and the
// pixel format; frames that say progressive come back as they are.
#include "intake/pictures/field_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "intake/pictures/row_narrowing.h"
#include "support/process_runner.h"
#include "support/temporary_folder.h"
#include "test_media.h"

namespace tallowick {
namespace {

constexpr char kOptions[] = "mode=send_field:parity=auto:deint=interlaced";

// The frames of `path` as the ffmpeg tool decodes them into `format`, each
// marked interlaced, top field first, but for every third one when
// `someProgressive`; numbered from 0 in their time stamps.
std::vector<FrameOwner> DecodedFrames(const std::string& path, AVPixelFormat format, int width,
                                      int height, bool someProgressive) {
  const std::string bytes =
      testing::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "rawvideo",
                           "-pix_fmt", av_get_pix_fmt_name(format), "-"})
          .standardOutput;
  const int frameBytes = av_image_get_buffer_size(format, width, height, 1);
  std::vector<FrameOwner> frames;
  for (size_t at = 0; frameBytes > 0 && at + frameBytes <= bytes.size(); at += frameBytes) {
    FrameOwner frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return {};
    uint8_t* planes[4] = {};
    int linesizes[4] = {};
    av_image_fill_arrays(planes, linesizes, reinterpret_cast<const uint8_t*>(bytes.data() + at),
                         format, width, height, 1);
    av_image_copy(frame->data, frame->linesize, const_cast<const uint8_t**>(planes), linesizes,
                  format, width, height);
    frame->pts = static_cast<int64_t>(frames.size());
    frame->interlaced_frame = someProgressive && frames.size() % 3 == 2 ? 0 : 1;
    frame->top_field_first = 1;
    frames.push_back(std::move(frame));
  }
  return frames;
}

// A picture's time stamp, width, format and bytes, planes one after the
// other.
struct FilteredPicture {
  int64_t sequence;
  int width;
  int format;
  std::vector<uint8_t> bytes;
  bool operator==(const FilteredPicture& other) const {
    return sequence == other.sequence && width == other.width && format == other.format &&
           bytes == other.bytes;
  }
};

std::vector<uint8_t> BytesOf(const AVFrame& frame) {
  const AVPixelFormat format = static_cast<AVPixelFormat>(frame.format);
  std::vector<uint8_t> bytes(
      static_cast<size_t>(av_image_get_buffer_size(format, frame.width, frame.height, 1)));
  av_image_copy_to_buffer(bytes.data(), static_cast<int>(bytes.size()), frame.data, frame.linesize,
                          format, frame.width, frame.height, 1);
  return bytes;
}

// The pictures of `frames` through a filter of `bands` bands, their rows
// narrowed to `narrowedWidth` when not 0; empty when it cannot be made or
// fails.
std::vector<FilteredPicture> Filtered(const std::vector<FrameOwner>& frames, int bands,
                                      int narrowedWidth = 0) {
  std::vector<FilteredPicture> pictures;
  std::unique_ptr<FieldFilter> filter =
      FieldFilter::Open(*frames.front(), bands, kOptions, narrowedWidth);
  if (!filter) return {};
  auto keep = [&pictures](AVFrame& picture) {
    pictures.push_back({picture.pts, picture.width, picture.format, BytesOf(picture)});
    return true;
  };
  for (const FrameOwner& frame : frames) {
    if (filter->Send(*frame, keep) != FieldFilter::Result::done) return {};
  }
  if (filter->Finish(keep) != FieldFilter::Result::done) return {};
  return pictures;
}

TEST(FieldFilter, BandsGiveTheWholeFramesPicturesByteForByte) {
  const struct {
    const char* what;
    AVPixelFormat format;
    int width;
    int height;
    bool someProgressive;
  } cases[] = {
      {"4:2:0", AV_PIX_FMT_YUV420P, 720, 576, false},
      {"4:2:0, every third frame progressive", AV_PIX_FMT_YUV420P, 720, 576, true},
      {"4:1:0, the colour planes a quarter as high", AV_PIX_FMT_YUV410P, 720, 576, false},
      {"4:4:4 at 10 bits", AV_PIX_FMT_YUV444P10, 352, 288, false},
      {"grey, a height no band divides", AV_PIX_FMT_GRAY8, 320, 264, false},
  };
  testing::TemporaryFolder folder;
  const std::string path = testing::MakeFileWithFfmpeg(
      folder, "moving.nut",
      "-f lavfi -i testsrc2=s=720x576:r=50:d=0.24,noise=alls=8:allf=t+u "
      "-vf interlace=scan=tff:lowpass=0 -c:v ffv1");
  ASSERT_FALSE(path.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sized = folder.File("sized.nut");
    ASSERT_TRUE(testing::RunShell("ffmpeg -nostdin -v error -y -i " + testing::ShellQuoted(path) +
                                  " -vf scale=" + std::to_string(c.width) + ":" +
                                  std::to_string(c.height) + ":interl=1 -c:v ffv1 " +
                                  testing::ShellQuoted(sized)));
    const std::vector<FrameOwner> frames =
        DecodedFrames(sized, c.format, c.width, c.height, c.someProgressive);
    ASSERT_EQ(frames.size(), 6u);
    const std::vector<FilteredPicture> whole = Filtered(frames, 1);
    // Two pictures for each interlaced frame, one for a progressive one.
    ASSERT_EQ(whole.size(), c.someProgressive ? 10u : 12u);
    for (const int bands : {2, 3, 5}) {
      SCOPED_TRACE(bands);
      EXPECT_TRUE(Filtered(frames, bands) == whole);
    }
    if (c.someProgressive) {
      // Frame 2 comes back as it is, alone at its time.
      EXPECT_EQ(whole[4].sequence, 4);
      EXPECT_EQ(whole[5].sequence, 6);
      EXPECT_EQ(whole[4].bytes, BytesOf(*frames[2]));
    }
  }
}

// `frame` with every plane's rows narrowed to `width` columns, in its
// format's narrowed format.
FrameOwner NarrowedFrame(const AVFrame& frame, int width) {
  const AVPixelFormat format =
      FieldFilter::NarrowedFormat(static_cast<AVPixelFormat>(frame.format));
  const AVPixFmtDescriptor* pixel = av_pix_fmt_desc_get(format);
  FrameOwner narrowed(av_frame_alloc());
  av_frame_copy_props(narrowed.get(), &frame);
  narrowed->format = format;
  narrowed->width = width;
  narrowed->height = frame.height;
  if (av_frame_get_buffer(narrowed.get(), 0) < 0) return nullptr;
  const bool words = pixel->comp[0].depth > 8;
  const AVPixFmtDescriptor* framePixel =
      av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  for (int plane = 0; plane < av_pix_fmt_count_planes(format); ++plane) {
    const int shift = plane == 1 || plane == 2 ? framePixel->log2_chroma_w : 0;
    const RowNarrowing narrowing(AV_CEIL_RSHIFT(frame.width, shift), width);
    const int rows = plane == 1 || plane == 2 ? AV_CEIL_RSHIFT(frame.height, pixel->log2_chroma_h)
                                              : frame.height;
    narrowing.NarrowRows(frame.data[plane], frame.linesize[plane], narrowed->data[plane],
                         narrowed->linesize[plane], rows, words);
  }
  return narrowed;
}

// Frames narrowed before bwdif: in bands or whole, the same pictures of the
// narrowed width and format (every plane as wide), byte for byte those of
// one bwdif over the frames narrowed beforehand; frames that say
// progressive still come whole, as they are.
TEST(FieldFilter, NarrowedFramesGiveTheFieldsOfTheNarrowedRows) {
  const struct {
    const char* what;
    AVPixelFormat format;
    int width;
    int narrowedWidth;
    bool someProgressive;
  } cases[] = {
      {"4:2:0 to a sixth, 4:4:0", AV_PIX_FMT_YUV420P, 1920, 320, false},
      {"4:2:0 to a third, every third frame progressive", AV_PIX_FMT_YUV420P, 1920, 640, true},
      {"4:2:2 at 10 bits to a quarter, 4:4:4", AV_PIX_FMT_YUV422P10, 1280, 320, false},
      {"4:2:0 by a broken factor, odd widths", AV_PIX_FMT_YUV420P, 1439, 641, false},
      {"4:4:4 at 12 bits", AV_PIX_FMT_YUV444P12, 960, 320, false},
  };
  testing::TemporaryFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = testing::MakeFileWithFfmpeg(
        folder, "moving.nut",
        "-f lavfi -i testsrc2=s=" + std::to_string(c.width + 1) +
            "x288:r=50:d=0.24,noise=alls=8:allf=t+u,format=yuv444p,crop=" +
            std::to_string(c.width) + ":288:0:0 -vf interlace=scan=tff:lowpass=0 -c:v ffv1");
    ASSERT_FALSE(path.empty());
    const std::vector<FrameOwner> frames =
        DecodedFrames(path, c.format, c.width, 288, c.someProgressive);
    ASSERT_EQ(frames.size(), 6u);
    const std::vector<FilteredPicture> whole = Filtered(frames, 1, c.narrowedWidth);
    ASSERT_EQ(whole.size(), c.someProgressive ? 10u : 12u);
    for (const int bands : {2, 3}) {
      SCOPED_TRACE(bands);
      EXPECT_TRUE(Filtered(frames, bands, c.narrowedWidth) == whole);
    }
    for (const FilteredPicture& picture : whole) {
      // Frames 2 and 5 say progressive.
      const bool asItIs = c.someProgressive && picture.sequence % 6 == 4;
      EXPECT_EQ(picture.width, asItIs ? c.width : c.narrowedWidth) << picture.sequence;
      if (asItIs) {
        EXPECT_EQ(picture.bytes, BytesOf(*frames[picture.sequence / 2]));
      }
    }
    if (c.someProgressive) continue;
    // The same frames narrowed beforehand, every plane, then through one
    // bwdif.
    const AVPixelFormat narrowedFormat = FieldFilter::NarrowedFormat(c.format);
    ASSERT_NE(narrowedFormat, AV_PIX_FMT_NONE);
    std::vector<FrameOwner> narrowed;
    for (const FrameOwner& frame : frames)
      narrowed.push_back(NarrowedFrame(*frame, c.narrowedWidth));
    const std::vector<FilteredPicture> expected = Filtered(narrowed, 1);
    ASSERT_EQ(expected.size(), whole.size());
    EXPECT_TRUE(expected == whole);
    EXPECT_EQ(whole.front().format, narrowedFormat);
  }
}

}  // namespace
}  // namespace tallowick
