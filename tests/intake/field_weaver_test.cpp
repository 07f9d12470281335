// FieldWeaver: fields in pairs into frames of twice the rows, the top
// field's rows the even ones, with the first field's parity first, its time
// and both fields' duration; a lone field left out, or drawn alone where the
// field before it was lone too; pictures that are no fields as they are.
#include "intake/pictures/field_weaver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace tallowick {
namespace {

// Each field's milliseconds.
constexpr int64_t kFieldTime = 20;

// A sample of picture `index` at `row` of plane `plane`: every row (of the
// first 12) of every picture and plane its own.
uint8_t SampleOf(int index, int plane, int row) {
  return static_cast<uint8_t>(16 + 40 * index + 12 * plane + row);
}

// What comes into the weaver: a top ('T') or a bottom ('B') field, or a
// picture that is no field ('F').
FrameOwner Picture(char kind, int index, AVPixelFormat format, int width, int height) {
  FrameOwner picture(av_frame_alloc());
  picture->format = format;
  picture->width = width;
  picture->height = height;
  if (av_frame_get_buffer(picture.get(), 0) < 0) return nullptr;
  const AVPixFmtDescriptor* pixel = av_pix_fmt_desc_get(format);
  for (int plane = 0; plane < av_pix_fmt_count_planes(format); ++plane) {
    const int shift = plane == 1 || plane == 2 ? pixel->log2_chroma_h : 0;
    for (int row = 0; row < AV_CEIL_RSHIFT(height, shift); ++row)
      std::fill_n(picture->data[plane] + row * picture->linesize[plane], picture->linesize[plane],
                  SampleOf(index, plane, row));
  }
  if (pixel->flags & AV_PIX_FMT_FLAG_PAL) std::fill_n(picture->data[1], 1024, uint8_t{7});
  picture->interlaced_frame = kind == 'F' ? 0 : 1;
  picture->top_field_first = kind == 'T' ? 1 : 0;
  picture->best_effort_timestamp = picture->pts = kFieldTime * index;
  picture->pkt_duration = kFieldTime;
  picture->key_frame = index == 0 ? 1 : 0;
  return picture;
}

// A frame handed on: its size, marks, times, and of each plane the picture
// and row (by SampleOf) that its every row came from, "index:row".
struct Handed {
  int height = 0;
  bool interlaced = false;
  bool topFieldFirst = false;
  int64_t start = 0;
  int64_t duration = 0;
  std::vector<std::vector<std::string>> rows;  // by plane
};

Handed Look(const AVFrame& frame, int pictures) {
  const AVPixelFormat format = static_cast<AVPixelFormat>(frame.format);
  const AVPixFmtDescriptor* pixel = av_pix_fmt_desc_get(format);
  Handed handed{frame.height,
                frame.interlaced_frame != 0,
                frame.top_field_first != 0,
                frame.best_effort_timestamp,
                frame.pkt_duration,
                {}};
  const int planes = pixel->flags & AV_PIX_FMT_FLAG_PAL ? 1 : av_pix_fmt_count_planes(format);
  for (int plane = 0; plane < planes; ++plane) {
    const int shift = plane == 1 || plane == 2 ? pixel->log2_chroma_h : 0;
    std::vector<std::string> rows;
    for (int row = 0; row < AV_CEIL_RSHIFT(frame.height, shift); ++row) {
      const uint8_t* samples = frame.data[plane] + row * frame.linesize[plane];
      std::string from = "?";
      for (int index = 0; index < pictures; ++index)
        for (int at = 0; at < 12; ++at)
          if (samples[0] == SampleOf(index, plane, at))
            from = std::to_string(index) + ":" + std::to_string(at);
      // The whole row alike.
      const int rowBytes = frame.width * (pixel->comp[0].step > 0 ? pixel->comp[0].step : 1) >>
                           (plane == 1 || plane == 2 ? pixel->log2_chroma_w : 0);
      for (int at = 1; at < rowBytes; ++at)
        if (samples[at] != samples[0]) from = "mixed";
      rows.push_back(from);
    }
    handed.rows.push_back(rows);
  }
  return handed;
}

// The rows expected of each plane of a frame of `format`, `height` rows
// high, each named "index:row" by `source` from its row in its plane.
std::vector<std::vector<std::string>> PlaneRows(AVPixelFormat format, int height,
                                                const std::function<std::string(int)>& source) {
  const AVPixFmtDescriptor* pixel = av_pix_fmt_desc_get(format);
  std::vector<std::vector<std::string>> planes;
  for (int plane = 0; plane < av_pix_fmt_count_planes(format); ++plane) {
    const int shift = plane == 1 || plane == 2 ? pixel->log2_chroma_h : 0;
    std::vector<std::string> rows;
    for (int row = 0; row < AV_CEIL_RSHIFT(height, shift); ++row) rows.push_back(source(row));
    planes.push_back(rows);
  }
  return planes;
}

// A frame woven of pictures `top` and `bottom` (the same for a field drawn
// alone, its rows twice).
std::vector<std::vector<std::string>> WovenRows(int top, int bottom, AVPixelFormat format,
                                                int height) {
  return PlaneRows(format, height, [top, bottom](int row) {
    return std::to_string(row % 2 == 0 ? top : bottom) + ":" + std::to_string(row / 2);
  });
}

// Picture `index` as it is.
std::vector<std::vector<std::string>> OwnRows(int index, AVPixelFormat format, int height) {
  return PlaneRows(format, height,
                   [index](int row) { return std::to_string(index) + ":" + std::to_string(row); });
}

// What the weaver makes of each sequence of pictures: "a+b" a frame woven
// of pictures a and b (in their order), "a*" picture a drawn alone, "a"
// picture a as it is. The pictures are 4:2:0 fields of 8 x 6 (frames of
// 8 x 12), but where `kinds` says otherwise: a lower case 't' or 'b' is a
// field of 8 x 4.
TEST(FieldWeaver, WeavesPairsInTheirOrderAndLeavesOutOrDrawsAloneTheLoneFields) {
  const struct {
    const char* what;
    const char* kinds;
    std::vector<std::string> expected;
  } cases[] = {
      {"top fields first", "TBTB", {"0+1", "2+3"}},
      {"bottom fields first", "BTBT", {"0+1", "2+3"}},
      {"a lone field first", "TTBTB", {"1+2", "3+4"}},
      {"a lone field between pairs", "TBTTB", {"0+1", "3+4"}},
      {"a lone field last", "TBT", {"0+1"}},
      {"a stream whose fields never pair", "TTTT", {"1*", "2*", "3*"}},
      {"two lone fields between pairs", "TBTTTB", {"0+1", "3*", "4+5"}},
      {"the order of the fields changing", "TBBTBT", {"0+1", "2+3", "4+5"}},
      {"a frame between pairs", "TBFTB", {"0+1", "2", "3+4"}},
      {"a frame after a lone field", "TBTFTB", {"0+1", "3", "4+5"}},
      {"fields of another size", "TbtBT", {"1+2", "3+4"}},
      {"frames only", "FF", {"0", "1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string kinds = c.kinds;
    std::vector<Handed> handed;
    FieldWeaver weaver([&](AVFrame& frame) {
      handed.push_back(Look(frame, static_cast<int>(kinds.size())));
      return true;
    });
    std::vector<int> heights;
    for (size_t k = 0; k < kinds.size(); ++k) {
      const char kind = kinds[k];
      const bool small = kind == 't' || kind == 'b';
      heights.push_back(small ? 4 : 6);
      FrameOwner picture = Picture(small ? static_cast<char>(kind - 'a' + 'A') : kind,
                                   static_cast<int>(k), AV_PIX_FMT_YUV420P, 8, heights.back());
      ASSERT_TRUE(picture);
      ASSERT_TRUE(weaver.Push(*picture));
    }
    ASSERT_TRUE(weaver.Finish());
    ASSERT_EQ(handed.size(), c.expected.size());
    for (size_t k = 0; k < handed.size(); ++k) {
      SCOPED_TRACE(c.expected[k]);
      const std::string& expected = c.expected[k];
      const int first = std::stoi(expected);
      const size_t plus = expected.find('+');
      const Handed& frame = handed[k];
      EXPECT_EQ(frame.start, kFieldTime * first);
      const int height = heights[static_cast<size_t>(first)];
      if (plus != std::string::npos) {
        const int second = std::stoi(expected.substr(plus + 1));
        const bool topFirst = std::toupper(kinds[static_cast<size_t>(first)]) == 'T';
        EXPECT_EQ(frame.height, 2 * height);
        EXPECT_TRUE(frame.interlaced);
        EXPECT_EQ(frame.topFieldFirst, topFirst);
        EXPECT_EQ(frame.duration, 2 * kFieldTime);
        EXPECT_EQ(frame.rows, topFirst ? WovenRows(first, second, AV_PIX_FMT_YUV420P, 2 * height)
                                       : WovenRows(second, first, AV_PIX_FMT_YUV420P, 2 * height));
      } else if (expected.back() == '*') {
        EXPECT_EQ(frame.height, 2 * height);
        EXPECT_FALSE(frame.interlaced);
        EXPECT_EQ(frame.duration, kFieldTime);
        EXPECT_EQ(frame.rows, WovenRows(first, first, AV_PIX_FMT_YUV420P, 2 * height));
      } else {
        EXPECT_EQ(frame.height, height);
        EXPECT_EQ(frame.duration, kFieldTime);
        EXPECT_EQ(frame.rows, OwnRows(first, AV_PIX_FMT_YUV420P, height));
      }
    }
  }
}

// Every plane of every format woven alike, by its own rows: 4:2:0 fields
// of an odd number of rows (whose last chroma row the frame has no room
// for), 4:2:2, 10-bit samples and grey; fields of a palette are handed on
// as they are.
TEST(FieldWeaver, WeavesEveryPlaneOfItsOwnRows) {
  const struct {
    AVPixelFormat format;
    int width;
    int height;
    bool woven;
  } cases[] = {
      {AV_PIX_FMT_YUV420P, 16, 5, true},   {AV_PIX_FMT_YUV422P, 16, 6, true},
      {AV_PIX_FMT_YUV420P10, 12, 6, true}, {AV_PIX_FMT_GRAY8, 9, 7, true},
      {AV_PIX_FMT_PAL8, 8, 6, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(av_get_pix_fmt_name(c.format));
    std::vector<Handed> handed;
    std::vector<std::vector<uint8_t>> firstRows;
    FieldWeaver weaver([&](AVFrame& frame) {
      handed.push_back(Look(frame, 2));
      return true;
    });
    for (int k = 0; k < 2; ++k) {
      FrameOwner field = Picture(k == 0 ? 'B' : 'T', k, c.format, c.width, c.height);
      ASSERT_TRUE(field);
      ASSERT_TRUE(weaver.Push(*field));
    }
    ASSERT_TRUE(weaver.Finish());
    if (!c.woven) {
      ASSERT_EQ(handed.size(), 2u);
      EXPECT_EQ(handed[0].height, c.height);
      EXPECT_EQ(handed[1].height, c.height);
      continue;
    }
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].height, 2 * c.height);
    EXPECT_FALSE(handed[0].topFieldFirst);
    // Samples of more than a byte are alike in each byte by SampleOf.
    EXPECT_EQ(handed[0].rows, WovenRows(1, 0, c.format, 2 * c.height));
  }
}

// A handler that asks to stop stops the weaver, from a pair and from a
// field drawn alone.
TEST(FieldWeaver, StopsWhenTheHandlerAsks) {
  for (const std::string kinds : {"TB", "TTT"}) {
    SCOPED_TRACE(kinds);
    int handed = 0;
    FieldWeaver weaver([&](AVFrame&) {
      ++handed;
      return false;
    });
    bool goesOn = true;
    for (size_t k = 0; k < kinds.size() && goesOn; ++k) {
      FrameOwner field = Picture(kinds[k], static_cast<int>(k), AV_PIX_FMT_YUV420P, 8, 6);
      ASSERT_TRUE(field);
      goesOn = weaver.Push(*field);
    }
    EXPECT_FALSE(goesOn && weaver.Finish());
    EXPECT_EQ(handed, 1);
  }
}

}  // namespace
}  // namespace tallowick
