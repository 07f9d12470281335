// Interlaced pictures: one picture per field, each at its own time, drawn
// without combs or ghosts where they move and without flicker where they
// stand still; frames that say progressive come as they are. The clips are
// made with the ffmpeg tool, the movies read back with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decoded_file.h"
#include "recording_sinks.h"
#include "support/case_names.h"
#include "support/file_contents.h"
#include "support/process_runner.h"
#include "support/temporary_folder.h"
#include "test_media.h"

namespace tallowick {
namespace {

using testing::RecordingPictureSink;
using testing::RecordingSoundSink;

// The converter's default canvas.
constexpr int kCanvasWidth = 320;
constexpr int kCanvasHeight = 240;

// A canvas's size.
struct CanvasSize {
  int width = kCanvasWidth;
  int height = kCanvasHeight;
};

// 100-ns units.
constexpr double kSecond = 1e7;

// The movie's pictures as grey levels, one canvas after the other.
std::vector<std::vector<uint8_t>> MovieFrames(const std::string& movie, CanvasSize canvas = {}) {
  const testing::ProcessResult decoded =
      testing::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", movie, "-f", "rawvideo",
                           "-pix_fmt", "gray", "-"});
  const std::string& bytes = decoded.standardOutput;
  const size_t frameBytes = static_cast<size_t>(canvas.width) * canvas.height;
  std::vector<std::vector<uint8_t>> frames;
  for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes)
    frames.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(at),
                        bytes.begin() + static_cast<ptrdiff_t>(at + frameBytes));
  return frames;
}

// Converts `input` with the converter's defaults, or on a canvas of
// `canvas` (with the shape kept where `keepShape`); its movie's path, or
// empty when the run failed.
std::string Converted(const testing::TemporaryFolder& folder, const std::string& input,
                      CanvasSize canvas = {}, bool keepShape = false) {
  std::vector<std::string> arguments = {testing::ConverterPath(), input};
  if (canvas.width != kCanvasWidth || canvas.height != kCanvasHeight) {
    arguments.push_back("/w:" + std::to_string(canvas.width));
    arguments.push_back("/h:" + std::to_string(canvas.height));
  }
  if (keepShape) arguments.push_back("/k");
  const testing::ProcessResult run = testing::RunProcess(arguments, folder.path());
  if (!run.exited || run.exitStatus != 0) return "";
  return input.substr(0, input.rfind('.')) + ".MOV";
}

// A light bar, as tall as the picture, moving right across a dark blue one
// with grain that changes 50 times a second, at `speed` pixels a second.
std::string MovingBar(int width, int height, int barWidth, int speed) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  return "-f lavfi -i \"color=c=0x203050:s=" + size +
         ":r=50:d=1[back];color=c=0xF0E0C0:s=" + std::to_string(barWidth) + "x" +
         std::to_string(height) + ":r=50[bar];[back][bar]overlay=x='16+t*" + std::to_string(speed) +
         "':y=0:eval=frame:shortest=1,noise=alls=6:allf=t+u\"";
}

// What the movie shows of the bar, over the frames in which it lies wholly
// inside the picture.
struct BarFigures {
  int frames = 0;
  // Pixels a row between a quarter and three quarters of the way from the
  // background to the bar: its edges, combs and ghosts.
  double edgePixels = 0;
  // Pixels a row at least three quarters of the way to the bar.
  double solidPixels = 0;
  // Frames that show the bar where the frame before showed it.
  int repeatedPositions = 0;
};

BarFigures MeasureBar(const std::vector<std::vector<uint8_t>>& frames, CanvasSize canvas = {}) {
  // The background's and the bar's levels: the commonest dark and light ones.
  std::array<long, 256> counts{};
  for (const std::vector<uint8_t>& frame : frames)
    for (uint8_t value : frame) ++counts[value];
  const int background =
      static_cast<int>(std::max_element(counts.begin(), counts.begin() + 128) - counts.begin());
  const int bar =
      static_cast<int>(std::max_element(counts.begin() + 128, counts.end()) - counts.begin());
  BarFigures figures;
  double lastPosition = -1;
  long rows = 0;
  for (const std::vector<uint8_t>& frame : frames) {
    double weight = 0;
    double moment = 0;
    long edge = 0;
    long solid = 0;
    bool touchesSide = false;
    for (int y = 0; y < canvas.height; ++y) {
      for (int x = 0; x < canvas.width; ++x) {
        const double share = (frame[static_cast<size_t>(y) * canvas.width + x] - background) /
                             double(bar - background);
        if (share > 0.25 && share < 0.75) ++edge;
        if (share >= 0.75) ++solid;
        if (share > 0.25 && (x < 4 || x >= canvas.width - 4)) touchesSide = true;
        weight += std::clamp(share, 0.0, 1.0);
        moment += std::clamp(share, 0.0, 1.0) * x;
      }
    }
    if (touchesSide || solid == 0) {
      lastPosition = -1;
      continue;
    }
    const double position = moment / weight;
    if (lastPosition >= 0 && std::fabs(position - lastPosition) < 1) ++figures.repeatedPositions;
    lastPosition = position;
    ++figures.frames;
    figures.edgePixels += static_cast<double>(edge);
    figures.solidPixels += static_cast<double>(solid);
    rows += canvas.height;
  }
  if (rows > 0) {
    figures.edgePixels /= static_cast<double>(rows);
    figures.solidPixels /= static_cast<double>(rows);
  }
  return figures;
}

// A bar moving across interlaced pictures, in `interlacedMovie` (on
// `canvas`), shows as sharp and as wide as the same bar from progressive
// pictures of the same moments, in `progressiveMovie`, and at a new place
// in every frame of the movie.
void ExpectBarAsFromProgressivePictures(const std::string& progressiveMovie,
                                        const std::string& interlacedMovie,
                                        CanvasSize canvas = {}) {
  const BarFigures expected = MeasureBar(MovieFrames(progressiveMovie, canvas), canvas);
  const BarFigures shown = MeasureBar(MovieFrames(interlacedMovie, canvas), canvas);
  ASSERT_GE(expected.frames, 15);
  ASSERT_GE(shown.frames, 15);
  EXPECT_LE(shown.edgePixels, expected.edgePixels + 0.5);
  EXPECT_GE(shown.solidPixels, expected.solidPixels - 1.0);
  EXPECT_EQ(shown.repeatedPositions, 0);
}

struct MovingBarCase {
  const char* what;
  int width;
  int height;
  int barWidth;
  int speed;                // pixels a second
  std::string progressive;  // encoding of the 50 pictures a second
  std::string interlaced;   // encoding of the same as 25 frames of two fields
};

// A bar moving across interlaced pictures shows as sharp and as wide as the
// same bar from progressive pictures of the same 50 moments a second, and at
// a new place in every frame of the movie's 30 a second (without the fields,
// it showed combed and ghosted, its solid part narrower, at 25 places a
// second).
TEST(InterlacedPictures, MovingBarShowsNoCombsNorGhostsAndANewPlaceInEveryFrame) {
  const std::string interlace = " -vf interlace=scan=tff:lowpass=0 ";
  const MovingBarCase cases[] = {
      {"576i MPEG-2", 720, 576, 64, 800, "-c:v mpeg2video -q:v 2",
       interlace + "-c:v mpeg2video -q:v 2 -flags +ilme+ildct -top 1"},
      {"1080i H.264", 1920, 1080, 160, 2000, "-c:v libx264 -preset ultrafast -crf 18",
       interlace + "-c:v libx264 -preset ultrafast -crf 18 -flags +ildct+ilme -x264-params tff=1"},
  };
  for (const MovingBarCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TemporaryFolder folder;
    const std::string source = MovingBar(c.width, c.height, c.barWidth, c.speed);
    const std::string progressive =
        testing::MakeFileWithFfmpeg(folder, "progressive.ts", source + " " + c.progressive);
    const std::string interlaced =
        testing::MakeFileWithFfmpeg(folder, "interlaced.ts", source + c.interlaced);
    ASSERT_FALSE(progressive.empty());
    ASSERT_FALSE(interlaced.empty());
    const std::string progressiveMovie = Converted(folder, progressive);
    const std::string interlacedMovie = Converted(folder, interlaced);
    ASSERT_FALSE(progressiveMovie.empty());
    ASSERT_FALSE(interlacedMovie.empty());
    ExpectBarAsFromProgressivePictures(progressiveMovie, interlacedMovie);
  }
}

// The levels by which consecutive frames of the movie's first second
// differ on average (its frames short of the last two, before the black of
// the last chunk); the movie has at least 30 frames.
double MeanFlicker(const std::vector<std::vector<uint8_t>>& frames) {
  double difference = 0;
  int pairs = 0;
  for (size_t i = 1; i < 28; ++i, ++pairs) {
    long sum = 0;
    for (size_t p = 0; p < frames[i].size(); ++p) sum += std::abs(frames[i][p] - frames[i - 1][p]);
    difference += static_cast<double>(sum) / static_cast<double>(frames[i].size());
  }
  return difference / pairs;
}

// Fine horizontal detail of a still interlaced picture (lines one row high,
// each in one field only) is woven whole: the movie's frames stay as they
// are (drawn from each field alone they differed by 25 levels on average).
TEST(InterlacedPictures, StillGridOfOneRowLinesDoesNotFlicker) {
  testing::TemporaryFolder folder;
  const std::string still = testing::MakeFileWithFfmpeg(
      folder, "grid.ts",
      "-f lavfi -i \"color=c=0x305070:s=720x576:r=25:d=1,noise=alls=8:allf=u,"
      "drawgrid=w=30:h=5:t=1:c=white,setfield=tff\" "
      "-c:v mpeg2video -q:v 2 -flags +ilme+ildct -top 1");
  ASSERT_FALSE(still.empty());
  const std::string movie = Converted(folder, still);
  ASSERT_FALSE(movie.empty());
  const std::vector<std::vector<uint8_t>> frames = MovieFrames(movie);
  ASSERT_GE(frames.size(), 30u);
  EXPECT_LE(MeanFlicker(frames), 1.0);
}

// An interlaced clip much wider than the canvas, and how it is coded and
// drawn.
struct NarrowedFieldsCase {
  const char* what;
  int width;
  int height;
  CanvasSize canvas;
  bool keepShape;
  const char* coding;  // of the interlaced clips
};

void PrintTo(const NarrowedFieldsCase& c, std::ostream* out) { *out << c.what; }

class NarrowedFields : public ::testing::TestWithParam<NarrowedFieldsCase> {};

// Interlaced pictures much wider than the canvas, whose fields are drawn
// from their rows narrowed: a moving bar shows as sharp and as wide as from
// progressive pictures of the same moments, at a new place in every frame,
// and a still grid of one-row lines does not flicker; for whole factors and
// broken ones, an odd width, a canvas of another size and one that keeps
// the shape.
TEST_P(NarrowedFields, ShowTheMovingBarSharpAndTheStillGridSteady) {
  const NarrowedFieldsCase& c = GetParam();
  testing::TemporaryFolder folder;
  const int even = c.width + c.width % 2;
  const std::string crop = std::to_string(c.width) + ":" + std::to_string(c.height);
  // A bar a twelfth as wide as the picture, crossing most of it in the
  // second, its edges off the canvas columns' edges; made even and cropped
  // to the width, in 4:4:4 until coded.
  const std::string bar =
      "-f lavfi -i \"color=c=0x203050:s=" + std::to_string(even) + "x" + std::to_string(c.height) +
      ":r=50:d=1[back];color=c=0xF0E0C0:s=" + std::to_string(c.width / 12) + "x" +
      std::to_string(c.height) + ":r=50[bar];[back][bar]overlay=x='18+t*" +
      std::to_string(c.width * 25 / 24) +
      "':y=0:eval=frame:shortest=1,format=yuv444p,crop=" + crop + ":0:0,noise=alls=6:allf=t+u\"";
  const std::string progressive = testing::MakeFileWithFfmpeg(
      folder, "progressive.mkv", bar + " -pix_fmt yuv444p -c:v libx264 -preset ultrafast -crf 18");
  const std::string interlaced = testing::MakeFileWithFfmpeg(
      folder, "interlaced.mkv", bar + " -vf interlace=scan=tff:lowpass=0 " + c.coding);
  const std::string grid = testing::MakeFileWithFfmpeg(
      folder, "grid.mkv",
      "-f lavfi -i \"color=c=0x305070:s=" + std::to_string(even) + "x" + std::to_string(c.height) +
          ":r=25:d=1,format=yuv444p,crop=" + crop +
          ":0:0,noise=alls=8:allf=u,drawgrid=w=30:h=5:t=1:c=white,setfield=tff\" " + c.coding);
  ASSERT_FALSE(progressive.empty());
  ASSERT_FALSE(interlaced.empty());
  ASSERT_FALSE(grid.empty());
  const std::string progressiveMovie = Converted(folder, progressive, c.canvas, c.keepShape);
  const std::string interlacedMovie = Converted(folder, interlaced, c.canvas, c.keepShape);
  const std::string gridMovie = Converted(folder, grid, c.canvas, c.keepShape);
  ASSERT_FALSE(progressiveMovie.empty());
  ASSERT_FALSE(interlacedMovie.empty());
  ASSERT_FALSE(gridMovie.empty());
  ExpectBarAsFromProgressivePictures(progressiveMovie, interlacedMovie, c.canvas);
  const std::vector<std::vector<uint8_t>> frames = MovieFrames(gridMovie, c.canvas);
  ASSERT_GE(frames.size(), 30u);
  EXPECT_LE(MeanFlicker(frames), 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, NarrowedFields,
    ::testing::Values(
        NarrowedFieldsCase{
            "1440 wide, a broken factor",
            1440,
            1080,
            {},
            false,
            "-c:v libx264 -preset ultrafast -crf 18 -flags +ildct+ilme -x264-params tff=1"},
        NarrowedFieldsCase{
            "1920 wide on a canvas of 480 x 360, a quarter",
            1920,
            1080,
            {480, 360},
            false,
            "-c:v libx264 -preset ultrafast -crf 18 -flags +ildct+ilme -x264-params tff=1"},
        NarrowedFieldsCase{"1917 wide in 4:4:4, an odd width",
                           1917,
                           1080,
                           {},
                           false,
                           "-pix_fmt yuv444p -c:v libx264 -preset ultrafast -crf 18 -flags "
                           "+ildct+ilme -x264-params tff=1"},
        NarrowedFieldsCase{"1920 wide, the shape kept",
                           1920,
                           1080,
                           {},
                           true,
                           "-c:v mpeg2video -q:v 2 -flags +ilme+ildct -top 1"}),
    [](const ::testing::TestParamInfo<NarrowedFieldsCase>& info) {
      return testing::CaseName(info.param.what);
    });

// Each frame coded alone (and without loss where the coding's rates
// could make it differ from the one before).
constexpr const char* kMpeg2 = "-c:v mpeg2video -q:v 2 -g 1";
constexpr const char* kH264In444 = "-pix_fmt yuv444p -c:v libx264 -preset ultrafast -qp 0 -g 1";

// A sink whose drawing averages the stored rows into `columns` columns
// (0: takes each sample on its own), keeping of each picture its width, the
// width it was narrowed from, and its planes' rows stretched over
// `stretchColumns` columns by the exact area average.
class StretchingSink : public PictureSink {
 public:
  StretchingSink(int32_t columns, int32_t stretchColumns)
      : columns_(columns), stretchColumns_(stretchColumns) {}

  int32_t AreaColumnsOf(const PlanarPicture& picture) const override {
    return picture.width > 0 ? columns_ : 0;
  }
  void PushVideoSample(const VideoInfoHeader&, int64_t, int64_t, PicturePixels pixels) override {
    std::lock_guard<std::mutex> hold(lock);
    if (pixels.bits == nullptr) return;
    const PlanarPicture& picture = pixels.planes;
    if (!pixels.planar() || picture.format.storage.sampleBits != 8) {
      ++other;
      return;
    }
    widths.push_back({picture.width, picture.narrowedFrom});
    layouts.push_back(picture.format.storage.layout);
    std::vector<float> rows;
    const auto stretch = [&](const uint8_t* plane, ptrdiff_t stride, int32_t width,
                             int32_t height) {
      const double step = static_cast<double>(width) / stretchColumns_;
      for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = plane + y * stride;
        for (int32_t i = 0; i < stretchColumns_; ++i) {
          const double left = i * step;
          const double right = (i + 1) * step;
          double sum = 0;
          for (int32_t x = static_cast<int32_t>(left); x < width && x < right; ++x)
            sum += (std::min<double>(x + 1, right) - std::max<double>(x, left)) * row[x];
          rows.push_back(static_cast<float>(sum / step));
        }
      }
    };
    stretch(picture.luma, picture.lumaStride, picture.width, picture.height);
    stretch(picture.cb, picture.cbStride, picture.chromaWidth(), picture.chromaHeight());
    stretch(picture.cr, picture.crStride, picture.chromaWidth(), picture.chromaHeight());
    stretched.push_back(std::move(rows));
  }

  std::mutex lock;
  std::vector<std::pair<int32_t, int32_t>> widths;  // width, narrowed from
  std::vector<ChromaLayout> layouts;
  std::vector<std::vector<float>> stretched;
  int other = 0;  // pictures not of 8-bit planes

 private:
  const int32_t columns_;
  const int32_t stretchColumns_;
};

// The fields of interlaced frames much wider than the columns the sink's
// drawing averages their rows into come narrowed to those columns, every
// plane (4:2:0 as 4:4:0), and still pictures (the fields woven whole)
// stretch over those columns to what the whole rows give, within the
// narrowed samples' rounding; whole factors, broken ones and an odd width
// alike. Not narrowed: frames not that much wider, a sink that takes each
// sample on its own, a progressive stream.
TEST(InterlacedPictures, FieldsOfWideFramesComeNarrowedAndStretchAsTheWholeRows) {
  const struct {
    const char* what;
    int width;
    int columns;  // the sink's
    bool interlaced;
    int narrowed;  // the fields' width expected; 0: not narrowed
    const char* coding;
  } cases[] = {
      {"a sixth", 1920, 320, true, 320, kMpeg2},
      {"a quarter", 1920, 480, true, 480, kMpeg2},
      {"a broken factor", 1440, 320, true, 320, kMpeg2},
      {"576 lines, a broken factor", 720, 320, true, 320, kMpeg2},
      {"4:4:4, an odd width by a broken factor", 1437, 480, true, 480, kH264In444},
      {"not much wider", 720, 500, true, 0, kMpeg2},
      {"a sink that takes each sample", 1920, 0, true, 0, kMpeg2},
      {"progressive", 1920, 320, false, 0, kMpeg2},
  };
  testing::TemporaryFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Still grain and one-row lines, each frame coded alone: every frame
    // the same, so that the fields are woven whole.
    const std::string path = testing::MakeFileWithFfmpeg(
        folder, "still" + std::to_string(c.width) + (c.interlaced ? "i" : "p") + ".mkv",
        "-f lavfi -i \"color=c=0x305070:s=" + std::to_string(c.width + c.width % 2) +
            "x160:r=25:d=0.4,format=yuv444p,crop=" + std::to_string(c.width) +
            ":160:0:0,noise=alls=12:allf=u,drawgrid=w=30:h=5:t=1:c=white\" " +
            (c.interlaced ? "-vf setfield=tff " : "") + c.coding +
            (c.interlaced ? (c.coding == kMpeg2 ? " -flags +ilme+ildct -top 1"
                                                : " -flags +ildct+ilme -x264-params tff=1")
                          : ""));
    ASSERT_FALSE(path.empty());
    const int32_t stretchColumns = c.columns > 0 ? c.columns : 320;
    StretchingSink whole(0, stretchColumns);
    StretchingSink narrowed(c.columns, stretchColumns);
    RecordingSoundSink sound;
    ASSERT_TRUE(testing::DecodeFile(path, false, whole, sound).opened);
    ASSERT_TRUE(testing::DecodeFile(path, false, narrowed, sound).opened);
    ASSERT_EQ(whole.other, 0);
    ASSERT_EQ(narrowed.other, 0);
    ASSERT_EQ(whole.widths.size(), c.interlaced ? 20u : 10u);
    ASSERT_EQ(narrowed.widths.size(), whole.widths.size());
    for (size_t k = 0; k < whole.widths.size(); ++k) {
      EXPECT_EQ(whole.widths[k], std::make_pair(int32_t{c.width}, int32_t{0})) << k;
      const std::pair<int32_t, int32_t> expected =
          c.narrowed > 0 ? std::make_pair(int32_t{c.narrowed}, int32_t{c.width})
                         : std::make_pair(int32_t{c.width}, int32_t{0});
      EXPECT_EQ(narrowed.widths[k], expected) << k;
      EXPECT_EQ(narrowed.layouts[k],
                c.narrowed > 0 ? NarrowedLayout(whole.layouts[k]) : whole.layouts[k])
          << k;
      ASSERT_EQ(narrowed.stretched[k].size(), whole.stretched[k].size());
      float worst = 0;
      for (size_t v = 0; v < whole.stretched[k].size(); ++v)
        worst = std::max(worst, std::fabs(narrowed.stretched[k][v] - whole.stretched[k][v]));
      EXPECT_LE(worst, 0.5f + 1e-4f) << k;
    }
  }
}

// What ffprobe says of each frame of the first picture stream: its start (in
// 100-ns units from the start of the file, to its microsecond) where it has
// one, and whether it is interlaced.
struct ProbedFrame {
  bool timed;
  int64_t start;
  bool interlaced;
};

// Starts as ffprobe prints them, to the microsecond.
constexpr int64_t kProbedTimeError = 10;

std::vector<ProbedFrame> ProbedFrames(const std::string& path) {
  const std::string quoted = testing::ShellQuoted(path);
  const double fileStart = std::atof(
      testing::ShellOutput("ffprobe -v error -show_entries format=start_time -of csv=p=0 " + quoted)
          .c_str());
  std::istringstream lines(
      testing::ShellOutput("ffprobe -v error -select_streams v:0 -show_entries "
                           "frame=best_effort_timestamp_time,interlaced_frame -of csv=p=0 " +
                           quoted));
  std::vector<ProbedFrame> frames;
  for (std::string line; std::getline(lines, line);) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const std::string start = line.substr(0, comma);
    frames.push_back({start != "N/A",
                      std::llround((std::atof(start.c_str()) - fileStart) * kSecond),
                      std::atoi(line.substr(comma + 1).c_str()) != 0});
  }
  return frames;
}

// The digests of the frames as the ffmpeg tool decodes them, in 4:2:0
// planes.
std::vector<uint64_t> ToolsFrameDigests(const std::string& path, int width, int height) {
  const std::string frames =
      testing::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-vsync", "0", "-f",
                           "rawvideo", "-pix_fmt", "yuv420p", "-"})
          .standardOutput;
  const size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2;
  std::vector<uint64_t> digests;
  for (size_t at = 0; at + frameBytes <= frames.size(); at += frameBytes)
    digests.push_back(testing::Digest({frames.begin() + static_cast<ptrdiff_t>(at),
                                       frames.begin() + static_cast<ptrdiff_t>(at + frameBytes)}));
  return digests;
}

// Each frame of interlaced MPEG-2 gives two pictures, at its own start and half a
// frame later, each lasting half a frame, in the decoder's planes and in
// 24-bit RGB alike.
TEST(InterlacedPictures, EachFieldIsAPictureAtItsOwnTime) {
  testing::TemporaryFolder folder;
  const std::string path = testing::MakeFileWithFfmpeg(
      folder, "fields.ts",
      MovingBar(352, 288, 32, 400) +
          " -vf interlace=scan=tff -c:v mpeg2video -q:v 4 -flags +ilme+ildct -top 1");
  ASSERT_FALSE(path.empty());
  const std::vector<ProbedFrame> frames = ProbedFrames(path);
  ASSERT_EQ(frames.size(), 25u);
  for (const bool rgbOnly : {false, true}) {
    SCOPED_TRACE(rgbOnly ? "24-bit RGB" : "planes");
    RecordingPictureSink pictures;
    RecordingSoundSink sound;
    ASSERT_TRUE(testing::DecodeFile(path, rgbOnly, pictures, sound).opened);
    ASSERT_EQ(pictures.startTimes.size(), 2 * frames.size());
    EXPECT_EQ(pictures.changedWhileHeld, 0);
    EXPECT_EQ(pictures.ends, 1);
    for (size_t k = 0; k < frames.size(); ++k) {
      const int64_t field = 200000;  // half of 1/25 s
      ASSERT_TRUE(frames[k].timed);
      EXPECT_NEAR(pictures.startTimes[2 * k], frames[k].start, kProbedTimeError) << "frame " << k;
      EXPECT_NEAR(pictures.startTimes[2 * k + 1], frames[k].start + field, kProbedTimeError)
          << "frame " << k;
      EXPECT_EQ(pictures.durations[2 * k], field);
      EXPECT_EQ(pictures.durations[2 * k + 1], field);
    }
  }
}

// Calls `edit` with the offset of every start code (00 00 01 xx) of the
// MPEG-2 video elementary stream `stream` that has at least nine bytes
// after its offset, and the code.
void ForEachStartCode(std::vector<uint8_t>& stream,
                      const std::function<void(size_t at, uint8_t code)>& edit) {
  for (size_t at = 0; at + 9 <= stream.size(); ++at) {
    if (stream[at] == 0 && stream[at + 1] == 0 && stream[at + 2] == 1) edit(at, stream[at + 3]);
  }
}

// Flags of the picture coding extension (start code B5, extension 8):
// top_field_first and repeat_first_field in its fourth byte,
// progressive_frame in its fifth.
constexpr uint8_t kExtensionCode = 0xB5;
constexpr uint8_t kTopFieldFirst = 0x80;
constexpr uint8_t kRepeatFirstField = 0x02;
constexpr uint8_t kProgressiveFrame = 0x80;

bool PictureExtensionAt(const std::vector<uint8_t>& stream, size_t at, uint8_t code) {
  return code == kExtensionCode && (stream[at + 4] >> 4) == 8;
}

// Frames that say progressive come as they are, once each and at their own
// times: among the fields of an interlaced stream (every third frame marked
// progressive), and in a film carried at 29.97 frames a second by repeated
// fields, which keeps its 23.976 pictures a second.
TEST(InterlacedPictures, FramesThatSayProgressiveComeAsTheyAre) {
  const struct {
    const char* what;
    std::string arguments;
    int width;
    int height;
    std::function<void(std::vector<uint8_t>&)> mark;
    double picturesPerSecond;  // 0: not looked at
  } cases[] = {
      {"interlaced, every third frame progressive",
       "-f lavfi -i testsrc2=s=352x288:r=50:d=1 -vf interlace=scan=tff:lowpass=0 "
       "-c:v mpeg2video -q:v 4 -bf 0 -flags +ilme+ildct -top 1 -f mpeg2video",
       352, 288,
       [](std::vector<uint8_t>& stream) {
         int picture = 0;
         ForEachStartCode(stream, [&](size_t at, uint8_t code) {
           if (!PictureExtensionAt(stream, at, code)) return;
           if (picture++ % 3 == 2) stream[at + 8] |= kProgressiveFrame;
         });
       },
       0},
      {"film with repeated fields",
       "-f lavfi -i testsrc2=s=352x240:r=24000/1001:d=1 -c:v mpeg2video -q:v 4 -bf 0 "
       "-f mpeg2video",
       352, 240,
       [](std::vector<uint8_t>& stream) {
         // 29.97 frames a second of interlaced sequence, whose progressive
         // pictures last three fields and two by turns (3:2 pull-down).
         int picture = 0;
         ForEachStartCode(stream, [&](size_t at, uint8_t code) {
           if (code == 0xB3) stream[at + 7] = static_cast<uint8_t>((stream[at + 7] & 0xF0) | 4);
           if (code == kExtensionCode && (stream[at + 4] >> 4) == 1) stream[at + 5] &= ~0x08;
           if (!PictureExtensionAt(stream, at, code)) return;
           const int step = picture++ % 4;
           uint8_t& flags = stream[at + 7];
           flags &= static_cast<uint8_t>(~(kTopFieldFirst | kRepeatFirstField));
           if (step == 0 || step == 3) flags |= kTopFieldFirst;
           if (step == 0 || step == 2) flags |= kRepeatFirstField;
         });
       },
       24000.0 / 1001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TemporaryFolder folder;
    const std::string made = testing::MakeFileWithFfmpeg(folder, "made.m2v", c.arguments);
    ASSERT_FALSE(made.empty());
    std::vector<uint8_t> stream = testing::ReadFileBytes(made);
    c.mark(stream);
    const std::string path = folder.File("marked.m2v");
    testing::WriteFileBytes(path, stream);
    const std::vector<ProbedFrame> frames = ProbedFrames(path);
    const std::vector<uint64_t> decoded = ToolsFrameDigests(path, c.width, c.height);
    ASSERT_GE(frames.size(), 20u);
    ASSERT_EQ(decoded.size(), frames.size());

    RecordingPictureSink pictures;
    RecordingSoundSink sound;
    ASSERT_TRUE(testing::DecodeFile(path, false, pictures, sound).opened);
    // The picture of each frame that ffprobe times, and where it is.
    std::vector<std::pair<int64_t, size_t>> timed;
    size_t picture = 0;
    int progressiveFrames = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
      ASSERT_LT(picture, pictures.startTimes.size()) << "frame " << k;
      if (frames[k].timed) {
        EXPECT_NEAR(pictures.startTimes[picture], frames[k].start, kProbedTimeError)
            << "frame " << k;
        timed.push_back({pictures.startTimes[picture], k});
      }
      if (frames[k].interlaced) {
        picture += 2;
        continue;
      }
      ++progressiveFrames;
      EXPECT_EQ(pictures.digests[picture], decoded[k]) << "frame " << k;
      ++picture;
    }
    EXPECT_EQ(picture, pictures.startTimes.size());
    EXPECT_GE(progressiveFrames, 8);
    if (c.picturesPerSecond > 0) {
      ASSERT_GE(timed.size(), 20u);
      const double seconds = (timed.back().first - timed.front().first) / kSecond;
      const double between = static_cast<double>(timed.back().second - timed.front().second);
      EXPECT_NEAR(between / seconds, c.picturesPerSecond, 0.1);
    }
  }
}

// HEVC coded as fields, as 1080i HEVC is broadcast: the interlaced frames
// of `interlacing` (a filter that makes them, `order` "tff" or "bff") split
// into their fields, each coded by libx265 as a picture of its own, half a
// frame's rows high, 50 a second.
std::string HevcFields(const std::string& interlacing, const std::string& order,
                       const std::string& more = "") {
  return " -vf " + interlacing + ",separatefields -c:v libx265 -x265-params interlace=" + order +
         ":log-level=error" + more;
}

// Each picture's bar (the samples above the middle level: its luma, or the
// red of 24-bit rows) by where it lies across the picture, the mean of its
// columns.
class BarPositionSink : public RecordingPictureSink {
 public:
  void PushVideoSample(const VideoInfoHeader& format, int64_t startTime, int64_t duration,
                       PicturePixels pixels) override {
    RecordingPictureSink::PushVideoSample(format, startTime, duration, pixels);
    if (pixels.bits == nullptr) return;
    const bool planar = pixels.planar();
    const int32_t width = planar ? pixels.planes.width : format.bmiHeader.biWidth;
    const int32_t height = planar ? pixels.planes.height : format.bmiHeader.biHeight;
    const ptrdiff_t stride = planar ? pixels.planes.lumaStride : (width * 3 + 3) / 4 * 4;
    const uint8_t* rows = planar ? pixels.planes.luma : pixels.bits.get();
    double weight = 0;
    double moment = 0;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t level = planar ? rows[y * stride + x] : rows[y * stride + 3 * x + 2];
        if (level < 128) continue;
        weight += 1;
        moment += x;
      }
    }
    std::lock_guard<std::mutex> hold(lock);
    positions.push_back(weight > 0 ? moment / weight : -1);
  }

  std::vector<double> positions;
};

// Each field of HEVC coded as fields is a picture of the whole frame's
// height at its own time, lasting a field, in its order: the bar moves on
// from every picture to the next (fields woven with the wrong parity
// first, or handed on in the wrong order, step back); the stream's frames
// are the fields' pairs, their pixels square. In the decoder's planes and
// in 24-bit RGB alike, top fields first and bottom ones, in the containers
// that say nothing of the fields and in those whose field order as probed
// is the last field's, and in a raw stream without time stamps (whose
// pictures follow each other by their durations).
TEST(InterlacedPictures, EachFieldOfHevcCodedAsFieldsIsAPictureOfTheWholeHeight) {
  const struct {
    std::string order;
    std::string container;
  } cases[] = {{"tff", "mkv"}, {"bff", "mkv"}, {"tff", "mp4"}, {"tff", "ts"}, {"bff", "hevc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order + " in " + c.container);
    testing::TemporaryFolder folder;
    const std::string made = testing::MakeFileWithFfmpeg(
        folder, "fields-" + c.order + ".mkv",
        MovingBar(320, 180, 24, 200) + " -t 0.5" +
            HevcFields("interlace=scan=" + c.order + ":lowpass=0", c.order));
    ASSERT_FALSE(made.empty());
    const std::string path =
        c.container == "mkv"
            ? made
            : testing::MakeFileWithFfmpeg(folder, "fields." + c.container,
                                          "-i " + testing::ShellQuoted(made) + " -c copy");
    ASSERT_FALSE(path.empty());
    const std::vector<ProbedFrame> fields = ProbedFrames(path);
    ASSERT_EQ(fields.size(), 25u);
    for (const bool rgbOnly : {false, true}) {
      SCOPED_TRACE(rgbOnly ? "24-bit RGB" : "planes");
      BarPositionSink pictures;
      RecordingSoundSink sound;
      const testing::Opened opened = testing::DecodeFile(path, rgbOnly, pictures, sound);
      ASSERT_TRUE(opened.opened);
      EXPECT_EQ(opened.frameDuration, 400000);
      EXPECT_EQ(opened.pixelAspect.x, opened.pixelAspect.y);
      EXPECT_EQ(pictures.sizes, (std::set<std::pair<int32_t, int32_t>>{{320, 180}}));
      // The last field has no pair.
      ASSERT_EQ(pictures.startTimes.size(), fields.size() - 1);
      for (size_t k = 0; k < pictures.startTimes.size(); ++k) {
        const int64_t start = fields[k].timed ? fields[k].start : static_cast<int64_t>(k) * 200000;
        EXPECT_NEAR(pictures.startTimes[k], start, kProbedTimeError) << "field " << k;
        EXPECT_EQ(pictures.durations[k], 200000) << "field " << k;
        if (k > 0) {
          EXPECT_GT(pictures.positions[k], pictures.positions[k - 1] + 1) << "field " << k;
        }
      }
    }
  }
}

// The rows of `frame` (of a canvas `width` wide) whose mean level is above
// that of the black around a picture.
int PictureRows(const std::vector<uint8_t>& frame, int width) {
  int rows = 0;
  for (size_t at = 0; at + width <= frame.size(); at += static_cast<size_t>(width)) {
    long sum = 0;
    for (int x = 0; x < width; ++x) sum += frame[at + static_cast<size_t>(x)];
    if (sum > 24L * width) ++rows;
  }
  return rows;
}

// HEVC coded as fields shows as its interlaced frames do: with the shape
// kept, the 16:9 picture fills a 16:9 canvas (drawn from each field alone,
// it was half as high); a still grid of one-row lines does not flicker; a
// bar moving across shows as sharp and as wide as from progressive
// pictures of the same moments, at a new place in every frame.
TEST(InterlacedPictures, HevcCodedAsFieldsShowsItsShapeWithoutFlickerNorCombs) {
  testing::TemporaryFolder folder;
  const std::string grid = testing::MakeFileWithFfmpeg(
      folder, "grid.mkv",
      "-f lavfi -i \"color=c=0x305070:s=640x360:r=25:d=1,noise=alls=8:allf=u,"
      "drawgrid=w=30:h=5:t=1:c=white\"" +
          HevcFields("setfield=tff", "tff", " -crf 18"));
  ASSERT_FALSE(grid.empty());
  const CanvasSize wide{640, 360};
  const std::string shaped = Converted(folder, grid, wide, true);
  ASSERT_FALSE(shaped.empty());
  const std::vector<std::vector<uint8_t>> shapedFrames = MovieFrames(shaped, wide);
  ASSERT_GE(shapedFrames.size(), 30u);
  EXPECT_EQ(PictureRows(shapedFrames[10], wide.width), 360);

  const std::string still = Converted(folder, grid);
  ASSERT_FALSE(still.empty());
  const std::vector<std::vector<uint8_t>> stillFrames = MovieFrames(still);
  ASSERT_GE(stillFrames.size(), 30u);
  EXPECT_LE(MeanFlicker(stillFrames), 1.5);

  const std::string bar = MovingBar(640, 360, 48, 500);
  const std::string progressive = testing::MakeFileWithFfmpeg(
      folder, "progressive.mkv", bar + " -c:v libx265 -crf 18 -x265-params log-level=error");
  const std::string interlaced = testing::MakeFileWithFfmpeg(
      folder, "interlaced.mkv",
      bar + HevcFields("interlace=scan=tff:lowpass=0", "tff", " -crf 18"));
  ASSERT_FALSE(progressive.empty());
  ASSERT_FALSE(interlaced.empty());
  const std::string progressiveMovie = Converted(folder, progressive);
  const std::string interlacedMovie = Converted(folder, interlaced);
  ASSERT_FALSE(progressiveMovie.empty());
  ASSERT_FALSE(interlacedMovie.empty());
  ExpectBarAsFromProgressivePictures(progressiveMovie, interlacedMovie);
}

// Fields without a pair, in HEVC coded as fields made of pieces coded
// apart, each a top field first, 50 fields a second: a lone field is left
// out where the field before it had a pair (or there is none), the frame
// before it then lasting until the next, and drawn alone, its rows twice,
// where the one before it had none either. The stream's end comes,
// whatever its fields.
TEST(InterlacedPictures, LoneFieldsOfHevcCodedAsFieldsAreLeftOutOrDrawnAlone) {
  const struct {
    const char* what;
    std::vector<int> pieces;  // the fields of each piece
    // The pictures' starts and durations, in milliseconds.
    std::vector<int64_t> starts;
    std::vector<int64_t> durations;
    bool drawnAlone;  // the first picture is a field drawn alone
  } cases[] = {
      {"a lone field first, between pairs and last",
       {1, 5, 5},
       {20, 40, 60, 90, 120, 140, 160, 180},
       {20, 20, 30, 30, 20, 20, 20, 20},
       false},
      {"lone fields one after the other", {1, 1, 1, 2}, {20, 40, 60, 80}, {20, 20, 20, 20}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TemporaryFolder folder;
    std::string pieces;
    for (size_t k = 0; k < c.pieces.size(); ++k) {
      const std::string piece = testing::MakeFileWithFfmpeg(
          folder, "piece" + std::to_string(k) + ".hevc",
          "-f lavfi -i \"testsrc2=s=320x180:r=50,noise=alls=20:allf=u\" -frames:v " +
              std::to_string(c.pieces[k]) +
              HevcFields("interlace=scan=tff:lowpass=0", "tff", ":bframes=0 -f hevc"));
      ASSERT_FALSE(piece.empty());
      pieces += (k == 0 ? "" : "|") + piece;
    }
    const std::string path = testing::MakeFileWithFfmpeg(
        folder, "pieces.mkv",
        "-f hevc -framerate 50 -i " + testing::ShellQuoted("concat:" + pieces) + " -c copy");
    ASSERT_FALSE(path.empty());
    const std::vector<ProbedFrame> fields = ProbedFrames(path);
    size_t count = 0;
    for (int n : c.pieces) count += static_cast<size_t>(n);
    ASSERT_EQ(fields.size(), count);
    RecordingPictureSink pictures;
    RecordingSoundSink sound;
    ASSERT_TRUE(testing::DecodeFile(path, false, pictures, sound).opened);
    EXPECT_EQ(pictures.ends, 1);
    EXPECT_EQ(pictures.sizes, (std::set<std::pair<int32_t, int32_t>>{{320, 180}}));
    ASSERT_EQ(pictures.startTimes.size(), c.starts.size());
    for (size_t k = 0; k < c.starts.size(); ++k) {
      EXPECT_EQ(pictures.startTimes[k], c.starts[k] * 10000) << k;
      EXPECT_EQ(pictures.durations[k], c.durations[k] * 10000) << k;
    }
    // The first picture's luma rows: in pairs alike where it is a field
    // drawn alone, not where it is woven.
    ASSERT_TRUE(pictures.firstPlanar);
    const std::vector<uint8_t>& luma = pictures.firstPicture;
    int unlikePairs = 0;
    for (size_t row = 0; row + 1 < 180; row += 2) {
      if (!std::equal(luma.begin() + row * 320, luma.begin() + (row + 1) * 320,
                      luma.begin() + (row + 1) * 320))
        ++unlikePairs;
    }
    if (c.drawnAlone) {
      EXPECT_EQ(unlikePairs, 0);
    } else {
      EXPECT_GT(unlikePairs, 45);
    }
  }
}

}  // namespace
}  // namespace tallowick
