// The way through linear light for HDR pictures and BT.2020 primaries: greys
// stay grey and never darken as the signal rises, lights below SDR white land
// where SDR puts them, the brightest at the canvas's white, and colours
// outside BT.709 come inside with their hue.
#include "scaler/colours/linear_light_to_bgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "scaler/colours/ycbcr_to_bgr.h"
#include "support/hdr_signals.h"

namespace tallowick {
namespace {

using testing::PqSignal;

constexpr double kUnit = 1 << YCbCrToBgr::fractionBits;

// Y, Cb and Cr as the converter takes them (levels with the fraction bits)
// of the signal's red, green and blue (0..1), in limited range.
struct Values {
  std::vector<uint16_t> y, cb, cr;

  void Add(double red, double green, double blue, double kr = 0.2627, double kb = 0.0593) {
    const double luma = kr * red + (1 - kr - kb) * green + kb * blue;
    const double pb = (blue - luma) / (2 * (1 - kb));
    const double pr = (red - luma) / (2 * (1 - kr));
    y.push_back(static_cast<uint16_t>(std::lround((16 + 219 * luma) * kUnit)));
    cb.push_back(static_cast<uint16_t>(std::lround((128 + 224 * pb) * kUnit)));
    cr.push_back(static_cast<uint16_t>(std::lround((128 + 224 * pr) * kUnit)));
  }
  void AddGrey(double signal) { Add(signal, signal, signal); }
  size_t size() const { return y.size(); }
};

struct Bgr {
  int blue, green, red;
};

std::vector<Bgr> Convert(const LinearLightToBgr& convert, const Values& values) {
  std::vector<uint8_t> bytes(3 * values.size() + 1, 0x5A);
  convert.ConvertRow(values.y.data(), values.cb.data(), values.cr.data(), values.size(),
                     bytes.data());
  EXPECT_EQ(bytes.back(), 0x5A) << "wrote past the row";
  std::vector<Bgr> pixels;
  for (size_t k = 0; k < values.size(); ++k)
    pixels.push_back({bytes[3 * k], bytes[3 * k + 1], bytes[3 * k + 2]});
  return pixels;
}

LinearLightToBgr Hdr(TransferFunction transfer, uint32_t peak = 0) {
  return LinearLightToBgr(ColourMatrix::bt2020, ColourRange::limited, 10, ColourPrimaries::bt2020,
                          transfer, peak);
}

struct ConversionCase {
  const char* what;
  LinearLightToBgr convert;
};

// Every value of luma from below black to above white, colourless: each
// pixel grey within a level, none darker than the one before, black at
// black and white at the top.
TEST(LinearLightToBgrTest, GreysStayGreyAndNeverDarkenAsTheSignalRises) {
  const ConversionCase cases[] = {
      {"PQ", Hdr(TransferFunction::pq)},
      {"PQ mastered to 4,000 cd/m2", Hdr(TransferFunction::pq, 4000)},
      {"PQ mastered to 300 cd/m2", Hdr(TransferFunction::pq, 300)},
      {"PQ mastered to 150 cd/m2", Hdr(TransferFunction::pq, 150)},
      {"HLG", Hdr(TransferFunction::hlg)},
      {"SDR in BT.2020", Hdr(TransferFunction::sdr)},
      {"PQ in BT.709, full range of 12 bits",
       LinearLightToBgr(ColourMatrix::bt709, ColourRange::full, 12, ColourPrimaries::bt709,
                        TransferFunction::pq, 0)},
  };
  Values values;
  for (int32_t y = 0; y <= static_cast<int32_t>(YCbCrToBgr::largestValue); ++y) {
    values.y.push_back(static_cast<uint16_t>(y));
    values.cb.push_back(static_cast<uint16_t>(128 * kUnit));
    values.cr.push_back(static_cast<uint16_t>(128 * kUnit));
  }
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Bgr> pixels = Convert(c.convert, values);
    int previous = 0;
    for (size_t k = 0; k < pixels.size(); ++k) {
      const Bgr& p = pixels[k];
      const int lowest = std::min({p.blue, p.green, p.red});
      const int highest = std::max({p.blue, p.green, p.red});
      ASSERT_LE(highest - lowest, 1) << "at Y " << k / kUnit;
      ASSERT_GE(lowest, previous) << "at Y " << k / kUnit;
      previous = lowest;
    }
    EXPECT_EQ(pixels.front().green, 0);
    EXPECT_EQ(pixels.back().green, 255);
  }
}

// Light up to 100 cd/m2 lands where SDR puts it (white at 203 cd/m2, gamma
// 2.4); the reference white (PQ's 203 cd/m2, HLG's 75%) a little below the
// canvas's white, leaving levels for the light above it; the content's peak
// at white, whatever the peak.
TEST(LinearLightToBgrTest, LightsLandWhereSdrPutsThemAndThePeakAtWhite) {
  const LinearLightToBgr pq = Hdr(TransferFunction::pq);
  const LinearLightToBgr pq4000 = Hdr(TransferFunction::pq, 4000);
  const double lights[] = {0.5, 2, 10, 50, 80, 100};
  Values values;
  for (const double light : lights) values.AddGrey(PqSignal(light));
  const std::vector<Bgr> pixels = Convert(pq, values);
  const std::vector<Bgr> pixels4000 = Convert(pq4000, values);
  for (size_t i = 0; i < std::size(lights); ++i) {
    const double expected = 255 * std::pow(lights[i] / 203, 1 / 2.4);
    EXPECT_NEAR(pixels[i].green, expected, 1) << lights[i] << " cd/m2";
    EXPECT_NEAR(pixels4000[i].green, expected, 1) << lights[i] << " cd/m2, mastered to 4,000";
  }

  Values bright;
  for (const double light : {203.0, 1000.0, 4000.0}) bright.AddGrey(PqSignal(light));
  // HLG's reference white (75%) and its top.
  bright.AddGrey(0.75);
  bright.AddGrey(1);
  const std::vector<Bgr> atPeak = Convert(pq, bright);
  const std::vector<Bgr> atPeak4000 = Convert(pq4000, bright);
  const std::vector<Bgr> hlg = Convert(Hdr(TransferFunction::hlg), bright);
  for (const int white : {atPeak[0].green, atPeak4000[0].green, hlg[3].green}) {
    EXPECT_GE(white, 215);
    EXPECT_LE(white, 235);
  }
  EXPECT_EQ(atPeak[1].green, 255);
  EXPECT_LT(atPeak4000[1].green, 255);
  EXPECT_EQ(atPeak4000[2].green, 255);
  EXPECT_EQ(hlg[4].green, 255);
  // Content mastered brighter leaves more levels above its reference white.
  EXPECT_LT(atPeak4000[0].green, atPeak[0].green);
  // HLG's light is its reference display's, whatever peak the content
  // states: 100% is 1,000 cd/m2.
  const std::vector<Bgr> hlgStating4000 = Convert(Hdr(TransferFunction::hlg, 4000), bright);
  EXPECT_EQ(hlgStating4000[3].green, hlg[3].green);
  EXPECT_EQ(hlgStating4000[4].green, 255);

  // SDR greys of BT.2020 are the greys of the signal.
  Values sdr;
  for (int level = 0; level <= 255; ++level) sdr.AddGrey(level / 255.0);
  const std::vector<Bgr> greys = Convert(Hdr(TransferFunction::sdr), sdr);
  for (int level = 0; level <= 255; ++level) ASSERT_NEAR(greys[level].green, level, 1) << level;
}

// The tone curve itself: the line up to the knee, then rising ever less
// steeply, never beyond white, white at the peak.
TEST(LinearLightToBgrTest, ToneCurveJoinsTheLineAndRisesToWhiteAtThePeak) {
  for (const uint32_t peak : {0u, 400u, 4000u, 10000u}) {
    SCOPED_TRACE(peak);
    const LinearLightToBgr convert = Hdr(TransferFunction::pq, peak);
    const float encodedPeak =
        static_cast<float>(std::pow((peak > 0 ? peak : 1000) / 203.0, 1 / 2.4));
    EXPECT_EQ(convert.toneCurve()(0.5f), 0.5f);
    EXPECT_NEAR(convert.toneCurve()(encodedPeak), 1.0f, 1e-5f);
    EXPECT_EQ(convert.toneCurve()(encodedPeak * 1.5f), 1.0f);
    float previous = 0, previousSlope = 1.0f;
    const float step = 1.0f / 4096;
    for (float s = step; s < encodedPeak * 1.2f; s += step) {
      const float value = convert.toneCurve()(s);
      const float slope = (value - previous) / step;
      ASSERT_GE(value, previous) << s;
      ASSERT_LE(value, 1.0f) << s;
      ASSERT_LE(slope, previousSlope + 1e-2f) << s;
      previous = value;
      previousSlope = slope;
    }
  }
}

// A hue of linear red, green and blue, in degrees: unchanged by adding grey
// or by scaling.
double Hue(double red, double green, double blue) {
  return std::atan2(std::sqrt(3.0) * (green - blue), 2 * red - green - blue) * 180 / M_PI;
}

double Linear(int level) { return std::pow(level / 255.0, 2.4); }

// Colours of BT.2020, most of them outside BT.709, SDR and HDR: the hue that
// of the colour itself (which clipping each channel would turn by more than
// ten degrees for most of them), and the brightest channel never lower for a
// brighter signal.
TEST(LinearLightToBgrTest, ColoursOutsideBt709ComeInsideWithTheirHue) {
  // BT.2020 linear light to BT.709.
  const double toBt709[3][3] = {
      {1.6605, -0.5876, -0.0728}, {-0.1246, 1.1329, -0.0083}, {-0.0182, -0.1006, 1.1187}};
  struct Colour {
    double red, green, blue;  // BT.2020 signal
  };
  const Colour colours[] = {{0, 1, 0},       {1, 0, 0},     {0, 0, 1},
                            {0, 0.8, 0.8},   {0.9, 0.9, 0}, {0.7, 0, 0.7},
                            {0.2, 0.6, 0.1}, {0.8, 0.3, 0}, {0.64, 0.66, 1}};
  for (const TransferFunction transfer :
       {TransferFunction::sdr, TransferFunction::pq, TransferFunction::hlg}) {
    const LinearLightToBgr convert = Hdr(transfer);
    for (const Colour& colour : colours) {
      SCOPED_TRACE(std::to_string(static_cast<int>(transfer)) + ": " + std::to_string(colour.red) +
                   "/" + std::to_string(colour.green) + "/" + std::to_string(colour.blue));
      // The colour at 60% of the signal and at every step up to all of it.
      Values values;
      for (int step = 60; step <= 100; ++step)
        values.Add(colour.red * step / 100, colour.green * step / 100, colour.blue * step / 100);
      const std::vector<Bgr> pixels = Convert(convert, values);
      // Its hue from the light each transfer gives the signal (HLG's OOTF
      // scales all three alike, so its scene light will do).
      const auto light = [transfer](double signal) {
        if (transfer == TransferFunction::sdr) return std::pow(signal, 2.4);
        if (transfer == TransferFunction::hlg)
          return signal <= 0.5 ? signal * signal / 3
                               : (std::exp((signal - 0.55991073) / 0.17883277) + 0.28466892) / 12;
        const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
        const double p = std::pow(signal, 1 / m2);
        return std::pow(std::max(p - 0.8359375, 0.0) / (18.8515625 - 18.6875 * p), 1 / m1);
      };
      const double lit[3] = {light(colour.red), light(colour.green), light(colour.blue)};
      double inBt709[3];
      for (int r = 0; r < 3; ++r)
        inBt709[r] = toBt709[r][0] * lit[0] + toBt709[r][1] * lit[1] + toBt709[r][2] * lit[2];
      const double hue = Hue(inBt709[0], inBt709[1], inBt709[2]);
      const Bgr& whole = pixels.back();
      double difference =
          std::fabs(Hue(Linear(whole.red), Linear(whole.green), Linear(whole.blue)) - hue);
      difference = std::min(difference, 360 - difference);
      EXPECT_LT(difference, 3.0) << whole.red << "/" << whole.green << "/" << whole.blue;
      // The brightest channel of each pixel never below the one before.
      int previous = 0;
      for (const Bgr& p : pixels) {
        const int brightest = std::max({p.red, p.green, p.blue});
        ASSERT_GE(brightest, previous) << p.red << "/" << p.green << "/" << p.blue;
        previous = brightest;
      }
    }
  }
}

// Every instruction set against the plain loop, on values over the whole
// range (colours far outside BT.709, above white and below black), for
// lengths around the vector blocks, writing exactly its own bytes.
TEST(LinearLightToBgrTest, EveryInstructionSetGivesThePlainBytes) {
  const ConversionCase cases[] = {
      {"PQ", Hdr(TransferFunction::pq)},
      {"PQ mastered to 600 cd/m2", Hdr(TransferFunction::pq, 600)},
      {"HLG", Hdr(TransferFunction::hlg)},
      {"SDR in BT.2020", Hdr(TransferFunction::sdr)},
      {"HLG in BT.709, full range",
       LinearLightToBgr(ColourMatrix::bt709, ColourRange::full, 10, ColourPrimaries::bt709,
                        TransferFunction::hlg, 0)},
  };
  std::mt19937 noise(4);
  constexpr size_t longest = 4000;
  Values values;
  for (size_t k = 0; k < longest; ++k) {
    values.y.push_back(static_cast<uint16_t>(noise() % (YCbCrToBgr::largestValue + 1)));
    values.cb.push_back(static_cast<uint16_t>(noise() % (YCbCrToBgr::largestValue + 1)));
    values.cr.push_back(static_cast<uint16_t>(noise() % (YCbCrToBgr::largestValue + 1)));
  }
  // And every grey, and the greys' neighbours.
  for (int32_t y = 0; y <= static_cast<int32_t>(YCbCrToBgr::largestValue); y += 7)
    for (const int chroma : {-3, 0, 5}) {
      values.y.push_back(static_cast<uint16_t>(y));
      values.cb.push_back(static_cast<uint16_t>(128 * kUnit + chroma));
      values.cr.push_back(static_cast<uint16_t>(128 * kUnit - chroma));
    }
  for (const ConversionCase& c : cases) {
    for (const VectorInstructions instructions :
         {VectorInstructions::sse2, VectorInstructions::avx2, VectorInstructions::best}) {
      if (!HasVectorInstructions(instructions)) continue;
      for (const size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{17},
                                 size_t{333}, values.size()}) {
        SCOPED_TRACE(std::string(c.what) + ", instructions " +
                     std::to_string(static_cast<int>(instructions)) + ", " + std::to_string(count) +
                     " pixels");
        std::vector<uint8_t> expected(3 * values.size() + 8, 0x5A),
            actual(3 * values.size() + 8, 0x5A);
        c.convert.ConvertRow(values.y.data(), values.cb.data(), values.cr.data(), count,
                             expected.data(), VectorInstructions::plain);
        c.convert.ConvertRow(values.y.data(), values.cb.data(), values.cr.data(), count,
                             actual.data(), instructions);
        ASSERT_EQ(actual, expected);
        for (size_t i = 3 * count; i < actual.size(); ++i) ASSERT_EQ(actual[i], 0x5A) << i;
      }
    }
  }
}

}  // namespace
}  // namespace tallowick
