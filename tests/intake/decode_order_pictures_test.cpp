// Pictures of streams stamped in decoding order shown in their own frames:
// MPEG-4 Part 2 and H.264 with B-frames in AVI (which keeps decode stamps
// only), packed B-frames (MEncoder's XviD), and the same in OGM (whose
// stamps count the pictures in decoding order), are converted, and each
// frame of the movie must show the source picture of its slot. Each source
// picture carries its number, drawn by the ffmpeg tool as a bar code of
// eight bits, which the movie's frames are read back for.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/process_runner.h"
#include "support/program_ending.h"
#include "support/temporary_folder.h"
#include "test_media.h"

namespace tallowick {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFrames = 60;  // two seconds at the movie's 30 frames a second
// The bars: eight of 20 columns across the top 40 rows, bit 0 on the left,
// white for a one.
constexpr int kBars = 8;
constexpr int kBarWidth = 20;
constexpr int kBarRows = 40;

// The source: moving colour bars, the picture's number as its bar code.
std::string PatternSource() {
  return "-f lavfi -i " +
         testing::ShellQuoted(
             "testsrc=s=160x120:r=30:d=2,geq=lum='if(lt(Y\\,40)\\,255*bitand(floor(N/"
             "pow(2\\,floor(X/20)))\\,1)\\,lum(X\\,Y))':cb='cb(X,Y)':cr='cr(X,Y)'") +
         " -an";
}

// The number each picture of `path` shows, in the order the ffmpeg tool
// decodes them.
std::vector<int> PictureNumbers(const std::string& path) {
  const testing::ProcessResult decoded = testing::RunProcess(
      {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v", "-vf",
       "scale=" + std::to_string(kWidth) + ":" + std::to_string(kHeight) + ",format=gray", "-vsync",
       "passthrough", "-f", "rawvideo", "-"});
  const std::string& pixels = decoded.standardOutput;
  const size_t pictureBytes = kWidth * kHeight;
  std::vector<int> numbers;
  for (size_t start = 0; start + pictureBytes <= pixels.size(); start += pictureBytes) {
    int number = 0;
    for (int bar = 0; bar < kBars; ++bar) {
      // The middle of the bar, away from its edges.
      int sum = 0;
      int samples = 0;
      for (int row = kBarRows / 4; row < 3 * kBarRows / 4; ++row) {
        for (int column = bar * kBarWidth + 5; column < (bar + 1) * kBarWidth - 5; ++column) {
          sum += static_cast<uint8_t>(pixels[start + static_cast<size_t>(row * kWidth + column)]);
          ++samples;
        }
      }
      if (sum > 128 * samples) number |= 1 << bar;
    }
    numbers.push_back(number);
  }
  return numbers;
}

struct OrderCase {
  const char* name;
  // How the clip is made from the source: the ffmpeg tool's coding into
  // `file`, or (with `packed`) MEncoder's packed XviD; then, for an OGM,
  // ogmmerge's OGM of it.
  const char* coding;
  const char* file;
  bool packed = false;
  bool ogm = false;
  // The movie's frames are judged from this one on.
  int firstJudged = 0;
  // Source pictures left out at the clip's start.
  int cutPictures = 0;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

std::vector<OrderCase> OrderCases() {
  const char* mpeg4 = "-c:v mpeg4 -bf 2 -q:v 3";
  return {
      {"MPEG-4 with B-frames in AVI", mpeg4, "bf.avi"},
      {"H.264 with B-frames in AVI", "-c:v libx264 -preset veryfast -bf 3 -pix_fmt yuv420p",
       "x264.avi"},
      {"packed B-frames in AVI", "", "packed.avi", true},
      {"MPEG-4 with B-frames in OGM", mpeg4, "bf.avi", false, true},
      {"packed B-frames in OGM", "", "packed.avi", true, true},
      // Good presentation stamps, as they are.
      {"MPEG-4 with B-frames in Matroska", mpeg4, "bf.mkv"},
      {"MPEG-4 without B-frames in AVI", "-c:v mpeg4 -q:v 3", "plain.avi"},
      // The first ten packets gone: the stream starts at an I-frame whose
      // two B-frames before it refer to a picture no longer there, and
      // which the decoder never gives. The pictures after them keep their
      // times all the same.
      {"B-frames in AVI that start without their picture before", mpeg4, "bf.avi", false, false,
       kFrames / 2, 10},
  };
}

// Makes the clip of `c` in `folder`; its path, or empty.
std::string MakeOrderClip(const testing::TemporaryFolder& folder, const OrderCase& c) {
  std::string clip;
  if (c.packed) {
    const std::string source =
        testing::MakeFileWithFfmpeg(folder, "source.y4m", PatternSource() + " -pix_fmt yuv420p");
    if (source.empty()) return "";
    clip = folder.File(c.file);
    const testing::ProcessResult encoded =
        testing::RunProcess({"mencoder", source, "-really-quiet", "-ovc", "xvid", "-xvidencopts",
                             "packed:max_bframes=2:fixed_quant=3", "-o", clip});
    if (!testing::EndedWithStatus(encoded, 0)) return "";
  } else {
    clip = testing::MakeFileWithFfmpeg(folder, c.file, PatternSource() + " " + c.coding);
  }
  if (clip.empty()) return "";
  if (c.cutPictures > 0) {
    const std::string cut = testing::MakeFileWithFfmpeg(
        folder, "cut.avi",
        "-i " + testing::ShellQuoted(clip) + " -c copy -bsf:v " +
            testing::ShellQuoted("noise=drop=lt(n\\," + std::to_string(c.cutPictures) +
                                 "),setts=dts=DTS-STARTDTS"));
    return cut;
  }
  if (!c.ogm) return clip;
  const std::string ogm = folder.File("clip.ogm");
  const testing::ProcessResult merged = testing::RunProcess({"ogmmerge", "-q", "-o", ogm, clip});
  return testing::EndedWithStatus(merged, 0) ? ogm : "";
}

class DecodeOrderPicturesTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DecodeOrderPicturesTest, EveryFrameShowsThePictureOfItsSlot) {
  const OrderCase& c = GetParam();
  testing::TemporaryFolder folder;
  const std::string clip = MakeOrderClip(folder, c);
  ASSERT_FALSE(clip.empty());
  // Every frame but the last two, which an encoder that holds back
  // B-frames may not have.
  const int last = kFrames - 2 - c.cutPictures;
  // The clip holds the source's pictures, in their order, as the ffmpeg
  // tool decodes them.
  if (c.cutPictures == 0) {
    const std::vector<int> held = PictureNumbers(clip);
    ASSERT_GE(held.size(), static_cast<size_t>(last));
    for (int k = 0; k < last; ++k) ASSERT_EQ(held[static_cast<size_t>(k)], k) << "picture " << k;
  }

  const testing::ProcessResult run =
      testing::RunProcess({testing::ConverterPath(), "/w:" + std::to_string(kWidth),
                           "/h:" + std::to_string(kHeight), clip},
                          folder.path());
  ASSERT_TRUE(testing::EndedWithStatus(run, 0)) << run.standardOutput << run.standardError;
  const std::vector<int> shown = PictureNumbers(clip.substr(0, clip.rfind('.')) + ".MOV");
  ASSERT_GE(shown.size(), static_cast<size_t>(last));
  int off = 0;
  for (int frame = c.firstJudged; frame < last; ++frame) {
    const int expected = frame + c.cutPictures;
    if (shown[static_cast<size_t>(frame)] != expected) {
      ++off;
      ADD_FAILURE() << "frame " << frame << " shows picture " << shown[static_cast<size_t>(frame)]
                    << ", not " << expected;
      if (off >= 5) break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, DecodeOrderPicturesTest, ::testing::ValuesIn(OrderCases()),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                           return testing::CaseName(info.param.name);
                         });

}  // namespace
}  // namespace tallowick
