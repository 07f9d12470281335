/*
 * Tries `OutputFile` and `ByteBuffer` on real files in a temporary folder, reading the bytes back
 * to judge the result. The output file is taken through writing, seeking, emptying and refusing,
 * and then serves as the target for the buffer's bytes.
 */
#include "common/files/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/byte_buffer.h"
#include "support/file_contents.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::ReadFileBytes;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

TEST(OutputFileTest, WritesSeeksAndReportsPositions) {
  TemporaryFolder folder;
  OutputFile file;
  ASSERT_TRUE(file.Create(folder.File("out")));
  ASSERT_TRUE(file.WriteAll("abcdef", 6));
  uint64_t position = 0;
  ASSERT_TRUE(file.Position(position));
  EXPECT_EQ(position, 6u);
  // Writing after a seek replaces bytes in place: offsets 1 and 2 change, the position becomes 3
  // and "def" stays.
  ASSERT_TRUE(file.SeekTo(1));
  ASSERT_TRUE(file.WriteAll("XY", 2));
  ASSERT_TRUE(file.Position(position));
  EXPECT_EQ(position, 3u);
  ASSERT_TRUE(file.SeekToEnd());
  ASSERT_TRUE(file.WriteAll("!", 1));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadFileBytes(folder.File("out")),
            (std::vector<uint8_t>{'a', 'X', 'Y', 'd', 'e', 'f', '!'}));
}

TEST(OutputFileTest, EmptiesAnExistingFile) {
  TemporaryFolder folder;
  WriteFileBytes(folder.File("out"), {1, 2, 3});
  OutputFile file;
  ASSERT_TRUE(file.Create(folder.File("out")));
  ASSERT_TRUE(file.Close());
  EXPECT_TRUE(ReadFileBytes(folder.File("out")).empty());
}

TEST(OutputFileTest, RefusesTheProtectedFileAndLeavesItWhole) {
  TemporaryFolder folder;
  WriteFileBytes(folder.File("input"), {1, 2, 3});
  ASSERT_EQ(symlink("input", folder.File("alias").c_str()), 0);
  FileIdentity input;
  ASSERT_TRUE(IdentifyFile(folder.File("input"), input));
  OutputFile file;
  // The alias has another name than the input but leads to the same file. The refusal has to come
  // before the file is emptied, or the input's bytes would be lost.
  EXPECT_FALSE(file.Create(folder.File("alias"), &input));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadFileBytes(folder.File("input")), (std::vector<uint8_t>{1, 2, 3}));
  // A refused object can be used again for another name.
  EXPECT_TRUE(file.Create(folder.File("other"), &input));
}

TEST(OutputFileTest, FailsOnAFolderAndWhenNotOpen) {
  TemporaryFolder folder;
  OutputFile file;
  EXPECT_FALSE(file.Create(folder.path()));
  EXPECT_FALSE(file.WriteAll("a", 1));
  uint64_t position = 0;
  EXPECT_FALSE(file.Position(position));
}

TEST(ByteBufferTest, ResetClearWriteAndFree) {
  TemporaryFolder folder;
  ByteBuffer buffer;
  buffer.Reset(5);
  buffer.Clear();
  // The other four bytes must come out as zeros, which `Clear` provides.
  buffer.data()[2] = 7;
  OutputFile file;
  ASSERT_TRUE(file.Create(folder.File("out")));
  ASSERT_TRUE(buffer.Write(file));
  file.Close();
  EXPECT_EQ(ReadFileBytes(folder.File("out")), (std::vector<uint8_t>{0, 0, 7, 0, 0}));
  buffer.Free();
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_EQ(buffer.data(), nullptr);
}

}  // namespace
}  // namespace tallowick
