// HDR pictures as phones make them (10-bit HEVC, PQ or HLG in BT.2020) come
// out as the SDR pictures they were graded from: colour bars graded into PQ
// and into HLG at the HDR reference white (203 cd/m2), converted at the best
// JPEG quality, against the converter's own movie of the SDR bars; and
// neutral ramps of PQ and HLG stay neutral, never darken to the right, keep
// what lies below 100 cd/m2 as SDR shows it and spread the light above the
// reference white over many levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "converter_runs.h"
#include "media_files.h"
#include "support/hdr_signals.h"
#include "support/process_runner.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::PqLight;
using testing::PqSignal;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The bars: two rows of eight patches, 80 x 240 each in a 640 x 480 clip
// (40 x 120 on the canvas). Above, SMPTE's 75% bars and black; below, -I,
// white, +Q, black, greys of 15%, 50% and 90%, and a colour between.
const char* const kPatches[] = {
    "0xBFBFBF", "0xBFBF00", "0x00BFBF", "0x00BF00", "0xBF00BF", "0xBF0000", "0x0000BF", "0x000000",
    "0x00214C", "0xFFFFFF", "0x32006A", "0x000000", "0x262626", "0x808080", "0xE6E6E6", "0xC02040"};
constexpr int kColumns = 8;

// The lavfi graph of the bars, in 24-bit RGB.
std::string BarsGraph() {
  std::string graph, top, bottom;
  for (int i = 0; i < 2 * kColumns; ++i) {
    const std::string label = "[p" + std::to_string(i) + "]";
    graph += "color=c=" + std::string(kPatches[i]) + ":s=80x240:r=25:d=0.4" + label + ";";
    (i < kColumns ? top : bottom) += label;
  }
  return graph + top + "hstack=8[top];" + bottom + "hstack=8[bottom];[top][bottom]vstack";
}

// 10-bit HEVC, losslessly, tagged as `transfer` in BT.2020.
std::vector<std::string> HdrCoding(const std::string& transfer) {
  return {"-c:v",        "libx265",  "-x265-params",     "log-level=error:lossless=1",
          "-colorspace", "bt2020nc", "-color_primaries", "bt2020",
          "-color_trc",  transfer};
}

// HLG's OETF of the scene light that the BT.2100 OOTF (system gamma 1.2 on
// the luminance, for a display of 1,000 cd/m2) turns into channel `c` of the
// display light, as an expression of the geq filter over linear BT.2020 light
// in units of 203 cd/m2.
std::string HlgOfDisplayLight(char c) {
  const std::string luminance = "(0.2627*r(X,Y)+0.6780*g(X,Y)+0.0593*b(X,Y))";
  const std::string scene =
      "(0.203*" + std::string(1, c) + "(X,Y)*pow(max(0.203*" + luminance + ",1e-9),-1/6))";
  return "if(lte(" + scene + ",1/12),sqrt(3*" + scene + "),0.17883277*log(12*" + scene +
         "-0.28466892)+0.55991073)";
}

// Frame `index` of the movie at `path`, decoded by the ffmpeg tool to 24-bit
// pixels, top row first.
std::vector<uint8_t> MovieFrame(const std::string& path, int index) {
  const std::string pixels =
      testing::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-vf",
                           "select=eq(n\\," + std::to_string(index) + ")", "-frames:v", "1", "-f",
                           "rawvideo", "-pix_fmt", "rgb24", "-"})
          .standardOutput;
  return {pixels.begin(), pixels.end()};
}

// The mean red, green and blue inside each patch, a margin left at its
// edges.
std::vector<std::array<double, 3>> PatchMeans(const std::vector<uint8_t>& frame) {
  std::vector<std::array<double, 3>> means;
  const int patchWidth = kWidth / kColumns, patchHeight = kHeight / 2;
  for (int patch = 0; patch < 2 * kColumns; ++patch) {
    const int left = (patch % kColumns) * patchWidth, top = (patch / kColumns) * patchHeight;
    std::array<double, 3> sum{};
    int count = 0;
    for (int y = top + patchHeight / 4; y < top + 3 * patchHeight / 4; ++y)
      for (int x = left + patchWidth / 4; x < left + 3 * patchWidth / 4; ++x, ++count)
        for (int c = 0; c < 3; ++c) sum[c] += frame[(static_cast<size_t>(y) * kWidth + x) * 3 + c];
    for (double& channel : sum) channel /= count;
    means.push_back(sum);
  }
  return means;
}

class HdrPicturesTest : public ::testing::Test {
 protected:
  // The movie of `input` at JPEG quality 100, its path.
  std::string Convert(const std::string& input) {
    const testing::ProcessResult run = testing::RunConverter({input, "/q:100"}, folder_.path());
    EXPECT_TRUE(run.exited && run.exitStatus == 0) << run.standardOutput << run.standardError;
    return input.substr(0, input.rfind('.')) + ".MOV";
  }

  testing::TemporaryFolder folder_;
};

TEST_F(HdrPicturesTest, BarsGradedIntoPqAndHlgComeOutAsTheSdrBars) {
  const std::string sdr = folder_.File("sdr.mp4");
  ASSERT_TRUE(testing::MakeMedia(
      {"-filter_complex",
       BarsGraph() + ",format=rgb24,scale=out_color_matrix=bt709:out_range=limited,format=yuv420p",
       "-c:v", "libx264", "-qp", "0", "-colorspace", "bt709", "-color_primaries", "bt709",
       "-color_trc", "bt709"},
      sdr));
  // PQ as libavfilter's zscale grades it, SDR white at 203 cd/m2.
  const std::string pq = folder_.File("pq.mp4");
  ASSERT_TRUE(testing::MakeMedia(
      testing::Joined({"-i", sdr, "-vf",
                       "zscale=t=smpte2084:p=bt2020:m=bt2020nc:r=tv:npl=203,format=yuv420p10le"},
                      {HdrCoding("smpte2084")}),
      pq));
  // HLG through BT.2100's OOTF: zscale's own HLG takes the system gamma on
  // each channel apart, which turns saturated colours; so zscale gives the
  // linear light and the primaries, and the OOTF and OETF are worked out
  // here.
  const std::string hlg = folder_.File("hlg.mp4");
  ASSERT_TRUE(testing::MakeMedia(
      testing::Joined(
          {"-i", sdr, "-vf",
           "zscale=t=linear:p=bt2020:npl=203,format=gbrpf32le,geq=r='" + HlgOfDisplayLight('r') +
               "':g='" + HlgOfDisplayLight('g') + "':b='" + HlgOfDisplayLight('b') +
               "',zscale=tin=arib-std-b67:pin=bt2020:rin=pc:t=arib-std-b67:p=bt2020:m=bt2020nc:"
               "r=tv,format=yuv420p10le"},
          {HdrCoding("arib-std-b67")}),
      hlg));

  const std::vector<std::array<double, 3>> expected = PatchMeans(MovieFrame(Convert(sdr), 5));
  for (const std::string& graded : {pq, hlg}) {
    SCOPED_TRACE(graded);
    const std::vector<std::array<double, 3>> actual = PatchMeans(MovieFrame(Convert(graded), 5));
    ASSERT_EQ(actual.size(), expected.size());
    // The patches that SDR shows below 190 come out as it shows them; those
    // brighter are the light above the tone curve's knee, and the white
    // patch, the reference white, a little below the canvas's white.
    double total = 0, worst = 0;
    int compared = 0;
    for (size_t patch = 0; patch < actual.size(); ++patch) {
      const double brightest = *std::max_element(expected[patch].begin(), expected[patch].end());
      if (brightest >= 190) continue;
      double difference = 0;
      for (int c = 0; c < 3; ++c) difference += std::fabs(actual[patch][c] - expected[patch][c]);
      difference /= 3;
      EXPECT_LE(difference, 12) << "patch " << kPatches[patch] << ": " << actual[patch][0] << "/"
                                << actual[patch][1] << "/" << actual[patch][2] << " against "
                                << expected[patch][0] << "/" << expected[patch][1] << "/"
                                << expected[patch][2];
      total += difference;
      worst = std::max(worst, difference);
      ++compared;
    }
    const double mean = total / compared;
    EXPECT_LE(mean, 2);
    const std::array<double, 3>& white = actual[9];
    for (const double channel : white) {
      EXPECT_GE(channel, 215) << "white patch";
      EXPECT_LE(channel, 235) << "white patch";
    }
    std::printf("%s: %d patches below 190 %.2f levels off on average, %.2f at most; white %.1f\n",
                graded.substr(graded.rfind('/') + 1).c_str(), compared, mean, worst,
                (white[0] + white[1] + white[2]) / 3);
  }
}

// A grey ramp of the signal from `from` at the left to `to` at the right,
// and what its canvas columns must show.
struct Ramp {
  struct Spread {
    double from, to;
    int fewestLevels;
  };

  const char* what = "";
  const char* transfer = "";
  double from = 0, to = 0;
  // x265's parameters for the light the content states, if any.
  const char* stated = nullptr;
  // Within a range of the signal at least so many distinct levels.
  std::vector<Spread> spreads;
  // The signal of the reference white (0: none), which lands at 215..235.
  double referenceWhite = 0;
  // From the left up to this signal, each column within 4 levels of
  // 255 x (L / 203)^(1 / 2.4), 2 on average (0: none).
  double sdrUpTo = 0;
  // Whether the right end, the content's peak, reaches white.
  bool endsAtWhite = false;

  static Ramp Of(const char* what, const char* transfer, double from, double to) {
    Ramp ramp;
    ramp.what = what;
    ramp.transfer = transfer;
    ramp.from = from;
    ramp.to = to;
    return ramp;
  }
  Ramp Stating(const char* parameters) const {
    Ramp ramp = *this;
    ramp.stated = parameters;
    return ramp;
  }
  Ramp Spreading(double spreadFrom, double spreadTo, int fewestLevels) const {
    Ramp ramp = *this;
    ramp.spreads.push_back({spreadFrom, spreadTo, fewestLevels});
    return ramp;
  }
  Ramp WithWhiteAt(double signal) const {
    Ramp ramp = *this;
    ramp.referenceWhite = signal;
    return ramp;
  }
  Ramp AsSdrUpTo(double signal) const {
    Ramp ramp = *this;
    ramp.sdrUpTo = signal;
    return ramp;
  }
  Ramp EndingAtWhite() const {
    Ramp ramp = *this;
    ramp.endsAtWhite = true;
    return ramp;
  }
};

// Neutral ramps of PQ and HLG: grey throughout, never darker to the right;
// the light above the reference white spread over many levels rather than
// flattened into the last few; what lies below 100 cd/m2 as SDR shows it.
TEST_F(HdrPicturesTest, RampsStayNeutralNeverDarkenAndSpreadTheLightAboveWhite) {
  // Mastered on a display of 4,000 cd/m2, content up to 4,000 (x265's units:
  // 0.00002 for the primaries, 0.0001 cd/m2 for the light).
  const char* const mastered4000 =
      "master-display=G(8500,39850)B(6550,2300)R(35400,14600)WP(15635,16450)L(40000000,50):"
      "max-cll=4000,400";
  const Ramp ramps[] = {
      Ramp::Of("PQ from black to 1,000 cd/m2", "smpte2084", 0, PqSignal(1000))
          .WithWhiteAt(PqSignal(203))
          .EndingAtWhite(),
      Ramp::Of("PQ from 1 to 100 cd/m2", "smpte2084", PqSignal(1), PqSignal(100))
          .AsSdrUpTo(PqSignal(100)),
      Ramp::Of("PQ from 100 to 4,000 cd/m2, mastered to 4,000", "smpte2084", PqSignal(100),
               PqSignal(4000))
          .Stating(mastered4000)
          .Spreading(PqSignal(500), PqSignal(4000), 20)
          .WithWhiteAt(PqSignal(203))
          .EndingAtWhite(),
      Ramp::Of("PQ from 100 to 4,000 cd/m2, stating nothing", "smpte2084", PqSignal(100),
               PqSignal(4000))
          .Spreading(PqSignal(300), PqSignal(1000), 15)
          .WithWhiteAt(PqSignal(203))
          .EndingAtWhite(),
      Ramp::Of("HLG from 50% to 100%", "arib-std-b67", 0.5, 1)
          .Spreading(0.75, 1, 25)
          .Spreading(0.85, 1, 12)
          .WithWhiteAt(0.75)
          .EndingAtWhite(),
  };
  for (const Ramp& ramp : ramps) {
    SCOPED_TRACE(ramp.what);
    const std::string path = folder_.File("ramp.mp4");
    std::vector<std::string> coding = HdrCoding(ramp.transfer);
    if (ramp.stated != nullptr) coding[3] += std::string(":") + ramp.stated;
    // 10-bit limited range: the signal s is the code 64 + 876 s.
    char graph[200];
    std::snprintf(graph, sizeof(graph),
                  "nullsrc=s=640x480:r=25:d=0.4,format=yuv420p10le,"
                  "geq=lum='64+876*(%.6f+%.6f*X/(W-1))':cb=512:cr=512",
                  ramp.from, ramp.to - ramp.from);
    ASSERT_TRUE(testing::MakeMedia(testing::Joined({"-f", "lavfi", "-i", graph}, {coding}), path));
    const std::vector<uint8_t> frame = MovieFrame(Convert(path), 5);
    ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth) * kHeight * 3);
    // Each canvas column: its mean level and the signal at its middle (two
    // source columns to one).
    std::vector<double> levels, signals;
    double previous = 0, widest = 0;
    for (int x = 0; x < kWidth; ++x) {
      std::array<double, 3> column{};
      for (int y = 0; y < kHeight; ++y)
        for (int c = 0; c < 3; ++c)
          column[c] += frame[(static_cast<size_t>(y) * kWidth + x) * 3 + c];
      for (double& channel : column) channel /= kHeight;
      const double spread = *std::max_element(column.begin(), column.end()) -
                            *std::min_element(column.begin(), column.end());
      const double level = (column[0] + column[1] + column[2]) / 3;
      EXPECT_LE(spread, 3) << "column " << x;
      // A quarter level for the JPEG coding's own error.
      EXPECT_GE(level, previous - 0.25) << "column " << x;
      previous = std::max(previous, level);
      widest = std::max(widest, spread);
      levels.push_back(level);
      signals.push_back(ramp.from + (ramp.to - ramp.from) * (2 * x + 0.5) / 639);
    }
    std::string figures;
    for (const Ramp::Spread& spread : ramp.spreads) {
      std::vector<long> distinct;
      for (int x = 0; x < kWidth; ++x)
        if (signals[x] >= spread.from && signals[x] <= spread.to)
          distinct.push_back(std::lround(levels[x]));
      std::sort(distinct.begin(), distinct.end());
      const int count =
          static_cast<int>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
      EXPECT_GE(count, spread.fewestLevels) << "signal " << spread.from << " to " << spread.to;
      figures += ", " + std::to_string(count) + " levels from signal " +
                 std::to_string(spread.from).substr(0, 5);
    }
    if (ramp.referenceWhite > 0) {
      const int x = static_cast<int>(
          std::lround(((ramp.referenceWhite - ramp.from) / (ramp.to - ramp.from) * 639 - 0.5) / 2));
      EXPECT_GE(levels[x], 215);
      EXPECT_LE(levels[x], 235);
      figures += ", reference white " + std::to_string(levels[x]).substr(0, 5);
    }
    if (ramp.sdrUpTo > 0) {
      double total = 0, worst = 0;
      int count = 0;
      for (int x = 0; x < kWidth && signals[x] <= ramp.sdrUpTo; ++x, ++count) {
        const double expected = 255 * std::pow(PqLight(signals[x]) / 203, 1 / 2.4);
        const double off = std::fabs(levels[x] - expected);
        EXPECT_LE(off, 4) << "column " << x << ": " << levels[x] << " against " << expected;
        total += off;
        worst = std::max(worst, off);
      }
      EXPECT_LE(total / count, 2);
      figures += ", " + std::to_string(total / count).substr(0, 4) + " levels off SDR, " +
                 std::to_string(worst).substr(0, 4) + " at most";
    }
    if (ramp.endsAtWhite) {
      EXPECT_GE(levels.back(), 250);
    }
    std::printf("%s: channels at most %.2f apart, right end %.1f%s\n", ramp.what, widest,
                levels.back(), figures.c_str());
  }
}

}  // namespace
}  // namespace tallowick
