// Every text the converter prints from its table, held to its bytes: each is
// written out here once more, as users and their scripts have always met it,
// misspellings included ("createing", "Unexpepted"). A text of the table that
// is corrected, shortened or added to fails here, and so does a text added to
// the table without its copy here.
#include "driver/console/console_texts.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "usage_text.h"

namespace tallowick {
namespace {

// The whole array, its closing NUL included, so that nothing appended after
// a NUL of its own passes either.
template <size_t size>
constexpr std::string_view Whole(const char (&text)[size]) {
  return {text, size};
}

struct PinnedText {
  const char* name;
  std::string_view table;
  std::string_view expected;
};

const PinnedText pinnedTexts[] = {
    {"invalidWidth", Whole(texts::invalidWidth), Whole("Invalid /w value will be set to %i.\n")},
    {"invalidHeight", Whole(texts::invalidHeight), Whole("Invalid /h value will be set to %i.\n")},
    {"invalidQuality", Whole(texts::invalidQuality),
     Whole("Invalid /q value will be set to %i.\n")},
    {"jpegLibraryNotFound", Whole(texts::jpegLibraryNotFound), Whole("jpeg62.dll not found.\n")},
    {"unexpectedError", Whole(texts::unexpectedError), Whole("Unexpepted error occurred.\n")},
    {"openFailed", Whole(texts::openFailed), Whole("Failed in opening the input file.\n")},
    {"createFailed", Whole(texts::createFailed), Whole("Failed in createing the output file.\n")},
    {"writeFailed", Whole(texts::writeFailed), Whole("Failed in writing the output file.\n")},
    {"bufferBitmapFailed", Whole(texts::bufferBitmapFailed),
     Whole("Failed in createing a buffer bitmap.\n")},
    {"proceeding", Whole(texts::proceeding), Whole("Proceeding...\n")},
    {"currentPosition", Whole(texts::currentPosition), Whole("Current position: %u:%02u\n")},
    {"thumbnailSavedAt", Whole(texts::thumbnailSavedAt),
     Whole("Thumbnail saved at %u:%02u %u frame.\n")},
    {"movieFull", Whole(texts::movieFull),
     Whole("The movie is full; the rest of the input is left out.\n")},
    {"thumbnailSaved", Whole(texts::thumbnailSaved), Whole("Thumbnail saved.\n")},
    {"done", Whole(texts::done), Whole("Done.\n")},
    {"exiting", Whole(texts::exiting), Whole("Exiting...\n")},
};

TEST(ConsoleTextsTest, EveryTextKeepsItsBytes) {
  for (const PinnedText& text : pinnedTexts) {
    EXPECT_EQ(text.table, text.expected) << "texts::" << text.name;
  }
  const std::string usage = testing::ExpectedUsageText();
  EXPECT_EQ(Whole(texts::usage), std::string_view(usage.c_str(), usage.size() + 1))
      << "texts::usage";
}

// The names of the texts the table's header defines, read from its source.
std::set<std::string> TextsDefinedIn(const std::string& path) {
  std::ifstream header(path);
  std::stringstream source;
  source << header.rdbuf();
  const std::string text = source.str();
  const std::regex definition(R"(inline\s+constexpr\s+char\s+(\w+)\s*\[\])");
  std::set<std::string> names;
  for (std::sregex_iterator it(text.begin(), text.end(), definition), end; it != end; ++it)
    names.insert((*it)[1].str());
  return names;
}

TEST(ConsoleTextsTest, EveryTextOfTheTableIsPinned) {
  const std::set<std::string> defined = TextsDefinedIn(TALLOWICK_CONSOLE_TEXTS_HEADER);
  std::set<std::string> pinned = {"usage"};
  for (const PinnedText& text : pinnedTexts) pinned.insert(text.name);
  for (const std::string& name : defined) {
    EXPECT_EQ(pinned.count(name), 1u) << "texts::" << name << " has no copy in this test";
  }
  for (const std::string& name : pinned) {
    EXPECT_EQ(defined.count(name), 1u)
        << "texts::" << name << " is not defined in " << TALLOWICK_CONSOLE_TEXTS_HEADER;
  }
}

}  // namespace
}  // namespace tallowick
