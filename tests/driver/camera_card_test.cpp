// Which folder of a camera's card the outputs go into, and the names they
// get there, from what the card's folders hold.
#include "driver/outputs/camera_card.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/file_contents.h"
#include "support/process_runner.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using Kind = CardFolder::Kind;

// The files of a DCF folder as the camera leaves them.
const std::vector<std::string> canonFiles = {
    "card/DCIM/100CANON/MVI_0007.MOV", "card/DCIM/100CANON/MVI_0007.JPG",
    "card/DCIM/100CANON/MVI_0012.MOV", "card/DCIM/100CANON/MVI_0012.JPG",
    "card/DCIM/100CANON/IMG_0013.JPG", "card/DCIM/099OLDER/MVI_0100.MOV"};

// Takes `entries` by value, so a row can add to `canonFiles` without changing the list that the
// other rows share.
std::vector<std::string> With(std::vector<std::string> entries,
                              const std::vector<std::string>& more) {
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

// One row of the table. How much of it is checked depends on `kind`: NotACard compares the kind
// alone, Refused also the problem, and Card goes on to the names of the next outputs.
struct CardCase {
  const char* description;
  // Made in the work folder: "name/" a folder, "name -> target" a link, any
  // other an empty file (with the folders on its way).
  std::vector<std::string> tree;
  const char* outputPath;  // in the work folder
  Kind kind;
  // Card: the folder chosen. Refused: the problem.
  std::string folderOrProblem;
  // Card: the next movie, or with "!" in front the problem of choosing it.
  std::string movie;
  // The movie's path from DCIM on, without the folder that holds DCIM:
  // `card/DCIM/100CANON/MVI_0014.MOV` is shown as `DCIM/100CANON/MVI_0014.MOV`.
  std::string shownName;
  std::string madeFolder;  // made for the movie; empty for none
};

// In `canonFiles`, 100CANON has four files with the prefix MVI_ and one with IMG_. The commonest
// prefix gives the name, but the number follows the highest of any prefix: IMG_0013 is the
// highest, so the next movie is MVI_0014. MVI_0100 in 099OLDER does not count. The table must stay
// below `canonFiles`, as objects of one source file that are built at run time are built in the
// order they stand. Descriptions must differ enough to give distinct test names, which GoogleTest
// insists on.
const CardCase cardCases[] = {
    {"the card's top folder", canonFiles, "card/", Kind::Card, "card/DCIM/100CANON",
     "card/DCIM/100CANON/MVI_0014.MOV", "DCIM/100CANON/MVI_0014.MOV", ""},
    {"its DCIM folder", canonFiles, "card/DCIM", Kind::Card, "card/DCIM/100CANON",
     "card/DCIM/100CANON/MVI_0014.MOV", "DCIM/100CANON/MVI_0014.MOV", ""},
    {"a DCF folder that is not the highest", With(canonFiles, {"card/DCIM/101CANON/MVI_0001.MOV"}),
     "card/DCIM/100CANON/", Kind::Card, "card/DCIM/100CANON", "card/DCIM/100CANON/MVI_0014.MOV",
     "DCIM/100CANON/MVI_0014.MOV", ""},
    {"the highest-numbered folder, empty",
     With(canonFiles, {"card/DCIM/102CANON/", "card/DCIM/101OTHER/MVI_0044.MOV"}), "card",
     Kind::Card, "card/DCIM/102CANON", "card/DCIM/102CANON/MVI_0001.MOV",
     "DCIM/102CANON/MVI_0001.MOV", ""},
    {"the prefix most files have, the number after any",
     {"card/DCIM/100PENTX/IMGP0001.JPG", "card/DCIM/100PENTX/IMGP0002.JPG",
      "card/DCIM/100PENTX/MVI_0003.AVI"},
     "card/",
     Kind::Card,
     "card/DCIM/100PENTX",
     "card/DCIM/100PENTX/IMGP0004.MOV",
     "DCIM/100PENTX/IMGP0004.MOV",
     ""},
    // Two prefixes each on two files: the one with the higher number, on
    // either side of the alphabet.
    {"two prefixes as common: the one of the higher number, first in order",
     {"card/DCIM/100CANON/IMG_0003.JPG", "card/DCIM/100CANON/IMG_0004.JPG",
      "card/DCIM/100CANON/MVI_0001.MOV", "card/DCIM/100CANON/MVI_0002.MOV"},
     "card/",
     Kind::Card,
     "card/DCIM/100CANON",
     "card/DCIM/100CANON/IMG_0005.MOV",
     "DCIM/100CANON/IMG_0005.MOV",
     ""},
    {"two prefixes as common: the one of the higher number, last in order",
     {"card/DCIM/100CANON/IMG_0001.JPG", "card/DCIM/100CANON/IMG_0002.JPG",
      "card/DCIM/100CANON/MVI_0003.MOV", "card/DCIM/100CANON/MVI_0004.MOV"},
     "card/",
     Kind::Card,
     "card/DCIM/100CANON",
     "card/DCIM/100CANON/MVI_0005.MOV",
     "DCIM/100CANON/MVI_0005.MOV",
     ""},
    {"two prefixes as common up to the number: the first in order",
     {"card/DCIM/100CANON/IMG_0005.JPG", "card/DCIM/100CANON/MVI_0005.MOV"},
     "card/",
     Kind::Card,
     "card/DCIM/100CANON",
     "card/DCIM/100CANON/IMG_0006.MOV",
     "DCIM/100CANON/IMG_0006.MOV",
     ""},
    {"names shown in lower case",
     {"card/DCIM/100canon/mvi_0007.mov"},
     "card/",
     Kind::Card,
     "card/DCIM/100canon",
     "card/DCIM/100canon/MVI_0008.MOV",
     "DCIM/100canon/MVI_0008.MOV",
     ""},
    {"names of other forms do not count",
     {"card/DCIM/100CANON/MVI_0009.MOV", "card/DCIM/100CANON/MVI_0020",
      "card/DCIM/100CANON/MVI-0030.MOV", "card/DCIM/100CANON/MVI_00400.MOV",
      "card/DCIM/100CANON/..MVI_0050.MOV", "card/DCIM/100CANON/.MVI_0060.MOV.tallowick-abcdefghij",
      "card/DCIM/100CANON/MVI_0070.", "card/DCIM/100CANON/M\xC3\x89I_0080.MOV", "card/DCIM/100CAN/",
      "card/DCIM/1000CANON/", "card/DCIM/100CAN-N/"},
     "card/",
     Kind::Card,
     "card/DCIM/100CANON",
     "card/DCIM/100CANON/MVI_0010.MOV",
     "DCIM/100CANON/MVI_0010.MOV",
     ""},
    {"a name that a folder has counts too",
     {"card/DCIM/100CANON/MVI_0030.MOV/"},
     "card/",
     Kind::Card,
     "card/DCIM/100CANON",
     "card/DCIM/100CANON/MVI_0031.MOV",
     "DCIM/100CANON/MVI_0031.MOV",
     ""},
    {"a link in DCIM is no DCF folder",
     {"card/DCIM/100CANON/MVI_0001.MOV", "elsewhere/", "card/DCIM/900LINKS -> ../../elsewhere"},
     "card/",
     Kind::Card,
     "card/DCIM/100CANON",
     "card/DCIM/100CANON/MVI_0002.MOV",
     "DCIM/100CANON/MVI_0002.MOV",
     ""},
    {"a full folder: the next is made, under the same prefix",
     {"card/DCIM/100PENTX/IMGP9999.JPG"},
     "card/",
     Kind::Card,
     "card/DCIM/100PENTX",
     "card/DCIM/101PENTX/IMGP0001.MOV",
     "DCIM/101PENTX/IMGP0001.MOV",
     "card/DCIM/101PENTX"},
    {"an empty folder another converter made after a full one: that one's prefix",
     {"card/DCIM/100PENTX/IMGP9999.JPG", "card/DCIM/100PENTX/IMGP9998.JPG", "card/DCIM/101PENTX/"},
     "card/",
     Kind::Card,
     "card/DCIM/101PENTX",
     "card/DCIM/101PENTX/IMGP0001.MOV",
     "DCIM/101PENTX/IMGP0001.MOV",
     ""},
    {"a number claimed by a converter that died is free",
     {"card/DCIM/100CANON/MVI_0004.MOV", "card/DCIM/100CANON/.tallowick-number-0005"},
     "card/",
     Kind::Card,
     "card/DCIM/100CANON",
     "card/DCIM/100CANON/MVI_0005.MOV",
     "DCIM/100CANON/MVI_0005.MOV",
     ""},
    {"a full folder: the next one there takes them",
     {"card/DCIM/100CANON/MVI_9999.MOV", "card/DCIM/101CASIO/CIMG0005.JPG", "card/DCIM/102CANON/"},
     "card/DCIM/100CANON",
     Kind::Card,
     "card/DCIM/100CANON",
     "card/DCIM/101CASIO/CIMG0006.MOV",
     "DCIM/101CASIO/CIMG0006.MOV",
     ""},
    {"the last folder full",
     {"card/DCIM/999CANON/MVI_9999.MOV"},
     "card/",
     Kind::Card,
     "card/DCIM/999CANON",
     "!card/DCIM/999CANON: is full, and no folder of the camera's own can follow it: copy the "
     "card's files elsewhere and format the card in the camera",
     "",
     ""},
    {"a card without a DCF folder",
     {"card/DCIM/099OLDER/", "card/DCIM/MISC/", "card/DCIM/100CANON.txt"},
     "card/",
     Kind::Refused,
     "is a camera's card without a folder of the camera's own in DCIM (such as DCIM/100CANON): "
     "format the card in the camera first, or give /o: a folder that is no card",
     "",
     "",
     ""},
    {"a DCIM that is a link",
     {"real/100CANON/", "card/DCIM -> ../real"},
     "card/",
     Kind::NotACard,
     "",
     "",
     "",
     ""},
    {"a plain folder", {"plain/clip.MOV"}, "plain", Kind::NotACard, "", "", "", ""},
    {"a DCF-like folder outside DCIM",
     {"photos/100CANON/"},
     "photos/100CANON",
     Kind::NotACard,
     "",
     "",
     "",
     ""},
    {"a path that does not exist", {}, "missing/", Kind::NotACard, "", "", "", ""},
    {"a file",
     {"card/DCIM/100CANON/MVI_0001.MOV"},
     "card/DCIM/100CANON/MVI_0001.MOV",
     Kind::NotACard,
     "",
     "",
     "",
     ""},
};

// GoogleTest prints a test's parameter with this operator; without it, a failure would show the
// bytes of the struct. It has to stand in the namespace of `CardCase` to be found.
std::ostream& operator<<(std::ostream& stream, const CardCase& c) {
  return stream << c.description;
}

// `path` less the work folder in front.
std::string Inside(const testing::TemporaryFolder& work, const std::string& path) {
  // The slash keeps a neighbour whose name merely begins like the work folder's from passing as
  // inside. A path that lies elsewhere gets a mark that no expected text has, so the comparison
  // fails and shows the whole path.
  const std::string front = work.path() + "/";
  return path.rfind(front, 0) == 0 ? path.substr(front.size()) : "(outside) " + path;
}

// Returns void because the ASSERT macros leave the function with a plain `return`. Entries are
// made in the order given.
void MakeTree(const testing::TemporaryFolder& work, const std::vector<std::string>& tree) {
  for (const std::string& entry : tree) {
    // Without an arrow `find` gives npos, and `substr(0, npos)` is then the whole entry, so links
    // and other entries share the next lines.
    const size_t arrow = entry.find(" -> ");
    const std::string name = entry.substr(0, arrow);
    const std::string path = work.File(name);
    // What has to exist first: for `card/DCIM/102CANON/` that folder itself, for a file or a link
    // the folder around it. `card/DCIM -> ../real` thus makes only `card`, leaving the name DCIM
    // free for the link.
    const std::string folder = name.back() == '/' ? path : path.substr(0, path.rfind('/'));
    // `-p` makes the folders on the way and accepts one that is there already, which matters
    // because many entries share a folder. The quotes keep a space in a path from splitting it.
    ASSERT_TRUE(testing::RunShell("mkdir -p '" + folder + "'")) << folder;
    if (arrow != std::string::npos) {
      // The 4 skips the four characters of " -> ". The target is stored as written and is resolved
      // from the folder the link is in: `../../elsewhere` in `card/DCIM` leads to `elsewhere`
      // beside `card`.
      ASSERT_EQ(symlink(entry.substr(arrow + 4).c_str(), path.c_str()), 0) << entry;
    } else if (name.back() != '/') {
      testing::WriteFileBytes(path, {});
    }
  }
}

// Has no set-up of its own: each test makes its own work folder, so no row sees the files of
// another.
class CameraCardTest : public ::testing::TestWithParam<CardCase> {};

// Follows the two steps of choosing: FindCardFolder turns the output path into a folder of the
// card, and NextCardOutputs turns that folder into names.
TEST_P(CameraCardTest, ChoosesTheFolderAndTheNextNames) {
  const CardCase& c = GetParam();
  testing::TemporaryFolder work;
  MakeTree(work, c.tree);

  const CardFolder found = FindCardFolder(work.File(c.outputPath));
  // Ends the test on a mismatch, since the kind decides which of the fields below mean anything.
  // The message shows whichever of folder and problem was filled in.
  ASSERT_EQ(found.kind, c.kind) << found.folderPath << found.problem;
  if (c.kind == Kind::Refused) {
    EXPECT_EQ(found.problem, c.folderOrProblem);
  }
  // Only a Card has a folder to ask for names.
  if (c.kind != Kind::Card) return;
  EXPECT_EQ(Inside(work, found.folderPath), c.folderOrProblem);

  CardOutputs outputs;
  std::string problem;
  const bool named = NextCardOutputs(found.folderPath, &outputs, &problem);
  // An empty `movie` would be fine here too: index 0 of an empty std::string is the null
  // character.
  if (c.movie[0] == '!') {
    EXPECT_FALSE(named);
    // The problem starts with the folder's path, so `Inside` can take the work folder off it as it
    // does with a plain path.
    EXPECT_EQ(Inside(work, problem), c.movie.substr(1));
    return;
  }
  ASSERT_TRUE(named) << problem;
  EXPECT_EQ(Inside(work, outputs.moviePath), c.movie);
  // Dropping four characters removes ".MOV", so MVI_0014.MOV is expected to come with
  // MVI_0014.JPG. Every movie named in the table therefore needs an extension of three letters.
  EXPECT_EQ(Inside(work, outputs.thumbnailPath), c.movie.substr(0, c.movie.size() - 4) + ".JPG");
  EXPECT_EQ(outputs.shownName, c.shownName);
  // An empty path is compared as it is, because `Inside` would turn it into "(outside) ".
  EXPECT_EQ(outputs.madeFolder.empty() ? "" : Inside(work, outputs.madeFolder), c.madeFolder);
  if (!c.madeFolder.empty()) {
    struct stat status {};
    // `lstat` does not follow links, so a link to a folder would fail the next check.
    EXPECT_EQ(lstat(work.File(c.madeFolder).c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
  }
  // Nothing is written but the folder made.
  EXPECT_FALSE(testing::FileExists(outputs.moviePath));
  EXPECT_FALSE(testing::FileExists(outputs.thumbnailPath));
}

// A number that another converter holds is passed over, whatever the prefix
// its files are to have; claims that no one holds go as they are met; a
// claim goes when it is let go.
TEST(CardNumberClaimTest, ANumberHeldElsewhereIsNeverGivenTwice) {
  testing::TemporaryFolder work;
  // The highest file is 4. The claim on 2 is just a file left lying there, which no one holds.
  MakeTree(work, {"card/DCIM/100PENTX/IMGP0004.JPG", "card/DCIM/100PENTX/.tallowick-number-0002"});
  const std::string folder = work.File("card/DCIM/100PENTX");
  CardNumberClaim elsewhere;
  // Takes the number that would come next, and keeps it until `Release` below.
  ASSERT_EQ(elsewhere.Claim(folder, 5), CardNumberClaim::Result::Claimed);

  CardOutputs outputs;
  std::string problem;
  ASSERT_TRUE(NextCardOutputs(folder, &outputs, &problem)) << problem;
  // 4 is used and 5 is held, so 6 is next, although the claim on 5 says nothing of a prefix.
  EXPECT_EQ(Inside(work, outputs.moviePath), "card/DCIM/100PENTX/IMGP0006.MOV");
  CardNumberClaim again;
  // 6 is held by `outputs.claim`, which NextCardOutputs filled. All the claims here belong to one
  // process and must still shut each other out.
  EXPECT_EQ(again.Claim(folder, 6), CardNumberClaim::Result::Taken);
  EXPECT_EQ(again.Claim(folder, 5), CardNumberClaim::Result::Taken);
  // The claim on 2 is gone, while both held ones have their files. The list is compared in order,
  // with "." ahead of the letters.
  EXPECT_EQ(testing::FolderEntries(folder),
            (std::vector<std::string>{".tallowick-number-0005", ".tallowick-number-0006",
                                      "IMGP0004.JPG"}));

  outputs.claim.Release();
  elsewhere.Release();
  EXPECT_EQ(testing::FolderEntries(folder), (std::vector<std::string>{"IMGP0004.JPG"}));
  // An object whose claims were refused can be used again once the number is free.
  EXPECT_EQ(again.Claim(folder, 6), CardNumberClaim::Result::Claimed);
}

// The last numbers held: the files go on in the next folder.
TEST(CardNumberClaimTest, AFolderWhoseLastNumbersAreHeldIsFull) {
  testing::TemporaryFolder work;
  MakeTree(work, {"card/DCIM/100CANON/MVI_9998.MOV"});
  const std::string folder = work.File("card/DCIM/100CANON");
  CardNumberClaim elsewhere;
  // With file 9998 there and 9999 held, 100CANON has no number left.
  ASSERT_EQ(elsewhere.Claim(folder, 9999), CardNumberClaim::Result::Claimed);
  CardOutputs outputs;
  std::string problem;
  ASSERT_TRUE(NextCardOutputs(folder, &outputs, &problem)) << problem;
  // The new folder is empty, so the prefix MVI_ can only come from the folder before it.
  EXPECT_EQ(Inside(work, outputs.moviePath), "card/DCIM/101CANON/MVI_0001.MOV");
  EXPECT_EQ(Inside(work, outputs.madeFolder), "card/DCIM/101CANON");
}

INSTANTIATE_TEST_SUITE_P(Cards, CameraCardTest, ::testing::ValuesIn(cardCases),
                         [](const ::testing::TestParamInfo<CardCase>& info) {
                           // Test names may hold only letters, digits and underscores, hence the
                           // conversion of the description.
                           return testing::CaseName(info.param.description);
                         });

}  // namespace
}  // namespace tallowick
