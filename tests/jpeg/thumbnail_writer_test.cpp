/*
 * Checks the writing of a single picture as a JPEG file, by path or into a file already open. The
 * fixture holds one small gradient as bitmap rows and its header, and the tests vary the target,
 * the header or the input file's identity. They then look at the returned status, at the bytes on
 * disk and, where a picture should result, at its decoded form. Failures have to be told apart by
 * stage: not created, not written or not encoded.
 */
#include "jpeg/encoding/thumbnail_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/files/output_file.h"
#include "common/pictures/bitmap_types.h"
#include "jpeg/encoding/file_destination.h"
#include "jpeg/encoding/jpeg_frame_encoder.h"
#include "jpeg/frame_compressor.h"
#include "support/file_contents.h"
#include "support/temporary_folder.h"
#include "test_pictures.h"

namespace tallowick {
namespace {

using testing::Compare;
using testing::DecodeJpegFile;
using testing::FileExists;
using testing::GradientPicture;
using testing::ReadFileBytes;
using testing::RgbPicture;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

class ThumbnailWriterTest : public testing::WithJpegLibrary {
 protected:
  void SetUp() override {
    WithJpegLibrary::SetUp();
    if (HasFatalFailure()) return;
    canvas.header = Bgr24Header(40, 24);
    // The picture is a member with its own initializer, so it already exists when SetUp turns it
    // into rows.
    pixels = ToBitmapRows(picture, DibRowStride(40, 24), true);
  }

  Status Write(const std::string& path, const FileIdentity* inputFile = nullptr) {
    return WriteThumbnail(path, &canvas, sizeof canvas, pixels.data(), 90, library(), inputFile);
  }
  void ExpectThePicture(const std::string& path) {
    RgbPicture decoded = DecodeJpegFile(path);
    ASSERT_EQ(decoded.width, picture.width);
    ASSERT_EQ(decoded.height, picture.height);
    // JPEG loses detail, so the pictures need not be equal. The limit still catches gross
    // mistakes: turned upside down, or with red and blue exchanged, this gradient would give a
    // mean of about 30.
    EXPECT_LT(Compare(decoded, picture).meanAbsolute, 10.0);
  }

  TemporaryFolder folder;
  RgbPicture picture = GradientPicture(40, 24);
  CanvasHeaderBlock canvas{};
  std::vector<uint8_t> pixels;
};

TEST_F(ThumbnailWriterTest, ReplacesAnExistingFileWithOneWholeStream) {
  std::string path = folder.File("clip.JPG");
  // The old file is far larger than the new stream. Were it not cut off, the size would stay at
  // 200000 and the last bytes would be 0x5A instead of the end marker.
  WriteFileBytes(path, std::vector<uint8_t>(200000, 0x5A));
  ASSERT_TRUE(Write(path).ok());
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_LT(bytes.size(), 200000u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  // A JPEG stream begins with FF D8 and ends with FF D9, so a stream cut short fails here even
  // when its start is right.
  EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
  EXPECT_EQ(bytes.back(), 0xD9);
  ExpectThePicture(path);
}

TEST_F(ThumbnailWriterTest, UncreatablePathsAreNotCreatedAndCreateNothing) {
  ASSERT_EQ(mkdir(folder.File("taken.JPG").c_str(), 0755), 0);
  const struct {
    std::string path;
    int error;
  } cases[] = {{folder.File("missing/clip.JPG"), ENOENT}, {folder.File("taken.JPG"), EISDIR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Status written = Write(c.path);
    EXPECT_EQ(written.failure, Failure::outputNotCreated);
    EXPECT_EQ(written.file, FailedFile::thumbnail);
    // The system's error is passed on: a parent folder that does not exist gives ENOENT, and a
    // folder opened for writing gives EISDIR.
    EXPECT_EQ(written.error, c.error);
  }
  // Only the folder in the way is there, still an empty folder.
  std::vector<std::string> entries;
  // Going through the subfolders too would show a parent folder made on the way or a file put
  // inside the existing one.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
    entries.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(entries, std::vector<std::string>{"taken.JPG"});
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("taken.JPG")));
}

TEST_F(ThumbnailWriterTest, NeverOverwritesTheInputFile) {
  const std::vector<uint8_t> input = {'J', 'P', 'G', 0, 1, 2, 3};
  WriteFileBytes(folder.File("clip.JPG"), input);
  // A hard link is a second name for the same file. Comparing paths would miss it, so the identity
  // of the file has to decide.
  ASSERT_EQ(link(folder.File("clip.JPG").c_str(), folder.File("alias.JPG").c_str()), 0);
  FileIdentity inputFile;
  ASSERT_TRUE(IdentifyFile(folder.File("clip.JPG"), inputFile));
  for (const char* name : {"clip.JPG", "alias.JPG"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Write(folder.File(name), &inputFile).failure, Failure::outputNotCreated);
    // The content is read through the first name in both rounds, since a write through the alias
    // would change the same data. It also shows that the refusal comes before the file is emptied.
    EXPECT_EQ(ReadFileBytes(folder.File("clip.JPG")), input);
  }
  // Any other path is written as usual.
  ASSERT_TRUE(Write(folder.File("other.JPG"), &inputFile).ok());
  ExpectThePicture(folder.File("other.JPG"));
}

TEST_F(ThumbnailWriterTest, RefusedDescriptionLeavesAnEmptyFile) {
  // The header now claims 32 bits per pixel, while the rows are laid out for 24.
  canvas.header.biBitCount = 32;
  std::string path = folder.File("clip.JPG");
  const Status written = Write(path);
  // The file was created before the description was refused, hence not written rather than not
  // created. The error is 0 because no system call failed.
  EXPECT_EQ(written.failure, Failure::outputNotWritten);
  EXPECT_EQ(written.error, 0);
  ASSERT_TRUE(FileExists(path));
  EXPECT_TRUE(ReadFileBytes(path).empty());
}

// An error of the JPEG library comes back as a thumbnail not encoded, the
// library's message printed: with the system's error where a write of its
// destination failed (a full disk), without where the library refused the
// picture itself (wider than JPEG takes).
TEST_F(ThumbnailWriterTest, TheLibrarysErrorsComeBackAsNotEncoded) {
  // A row of 70000 pixels takes 210000 bytes, so the eight rows are really there in memory. Only
  // the width, above the library's 65500, is at fault.
  const std::vector<uint8_t> wide(static_cast<size_t>(DibRowStride(70000, 24)) * 8, 0x40);
  CanvasHeaderBlock wideCanvas{};
  wideCanvas.header = Bgr24Header(70000, 8);
  const struct {
    const char* what;
    const char* path;
    const CanvasHeaderBlock* canvas;
    const uint8_t* pixels;
    const char* printed;
    int error;
  } cases[] = {
      {"a full disk", "/dev/full", &canvas, pixels.data(),
       "Output file write error --- out of disk space?\n", ENOSPC},
      {"too wide", nullptr, &wideCanvas, wide.data(),
       "Maximum supported image dimension is 65500 pixels\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OutputFile file;
    // The device /dev/full can be opened like a file, but each write to it fails with ENOSPC. The
    // error therefore comes up during encoding and not at creation.
    ASSERT_TRUE(file.Create(c.path != nullptr ? c.path : folder.File("wide.JPG")));
    ::testing::internal::CaptureStderr();
    const Status written =
        WriteThumbnail(file, c.canvas, sizeof *c.canvas, c.pixels, 90, library());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
    EXPECT_EQ(written.failure, Failure::outputNotEncoded);
    EXPECT_EQ(written.file, FailedFile::thumbnail);
    EXPECT_EQ(written.error, c.error);
    // The file was opened by the caller, yet it is closed when the call comes back with an error.
    EXPECT_FALSE(file.IsOpen());
  }
  // The process goes on, and the next thumbnail is written whole.
  const std::string next = folder.File("next.JPG");
  // The library's standard handler would have ended the process at the first error. Writing
  // another thumbnail shows that control came back and that nothing of the failed runs stays
  // behind.
  ASSERT_TRUE(Write(next).ok());
  ExpectThePicture(next);
}

TEST_F(ThumbnailWriterTest, LeavesAMovieBeingWrittenUndisturbed) {
  // Frames through one long-lived compressor into one file, a thumbnail
  // between them: the next frame still goes to the movie, behind the first.
  OutputFile movie;
  uint64_t firstEnd = 0;
  {
    // The block destroys the compressor while the movie file, its destination, is still open.
    FrameCompressor frameCompressor(library());
    ASSERT_TRUE(movie.Create(folder.File("clip.MOV")));
    ASSERT_TRUE(InstallFileDestination(frameCompressor, movie));
    ASSERT_TRUE(EncodeFrame(&canvas, sizeof canvas, frameCompressor, pixels.data(), 90));
    // The position after the first frame is also that frame's length, as the file began empty.
    ASSERT_TRUE(movie.Position(firstEnd));
    // The thumbnail is written between two frames, while the movie's compressor still has its own
    // destination installed.
    ASSERT_TRUE(Write(folder.File("clip.JPG")).ok());
    ASSERT_TRUE(EncodeFrame(&canvas, sizeof canvas, frameCompressor, pixels.data(), 90));
  }
  ASSERT_TRUE(movie.Close());

  std::vector<uint8_t> frames = ReadFileBytes(folder.File("clip.MOV"));
  std::vector<uint8_t> thumbnail = ReadFileBytes(folder.File("clip.JPG"));
  // Both frames come from the same pixels at the same quality, so they have equal length.
  // Thumbnail bytes gone astray into the movie, or a second frame gone elsewhere, would change the
  // sum.
  ASSERT_EQ(frames.size(), 2 * firstEnd);
  EXPECT_TRUE(
      std::equal(frames.begin(), frames.begin() + firstEnd, thumbnail.begin(), thumbnail.end()));
  // The thumbnail uses the same picture and quality 90 as well, so each frame must match it byte
  // for byte. Giving both end positions makes the comparison cover the lengths too.
  EXPECT_TRUE(
      std::equal(frames.begin() + firstEnd, frames.end(), thumbnail.begin(), thumbnail.end()));
}

}  // namespace
}  // namespace tallowick
