// The converter as a user meets it in hard conditions: an input of which no
// picture decodes, no thread to be had or only a dozen, a small address
// space, no memory for the canvas, a size that the movie cannot hold, a
// file-size limit, a reader that closes standard output early, a stamp far
// beyond the length the file declares, a name too long for its folder, an
// /o: that is a device or a link, a signal at the moments between the
// inputs of a batch, two converters writing onto one camera's card at once.
// Each run ends by itself with its own status and says why; the files that
// were there before (old outputs, a camera's files) stay byte for byte as
// they were unless the run put its own in their place, no temporary is left
// behind, and every output the run leaves is whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/chunk_parameters.h"
#include "converter_runs.h"
#include "held_output.h"
#include "media_files.h"
#include "movie_check.h"
#include "support/case_names.h"
#include "support/console_lines.h"
#include "support/file_contents.h"
#include "support/program_ending.h"
#include "support/sanitizer_options.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::HeldRun;
using testing::HeldStream;
using testing::ProcessResult;
using testing::TemporaryFolder;

// The old outputs that a failed run must leave alone.
constexpr char oldMovieName[] = "clip.MOV";
constexpr char oldThumbnailName[] = "clip.JPG";
const std::vector<uint8_t> oldMovieBytes = {'o', 'l', 'd', ' ', 'm', 'o', 'v', 'i', 'e'};
const std::vector<uint8_t> oldThumbnailBytes = {'o', 'l', 'd', ' ', 'j', 'p', 'g'};

// The inputs of a batch, each a one-second clip, converted at /f:10.
const std::vector<std::string> batchInputs = {"a.mp4", "b.mp4", "c.mp4", "d.mp4"};
const std::vector<std::string> batchSpeed = {"/f:10"};
// What the converter prints for each of them.
const std::string converted = std::string(texts::proceeding) +
                              "Current position: 0:00\n"
                              "Thumbnail saved at 0:00 1 frame.\n" +
                              testing::DoneAndExiting();

// The smallest address space, in megabytes, in which the converter starts
// at all (its libraries loaded), found by halving; 0 when it does not
// start even in 4 GB.
int64_t StartingAddressSpace(const std::string& folder) {
  int64_t low = 0;  // too small
  int64_t high = 4096;
  auto starts = [&](int64_t megabytes) {
    const ProcessResult run =
        testing::RunProcess({"prlimit", "--as=" + std::to_string(megabytes * 1000000), "--",
                             testing::ConverterPath(), "--version"},
                            folder);
    return run.exited && run.exitStatus == 0;
  };
  if (!starts(high)) return 0;
  while (high - low > 5) {
    const int64_t middle = (low + high) / 2;
    (starts(middle) ? high : low) = middle;
  }
  return high;
}

using Command = std::function<std::vector<std::string>(const TemporaryFolder& folder,
                                                       const std::vector<std::string>& converter)>;
// Runs the converter (`converter` is its command line, the case's
// arguments included) as the user does, and gives the result of the run
// that the case judges.
using Run = std::function<ProcessResult(const TemporaryFolder& folder,
                                        const std::vector<std::string>& converter)>;

struct HostileCase {
  std::string name;
  // Makes the input (`clip.*`) and whatever else is there before the run in
  // the folder; false when it cannot.
  std::function<bool(const TemporaryFolder& folder)> makeInput;
  // The command line, from the converter's own; an empty result skips the
  // case with `skipReason`.
  Command command;
  std::vector<std::string> arguments;  // the converter's
  int status;
  // Standard error ends with one of these.
  std::vector<std::string> reasons;
  // What the run leaves beside what was there (FolderTree paths, folders
  // with a "/" at the end), and the files that were there whose place its
  // outputs take: every movie among them whole at `fps` frames a second
  // (with `frames` frames, unless 0), every thumbnail a JPEG stream.
  std::vector<std::string> added{};
  std::vector<std::string> replaced{};
  const char* skipReason = "";
  // Standard output ends with this.
  std::string output{};
  // How the run goes, when it is more than the command run to its end.
  Run run = nullptr;
  int32_t fps = 30;
  uint32_t frames = 0;
  // Further checks of what the run left.
  std::function<void(const TemporaryFolder& folder)> alsoCheck = nullptr;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

bool MakeClip(const TemporaryFolder& folder) {
  return testing::MakeSmallClip(folder.File("clip.mp4"), 1);
}

// The batch's inputs, and a folder `out` for their outputs.
bool MakeBatch(const TemporaryFolder& folder) {
  if (!MakeClip(folder) || mkdir(folder.File("out").c_str(), 0777) != 0) return false;
  const std::vector<uint8_t> clip = testing::ReadFileBytes(folder.File("clip.mp4"));
  for (const std::string& input : batchInputs) testing::WriteFileBytes(folder.File(input), clip);
  return true;
}

// The batch's inputs and a camera's card whose DCF folder holds `files`
// (each holding its own name).
auto MakeBatchAndCard(const std::string& dcfFolder, std::vector<std::string> files) {
  return [dcfFolder, files](const TemporaryFolder& folder) {
    if (!MakeBatch(folder)) return false;
    for (const std::string& part : {std::string("card"), std::string("card/DCIM"), dcfFolder}) {
      if (mkdir(folder.File(part).c_str(), 0777) != 0) return false;
    }
    for (const std::string& file : files) {
      testing::WriteFileBytes(folder.File(dcfFolder + "/" + file), {file.begin(), file.end()});
    }
    return true;
  };
}

std::vector<std::string> AsItIs(const TemporaryFolder&, const std::vector<std::string>& command) {
  return command;
}

// The converter with `megabytes` more address space than it needs to start;
// no command (the case skipped) under a sanitizer, whose own memory needs far
// more than any such limit, or when it does not start at all.
auto AddressSpaceAboveStart(int64_t megabytes) {
  return [megabytes](const TemporaryFolder& folder, const std::vector<std::string>& converter) {
    std::vector<std::string> command;
    if (testing::BuiltWithSanitizer()) return command;
    const int64_t starting = StartingAddressSpace(folder.path());
    if (starting == 0) return command;
    command = {"prlimit", "--as=" + std::to_string((starting + megabytes) * 1000000), "--"};
    command.insert(command.end(), converter.begin(), converter.end());
    return command;
  };
}

// The converter under `limit` (prlimit's words), in an address space of its
// own: no command under a sanitizer, as above.
Command UnderAddressSpaceLimit(const std::string& limit) {
  return [limit](const TemporaryFolder&, const std::vector<std::string>& converter) {
    std::vector<std::string> command;
    if (testing::BuiltWithSanitizer()) return command;
    command = {"prlimit", limit, "--"};
    command.insert(command.end(), converter.begin(), converter.end());
    return command;
  };
}

// The converter as the unprivileged user nobody, under `limit` of threads
// (prlimit's words): RLIMIT_NPROC counts all the threads of the user, and
// root is never held to it. Without leak checking, whose thread at exit
// could not be had. As root only (`rootOnly`), when the count the limit
// allows must be the converter's alone; otherwise a user's own limit holds
// the converter back as well.
Command AsNobodyWithThreads(const std::string& limit, bool rootOnly) {
  return [limit, rootOnly](const TemporaryFolder&, const std::vector<std::string>& converter) {
    std::vector<std::string> command;
    if (rootOnly && geteuid() != 0) return command;
    std::string options = "ASAN_OPTIONS=";
    for (const std::string& entry : testing::ProgramEnvironment()) {
      if (entry.rfind("ASAN_OPTIONS=", 0) == 0) options = entry;
    }
    command = {"env", options + ":detect_leaks=0"};
    if (geteuid() == 0) {
      for (const char* word : {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"})
        command.push_back(word);
    }
    for (const std::string& word : {std::string("prlimit"), limit, std::string("--")}) {
      command.push_back(word);
    }
    command.insert(command.end(), converter.begin(), converter.end());
    return command;
  };
}

std::chrono::seconds Limit(int seconds) {
  return std::chrono::seconds(seconds * testing::SlowdownFactor());
}

// `inputs` joined by ", ".
std::string Listed(const std::vector<std::string>& inputs) {
  std::string text;
  for (const std::string& input : inputs) text += (text.empty() ? "" : ", ") + input;
  return text;
}

// The line an interruption ends with once the first `kept` inputs of the
// batch were converted: they, and every one after them.
std::string InterruptionLine(size_t kept) {
  if (kept == 0) return testing::interrupted;
  const auto split = batchInputs.begin() + static_cast<std::ptrdiff_t>(kept);
  const std::vector<std::string> done(batchInputs.begin(), split);
  if (kept == batchInputs.size()) return "Interrupted; converted and kept: " + Listed(done) + ".\n";
  return "Interrupted; converted and kept: " + Listed(done) +
         "; not written: " + Listed({split, batchInputs.end()}) + ".\n";
}

// What the batch prints for its first `count` inputs.
std::string BatchOutput(size_t count) {
  std::string text;
  for (size_t index = 0; index < count; ++index) {
    text += "[" + std::to_string(index + 1) + "/4] " + batchInputs[index] + "\n" + converted;
  }
  return text;
}

// Holds the converter at the line of `held` that follows `before` (once the
// other stream shows `shown`), sends `signal` there and lets it go on, once
// the signal is taken.
Run SignalAtLine(HeldStream held, std::string before, std::string shown, int signal) {
  return [=](const TemporaryFolder& folder, const std::vector<std::string>& converter) {
    HeldRun run(converter, folder.path(), held, before);
    EXPECT_TRUE(run.WaitUntilHeld(Limit(60), shown)) << "never reached the line";
    EXPECT_TRUE(run.Interrupt(signal, Limit(10))) << "the signal was never taken";
    return run.Finish(Limit(30));
  };
}

// Two converters onto one card: the first (`converter`) held at the line
// after `before`, while the second, `alongside`, runs to its end; the second
// must say it wrote `alongsideName`. The first's result is the case's.
Run AlongsideHeld(std::string before, std::vector<std::string> alongside,
                  std::string alongsideName) {
  return [=](const TemporaryFolder& folder, const std::vector<std::string>& converter) {
    HeldRun first(converter, folder.path(), HeldStream::Output, before);
    EXPECT_TRUE(first.WaitUntilHeld(Limit(60))) << "never reached the line";
    const ProcessResult second = testing::RunConverter(alongside, folder.path());
    EXPECT_TRUE(testing::EndedWithStatus(second, 0));
    EXPECT_EQ(second.standardError, "b.mp4 -> " + alongsideName + "\n");
    return first.Finish(Limit(30));
  };
}

// Two converters onto one card started together, each left to itself: both
// convert, and between them take the first two numbers, in either order.
ProcessResult BothAtOnce(const TemporaryFolder& folder, const std::vector<std::string>& converter) {
  auto second = testing::StartConverter({"b.mp4", "/o:card/"}, folder.path());
  const ProcessResult first = testing::RunConverter({"a.mp4", "/o:card/"}, folder.path());
  const ProcessResult other = second->Finish(Limit(60));
  static_cast<void>(converter);
  EXPECT_TRUE(testing::EndedWithStatus(other, 0));
  // The numbers the two said they took: 1 and 2, one each.
  std::set<std::string> taken;
  for (const auto& [input, said] :
       {std::pair{"a.mp4", first.standardError}, std::pair{"b.mp4", other.standardError}}) {
    for (const char* number : {"0001", "0002"}) {
      if (said == std::string(input) + " -> DCIM/101PENTX/IMGP" + number + ".MOV\n") {
        taken.insert(number);
      }
    }
  }
  EXPECT_EQ(taken.size(), 2u) << first.standardError << other.standardError;
  return first;
}

// The outputs of the first `count` inputs of the batch in `folder`.
std::vector<std::string> BatchOutputs(const std::string& folder, size_t count) {
  std::vector<std::string> outputs;
  for (size_t index = 0; index < count; ++index) {
    const std::string stem = folder + batchInputs[index].substr(0, 1);
    outputs.push_back(stem + ".MOV");
    outputs.push_back(stem + ".JPG");
  }
  return outputs;
}

// The name on the card of MakeBatchAndCard("card/DCIM/100CANON",
// {"MVI_0007.MOV", "MVI_0007.JPG", "IMG_0008.JPG"}) of the movie of input
// `index`: under the prefix most files have, after the highest number.
std::string CardMovie(size_t index) {
  const std::string number = std::to_string(9 + index);
  return "DCIM/100CANON/MVI_" + std::string(4 - number.size(), '0') + number + ".MOV";
}

// The outputs of the first `count` inputs of the batch on that card.
std::vector<std::string> CardOutputs(size_t count) {
  std::vector<std::string> outputs;
  for (size_t index = 0; index < count; ++index) {
    const std::string movie = "card/" + CardMovie(index);
    const std::string stem = movie.substr(0, movie.size() - 4);
    outputs.push_back(stem + ".MOV");
    outputs.push_back(stem + ".JPG");
  }
  return outputs;
}

// The line on standard error for the movie of input `index` on that card.
std::string CardLine(size_t index) { return batchInputs[index] + " -> " + CardMovie(index) + "\n"; }

// A name of `bytes` letters `letter`.
std::string LongName(size_t bytes, char letter) { return std::string(bytes, letter); }

std::vector<HostileCase> Cases() {
  std::vector<HostileCase> cases = {
      // Its header and palette, but not a whole picture.
      {"a GIF cut short",
       [](const TemporaryFolder& folder) {
         const std::string whole = folder.File("whole.gif");
         if (!testing::MakeMedia(testing::PictureSource("64x48", "10", 1), whole)) return false;
         std::vector<uint8_t> bytes = testing::ReadFileBytes(whole);
         if (bytes.size() < 1200) return false;
         bytes.resize(1200);
         testing::WriteFileBytes(folder.File("clip.gif"), bytes);
         return unlink(whole.c_str()) == 0;
       },
       AsItIs,
       {"clip.gif"},
       1,
       {"tallowick: clip.gif: none of its pictures could be decoded\n"}},
      // Not one thread beside the main one: not even the threads that a
      // conversion cannot do without.
      {"no thread to be had",
       MakeClip,
       AsNobodyWithThreads("--nproc=1:1", false),
       {"clip.mp4"},
       1,
       {"tallowick: clip.mp4: could not start a thread\n"}},
      // A dozen threads for all that the user runs: the stages that would
      // take more go on with fewer, and the movie is the same.
      {"ulimit -u 12 as an unprivileged user",
       MakeClip,
       AsNobodyWithThreads("--nproc=12:12", true),
       {"clip.mp4"},
       0,
       {""},
       {},
       {oldMovieName, oldThumbnailName},
       "only root can run the converter as a user whose threads are its own alone",
       testing::DoneAndExiting(),
       nullptr,
       30,
       30},
      // A little more than the converter needs to start: not even the
      // stacks of the threads that a conversion cannot do without fit.
      {"a small address space",
       MakeClip,
       AddressSpaceAboveStart(10),
       {"clip.mp4"},
       1,
       {"tallowick: clip.mp4: not enough memory\n",
        "tallowick: clip.mp4: could not start a thread\n"},
       {},
       {},
       "a sanitizer's memory does not fit an address space limit"},
      // `ulimit -v 400000` on every core there is: the decoder's threads and
      // the encoding threads as many as the address space holds, the
      // program's own threads on small stacks, the memory arenas shared.
      {"ulimit -v 400000",
       MakeClip,
       UnderAddressSpaceLimit("--as=409600000"),
       {"clip.mp4"},
       0,
       {""},
       {},
       {oldMovieName, oldThumbnailName},
       "a sanitizer's memory does not fit an address space limit",
       testing::DoneAndExiting(),
       nullptr,
       30,
       30},
      // Room for all that comes before the canvas, but not for the canvas
      // of 8000 x 8000 (192 MB): the failure message is the run's, before
      // any thread of the run starts.
      {"no memory for the canvas",
       MakeClip,
       AddressSpaceAboveStart(100),
       {"/w:8000", "/h:8000", "/f:1", "clip.mp4"},
       1,
       {"tallowick: clip.MOV: no picture buffer of 8000 x 8000 could be made\n"},
       {},
       {},
       "a sanitizer's memory does not fit an address space limit",
       texts::bufferBitmapFailed},
      {"a width the track header cannot hold",
       MakeClip,
       AsItIs,
       {"/w:32768", "clip.mp4"},
       2,
       {"tallowick: /w:32768 is too large: the width is at most 32760\n"}},
      // `ulimit -f 200`: the movie grows past 200 KiB, and its write fails
      // as one onto a full disk does.
      {"ulimit -f 200",
       [](const TemporaryFolder& folder) {
         return testing::MakeSmallClip(folder.File("clip.mp4"), 2);
       },
       [](const TemporaryFolder&, const std::vector<std::string>& converter) {
         std::vector<std::string> command = {"prlimit", "--fsize=204800", "--"};
         command.insert(command.end(), converter.begin(), converter.end());
         return command;
       },
       {"/w:640", "/h:480", "clip.mp4"},
       1,
       {"tallowick: clip.MOV: cannot be written (File too large)\n"},
       {},
       {},
       "",
       texts::writeFailed},
      // Long enough that the reader is gone well before the end.
      {"a reader that closes standard output",
       [](const TemporaryFolder& folder) {
         return testing::MakeSmallClip(folder.File("clip.mp4"), 60, "32x24");
       },
       [](const TemporaryFolder&, const std::vector<std::string>& converter) {
         std::vector<std::string> command = {"bash", "-c", "set -o pipefail; \"$@\" | head -2",
                                             "bash"};
         command.insert(command.end(), converter.begin(), converter.end());
         return command;
       },
       {"/w:32", "/h:24", "clip.mp4"},
       141,
       {"tallowick: standard output was closed\nInterrupted; nothing was written.\n"}},
      // A picture stamped an hour beyond the two seconds that the file
      // says it lasts is dropped: two seconds of movie, not an hour, and a
      // word of what was left out.
      {"a stamp far beyond the declared length",
       [](const TemporaryFolder& folder) {
         const std::string coded = folder.File("coded.mkv");
         const std::string input = folder.File("clip.mkv");
         return testing::MakeMedia(
                    testing::Joined(testing::PictureSource("32x24", "25", 2), {{"-c:v", "mjpeg"}}),
                    coded) &&
                testing::MakeMedia({"-i", coded, "-c", "copy", "-bsf:v",
                                    "setts=pts='if(eq(N,10),PTS+3600000,PTS)':dts='N'"},
                                   input) &&
                testing::DeclareMatroskaLength(input, 2000) && unlink(coded.c_str()) == 0;
       },
       AsItIs,
       {"/w:8", "/h:8", "clip.mkv"},
       0,
       {"tallowick: clip.mkv: left out as damaged (time stamps far beyond the length the file "
        "declares): 1 picture from 0:00.40\n"},
       {},
       {oldMovieName, oldThumbnailName},
       "",
       "",
       nullptr,
       30,
       60},
      // A movie's name of 255 bytes, as /o: gives it: its thumbnail's, of
      // 257, can be no name at all. Nothing is written.
      {"a 255-byte movie name",
       MakeClip,
       AsItIs,
       {"clip.mp4", "/o:" + LongName(253, 'A') + ".M"},
       2,
       {"tallowick: /o:" + LongName(253, 'A') +
        ".M makes the thumbnail a name of 257 bytes, more than its folder takes (255): give /o: "
        "a shorter name\n"}},
      // An input of a 255-byte name whose movie's name would have 257.
      {"an input whose movie's name is too long",
       [](const TemporaryFolder& folder) {
         return MakeClip(folder) && rename(folder.File("clip.mp4").c_str(),
                                           folder.File(LongName(253, 'B') + ".m").c_str()) == 0;
       },
       AsItIs,
       {LongName(253, 'B') + ".m"},
       1,
       {"tallowick: " + LongName(253, 'B') +
        ".MOV: is a name of 257 bytes, more than its folder takes (255): give /o: a shorter "
        "name\n"},
       {},
       {},
       "",
       testing::createFailed},
      // The thumbnail's name is a pipe's: refused before any work, though
      // the movie could be written.
      {"a thumbnail's name that a pipe has",
       [](const TemporaryFolder& folder) {
         return MakeClip(folder) &&
                rename(folder.File("clip.mp4").c_str(), folder.File("piped.mp4").c_str()) == 0 &&
                mkfifo(folder.File("piped.JPG").c_str(), 0666) == 0;
       },
       AsItIs,
       {"piped.mp4"},
       1,
       {"tallowick: piped.JPG: is not a file: give /o: a file or a folder\n"},
       {},
       {},
       "",
       testing::createFailed},
      // A link to a device: refused, and the link stays as it was.
      {"/o: a link to /dev/null",
       [](const TemporaryFolder& folder) {
         return MakeClip(folder) && symlink("/dev/null", folder.File("null.MOV").c_str()) == 0;
       },
       AsItIs,
       {"clip.mp4", "/o:null.MOV"},
       2,
       {"tallowick: /o:null.MOV is not a file: give /o: a file or a folder\n"},
       {},
       {},
       "",
       "",
       nullptr,
       30,
       0,
       [](const TemporaryFolder& folder) {
         char target[64] = {};
         EXPECT_EQ(readlink(folder.File("null.MOV").c_str(), target, sizeof target - 1), 9);
         EXPECT_STREQ(target, "/dev/null");
       }},
      // A link to a regular file is written through: the file is replaced,
      // the link kept.
      {"/o: a link to the old movie",
       [](const TemporaryFolder& folder) {
         return MakeClip(folder) && symlink(oldMovieName, folder.File("link.MOV").c_str()) == 0;
       },
       AsItIs,
       {"clip.mp4", "/o:link.MOV"},
       0,
       {""},
       {"link.JPG"},
       {oldMovieName, "link.MOV"},
       "",
       testing::DoneAndExiting(),
       nullptr,
       30,
       30,
       [](const TemporaryFolder& folder) {
         char target[64] = {};
         EXPECT_GT(readlink(folder.File("link.MOV").c_str(), target, sizeof target - 1), 0);
         EXPECT_STREQ(target, oldMovieName);
       }},
  };

  // Signals between the inputs of a batch of four, each signal at several
  // moments: at the next input's first line, after an input's last line
  // onto a card (each signal after other inputs), and after the last input.
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  const char* signalNames[] = {"SIGTERM", "SIGINT", "SIGHUP"};
  for (size_t which = 0; which < 3; ++which) {
    const int signal = signals[which];
    const std::string name = signalNames[which];
    {
      const size_t kept = which + 1;
      std::vector<std::string> arguments = batchInputs;
      arguments.insert(arguments.end(), {"/o:out/", "/f:10"});
      cases.push_back({name + " before input " + std::to_string(kept + 1) + " of four",
                       MakeBatch,
                       AsItIs,
                       arguments,
                       128 + signal,
                       {""},
                       BatchOutputs("out/", kept),
                       {},
                       "",
                       InterruptionLine(kept),
                       SignalAtLine(HeldStream::Output, BatchOutput(kept), "", signal),
                       10});

      arguments = batchInputs;
      arguments.insert(arguments.end(), {"/o:card/", "/f:10"});
      std::string linesBefore;
      for (size_t index = 0; index + 1 < kept; ++index) linesBefore += CardLine(index);
      cases.push_back(
          {name + " onto a card after input " + std::to_string(kept) + " of four",
           MakeBatchAndCard("card/DCIM/100CANON", {"MVI_0007.MOV", "MVI_0007.JPG", "IMG_0008.JPG"}),
           AsItIs,
           arguments,
           128 + signal,
           {CardLine(kept - 1)},
           CardOutputs(kept),
           {},
           "",
           InterruptionLine(kept),
           SignalAtLine(HeldStream::Error, linesBefore, BatchOutput(kept), signal),
           10});
    }
    std::vector<std::string> arguments = batchInputs;
    arguments.insert(arguments.end(), {"/o:out/", "/f:10"});
    cases.push_back({name + " after the last input",
                     MakeBatch,
                     AsItIs,
                     arguments,
                     128 + signal,
                     {""},
                     BatchOutputs("out/", batchInputs.size()),
                     {},
                     "",
                     InterruptionLine(batchInputs.size()),
                     SignalAtLine(HeldStream::Error, "", BatchOutput(batchInputs.size()), signal),
                     10});
  }

  // A card whose folder is full at 9999: the next folder is made for the
  // first input, and an interruption then takes it away again, empty.
  cases.push_back({"SIGTERM while the next folder is made",
                   MakeBatchAndCard("card/DCIM/100PENTX", {"IMGP9999.JPG"}),
                   AsItIs,
                   {"a.mp4", "b.mp4", "/o:card/", "/f:10"},
                   128 + SIGTERM,
                   {""},
                   {},
                   {},
                   "",
                   testing::interrupted,
                   SignalAtLine(HeldStream::Output, "[1/2] a.mp4\n", "", SIGTERM),
                   10});

  // Two converters at once onto that card: one number never twice, however
  // the second meets the first (its folder made, a number claimed and being
  // written, or its outputs in place), and whichever folder it is given.
  const std::vector<std::string> bothOutputs = {
      "card/DCIM/101PENTX/", "card/DCIM/101PENTX/IMGP0001.MOV", "card/DCIM/101PENTX/IMGP0001.JPG",
      "card/DCIM/101PENTX/IMGP0002.MOV", "card/DCIM/101PENTX/IMGP0002.JPG"};
  const struct {
    const char* moment;
    std::string before;
    const char* alongsideFolder;
  } meetings[] = {
      {"while the first writes", texts::proceeding, "/o:card/"},
      {"given the full folder, while the first writes", texts::proceeding, "/o:card/DCIM/100PENTX"},
      {"once the first's outputs are in place",
       std::string(texts::proceeding) +
           "Current position: 0:00\nThumbnail saved at 0:00 1 frame.\n",
       "/o:card/"},
  };
  for (const auto& meeting : meetings) {
    cases.push_back({std::string("two converters onto a full card, ") + meeting.moment,
                     MakeBatchAndCard("card/DCIM/100PENTX", {"IMGP9999.JPG"}),
                     AsItIs,
                     {"a.mp4", "/o:card/", "/f:10"},
                     0,
                     {"a.mp4 -> DCIM/101PENTX/IMGP0001.MOV\n"},
                     bothOutputs,
                     {},
                     "",
                     testing::DoneAndExiting(),
                     AlongsideHeld(meeting.before, {"b.mp4", meeting.alongsideFolder, "/f:10"},
                                   "DCIM/101PENTX/IMGP0002.MOV"),
                     10});
  }
  for (int time = 1; time <= 2; ++time) {
    cases.push_back({"two converters onto a full card at once, " + std::to_string(time),
                     MakeBatchAndCard("card/DCIM/100PENTX", {"IMGP9999.JPG"}),
                     AsItIs,
                     {},
                     0,
                     {"DCIM/101PENTX/IMGP0001.MOV\n", "DCIM/101PENTX/IMGP0002.MOV\n"},
                     bothOutputs,
                     {},
                     "",
                     testing::DoneAndExiting(),
                     BothAtOnce,
                     30});
  }
  return cases;
}

class HostileConditionsTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileConditionsTest, EachRunEndsWithItsOwnStatusAndReason) {
  const HostileCase& c = GetParam();
  TemporaryFolder folder;
  // A converter that runs as another user reads and writes here too.
  ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
  if (pathconf(folder.path().c_str(), _PC_NAME_MAX) != 255) {
    for (const std::string& argument : c.arguments) {
      if (argument.size() > 200) GTEST_SKIP() << "the names are made for folders of 255 bytes";
    }
  }
  ASSERT_TRUE(c.makeInput(folder));
  testing::WriteFileBytes(folder.File(oldMovieName), oldMovieBytes);
  testing::WriteFileBytes(folder.File(oldThumbnailName), oldThumbnailBytes);
  for (const std::string& entry : testing::FolderTree(folder.path())) {
    if (entry.back() == '/') chmod(folder.File(entry).c_str(), 0777);
  }
  const std::set<std::string> before = testing::FolderTree(folder.path());
  // The bytes of every file that holds any (a pipe is read by no one).
  std::map<std::string, std::vector<uint8_t>> bytesBefore;
  for (const std::string& entry : before) {
    struct stat status {};
    if (stat(folder.File(entry).c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      bytesBefore[entry] = testing::ReadFileBytes(folder.File(entry));
    }
  }

  std::vector<std::string> converter = {testing::ConverterPath()};
  converter.insert(converter.end(), c.arguments.begin(), c.arguments.end());
  const std::vector<std::string> command = c.command(folder, converter);
  if (command.empty()) GTEST_SKIP() << c.skipReason;
  const ProcessResult run =
      c.run ? c.run(folder, command)
            : testing::RunProcess(command, folder.path(), 120 * testing::SlowdownFactor());

  ASSERT_TRUE(testing::EndedWithStatus(run, c.status));
  EXPECT_TRUE(std::any_of(c.reasons.begin(), c.reasons.end(), [&](const std::string& reason) {
    return testing::EndsWith(run.standardError, reason);
  })) << run.standardError;
  EXPECT_TRUE(testing::EndsWith(run.standardOutput, c.output)) << run.standardOutput;

  // The same files as before and those the run added: no temporary, no
  // claim, no folder made and left empty.
  std::set<std::string> expected = before;
  expected.insert(c.added.begin(), c.added.end());
  EXPECT_EQ(testing::FolderTree(folder.path()), expected);
  for (const auto& [entry, bytes] : bytesBefore) {
    const bool replaced =
        std::find(c.replaced.begin(), c.replaced.end(), entry) != c.replaced.end();
    if (!replaced) {
      EXPECT_EQ(testing::ReadFileBytes(folder.File(entry)), bytes) << entry;
    }
  }
  std::vector<std::string> outputs = c.added;
  outputs.insert(outputs.end(), c.replaced.begin(), c.replaced.end());
  // The inputs of a batch are one clip: a movie of the same bytes as one
  // checked already is whole as well.
  std::map<std::vector<uint8_t>, testing::MovieFacts> checked;
  for (const std::string& output : outputs) {
    if (testing::EndsWith(output, ".MOV")) {
      const std::vector<uint8_t> bytes = testing::ReadFileBytes(folder.File(output));
      if (checked.count(bytes) == 0) {
        checked[bytes] = testing::CheckMovie(folder.File(output), ChunkParametersFor(c.fps));
      }
      const testing::MovieFacts& movie = checked[bytes];
      EXPECT_EQ(movie.problem, "") << output;
      if (c.frames != 0) {
        EXPECT_EQ(movie.frames, c.frames) << output;
      }
    } else if (testing::EndsWith(output, ".JPG")) {
      EXPECT_TRUE(testing::IsJpegStream(testing::ReadFileBytes(folder.File(output)))) << output;
    }
  }
  if (c.alsoCheck) c.alsoCheck(folder);
}

INSTANTIATE_TEST_SUITE_P(Conditions, HostileConditionsTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           return testing::CaseName(info.param.name.c_str());
                         });

}  // namespace
}  // namespace tallowick
