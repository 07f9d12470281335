#include "scaler/colours/linear_light_to_bgr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define TALLOWICK_X86_LIGHT 1
#endif

#include "scaler/colours/ycbcr_to_bgr.h"

namespace tallowick {

namespace {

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
  // The points, and one more equal to the last.
  const float* values() const { return values_.data(); }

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
  static constexpr int points = (highestExponent - lowestExponent) << segmentBits;
  // The float bits of the lowest point, shifted down by `mantissaBits`.
  static constexpr int firstSegment = (lowestExponent + 127) << segmentBits;
  static constexpr float lowest = 1.0f / (1 << -lowestExponent);
  static constexpr float highest = 1 << highestExponent;

  template <typename Function>
  explicit OctaveTable(Function function) {
    for (int i = 0; i <= points; ++i) {
      const uint32_t bits = static_cast<uint32_t>(firstSegment + i) << mantissaBits;
      float x = 0;
      std::memcpy(&x, &bits, sizeof(x));
      values_[static_cast<size_t>(i)] = static_cast<float>(function(static_cast<double>(x)));
    }
    values_[points + 1] = values_[points];
  }
  float operator()(float x) const {
    // Zero, negative and tiny values alike.
    if (!(x >= lowest)) return values_[0];
    if (x >= highest) return values_[points];
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof(bits));
    const int index = static_cast<int>(bits >> mantissaBits) - firstSegment;
    const float fraction = static_cast<float>(static_cast<int>(bits & ((1u << mantissaBits) - 1))) *
                           (1.0f / static_cast<float>(1 << mantissaBits));
    const float low = values_[static_cast<size_t>(index)];
    return low + fraction * (values_[static_cast<size_t>(index) + 1] - low);
  }
  // The points, and one more equal to the last.
  const float* values() const { return values_.data(); }

 private:
  std::array<float, points + 2> values_{};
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
  // Red, green and blue to XYZ for primaries at (x, y) and D65 white.
  const auto toXyz = [&invert](const double(&xy)[3][2]) {
    const double wx = 0.3127, wy = 0.3290;
    const double white[3] = {wx / wy, 1, (1 - wx - wy) / wy};
    Matrix p{};
    for (int c = 0; c < 3; ++c) {
      p[0][c] = xy[c][0] / xy[c][1];
      p[1][c] = 1;
      p[2][c] = (1 - xy[c][0] - xy[c][1]) / xy[c][1];
    }
    // Scale each primary so that the three add up to white.
    const Matrix inverse = invert(p);
    double scale[3];
    for (int r = 0; r < 3; ++r)
      scale[r] = inverse[r][0] * white[0] + inverse[r][1] * white[1] + inverse[r][2] * white[2];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) p[r][c] *= scale[c];
    return p;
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

// The tables a row's conversion reads.
struct Tables {
  const SignalTable& toLight;
  const OctaveTable& hlgSystem;
  const OctaveTable& encode;
  const PrimariesMatrix& primaries;
};

// Pixels [begin, count), one at a time: each step in the order the vector
// code takes it, so that both give the same bytes.
void ConvertPlain(const Tables& k, const LinearLightToBgr::Numbers& n, const ToneCurve& tone,
                  const uint16_t* y, const uint16_t* cb, const uint16_t* cr, size_t begin,
                  size_t count, uint8_t* bgr) {
  const auto signal = [](float value) { return std::min(std::max(value, 0.0f), 1.0f); };
  const bool hdr = n.transfer != TransferFunction::sdr;
  const bool hlg = n.transfer == TransferFunction::hlg;
  for (size_t i = begin; i < count; ++i) {
    const float luma = (static_cast<float>(y[i]) - n.lumaOffset) * n.lumaScale;
    const float blueDifference = (static_cast<float>(cb[i]) - n.chromaOffset) * n.chromaScale;
    const float redDifference = (static_cast<float>(cr[i]) - n.chromaOffset) * n.chromaScale;
    float red = k.toLight(signal(luma + n.redFromCr * redDifference));
    float green =
        k.toLight(signal(luma + n.greenFromCb * blueDifference + n.greenFromCr * redDifference));
    float blue = k.toLight(signal(luma + n.blueFromCb * blueDifference));
    if (hlg) {
      const float system = k.hlgSystem(kRed2020 * red + kGreen2020 * green + kBlue2020 * blue);
      red *= system;
      green *= system;
      blue *= system;
    }
    if (n.convertPrimaries) {
      const auto& m = k.primaries.m;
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
    const float lowest = std::min(std::min(red, green), blue);
    const float highest = std::max(std::max(red, green), blue);
    const float noise = kCodingNoise * highest;
    float towards = 1;
    if (lowest < -noise) towards = luminance > 0 ? (luminance + noise) / (luminance - lowest) : 0;
    if (!hdr && highest > 1 + noise)
      towards =
          std::min(towards, luminance < 1 ? (1 + noise - luminance) / (highest - luminance) : 0.0f);
    if (towards < 1) {
      // SDR light ends at white; HDR light goes on to the tone curve.
      const float grey =
          (hdr ? std::max(luminance, 0.0f) : std::min(std::max(luminance, 0.0f), 1.0f)) *
          (1 - towards);
      red = grey + towards * red;
      green = grey + towards * green;
      blue = grey + towards * blue;
    }
    float encodedRed = k.encode(red);
    float encodedGreen = k.encode(green);
    float encodedBlue = k.encode(blue);
    if (hdr) {
      const float brightest = std::max(std::max(encodedRed, encodedGreen), encodedBlue);
      if (brightest > tone.kneeValue()) {
        const float scale = tone.Gain(brightest);
        encodedRed *= scale;
        encodedGreen *= scale;
        encodedBlue *= scale;
      }
    }
    bgr[3 * i] = ToByte(encodedBlue);
    bgr[3 * i + 1] = ToByte(encodedGreen);
    bgr[3 * i + 2] = ToByte(encodedRed);
  }
}

#if defined(TALLOWICK_X86_LIGHT)

// The same for eight pixels at a time, the tables read by gathers and each
// branch of the plain loop taken for all lanes and chosen by masks.
__attribute__((target("avx2"))) inline __m256 Clamp256(__m256 value, __m256 low, __m256 high) {
  return _mm256_min_ps(_mm256_max_ps(value, low), high);
}

__attribute__((target("avx2"))) inline __m256 Signal256(const float* values, __m256 signal) {
  const __m256 at = _mm256_mul_ps(signal, _mm256_set1_ps(SignalTable::steps));
  const __m256i index = _mm256_cvttps_epi32(at);
  const __m256 fraction = _mm256_sub_ps(at, _mm256_cvtepi32_ps(index));
  const __m256 low = _mm256_i32gather_ps(values, index, 4);
  const __m256 high = _mm256_i32gather_ps(values + 1, index, 4);
  return _mm256_add_ps(low, _mm256_mul_ps(fraction, _mm256_sub_ps(high, low)));
}

__attribute__((target("avx2"))) inline __m256 Octave256(const float* values, __m256 x) {
  const __m256 below = _mm256_cmp_ps(x, _mm256_set1_ps(OctaveTable::lowest), _CMP_NGE_UQ);
  const __m256 above = _mm256_cmp_ps(x, _mm256_set1_ps(OctaveTable::highest), _CMP_GE_OQ);
  const __m256i bits = _mm256_castps_si256(x);
  __m256i index = _mm256_sub_epi32(_mm256_srli_epi32(bits, OctaveTable::mantissaBits),
                                   _mm256_set1_epi32(OctaveTable::firstSegment));
  __m256 fraction =
      _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(
                        bits, _mm256_set1_epi32((1 << OctaveTable::mantissaBits) - 1))),
                    _mm256_set1_ps(1.0f / static_cast<float>(1 << OctaveTable::mantissaBits)));
  const __m256 outside = _mm256_or_ps(below, above);
  index = _mm256_blendv_epi8(index, _mm256_setzero_si256(), _mm256_castps_si256(below));
  index =
      _mm256_blendv_epi8(index, _mm256_set1_epi32(OctaveTable::points), _mm256_castps_si256(above));
  fraction = _mm256_andnot_ps(outside, fraction);
  const __m256 low = _mm256_i32gather_ps(values, index, 4);
  const __m256 high = _mm256_i32gather_ps(values + 1, index, 4);
  return _mm256_add_ps(low, _mm256_mul_ps(fraction, _mm256_sub_ps(high, low)));
}

// ToByte of eight values, in 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i Bytes256(__m256 encoded) {
  return _mm256_cvttps_epi32(
      Clamp256(_mm256_add_ps(_mm256_mul_ps(encoded, _mm256_set1_ps(255)), _mm256_set1_ps(0.5f)),
               _mm256_setzero_ps(), _mm256_set1_ps(255)));
}

__attribute__((target("avx2"))) inline __m256 Values256(const uint16_t* values) {
  return _mm256_cvtepi32_ps(
      _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values))));
}

// The three weighted channels added in the plain loop's order.
__attribute__((target("avx2"))) inline __m256 Weighted256(float a, __m256 x, float b, __m256 y,
                                                          float c, __m256 z) {
  return _mm256_add_ps(
      _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(a), x), _mm256_mul_ps(_mm256_set1_ps(b), y)),
      _mm256_mul_ps(_mm256_set1_ps(c), z));
}

__attribute__((target("avx2"))) size_t ConvertAvx2(const Tables& k,
                                                   const LinearLightToBgr::Numbers& n,
                                                   const ToneCurve& tone, const uint16_t* y,
                                                   const uint16_t* cb, const uint16_t* cr,
                                                   size_t count, uint8_t* bgr) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1);
  const bool hdr = n.transfer != TransferFunction::sdr;
  const bool hlg = n.transfer == TransferFunction::hlg;
  const float* toLight = k.toLight.values();
  const float* hlgSystem = k.hlgSystem.values();
  const float* encode = k.encode.values();
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 luma = _mm256_mul_ps(_mm256_sub_ps(Values256(y + i), _mm256_set1_ps(n.lumaOffset)),
                                      _mm256_set1_ps(n.lumaScale));
    const __m256 blueDifference =
        _mm256_mul_ps(_mm256_sub_ps(Values256(cb + i), _mm256_set1_ps(n.chromaOffset)),
                      _mm256_set1_ps(n.chromaScale));
    const __m256 redDifference =
        _mm256_mul_ps(_mm256_sub_ps(Values256(cr + i), _mm256_set1_ps(n.chromaOffset)),
                      _mm256_set1_ps(n.chromaScale));
    __m256 red = Signal256(
        toLight,
        Clamp256(_mm256_add_ps(luma, _mm256_mul_ps(_mm256_set1_ps(n.redFromCr), redDifference)),
                 zero, one));
    __m256 green = Signal256(
        toLight,
        Clamp256(_mm256_add_ps(_mm256_add_ps(luma, _mm256_mul_ps(_mm256_set1_ps(n.greenFromCb),
                                                                 blueDifference)),
                               _mm256_mul_ps(_mm256_set1_ps(n.greenFromCr), redDifference)),
                 zero, one));
    __m256 blue = Signal256(
        toLight,
        Clamp256(_mm256_add_ps(luma, _mm256_mul_ps(_mm256_set1_ps(n.blueFromCb), blueDifference)),
                 zero, one));
    if (hlg) {
      const __m256 system =
          Octave256(hlgSystem, Weighted256(kRed2020, red, kGreen2020, green, kBlue2020, blue));
      red = _mm256_mul_ps(red, system);
      green = _mm256_mul_ps(green, system);
      blue = _mm256_mul_ps(blue, system);
    }
    if (n.convertPrimaries) {
      const auto& m = k.primaries.m;
      const __m256 r = Weighted256(m[0][0], red, m[0][1], green, m[0][2], blue);
      const __m256 g = Weighted256(m[1][0], red, m[1][1], green, m[1][2], blue);
      const __m256 b = Weighted256(m[2][0], red, m[2][1], green, m[2][2], blue);
      red = r;
      green = g;
      blue = b;
    }
    const __m256 luminance = Weighted256(kRed709, red, kGreen709, green, kBlue709, blue);
    const __m256 lowest = _mm256_min_ps(_mm256_min_ps(red, green), blue);
    const __m256 highest = _mm256_max_ps(_mm256_max_ps(red, green), blue);
    const __m256 noise = _mm256_mul_ps(_mm256_set1_ps(kCodingNoise), highest);
    const __m256 belowBlack = _mm256_cmp_ps(lowest, _mm256_sub_ps(zero, noise), _CMP_LT_OQ);
    const __m256 fromBelow = _mm256_and_ps(
        _mm256_cmp_ps(luminance, zero, _CMP_GT_OQ),
        _mm256_div_ps(_mm256_add_ps(luminance, noise), _mm256_sub_ps(luminance, lowest)));
    __m256 towards = _mm256_blendv_ps(one, fromBelow, belowBlack);
    if (!hdr) {
      const __m256 aboveWhite = _mm256_cmp_ps(highest, _mm256_add_ps(one, noise), _CMP_GT_OQ);
      const __m256 fromAbove =
          _mm256_and_ps(_mm256_cmp_ps(luminance, one, _CMP_LT_OQ),
                        _mm256_div_ps(_mm256_sub_ps(_mm256_add_ps(one, noise), luminance),
                                      _mm256_sub_ps(highest, luminance)));
      towards = _mm256_blendv_ps(towards, _mm256_min_ps(towards, fromAbove), aboveWhite);
    }
    const __m256 moved = _mm256_cmp_ps(towards, one, _CMP_LT_OQ);
    const __m256 greyLight = hdr ? _mm256_max_ps(luminance, zero) : Clamp256(luminance, zero, one);
    const __m256 grey = _mm256_mul_ps(greyLight, _mm256_sub_ps(one, towards));
    red = _mm256_blendv_ps(red, _mm256_add_ps(grey, _mm256_mul_ps(towards, red)), moved);
    green = _mm256_blendv_ps(green, _mm256_add_ps(grey, _mm256_mul_ps(towards, green)), moved);
    blue = _mm256_blendv_ps(blue, _mm256_add_ps(grey, _mm256_mul_ps(towards, blue)), moved);
    __m256 encodedRed = Octave256(encode, red);
    __m256 encodedGreen = Octave256(encode, green);
    __m256 encodedBlue = Octave256(encode, blue);
    if (hdr) {
      const __m256 brightest = _mm256_max_ps(_mm256_max_ps(encodedRed, encodedGreen), encodedBlue);
      const __m256 knee = _mm256_set1_ps(tone.kneeValue());
      const __m256 at = _mm256_mul_ps(_mm256_sub_ps(brightest, knee), _mm256_set1_ps(tone.scale()));
      // Lanes at or below the knee read the first point, and those at or
      // above the peak the last: they keep their values, or take 1 / s.
      const __m256 bright = _mm256_cmp_ps(brightest, knee, _CMP_GT_OQ);
      const __m256i index = _mm256_cvttps_epi32(
          _mm256_and_ps(bright, _mm256_min_ps(at, _mm256_set1_ps(ToneCurve::steps))));
      const __m256 fraction = _mm256_sub_ps(at, _mm256_cvtepi32_ps(index));
      const __m256 low = _mm256_i32gather_ps(tone.gains(), index, 4);
      const __m256 high = _mm256_i32gather_ps(tone.gains() + 1, index, 4);
      __m256 scale = _mm256_add_ps(low, _mm256_mul_ps(fraction, _mm256_sub_ps(high, low)));
      const __m256 atPeak =
          _mm256_cmp_ps(brightest, _mm256_set1_ps(tone.encodedPeak()), _CMP_GE_OQ);
      if (_mm256_movemask_ps(atPeak) != 0)
        scale = _mm256_blendv_ps(scale, _mm256_div_ps(one, brightest), atPeak);
      encodedRed = _mm256_blendv_ps(encodedRed, _mm256_mul_ps(encodedRed, scale), bright);
      encodedGreen = _mm256_blendv_ps(encodedGreen, _mm256_mul_ps(encodedGreen, scale), bright);
      encodedBlue = _mm256_blendv_ps(encodedBlue, _mm256_mul_ps(encodedBlue, scale), bright);
    }
    alignas(32) int32_t blues[8], greens[8], reds[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(blues), Bytes256(encodedBlue));
    _mm256_store_si256(reinterpret_cast<__m256i*>(greens), Bytes256(encodedGreen));
    _mm256_store_si256(reinterpret_cast<__m256i*>(reds), Bytes256(encodedRed));
    uint8_t* out = bgr + 3 * i;
    for (int lane = 0; lane < 8; ++lane, out += 3) {
      out[0] = static_cast<uint8_t>(blues[lane]);
      out[1] = static_cast<uint8_t>(greens[lane]);
      out[2] = static_cast<uint8_t>(reds[lane]);
    }
  }
  return i;
}

#endif

}  // namespace

LinearLightToBgr::LinearLightToBgr(ColourMatrix matrix, ColourRange range, int sampleBits,
                                   ColourPrimaries primaries, TransferFunction transfer,
                                   uint32_t contentPeak) {
  Numbers& n = numbers_;
  n.transfer = transfer;
  n.convertPrimaries = primaries == ColourPrimaries::bt2020;
  // Values are levels with 7 bits below the point; a sample of b bits is
  // the level v / 2^(b - 8). Full range spans 0..2^b - 1, limited range
  // 16..235 (luma) and 16..240 (colour differences) at 8 bits.
  const double unit = 128;
  if (range == ColourRange::limited) {
    n.lumaOffset = static_cast<float>(16 * unit);
    n.lumaScale = static_cast<float>(1 / (219 * unit));
    n.chromaScale = static_cast<float>(1 / (224 * unit));
  } else {
    const double levels = std::ldexp(1, sampleBits) - 1;
    const double full = unit * std::ldexp(levels, 8 - sampleBits);
    n.lumaOffset = 0;
    n.lumaScale = static_cast<float>(1 / full);
    n.chromaScale = n.lumaScale;
  }
  n.chromaOffset = static_cast<float>(128 * unit);
  double kr = 0, kb = 0;
  LumaWeights(matrix, kr, kb);
  const double kg = 1 - kr - kb;
  n.redFromCr = static_cast<float>(2 * (1 - kr));
  n.blueFromCb = static_cast<float>(2 * (1 - kb));
  n.greenFromCb = static_cast<float>(-2 * kb * (1 - kb) / kg);
  n.greenFromCr = static_cast<float>(-2 * kr * (1 - kr) / kg);
  if (transfer != TransferFunction::sdr) {
    // HLG's light is that of its reference display, whatever the content.
    const double peak =
        transfer == TransferFunction::pq && contentPeak > 0 ? contentPeak : defaultPeak;
    tone_ = ToneCurve(peak, referenceWhite, kDisplayGamma);
  }
}

void LinearLightToBgr::ConvertRow(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                                  size_t count, uint8_t* bgr,
                                  VectorInstructions instructions) const {
  const Tables tables{numbers_.transfer == TransferFunction::pq    ? PqTable()
                      : numbers_.transfer == TransferFunction::hlg ? HlgTable()
                                                                   : SdrTable(),
                      HlgSystemTable(), EncodingTable(), Bt2020ToBt709()};
  size_t done = 0;
#if defined(TALLOWICK_X86_LIGHT)
  if (ResolveVectorInstructions(instructions) == VectorInstructions::avx2)
    done = ConvertAvx2(tables, numbers_, tone_, y, cb, cr, count, bgr);
#else
  (void)instructions;
#endif
  ConvertPlain(tables, numbers_, tone_, y, cb, cr, done, count, bgr);
}

}  // namespace tallowick
