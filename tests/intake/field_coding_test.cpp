// HEVC coded as fields is probed as the frames its fields are woven into:
// twice the fields' rows, the order of its first field, twice a field's
// duration, whatever the container says; and so sized for what the decoder
// spares and the colours guessed by the rows. Progressive HEVC and
// interlaced H.264 are probed as they are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "intake/decoding/reduced_decoding.h"
#include "intake/reading/probed_file.h"
#include "intake/source/decoder_planes.h"
#include "support/temporary_folder.h"
#include "test_media.h"

namespace tallowick {
namespace {

// What ffprobe says of the first picture stream of `path`: "height" or
// "field_order" (of the first line it prints: a file of programs names the
// stream again in each).
std::string ProbedEntry(const std::string& path, const std::string& entry) {
  const std::string printed =
      testing::ShellOutput("ffprobe -v error -select_streams v:0 -show_entries stream=" + entry +
                           " -of csv=p=0 " + testing::ShellQuoted(path));
  std::string value = printed.substr(0, printed.find('\n'));
  while (!value.empty() && value.back() == ',') value.pop_back();
  return value;
}

TEST(FieldCoding, HevcCodedAsFieldsIsProbedAsTheFramesItsFieldsMake) {
  const std::string x265 = " -c:v libx265 -x265-params log-level=error";
  const struct {
    const char* what;
    std::string name;
    std::string arguments;
    bool woven;
    AVFieldOrder order;  // when woven
  } cases[] = {
      {"top fields first in Matroska", "tff.mkv",
       "-vf interlace=scan=tff,separatefields" + x265 + ":interlace=tff", true, AV_FIELD_TT},
      {"bottom fields first in Matroska", "bff.mkv",
       "-vf interlace=scan=bff,separatefields" + x265 + ":interlace=bff", true, AV_FIELD_BB},
      {"in MPEG-4", "tff.mp4", "-vf interlace=scan=tff,separatefields" + x265 + ":interlace=tff",
       true, AV_FIELD_TT},
      {"in MPEG-TS", "tff.ts", "-vf interlace=scan=tff,separatefields" + x265 + ":interlace=tff",
       true, AV_FIELD_TT},
      {"raw", "bff.hevc", "-vf interlace=scan=bff,separatefields" + x265 + ":interlace=bff", true,
       AV_FIELD_BB},
      {"progressive HEVC", "progressive.ts", x265, false, AV_FIELD_UNKNOWN},
      {"interlaced H.264", "interlaced.ts",
       "-vf interlace=scan=tff -c:v libx264 -preset ultrafast -flags +ildct+ilme", false,
       AV_FIELD_UNKNOWN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TemporaryFolder folder;
    const std::string path = testing::MakeFileWithFfmpeg(
        folder, c.name, "-f lavfi -i testsrc2=s=480x360:r=50:d=0.2 " + c.arguments);
    ASSERT_FALSE(path.empty());
    const int probedHeight = std::atoi(ProbedEntry(path, "height").c_str());
    const std::string probedOrder = ProbedEntry(path, "field_order");
    std::shared_ptr<const ProbedFile> probed;
    ASSERT_EQ(ProbeFile(path, &probed), 0);
    ASSERT_FALSE(probed->streams.empty());
    const StreamFacts& facts = probed->streams[0];
    const AVCodecParameters& parameters = *facts.parameters;
    EXPECT_EQ(facts.wovenFields, c.woven);
    EXPECT_EQ(parameters.width, 480);
    if (c.woven) {
      EXPECT_EQ(probedHeight, 180);
      EXPECT_EQ(parameters.height, 360);
      EXPECT_EQ(parameters.field_order, c.order);
      // 25 frames a second, of 50 fields.
      EXPECT_EQ(facts.frameDuration, 400000);
      // The decoder spares the filter of pictures that nothing refers to
      // on a canvas three times smaller than a field (in MPEG-TS, whose
      // field order as probed is that of the last field read, a picture
      // was taken for a field of a frame, and half its rows counted).
      EXPECT_TRUE(
          ReducedDecodingFor(parameters, 0, PictureCanvas{160, 60, true}).referencesFilteredOnly);
      EXPECT_FALSE(
          ReducedDecodingFor(parameters, 0, PictureCanvas{160, 64, true}).referencesFilteredOnly);
    } else {
      EXPECT_EQ(parameters.height, probedHeight);
      const bool tt = probedOrder == "tt";
      EXPECT_EQ(parameters.field_order == AV_FIELD_TT, tt) << probedOrder;
    }
  }
}

// Fields of 1920 x 540, whose stream names no matrix, are read as players
// read 1080 rows: BT.709 (drawn from each field alone, they were taken for
// 540 rows of BT.601).
TEST(FieldCoding, FieldsOfATallFrameTakeItsColours) {
  testing::TemporaryFolder folder;
  const std::string path = testing::MakeFileWithFfmpeg(
      folder, "fields1080.mkv",
      "-f lavfi -i testsrc2=s=1920x1080:r=50:d=0.08 -vf interlace=scan=tff,separatefields "
      "-c:v libx265 -preset ultrafast -x265-params log-level=error:interlace=tff");
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(ProbedEntry(path, "height"), "540");
  std::shared_ptr<const ProbedFile> probed;
  ASSERT_EQ(ProbeFile(path, &probed), 0);
  const StreamFacts& facts = probed->streams[0];
  EXPECT_EQ(facts.parameters->color_space, AVCOL_SPC_UNSPECIFIED);
  PictureDelivery planes;
  ASSERT_TRUE(DecoderPlanesOf(*facts.parameters, 0, 0, &planes));
  EXPECT_EQ(planes.height, 1080);
  EXPECT_EQ(planes.planesFormat.colours.matrix, ColourMatrix::bt709);
}

}  // namespace
}  // namespace tallowick
