#include "jpeg/encoding/jpeg_frame_encoder.h"

#include <gtest/gtest.h>

#include <jerror.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>

#include "common/files/output_file.h"
#include "common/pictures/bitmap_types.h"
#include "jpeg/encoding/file_destination.h"
#include "jpeg/frame_compressor.h"
#include "support/file_contents.h"
#include "support/temporary_folder.h"
#include "test_pictures.h"

namespace tallowick {
namespace {

using testing::Compare;
using testing::DecodeJpegFile;
using testing::GradientPicture;
using testing::PictureDifference;
using testing::ReadFileBytes;
using testing::RgbPicture;
using testing::TemporaryFolder;
using testing::ToBitmapRows;

CanvasHeaderBlock CanvasDescription(int32_t width, int32_t height, uint16_t bitCount = 24) {
  CanvasHeaderBlock block{};
  block.header.biSize = sizeof(BitmapInfoHeader);
  block.header.biWidth = width;
  block.header.biHeight = height;
  block.header.biPlanes = 1;
  block.header.biBitCount = bitCount;
  return block;
}

BitmapRecord RecordDescription(int32_t width, int32_t height, int32_t stride) {
  BitmapRecord record{};
  record.bmWidth = width;
  record.bmHeight = height;
  record.bmWidthBytes = stride;
  record.bmPlanes = 1;
  record.bmBitsPixel = 24;
  return record;
}

class JpegFrameEncoderTest : public testing::WithJpegLibrary {
 protected:
  void SetUp() override {
    WithJpegLibrary::SetUp();
    if (HasFatalFailure()) return;
    frameCompressor.emplace(library());
  }
  void TearDown() override { frameCompressor.reset(); }

  FrameCompressor& compressor() { return *frameCompressor; }

  // Encodes one picture into a new file at `path`.
  bool EncodeInto(const std::string& path, const void* description, size_t size,
                  const std::vector<uint8_t>& pixels, int quality) {
    OutputFile file;
    EXPECT_TRUE(file.Create(path));
    EXPECT_TRUE(InstallFileDestination(compressor(), file));
    bool encoded = EncodeFrame(description, size, compressor(), pixels.data(), quality);
    EXPECT_TRUE(file.Close());
    return encoded;
  }

  // The stream as the library's own stdio destination writes it, with a
  // compressor of its own.
  std::vector<uint8_t> ThroughStdioDestination(const void* description, size_t size,
                                               const std::vector<uint8_t>& pixels, int quality) {
    std::string path = folder.File("stdio.jpg");
    FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    {
      FrameCompressor reference(library());
      library().Entry<decltype(&::jpeg_stdio_dest)>(JpegEntryPoint::jpeg_stdio_dest)(
          reference.record(), file);
      EXPECT_TRUE(EncodeFrame(description, size, reference, pixels.data(), quality));
    }
    EXPECT_EQ(std::fclose(file), 0);
    return ReadFileBytes(path);
  }

  std::optional<FrameCompressor> frameCompressor;
  TemporaryFolder folder;
};

TEST_F(JpegFrameEncoderTest, EncodesEveryDescriptionFormUprightAndInColour) {
  struct Case {
    const char* name;
    int width;
    int height;
    enum { Canvas44, Header40, Record24 } form;
    bool bottomUp;
    int recordStride;  // for the 24-byte form; 0 lets the encoder compute it
  };
  const Case cases[] = {
      {"canvas bottom-up", 48, 32, Case::Canvas44, true, 0},
      {"canvas top-down", 48, 32, Case::Canvas44, false, 0},
      {"header bottom-up", 40, 24, Case::Header40, true, 0},
      {"record computed stride", 10, 16, Case::Record24, true, 0},
      {"record wide stride", 16, 16, Case::Record24, false, 64},
      {"record odd stride", 16, 8, Case::Record24, true, 49},
      {"width 10 padded rows", 10, 8, Case::Canvas44, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RgbPicture source = GradientPicture(c.width, c.height);
    int stride = c.recordStride > 0 ? c.recordStride : DibRowStride(c.width, 24);
    std::vector<uint8_t> pixels = ToBitmapRows(source, stride, c.bottomUp);
    int32_t height = c.bottomUp ? c.height : -c.height;
    CanvasHeaderBlock canvas = CanvasDescription(c.width, height);
    BitmapRecord record = RecordDescription(c.width, height, c.recordStride);
    const void* description = c.form == Case::Record24 ? static_cast<const void*>(&record)
                                                       : static_cast<const void*>(&canvas);
    size_t size = c.form == Case::Record24   ? sizeof record
                  : c.form == Case::Header40 ? sizeof(BitmapInfoHeader)
                                             : sizeof canvas;

    std::string path = folder.File("frame.jpg");
    ASSERT_TRUE(EncodeInto(path, description, size, pixels, 95));
    RgbPicture decoded = DecodeJpegFile(path);
    ASSERT_EQ(decoded.width, c.width);
    ASSERT_EQ(decoded.height, c.height);
    PictureDifference difference = Compare(decoded, source);
    EXPECT_LT(difference.meanAbsolute, 10.0);
    EXPECT_LT(difference.largest, 40);
  }
}

TEST_F(JpegFrameEncoderTest, RefusedDescriptionsWriteNothing) {
  std::vector<uint8_t> pixels(64 * 16 * 4, 0x80);
  const CanvasHeaderBlock thirtyTwoBits = CanvasDescription(16, 16, 32);
  const CanvasHeaderBlock sixteenBits = CanvasDescription(16, 16, 16);
  const CanvasHeaderBlock good = CanvasDescription(16, 16);
  struct Case {
    const char* name;
    const void* description;
    size_t size;
  };
  const Case cases[] = {
      {"32 bits", &thirtyTwoBits, sizeof thirtyTwoBits},
      {"16 bits", &sixteenBits, sizeof sixteenBits},
      {"16 bits, header only", &sixteenBits, sizeof(BitmapInfoHeader)},
      {"size 0", &good, 0},
      {"size 23", &good, 23},
      {"size 41", &good, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = folder.File("refused.jpg");
    EXPECT_FALSE(EncodeInto(path, c.description, c.size, pixels, 75));
    EXPECT_TRUE(ReadFileBytes(path).empty());
  }
  // The compressor is still usable afterwards.
  EXPECT_TRUE(EncodeInto(folder.File("good.jpg"), &good, sizeof good, pixels, 75));
  EXPECT_EQ(DecodeJpegFile(folder.File("good.jpg")).width, 16);
}

// A picture whose first `noisyPixels` pixels are noise and the rest flat grey:
// the stream grows with the noise, a few bytes per pixel.
std::vector<uint8_t> PartlyNoisyRows(int width, int height, int noisyPixels) {
  std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 3, 0x80);
  std::mt19937 random(7);
  for (int pixel = 0; pixel < noisyPixels; ++pixel) {
    for (int sample = 0; sample < 3; ++sample) rows[pixel * 3 + sample] = random() & 0xFF;
  }
  return rows;
}

TEST_F(JpegFrameEncoderTest, StreamsAroundTheBufferSizeArriveWholeAfterWhatTheFileHeld) {
  constexpr int width = 256;
  constexpr int height = 320;
  const CanvasHeaderBlock description = CanvasDescription(width, -height);
  std::string path = folder.File("sized.jpg");
  auto streamSize = [&](int noisyPixels, int quality) {
    EXPECT_TRUE(EncodeInto(path, &description, sizeof description,
                           PartlyNoisyRows(width, height, noisyPixels), quality));
    return ReadFileBytes(path).size();
  };

  // A picture whose stream is exactly one buffer long: near the amount of
  // noise where the stream outgrows the buffer, the size moves by a few bytes
  // from one picture to the next, so some quality and amount hit it.
  int exactNoise = -1;
  int exactQuality = 0;
  for (int quality = 100; quality >= 90 && exactNoise < 0; --quality) {
    int low = 0;
    int high = width * height;
    while (high - low > 1) {
      int middle = (low + high) / 2;
      (streamSize(middle, quality) <= fileDestinationBufferSize ? low : high) = middle;
    }
    for (int noise = low - 40; noise < low + 40 && exactNoise < 0; ++noise) {
      if (streamSize(noise, quality) == fileDestinationBufferSize) {
        exactNoise = noise;
        exactQuality = quality;
      }
    }
  }
  ASSERT_GE(exactNoise, 0) << "no picture gives a stream of exactly one buffer";

  struct Case {
    int noise;
    int quality;
  };
  const Case cases[] = {
      {exactNoise, exactQuality},        // one full buffer, then nothing
      {exactNoise + 200, exactQuality},  // one full buffer and a little
      {width * height, 100},             // several full buffers and a rest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noise);
    std::vector<uint8_t> pixels = PartlyNoisyRows(width, height, c.noise);
    // Alone in a file: the same bytes as through the library's own stdio
    // destination.
    ASSERT_TRUE(EncodeInto(path, &description, sizeof description, pixels, c.quality));
    std::vector<uint8_t> alone = ReadFileBytes(path);
    ASSERT_GE(alone.size(), fileDestinationBufferSize);
    EXPECT_TRUE(alone ==
                ThroughStdioDestination(&description, sizeof description, pixels, c.quality));

    // Appended twice behind other bytes through the same compressor, as the
    // movie's frames are: each copy lands whole at the file's position.
    std::string appendedPath = folder.File("appended.bin");
    OutputFile file;
    ASSERT_TRUE(file.Create(appendedPath));
    ASSERT_TRUE(file.WriteAll("head", 4));
    ASSERT_TRUE(InstallFileDestination(compressor(), file));
    ASSERT_TRUE(
        EncodeFrame(&description, sizeof description, compressor(), pixels.data(), c.quality));
    uint64_t position = 0;
    ASSERT_TRUE(file.Position(position));
    EXPECT_EQ(position, 4 + alone.size());
    ASSERT_TRUE(
        EncodeFrame(&description, sizeof description, compressor(), pixels.data(), c.quality));
    ASSERT_TRUE(file.Close());
    std::vector<uint8_t> expected = {'h', 'e', 'a', 'd'};
    expected.insert(expected.end(), alone.begin(), alone.end());
    expected.insert(expected.end(), alone.begin(), alone.end());
    EXPECT_TRUE(ReadFileBytes(appendedPath) == expected);
  }
}

TEST_F(JpegFrameEncoderTest, QualityZeroKeepsTheDefaultTables) {
  RgbPicture source = GradientPicture(32, 32);
  std::vector<uint8_t> pixels = ToBitmapRows(source, DibRowStride(32, 24), true);
  const CanvasHeaderBlock description = CanvasDescription(32, 32);
  // The library's default quality is 75.
  ASSERT_TRUE(EncodeInto(folder.File("q0.jpg"), &description, sizeof description, pixels, 0));
  ASSERT_TRUE(EncodeInto(folder.File("q75.jpg"), &description, sizeof description, pixels, 75));
  ASSERT_TRUE(EncodeInto(folder.File("q30.jpg"), &description, sizeof description, pixels, 30));
  std::vector<uint8_t> defaults = ReadFileBytes(folder.File("q0.jpg"));
  EXPECT_TRUE(defaults == ReadFileBytes(folder.File("q75.jpg")));
  EXPECT_FALSE(defaults == ReadFileBytes(folder.File("q30.jpg")));
}

// The library's own message for a failed write of the destination.
constexpr char libraryWriteError[] = "Output file write error --- out of disk space?\n";

// A write of the destination that fails comes back from the library as a
// picture not encoded, the library's message printed as its own error exit
// prints it, and the process goes on; the compressor takes no further
// picture, and says nothing more.
TEST_F(JpegFrameEncoderTest, FailedWriteComesBackWithTheLibrarysMessage) {
  // Small enough for the last write only, and large enough to fill the buffer.
  const int noisyCounts[] = {0, 256 * 128};
  for (int noisy : noisyCounts) {
    SCOPED_TRACE(noisy);
    const std::vector<uint8_t> pixels = PartlyNoisyRows(256, 128, noisy);
    const CanvasHeaderBlock description = CanvasDescription(256, 128);
    FrameCompressor full(library());
    OutputFile file;
    ASSERT_TRUE(file.Create("/dev/full"));
    ASSERT_TRUE(InstallFileDestination(full, file));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(EncodeFrame(&description, sizeof description, full, pixels.data(), 100));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), libraryWriteError);
    EXPECT_TRUE(full.failed());
    EXPECT_EQ(full.errors().code, JERR_FILE_WRITE);
    EXPECT_EQ(file.lastError(), ENOSPC);

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(EncodeFrame(&description, sizeof description, full, pixels.data(), 100));
    EXPECT_FALSE(InstallFileDestination(full, file));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

// An error the library raises itself comes back the same way: a picture
// wider than JPEG takes, refused by jpeg_start_compress.
TEST_F(JpegFrameEncoderTest, TheLibrarysOwnErrorComesBackWithItsMessage) {
  const CanvasHeaderBlock description = CanvasDescription(70000, 8);
  const std::vector<uint8_t> pixels(static_cast<size_t>(DibRowStride(70000, 24)) * 8, 0x40);
  FrameCompressor tooWide(library());
  OutputFile file;
  ASSERT_TRUE(file.Create(folder.File("wide.jpg")));
  ASSERT_TRUE(InstallFileDestination(tooWide, file));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(EncodeFrame(&description, sizeof description, tooWide, pixels.data(), 75));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Maximum supported image dimension is 65500 pixels\n");
  EXPECT_TRUE(tooWide.failed());
  EXPECT_EQ(tooWide.errors().code, JERR_IMAGE_TOO_BIG);
  // Nothing of the stream, and other compressors as they were.
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(ReadFileBytes(folder.File("wide.jpg")).empty());
  EXPECT_FALSE(compressor().failed());
  const CanvasHeaderBlock small = CanvasDescription(16, 8);
  EXPECT_TRUE(EncodeInto(folder.File("small.jpg"), &small, sizeof small, pixels, 75));
}

}  // namespace
}  // namespace tallowick

namespace tallowick {
namespace {

// libjpeg-turbo reads blue-green-red rows where they are; the stream must be
// the one that copied and swapped rows give, byte for byte.
TEST_F(JpegFrameEncoderTest, RowsReadInPlaceGiveTheStreamOfCopiedRows) {
  ASSERT_TRUE(library().acceptsBgrRows);
  JpegLibrary copying = library();
  copying.acceptsBgrRows = false;
  FrameCompressor copyingCompressor(copying);
  const struct {
    int32_t width, height;  // a negative height: rows top-down
    int quality;
  } cases[] = {{10, 8, 75}, {320, 240, 75}, {33, -17, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const int32_t rows = c.height < 0 ? -c.height : c.height;
    const CanvasHeaderBlock description = CanvasDescription(c.width, c.height);
    const std::vector<uint8_t> pixels =
        ToBitmapRows(GradientPicture(c.width, rows), DibRowStride(c.width, 24), c.height > 0);
    std::vector<uint8_t> streams[2];
    for (const bool inPlace : {true, false}) {
      const std::string path = folder.File(inPlace ? "in_place.jpg" : "copied.jpg");
      OutputFile file;
      ASSERT_TRUE(file.Create(path));
      FrameCompressor& encoding = inPlace ? compressor() : copyingCompressor;
      ASSERT_TRUE(InstallFileDestination(encoding, file));
      ASSERT_TRUE(
          EncodeFrame(&description, sizeof description, encoding, pixels.data(), c.quality));
      ASSERT_TRUE(file.Close());
      streams[inPlace] = ReadFileBytes(path);
    }
    EXPECT_FALSE(streams[true].empty());
    EXPECT_EQ(streams[true], streams[false]);
  }
}

}  // namespace
}  // namespace tallowick

namespace tallowick {
namespace {

// Rows that turn up only when they are asked for: each wait copies the
// picture's top rows into the image, a few rows beyond the one asked for,
// and the rest of the image holds other bytes until then.
class RowsOnDemand final : public RowReadiness {
 public:
  RowsOnDemand(const std::vector<uint8_t>& finished, std::vector<uint8_t>& image, uint32_t rows,
               size_t stride, bool bottomUp)
      : finished_(finished), image_(image), rows_(rows), stride_(stride), bottomUp_(bottomUp) {}

  uint32_t WaitForRows(uint32_t rows) override {
    asked.push_back(rows);
    const uint32_t ready = std::min(rows_, std::max(rows, ready_) + 4);
    for (uint32_t row = ready_; row < ready; ++row) {
      const size_t offset = (bottomUp_ ? rows_ - 1 - row : row) * stride_;
      std::copy_n(finished_.begin() + static_cast<ptrdiff_t>(offset), stride_,
                  image_.begin() + static_cast<ptrdiff_t>(offset));
    }
    ready_ = ready;
    return ready_;
  }

  std::vector<uint32_t> asked;

 private:
  const std::vector<uint8_t>& finished_;
  std::vector<uint8_t>& image_;
  const uint32_t rows_;
  const size_t stride_;
  const bool bottomUp_;
  uint32_t ready_ = 0;
};

// An encoder that takes the rows as they become ready writes the stream of
// the finished picture, and asks for each row only once it needs it.
TEST_F(JpegFrameEncoderTest, RowsTakenAsTheyBecomeReadyGiveTheStreamOfTheFinishedPicture) {
  JpegLibrary copying = library();
  copying.acceptsBgrRows = false;
  FrameCompressor copyingCompressor(copying);
  const struct {
    int32_t width, height;  // a negative height: rows top-down
  } cases[] = {{48, 37}, {320, 240}, {10, -21}};
  for (const auto& c : cases) {
    for (const bool inPlace : {true, false}) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                   (inPlace ? " in place" : " copied"));
      FrameCompressor& encoding = inPlace ? compressor() : copyingCompressor;
      const uint32_t rows = static_cast<uint32_t>(c.height < 0 ? -c.height : c.height);
      const size_t stride = static_cast<size_t>(DibRowStride(c.width, 24));
      const CanvasHeaderBlock description = CanvasDescription(c.width, c.height);
      const std::vector<uint8_t> finished = ToBitmapRows(
          GradientPicture(c.width, static_cast<int>(rows)), static_cast<int>(stride), c.height > 0);

      const std::string finishedPath = folder.File("finished.jpg");
      {
        OutputFile file;
        ASSERT_TRUE(file.Create(finishedPath));
        ASSERT_TRUE(InstallFileDestination(encoding, file));
        ASSERT_TRUE(EncodeFrame(&description, sizeof description, encoding, finished.data(), 80));
        ASSERT_TRUE(file.Close());
      }
      std::vector<uint8_t> image(finished.size(), 0x3C);
      RowsOnDemand rowsReady(finished, image, rows, stride, c.height > 0);
      const std::string drawnPath = folder.File("drawn.jpg");
      {
        OutputFile file;
        ASSERT_TRUE(file.Create(drawnPath));
        ASSERT_TRUE(InstallFileDestination(encoding, file));
        ASSERT_TRUE(
            EncodeFrame(&description, sizeof description, encoding, image.data(), 80, &rowsReady));
        ASSERT_TRUE(file.Close());
      }
      EXPECT_EQ(ReadFileBytes(drawnPath), ReadFileBytes(finishedPath));
      // Row n + 1 is asked for only once the n rows given before are used.
      std::vector<uint32_t> expected;
      for (uint32_t row = 1; row <= rows; row += 5) expected.push_back(row);
      EXPECT_EQ(rowsReady.asked, expected);
    }
  }
}

}  // namespace
}  // namespace tallowick
