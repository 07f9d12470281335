// Tones and silence through the whole converter, its 8-bit sound read back
// by the ffmpeg tool: a 1 kHz tone made by the tool's sine source, loud or
// quiet, keeps its level and has no offset and no distortion worth the
// name (its third harmonic, by a DFT of whole periods); digital silence
// stays 128 to the byte, also right after a tone; and 8000 Hz 8-bit mono
// sound, the movie's own kind, comes through unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "support/case_names.h"
#include "support/process_runner.h"
#include "support/program_ending.h"
#include "support/temporary_folder.h"
#include "test_media.h"

namespace tallowick {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 8000;
// The full scale of the 8-bit sound: a sine of amplitude 128 levels is at
// 0 dBFS.
constexpr double kFullScale = 128;
// The part of the movie's sound analysed: half a second (500 whole periods
// of 1 kHz) from a quarter of a second on, clear of the start.
constexpr size_t kFirst = 2000;
constexpr size_t kLength = 4000;

// A second of black pictures with `sound` (lavfi filters) coded by `codec`.
std::string MakeClip(const testing::TemporaryFolder& folder, const std::string& name,
                     const std::string& sound, const std::string& codec) {
  return testing::MakeFileWithFfmpeg(folder, name,
                                     "-f lavfi -i color=c=black:s=64x48:r=25:d=1 -f lavfi -i " +
                                         testing::ShellQuoted(sound) + " -c:v mjpeg -c:a " + codec);
}

// The movie's sound, converted from `clip`, as the ffmpeg tool reads it.
std::string ConvertedSound(const testing::TemporaryFolder& folder, const std::string& clip) {
  const testing::ProcessResult run =
      testing::RunProcess({testing::ConverterPath(), "/w:64", "/h:48", clip}, folder.path());
  if (!testing::EndedWithStatus(run, 0)) return "";
  const testing::ProcessResult sound = testing::RunProcess(
      {"ffmpeg", "-nostdin", "-v", "error", "-i", clip.substr(0, clip.rfind('.')) + ".MOV", "-map",
       "0:a", "-f", "u8", "-"});
  return sound.standardOutput;
}

// The amplitude (levels) at `frequency` of the bytes [kFirst, kFirst +
// kLength) of `sound` about 128.
double Amplitude(const std::string& sound, double frequency) {
  double real = 0;
  double imaginary = 0;
  for (size_t i = 0; i < kLength; ++i) {
    const double value = static_cast<uint8_t>(sound[kFirst + i]) - 128.0;
    const double phase = 2 * kPi * frequency * static_cast<double>(i) / kRate;
    real += value * std::cos(phase);
    imaginary += value * std::sin(phase);
  }
  return 2 * std::hypot(real, imaginary) / kLength;
}

struct ToneCase {
  const char* name;
  // The sine source's tone is at 1/8 of full scale (-18.06 dBFS); this
  // factor brings it to `level`.
  double gain;
  double level;  // dBFS
  double levelTolerance;
  const char* codec;
};

void PrintTo(const ToneCase& c, std::ostream* out) { *out << c.name; }

class ToneThroughConverter : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ToneThroughConverter, KeepsItsLevelWithoutOffsetOrThirdHarmonic) {
  const ToneCase& c = GetParam();
  testing::TemporaryFolder folder;
  const std::string clip = MakeClip(folder, "tone.mkv",
                                    "sine=frequency=1000:sample_rate=48000:duration=1,"
                                    "aformat=sample_fmts=flt,volume=" +
                                        std::to_string(c.gain),
                                    c.codec);
  ASSERT_FALSE(clip.empty());
  const std::string sound = ConvertedSound(folder, clip);
  ASSERT_GE(sound.size(), kFirst + kLength);

  double sum = 0;
  for (size_t i = kFirst; i < kFirst + kLength; ++i) sum += static_cast<uint8_t>(sound[i]) - 128.0;
  EXPECT_NEAR(sum / kLength, 0, 0.1) << "the offset, in levels";
  const double fundamental = Amplitude(sound, 1000);
  EXPECT_NEAR(20 * std::log10(fundamental / kFullScale), c.level, c.levelTolerance)
      << "the level, in dBFS";
  EXPECT_LT(20 * std::log10(Amplitude(sound, 3000) / fundamental), -25)
      << "the third harmonic against the tone, in dB";
}

INSTANTIATE_TEST_SUITE_P(
    Tones, ToneThroughConverter,
    ::testing::Values(ToneCase{"-40 dBFS, 16-bit", 0.08, -40, 0.5, "pcm_s16le"},
                      ToneCase{"-40 dBFS, 32-bit float", 0.08, -40, 0.5, "pcm_f32le"},
                      ToneCase{"-1 dBFS, 16-bit", 7.13001, -1, 0.3, "pcm_s16le"}),
    [](const ::testing::TestParamInfo<ToneCase>& info) {
      return testing::CaseName(info.param.name);
    });

// Half a second of a quiet tone, then half a second of digital silence:
// the silence is 128 to the byte (the tone ends on a zero crossing; what
// the resampler still gives of it is over within 10 ms).
TEST(SilenceThroughConverter, StaysExactly128AfterATone) {
  testing::TemporaryFolder folder;
  const std::string clip =
      MakeClip(folder, "tone_then_silence.mkv",
               "aevalsrc=0.01*sin(2*PI*1000*t)*lt(t\\,0.5):s=48000:d=1", "pcm_s16le");
  ASSERT_FALSE(clip.empty());
  const std::string sound = ConvertedSound(folder, clip);
  ASSERT_EQ(sound.size(), static_cast<size_t>(kRate));
  const size_t silenceFrom = kRate / 2 + kRate / 100;
  size_t toneBytesOff128 = 0;
  for (size_t i = 0; i < kRate / 2; ++i) toneBytesOff128 += static_cast<uint8_t>(sound[i]) != 128;
  EXPECT_GT(toneBytesOff128, static_cast<size_t>(kRate / 4));
  for (size_t i = silenceFrom; i < sound.size(); ++i)
    ASSERT_EQ(static_cast<uint8_t>(sound[i]), 128) << "byte " << i;
}

TEST(EightBitSoundThroughConverter, ComesThroughUnchanged) {
  testing::TemporaryFolder folder;
  const std::string clip = MakeClip(
      folder, "eight_bit.avi", "sine=frequency=1000:sample_rate=8000:duration=1", "pcm_u8 -ac 1");
  ASSERT_FALSE(clip.empty());
  const testing::ProcessResult original = testing::RunProcess(
      {"ffmpeg", "-nostdin", "-v", "error", "-i", clip, "-map", "0:a", "-f", "u8", "-"});
  ASSERT_EQ(original.standardOutput.size(), static_cast<size_t>(kRate));
  EXPECT_EQ(ConvertedSound(folder, clip), original.standardOutput);
}

}  // namespace
}  // namespace tallowick
