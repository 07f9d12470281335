// The converter as `make install` puts it under a prefix and as `make package`
// packs it for Debian: the program runs from there, its manual page reads
// cleanly, and the package says what it needs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_contents.h"
#include "support/probe_output.h"
#include "support/process_runner.h"
#include "support/program_ending.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::FileExists;
using testing::ProcessResult;
using testing::ReadFileBytes;
using testing::RunProcess;
using testing::TemporaryFolder;

const std::string sourceFolder = TALLOWICK_SOURCE_DIR;
const std::string buildFolder = TALLOWICK_BUILD_DIR;

// Every switch and form of the command line, as a reader looks them up.
const char* const commandLineForms[] = {"/w:width", "/h:height",  "/f:fps",  "/a",     "/s", "/k",
                                        "/o:path",  "/q:quality", "/t:time", "--help", "-h", "-?",
                                        "/?",       "--version",  "-V"};

std::string Described(const ProcessResult& result) {
  return "status " + std::to_string(result.exitStatus) + "\n" + result.standardOutput +
         result.standardError;
}

bool Succeeded(const ProcessResult& result) { return result.exited && result.exitStatus == 0; }

TEST(InstalledConverterTest, ConvertsAClipAndItsManualPageReadsCleanly) {
  TemporaryFolder folder;
  const std::string root = folder.File("root");
  const std::string prefix = root + "/opt/tallowick";
  // What `make install PREFIX=/opt/tallowick DESTDIR=<root>` runs.
  const ProcessResult installed =
      RunProcess({"env", "DESTDIR=" + root, TALLOWICK_CMAKE, "--install", buildFolder, "--prefix",
                  "/opt/tallowick"});
  ASSERT_TRUE(Succeeded(installed)) << Described(installed);

  const std::string program = prefix + "/bin/tallowick";
  const std::string manualPage = prefix + "/share/man/man1/tallowick.1.gz";
  ASSERT_TRUE(FileExists(program));
  ASSERT_TRUE(FileExists(manualPage));
  EXPECT_EQ(ReadFileBytes(prefix + "/share/doc/tallowick/README.md"),
            ReadFileBytes(sourceFolder + "/README.md"));

  const ProcessResult made = RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi",
                                         "-i", "testsrc2=s=64x48:r=25:d=1", "-f", "lavfi", "-i",
                                         "sine=duration=1", folder.File("clip.mp4")});
  ASSERT_TRUE(Succeeded(made)) << Described(made);
  const ProcessResult converted =
      RunProcess({program, "clip.mp4", "/w:64", "/h:48"}, folder.path(), 60);
  ASSERT_TRUE(testing::EndedWithStatus(converted, 0));
  const ProcessResult probed =
      RunProcess({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,width,height",
                  "-of", "compact=p=0", folder.File("clip.MOV")});
  ASSERT_TRUE(Succeeded(probed)) << Described(probed);
  const auto streams = testing::CompactLines(probed.standardOutput);
  ASSERT_EQ(streams.size(), 2u) << probed.standardOutput;
  EXPECT_EQ(streams[0].at("codec_name"), "mjpeg");
  EXPECT_EQ(streams[0].at("width"), "64");
  EXPECT_EQ(streams[1].at("codec_name"), "pcm_u8");
  EXPECT_TRUE(FileExists(folder.File("clip.JPG")));

  // man as a reader runs it on the installed page, with groff's warnings on.
  const ProcessResult page =
      RunProcess({"env", "MANWIDTH=100", "man", "--warnings", "-l", manualPage});
  ASSERT_TRUE(Succeeded(page)) << Described(page);
  EXPECT_EQ(page.standardError, "");
  for (const char* section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES"}) {
    EXPECT_NE(page.standardOutput.find("\n" + std::string(section) + "\n"), std::string::npos)
        << section;
  }
  for (const char* form : commandLineForms) {
    EXPECT_NE(page.standardOutput.find(form), std::string::npos) << form;
  }
  // And mandoc finds nothing to say about its source, not even on style.
  const ProcessResult lint =
      RunProcess({"mandoc", "-Tlint", "-Wall", sourceFolder + "/docs/tallowick.1"});
  EXPECT_TRUE(Succeeded(lint)) << Described(lint);
  EXPECT_EQ(lint.standardOutput + lint.standardError, "");
}

// What `make uninstall` with the PREFIX and DESTDIR of `make install` runs
// takes away exactly what the install put there.
TEST(InstalledConverterTest, UninstallRemovesWhatTheInstallPutThere) {
  TemporaryFolder folder;
  const std::string root = folder.File("root");
  const std::string prefix = root + "/opt/tallowick";
  const std::vector<std::string> environment = {"env", "DESTDIR=" + root};
  auto withDestination = [&environment](std::vector<std::string> command) {
    command.insert(command.begin(), environment.begin(), environment.end());
    return command;
  };
  const ProcessResult installed = RunProcess(
      withDestination({TALLOWICK_CMAKE, "--install", buildFolder, "--prefix", "/opt/tallowick"}));
  ASSERT_TRUE(Succeeded(installed)) << Described(installed);
  ASSERT_TRUE(FileExists(prefix + "/bin/tallowick"));
  // Files of others in the same folders.
  testing::WriteFileBytes(prefix + "/bin/other", {'x'});
  testing::WriteFileBytes(prefix + "/share/man/man1/other.1.gz", {'x'});

  const ProcessResult removed =
      RunProcess(withDestination({TALLOWICK_CMAKE, "-DPREFIX=/opt/tallowick", "-P",
                                  buildFolder + "/tallowick_uninstall.cmake"}));
  ASSERT_TRUE(Succeeded(removed)) << Described(removed);
  EXPECT_EQ(testing::FolderTree(prefix),
            (std::set<std::string>{"bin/", "bin/other", "libexec/", "share/", "share/applications/",
                                   "share/doc/", "share/man/", "share/man/man1/",
                                   "share/man/man1/other.1.gz"}));
  EXPECT_NE(removed.standardOutput.find("Removed 6 files of Tallowick from " + prefix),
            std::string::npos)
      << removed.standardOutput;
  // Once more: nothing left to remove is no failure, and it says so.
  const ProcessResult again =
      RunProcess(withDestination({TALLOWICK_CMAKE, "-DPREFIX=/opt/tallowick", "-P",
                                  buildFolder + "/tallowick_uninstall.cmake"}));
  EXPECT_TRUE(Succeeded(again)) << Described(again);
  EXPECT_NE(
      again.standardOutput.find("Nothing to remove: Tallowick is not installed under " + prefix),
      std::string::npos)
      << again.standardOutput;
}

// The desktop entry as a file manager finds it: valid, offered for videos,
// and running, in a terminal, a script that converts the chosen files
// beside themselves with their shape kept and then waits for a key.
TEST(InstalledConverterTest, DesktopEntryConvertsTheChosenVideosBesideThemselves) {
  TemporaryFolder folder;
  const std::string root = folder.File("root");
  const ProcessResult installed = RunProcess(
      {"env", "DESTDIR=" + root, TALLOWICK_CMAKE, "--install", buildFolder, "--prefix", "/usr"});
  ASSERT_TRUE(Succeeded(installed)) << Described(installed);
  const std::string entry = root + "/usr/share/applications/tallowick.desktop";
  const ProcessResult validated = RunProcess({"desktop-file-validate", entry});
  EXPECT_TRUE(Succeeded(validated)) << Described(validated);
  EXPECT_EQ(validated.standardOutput + validated.standardError, "");
  const std::vector<uint8_t> bytes = ReadFileBytes(entry);
  const std::string text(bytes.begin(), bytes.end());
  for (const char* line :
       {"\nTerminal=true\n", "\nExec=\"/usr/libexec/tallowick/convert-in-terminal\" %F\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  for (const char* type : {"video/mp4;", "video/quicktime;", "video/x-matroska;",
                           "video/x-msvideo;", "video/mpeg;", "video/mp2t;", "video/webm;"})
    EXPECT_NE(text.find(type), std::string::npos) << type;

  // The installed script names the installed converter; this one runs the
  // built converter in its place.
  const std::string script = root + "/usr/libexec/tallowick/convert-in-terminal";
  const std::vector<uint8_t> scriptBytes = ReadFileBytes(script);
  std::string scriptText(scriptBytes.begin(), scriptBytes.end());
  const std::string installedProgram = "\"/usr/bin/tallowick\"";
  const size_t at = scriptText.find(installedProgram);
  ASSERT_NE(at, std::string::npos) << scriptText;
  scriptText.replace(at, installedProgram.size(),
                     std::string("\"") + testing::ConverterPath() + "\"");
  const std::string runnable = folder.File("convert-in-terminal");
  testing::WriteFileBytes(runnable, {scriptText.begin(), scriptText.end()});
  ASSERT_TRUE(testing::RunShell("chmod +x '" + runnable + "'"));

  // A 16:9 clip, in a folder of its own as a file manager shows it.
  const std::string videos = folder.File("videos");
  ASSERT_TRUE(testing::RunShell("mkdir '" + videos + "'"));
  const ProcessResult made =
      RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "color=c=white:s=128x72:r=25:d=0.4", videos + "/wide clip.mp4"});
  ASSERT_TRUE(Succeeded(made)) << Described(made);
  // The key comes through a pipe this test holds open: until it writes
  // the key, the script has nothing to read and no end of input either.
  const std::string keys = folder.File("keys");
  ASSERT_EQ(mkfifo(keys.c_str(), 0600), 0);
  const int keyDescriptor = open(keys.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(keyDescriptor, 0);
  testing::RunningProcess running(
      {"sh", "-c", "exec \"$0\" \"$1\" <\"$2\"", runnable, videos + "/wide clip.mp4", keys},
      folder.path());
  const std::string prompt = "Press any key to close this window. ";
  ASSERT_TRUE(running.WaitForOutput(prompt, std::chrono::seconds(60)));
  // Waiting for the key: the window stays open.
  EXPECT_FALSE(running.WaitForOutput(prompt + "\n", std::chrono::milliseconds(300)));
  ASSERT_EQ(write(keyDescriptor, "x", 1), 1);
  close(keyDescriptor);
  const ProcessResult pressed = running.Finish(std::chrono::seconds(60));
  ASSERT_TRUE(testing::EndedWithStatus(pressed, 0)) << Described(pressed);
  EXPECT_NE(pressed.standardOutput.find(prompt + "\n"), std::string::npos)
      << pressed.standardOutput;
  EXPECT_TRUE(FileExists(videos + "/wide clip.JPG"));
  // Kept in shape: black above and below the white picture on the 4:3
  // output, none at its middle.
  const ProcessResult frame =
      RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", videos + "/wide clip.MOV", "-frames:v",
                  "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
  ASSERT_TRUE(Succeeded(frame)) << Described(frame);
  ASSERT_EQ(frame.standardOutput.size(), 320u * 240u);
  const auto level = [&frame](int x, int y) {
    return static_cast<unsigned char>(frame.standardOutput[static_cast<size_t>(y) * 320 + x]);
  };
  EXPECT_LT(level(160, 5), 20);
  EXPECT_LT(level(160, 234), 20);
  EXPECT_GT(level(160, 120), 230);
}

// The names of the packages a Depends field asks for, versions left out.
std::set<std::string> PackageNames(const std::string& depends) {
  std::set<std::string> names;
  std::istringstream alternatives(depends);
  for (std::string item; std::getline(alternatives, item, ',');) {
    std::istringstream choices(item);
    for (std::string choice; std::getline(choices, choice, '|');) {
      std::istringstream words(choice);
      std::string name;
      if (words >> name) names.insert(name);
    }
  }
  return names;
}

// "Field: value" lines of dpkg-deb -f.
std::map<std::string, std::string> ControlFields(const std::string& output) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return fields;
}

bool HasPackageOf(const std::set<std::string>& names, std::string_view library) {
  for (const std::string& name : names) {
    if (name.size() > library.size() && name.compare(0, library.size(), library) == 0 &&
        std::isdigit(static_cast<unsigned char>(name[library.size()]))) {
      return true;
    }
  }
  return false;
}

// Debian's machine-readable copyright file: one paragraph for all files,
// under the licence of LICENSE, whose text follows, each line indented and
// an empty one written as " .".
void ExpectCopyrightFile(const std::string& path) {
  ASSERT_TRUE(FileExists(path)) << path;
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  const std::string copyright(bytes.begin(), bytes.end());
  const std::vector<uint8_t> licenseBytes = ReadFileBytes(sourceFolder + "/LICENSE");
  const std::string license(licenseBytes.begin(), licenseBytes.end());
  EXPECT_EQ(copyright.rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
            0u)
      << copyright;
  EXPECT_NE(copyright.find("\nFiles: *\nCopyright: 2026 The Tallowick maintainers\n"
                           "License: Expat\n"),
            std::string::npos)
      << copyright;
  ASSERT_EQ(license.rfind("MIT License\n\nCopyright (c) 2026 The Tallowick maintainers\n\n", 0),
            0u);
  std::string expectedText = "\nLicense: Expat\n";
  std::istringstream lines(license.substr(license.find("\n\nPermission") + 2));
  for (std::string line; std::getline(lines, line);) {
    expectedText += line.empty() ? " .\n" : " " + line + "\n";
  }
  EXPECT_TRUE(copyright.size() >= expectedText.size() &&
              copyright.compare(copyright.size() - expectedText.size(), expectedText.size(),
                                expectedText) == 0)
      << copyright;
}

TEST(DebianPackageTest, AsksForTheLinkedLibrariesAndTheJpegLibraryAndHoldsTheInstall) {
  if (std::string_view(TALLOWICK_SANITIZER_NAME) != "") {
    GTEST_SKIP() << "a package of a " << TALLOWICK_SANITIZER_NAME
                 << " sanitizer build would ask for the sanitizer's runtime; the plain build "
                    "checks the package";
  }
  TemporaryFolder folder;
  const ProcessResult packed = RunProcess(
      {TALLOWICK_CPACK, "--config", buildFolder + "/CPackConfig.cmake", "-B", folder.path()},
      folder.path(), 240);
  ASSERT_TRUE(Succeeded(packed)) << Described(packed);
  std::vector<std::string> packages;
  for (const std::string& name : testing::FolderEntries(folder.path())) {
    if (std::filesystem::path(name).extension() == ".deb") packages.push_back(folder.File(name));
  }
  ASSERT_EQ(packages.size(), 1u) << packed.standardOutput;
  const std::string& package = packages[0];

  const ProcessResult control =
      RunProcess({"dpkg-deb", "-f", package, "Package", "Version", "Architecture", "Depends",
                  "Section", "Maintainer", "Description"});
  ASSERT_TRUE(Succeeded(control)) << Described(control);
  const std::map<std::string, std::string> fields = ControlFields(control.standardOutput);
  const ProcessResult architecture = RunProcess({"dpkg", "--print-architecture"});
  ASSERT_TRUE(Succeeded(architecture));
  // A field of the control file, empty where it has none.
  const auto field = [&fields](const std::string& name) {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
  };
  EXPECT_EQ(field("Package"), "tallowick");
  EXPECT_EQ(field("Version"), TALLOWICK_VERSION);
  EXPECT_EQ(field("Architecture") + "\n", architecture.standardOutput);
  EXPECT_EQ(field("Section"), "video");
  EXPECT_NE(field("Maintainer"), "");
  EXPECT_NE(field("Description"), "");

  const std::set<std::string> depends = PackageNames(field("Depends"));
  for (const char* library :
       {"libavformat", "libavcodec", "libavfilter", "libswscale", "libswresample", "libavutil"}) {
    EXPECT_TRUE(HasPackageOf(depends, library)) << library << " in " << field("Depends");
  }
  EXPECT_EQ(depends.count("libc6"), 1u);
  EXPECT_EQ(depends.count("libjpeg62-turbo"), 1u);

  // The installed tree, under /usr, and a program that runs from it.
  const std::string unpacked = folder.File("unpacked");
  const ProcessResult extracted = RunProcess({"dpkg-deb", "-x", package, unpacked});
  ASSERT_TRUE(Succeeded(extracted)) << Described(extracted);
  EXPECT_TRUE(FileExists(unpacked + "/usr/share/man/man1/tallowick.1.gz"));
  EXPECT_TRUE(FileExists(unpacked + "/usr/share/doc/tallowick/README.md"));
  EXPECT_TRUE(FileExists(unpacked + "/usr/share/applications/tallowick.desktop"));
  EXPECT_TRUE(FileExists(unpacked + "/usr/libexec/tallowick/convert-in-terminal"));
  ExpectCopyrightFile(unpacked + "/usr/share/doc/tallowick/copyright");
  const ProcessResult usage = RunProcess({unpacked + "/usr/bin/tallowick"}, folder.path(), 30);
  EXPECT_TRUE(Succeeded(usage)) << Described(usage);
  EXPECT_NE(usage.standardOutput.find("Usage"), std::string::npos) << usage.standardOutput;
}

}  // namespace
}  // namespace tallowick
