/*
 * Checks what reaches standard error when the JPEG library gives warnings and trace messages: each
 * distinct text once, until the record of printed texts is cleared. That record is shared by the
 * compressors of the process, so the fixture clears it before each test. Output is captured around
 * real encoding runs, or around messages raised directly through the library's macros, and
 * compared as whole text.
 */
#include "jpeg/library_warnings.h"

#include <gtest/gtest.h>
#include <jerror.h>

#include <string>
#include <vector>

#include "common/files/output_file.h"
#include "common/pictures/bitmap_types.h"
#include "jpeg/encoding/file_destination.h"
#include "jpeg/encoding/jpeg_frame_encoder.h"
#include "jpeg/encoding/thumbnail_writer.h"
#include "jpeg/frame_compressor.h"
#include "support/file_contents.h"
#include "support/temporary_folder.h"
#include "test_pictures.h"

namespace tallowick {
namespace {

using testing::ReadFileBytes;
using testing::TemporaryFolder;

// What the library says about every picture at a quality of 23 and below.
const std::string coarseTables = "Caution: quantization tables are too coarse for baseline JPEG\n";
// At 10 the library scales its standard quantization tables by 5000 / 10 = 500 percent. An entry
// of 121 becomes 605, more than the 255 a baseline table can hold, which brings up the caution.
constexpr int coarseQuality = 10;

class LibraryWarningsTest : public testing::WithJpegLibrary {
 protected:
  void SetUp() override {
    WithJpegLibrary::SetUp();
    // A failed assertion in the base class returns from the base SetUp only, so this one has to
    // stop by itself.
    if (HasFatalFailure()) return;
    ForgetPrintedWarnings();
    canvas.header = Bgr24Header(48, 32);
    pixels = ToBitmapRows(testing::GradientPicture(48, 32), DibRowStride(48, 24), true);
  }

  // Encodes `count` pictures one after another into a new file at `path`.
  void EncodeInto(const std::string& path, FrameCompressor& compressor, int count) {
    OutputFile file;
    ASSERT_TRUE(file.Create(path));
    // The file is local to this call while the compressor may serve several calls, so the
    // destination is installed anew for each file.
    ASSERT_TRUE(InstallFileDestination(compressor, file));
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(EncodeFrame(&canvas, sizeof canvas, compressor, pixels.data(), coarseQuality));
    }
    ASSERT_TRUE(file.Close());
  }

  TemporaryFolder folder;
  CanvasHeaderBlock canvas{};
  std::vector<uint8_t> pixels;
};

TEST_F(LibraryWarningsTest, AWarningOfEveryPictureAndCompressorIsPrintedOncePerRun) {
  FrameCompressor movieCompressor(library());
  ::testing::internal::CaptureStderr();
  EncodeInto(folder.File("clip.MOV"), movieCompressor, 3);
  // The thumbnail is given the library and not movieCompressor, so six pictures from more than one
  // compressor share the single printed line.
  EXPECT_TRUE(WriteThumbnail(folder.File("clip.JPG"), &canvas, sizeof canvas, pixels.data(),
                             coarseQuality, library())
                  .ok());
  EncodeInto(folder.File("more.MOV"), movieCompressor, 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), coarseTables);

  ForgetPrintedWarnings();
  ::testing::internal::CaptureStderr();
  // The same compressor prints again after the clearing, so the memory of printed texts does not
  // lie in the compressor.
  EncodeInto(folder.File("next.MOV"), movieCompressor, 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), coarseTables);
}

TEST_F(LibraryWarningsTest, PrintsAsTheLibraryDoesAndLeavesTheStreamAsItWas) {
  // A compressor whose error manager is the library's standard one as it
  // comes, filled in afresh.
  FrameCompressor plain(library());
  // This puts the library's own handlers back into the struct the compressor already points to.
  // Its standard error_exit ends the process, so an encoding error in this part would end the
  // whole test program.
  library().jpeg_std_error(&plain.errorManager());
  ::testing::internal::CaptureStderr();
  EncodeInto(folder.File("plain.jpg"), plain, 1);
  const std::string printedByTheLibrary = ::testing::internal::GetCapturedStderr();

  FrameCompressor ours(library());
  ::testing::internal::CaptureStderr();
  EncodeInto(folder.File("ours.jpg"), ours, 1);
  const std::string printedByUs = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(printedByTheLibrary, coarseTables);
  // Printing by the library's own handler leaves no trace in the record, or the second compressor
  // would have stayed silent.
  EXPECT_EQ(printedByUs, printedByTheLibrary);
  const std::vector<uint8_t> stream = ReadFileBytes(folder.File("ours.jpg"));
  ASSERT_FALSE(stream.empty());
  EXPECT_TRUE(stream == ReadFileBytes(folder.File("plain.jpg")));
}

TEST_F(LibraryWarningsTest, DistinctTextsArePrintedOnceEachAndTraceMessagesUpToTheTraceLevel) {
  FrameCompressor compressor(library());
  j_common_ptr common = reinterpret_cast<j_common_ptr>(compressor.record());
  ::testing::internal::CaptureStderr();
  // The same warning with other values is another text.
  WARNMS2(common, JWRN_EXTRANEOUS_DATA, 3, 0xd9);
  WARNMS(common, JWRN_HIT_MARKER);
  WARNMS2(common, JWRN_EXTRANEOUS_DATA, 3, 0xd9);
  WARNMS2(common, JWRN_EXTRANEOUS_DATA, 5, 0xd9);
  WARNMS(common, JWRN_HIT_MARKER);
  TRACEMS(common, 1, JTRC_EOI);
  // The first end-of-image message came at level 0 and was dropped. It must not count as printed,
  // because the next one, now within the level, has to appear. The one after that is a repeat, and
  // the level 2 message is still above the limit.
  compressor.errorManager().trace_level = 1;
  TRACEMS(common, 1, JTRC_EOI);
  TRACEMS(common, 1, JTRC_EOI);
  TRACEMS(common, 2, JTRC_SOI);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Corrupt JPEG data: 3 extraneous bytes before marker 0xd9\n"
            "Corrupt JPEG data: premature end of data segment\n"
            "Corrupt JPEG data: 5 extraneous bytes before marker 0xd9\n"
            "End Of Image\n");
  // Repeats that are not printed are counted all the same: five warnings were raised and three
  // printed. Trace messages do not count.
  EXPECT_EQ(compressor.errorManager().num_warnings, 5);
}

}  // namespace
}  // namespace tallowick
