// A file whose colour fields hold numbers that no value of their kind has
// (a Matroska colour element is taken over by FFmpeg as it stands): the
// probed stream says "unspecified" for each, and its pictures decode as
// those of any other file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "intake/decode_graph.h"
#include "intake/reading/probed_file.h"
#include "recording_sinks.h"
#include "support/file_contents.h"
#include "support/temporary_folder.h"
#include "test_media.h"

namespace tallowick {
namespace {

// The number an enumeration field holds, read as the integer it is stored
// as (reading it as its own kind is itself the fault when it holds none).
template <typename Field>
int StoredNumber(const Field& field) {
  int value = 0;
  static_assert(sizeof(Field) == sizeof value);
  std::memcpy(&value, &field, sizeof value);
  return value;
}

// Sets the one-byte value of the Matroska element `identifier` (two bytes,
// its size one byte: 0x81) to `value`; false when there is no such element.
bool SetElementByte(std::vector<uint8_t>& bytes, uint8_t first, uint8_t second, uint8_t value) {
  const uint8_t head[] = {first, second, 0x81};
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin(head), std::end(head));
  if (bytes.end() - at < 4) return false;
  at[3] = value;
  return true;
}

TEST(ColourFieldsTest, NumbersBeyondTheirKindAreUnspecified) {
  testing::TemporaryFolder folder;
  const std::string path =
      testing::MakeFileWithFfmpeg(folder, "colours.mkv",
                                  "-f lavfi -i testsrc2=s=64x48:r=25:d=0.4 -c:v mjpeg "
                                  "-color_primaries bt709 -color_trc bt709 -colorspace bt709");
  ASSERT_FALSE(path.empty());
  std::vector<uint8_t> bytes = testing::ReadFileBytes(path);
  // The transfer and the primaries, each far beyond the last of its kind.
  // (The matrix would not stay: the JPEG decoder gives its own.)
  ASSERT_TRUE(SetElementByte(bytes, 0x55, 0xBA, 105));
  ASSERT_TRUE(SetElementByte(bytes, 0x55, 0xBB, 200));
  testing::WriteFileBytes(path, bytes);

  std::shared_ptr<const ProbedFile> probed;
  ASSERT_GE(ProbeFile(path, &probed), 0);
  ASSERT_EQ(probed->streams.size(), 1u);
  const AVCodecParameters& parameters = *probed->streams[0].parameters;
  EXPECT_EQ(StoredNumber(parameters.color_trc), AVCOL_TRC_UNSPECIFIED);
  EXPECT_EQ(StoredNumber(parameters.color_primaries), AVCOL_PRI_UNSPECIFIED);

  testing::RecordingPictureSink pictures;
  testing::RecordingSoundSink sound;
  DecodeGraph graph;
  graph.AttachSinks(pictures, sound);
  ASSERT_TRUE(graph.Create().ok() && graph.Open(path, MEDIASUBTYPE_RGB24).ok());
  graph.RunToCompletion();
  graph.Teardown();
  EXPECT_EQ(pictures.startTimes.size(), 10u);
}

}  // namespace
}  // namespace tallowick
