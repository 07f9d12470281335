/*
 * Checks on a real file system that an output is written under a temporary name and takes its
 * final name only at the commit. Most tests create an output, write the new bytes, commit or
 * discard, and then look at both the contents and the folder's entries, so that a leftover
 * temporary shows up. Others cover what may be replaced, the clearing away of temporaries whose
 * writer is gone, and the comparison of two paths. Changes made between `Create` and `Commit`
 * stand for other programs at work in the same folder.
 */
#include "common/files/replaceable_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_contents.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

const std::vector<uint8_t> oldBytes = {'o', 'l', 'd'};
const std::vector<uint8_t> newBytes = {'n', 'e', 'w', '!'};

// The mask can be read only by setting it, so it is set to 0 and put back at once. It belongs to
// the whole process: no other thread should create files in between.
mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

FileIdentity IdentityOf(const std::string& path) {
  FileIdentity identity;
  // `ASSERT_TRUE` cannot be used in a function that returns a value, so a failure is noted with
  // its path and the test goes on.
  EXPECT_TRUE(IdentifyFile(path, identity)) << path;
  return identity;
}

TEST(ReplaceableOutputTest, TheFinalNameKeepsTheOldFileUntilTheNewOneIsCommitted) {
  TemporaryFolder folder;
  const std::string final = folder.File("clip.MOV");
  WriteFileBytes(final, oldBytes);

  ReplaceableOutput output;
  ASSERT_TRUE(output.Create(final));
  ASSERT_TRUE(output.file().WriteAll(newBytes.data(), newBytes.size()));
  // The new bytes can be read under the temporary name while the final name still gives the old
  // ones.
  EXPECT_EQ(ReadFileBytes(output.temporaryPath()), newBytes);
  EXPECT_EQ(ReadFileBytes(final), oldBytes);

  // Beside the final name, named after it, with the mode of any new file.
  const std::string temporary = output.temporaryPath();
  // A rename works only within one file system, which sharing a folder provides for.
  EXPECT_EQ(std::filesystem::path(temporary).parent_path(), std::filesystem::path(folder.path()));
  const std::string name = std::filesystem::path(temporary).filename().string();
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(name.rfind(".clip.MOV.tallowick-", 0), 0u) << name;
  struct stat status {};
  ASSERT_EQ(lstat(temporary.c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  // With a mask of 022 this is 0644.
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~CurrentUmask());

  EXPECT_EQ(output.Commit({}), CommitResult::Committed);
  EXPECT_EQ(ReadFileBytes(final), newBytes);
  // The final name alone is left, so the temporary name went with the commit.
  EXPECT_EQ(testing::FolderEntries(folder.path()), std::vector<std::string>{"clip.MOV"});
}

TEST(ReplaceableOutputTest, DiscardLeavesTheOldFileAndNoTemporary) {
  TemporaryFolder folder;
  const std::string final = folder.File("clip.JPG");
  WriteFileBytes(final, oldBytes);
  {
    ReplaceableOutput output;
    ASSERT_TRUE(output.Create(final));
    ASSERT_TRUE(output.file().WriteAll(newBytes.data(), newBytes.size()));
    output.Discard();
    EXPECT_FALSE(output.IsPending());
    // Looked at before `output` goes out of scope, so it is `Discard` and not the destructor that
    // removed the temporary.
    EXPECT_EQ(testing::FolderEntries(folder.path()), std::vector<std::string>{"clip.JPG"});
  }
  {
    // Nor does one that was never committed.
    ReplaceableOutput output;
    // Left without commit or discard: the end of the block runs the destructor, which has to clean
    // up before the folder is checked below.
    ASSERT_TRUE(output.Create(final));
  }
  EXPECT_EQ(testing::FolderEntries(folder.path()), std::vector<std::string>{"clip.JPG"});
  EXPECT_EQ(ReadFileBytes(final), oldBytes);
}

TEST(ReplaceableOutputTest, AFolderThatTakesNoNewFileCreatesNothing) {
  TemporaryFolder folder;
  ReplaceableOutput output;
  // The missing folder is not made on the way, as the empty listing shows.
  EXPECT_FALSE(output.Create(folder.File("missing/clip.MOV")));
  EXPECT_FALSE(output.IsPending());
  EXPECT_TRUE(testing::FolderEntries(folder.path()).empty());
}

TEST(ReplaceableOutputTest, WhatMayBeReplaced) {
  TemporaryFolder folder;
  WriteFileBytes(folder.File("input"), oldBytes);
  WriteFileBytes(folder.File("regular"), oldBytes);
  ASSERT_EQ(mkdir(folder.File("folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("regular", folder.File("link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", folder.File("dangling").c_str()), 0);
  ASSERT_EQ(symlink("folder", folder.File("link to folder").c_str()), 0);
  ASSERT_EQ(symlink("input", folder.File("link to input").c_str()), 0);
  // A hard link is a second name for the same file, with nothing in it that points to "input".
  // Only comparing the files' identities can tell.
  ASSERT_EQ(link(folder.File("input").c_str(), folder.File("hard link to input").c_str()), 0);
  const ProtectedFiles input = {IdentityOf(folder.File("input"))};

  const struct {
    const char* name;
    bool mayReplace;
  } cases[] = {
      {"new", true},
      {"regular", true},
      {"link", true},
      {"dangling", true},
      {"folder", false},
      {"fifo", false},
      {"link to folder", false},
      {"input", false},
      {"link to input", false},
      {"hard link to input", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Links are judged by where they lead: one to a regular file or to nothing may be replaced,
    // one to a folder or to the protected input may not.
    EXPECT_EQ(ReplaceableOutput::MayReplace(folder.File(c.name), input), c.mayReplace);
  }
  // With nothing protected the same file may be replaced, so the refusals above came from the list
  // and not from the kind of file.
  EXPECT_TRUE(ReplaceableOutput::MayReplace(folder.File("input"), {}));
}

TEST(ReplaceableOutputTest, CommitReplacesALinkInsteadOfWritingThroughIt) {
  TemporaryFolder folder;
  WriteFileBytes(folder.File("target"), oldBytes);
  ASSERT_EQ(symlink("target", folder.File("clip.MOV").c_str()), 0);

  ReplaceableOutput output;
  ASSERT_TRUE(output.Create(folder.File("clip.MOV")));
  ASSERT_TRUE(output.file().WriteAll(newBytes.data(), newBytes.size()));
  EXPECT_EQ(output.Commit({}), CommitResult::Committed);
  struct stat status {};
  // `lstat` describes the name itself. `stat` would follow a link and report a regular file even
  // if the link were still there.
  ASSERT_EQ(lstat(folder.File("clip.MOV").c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(ReadFileBytes(folder.File("clip.MOV")), newBytes);
  // Had the bytes gone through the link, they would be here.
  EXPECT_EQ(ReadFileBytes(folder.File("target")), oldBytes);
}

// The final name is looked at again when the file is put in place.
TEST(ReplaceableOutputTest, CommitRefusesAFinalNameThatBecameTheProtectedFile) {
  TemporaryFolder folder;
  WriteFileBytes(folder.File("input"), oldBytes);
  const ProtectedFiles input = {IdentityOf(folder.File("input"))};
  ReplaceableOutput output;
  ASSERT_TRUE(output.Create(folder.File("clip.MOV")));
  // Made after `Create`, when the final name was still free, so only a check within `Commit` can
  // notice it.
  ASSERT_EQ(link(folder.File("input").c_str(), folder.File("clip.MOV").c_str()), 0);

  EXPECT_EQ(output.Commit(input), CommitResult::Refused);
  // A refused commit keeps the temporary, and the caller decides what becomes of it.
  EXPECT_TRUE(output.IsPending());
  output.Discard();
  EXPECT_EQ(ReadFileBytes(folder.File("clip.MOV")), oldBytes);
  EXPECT_EQ(testing::FolderEntries(folder.path()), (std::vector<std::string>{"clip.MOV", "input"}));
}

// With files kept, a name that anything holds, even a dangling link or one
// that comes while the output is written, is never taken.
TEST(ReplaceableOutputTest, KeepingExistingFilesTakesOnlyAFreeName) {
  const struct {
    const char* description;
    const char* existing;  // "file", "dangling link", or null for nothing
    CommitResult result;
  } cases[] = {
      {"a free name", nullptr, CommitResult::Committed},
      {"a file", "file", CommitResult::Refused},
      {"a dangling link", "dangling link", CommitResult::Refused},
  };
  CommitOptions keep;
  keep.keepExisting = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    // A folder for each case, so that a name taken in one is free again in the next.
    TemporaryFolder folder;
    const std::string final = folder.File("MVI_0014.MOV");
    ReplaceableOutput output;
    ASSERT_TRUE(output.Create(final));
    ASSERT_TRUE(output.file().WriteAll(newBytes.data(), newBytes.size()));
    // Made while the output is written.
    const std::string existing = c.existing == nullptr ? "" : c.existing;
    if (existing == "file") WriteFileBytes(final, oldBytes);
    if (existing == "dangling link") {
      ASSERT_EQ(symlink("nowhere", final.c_str()), 0);
    }

    EXPECT_EQ(output.Commit({}, keep), c.result);
    if (c.result == CommitResult::Committed) {
      EXPECT_EQ(ReadFileBytes(final), newBytes);
      continue;
    }
    EXPECT_TRUE(output.IsPending());
    output.Discard();
    struct stat status {};
    // `stat` would fail on the dangling link, as its target does not exist.
    ASSERT_EQ(lstat(final.c_str(), &status), 0);
    // Serves both refused cases: the link must still be a link, and the file must not have become
    // one.
    EXPECT_EQ(S_ISLNK(status.st_mode), existing == "dangling link");
    if (existing == "file") {
      EXPECT_EQ(ReadFileBytes(final), oldBytes);
    }
    EXPECT_EQ(testing::FolderEntries(folder.path()), std::vector<std::string>{"MVI_0014.MOV"});
  }
}

TEST(ReplaceableOutputTest, TheCommittedFileGetsTheModificationTimeAsked) {
  TemporaryFolder folder;
  const timespec recorded = {1083827289, 250000000};  // 2004-05-06 07:08:09.25 UTC
  CommitOptions options;
  // The options hold a pointer, so `recorded` has to outlive the commits that use it.
  options.modificationTime = &recorded;
  // Covers both ways to commit, over an old file and onto a free name. The quarter second shows
  // that the part below a second is kept too.
  for (bool keepExisting : {false, true}) {
    SCOPED_TRACE(keepExisting);
    const std::string final = folder.File(keepExisting ? "kept.MOV" : "replaced.MOV");
    if (!keepExisting) WriteFileBytes(final, oldBytes);
    options.keepExisting = keepExisting;
    ReplaceableOutput output;
    ASSERT_TRUE(output.Create(final));
    ASSERT_TRUE(output.file().WriteAll(newBytes.data(), newBytes.size()));
    ASSERT_EQ(output.Commit({}, options), CommitResult::Committed);
    struct stat status {};
    ASSERT_EQ(stat(final.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, recorded.tv_sec);
    EXPECT_EQ(status.st_mtim.tv_nsec, recorded.tv_nsec);
    EXPECT_EQ(ReadFileBytes(final), newBytes);
  }
}

TEST(ReplaceableOutputTest, RemovesOnlyTemporariesThatNoWriterHolds) {
  TemporaryFolder folder;
  const std::string final = folder.File("clip.MOV");
  WriteFileBytes(final, oldBytes);
  // Stays open through the first clearing, so its temporary counts as held by a writer.
  ReplaceableOutput living;
  ASSERT_TRUE(living.Create(final));
  // As a writer killed outright leaves them: nobody holds their lock.
  const std::string stale = folder.File(".clip.MOV.tallowick-Stale12345");
  WriteFileBytes(stale, newBytes);
  // Alike, but not temporaries of this final name, or not files of ours.
  const std::vector<std::string> kept = {
      ".clip.MOV.tallowick-short",       ".clip.MOV.tallowick-Stale12345x",
      ".clip.MOV.tallowick-Stale_2345",  ".clip.JPG.tallowick-Stale12345",
      ".other.MOV.tallowick-Stale12345", "clip.MOV.tallowick-Stale12345",
  };
  // Each name misses the pattern in one respect: an ending of five or eleven characters instead of
  // ten, an underscore among them, another extension, another stem, or no leading dot.
  for (const std::string& name : kept) WriteFileBytes(folder.File(name), newBytes);
  WriteFileBytes(folder.File("elsewhere"), oldBytes);
  // This name and the folder's below fit the pattern in full, with endings of ten letters and
  // digits, so only their kind can save them.
  ASSERT_EQ(symlink("elsewhere", folder.File(".clip.MOV.tallowick-Linked1234").c_str()), 0);
  ASSERT_EQ(mkdir(folder.File(".clip.MOV.tallowick-Folder1234").c_str(), 0755), 0);

  RemoveStaleTemporaries(final);
  EXPECT_FALSE(FileExists(stale));
  EXPECT_TRUE(FileExists(living.temporaryPath()));
  for (const std::string& name : kept) EXPECT_TRUE(FileExists(folder.File(name))) << name;
  EXPECT_TRUE(FileExists(folder.File(".clip.MOV.tallowick-Linked1234")));
  // The link was not followed to its target either.
  EXPECT_EQ(ReadFileBytes(folder.File("elsewhere")), oldBytes);
  EXPECT_TRUE(FileExists(folder.File(".clip.MOV.tallowick-Folder1234")));
  EXPECT_EQ(ReadFileBytes(final), oldBytes);

  // Once its writer is gone, the living one is stale too.
  const std::string left = living.temporaryPath();
  living.RemoveName();
  // Puts a file under the name just given up. No writer holds this one, so the same name that was
  // spared before must now go.
  WriteFileBytes(left, newBytes);
  RemoveStaleTemporaries(final);
  EXPECT_FALSE(FileExists(left));
}

TEST(ReplaceableOutputTest, TemporaryOfAVeryLongNameStillFitsItsFolder) {
  TemporaryFolder folder;
  // 250 bytes: two-byte characters, so that the temporary's name must be cut
  // short between two of them.
  std::string name = "xy";
  while (name.size() < 246) name += "\xC3\xA9";
  // The loop stops at 246 bytes, two letters and 122 characters of two bytes; the extension makes
  // it 250. With the dot, the 11-byte mark and an ending of ten, the temporary would have 272
  // bytes. Within 255 there is room for 233 bytes of the name, and a cut there would split a
  // character.
  name += ".MOV";
  const std::string final = folder.File(name);
  ReplaceableOutput output;
  ASSERT_TRUE(output.Create(final)) << std::strerror(errno);
  const std::string temporary = std::filesystem::path(output.temporaryPath()).filename().string();
  // 255 bytes is the usual limit for one name in a folder.
  EXPECT_LE(temporary.size(), 255u);
  // The name kept in front of the mark is a start of the final name that
  // ends on a whole character.
  const size_t mark = temporary.rfind(".tallowick-");
  ASSERT_NE(mark, std::string::npos);
  const std::string stem = temporary.substr(0, mark);
  // A dot and one two-byte character at least; on a shorter stem the `substr` below could throw.
  ASSERT_GE(stem.size(), 3u);
  EXPECT_EQ(stem.substr(stem.size() - 2), "\xC3\xA9");
  EXPECT_EQ(stem, "." + name.substr(0, stem.size() - 1));
  RemoveStaleTemporaries(final);
  // The shortened name is still held by its writer, so the clearing leaves it alone.
  EXPECT_TRUE(FileExists(output.temporaryPath()));
  ASSERT_TRUE(output.file().WriteAll(newBytes.data(), newBytes.size()));
  EXPECT_EQ(output.Commit({}), CommitResult::Committed);
  EXPECT_EQ(ReadFileBytes(final), newBytes);
}

TEST(ReplaceableOutputTest, NamesOfTheSameEntry) {
  TemporaryFolder folder;
  ASSERT_EQ(mkdir(folder.File("out").c_str(), 0755), 0);
  ASSERT_EQ(symlink("out", folder.File("alias").c_str()), 0);
  // Neither file exists: the comparison has to rest on the folder, with links and ".." resolved,
  // and on the last part of the path.
  EXPECT_TRUE(NameTheSameEntry(folder.File("out/x.JPG"), folder.File("alias/x.JPG")));
  EXPECT_TRUE(NameTheSameEntry(folder.File("out/x.JPG"), folder.File("out/../out/x.JPG")));
  // The last two differ in one half each, first the name and then the folder.
  EXPECT_FALSE(NameTheSameEntry(folder.File("out/x.JPG"), folder.File("out/x.MOV")));
  EXPECT_FALSE(NameTheSameEntry(folder.File("out/x.JPG"), folder.File("x.JPG")));
}

}  // namespace
}  // namespace tallowick
