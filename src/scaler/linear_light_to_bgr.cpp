#include "scaler/linear_light_to_bgr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace tallowick {

namespace {

// The encoded value up to which the tone curve leaves HDR light as it is.
constexpr double kKnee = 0.92;
// How far outside BT.709 a colour may lie, as a share of its brightest
// channel, and still be taken for one inside whose coding (its samples'
// steps, the primaries' conversion) put it out: such a channel is clipped,
// which moves no other channel. Taking it towards grey instead would lift
// the dark channels of bright saturated colours by whole levels.
constexpr float kCodingNoise = 0.02f;
// BT.1886's gamma, with the display's black at 0.
constexpr double kDisplayGamma = 2.4;
// HLG's OOTF for a display of 1,000 cd/m2.
constexpr double kHlgSystemGamma = 1.2;
constexpr double kHlgDisplayPeak = 1000;

// Red and blue weights of the luma of each matrix; green's is the rest.
void LumaWeights(ColourMatrix matrix, double& kr, double& kb) {
  switch (matrix) {
    case ColourMatrix::bt709:
      kr = 0.2126;
      kb = 0.0722;
      return;
    case ColourMatrix::bt2020:
      kr = 0.2627;
      kb = 0.0593;
      return;
    case ColourMatrix::bt601:
      break;
  }
  kr = 0.299;
  kb = 0.114;
}

// Luminance of BT.709 and of BT.2020 linear light.
constexpr float kRed709 = 0.2126f, kGreen709 = 0.7152f, kBlue709 = 0.0722f;
constexpr float kRed2020 = 0.2627f, kGreen2020 = 0.6780f, kBlue2020 = 0.0593f;

// PQ (SMPTE ST 2084): a signal of 0..1 to cd/m2.
double PqLight(double signal) {
  const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
  const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
  const double p = std::pow(signal, 1 / m2);
  return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

// HLG (ARIB STD-B67): a signal of 0..1 to scene light of 0..1.
double HlgSceneLight(double signal) {
  const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
  if (signal <= 0.5) return signal * signal / 3;
  return (std::exp((signal - c) / a) + b) / 12;
}

// A function of a signal of 0..1 at evenly spaced points, read with linear
// interpolation between them.
class SignalTable {
 public:
  static constexpr int steps = 1024;

  template <typename Function>
  explicit SignalTable(Function function) {
    for (int i = 0; i <= steps; ++i)
      values_[static_cast<size_t>(i)] =
          static_cast<float>(function(static_cast<double>(i) / steps));
    values_[steps + 1] = values_[steps];
  }
  // `signal` within 0..1.
  float operator()(float signal) const {
    const float at = signal * steps;
    const int index = static_cast<int>(at);
    const float fraction = at - static_cast<float>(index);
    const float low = values_[static_cast<size_t>(index)];
    return low + fraction * (values_[static_cast<size_t>(index) + 1] - low);
  }

 private:
  std::array<float, steps + 2> values_{};
};

// A function of a positive value from 2^-24 to 2^7, at 32 points an octave
// (the float's exponent and its top five mantissa bits), read with linear
// interpolation between them: within 10^-4 of a power of the value
// throughout. Below the range it gives its first value, above it its last.
class OctaveTable {
 public:
  static constexpr int lowestExponent = -24;
  static constexpr int highestExponent = 7;
  static constexpr int segmentBits = 5;
  static constexpr int mantissaBits = 23 - segmentBits;
  static constexpr size_t points = size_t{highestExponent - lowestExponent} << segmentBits;

  template <typename Function>
  explicit OctaveTable(Function function) {
    for (size_t i = 0; i <= points; ++i) {
      const uint32_t bits = (firstBits + static_cast<uint32_t>(i)) << mantissaBits;
      float x = 0;
      std::memcpy(&x, &bits, sizeof(x));
      values_[i] = static_cast<float>(function(static_cast<double>(x)));
    }
  }
  float operator()(float x) const {
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof(bits));
    const uint32_t segment = bits >> mantissaBits;
    // Zero, negative and tiny values alike.
    if (segment < firstBits || bits >= 0x80000000u) return values_[0];
    const size_t index = segment - firstBits;
    if (index >= points) return values_[points];
    const float fraction = static_cast<float>(bits & ((1u << mantissaBits) - 1)) *
                           (1.0f / static_cast<float>(1u << mantissaBits));
    const float low = values_[index];
    return low + fraction * (values_[index + 1] - low);
  }

 private:
  static constexpr uint32_t firstBits = static_cast<uint32_t>(lowestExponent + 127) << segmentBits;
  std::array<float, points + 1> values_{};
};

// Signal to linear light in units of SDR white.
const SignalTable& PqTable() {
  static const SignalTable table(
      [](double signal) { return PqLight(signal) / LinearLightToBgr::referenceWhite; });
  return table;
}
const SignalTable& HlgTable() {
  static const SignalTable table(HlgSceneLight);
  return table;
}
const SignalTable& SdrTable() {
  static const SignalTable table([](double signal) { return std::pow(signal, kDisplayGamma); });
  return table;
}
// HLG's OOTF: the factor of scene luminance Y on each channel, Y^(gamma-1),
// with the display's peak in units of SDR white.
const OctaveTable& HlgSystemTable() {
  static const OctaveTable table([](double luminance) {
    return kHlgDisplayPeak / LinearLightToBgr::referenceWhite *
           std::pow(luminance, kHlgSystemGamma - 1);
  });
  return table;
}
// Linear light to the BT.709 SDR signal.
const OctaveTable& EncodingTable() {
  static const OctaveTable table([](double light) { return std::pow(light, 1 / kDisplayGamma); });
  return table;
}

// Linear BT.2020 red, green and blue to BT.709, both with D65 white.
struct PrimariesMatrix {
  float m[3][3];
};

PrimariesMatrix MakeBt2020ToBt709() {
  using Matrix = std::array<std::array<double, 3>, 3>;
  // Red, green and blue to XYZ for primaries at (x, y) and D65 white.
  const auto toXyz = [](const double(&xy)[3][2]) {
    const double wx = 0.3127, wy = 0.3290;
    const double white[3] = {wx / wy, 1, (1 - wx - wy) / wy};
    Matrix p{};
    for (int c = 0; c < 3; ++c) {
      p[0][c] = xy[c][0] / xy[c][1];
      p[1][c] = 1;
      p[2][c] = (1 - xy[c][0] - xy[c][1]) / xy[c][1];
    }
    // Scale each primary so that the three add up to white.
    const double det = p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                       p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                       p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
    Matrix inverse{};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
        inverse[r][c] = (p[r1][c1] * p[r2][c2] - p[r1][c2] * p[r2][c1]) / det;
      }
    double scale[3];
    for (int r = 0; r < 3; ++r)
      scale[r] = inverse[r][0] * white[0] + inverse[r][1] * white[1] + inverse[r][2] * white[2];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) p[r][c] *= scale[c];
    return p;
  };
  const auto invert = [](const Matrix& a) {
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    Matrix inverse{};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
        inverse[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
      }
    return inverse;
  };
  const double bt709[3][2] = {{0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}};
  const double bt2020[3][2] = {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}};
  const Matrix from = toXyz(bt2020);
  const Matrix to = invert(toXyz(bt709));
  PrimariesMatrix result{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += to[r][k] * from[k][c];
      result.m[r][c] = static_cast<float>(sum);
    }
  return result;
}

const PrimariesMatrix& Bt2020ToBt709() {
  static const PrimariesMatrix matrix = MakeBt2020ToBt709();
  return matrix;
}

uint8_t ToByte(float encoded) {
  return static_cast<uint8_t>(std::clamp(encoded * 255.0f + 0.5f, 0.0f, 255.0f));
}

}  // namespace

LinearLightToBgr::LinearLightToBgr(ColourMatrix matrix, ColourRange range, int sampleBits,
                                   ColourPrimaries primaries, TransferFunction transfer,
                                   uint32_t contentPeak)
    : transfer_(transfer), convertPrimaries_(primaries == ColourPrimaries::bt2020) {
  // Values are levels with 7 bits below the point; a sample of b bits is
  // the level v / 2^(b - 8). Full range spans 0..2^b - 1, limited range
  // 16..235 (luma) and 16..240 (colour differences) at 8 bits.
  const double unit = 128;
  if (range == ColourRange::limited) {
    lumaOffset_ = static_cast<float>(16 * unit);
    lumaScale_ = static_cast<float>(1 / (219 * unit));
    chromaScale_ = static_cast<float>(1 / (224 * unit));
  } else {
    const double levels = std::ldexp(1, sampleBits) - 1;
    const double full = unit * std::ldexp(levels, 8 - sampleBits);
    lumaOffset_ = 0;
    lumaScale_ = static_cast<float>(1 / full);
    chromaScale_ = lumaScale_;
  }
  chromaOffset_ = static_cast<float>(128 * unit);
  double kr = 0, kb = 0;
  LumaWeights(matrix, kr, kb);
  const double kg = 1 - kr - kb;
  redFromCr_ = static_cast<float>(2 * (1 - kr));
  blueFromCb_ = static_cast<float>(2 * (1 - kb));
  greenFromCb_ = static_cast<float>(-2 * kb * (1 - kb) / kg);
  greenFromCr_ = static_cast<float>(-2 * kr * (1 - kr) / kg);
  if (transfer != TransferFunction::sdr) {
    const double peak =
        transfer == TransferFunction::pq && contentPeak > 0 ? contentPeak : defaultPeak;
    const double encodedPeak = std::pow(std::max(peak, 1.0) / referenceWhite, 1 / kDisplayGamma);
    encodedPeak_ = static_cast<float>(encodedPeak);
    if (encodedPeak > 1) {
      // y = k + (1 - k) t (1 + a) / (t + a) for t = (s - k) / (peak - k):
      // 1 at the peak, and the line's slope at the knee when
      // a = (1 - k) / (peak - 1).
      knee_ = static_cast<float>(kKnee);
      shoulderScale_ = static_cast<float>(1 / (encodedPeak - kKnee));
      bend_ = static_cast<float>((1 - kKnee) / (encodedPeak - 1));
    } else {
      knee_ = 1;
    }
  }
}

float LinearLightToBgr::ToneCurve(float s) const {
  if (s <= knee_) return s;
  if (s >= encodedPeak_) return 1;
  const float t = (s - knee_) * shoulderScale_;
  return knee_ + (1 - knee_) * (t * (1 + bend_) / (t + bend_));
}

void LinearLightToBgr::ConvertRow(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                                  size_t count, uint8_t* bgr) const {
  const SignalTable& toLight = transfer_ == TransferFunction::pq    ? PqTable()
                               : transfer_ == TransferFunction::hlg ? HlgTable()
                                                                    : SdrTable();
  const OctaveTable& hlgSystem = HlgSystemTable();
  const OctaveTable& encode = EncodingTable();
  const PrimariesMatrix& primaries = Bt2020ToBt709();
  const bool hdr = transfer_ != TransferFunction::sdr;
  const auto signal = [](float value) { return std::clamp(value, 0.0f, 1.0f); };
  for (size_t k = 0; k < count; ++k, bgr += 3) {
    const float luma = (static_cast<float>(y[k]) - lumaOffset_) * lumaScale_;
    const float blueDifference = (static_cast<float>(cb[k]) - chromaOffset_) * chromaScale_;
    const float redDifference = (static_cast<float>(cr[k]) - chromaOffset_) * chromaScale_;
    float red = toLight(signal(luma + redFromCr_ * redDifference));
    float green =
        toLight(signal(luma + greenFromCb_ * blueDifference + greenFromCr_ * redDifference));
    float blue = toLight(signal(luma + blueFromCb_ * blueDifference));
    if (transfer_ == TransferFunction::hlg) {
      const float system = hlgSystem(kRed2020 * red + kGreen2020 * green + kBlue2020 * blue);
      red *= system;
      green *= system;
      blue *= system;
    }
    if (convertPrimaries_) {
      const auto& m = primaries.m;
      const float r = m[0][0] * red + m[0][1] * green + m[0][2] * blue;
      const float g = m[1][0] * red + m[1][1] * green + m[1][2] * blue;
      const float b = m[2][0] * red + m[2][1] * green + m[2][2] * blue;
      red = r;
      green = g;
      blue = b;
    }
    // Outside BT.709: towards the grey of the same luminance, as far as it
    // takes to bring every channel within the coding's noise of the inside;
    // what is left of that noise is clipped.
    const float luminance = kRed709 * red + kGreen709 * green + kBlue709 * blue;
    const float lowest = std::min({red, green, blue});
    const float highest = std::max({red, green, blue});
    const float noise = kCodingNoise * highest;
    float towards = 1;
    if (lowest < -noise)
      towards = luminance > 0 ? (luminance + noise) / (luminance - lowest) : 0.0f;
    if (!hdr && highest > 1 + noise)
      towards =
          std::min(towards, luminance < 1 ? (1 + noise - luminance) / (highest - luminance) : 0.0f);
    if (towards < 1) {
      // SDR light ends at white; HDR light goes on to the tone curve.
      const float grey =
          (hdr ? std::max(luminance, 0.0f) : std::clamp(luminance, 0.0f, 1.0f)) * (1 - towards);
      red = grey + towards * red;
      green = grey + towards * green;
      blue = grey + towards * blue;
    }
    float encodedRed = encode(red);
    float encodedGreen = encode(green);
    float encodedBlue = encode(blue);
    if (hdr) {
      const float brightest = std::max({encodedRed, encodedGreen, encodedBlue});
      if (brightest > knee_) {
        const float scale = ToneCurve(brightest) / brightest;
        encodedRed *= scale;
        encodedGreen *= scale;
        encodedBlue *= scale;
      }
    }
    bgr[0] = ToByte(encodedBlue);
    bgr[1] = ToByte(encodedGreen);
    bgr[2] = ToByte(encodedRed);
  }
}

}  // namespace tallowick
