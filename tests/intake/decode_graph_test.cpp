// DecodeGraph on real files made with the ffmpeg tool, with sinks that
// record what the streaming threads deliver.
#include "intake/decode_graph.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <optional>
#include <set>

extern "C" {
#include <libavutil/error.h>
}

#include "support/file_contents.h"

#include "decoded_file.h"
#include "recording_sinks.h"
#include "support/process_runner.h"
#include "support/temporary_folder.h"
#include "test_media.h"

namespace tallowick {
namespace {

using testing::DecodeFile;
using testing::InputCase;
using testing::Opened;
using testing::RecordingPictureSink;
using testing::RecordingSoundSink;

// The sound block size asked for in these tests.
constexpr uint32_t kBlockBytes = 2000;

// Channels in the order a 24-bit bottom-up picture stores them, blue first. They are widened from
// bytes to int, so the difference of two channels can go below zero before its absolute value is
// taken.
struct Bgr {
  int blue;
  int green;
  int red;
};

// Pixel (x, y), y counted from the top, of a bottom-up picture with padded
// rows.
Bgr PixelOf(const std::vector<uint8_t>& picture, int width, int height, int x, int y) {
  // The bottom row is stored first, so row y from the top is stored row height - 1 - y. With 40
  // rows of 50 pixels, a row's 150 bytes are padded to 152, and the top left pixel (y = 0) lies at
  // 39 * 152 = 5928.
  size_t offset = static_cast<size_t>(height - 1 - y) * DibRowStride(width, 24) + x * 3;
  return {picture[offset], picture[offset + 1], picture[offset + 2]};
}

// The first picture as the ffmpeg tool shows it: top-down rows, not padded.
std::string FfmpegFirstPicture(const std::string& path) {
  // The tool turns a picture by its display rotation unless told otherwise, so this is the upright
  // picture, to be compared with the graph's RGB output and not with its stored planes. "-vsync 0"
  // keeps the tool from repeating or dropping pictures to even out the rate.
  testing::ProcessResult result =
      testing::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-frames:v", "1",
                           "-vsync", "0", "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
  return result.standardOutput;
}

// A fact of the first picture stream as ffprobe gives it (once, where it
// shows the stream under its program too).
std::string FirstStreamFact(const std::string& path, const std::string& entry) {
  // The value ends at the first comma or line break, which also drops a second copy of the
  // stream's line. Output with neither is taken whole, and no output gives an empty string.
  std::string fact = testing::ShellOutput(
      "ffprobe -v error -select_streams v:0 -show_entries "
      "stream=" +
      entry + " -of csv=p=0 " + testing::ShellQuoted(path));
  return fact.substr(0, fact.find_first_of(",\n"));
}

// The decoder's own pixel format, as ffprobe names it.
std::string DecodersFormat(const std::string& path) { return FirstStreamFact(path, "pix_fmt"); }

// The shape of the stored pixels as ffprobe reads it, reduced; square where
// it gives none.
PixelAspect ProbedPixelAspect(const std::string& path) {
  const std::string ratio = FirstStreamFact(path, "sample_aspect_ratio");
  const size_t colon = ratio.find(':');
  // Text without a colon, such as "N/A", counts as square, and so does "0:1", ffprobe's way of
  // saying that the shape is unknown, through the check for positive numbers below.
  if (colon == std::string::npos) return PixelAspect{};
  const long x = std::atol(ratio.substr(0, colon).c_str());
  const long y = std::atol(ratio.substr(colon + 1).c_str());
  if (x <= 0 || y <= 0) return PixelAspect{};
  // Reduced so that two equal shapes also have equal members: 32:30 becomes 16:15. Both numbers
  // are above zero here, so the divisor is at least 1.
  const long common = std::gcd(x, y);
  return PixelAspect{static_cast<uint32_t>(x / common), static_cast<uint32_t>(y / common)};
}

// Picture `index` as the ffmpeg tool decodes it, as stored (not turned), in
// `format` unpadded, optionally scaled to `size` first ("W:H").
std::vector<uint8_t> FfmpegStoredPicture(const std::string& path, const std::string& format,
                                         int index, const std::string& size = "") {
  // "-noautorotate" is an option of the input and has to come before "-i"; without it a turned
  // file would come out upright and no longer match the stored planes. The tool writes the
  // pictures 0 to `index` one after another, without any header between them.
  std::vector<std::string> command = {"ffmpeg",
                                      "-nostdin",
                                      "-v",
                                      "error",
                                      "-noautorotate",
                                      "-i",
                                      path,
                                      "-frames:v",
                                      std::to_string(index + 1),
                                      "-vsync",
                                      "0"};
  if (!size.empty()) command.insert(command.end(), {"-vf", "scale=" + size});
  command.insert(command.end(), {"-f", "rawvideo", "-pix_fmt", format, "-"});
  const std::string pictures = testing::RunProcess(command).standardOutput;
  // The last of index + 1 pictures of one size is cut off the end. For index 9 at 160x120 in
  // yuv420p, ten pictures take 288000 bytes and the last 28800 are returned. Where pictures change
  // size within the file, `size` has to be given, or this division is wrong.
  const size_t bytes = pictures.size() / static_cast<size_t>(index + 1);
  return {pictures.end() - static_cast<ptrdiff_t>(bytes), pictures.end()};
}

// The start times of the pictures as ffprobe reads them, in 100-ns units
// from the start of the file.
std::vector<int64_t> FfprobeStartTimes(const std::string& path) {
  std::string quoted = testing::ShellQuoted(path);
  // Containers may start their clock above zero, as transport streams commonly do, while the graph
  // counts from the start of the file. The container's start is therefore taken off each picture's
  // time.
  double fileStart = std::atof(
      testing::ShellOutput("ffprobe -v error -show_entries format=start_time -of csv=p=0 " + quoted)
          .c_str());
  std::string times = testing::ShellOutput(
      "ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time "
      "-of csv=p=0 " +
      quoted);
  std::vector<int64_t> starts;
  size_t line = 0;
  while (line < times.size()) {
    size_t end = times.find('\n', line);
    if (end == std::string::npos) end = times.size();
    // Blank lines give no entry, since they would otherwise count as pictures at time 0. Rounding
    // matters in the step below: a picture at 1.48 in a file starting at 1.4 gives a difference
    // near 0.08 that may fall just short of it, and truncation would then give 799999 and not
    // 800000.
    if (end > line) {
      starts.push_back(
          std::llround((std::atof(times.substr(line, end - line).c_str()) - fileStart) * 1e7));
    }
    line = end + 1;
  }
  return starts;
}

// The time of the first decoded sound as ffprobe reads it, in 100-ns units
// from the start of the file.
int64_t FfprobeFirstSoundTime(const std::string& path) {
  std::string quoted = testing::ShellQuoted(path);
  double fileStart = std::atof(
      testing::ShellOutput("ffprobe -v error -show_entries format=start_time -of csv=p=0 " + quoted)
          .c_str());
  std::string first = testing::ShellOutput(
      "ffprobe -v error -select_streams a:0 -show_entries frame=best_effort_timestamp_time "
      "-of csv=p=0 " +
      quoted);
  // The tool lists the times of all sound frames, but atof stops at the end of the first number,
  // so the rest is ignored. A file without sound gives empty text, read as 0, so the result means
  // something only for a file with sound.
  return std::llround((std::atof(first.c_str()) - fileStart) * 1e7);
}

class DecodeGraphOnFile : public ::testing::TestWithParam<InputCase> {};

// The file is decoded twice, first in the decoder's planes and then in RGB. The planes are
// compared byte for byte with the tool's; the RGB pictures, which go through a colour conversion,
// only within a tolerance. The checks on timing, sound and threads use the first run.
TEST_P(DecodeGraphOnFile, DeliversThePicturesAndSoundOfTheFile) {
  const InputCase& input = GetParam();
  testing::TemporaryFolder folder;
  std::string path = testing::MakeMediaFile(folder, input);
  ASSERT_FALSE(path.empty());
  RecordingPictureSink pictures;
  RecordingSoundSink sound;
  const Opened opened = DecodeFile(path, false, pictures, sound, kBlockBytes);
  ASSERT_TRUE(opened.opened);
  EXPECT_EQ(opened.hasAudio, input.hasSound);
  EXPECT_TRUE(opened.frameFormat);
  // In 100-ns units: 400000 at 25 frames per second. The tolerance of one unit is for rates whose
  // duration is no whole number, such as 30 frames per second with 333333.3.
  const double frameDuration = 1e7 / input.framesPerSecond;
  EXPECT_NEAR(static_cast<double>(opened.frameDuration), frameDuration, 1.0);
  const bool quarterTurn = input.displayRotation == 90 || input.displayRotation == 270;
  PixelAspect stored = ProbedPixelAspect(path);
  // ffprobe gives the shape of the pixels as stored, the graph as shown. A quarter turn lays each
  // pixel on its side, so a stored 16:15 is shown as 15:16; a half turn changes nothing.
  if (quarterTurn) std::swap(stored.x, stored.y);
  EXPECT_EQ(opened.pixelAspect, stored);

  // The decoder's own 4:2:0 planes as stored, the turn that shows them
  // upright handed on with them, byte for byte what the ffmpeg tool
  // decodes, and each one intact for as long as the sink holds it.
  const int storedWidth = quarterTurn ? input.height : input.width;
  // The case's width and height are those of the upright picture, so a quarter turn exchanges them
  // to give the stored size: a clip shown at 120x160 is stored as 160x120.
  const int storedHeight = quarterTurn ? input.width : input.height;
  const BitmapInfoHeader& planes = pictures.firstFormat.bmiHeader;
  EXPECT_EQ(planes.biWidth, storedWidth);
  EXPECT_EQ(planes.biHeight, storedHeight);
  ASSERT_TRUE(pictures.firstPlanar);
  EXPECT_EQ(pictures.firstPlanes.format.storage.layout, ChromaLayout::yuv420);
  EXPECT_EQ(pictures.firstPlanes.format.clockwiseTurn, input.displayRotation);
  EXPECT_EQ(pictures.firstPlanes.format.colours.matrix, ColourMatrix::bt601);
  const std::string format = DecodersFormat(path);
  // FFmpeg's "yuvj" formats are the full-range ones, with luma from 0 to 255. In other formats of
  // these inputs, limited range is expected.
  EXPECT_EQ(pictures.firstPlanes.format.colours.range,
            format == "yuvj420p" ? ColourRange::full : ColourRange::limited);
  EXPECT_EQ(pictures.formats.size(), 1u);
  // One luma plane and two chroma planes of half the width and height, rounded up so that an odd
  // last column or row keeps its chroma. 160x120 gives 19200 + 2 * 80 * 60 = 28800 bytes.
  const int32_t planeBytes =
      storedWidth * storedHeight + 2 * ((storedWidth + 1) / 2) * ((storedHeight + 1) / 2);
  ASSERT_FALSE(pictures.lengths.empty());
  for (int32_t length : pictures.lengths) ASSERT_EQ(length, planeBytes);
  EXPECT_EQ(pictures.firstPicture, FfmpegStoredPicture(path, format, 0));
  EXPECT_EQ(pictures.changedWhileHeld, 0);
  EXPECT_EQ(testing::PictureBytes(pictures.last), pictures.lastBytes)
      << "the last picture, held past the graph's teardown";

  // The same pictures in 24-bit RGB: of the file's size as shown, bottom-up,
  // padded rows, turned; as the ffmpeg tool shows them.
  RecordingPictureSink rgb;
  RecordingSoundSink rgbSound;
  ASSERT_TRUE(DecodeFile(path, true, rgb, rgbSound, kBlockBytes).opened);
  const BitmapInfoHeader& bitmap = rgb.firstFormat.bmiHeader;
  EXPECT_FALSE(rgb.firstPlanar);
  EXPECT_EQ(bitmap.biWidth, input.width);
  EXPECT_EQ(bitmap.biHeight, input.height);
  EXPECT_EQ(bitmap.biBitCount, 24);
  int32_t pictureBytes = DibRowStride(input.width, 24) * input.height;
  ASSERT_FALSE(rgb.lengths.empty());
  for (int32_t length : rgb.lengths) ASSERT_EQ(length, pictureBytes);
  // The form the pictures are asked for in has no bearing on their timing, so both runs have to
  // agree to the unit.
  EXPECT_EQ(rgb.startTimes, pictures.startTimes);
  EXPECT_EQ(rgb.changedWhileHeld, 0);
  // The pattern is red at the top left and green at the bottom right. A picture that is upside
  // down, turned the wrong way or has red and blue exchanged fails here without help from the
  // tool. The limits are wide because coding shifts the colours a little.
  if (input.testPattern) {
    Bgr box = PixelOf(rgb.firstPicture, input.width, input.height, 8, 8);
    EXPECT_GT(box.red, 180);
    EXPECT_LT(box.green, 80);
    EXPECT_LT(box.blue, 80);
    Bgr corner =
        PixelOf(rgb.firstPicture, input.width, input.height, input.width - 8, input.height - 8);
    EXPECT_GT(corner.green, 180);
    EXPECT_LT(corner.red, 80);
    EXPECT_LT(corner.blue, 80);
  }
  std::string shown = FfmpegFirstPicture(path);
  // The loop below indexes the tool's output by the expected size, so a short or empty result has
  // to end the test here.
  ASSERT_EQ(shown.size(), static_cast<size_t>(input.width) * input.height * 3);
  double difference = 0;
  for (int y = 0; y < input.height; ++y) {
    for (int x = 0; x < input.width; ++x) {
      Bgr ours = PixelOf(rgb.firstPicture, input.width, input.height, x, y);
      // Read as unsigned bytes, because char may be signed and a channel of 200 would then be -56.
      // The tool's rows are top-down and unpadded, so pixel (x, y) is simply number y * width + x.
      const auto* theirs = reinterpret_cast<const uint8_t*>(shown.data()) +
                           (static_cast<size_t>(y) * input.width + x) * 3;
      difference += std::abs(ours.blue - theirs[0]) + std::abs(ours.green - theirs[1]) +
                    std::abs(ours.red - theirs[2]);
    }
  }
  // The mean difference per channel, out of 255. It leaves room for two converters that round and
  // spread the chroma differently, but not for a wrong matrix or range over large parts of the
  // picture.
  EXPECT_LT(difference / (input.width * input.height * 3), 4.0);

  // Every picture of the file, with start times from the start of the file
  // as ffprobe reads them (to its microseconds).
  EXPECT_NEAR(static_cast<double>(pictures.startTimes.size()),
              input.seconds * input.framesPerSecond, 2.0);
  EXPECT_NEAR(static_cast<double>(pictures.startTimes.front()), input.firstPictureAt * 1e7,
              frameDuration);
  std::vector<int64_t> probed = FfprobeStartTimes(path);
  // Equal counts are needed before the lists are walked side by side. The 10 units allowed there
  // are one microsecond, the last digit ffprobe prints.
  ASSERT_EQ(pictures.startTimes.size(), probed.size());
  for (size_t i = 0; i < probed.size(); ++i) {
    ASSERT_NEAR(static_cast<double>(pictures.startTimes[i]), static_cast<double>(probed[i]), 10.0)
        << "picture " << i;
  }

  // Each picture lasts one frame of the file's rate.
  for (size_t i = 0; i < pictures.durations.size(); ++i)
    ASSERT_NEAR(static_cast<double>(pictures.durations[i]), frameDuration, 10000.0)
        << "picture " << i;

  // Sound: 8000 one-byte samples a second, around 128, the sine moving.
  if (input.hasSound) {
    // The sound is expected from the start of the file, so pictures that start late make it longer
    // than the picture time. The tolerance is 5 percent plus 400 bytes (50 ms), for codecs that
    // pad or trim the ends: two seconds give 16000 bytes, give or take 1200.
    double soundSeconds = input.firstPictureAt + input.seconds;
    EXPECT_NEAR(static_cast<double>(sound.bytes.size()), soundSeconds * 8000,
                soundSeconds * 400 + 400);
    auto [low, high] = std::minmax_element(sound.bytes.begin(), sound.bytes.end());
    // Silence would be a flat 128, so the spread shows that the tone itself came through, and the
    // mean that the samples are centred as unsigned 8-bit sound.
    EXPECT_GT(*high - *low, 20);
    double mean = std::accumulate(sound.bytes.begin(), sound.bytes.end(), 0.0) /
                  static_cast<double>(sound.bytes.size());
    EXPECT_NEAR(mean, 128.0, 3.0);
    // Blocks of the size the renderer asked for, each ending where the
    // stream reaches a multiple of it (so on the movie's chunk boundaries
    // too), all but the last one whole.
    EXPECT_LE(sound.largestBlock, static_cast<int32_t>(kBlockBytes));
    // The byte offset in the stream at which the current block starts. Since it begins at 0 and
    // each block but the last has to end on a multiple of 2000 without crossing one, each of those
    // blocks is proved to be whole.
    size_t position = 0;
    for (size_t i = 0; i < sound.blockLengths.size(); ++i) {
      const int32_t length = sound.blockLengths[i];
      // An empty block would make end - 1 wrap around at the start of the stream, so the test
      // stops here first.
      ASSERT_GT(length, 0);
      const size_t end = position + static_cast<size_t>(length);
      // The first and the last byte have to lie in the same stretch of 2000. Bytes 0 to 1999 give
      // 0 and 0 and pass; a block from 1500 to 2500 gives 0 and 1 and fails. The last byte is end
      // - 1, as `end` already belongs to the next stretch.
      EXPECT_EQ(position / kBlockBytes, (end - 1) / kBlockBytes)
          << "block at " << position << " to " << end;
      if (i + 1 < sound.blockLengths.size()) {
        EXPECT_EQ(end % kBlockBytes, 0u) << "block " << i;
      }
      position = end;
    }
    // The first block starts where the file's sound does, and each one after
    // it where the one before ends, 1250 units to a byte.
    ASSERT_EQ(sound.blockStartTimes.size(), sound.blockLengths.size());
    // Within a millisecond, as ffprobe's time is rounded and the start of the sound may be fitted
    // to a sample.
    EXPECT_NEAR(static_cast<double>(sound.blockStartTimes.front()),
                static_cast<double>(FfprobeFirstSoundTime(path)), 10000.0);
    int64_t next = sound.blockStartTimes.front();
    for (size_t i = 0; i < sound.blockStartTimes.size(); ++i) {
      // Compared exactly, so neither a gap nor a slow drift between the byte count and the clock
      // gets through. At 8000 bytes a second a byte lasts 1250 units, and a whole block of 2000
      // bytes moves the time on by 2500000, a quarter of a second.
      ASSERT_EQ(sound.blockStartTimes[i], next) << "block " << i;
      next += int64_t{sound.blockLengths[i]} * 1250;
    }
  } else {
    EXPECT_TRUE(sound.bytes.empty());
  }

  // Each stream ended once, nothing after its end, on two threads; a file
  // without sound has its sound ended before the graph runs.
  EXPECT_EQ(pictures.ends, 1);
  EXPECT_EQ(sound.ends, 1);
  EXPECT_EQ(pictures.afterEnd, 0);
  EXPECT_EQ(sound.afterEnd, 0);
  // Each sink saw a single thread, which has to be certain before the first entry of each set is
  // read.
  ASSERT_EQ(pictures.threads.size(), 1u);
  ASSERT_EQ(sound.threads.size(), 1u);
  EXPECT_NE(*pictures.threads.begin(), *sound.threads.begin());
  EXPECT_NE(*pictures.threads.begin(), std::this_thread::get_id());
  // Without sound the end comes from the opening of the file and not from a streaming thread, so
  // nothing is asked of its thread in that case.
  if (input.hasSound) {
    EXPECT_NE(*sound.threads.begin(), std::this_thread::get_id());
  }
}

}  // namespace
}  // namespace tallowick

namespace tallowick::testing {
// GoogleTest finds this function through the namespace of InputCase, so it has to stand there, and
// outside the unnamed namespace because the conversion test declares it too. Without it a failing
// case would be shown as the raw bytes of its structure.
void PrintTo(const InputCase& input, std::ostream* out) { *out << input.name; }
}  // namespace tallowick::testing

namespace tallowick {
namespace {

INSTANTIATE_TEST_SUITE_P(Files, DecodeGraphOnFile, ::testing::ValuesIn(testing::PlayableInputs()),
                         [](const ::testing::TestParamInfo<InputCase>& info) {
                           std::string name = info.param.name;
                           // GoogleTest allows letters, digits and underscores in a case's name,
                           // so "clip.avi" has to become "clip_avi". Two inputs whose names differ
                           // just in a dot and an underscore would clash.
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

}  // namespace
}  // namespace tallowick

namespace tallowick {
namespace {

// How a file's pictures are handed over: in the decoder's own planes of
// `layout` and `sampleBits` (with their colours), or as 24-bit RGB.
struct DeliveryCase {
  // The cases are filled in by position, so the order of the members is part of the table below; a
  // new member belongs at the end, with a default.
  const char* what;
  std::string name;       // file name
  std::string arguments;  // ffmpeg arguments before the output path
  // When false, the expectations from `layout` to `contentPeak` are not looked at: the pictures
  // just have to be 24-bit. The pixel aspect is checked either way.
  bool planar;
  ChromaLayout layout = ChromaLayout::yuv420;
  int32_t sampleBits = 8;
  // These defaults are what a small stream that names no colours is expected to get. A case states
  // a value where its file names one or where the guess differs.
  ColourMatrix matrix = ColourMatrix::bt601;
  ColourRange range = ColourRange::limited;
  ColourPrimaries primaries = ColourPrimaries::bt709;
  TransferFunction transfer = TransferFunction::sdr;
  // The brightest content the stream declares; 0 where it declares none. The PQ case sets
  // "max-cll=1600,400" and expects the first number, 1600.
  uint32_t contentPeak = 0;
  PixelAspect pixelAspect = {};
};

// 25 pictures a second for 0.4 seconds make ten pictures. The tests below rely on it: they expect
// 10 start times, take index 9 as the last picture, and expect 20 from two joined files.
std::string GraphPattern(const std::string& size) {
  return "-f lavfi -i testsrc2=s=" + size + ":r=25:d=0.4 ";
}

// The decoder's own YCbCr planes of 8, 10 or 12 bits where they can be drawn
// from, read with the stream's colours (guessed where it names none),
// exactly as decoded and intact while held; everything else in 24-bit RGB.
TEST(DecodeGraphDelivery, HandsOnTheDecodersOwnPlanesWhereTheyCanBeDrawnFrom) {
  const std::string h264 = "-c:v libx264 -preset ultrafast ";
  const std::string hevc = "-c:v libx265 -preset ultrafast -x265-params log-level=error ";
  // Names the matrix and the primaries but no transfer function, which each case using it adds
  // itself. These fragments end in a space so that they can be joined as they are.
  const std::string wide = "-colorspace bt2020nc -color_primaries bt2020 ";
  // Some cases differ in one point to show which rule wins. At 96x580 a stream without a matrix is
  // read as BT.709, but with BT.601 named it is BT.601, so a named matrix goes before the height.
  // BT.2020 primaries without a matrix bring the BT.2020 matrix, and the matrix alone brings the
  // primaries.
  const DeliveryCase cases[] = {
      {"4:2:2 Motion-JPEG, full range", "mjpeg422.avi",
       GraphPattern("160x120") + "-c:v mjpeg -pix_fmt yuvj422p", true, ChromaLayout::yuv422, 8,
       ColourMatrix::bt601, ColourRange::full},
      {"4:4:4 H.264 in BT.709", "h264_444.mp4",
       GraphPattern("160x120") + h264 + "-pix_fmt yuv444p -colorspace bt709", true,
       ChromaLayout::yuv444, 8, ColourMatrix::bt709},
      {"4:2:0 H.264 in full range", "h264_full.mkv",
       GraphPattern("160x120") + h264 + "-pix_fmt yuv420p -color_range pc", true,
       ChromaLayout::yuv420, 8, ColourMatrix::bt601, ColourRange::full},
      {"semi-planar raw pictures", "nv12.nut",
       GraphPattern("160x120") + "-c:v rawvideo -pix_fmt nv12", true, ChromaLayout::nv12},
      {"no matrix named, above 576 rows", "tall.mp4",
       GraphPattern("96x580") + h264 + "-pix_fmt yuv420p", true, ChromaLayout::yuv420, 8,
       ColourMatrix::bt709},
      {"BT.601 named, above 576 rows", "tall_601.mp4",
       GraphPattern("96x580") + h264 + "-pix_fmt yuv420p -colorspace smpte170m", true,
       ChromaLayout::yuv420, 8, ColourMatrix::bt601},
      {"anamorphic pixels",
       "anamorphic.mp4",
       GraphPattern("176x144") + "-vf setsar=16/15 " + h264 + "-pix_fmt yuv420p",
       true,
       ChromaLayout::yuv420,
       8,
       ColourMatrix::bt601,
       ColourRange::limited,
       ColourPrimaries::bt709,
       TransferFunction::sdr,
       0,
       {16, 15}},
      {"4:2:0 at 10 bits", "h264_10bit.mp4",
       GraphPattern("160x120") + h264 + "-pix_fmt yuv420p10le", true, ChromaLayout::yuv420, 10},
      {"BT.2020 matrix, no primaries named", "bt2020.mp4",
       GraphPattern("160x120") + h264 + "-pix_fmt yuv420p -colorspace bt2020nc", true,
       ChromaLayout::yuv420, 8, ColourMatrix::bt2020, ColourRange::limited,
       ColourPrimaries::bt2020},
      {"HLG HEVC at 10 bits", "hlg.mp4",
       GraphPattern("160x120") + hevc + "-pix_fmt yuv420p10le " + wide + "-color_trc arib-std-b67",
       true, ChromaLayout::yuv420, 10, ColourMatrix::bt2020, ColourRange::limited,
       ColourPrimaries::bt2020, TransferFunction::hlg},
      {"PQ HEVC with its light levels, no matrix named", "pq.mp4",
       GraphPattern("160x120") + "-c:v libx265 -preset ultrafast " +
           "-x265-params 'log-level=error:master-display=G(13250,34500)B(7500,3000)"
           "R(34000,16000)WP(15635,16450)L(40000000,50):max-cll=1600,400' "
           "-pix_fmt yuv420p10le -color_primaries bt2020 -color_trc smpte2084",
       true, ChromaLayout::yuv420, 10, ColourMatrix::bt2020, ColourRange::limited,
       ColourPrimaries::bt2020, TransferFunction::pq, 1600},
      {"4:2:2 at 12 bits, PQ in full range", "ffv1_422_12.mkv",
       GraphPattern("160x120") + "-c:v ffv1 -pix_fmt yuv422p12le -color_range pc " + wide +
           "-color_trc smpte2084",
       true, ChromaLayout::yuv422, 12, ColourMatrix::bt2020, ColourRange::full,
       ColourPrimaries::bt2020, TransferFunction::pq},
      {"4:4:4 at 12 bits", "ffv1_444_12.mkv",
       GraphPattern("160x120") + "-c:v ffv1 -pix_fmt yuv444p12le -colorspace bt709", true,
       ChromaLayout::yuv444, 12, ColourMatrix::bt709},
      {"4:2:0 at 16 bits", "ffv1_420_16.mkv",
       GraphPattern("160x120") + "-c:v ffv1 -pix_fmt yuv420p16le", false},
      {"BT.2020 constant luminance", "bt2020c.mkv",
       GraphPattern("160x120") + h264 + "-pix_fmt yuv420p -colorspace bt2020c", false},
      {"RGB pictures", "rgb.nut", GraphPattern("160x120") + "-c:v rawvideo -pix_fmt rgb24", false},
      {"palette pictures", "palette.mov", GraphPattern("160x120") + "-c:v png -pix_fmt pal8",
       false},
  };
  for (const DeliveryCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TemporaryFolder folder;
    const std::string path = testing::MakeFileWithFfmpeg(folder, c.name, c.arguments);
    ASSERT_FALSE(path.empty());
    RecordingPictureSink pictures;
    RecordingSoundSink sound;
    const Opened opened = DecodeFile(path, false, pictures, sound, kBlockBytes);
    ASSERT_TRUE(opened.opened);
    EXPECT_EQ(opened.pixelAspect, c.pixelAspect);
    EXPECT_EQ(pictures.startTimes.size(), 10u);
    EXPECT_EQ(pictures.changedWhileHeld, 0);
    // Fatal, because what follows reads either the plane description or the RGB header, and just
    // one of them describes the picture.
    ASSERT_EQ(pictures.firstPlanar, c.planar);
    if (!c.planar) {
      EXPECT_EQ(pictures.firstFormat.bmiHeader.biBitCount, 24);
      // The recording sink notes -1 for a picture that does not come in planes, so this set also
      // shows that no later picture switched to planes.
      EXPECT_EQ(pictures.formats, std::set<int>{-1});
      continue;
    }
    EXPECT_EQ(pictures.formats, std::set<int>{static_cast<int>(c.layout)});
    const PlanarPicture& planes = pictures.firstPlanes;
    EXPECT_EQ(planes.format.storage.layout, c.layout);
    EXPECT_EQ(planes.format.storage.sampleBits, c.sampleBits);
    // Also for 10 and 12 bits: the little-endian planar formats in the table keep a sample in the
    // low bits of its 16-bit word, so 10-bit white is stored as 1023 and not shifted up.
    EXPECT_FALSE(planes.format.storage.highBits);
    EXPECT_EQ(planes.format.colours.matrix, c.matrix);
    EXPECT_EQ(planes.format.colours.range, c.range);
    EXPECT_EQ(planes.format.colours.primaries, c.primaries);
    EXPECT_EQ(planes.format.colours.transfer, c.transfer);
    EXPECT_EQ(planes.format.contentPeak, c.contentPeak);
    // The tool is asked for the very format the decoder gives, so it converts nothing and the
    // planes can be compared byte for byte. Comparing the tenth picture as well as the first
    // catches planes that go wrong after the start.
    const std::string format = DecodersFormat(path);
    EXPECT_EQ(pictures.firstPicture, FfmpegStoredPicture(path, format, 0)) << format;
    EXPECT_EQ(pictures.lastBytes, FfmpegStoredPicture(path, format, 9)) << format;
  }
}

// A stream whose pictures change size and chroma layout part of the way: the
// later ones come in the layout and size agreed at the start, as the ffmpeg
// tool scales them.
TEST(DecodeGraphDelivery, PicturesThatChangeFormatMidStreamComeInTheAgreedOne) {
  testing::TemporaryFolder folder;
  const std::string h264 = " -c:v libx264 -preset ultrafast ";
  const std::string first = testing::MakeFileWithFfmpeg(
      folder, "first.ts", GraphPattern("160x120") + h264 + "-pix_fmt yuv420p");
  ASSERT_FALSE(first.empty());
  // The offset of one second puts these pictures after the 0.4 seconds of the first file, so that
  // time still runs forward once the two are joined. Transport streams can be joined byte by byte,
  // which is why both files are made as such.
  const std::string second = testing::MakeFileWithFfmpeg(
      folder, "second.ts", GraphPattern("176x144") + h264 + "-pix_fmt yuv422p -output_ts_offset 1");
  ASSERT_FALSE(second.empty());
  const std::string joined = folder.File("joined.ts");
  ASSERT_TRUE(testing::RunShell("cat " + testing::ShellQuoted(first) + " " +
                                testing::ShellQuoted(second) + " > " +
                                testing::ShellQuoted(joined)));
  RecordingPictureSink pictures;
  RecordingSoundSink sound;
  ASSERT_TRUE(DecodeFile(joined, false, pictures, sound, kBlockBytes).opened);
  EXPECT_EQ(pictures.startTimes.size(), 20u);
  EXPECT_EQ(pictures.formats, std::set<int>{static_cast<int>(ChromaLayout::yuv420)});
  EXPECT_EQ(pictures.sizes, (std::set<std::pair<int32_t, int32_t>>{{160, 120}}));
  EXPECT_EQ(pictures.changedWhileHeld, 0);
  // Picture 19 is the last of the second file, 176x144 in 4:2:2 before scaling. The tool has to
  // scale all twenty to 160x120, or the pictures in its output would differ in size and the last
  // could not be cut out.
  const std::vector<uint8_t> tools = FfmpegStoredPicture(joined, "yuv420p", 19, "160:120");
  ASSERT_EQ(pictures.lastBytes.size(), tools.size());
  double difference = 0;
  for (size_t i = 0; i < tools.size(); ++i)
    difference += std::abs(pictures.lastBytes[i] - tools[i]);
  // Not byte for byte, as two scalers may round differently: a mean of less than one step per
  // sample is allowed.
  EXPECT_LT(difference / static_cast<double>(tools.size()), 1.0);
}

struct UnplayableCase {
  const char* what;
  // Makes the file in the folder and gives its path.
  std::function<std::string(const testing::TemporaryFolder&)> make;
  Failure failure;
  int error;  // the error code kept, where it is known in advance; 0 otherwise
};

// The file made with the ffmpeg tool, its making checked where the path
// cannot be.
std::string MadeWithFfmpeg(const testing::TemporaryFolder& folder, const std::string& name,
                           const std::string& arguments) {
  // A fatal assertion needs a function that returns nothing, so a failure is noted here and the
  // empty path is still handed back to the caller.
  const std::string path = testing::MakeFileWithFfmpeg(folder, name, arguments);
  EXPECT_FALSE(path.empty()) << name;
  return path;
}

// Each failure says why, with FFmpeg's error code where it has one.
TEST(DecodeGraphOpen, FailsWithoutAPictureStreamThatCanBeDecoded) {
  const UnplayableCase cases[] = {
      {"a missing file", [](const auto& folder) { return folder.File("missing.avi"); },
       Failure::inputNotOpened, AVERROR(ENOENT)},
      {"an empty file",
       [](const auto& folder) {
         testing::WriteFileBytes(folder.File("empty.mp4"), {});
         return folder.File("empty.mp4");
       },
       Failure::inputNotMedia, 0},
      {"a text file",
       [](const auto& folder) {
         std::string text = "no pictures in here\n";
         testing::WriteFileBytes(folder.File("notes.avi"), {text.begin(), text.end()});
         return folder.File("notes.avi");
       },
       Failure::inputNotMedia, 0},
      {"a folder", [](const auto& folder) { return folder.path(); }, Failure::inputNotOpened,
       AVERROR(EISDIR)},
      {"a pipe, which must not hold the open",
       [](const auto& folder) {
         // Nothing ever opens the other end for writing, so an ordinary blocking open for reading
         // would wait for good and the test would hang rather than fail.
         EXPECT_EQ(mkfifo(folder.File("pipe.mp4").c_str(), 0600), 0);
         return folder.File("pipe.mp4");
       },
       Failure::inputNotOpened, AVERROR(EINVAL)},
      {"sound only",
       [](const auto& folder) {
         return MadeWithFfmpeg(folder, "sound.wav", "-f lavfi -i sine=duration=1");
       },
       Failure::noPictureStream, 0},
      {"sound with cover art",
       [](const auto& folder) {
         // FFmpeg lists the cover as a video stream of its own, marked as an attached picture. The
         // file therefore does have such a stream, and still has to be refused like one with sound
         // alone.
         return MadeWithFfmpeg(folder, "song.mp3",
                               "-f lavfi -i sine=duration=1 -f lavfi -i color=s=64x64:d=1 "
                               "-map 0 -map 1 -c:a libmp3lame -c:v png -frames:v 1 "
                               "-disposition:v attached_pic");
       },
       Failure::noPictureStream, 0},
  };
  for (const UnplayableCase& c : cases) {
    testing::TemporaryFolder folder;
    std::string path = c.make(folder);
    RecordingPictureSink pictures;
    RecordingSoundSink sound;
    DecodeGraph graph;
    graph.AttachSinks(pictures, sound);
    ASSERT_TRUE(graph.Create().ok()) << c.what;
    const Status opened = graph.Open(path, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(opened.failure, c.failure) << c.what;
    EXPECT_EQ(opened.file, FailedFile::input) << c.what;
    // The exact code depends on how FFmpeg gave up on the data, so it is just required to be
    // negative, as FFmpeg's error codes are.
    if (c.failure == Failure::inputNotMedia) {
      EXPECT_LT(opened.error, 0) << c.what;
    }
    if (c.error != 0) {
      EXPECT_EQ(opened.error, c.error) << c.what;
    }
    // A graph whose Open failed is still created and has to be torn down like one that ran.
    graph.Teardown();
    EXPECT_FALSE(graph.created) << c.what;
  }
}

TEST(DecodeGraphOpen, SoundThatCannotBeDecodedIsLeftOutLikeMissingSound) {
  testing::TemporaryFolder folder;
  std::string path = MadeWithFfmpeg(
      folder, "unknown_sound.avi",
      "-f lavfi -i testsrc2=s=160x120:r=25:d=1 -f lavfi -i sine=duration=1 -c:v mjpeg -c:a "
      "pcm_s16le");
  // A wave format tag that no decoder knows.
  std::vector<uint8_t> bytes = testing::ReadFileBytes(path);
  const std::string soundHeader = "auds";
  const std::string format = "strf";
  auto header = std::search(bytes.begin(), bytes.end(), soundHeader.begin(), soundHeader.end());
  // The search starts at the sound stream's header, since the picture stream has a "strf" block
  // too and comes first in the file. If "auds" is missing, the search runs over an empty range and
  // gives the end, so the one check below covers both.
  auto block = std::search(header, bytes.end(), format.begin(), format.end());
  ASSERT_NE(block, bytes.end());
  // A block starts with its four-letter name and a four-byte size, so its contents begin at byte
  // 8, and the format tag is their first two bytes. Both get the same value, so byte order plays
  // no part.
  block[8] = 0x77;
  block[9] = 0x77;
  testing::WriteFileBytes(path, bytes);

  RecordingPictureSink pictures;
  RecordingSoundSink sound;
  DecodeGraph graph;
  graph.AttachSinks(pictures, sound);
  ASSERT_TRUE(graph.Create().ok());
  ASSERT_TRUE(graph.Open(path, MEDIASUBTYPE_RGB24).ok());
  EXPECT_FALSE(graph.hasAudio);
  graph.RunToCompletion();
  graph.Teardown();
  EXPECT_EQ(pictures.startTimes.size(), 25u);
  EXPECT_TRUE(sound.bytes.empty());
  // The end still has to arrive, once, or whoever waits for both streams to finish would wait for
  // good.
  EXPECT_EQ(sound.ends, 1);
}

// The creation time tag, in microseconds since 1970 UTC, where the file has
// one that is a date.
TEST(DecodeGraphOpen, ReadsWhenTheInputWasRecorded) {
  const std::string pictures = "-f lavfi -i testsrc2=s=64x48:r=25:d=0.2 ";
  const struct {
    const char* name;
    std::string arguments;
    // Empty means that there is no usable date, which a plain 0 could not say, as it would be the
    // start of 1970. The ".5" of the second case has to come through as 500000 microseconds.
    std::optional<int64_t> recordingTime;
  } cases[] = {
      {"tagged.mp4", pictures + "-metadata creation_time=2004-05-06T07:08:09Z",
       int64_t{1083827289} * 1000000},
      {"tagged.mkv", pictures + "-metadata creation_time=2004-05-06T07:08:09.5Z",
       int64_t{1083827289} * 1000000 + 500000},
      {"untagged.mov", pictures, std::nullopt},
      {"not_a_date.nut", pictures + "-c:v mpeg4 -metadata creation_time=yesterday", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TemporaryFolder folder;
    const std::string path = MadeWithFfmpeg(folder, c.name, c.arguments);
    RecordingPictureSink recorded;
    RecordingSoundSink sound;
    DecodeGraph graph;
    graph.AttachSinks(recorded, sound);
    ASSERT_TRUE(graph.Create().ok());
    ASSERT_TRUE(graph.Open(path, MEDIASUBTYPE_RGB24).ok());
    EXPECT_EQ(graph.recordingTime, c.recordingTime);
    graph.Teardown();
    // The time belongs to the file that was open and must not outlive it.
    EXPECT_FALSE(graph.recordingTime);
  }
}

TEST(DecodeGraphLifecycle, CreateOnceTeardownAnyNumberOfTimes) {
  DecodeGraph graph;
  graph.Teardown();
  ASSERT_TRUE(graph.Create().ok());
  // Holding the first builder keeps it alive, so the comparison below shows that a refused second
  // Create left the graph as it was, and did not put a new builder at the same address.
  std::shared_ptr<FilterGraph> first = graph.graphBuilder;
  EXPECT_FALSE(graph.Create().ok());
  EXPECT_EQ(graph.graphBuilder, first);
  graph.Teardown();
  EXPECT_FALSE(graph.graphBuilder);
  graph.Teardown();
  EXPECT_TRUE(graph.Create().ok());
}

// A file damaged in the middle, or cut short: the pictures on both sides of
// the damage, and both ends of stream.
TEST(DecodeGraphDamage, GoesOnPastDamagedDataAndEndsWhereTheFileEnds) {
  testing::TemporaryFolder folder;
  std::string pattern = "-f lavfi -i testsrc2=s=160x120:r=25:d=4 -f lavfi -i sine=duration=4 ";
  std::string damaged = MadeWithFfmpeg(
      folder, "damaged.ts", pattern + "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a mp2");
  std::vector<uint8_t> bytes = testing::ReadFileBytes(damaged);
  // Overwrites the stretch from 40 to 50 percent of the file: bytes 400000 to 499999 of a million.
  // 0x47 is the byte that starts each transport stream packet, so the damage also looks like
  // packet starts, and the reader has to find the true ones again behind it.
  std::fill(bytes.begin() + bytes.size() * 4 / 10, bytes.begin() + bytes.size() * 5 / 10, 0x47);
  testing::WriteFileBytes(damaged, bytes);
  std::string cut = MadeWithFfmpeg(folder, "cut.mkv", pattern + "-c:v mjpeg -c:a pcm_s16le");
  bytes = testing::ReadFileBytes(cut);
  // Half the bytes of Motion-JPEG and uncompressed sound are about half of the four seconds. That
  // is why the last picture is expected between 1 and 3 seconds, while the damaged file has to go
  // on to 3.5 or later, well past its gap.
  bytes.resize(bytes.size() / 2);
  testing::WriteFileBytes(cut, bytes);

  struct Expected {
    std::string path;
    double lastPictureAtLeast;
    double lastPictureAtMost;
  };
  for (const Expected& file : {Expected{damaged, 3.5, 4.0}, Expected{cut, 1.0, 3.0}}) {
    RecordingPictureSink pictures;
    RecordingSoundSink sound;
    DecodeGraph graph;
    graph.AttachSinks(pictures, sound);
    ASSERT_TRUE(graph.Create().ok());
    ASSERT_TRUE(graph.Open(file.path, MEDIASUBTYPE_RGB24).ok()) << file.path;
    graph.RunToCompletion();
    graph.Teardown();
    ASSERT_GT(pictures.startTimes.size(), 25u) << file.path;
    EXPECT_GE(pictures.startTimes.back(), file.lastPictureAtLeast * 1e7) << file.path;
    EXPECT_LE(pictures.startTimes.back(), file.lastPictureAtMost * 1e7) << file.path;
    EXPECT_FALSE(sound.bytes.empty()) << file.path;
    EXPECT_EQ(pictures.ends, 1) << file.path;
    EXPECT_EQ(sound.ends, 1) << file.path;
  }
}

// Holds the picture thread inside its third picture until let go.
class GatedPictureSink : public RecordingPictureSink {
 public:
  void PushVideoSample(const VideoInfoHeader& format, int64_t startTime, int64_t duration,
                       PicturePixels pixels) override {
    // Noted before the pixels are moved into the base class, after which they can no longer be
    // asked. A call without pixels is the end of the stream and is not counted as a picture.
    const bool picture = pixels.bits != nullptr;
    RecordingPictureSink::PushVideoSample(format, startTime, duration, std::move(pixels));
    std::unique_lock<std::mutex> hold(gateLock);
    // The picture is already recorded when the gate closes, so the test sees three start times.
    // Waiting releases `gateLock`, which lets the test set `open`; the condition is checked again
    // on each wake-up, so a stray one does not let the thread through.
    if (picture && ++pushed == 3) {
      held = true;
      changed.notify_all();
      changed.wait(hold, [this] { return open; });
    }
  }

  // Guards `pushed`, `held` and `open`. The one condition variable carries both signals, the
  // sink's "held" and the test's "open", so each side waits with a condition of its own.
  std::mutex gateLock;
  std::condition_variable changed;
  int pushed = 0;
  bool held = false;
  bool open = false;
};

// Also while the fields of interlaced pictures are drawn on threads of
// their own.
TEST(DecodeGraphTeardown, StopsARunningGraphAndEndsBothStreams) {
  const struct {
    const char* what;
    const char* name;
    const char* arguments;
  } cases[] = {
      {"progressive", "long.mkv",
       "-f lavfi -i testsrc2=s=160x120:r=25:d=4 -f lavfi -i sine=duration=4 -c:v mjpeg -c:a "
       "pcm_s16le"},
      {"interlaced", "long.ts",
       "-f lavfi -i testsrc2=s=720x576:r=50:d=4 -f lavfi -i sine=duration=4 "
       "-vf interlace=scan=tff -c:v mpeg2video -flags +ilme+ildct -top 1 -c:a mp2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TemporaryFolder folder;
    std::string path = MadeWithFfmpeg(folder, c.name, c.arguments);
    GatedPictureSink pictures;
    RecordingSoundSink sound;
    DecodeGraph graph;
    graph.AttachSinks(pictures, sound);
    ASSERT_TRUE(graph.Create().ok());
    ASSERT_TRUE(graph.Open(path, MEDIASUBTYPE_RGB24).ok());
    // Taken while the graph still has its renderer: the graph keeps just a weak reference here,
    // and this one keeps the state readable while the teardown lets go of its parts.
    std::shared_ptr<CaptureRenderer> renderer = graph.videoRenderer.lock();
    ASSERT_EQ(graph.mediaControl->Run(), S_OK);
    {
      std::unique_lock<std::mutex> hold(pictures.gateLock);
      pictures.changed.wait(hold, [&] { return pictures.held; });
    }
    // On a thread of its own, because the picture thread is still held in the sink and this one
    // has to stay free to open the gate. The gate opens once the renderer says it is stopped;
    // opened sooner, it could let a fourth picture through and make the count below a matter of
    // luck.
    std::thread teardown([&] { graph.Teardown(); });
    while (renderer->state() != FilterState::Stopped) std::this_thread::yield();
    {
      std::lock_guard<std::mutex> hold(pictures.gateLock);
      pictures.open = true;
      pictures.changed.notify_all();
    }
    // Joined before anything is checked, so that the teardown is complete when the graph and the
    // sinks are read.
    teardown.join();

    EXPECT_FALSE(graph.created);
    // The picture that was held is the last one: stopping drops whatever was still on its way.
    // Each stream still gets its one end, though the file was not played to its own.
    EXPECT_EQ(pictures.startTimes.size(), 3u);
    EXPECT_EQ(pictures.ends, 1);
    EXPECT_EQ(pictures.afterEnd, 0);
    EXPECT_EQ(sound.ends, 1);
    EXPECT_EQ(sound.afterEnd, 0);
  }
}

}  // namespace
}  // namespace tallowick
