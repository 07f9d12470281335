// The 8-bit step of the sound: 16-bit samples (256 units to a level) to
// bytes around 128. Samples on a level keep it; the others are rounded to
// the nearest level after a triangular dither of up to a level either way,
// so that a steady sample between levels gives bytes in the proportions of
// that dither and is on average exactly where it lies.
#include "intake/sound/sound_dither.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "support/case_names.h"

namespace tallowick {
namespace {

constexpr size_t kCount = 200000;

// `count` copies of `sample` through a fresh dither.
std::vector<uint8_t> Dithered(int16_t sample, size_t count = kCount) {
  const std::vector<int16_t> samples(count, sample);
  std::vector<uint8_t> bytes(count);
  SoundDither dither;
  dither.ToEightBits(samples.data(), samples.size(), bytes.data());
  return bytes;
}

struct LevelCase {
  const char* name;
  int16_t sample;
  uint8_t byte;
};

void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.name; }

class SampleOnALevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(SampleOnALevel, KeepsItsLevelWithoutDither) {
  const LevelCase& c = GetParam();
  for (uint8_t byte : Dithered(c.sample, 10000)) ASSERT_EQ(byte, c.byte);
}

INSTANTIATE_TEST_SUITE_P(Levels, SampleOnALevel,
                         ::testing::Values(LevelCase{"silence", 0, 128},
                                           LevelCase{"one level up", 256, 129},
                                           LevelCase{"one level down", -256, 127},
                                           LevelCase{"five levels up", 1280, 133},
                                           LevelCase{"the highest level", 32512, 255},
                                           LevelCase{"the lowest level", -32768, 0},
                                           LevelCase{"one above the lowest", -32512, 1}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                           return testing::CaseName(info.param.name);
                         });

// A steady sample `fraction` of a level above a level: the share of each
// byte that it gives, as the triangular dither d (density 1 - |d| on
// -1..1) makes them: round(fraction + d) is -1 for d < -0.5 - fraction, 1
// for d >= 0.5 - fraction, 2 for d >= 1.5 - fraction.
struct BetweenCase {
  const char* name;
  int16_t sample;
  std::map<int, double> shares;  // byte: share of the bytes
  double mean;
};

void PrintTo(const BetweenCase& c, std::ostream* out) { *out << c.name; }

class SampleBetweenLevels : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(SampleBetweenLevels, GivesTheBytesOfATriangularDitherAroundItsValue) {
  const BetweenCase& c = GetParam();
  const std::vector<uint8_t> bytes = Dithered(c.sample);
  std::map<int, double> shares;
  double sum = 0;
  for (uint8_t byte : bytes) {
    shares[byte] += 1.0 / bytes.size();
    sum += byte;
  }
  for (const auto& [byte, share] : shares) {
    ASSERT_TRUE(c.shares.count(byte)) << "byte " << byte;
    EXPECT_NEAR(share, c.shares.at(byte), 0.01) << "byte " << byte;
  }
  for (const auto& [byte, share] : c.shares) EXPECT_TRUE(shares.count(byte)) << "byte " << byte;
  EXPECT_NEAR(sum / bytes.size(), c.mean, 0.005);
}

INSTANTIATE_TEST_SUITE_P(
    Fractions, SampleBetweenLevels,
    ::testing::Values(
        BetweenCase{
            "a quarter above silence", 64, {{127, 0.03125}, {128, 0.6875}, {129, 0.28125}}, 128.25},
        BetweenCase{"half way", 128, {{128, 0.5}, {129, 0.5}}, 128.5},
        BetweenCase{"three quarters", 192, {{128, 0.28125}, {129, 0.6875}, {130, 0.03125}}, 128.75},
        BetweenCase{"a quarter below silence",
                    -64,
                    {{127, 0.28125}, {128, 0.6875}, {129, 0.03125}},
                    127.75},
        BetweenCase{"a quarter above ten levels down",
                    -2496,
                    {{117, 0.03125}, {118, 0.6875}, {119, 0.28125}},
                    118.25},
        // At the ends the bytes stop at 0 and 255.
        BetweenCase{"a unit below the top", 32767, {{255, 1.0}}, 255},
        BetweenCase{"a unit above the bottom", -32767, {{0, 0.873}, {1, 0.127}}, 0.127}),
    [](const ::testing::TestParamInfo<BetweenCase>& info) {
      return testing::CaseName(info.param.name);
    });

// The dither starts from the same point in every stream, so the same sound
// gives the same bytes on every run, and goes on from one call to the next:
// started again for every decoded frame, it would repeat at the frames'
// rate, a hum rather than a hiss.
TEST(SoundDither, GivesTheSameBytesForTheSameSoundAndGoesOnBetweenCalls) {
  std::vector<int16_t> samples(4000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 37 % 1000);
  std::vector<uint8_t> whole(samples.size());
  SoundDither().ToEightBits(samples.data(), samples.size(), whole.data());
  std::vector<uint8_t> again(samples.size());
  SoundDither().ToEightBits(samples.data(), samples.size(), again.data());
  EXPECT_EQ(again, whole);

  std::vector<uint8_t> first(samples.size());
  SoundDither dither;
  dither.ToEightBits(samples.data(), samples.size(), first.data());
  std::vector<uint8_t> second(samples.size());
  dither.ToEightBits(samples.data(), samples.size(), second.data());
  EXPECT_NE(second, first);
}

}  // namespace
}  // namespace tallowick
